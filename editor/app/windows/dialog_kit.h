// The pieces the dialog host's modal windows share: the dimmed layer with its centred box, the
// box's panel and the text button of their answer rows.
#pragma once

#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <string_view>

namespace app {

// A modal box's size for `size`: no larger than the window leaves, a margin short of each edge.
ImVec2 modal_box_size(ImVec2 size);
// The margin between a sized box (About, New song) and the body drawn inside it, each side.
float body_margin();
// A modal layer over the whole window: the backdrop and a centred box of `size` (shrunk to the
// window where it is larger). Returns the
// box; `backdrop_clicked` tells a press outside the box. Ends with ImGui::End().
ImRect begin_modal(const char* id, ImVec2 size, bool& backdrop_clicked);
// begin_modal with the box drawn: the rounded panel and its outline. Returns the box; the
// caller ends the window with ImGui::End().
ImRect question_box(const char* id, ImVec2 size, const deckwork::Theme& t, bool& backdrop_clicked);
// A button of an answer row at `at`; `x_out` gets its right edge. True when clicked.
bool dialog_button(const char* id, const std::string& label, ImVec2 at, const deckwork::Theme& t, float& x_out,
                   bool enabled = true);
// Draws `text` wrapped at `width` from `at`, broken at its spaces, a line a paint call; returns the
// bottom. The extent form returns the widest line's right end too.
ImVec2 wrapped_text_extent(const deckwork::Painter& p, ImVec2 at, float width, std::string_view text,
                           deckwork::FontId font, deckwork::Color32 c);
float wrapped_text(const deckwork::Painter& p, ImVec2 at, float width, std::string_view text, deckwork::FontId font,
                   deckwork::Color32 c);
// Whether this frame's input holds a press (not a repeat) of `key`.
bool key_pressed(int key);

}  // namespace app
