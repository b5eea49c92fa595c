// The Record button's options popup body: "Loop takes", whether laps between the locators
// record a take each or one take, kept as the song's loop_take setting.
//
// Threads: UI thread, inside an open popup.
#pragma once

#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace toolbar {

// Draws the row; a changed choice is one undo step "song settings". Without a song it draws
// nothing and gives an empty rectangle (minimum at +infinity, maximum at -infinity).
ImRect record_options_popup(const deckwork::Theme& theme);

}  // namespace toolbar
