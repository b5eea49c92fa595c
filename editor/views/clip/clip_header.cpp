// The clip editor's header bar (the clip's label, its transpose, the view toggles and the fit
// buttons) and the note menu with its Select submenu.
#include "views/clip/clip_parts.h"
#include "views/clip/note_edits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "deckwork/controls/switch.h"
#include "deckwork/interact.h"
#include "deckwork/painter.h"
#include "mapping/texts.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_inspector.h"
#include "ui/keys.h"
#include "ui/number_field.h"

namespace clip {
namespace {

using deckwork::Anchor;
using deckwork::Painter;

// Draws the bars above and below the roll and runs the note and vibrato popups. draw_header works
// out one LeftLayout from the band's width and hands it to the controls on the left, so their
// places agree. Song edits go through lib calls, while the view toggles and closing go out as
// flags for the caller to act on. A name being typed or a transpose being dragged waits in
// ClipEditorState until its field is let go. draw_header and draw_note_menu empty the lists of
// drawn rectangles, so they run before draw_footer and draw_vib_menu, which add to them.
std::string hex2(unsigned v) {
  char b[4];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

// A small text button of the band, lit or not; whether it was clicked. With a learn entry it is
// handed to MIDI learn after it is drawn (its right-click opens the learn menu).
bool band_button(ClipEditorState& st, const char* id, const std::string& label, float x, float w, const ImRect& band,
                 bool lit, const std::string& hover, const deckwork::Theme& t, const ClipEditorInput* learn_in = nullptr,
                 uint8_t action = 0) {
  const float c = band.GetCenter().y, h = deckwork::scaled(10);
  const ImRect r(ImVec2(x, c - h), ImVec2(x + w, c + h));
  const deckwork::Response resp = deckwork::interact(ImGui::GetID(id), r, deckwork::Sense::Click);
  const Painter p = Painter::window(band.Min, band.Max);
  p.rect_filled(r.Min, r.Max, deckwork::Rounding::all(3), lit ? t.accent : resp.hovered ? t.widget_hover : t.widget);
  p.text(r.GetCenter(), Anchor::Center, label, deckwork::prop_font(11), lit ? t.text_strong : t.text);
  if (resp.hovered && !hover.empty()) deckwork::tooltip(hover);
  // Filed under the label, not the id, so two buttons with the same label can be told apart just
  // by their order.
  st.header_buttons.emplace_back(label, r);
  if (learn_in && learn_in->learn) {
    // The entry lives on this stack frame, so learn may use the span during the call but must not
    // keep it.
    const keys::LearnEntry entry{{action, 0}, ""};
    learn_in->learn(r, resp.secondary_clicked, std::span(&entry, 1));
  }
  return resp.clicked;
}

void set_transpose(const OpenWindow& w, int32_t t) {
  // The transpose is stored as a byte holding a signed value: -3 is kept as 253, and read_window
  // casts it back. Clamping first keeps a "+" at 127 from wrapping round to -128.
  const int32_t v = std::min(std::max(t, -128), 127);
  lib::edit_song("Set clip transpose", [&](Song& song) {
    // The window was read earlier in the frame, so its place is checked again against the song
    // being edited before it is used as an index.
    if (w.voice < 3 && w.index < song.arrangement[w.voice].size())
      song.arrangement[w.voice][w.index].transpose = uint8_t(int8_t(v));
  });
}

// The notes the Select submenu can pick: the clip's struck notes the roll shows, with the
// instrument each is heard with.
struct Candidate {
  // The note's step counted from the clip's start, the same number the roll uses in picked_notes.
  uint64_t id = 0;
  uint8_t pitch = 0, instrument = 0;
};
std::vector<Candidate> candidates(const FrameData& d, bool drums) {
  std::vector<Candidate> out;
  for (const app::ClipNote& n : d.notes) {
    // Drum view has rows just for notes with a drum row. The others are skipped, so that "All
    // notes" cannot pick something that is not on screen.
    if (drums && !n.drum_row) continue;
    out.push_back({n.step, uint8_t(n.pitch), n.instrument});
  }
  return out;
}

bool picked(const std::vector<uint64_t>& picks, uint64_t id) {
  return std::find(picks.begin(), picks.end(), id) != picks.end();
}

// One line of the submenu with the full pick it would make. The ids are worked out while the menu
// is drawn, so a click has only to hand them to the roll.
struct MenuRow {
  std::string label, shortcut;
  bool enabled = true;
  std::vector<uint64_t> ids;
};

// Builds the rows in a fixed order, five general ones and then one for each instrument in use.
// draw_note_menu places its separators by index, before rows 2 and 5, so a row added or moved here
// needs those numbers changed too.
std::vector<MenuRow> select_rows(const std::vector<Candidate>& cands, const std::vector<uint64_t>& picks,
                                 std::optional<uint64_t> clicked, const std::vector<std::string>& names) {
  std::vector<MenuRow> rows;
  auto ids_where = [&](auto keep) {
    std::vector<uint64_t> ids;
    for (const Candidate& c : cands)
      if (keep(c)) ids.push_back(c.id);
    return ids;
  };
  // What the picked notes have between them, repeats included, as the lists are just searched.
  // Picks that are not among the candidates add nothing, and with none left both "Same" rows are
  // disabled.
  std::vector<uint8_t> instruments, pitches;
  for (const Candidate& c : cands)
    if (picked(picks, c.id)) instruments.push_back(c.instrument), pitches.push_back(c.pitch);
  const auto in = [](const std::vector<uint8_t>& v, uint8_t x) { return std::find(v.begin(), v.end(), x) != v.end(); };
  rows.push_back({"All notes", keys::shortcut_text(keys::Action{54, 0}).value_or(""), !cands.empty(),
                  ids_where([](const Candidate&) { return true; })});
  rows.push_back({"Invert", "", !cands.empty(), ids_where([&](const Candidate& c) { return !picked(picks, c.id); })});
  rows.push_back({"Same instrument", "", !instruments.empty(),
                  ids_where([&](const Candidate& c) { return in(instruments, c.instrument); })});
  rows.push_back({"Same pitch", "", !pitches.empty(), ids_where([&](const Candidate& c) { return in(pitches, c.pitch); })});
  // Compares where notes start: with step 8 clicked, notes at 8 and 12 are picked, but one struck
  // at 4 and still sounding at 8 is not. Without a clicked cell the row is disabled and its list
  // empty.
  rows.push_back({"From here to the end", "", clicked.has_value(),
                  ids_where([&](const Candidate& c) { return clicked && c.id >= *clicked; })});
  // Sorted before unique, which drops only neighbouring repeats: 3, 1, 3 becomes 1, 3 and gives
  // two rows in rising order.
  std::vector<uint8_t> used;
  for (const Candidate& c : cands) used.push_back(c.instrument);
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  for (uint8_t i : used) {
    std::string label = "Instrument " + hex2(i);
    if (i < names.size() && !names[i].empty()) label += ": " + names[i];
    rows.push_back({label, "", true, ids_where([&](const Candidate& c) { return c.instrument == i; })});
  }
  return rows;
}

// Number 10 with the name Bass gives "0A: Bass". A number past the end of the list, or one with an
// empty name, gives the hex digits alone.
std::string instrument_text(unsigned i, const std::vector<std::string>& names) {
  std::string s = hex2(i);
  if (i < names.size() && !names[i].empty()) s += ": " + names[i];
  return s;
}

// The transpose's forms, widest first: "Transpose" with "-", the field and "+"; those without
// the label; the field alone; nothing.
enum class TransposeForm { Labelled, Buttons, Field, None };

// The left-hand controls' places: the clip's label as drawn (cut to its room, or empty), the
// name field's start and width (no width: not shown), the instrument box's width, the glide
// chip's text (empty without a glide length or its room) and the transpose's form.
struct LeftLayout {
  std::string label;
  // Also true when the label is dropped whole, not just when it is shortened.
  bool label_cut = false;
  TransposeForm transpose = TransposeForm::Labelled;
  // The instrument width can come out small or even negative. draw_note_instrument draws nothing
  // below 80 scaled points, and the sums that place the glide chip count a negative width as 0.
  float n0 = 0, name_w = 0, instr_w = 0;
  std::string chip;
};

// The transpose field's left end, points from the band's right: beside its "-" button, or
// alone just left of the line before the view toggles.
constexpr float kFieldWithButtons = 304, kFieldAlone = 278;
// Tries the full set of controls first and returns at the first arrangement that fits, giving up
// one thing at a time. The distances taken from the band's right edge must match those
// draw_transpose and draw_header draw at, or controls will overlap.
LeftLayout left_layout(const ClipEditorState& st, const FrameData& d, const ImRect& band) {
  const float s = deckwork::scaled(1);
  const deckwork::FontId label_font = deckwork::prop_font(14);
  LeftLayout l;
  l.label = "Voice " + std::to_string(d.w.voice + 1) + " clip " + hex2(d.w.clip.pattern);
  const float label_x = band.Min.x + 12, label_w = deckwork::measure_text(l.label, label_font).x;
  l.n0 = label_x + label_w + 10 * s;
  float chip_w = 0;
  if (st.glide_length) {
    const uint64_t n = *st.glide_length;
    l.chip = "Glides take " + std::to_string(n) + " step" + (n == 1 ? "" : "s");
    // The 34 points are 22 for the gap and the "x" box after the text, as draw_glide_chip places
    // them, and 12 of space after that.
    chip_w = deckwork::measure_text(l.chip, deckwork::prop_font(11)).x + 34 * s;
  }
  const float free = band.Max.x - 406 * s - l.n0 - chip_w;
  // Leaves 132 points for the instrument box, 12 of them the gap before it. At scale 1, 200 free
  // points give a name of 68 and a box of 120, while 400 give the name its limit of 200 and the
  // box 188.
  l.name_w = std::min(std::max(free - 132 * s, 40 * s), 200 * s);
  l.instr_w = std::min(220 * s, free - l.name_w - 12 * s);
  // Where the transpose starts: its label's left end, or the "-" button's without the label.
  const float with_label =
                  band.Max.x - 332 * s - deckwork::measure_text("Transpose", deckwork::prop_font(12)).x,
              without_label = band.Max.x - 326 * s, gap = 6 * s;
  // The right edge of the chip's "x" box: the space counted after it in chip_w is taken off again,
  // as nothing is drawn there.
  const float chip_end = l.n0 + l.name_w + 24 * s + std::max(l.instr_w, 0.0f) + chip_w - 12 * s;
  if (l.n0 + l.name_w <= with_label && (l.chip.empty() || chip_end <= with_label)) return l;
  // A header too narrow for them: the chip goes, then the instrument box, then the name field
  // narrows to its least, then "Transpose" goes, then the name field, then the label is cut.
  l.chip.clear();
  if (l.n0 + l.name_w <= with_label) return l;
  l.instr_w = 0;
  // The first pass keeps the word "Transpose", the second gives its room to the name field. With
  // n0 at 150 and a right limit of 200, at scale 1, the least width of 40 and the gap of 6 end at
  // 196, so the field is kept and narrowed to 44.
  for (const float right : {with_label, without_label}) {
    // Comparing floats for equality works here because right is an unchanged copy of one of the
    // two values in the list.
    l.transpose = right == with_label ? TransposeForm::Labelled : TransposeForm::Buttons;
    if (l.n0 + 40 * s + gap <= right) {
      l.name_w = std::min(l.name_w, right - gap - l.n0);
      return l;
    }
  }
  l.name_w = 0;
  // Then the label is cut to "...", then it goes; then the transpose's "-" and "+" go, then its
  // field, each once it would start left of the label's place.
  const std::pair<TransposeForm, float> forms[] = {{TransposeForm::Buttons, without_label},
                                                   {TransposeForm::Field, band.Max.x - kFieldAlone * s},
                                                   {TransposeForm::None, band.Max.x - 226 * s}};
  // Reached when even the narrowest name field has no room, so from here the label competes with
  // the transpose alone.
  for (const auto& [form, right] : forms) {
    l.transpose = form;
    const float room = right - gap - label_x;
    if (room >= deckwork::measure_text("...", label_font).x) {
      l.label = deckwork::fit_text(l.label, label_font, room, &l.label_cut);
      return l;
    }
    // The control still starts at or right of the label's place, so it stays and the label goes.
    // With label_x at 12 and right at 15, the room is negative but the buttons are kept.
    if (right >= label_x || form == TransposeForm::None) break;
  }
  l.label.clear();
  l.label_cut = true;
  return l;
}

void draw_transpose(ClipEditorState& st, const FrameData& d, const ImRect& band, const LeftLayout& l,
                    const deckwork::Theme& t) {
  if (l.transpose == TransposeForm::None) return;
  const Painter p = Painter::window(band.Min, band.Max);
  const float s = deckwork::scaled(1), c = band.GetCenter().y, R = band.Max.x;
  const bool buttons = l.transpose != TransposeForm::Field;
  if (l.transpose == TransposeForm::Labelled)
    p.text(ImVec2(R - 332 * s, c), Anchor::RightCenter, "Transpose", deckwork::prop_font(12), t.text_dim);
  if (buttons && band_button(st, "clip_tr_down", "-", R - 326 * s, 20 * s, band, false, "", t)) {
    // Dropped before the edit: a value still waiting from the field would otherwise be written
    // further down in this same frame, over the one the button sets.
    st.transpose_drag.reset();
    set_transpose(d.w, d.w.transpose - 1);
  }
  // The field shows the value while it is dragged or typed, and sets it as one step at the end.
  int shown = st.transpose_drag.value_or(d.w.transpose);
  ImGui::SetCursorScreenPos(ImVec2(R - (buttons ? kFieldWithButtons : kFieldAlone) * s, c - 10 * s));
  // In hex the field gets an empty format and so shows no digits of its own. The signed text is
  // painted over it instead, -12 as "-0C", except while a value is being typed.
  const bool hex = app::hex_data();
  if (const auto v =
          app::number_field("##clip_transpose", shown, -127, 127, hex, 46 * s, 0.1f, hex ? "" : "%+d"))
    shown = *v, st.transpose_drag = shown;
  const ImRect field(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  if (l.transpose != TransposeForm::Labelled && ImGui::IsItemHovered()) deckwork::tooltip("Transpose");
  st.header_buttons.emplace_back("Transpose field", field);
  if (hex && !ImGui::TempInputIsActive(ImGui::GetID("##clip_transpose")))  // the typed text shows itself
    p.text(field.GetCenter(), Anchor::Center, signed_value_text(shown, true), deckwork::prop_font(12),
           t.text);
  // The item questions from the number field down to here are about the last item submitted, so
  // the "+" button must stay below them. While the field is held the value lives just in
  // transpose_drag, and a drag that ends where it began writes nothing.
  if (st.transpose_drag && !ImGui::IsItemActive()) {
    const int v = *std::exchange(st.transpose_drag, std::nullopt);
    if (v != d.w.transpose) set_transpose(d.w, v);
  }
  if (buttons && band_button(st, "clip_tr_up", "+", R - 256 * s, 20 * s, band, false, "", t)) {
    st.transpose_drag.reset();
    set_transpose(d.w, d.w.transpose + 1);
  }
}

// The clip's name field: what is typed is kept with the pattern it is for, and written as the
// name of every placed clip of that pattern when the field lets the keyboard go, as one step
// (none when no name changes).
void draw_name_field(ClipEditorState& st, const FrameData& d, const ImRect& band, const LeftLayout& l) {
  if (l.name_w <= 0) return;
  const float s = deckwork::scaled(1), c = band.GetCenter().y;
  const uint8_t pattern = d.w.clip.pattern;
  // Typed text is shown just for the pattern it was typed for. If the editor moves to another
  // pattern in the middle of typing, the new clip shows its own name and not the unfinished text.
  std::string text = st.clip_name_edit && st.clip_name_edit->first == pattern ? st.clip_name_edit->second : d.w.name;
  // Names are cut to 255 bytes here, and that cut text is what gets written if the field is
  // edited.
  char buf[256];
  std::snprintf(buf, sizeof buf, "%s", text.c_str());
  ImGui::SetCursorScreenPos(ImVec2(l.n0, c - 10 * s));
  ImGui::SetNextItemWidth(l.name_w);
  ImGui::InputTextWithHint("##clip_name", "name this clip", buf, sizeof buf);
  st.header_buttons.emplace_back("clip name", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  if (ImGui::IsItemActive()) {
    st.clip_name_edit = std::pair<uint8_t, std::string>(pattern, buf);
    return;
  }
  if (!st.clip_name_edit) return;
  // Taken out and cleared in one go, so the rename is tried once. It uses the remembered pattern,
  // not the one now open, which may have changed since the typing.
  const auto [typed_for, name] = *std::exchange(st.clip_name_edit, std::nullopt);
  // Looks at the placed clips on all voices, not just the open one. Clicking into the field and
  // out again leaves no undo step when they already have the name, yet one clip of the pattern
  // with another name is enough to write.
  const bool changes = lib::with_song([&](const Song* song) {
    if (!song) return false;
    for (const auto& voice : song->arrangement)
      for (const ClipInst& clip : voice)
        if (clip.seq == typed_for && clip.name != name) return true;
    return false;
  });
  if (!changes) return;
  // The song is set first and the undo step recorded after it, so the step covers the finished
  // rename.
  lib::set_song_quietly([&](Song& song) { song.rename_pattern(typed_for, name); });
  lib::record_undo_step("Rename clip");
}

// The picked notes' instrument box: shown while a picked note is struck; a pick from its list
// gives that instrument to all of them as one step.
void draw_note_instrument(ClipEditorState& st, const FrameData& d, const ImRect& band, const LeftLayout& l) {
  std::vector<uint64_t> steps;
  std::vector<uint8_t> instruments;
  for (const uint64_t id : st.roll.picked_notes)
    for (const app::ClipNote& n : d.notes)
      if (n.step == id) {
        // Ids count from the clip's start and pattern steps from the pattern's: offset 16 and id 4
        // give step 20.
        steps.push_back(uint64_t(d.w.clip.offset) + id);
        const auto word = lib::with_song([&](const Song* s) { return s ? s->pattern_step(d.w.clip.pattern, steps.back()) : std::nullopt; });
        if (word) instruments.push_back(word->instr);
      }
  const float s = deckwork::scaled(1), c = band.GetCenter().y;
  const float width = l.instr_w;
  if (instruments.empty() || width < 80 * s) return;
  const auto names = lib::with_song([](const Song* song) { return song ? song->names : std::vector<std::string>{}; });
  // Safe to call front() from here on, since an empty list has already returned.
  const bool same = std::all_of(instruments.begin(), instruments.end(), [&](uint8_t i) { return i == instruments.front(); });
  const std::string shown = same ? instrument_text(instruments.front(), names) : "mixed";
  ImGui::SetCursorScreenPos(ImVec2(l.n0 + l.name_w + 12 * s, c - 10 * s));
  ImGui::SetNextItemWidth(width);
  std::optional<uint8_t> picked;
  if (ImGui::BeginCombo("##note_instr", shown.c_str())) {
    // Runs to at least one row, so the list can be opened with no names loaded, and to at most 64.
    // With mixed instruments no row is marked as the current one.
    for (unsigned i = 0; i < std::min<std::size_t>(std::max<std::size_t>(names.size(), 1), 64); ++i)
      if (ImGui::Selectable(instrument_text(i, names).c_str(), same && instruments.front() == i)) picked = uint8_t(i);
    ImGui::EndCombo();
  }
  st.header_buttons.emplace_back("note_instr", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  if (ImGui::IsItemHovered())
    deckwork::tooltip("The instrument of the selected notes: pick one to give it to all of them.");
  // Picking the instrument all the notes already have does nothing. With mixed notes each choice
  // goes through, even one that some of them have.
  if (picked && (!same || *picked != instruments.front()))
    lib::set_note_instrument(steps, d.w.clip.pattern, *picked);
}

// The glide length the editor remembers, for Shift+G, with its x that forgets it.
void draw_glide_chip(ClipEditorState& st, const ImRect& band, const LeftLayout& l, const deckwork::Theme& t) {
  if (!st.glide_length || l.chip.empty()) return;
  const float s = deckwork::scaled(1), c = band.GetCenter().y;
  const std::string& text = l.chip;
  const deckwork::FontId font = deckwork::prop_font(11);
  // The same sum as chip_end in left_layout: both 12-point gaps are kept even when the instrument
  // box has no width. Change one and the other must follow.
  const float x = l.n0 + l.name_w + 12 * s + std::max(l.instr_w, 0.0f) + 12 * s;
  const Painter p = Painter::window(band.Min, band.Max);
  const ImRect r = p.text(ImVec2(x, c), Anchor::LeftCenter, text, font, t.text_dim);
  const ImRect hover(ImVec2(r.Min.x, c - 10 * s), ImVec2(r.Max.x, c + 10 * s));
  if (deckwork::interact(ImGui::GetID("clip_glide_len"), hover, deckwork::Sense::Click).hovered)
    deckwork::tooltipf("%s glides take the length you last dragged one to, until another song opens.",
                       key_or_none(97).c_str());
  const ImRect x_box(ImVec2(r.Max.x + 4 * s, c - 9 * s), ImVec2(r.Max.x + 22 * s, c + 9 * s));
  const deckwork::Response forget = deckwork::interact(ImGui::GetID("clip_glide_forget"), x_box, deckwork::Sense::Click);
  p.text(x_box.GetCenter(), Anchor::Center, "x", font, forget.hovered ? t.text_strong : t.text_dim);
  if (forget.hovered)
    deckwork::tooltipf("Forget it: %s glides take their instrument's rate again.", key_or_none(97).c_str());
  st.header_buttons.emplace_back(text, hover);
  st.header_buttons.emplace_back("glide x", x_box);
  // Cleared after the chip is drawn, so it is still seen in this frame, and the next layout gives
  // its room back.
  if (forget.clicked) st.glide_length.reset();
}

}  // namespace

std::string signed_value_text(double value, bool hex) {
  // Limited to the 32-bit range before the cast, as converting NaN or a value out of range is
  // undefined. The fraction is cut toward zero, so 2.9 gives "+2". The 64-bit type leaves room to
  // negate the lowest value for the hex form, where -10 reads "-0A".
  const int64_t v = std::isnan(value) ? 0 : value < -2147483648.0 ? -2147483648LL : value > 2147483647.0 ? 2147483647LL : int64_t(value);
  char b[24];
  if (hex) std::snprintf(b, sizeof b, "%c%02llX", v < 0 ? '-' : '+', (unsigned long long)(v < 0 ? -v : v));
  else std::snprintf(b, sizeof b, "%+lld", (long long)v);
  return b;
}

std::string key_or_none(uint8_t kind) { return keys::shortcut_text(keys::Action{kind, 0}).value_or("no key"); }

void draw_header(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d, const ImRect& band,
                 const deckwork::Theme& t, ClipEditorRequest& out) {
  // Emptied before anything is drawn, as the buttons below and later draw_footer add their
  // rectangles for this frame.
  st.header_buttons.clear();
  const Painter p = Painter::window(band.Min, band.Max);
  p.rect_filled(band.Min, band.Max, {}, t.header);
  const float c = band.GetCenter().y, R = band.Max.x;
  // Worked out once, before the controls that can change glide_length or the transpose, so they
  // all use the same places in this frame.
  const LeftLayout left = left_layout(st, d, band);
  const ImRect label =
      p.text(ImVec2(band.Min.x + 12, c), Anchor::LeftCenter, left.label, deckwork::prop_font(14), t.text);
  if (left.label_cut && ImGui::IsMouseHoveringRect(label.Min, label.Max))
    deckwork::tooltip("Voice " + std::to_string(d.w.voice + 1) + " clip " + hex2(d.w.clip.pattern));
  draw_name_field(st, d, band, left);
  draw_note_instrument(st, d, band, left);
  draw_glide_chip(st, band, left, t);

  draw_transpose(st, d, band, left, t);
  // In a band narrower than the toggles, the fit buttons and the close button ask (a half of
  // the middle panel at large text), they close up to three quarters of their places and
  // widths; those that still start left of the band give way, the leftmost first.
  const float s =
      deckwork::scaled(1) *
      std::clamp((band.GetWidth() - 4 * deckwork::scaled(1)) / (222 * deckwork::scaled(1)), 0.75f, 1.0f);
  // Takes a distance from the right edge in points. In a band 150 wide at scale 1, s is 0.75: "F"
  // needs 218 * 0.75 = 163.5 and is left out, "D" needs 145.5 and is drawn.
  const auto fits = [&](float left) { return R - left * s >= band.Min.x; };
  if (fits(226)) p.line(ImVec2(R - 226 * s, c - 8 * s), ImVec2(R - 226 * s, c + 8 * s), 1, t.border);

  // The view toggles and the fit buttons.
  struct Toggle {
    const char* id;
    const char* text;
    float left;
    bool lit;
    uint8_t action;
    const char* hover;
    // Points into out. A click sets the flag and does not touch in, so the button keeps its old
    // lit state for the rest of this frame.
    bool* request;
  };
  const Toggle toggles[] = {
      {"clip_follow", "F", 218, in.follow, 108, "Follow playback ({key}): opens each clip the playhead reaches on this voice.",
       &out.toggle_follow},
      {"clip_drums", "D", 194, in.drums, 107, "Drum view ({key}): percussive notes as diamonds, on their drum note rows.",
       &out.toggle_drums},
      {"clip_arp", "A", 170, in.arp, 104, "Arp notes ({key}): what each note's Pitch and Arp programs play, outlined dashed.",
       &out.toggle_arp},
      {"clip_shadows", "S", 146, in.shadows, 103, "Shadow notes ({key}): the other voices' notes, outlined dashed.",
       &out.toggle_shadows},
      {"clip_hear", "H", 122, in.hear, 99, "Hear notes as you edit them ({key}).", &out.toggle_hear},
  };
  for (const Toggle& g : toggles) {
    std::string hover = g.hover;
    // Each hover text must contain "{key}": if find came back empty, replace would throw
    // out_of_range.
    hover.replace(hover.find("{key}"), 5, key_or_none(g.action));
    if (fits(g.left) &&
        band_button(st, g.id, g.text, R - g.left * s, 20 * s, band, g.lit, hover, t, &in, g.action))
      *g.request = true;
  }
  // Read before the two fit buttons can act, because a wish from a recalled page is compared with
  // the state the frame began with.
  const std::array<bool, 2> lit_before = fit_buttons_lit(st);
  std::string fit_hover = "Fit the whole clip across ({key}). Again for the zoom from before.";
  fit_hover.replace(fit_hover.find("{key}"), 5, key_or_none(100));
  if (fits(98) && band_button(st, "clip_fit", "<>", R - 98 * s, 20 * s, band, fit_across_lit(st), fit_hover,
                              t, &in, keys::kind::ClipFit))
    fit_across(st, d, st.roll_rect);
  std::string rows_hover = "Fit the notes to the height ({key}). Again for the zoom before.";
  rows_hover.replace(rows_hover.find("{key}"), 5, key_or_none(101));
  if (fits(74) && band_button(st, "clip_fit_rows", "^v", R - 74 * s, 20 * s, band, fit_rows_lit(st),
                              rows_hover, t, &in, keys::kind::ClipFitRows))
    fit_rows(st, d, st.roll_rect);
  // A recalled page's wishes: each button whose lit state differs from the wish is pressed.
  if (const auto wish = std::exchange(st.page_fit_wish, std::nullopt)) {
    if ((*wish)[0] != lit_before[0]) fit_across(st, d, st.roll_rect);
    if ((*wish)[1] != lit_before[1]) fit_rows(st, d, st.roll_rect);
  }

  // Close: the strong text on the warning colour, lighter under the pointer.
  const float half = deckwork::scaled(10);
  // Placed without asking fits, so the way to close the editor stays when the toggles have given
  // way.
  const ImRect x_box(ImVec2(R - 32 * s, c - half), ImVec2(R - 12 * s, c + half));
  const deckwork::Response close = deckwork::interact(ImGui::GetID("clip_close"), x_box, deckwork::Sense::Click);
  deckwork::Color32 fill = t.warn;
  // Each channel is raised by 35 percent, rounded and held at 255: 100 becomes 135, while 200
  // would reach 270 and stops at 255.
  if (close.hovered)
    for (uint8_t* ch : {&fill.r, &fill.g, &fill.b}) *ch = uint8_t(std::min(255.0f, float(*ch) * 1.35f + 0.5f));
  p.rect_filled(x_box.Min, x_box.Max, deckwork::Rounding::all(3), fill);
  p.text(x_box.GetCenter(), Anchor::Center, "X", deckwork::prop_font(11), t.text_strong);
  if (close.hovered) deckwork::tooltip("Close the clip editor (Esc)");
  st.header_buttons.emplace_back("X", x_box);
  if (close.clicked) out.close_tab = true;
}

void draw_footer(ClipEditorState& st, const ImRect& band, const deckwork::Theme& t) {
  const Painter p = Painter::window(band.Min, band.Max);
  p.rect_filled(band.Min, band.Max, {}, t.header);
  const float x = band.Min.x + deckwork::scaled(8), c = band.GetCenter().y;
  const ImRect title =
      p.text(ImVec2(x, c), Anchor::LeftCenter, "Pitch bends", deckwork::prop_font(12), t.text);
  const float w = deckwork::scaled(30), h = deckwork::scaled(16);
  ImGui::SetCursorScreenPos(ImVec2(title.Max.x + deckwork::scaled(8), c - h / 2));
  const deckwork::Response sw = deckwork::Switch::show("clip_pitch_bends", w, h, t, st.pitch_bends);
  // The title takes clicks of its own beside the switch, so either one flips the setting and shows
  // the same tooltip.
  const deckwork::Response by_title = deckwork::interact(ImGui::GetID("clip_pitch_bends_title"), title, deckwork::Sense::Click);
  if (sw.hovered || by_title.hovered)
    deckwork::tooltip("Every note's bend line, for dots. Off: only the lines that bend.");
  // draw_clip_editor has already given pitch_bends to the roll by now, so the change is seen from
  // the next frame.
  if (sw.clicked || by_title.clicked) st.pitch_bends = !st.pitch_bends;
  st.header_buttons.emplace_back("Pitch bends", ImRect(title.Min, ImVec2(title.Max.x + deckwork::scaled(8) + w, title.Max.y)));
}

void draw_vib_menu(ClipEditorState& st, const FrameData& d, ClipEditorRequest& out) {
  if (!st.vib_menu_step) return;
  // Read again in each frame the menu is open. If an edit or an undo takes the command away or
  // changes its kind, the menu is given up and cannot copy old values.
  const auto cell = lib::with_song([&](const Song* s) -> std::optional<PatternCommand> {
    return s ? s->pattern_command(d.w.clip.pattern, uint64_t(d.w.clip.offset) + *st.vib_menu_step) : std::nullopt;
  });
  if (!cell || cell->kind != CMD_VIB) {
    st.vib_menu_step.reset();
    return;
  }
  // The flag is used up here, so OpenPopup runs once. Called in each frame, it would open the menu
  // again as soon as the user closed it.
  if (std::exchange(st.vib_menu_opening, false)) {
    ImGui::SetNextWindowPos(st.popup_anchor);
    ImGui::OpenPopup("vib_menu");
  }
  // False once the popup was dismissed, by a click elsewhere for example, and the step is then
  // forgotten to match.
  if (!ImGui::BeginPopup("vib_menu")) {
    st.vib_menu_step.reset();
    return;
  }
  if (ImGui::MenuItem("Copy to Vib")) {
    out.toolbar_vib = std::array<uint8_t, 2>{cell->p1, cell->p2};
    ImGui::CloseCurrentPopup();
  }
  st.menu_rects.emplace_back("Copy to Vib", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  if (ImGui::IsItemHovered()) deckwork::tooltip("The toolbar's Vib, which the mod wheel plays and records.");
  ImGui::EndPopup();
}

void draw_note_menu(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d, const deckwork::Theme&,
                    app::Requests& requests, ClipEditorRequest& out) {
  // Done before the early return, so rectangles of a menu that has closed do not linger.
  st.menu_rects.clear();
  if (!st.note_menu_notes) return;
  if (std::exchange(st.note_menu_notes->just_opened, false)) {
    ImGui::SetNextWindowPos(st.popup_anchor);
    ImGui::OpenPopup("note_menu");
  }
  if (!ImGui::BeginPopup("note_menu")) {
    st.note_menu_notes.reset();
    return;
  }
  // A copy, so the list stays whole while run_note_choice changes the editor's state.
  const std::vector<uint64_t> targets = st.note_menu_notes->notes;
  const NoteMenuFlags f = note_menu_flags(st, d, targets);
  struct Row {
    const char* label;
    std::string shortcut;
    bool enabled;
    NoteChoice choice;
  };
  const auto key = [](uint8_t kind) { return keys::shortcut_text(keys::Action{kind, 0}).value_or(""); };
  const Row rows[] = {
      {"Add command...", "", true, NoteChoice::AddCommand},
      {"Add velocity", "", f.take_velocity, NoteChoice::AddVelocity},
      {"Arpeggio...", "", f.arps, NoteChoice::Arpeggio},
      {"Remove commands", "", f.commands, NoteChoice::RemoveCommands},
      {"Remove velocities", "", f.velocities, NoteChoice::RemoveVelocities},
      {"Tie", "Shift+T", f.tie && f.connect_built, NoteChoice::Tie},
      {"Remove tie", "", f.untie && f.connect_built, NoteChoice::Untie},
      {"Glide", "Shift+G", f.glide && f.connect_built, NoteChoice::Glide},
      {"Remove glide", "", f.unglide && f.connect_built, NoteChoice::Unglide},
      {"Copy", key(49), true, NoteChoice::Copy},
      {"Cut", key(50), true, NoteChoice::Cut},
      {"Paste here", key(51), !st.note_clipboard.empty() && f.paste_built, NoteChoice::PasteHere},
  };
  // Only noted inside the popup and carried out after EndPopup, so the edit does not run while the
  // menu is still being built.
  std::optional<NoteChoice> chosen;
  int shown = 0;
  for (const Row& r : rows) {
    // A menu opened on no note offers just "Paste here". The count of shown rows is then still 0,
    // so no separator is drawn above it.
    if (targets.empty() && r.choice != NoteChoice::PasteHere) continue;
    // Counts rows already shown: the lines fall before "Tie", "Glide" and "Copy". A row added
    // above those shifts them.
    if (shown == 5 || shown == 7 || shown == 9) ImGui::Separator();
    ++shown;
    if (ImGui::MenuItem(r.label, r.shortcut.empty() ? nullptr : r.shortcut.c_str(), false, r.enabled)) chosen = r.choice;
    st.menu_rects.emplace_back(r.label, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  }
  ImGui::Separator();
  const bool select_open = ImGui::BeginMenu("Select");
  st.menu_rects.emplace_back("Select", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  if (select_open) {
    // Worked out only while the submenu is open, from the notes of this frame, so its rows follow
    // an edit made meanwhile.
    const auto cands = candidates(d, in.drums);
    std::optional<uint64_t> clicked;
    if (st.clicked_cell) clicked = st.clicked_cell->first;
    const auto names = lib::with_song([](const Song* song) { return song ? song->names : std::vector<std::string>{}; });
    const auto rows2 = select_rows(cands, st.roll.picked_notes, clicked, names);
    for (std::size_t i = 0; i < rows2.size(); ++i) {
      if (i == 2 || i == 5) ImGui::Separator();
      const MenuRow& r = rows2[i];
      if (ImGui::MenuItem(r.label.c_str(), r.shortcut.empty() ? nullptr : r.shortcut.c_str(), false, r.enabled)) {
        // The picked notes take their bend dots with them; any other picked dot goes.
        std::vector<uint64_t> dots;
        for (const uint64_t id : r.ids) piano_roll::add_note_points(dots, d.bends.points, id);
        st.roll.set_id_list(r.ids);
        st.roll.set_point_list(std::move(dots));
        // Gives the notes the focus, which draw_clip_editor asks for before it lets the roll's
        // keys act, so the new pick can be moved or copied from the keyboard at once.
        st.focus = 1;
        ImGui::CloseCurrentPopup();
      }
      st.menu_rects.emplace_back(r.label, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    }
    ImGui::EndMenu();
  }
  ImGui::EndPopup();
  // A pick from the Select submenu leaves chosen empty. The menu's notes are then dropped in a
  // later frame, when BeginPopup finds the popup closed.
  if (chosen) {
    run_note_choice(st, in, d, *chosen, targets, requests, out);
    st.note_menu_notes.reset();
  }
}

}  // namespace clip
