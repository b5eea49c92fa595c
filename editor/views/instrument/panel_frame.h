// The framed box every panel of the instrument editor is drawn in: a header line (title, fold
// chevron when it folds, an optional power switch, segmented choice and note) over a body. A
// click on the header flips the fold for the next frame; a panel that folds sideways is a narrow
// strip while folded; a lifted panel casts a shadow and its header takes no drag.
#pragma once

#include "deckwork/controls/section.h"
#include "deckwork/interact.h"
#include "deckwork/theme.h"

#include <imgui.h>

#include <functional>
#include <optional>
#include <string_view>

namespace instrument {

struct PanelFrame {
  std::optional<ImGuiID> drag_id;                           // the header drags the panel with it
  std::optional<deckwork::Response>* header_response = nullptr;  // receives the header's response
  std::string_view title;
  std::string_view note;                                    // right-aligned in the header
  bool* power = nullptr;                                    // a power switch in the header
  std::optional<deckwork::HeaderSegments> segments;         // a choice right-aligned in the header
  float width = 0;
  bool folds_sideways = false;
  bool lifted = false;
  bool* open = nullptr;                                     // none: the panel cannot fold

  // Draws the panel at the layout cursor; `body` runs inside a 10-point margin while the panel
  // is open (dimmed and inert while its switch is off). Returns the frame's rectangle and
  // whether the body was drawn.
  std::pair<ImRect, bool> show(const deckwork::Theme& t, const std::function<void()>& body) const;
  // The strip of a sideways-folding panel while folded, as tall as the room below the cursor;
  // a click opens it.
  static ImRect folded_strip(const deckwork::Theme& t, std::string_view title, bool& open);
};

}  // namespace instrument
