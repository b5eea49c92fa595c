// Small drawing pieces of the file window: labels and buttons painted through the kit's painter
// (so that tests read their texts in the paint log), text fields over std::string, and the
// rule that keeps a text field focused.
#pragma once

#include <string>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "deckwork/interact.h"
#include "deckwork/painter.h"
#include "deckwork/theme.h"

namespace browser::draw {

// A label at the layout cursor, in `font` and `colour`.
ImRect label(std::string_view text, deckwork::FontId font, deckwork::Color32 colour);
// A label in the width left on its line: whole, or its start ended in "..." and the whole text
// under the pointer.
ImRect fitted_label(std::string_view text, deckwork::FontId font, deckwork::Color32 colour);
// A sentence in the width left on its line, broken at its spaces onto the lines below; a word
// wider than the width is fitted as fitted_label fits it.
void wrapped_label(std::string_view text, deckwork::FontId font, deckwork::Color32 colour);
// The toolkit's default text font, as the kit's painter names it.
deckwork::FontId body_font();
// A framed button with a text; `enabled` false draws it faded and senses nothing.
deckwork::Response button(std::string_view id, std::string_view text, const deckwork::Theme& t, bool enabled = true,
                          bool on = false, const char* hover = nullptr);
// A button without a frame (a crumb of the path).
deckwork::Response flat_button(std::string_view id, std::string_view text, const deckwork::Theme& t,
                               const char* hover = nullptr);
// A selectable row as wide as the space left.
deckwork::Response selectable(std::string_view id, std::string_view text, bool selected, const deckwork::Theme& t,
                              deckwork::FontId font);
// A one-line text field bound to `s`; true when the text changed this frame.
bool text_field(const char* id, std::string& s, const char* hint, float width, bool caret_to_end = false);
// While the program's window has the keyboard focus and the last field neither has it nor lost
// it this frame, asks for it.
void hold_text_focus();
// Forgets the caret, selection and scroll the toolkit keeps for the last edited text field, unless
// that field has the keyboard now: the toolkit takes them up again when a field of the same id
// is next edited.
void forget_text_field_state();
// The hover text of the last item.
void hover_text(const char* text);
// The kit's painter over the current window's clip.
deckwork::Painter painter();

}  // namespace browser::draw
