// What the middle panel's tabs share: the close button of a tab's header strip.
#pragma once

#include "app/app.h"

#include "deckwork/theme.h"

#include <string>

namespace app {

// The "X" at the right end of `header`, closing `tab` when clicked; true when it closed it.
bool panel_header(App& a, const ImRect& header, uint8_t tab, const std::string& close_tip);

// The middle panel's hint while the clip editor has no clip open.
inline constexpr const char* kClipEditorHint = "Double-click a clip in the timeline to edit its notes";

}  // namespace app
