// The toolbar's right-hand group, which belongs to the App: the help-lens switch and, while the
// picked clips of one voice can be merged, the Merge button with its pulsing outline.
//
// Threads: UI thread only, inside the toolkit's frame.
#pragma once

#include "app/app.h"

#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <utility>
#include <vector>

namespace app {

// Draws the group right to left, its right edge at `right_top.x`, on the toolbar line whose top
// is `right_top.y` and whose height is `row_height`. Returns the rectangles drawn by id ("lens",
// "merge") for the toolbar's control list.
std::vector<std::pair<std::string, ImRect>> draw_merge_and_lens(App& a, const deckwork::Theme& t, ImVec2 right_top,
                                                                float row_height);

// The help-lens button's hover text, with the lens action's key or "no key".
std::string lens_button_hover();
// The picked clips can be merged: two or more, all of one voice, and the song says they can.
bool merge_shown(const App& a);
// The outline's colour at input time `t` seconds: the base colour times 0.6 + 0.4 sin(2 pi t / 1.2).
deckwork::Color32 merge_outline_colour(deckwork::Color32 base, double t);

}  // namespace app
