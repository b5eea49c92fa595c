// The editors of table programs in the LANES panel: the waveform matrix (typed boxes, the
// first-frame column, eight rows of toggle cells, the loop bar with its three handles), the
// pitch and arpeggio bars with their boxes and FIXED strip, and the pulse and filter tables with
// the pass-band rows. Each change is quiet and leaves its label for the page to record.
#include "views/instrument/lanes_parts.h"

#include "sidcore/store/lib_edits.h"
#include "sidcore/store/lib_instr_edits.h"
#include "sidcore/store/lib_lanes.h"

#include "ui/view_helpers.h"

#include "deckwork/controls/loop_track.h"
#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace instrument {

using deckwork::Anchor;
using deckwork::Color32;
using deckwork::Painter;

namespace {

// The mask keeps the text at two digits whatever the argument holds: a step of -1 reads "FF", not
// "FFFFFFFF".
std::string hex_byte(unsigned b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", b & 0xFF);
  return buf;
}

// The cast matters: the ctype calls are undefined for a negative char, and a plain char may be
// signed.
bool is_hex_char(char c) { return c == '$' || std::isxdigit(static_cast<unsigned char>(c)); }
// Letters and digits cover note names as well as numbers, so one filter serves "C-4", "A#7" and
// "-12"; which of these was meant is settled when the box is committed.
bool is_pitch_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '#' || c == '+' || c == '-'; }

// The field's character filter comes in through the callback's user data.
using BoxFilter = bool (*)(char);
// ImGui keeps the character on 0 and drops it on 1. Without user data there is no filter to ask,
// and nothing can be typed.
int box_char_filter(ImGuiInputTextCallbackData* d) {
  const BoxFilter filter = d->UserData ? *static_cast<const BoxFilter*>(d->UserData) : nullptr;
  return filter && filter(char(d->EventChar)) ? 0 : 1;
}

// Opens a row whose items touch, so a label, the first-frame column and the cells sum to exact
// widths and line up with the boxes above. The vertical spacing is kept. It pushes one style
// variable, which the caller must pop once at the row's end.
void no_spacing_row_begin() { ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, ImGui::GetStyle().ItemSpacing.y)); }

// The shape of one waveform in a rectangle: triangle $10, sawtooth $20, pulse $40, noise.
void waveform_glyph(const Painter& p, const ImRect& r, uint8_t bits, Color32 c) {
  const float l = r.Min.x, t = r.Min.y, w = r.GetWidth(), h = r.GetHeight(), b = r.Max.y;
  // A value other than the three tested, a combination included, gets the noise shape. Its heights
  // come from (i * 5 + 3) % 7, which runs 3, 1, 6, 4, 2, 0, 5, 3, 1: jagged to look at, but the
  // same every frame, so the glyph doesn't flicker. Dividing by 6 keeps each point inside the
  // rectangle.
  std::vector<ImVec2> pts;
  if (bits == 0x10) pts = {ImVec2(l, b), ImVec2(l + w * 0.25f, t), ImVec2(l + w * 0.75f, b), ImVec2(l + w, t)};
  else if (bits == 0x20) pts = {ImVec2(l, b), ImVec2(l + w * 0.5f, t), ImVec2(l + w * 0.5f, b), ImVec2(l + w, t), ImVec2(l + w, b)};
  else if (bits == 0x40)
    pts = {ImVec2(l, b), ImVec2(l, t), ImVec2(l + w * 0.5f, t), ImVec2(l + w * 0.5f, b), ImVec2(l + w, b), ImVec2(l + w, t)};
  else
    for (int i = 0; i <= 8; ++i) pts.emplace_back(l + w * float(i) / 8, t + h * float((i * 5 + 3) % 7) / 6);
  p.polyline(pts, 1.5f, c, false);
}

}  // namespace

// ---- Toggle cells

std::vector<std::pair<std::size_t, bool>> toggle_cells(LanesState& ls, const std::string& name, float width, float height,
                                                       const deckwork::Theme& style, const std::vector<bool>& states,
                                                       std::optional<uint8_t> glyph, float radius) {
  // Nothing is toggled here: the cells paint the states they are given, and a click comes back as
  // the index with the opposite state. The caller writes the change, and the cell shows it once
  // the caller passes new states.
  std::vector<std::pair<std::size_t, bool>> out;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The whole row is claimed from the layout as one item; the cells are then sensed by their own
  // rectangles and don't move the cursor.
  ImGui::Dummy(ImVec2(width, height));
  const std::size_t n = states.size();
  // Leaves before the division by n. The row still takes up its space, so what follows doesn't
  // jump when a lane has no steps.
  if (n == 0) return out;
  const float w = width / float(n);
  const Painter p = Painter::window(at, ImVec2(at.x + width, at.y + height));
  // The cells of every row use the same indices and the same id string, so the row's name is what
  // keeps their ids apart.
  ImGui::PushID(name.c_str());
  for (std::size_t i = 0; i < n; ++i) {
    // Cells are cut from exact multiples of w and inset by 2 on each side, which leaves a gap of 4
    // between neighbours without shifting later columns.
    const ImRect cell(ImVec2(at.x + float(i) * w + 2, at.y + 2), ImVec2(at.x + float(i + 1) * w - 2, at.y + height - 2));
    ImGui::PushID(int(i));
    const deckwork::Response r = deckwork::interact(ImGui::GetID("togglecell"), cell, deckwork::Sense::Click);
    ImGui::PopID();
    ls.rects.emplace_back(name + " " + std::to_string(i), cell);
    const bool on = states[i];
    const Color32 fill = on ? style.accent.linear_times(0.3f) : r.hovered ? style.widget_hover : style.widget;
    const Color32 edge = on ? style.accent : r.hovered ? style.border_hi : style.border;
    p.rect_filled(cell.Min, cell.Max, deckwork::Rounding::all(3), fill);
    p.rect_stroke(cell.Min, cell.Max, deckwork::Rounding::all(3), 1, edge);
    if (on) {
      const ImVec2 c = cell.GetCenter();
      // The glyph gives up 12 of the column's width and needs at least 8, so it appears from a
      // column of 20 and stops growing at 40. At a column of 18 it would get 6, and the small dot
      // is drawn instead.
      const float gw = std::min(w - 12, 28.0f);
      if (glyph && gw >= 8)
        waveform_glyph(p, ImRect(ImVec2(c.x - gw / 2, c.y - (height - 10) / 2), ImVec2(c.x + gw / 2, c.y + (height - 10) / 2)), *glyph,
                       style.accent_alt);
      else
        p.rect_filled(ImVec2(c.x - 3, c.y - 3), ImVec2(c.x + 3, c.y + 3), deckwork::Rounding::all(radius), style.text_strong);
    }
    if (r.hovered) deckwork::kit().cursor = deckwork::CursorShape::PointingHand;
    if (r.clicked) out.emplace_back(i, !on);
  }
  ImGui::PopID();
  return out;
}

// ---- Typed step boxes

LaneBoxResult draw_lane_box(ListFrame& f, float indent, std::optional<std::pair<float, std::string>> first_box, float gap,
                            float column, const std::vector<std::string>& texts, Color32 colour, bool (*filter)(char),
                            bool allow_delete) {
  // Draws the row of boxes, then lays a text field over the one being edited. It reports at most
  // one thing a frame and leaves the song alone; the caller parses the text and applies it. The
  // edit lives in the panel's state and carries its instrument and slot, so it is ignored when
  // another lane is shown.
  LanesState& ls = f.st.lanes;
  const deckwork::Theme& t = *f.in.theme;
  const uint8_t instr = f.in.open, slot = ls.open_slot;
  LaneBoxResult result;
  const float h = deckwork::scaled(18);
  const deckwork::FontId font = deckwork::mono_font(10);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float fb = first_box ? first_box->first : 0;
  // S is the left edge of step 0's box. The caller's step columns must start at the same x, so its
  // indent, first box width and gap have to match the ones passed here.
  const float S = at.x + indent + (first_box ? fb + gap : 0);
  ImGui::Dummy(ImVec2(indent + (first_box ? fb + gap : 0) + float(texts.size()) * column, h));
  struct Box {
    bool first;
    std::size_t index;
    ImRect rect;
    std::string text;
  };
  // The order of this list is also the order Tab and the arrows walk: the first-frame box, if
  // there is one, comes before step 0.
  std::vector<Box> boxes;
  if (first_box) boxes.push_back({true, 0, ImRect(ImVec2(at.x + indent, at.y), ImVec2(at.x + indent + fb, at.y + h)), first_box->second});
  for (std::size_t i = 0; i < texts.size(); ++i)
    boxes.push_back({false, i, ImRect(ImVec2(S + float(i) * column, at.y), ImVec2(S + float(i + 1) * column, at.y + h)), texts[i]});
  const bool here = ls.box_edit && ls.box_edit->instrument == instr && ls.box_edit->slot == slot;
  const Painter p = Painter::window(at, ImVec2(S + float(texts.size()) * column + 1, at.y + h + 1));
  const float X = deckwork::scaled(11);
  for (const Box& b : boxes) {
    const ImRect r(ImVec2(b.rect.Min.x + 1.5f, b.rect.Min.y + 1), ImVec2(b.rect.Max.x - 1.5f, b.rect.Max.y - 1));
    ls.rects.emplace_back(b.first ? "first box" : "box " + std::to_string(b.index), r);
    // The first-frame box and step 0 both carry index 0, so the former takes -1 as its id.
    ImGui::PushID(b.first ? -1 : int(b.index));
    const float tw = deckwork::measure_text(b.text, font).x;
    bool show_x = false, show_text = true;
    if (!b.first && allow_delete) {
      // With room for both, the text and the x stand side by side: a text 12 wide and X at 11 need
      // 29. In a narrower box the x shows under the pointer only, in place of the text, and below
      // X + 4 not at all.
      if (r.GetWidth() >= tw + X + 6) show_x = true;
      else if (app::pointer_over(r) && r.GetWidth() >= X + 4)
        show_x = true, show_text = false;
    }
    // The x lies over the box and takes the clicks on it: it is sensed first.
    const ImRect xr(ImVec2(r.Max.x - 2 - X, r.GetCenter().y - X / 2), ImVec2(r.Max.x - 2, r.GetCenter().y + X / 2));
    deckwork::Response xresp;
    if (show_x) xresp = deckwork::interact(ImGui::GetID("lane box x"), xr, deckwork::Sense::Click);
    const deckwork::Response br = deckwork::interact(ImGui::GetID("lane box"), r, deckwork::Sense::Click);
    ImGui::PopID();
    // The first_box flag is compared along with the index, as index 0 alone could mean either of
    // two boxes.
    const bool edited = here && ls.box_edit->first_box == b.first && ls.box_edit->index == b.index;
    p.rect_filled(r.Min, r.Max, deckwork::Rounding::all(3), edited ? t.inset : br.hovered ? t.widget_hover : t.widget);
    p.rect_stroke(r.Min, r.Max, deckwork::Rounding::all(3), 1, edited ? t.accent : t.border);
    if (!edited && show_text)
      p.text(ImVec2((r.Min.x + (show_x ? xr.Min.x : r.Max.x)) / 2, r.GetCenter().y), Anchor::Center, b.text, font, colour);
    if (show_x) {
      p.rect_filled(xr.Min, xr.Max, deckwork::Rounding::all(2), xresp.hovered ? t.warn : t.warn.times(0.55f));
      const float in = 0.28f * X;
      p.line(ImVec2(xr.Min.x + in, xr.Min.y + in), ImVec2(xr.Max.x - in, xr.Max.y - in), 1.5f, t.text_strong);
      p.line(ImVec2(xr.Max.x - in, xr.Min.y + in), ImVec2(xr.Min.x + in, xr.Max.y - in), 1.5f, t.text_strong);
      ls.rects.emplace_back("box x " + std::to_string(b.index), xr);
      if (xresp.hovered)
        deckwork::tooltipf(
            "Take step %zu out of the lane: the steps after it close up, and the loop with them.",
            b.index + 1);
    }
    if (br.hovered && !xresp.hovered)
      deckwork::tooltipf("%s: %s. Click to type it.",
                         b.first ? "The first frame" : ("Step " + std::to_string(b.index + 1)).c_str(),
                         b.text.c_str());
    // A click on the x wins over one on the box, so deleting a step doesn't also open it for
    // typing.
    if (xresp.clicked) result = {LaneBoxResult::Delete, b.index, {}};
    else if (br.clicked && result.kind == LaneBoxResult::None)
      ls.box_edit = LaneBoxEdit{b.first, b.index, b.text, instr, slot, true};
  }
  // The open box: its field over the box, Tab and the arrows at its edges walk to the next one.
  if (!ls.box_edit || ls.box_edit->instrument != instr || ls.box_edit->slot != slot) return result;
  // The edit is taken out of the state here, so each early return below closes the box. It stays
  // open only where it is put back: by a walk to a neighbour, or at the end when nothing finished
  // it.
  LaneBoxEdit e = *std::exchange(ls.box_edit, std::nullopt);
  // The edited step may have gone since the last frame, for instance when the lane got shorter.
  // The edit is then dropped without a result.
  auto pos = std::find_if(boxes.begin(), boxes.end(), [&](const Box& b) { return b.first == e.first_box && b.index == e.index; });
  if (pos == boxes.end()) return result;
  // Escape leaves before anything is committed, so the typed text is lost and the step keeps its
  // value.
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) return result;
  const ImGuiIO& io = ImGui::GetIO();
  // The id scope and the label must be the same as those of the InputText below, or the state
  // looked up here would not be that field's.
  ImGui::PushID(e.first_box ? -1 : int(e.index));
  const ImGuiID field = ImGui::GetID("##lane box field");
  // Null while the field isn't the active one, which is why the tests below treat a missing state
  // as standing at both edges.
  const ImGuiInputTextState* state = ImGui::GetInputTextState(field);
  const int len = int(e.text.size());
  // The selection's two ends can come in either order, depending on which way it was made, hence
  // the min and max.
  const bool all = state && state->HasSelection() && std::min(state->GetSelectionStart(), state->Stb.select_end) == 0 &&
                   std::max(state->GetSelectionStart(), state->Stb.select_end) == len;
  // An arrow leaves the box only where the caret has nowhere to go. In "3F" with the caret after
  // the 3, both arrows move within the text; after the F, Right walks on. A fully selected text,
  // as when the box has just opened, counts as both edges, so repeated arrows step from box to
  // box.
  const bool at_start = !state || e.just_opened || all || (!state->HasSelection() && state->GetCursorPos() == 0);
  const bool at_end = !state || e.just_opened || all || (!state->HasSelection() && state->GetCursorPos() == len);
  int walk = 0;
  // Tab walks from wherever the caret is, with Shift backwards. Ctrl with an arrow stays with the
  // field, which uses it to move by words.
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab))) walk = io.KeyShift ? -1 : 1;
  else if (at_start && !io.KeyCtrl && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_LeftArrow))) walk = -1;
  else if (at_end && !io.KeyCtrl && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_RightArrow))) walk = 1;
  const ImRect r(ImVec2(pos->rect.Min.x + 1.5f, pos->rect.Min.y + 1), ImVec2(pos->rect.Max.x - 1.5f, pos->rect.Max.y - 1));
  ImGui::SetCursorScreenPos(r.Min);
  // The field holds at most 31 characters; a longer text would be cut.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s", e.text.c_str());
  ImGui::SetNextItemWidth(r.GetWidth());
  if (e.just_opened) ImGui::SetKeyboardFocusHere();
  // The callback receives a pointer to this local copy, which lives until the InputText call below
  // has returned.
  BoxFilter box_filter = filter;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2, 1));
  // With EnterReturnsTrue the result says only that Enter was pressed, not that the text changed,
  // so the buffer is copied back every frame.
  const bool entered = ImGui::InputText("##lane box field", buf, sizeof buf,
                                        ImGuiInputTextFlags_CallbackCharFilter | ImGuiInputTextFlags_AutoSelectAll |
                                            ImGuiInputTextFlags_EnterReturnsTrue,
                                        box_char_filter, &box_filter);
  ImGui::PopStyleVar();
  // In its opening frame the field has only asked for the focus and may not be active yet.
  // Counting that as a loss would close the box at once.
  const bool lost = !e.just_opened && !ImGui::IsItemActive();
  ImGui::PopID();
  e.text = buf;
  // Yields to a result already set in this frame. After a click on an x, the typed text must not
  // replace the deletion.
  auto commit = [&] {
    if (result.kind != LaneBoxResult::None) return;
    result = {e.first_box ? LaneBoxResult::FirstTyped : LaneBoxResult::StepTyped, e.index, e.text};
  };
  // Walking commits the box left behind and opens the neighbour with its own text. Past either end
  // the text is still committed, but no box opens: with four boxes, Tab in the last gives index 4
  // and the edit ends.
  if (walk != 0) {
    commit();
    const long next = long(pos - boxes.begin()) + walk;
    if (next >= 0 && next < long(boxes.size()))
      ls.box_edit = LaneBoxEdit{boxes[size_t(next)].first, boxes[size_t(next)].index, boxes[size_t(next)].text, instr, slot, true};
  } else if (entered || lost) {
    commit();
  } else {
    // From the next frame on, losing the focus counts and the focus is no longer requested.
    e.just_opened = false;
    ls.box_edit = e;
  }
  return result;
}

namespace {

// ---- The waveform matrix

struct WaveRow {
  const char* label;
  // The row's bit in a waveform byte. It also serves as the row's id and, for the upper four,
  // picks the glyph.
  uint8_t mask;
};
// The order is part of the drawing code: the first four rows are taken as waveforms, with glyphs
// and the second accent colour, and the divider goes in before the fifth.
constexpr std::array<WaveRow, 8> kWaveRows{{{"Noise", 0x80}, {"Pulse", 0x40}, {"Sawtooth", 0x20}, {"Triangle", 0x10},
                                            {"Test", 0x08}, {"Ring", 0x04}, {"Sync", 0x02}, {"Gate", 0x01}}};

// Where the first frame's byte lives: Shared is the lane's own start step, Own a byte kept with
// the instrument, Carry one of the two values that continue the previous note's waveform.
enum class Source : uint8_t { Shared, Own, Carry };

// A shared byte is a step of the lane, so it is written at the lane's start index and leaves a
// label for the page. Own and carried bytes belong to the instrument and go through the instrument
// edit, with no label left here.
void set_first_frame_byte(ListFrame& f, const ProgramArgs& a, Source src, uint8_t byte) {
  if (src == Source::Shared) {
    if (const std::optional<lib::SlotSteps> v = [&]() -> std::optional<lib::SlotSteps> {
          if (auto all = lib::slot_steps(a.instrument)) return (*all)[1];
          return std::nullopt;
        }())
      lib::set_lane_byte(a.lane, v->start, byte);
    f.st.pending_undo_label = "First frame";
  } else {
    lib::set_first_frame(a.instrument, byte);
  }
}

// The first-frame cell of one row: whether it was clicked, and the byte the click makes. A
// carried byte keeps every bit but the gate from the note before, so only its Gate cell is live;
// the others are dead, a dash with a hover text that says why.
std::optional<uint8_t> draw_mask_cell(const deckwork::Theme& t, const ImRect& cell, Source src, uint8_t byte, uint8_t mask) {
  // A dead cell is still sensed for hovering, so its explanation can appear, but it never reports
  // a click.
  const bool live = src != Source::Carry || mask == 0x01;
  const deckwork::Response r =
      deckwork::interact(ImGui::GetID("initcell"), cell, live ? deckwork::Sense::Click : deckwork::Sense::Hover);
  const Painter p = Painter::window(cell.Min, cell.Max);
  const deckwork::Rounding round = deckwork::Rounding::all(3);
  if (!live) {
    p.rect_filled(cell.Min, cell.Max, round, t.widget);
    p.rect_stroke(cell.Min, cell.Max, round, 1, t.border);
    const float y = cell.GetCenter().y;
    p.line(ImVec2(cell.Min.x + 4, y), ImVec2(cell.Max.x - 4, y), 1, t.text_dim);
    if (r.hovered)
      deckwork::tooltip("Carried from the previous note -- the mask leaves this bit alone, so there is nothing here to set.");
    return std::nullopt;
  }
  const bool on = (byte & mask) != 0;
  const Color32 fill = on ? t.accent.linear_times(0.45f) : r.hovered ? t.widget_hover : t.widget;
  const Color32 edge = on ? t.accent : t.accent.linear_times(r.hovered ? 0.6f : 0.4f);
  p.rect_filled(cell.Min, cell.Max, round, fill);
  p.rect_stroke(cell.Min, cell.Max, round, 1, edge);
  if (on) {
    const ImVec2 c = cell.GetCenter();
    // Only the waveform bits, $10 and up, have a shape to draw. The control bits below them, and
    // waveform bits in a very narrow cell, get a small square.
    if (mask >= 0x10 && cell.GetWidth() >= 8) {
      const float gw = std::min(cell.GetWidth() - 8, 28.0f), gh = cell.GetHeight() - 6;
      waveform_glyph(p, ImRect(ImVec2(c.x - gw / 2, c.y - gh / 2), ImVec2(c.x + gw / 2, c.y + gh / 2)), mask, t.text_strong);
    } else {
      p.rect_filled(ImVec2(c.x - 3, c.y - 3), ImVec2(c.x + 3, c.y + 3), deckwork::Rounding::all(2), t.text_strong);
    }
  }
  if (r.hovered) deckwork::kit().cursor = deckwork::CursorShape::PointingHand;
  if (!r.clicked) return std::nullopt;
  // The two carried values differ in the gate bit alone, so the click swaps $FF and $FE.
  if (src == Source::Carry) return uint8_t(byte & 0x01 ? 0xFE : 0xFF);
  // Flips the one bit: $41 becomes $40 from the Gate row and $61 from the Sawtooth row.
  return uint8_t(byte ^ mask);
}

// L is the x of the first step's left edge. The bar works in shown-step indices, keeps start <=
// loop <= end, and hands each change to stage_loop; the lane itself isn't written here.
void loop_bar(ListFrame& f, const ProgramArgs& a, float L) {
  LanesState& ls = f.st.lanes;
  const deckwork::Theme& t = *f.in.theme;
  const std::size_t N = a.steps.size();
  const float W = a.column;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(1, 14));
  const ImRect bar(ImVec2(L, top.y + 1), ImVec2(L + float(N) * W, top.y + 14));
  ls.rects.emplace_back("wave loop", bar);
  ImGui::PushID(int(a.instrument));
  const deckwork::Response r = deckwork::interact(ImGui::GetID("wave_loop"), bar, deckwork::Sense::Drag);
  ImGui::PopID();
  // Working copies, so that the frame in which a drag moves a handle already draws the new place,
  // before the caller's arguments have caught up.
  std::size_t S = a.start, P = a.loop, E = a.end;
  // Start and loop sit at the left edge of their step, the end at the right edge of its own, hence
  // the + 1. With W at 18, a start of 0, loop of 2 and end of 5 lie 0, 36 and 108 from L.
  auto raw = [&](std::size_t s, std::size_t p, std::size_t e) {
    return std::array<float, 3>{L + float(s) * W, L + float(p) * W, L + float(e + 1) * W};
  };
  const std::array<float, 3> r0 = raw(S, P, E);
  const std::array<float, 3> drawn0 = deckwork::place_track_handles(r0[0], r0[1], r0[2], L, L + float(N) * W);
  // The press is tested against the handles as drawn, but the grab offset is measured from the
  // unadjusted position. Subtracting it during the drag keeps the handle from jumping to the
  // pointer. A press away from the handles starts nothing.
  if (r.drag_started) {
    const float x = r.press_origin.x;
    if (const auto h = deckwork::hit_track_handle(x, drawn0)) ls.loop_drag = {true, uint8_t(*h), x - r0[size_t(*h)]};
    else ls.loop_drag = {};
  }
  if (ls.loop_drag.dragging && r.dragged) {
    // Gives the nearest step boundary. With W at 18, a pointer 40 to the right of L and a grab of
    // 4 give 36 / 18 = 2.
    const long t0 = std::lround((r.pointer.x - ls.loop_drag.grab - L) / W);
    // Boundaries run from 0 to N, one more than there are steps; the last is the right edge that
    // the end handle can reach.
    const std::size_t tt = std::size_t(std::clamp<long>(t0, 0, long(N)));
    // The start stops at the loop point. The loop point stops at the end and pushes the start down
    // ahead of it. The end turns its boundary into a step, so boundary 6 means step 5, and stops
    // at the loop point.
    if (ls.loop_drag.handle == 0) S = std::min(tt, P);
    else if (ls.loop_drag.handle == 1) P = std::min(tt, E), S = std::min(S, P);
    else E = std::max(P, std::min(tt == 0 ? 0 : tt - 1, N - 1));
    stage_loop(f, a, S, P, E);
  }
  // Cleared after the drag code above has used it, so the next press has to hit a handle again.
  if (r.drag_stopped || !r.dragged) ls.loop_drag.dragging = false;
  const std::array<float, 3> rw = raw(S, P, E);
  const std::array<float, 3> drawn = deckwork::place_track_handles(rw[0], rw[1], rw[2], L, L + float(N) * W);
  ls.loop_handles = drawn;
  // During a drag the held handle stays lit even if the pointer leaves it; otherwise it is the one
  // under the pointer.
  std::optional<std::size_t> hot;
  if (r.dragged && ls.loop_drag.dragging) hot = ls.loop_drag.handle;
  else if (r.hovered)
    if (const auto h = deckwork::hit_track_handle(ImGui::GetIO().MousePos.x, drawn)) hot = std::size_t(*h);
  if (hot) deckwork::kit().cursor = deckwork::CursorShape::ResizeHorizontal;
  const float cy = bar.GetCenter().y;
  const Painter p = Painter::window(ImVec2(bar.Min.x - 8, bar.Min.y - 2), ImVec2(bar.Max.x + 20, bar.Max.y + 2));
  p.line(ImVec2(L, cy), ImVec2(L + float(N) * W, cy), 1, t.border);
  deckwork::paint_value_track(p, t, cy, rw[0], rw[1], rw[2]);
  deckwork::paint_value_marks(p, drawn[0], cy, t.text_dim, t, hot == 0u);
  deckwork::paint_value_marks(p, drawn[2], cy, t.ok, t, hot == 2u);
  // The loop mark is painted last, so it stays on top where it meets the start or the end.
  deckwork::paint_value_marks(p, drawn[1], cy, t.ok, t, hot == 1u);
}

// The boxes, the eight bit rows and the loop bar share one column grid: a label of Lw, the
// first-frame column of Fw if there is one, then n columns of W. Clicks and typed text arrive as
// shown-step indices, and a.first turns them into lane data indices.
void draw_waveform_program(ListFrame& f, const ProgramArgs& a) {
  LanesState& ls = f.st.lanes;
  const deckwork::Theme& t = *f.in.theme;
  const std::size_t n = a.steps.size();
  const float W = a.column, R = deckwork::scaled(18), Lw = deckwork::scaled(64);
  // Where the note's first frame takes its byte.
  const uint8_t fw = lib::first_frame(a.instrument);
  std::optional<std::pair<Source, uint8_t>> ff;
  // The instrument's value decides the source: 254 and 255 carry, 1 to 253 are its own byte, and 0
  // means it has none. With 0, the lane's first byte gets the column only when the panel shows
  // that cell apart from the steps.
  if (fw >= 254) ff = std::pair{Source::Carry, fw};
  else if (fw >= 1) ff = std::pair{Source::Own, fw};
  else if (ls.first_cell_split)
    if (const std::optional<uint8_t> b = lib::lane_first_byte(a.lane)) ff = std::pair{Source::Shared, *b};
  // The 12 is the gap between the first-frame cell and step 0, and must equal the gap given to
  // draw_lane_box below. With W at 18 the column takes 18 + 12 = 30.
  const float Fb = std::min(W, 44.0f), Fw = ff ? Fb + 12 : 0, Sw = W * float(n);
  // 1. The typed boxes.
  std::vector<std::string> texts;
  for (int32_t v : a.steps) texts.push_back(hex_byte(unsigned(v)));
  const LaneBoxResult box = draw_lane_box(f, Lw, ff ? std::optional<std::pair<float, std::string>>(std::pair{Fb, hex_byte(ff->second)}) : std::nullopt,
                                          12, W, texts, t.accent_alt, is_hex_char, n >= 2);
  // Boxes offer their x only from two steps up, so the last step of a lane can't be taken out
  // here.
  if (box.kind == LaneBoxResult::Delete) lib::delete_lane_step(a.lane, a.first + box.index);
  else if (box.kind == LaneBoxResult::StepTyped && box.index < n) {
    // Text that is no byte, or the byte already there, changes nothing. Walking through the boxes
    // with Tab therefore commits each one without leaving an undo label.
    if (const std::optional<uint8_t> b = parse_hex_byte(box.text); b && *b != uint8_t(a.steps[box.index])) {
      lib::set_lane_byte(a.lane, a.first + box.index, *b);
      f.st.pending_undo_label = "Waveform";
    }
  } else if (box.kind == LaneBoxResult::FirstTyped && ff) {
    if (const std::optional<uint8_t> b = parse_hex_byte(box.text); b && *b != ff->second) set_first_frame_byte(f, a, ff->first, *b);
  }
  // 2-3. The eight rows.
  const float X0 = ImGui::GetCursorScreenPos().x, Y0 = ImGui::GetCursorScreenPos().y;
  // toggle_cells paints with the theme's accent, so a copy with the second accent gives the
  // waveform rows their own colour.
  deckwork::Theme cyan = t;
  cyan.accent = t.accent_alt;
  for (std::size_t row = 0; row < kWaveRows.size(); ++row) {
    const WaveRow& wr = kWaveRows[row];
    const bool wave_row = row < 4;
    if (row == 4) {
      ImGui::Dummy(ImVec2(1, 3));
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ImGui::Dummy(ImVec2(Lw + Fw + Sw, 1));
      Painter::window(at, ImVec2(at.x + Lw + Fw + Sw, at.y + 2)).line(ImVec2(at.x, at.y + 0.5f), ImVec2(at.x + Lw + Fw + Sw, at.y + 0.5f), 1, t.border);
      ImGui::Dummy(ImVec2(1, 3));
    }
    ImGui::PushID(int(wr.mask));
    no_spacing_row_begin();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(Lw, R));
    Painter::window(at, ImVec2(at.x + Lw, at.y + R))
        .text(ImVec2(at.x + 2, at.y + R / 2), Anchor::LeftCenter, wr.label, deckwork::prop_font(10), wave_row ? t.text : t.text_dim);
    if (ff) {
      ImGui::SameLine();
      const ImVec2 c = ImGui::GetCursorScreenPos();
      // The item takes the cell and the gap together, while the cell below is only Fb wide; the
      // steps then start at the same x as their boxes.
      ImGui::Dummy(ImVec2(Fw, R));
      const ImRect cell(ImVec2(c.x + 2, c.y + 2), ImVec2(c.x + Fb - 2, c.y + R - 2));
      ls.rects.emplace_back(std::string("first ") + wr.label, cell);
      if (const std::optional<uint8_t> b = draw_mask_cell(t, cell, ff->first, ff->second, wr.mask))
        set_first_frame_byte(f, a, ff->first, *b);
    }
    ImGui::SameLine();
    std::vector<bool> states;
    for (int32_t v : a.steps) states.push_back((uint8_t(v) & wr.mask) != 0);
    const auto clicks = toggle_cells(ls, std::string("wave ") + wr.label, Sw, R, wave_row ? cyan : t, states,
                                     wave_row ? std::optional<uint8_t>(wr.mask) : std::nullopt, 2);
    // Matches the push in no_spacing_row_begin; it must come after the row's last item.
    ImGui::PopStyleVar();
    ImGui::PopID();
    for (const auto& [i, on] : clicks) {
      const uint8_t b = uint8_t(a.steps[i]);
      // One bit changes and the rest of the byte stays: Pulse switched on turns $21 into $61, and
      // off again gives $21.
      lib::set_lane_byte(a.lane, a.first + i, on ? uint8_t(b | wr.mask) : uint8_t(b & ~wr.mask));
      f.st.pending_undo_label = "Waveform";
    }
  }
  // 4-5. The step area and the first frame's mark.
  const float Y1 = ImGui::GetCursorScreenPos().y - ImGui::GetStyle().ItemSpacing.y;
  const float L = X0 + Lw + Fw;
  const Painter area = Painter::window(ImVec2(X0, Y0), ImVec2(L + Sw + 1, Y1 + 1));
  if (ff) {
    // Runs down the middle of the 12-wide gap.
    area.line(ImVec2(X0 + Lw + Fb + 6, Y0), ImVec2(X0 + Lw + Fb + 6, Y1), 1, t.accent.times(0.5f));
  } else if (n > 0 && lib::lane_first_byte(a.lane) && [&] {
               // The first column is marked only if the lane really starts at the first step
               // shown. The song may be absent and the lane index out of range, so both are
               // checked before the lane is read.
               return lib::with_song([&](const Song* s) { return s && a.lane < s->lanes.size() && s->lanes[a.lane].start == a.first; });
             }()) {
    const ImVec2 m0(X0 + Lw, Y0), m1(X0 + Lw + W, Y1);
    area.rect_filled(m0, m1, deckwork::Rounding::all(3), t.accent.times(0.1f));
    area.rect_stroke(m0, m1, deckwork::Rounding::all(3), 1, t.accent.times(0.5f));
    const ImGuiIO& io = ImGui::GetIO();
    // The hint keeps away while any button is down, so it doesn't cover the cells during a drag.
    const bool down = std::any_of(std::begin(io.MouseDown), std::end(io.MouseDown), [](bool d) { return d; });
    if (!down && app::pointer_over(ImRect(m0, m1)))
      deckwork::tooltip(
          "The note's first frame, and a step: the note enters here, and the loop comes back to it.");
  }
  // The voices' follow cursors over the steps: a faint trail up to a line at the step played.
  for (const deckwork::PlayCursor& c : a.cursors) {
    // A cursor's position counts in steps and may lie between two of them. The trail is at least
    // 24 wide, so it can still be seen over narrow columns.
    const float x = L + c.position * W, tw = std::max(W, 24.0f);
    // The colour is premultiplied with an alpha of 46, so each channel has to be scaled by 46 /
    // 255 as well: 255 becomes 46 and 128 becomes 23.
    const auto tint = [](uint8_t ch) { return uint8_t(std::lround(float(ch) * 46.0f / 255.0f)); };
    const Color32 right = Color32::premultiplied(tint(c.colour.r), tint(c.colour.g), tint(c.colour.b), 46);
    // The left corners are fully transparent and the right ones tinted; blending between them
    // makes the fade.
    const deckwork::MeshVertex vs[4] = {{ImVec2(x - tw, Y0), Color32{}}, {ImVec2(x, Y0), right}, {ImVec2(x, Y1), right},
                                        {ImVec2(x - tw, Y1), Color32{}}};
    const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    area.mesh({vs, idx});
    area.line(ImVec2(x, Y0), ImVec2(x, Y1), 2, c.colour);
  }
  // 6. The loop bar under the rows.
  ImGui::SetCursorScreenPos(ImVec2(X0, Y1 + ImGui::GetStyle().ItemSpacing.y));
  loop_bar(f, a, L);
}

// ---- Pitch and arpeggio bars, byte tables

// The shown range of a grid from the lane's fit, the whole range or the hand zoom.
std::pair<float, float> shown_range(ListFrame& f, uint8_t slot, std::pair<float, float> fitted, std::pair<float, float> full) {
  // The fit follows the values only while no button is down. If it moved during a drag, the axis
  // would rescale under the pointer and the same height would suddenly mean another value.
  LaneValueView& vv = f.st.lanes.value_view;
  const ImGuiIO& io = ImGui::GetIO();
  const bool down = std::any_of(std::begin(io.MouseDown), std::end(io.MouseDown), [](bool d) { return d; });
  // Another lane takes its own fit at once, even with a button down. A hand zoom belonged to the
  // lane before and falls back to Fit, while Full stays chosen.
  if (vv.instrument != f.in.open || vv.slot != slot) {
    vv.fitted = fitted;
    vv.instrument = f.in.open, vv.slot = slot;
    if (vv.mode == FitMode::ByHand) vv.mode = FitMode::Fit;
  } else if (!down) {
    vv.fitted = fitted;
  }
  return vv.mode == FitMode::Full ? full : vv.mode == FitMode::ByHand ? vv.by_hand : vv.fitted;
}

// The bar grid in a container of the steps' width; its events.
std::vector<deckwork::BarGridEvent> bar_grid(ListFrame& f, const ProgramArgs& a, float H, int32_t lo, int32_t hi, bool hex,
                                             std::pair<float, float> view, const std::vector<int32_t>& values,
                                             const std::vector<deckwork::ColumnMark>& marks, const deckwork::MarkStyle& style) {
  LanesState& ls = f.st.lanes;
  ls.grid.height = H;
  const float w = a.column * float(a.steps.size());
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The extra 14 under the bars is the room for the grid's own loop bar. The child neither scrolls
  // nor takes the wheel.
  ImGui::BeginChild("lane_grid", ImVec2(w, H + 14), false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                                             ImGuiWindowFlags_NoBackground);
  deckwork::BarGrid g;
  // These are shown-step indices, as are the ones that come back in the grid's loop events;
  // stage_loop turns them into lane indices.
  g.loop_span = deckwork::LoopSpan{a.start, a.loop, a.end};
  g.cursors = a.cursors;
  g.view = view;
  g.min = lo, g.max = hi, g.hex = hex;
  const std::vector<deckwork::BarGridEvent> ev = g.show(ls.grid, *f.in.theme, values, marks, style);
  ImGui::EndChild();
  ls.rects.emplace_back("grid", ImRect(at, ImVec2(at.x + w, at.y + H + 14)));
  return ev;
}

// The two events every grid handles alike. A loop change waits for the release; a change of view
// switches the axis to the hand zoom, which shown_range then returns until the mode or the lane
// changes.
void grid_loop_and_view(ListFrame& f, const ProgramArgs& a, const deckwork::BarGridEvent& e) {
  if (e.kind == deckwork::BarGridEventKind::SetLoop) stage_loop(f, a, e.loop.start, e.loop.loop, e.loop.end);
  if (e.kind == deckwork::BarGridEventKind::SetView) {
    f.st.lanes.value_view.mode = FitMode::ByHand;
    f.st.lanes.value_view.by_hand = {e.lo, e.hi};
  }
}

// Serves both the pitch and the arpeggio lane. A step is a signed offset, the value 127, or, where
// its fixed flag is set, an absolute note; boxes, bars and edits all have to read it the same way.
void draw_pitch_program(ListFrame& f, const ProgramArgs& a) {
  LanesState& ls = f.st.lanes;
  const deckwork::Theme& t = *f.in.theme;
  const uint8_t slot = ls.open_slot;
  const bool pitch = slot == 0;
  const std::size_t n = a.steps.size();
  // Without flags every step counts as relative; the vector still needs n entries, as it is
  // indexed by step below.
  const std::vector<bool> fixed = lib::fixed_flags(a.lane, n, a.first).value_or(std::vector<bool>(n, false));
  std::vector<std::string> texts;
  std::vector<int32_t> bars;
  std::vector<deckwork::ColumnMark> marks;
  for (std::size_t i = 0; i < n; ++i) {
    const int32_t v = a.steps[i];
    texts.push_back(pitch_step_text(v, fixed[i], f.in.hex_data));
    if (fixed[i]) {
      // Fixed notes share the -64..63 axis by being moved down 49: note 49 stands at 0 and note 60
      // at 11. Drawing a bar adds the 49 back.
      bars.push_back(std::min(v, 95) - 49);
      marks.push_back({texts.back(), true, false});
    } else if (v == 127) {
      bars.push_back(0);
      marks.push_back({"FIX", true, false});
    } else {
      // Reads the byte as signed: $F4 is 244, which becomes a bar of -12.
      bars.push_back(int8_t(uint8_t(v)));
      marks.push_back({});
    }
  }
  const LaneBoxResult box = draw_lane_box(f, 0, std::nullopt, 0, a.column, texts, t.text, is_pitch_char, n >= 2);
  const char* label = pitch ? "Pitch lane" : "Arp lane";
  if (box.kind == LaneBoxResult::Delete) lib::delete_lane_step(a.lane, a.first + box.index);
  else if (box.kind == LaneBoxResult::StepTyped && box.index < n) {
    const std::size_t i = box.index;
    // A number is tried first, and a note name only when the text is no number. A number outside
    // -64 to 63 is dropped and not tried as a name.
    if (const std::optional<int> num = parse_pitch_number(box.text, f.in.hex_data)) {
      if (*num >= -64 && *num <= 63) {
        // A number typed into a fixed step makes it relative again. That changes more than the
        // lane byte, so it goes through its own edit, which is given its label directly.
        if (fixed[i]) lib::set_pitch_step_relative(a.instrument, a.first + i, a.lane, int8_t(*num), "Pitch lane");
        else if (uint8_t(*num) != uint8_t(a.steps[i])) {
          lib::set_lane_byte(a.lane, a.first + i, uint8_t(int8_t(*num)));
          f.st.pending_undo_label = label;
        }
      }
    } else if (pitch) {
      // Note names count on the pitch lane only. Retyping the note a fixed step already holds does
      // nothing, while the same value on a relative step still makes it fixed.
      if (const std::optional<uint8_t> note = parse_note_name(box.text); note && !(fixed[i] && a.steps[i] == *note))
        lib::set_pitch_step_note(a.instrument, a.first + i, *note, "Pitch lane");
    }
  }
  // The grid leaves room under it for its loop bar and, on the pitch lane, the FIXED strip.
  const float sy = ImGui::GetStyle().ItemSpacing.y;
  // With a spacing of 4 this comes to 56 on the pitch lane (18 for the loop bar, 36 for the strip,
  // 2 spare) and to 20 on the arpeggio lane.
  const float below = 14 + sy + (pitch ? 12 + 16 + 2 * sy : 0) + 2;
  const float H = std::clamp(ImGui::GetContentRegionAvail().y - below, 120.0f, 430.0f);
  const std::pair<float, float> view = shown_range(f, slot, pitch_fitted_range(bars), {-64, 63});
  const ImVec2 grid_at = ImGui::GetCursorScreenPos();
  const auto events = bar_grid(f, a, H, -64, 63, f.in.hex_data, view, bars, marks,
                               deckwork::MarkStyle{deckwork::mono_font(36), t.text, float(std::numbers::pi / 2)});
  for (const deckwork::BarGridEvent& e : events) {
    if (e.kind == deckwork::BarGridEventKind::SetValue && e.column < n) {
      const std::size_t i = e.column;
      // The reverse of the bars above: a fixed step gets 49 added, so a bar of 11 stores note 60,
      // and a relative one is stored as a signed byte, so -12 becomes $F4. The clamps keep each
      // kind in its range.
      const uint8_t b = fixed[i] ? uint8_t(std::clamp(e.value + 49, 0, 95)) : uint8_t(int8_t(std::clamp(e.value, -64, 63)));
      lib::set_lane_byte(a.lane, a.first + i, b);
      f.st.pending_undo_label = "Pitch lane";
    } else if (e.kind == deckwork::BarGridEventKind::LineDone) {
      // A drawn line sets many steps, each leaving the ordinary label. That one is withdrawn here
      // so the whole line goes under the name of the line instead.
      f.st.pending_undo_label.reset();
      ls.pending_line_label = "Draw pitch line";
    } else {
      grid_loop_and_view(f, a, e);
    }
  }
  if (!pitch) return;
  // The FIXED strip.
  const ImVec2 lab = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(1, 12));
  Painter::window(lab, ImVec2(lab.x + 60, lab.y + 14))
      .text(ImVec2(grid_at.x + 1, lab.y), Anchor::LeftTop, "FIXED", deckwork::prop_font(9), t.text_dim);
  const auto clicks = toggle_cells(ls, "fixed", a.column * float(n), 16, t, fixed, std::nullopt, 1);
  // The note passed along is worked out from the step's value and held to 0..95.
  for (const auto& [i, on] : clicks)
    lib::toggle_fixed_note(a.instrument, 0, a.first + i, on, uint8_t(std::clamp(a.steps[i] + 48, 0, 95)));
}

// Steps here are plain bytes from 0 to 255 and are shown in hex whatever the page's number
// setting. A filter table has its control rows below the grid, on the same columns.
void draw_table_program(ListFrame& f, const ProgramArgs& a) {
  LanesState& ls = f.st.lanes;
  const deckwork::Theme& t = *f.in.theme;
  const uint8_t slot = ls.open_slot;
  const bool filter = slot == 3;
  const std::size_t n = a.steps.size();
  // Filter rows carry a label to their left, so the grid is moved in by the same width and its
  // bars stand over the cells of their steps.
  const float I = filter ? deckwork::scaled(64) : 0, Sw = a.column * float(n), Rf = deckwork::scaled(16);
  const float avail = ImGui::GetContentRegionAvail().y;
  const float Rres = 2 * Rf;
  // A filter grid gives up the height of what follows it. With scaled sizes at their plain values
  // that is 170, so 600 available leave 430. The lower limit wins in a small window, and the
  // content then runs past the space available.
  const float H = filter ? std::min(std::max(avail - (deckwork::scaled(14) + 4 + 44 + 3 * Rf + deckwork::scaled(14) + Rres + 14), 110.0f), 460.0f)
                         : std::min(std::max(avail - 6, 140.0f), 460.0f);
  const std::pair<float, float> view = shown_range(f, slot, table_fitted_range(a.steps), {0, 255});
  // The indent and the grid must touch, or the bars would be off the rows below by one item
  // spacing.
  no_spacing_row_begin();
  ImGui::Dummy(ImVec2(I, 1));
  ImGui::SameLine();
  const auto events = bar_grid(f, a, H, 0, 255, true, view, a.steps, {}, deckwork::MarkStyle{deckwork::mono_font(9), t.text, 0});
  ImGui::PopStyleVar();
  for (const deckwork::BarGridEvent& e : events) {
    if (e.kind == deckwork::BarGridEventKind::SetValue && e.column < n) {
      lib::set_lane_byte(a.lane, a.first + e.column, uint8_t(std::clamp(e.value, 0, 255)));
      f.st.pending_undo_label = slot == 2 ? "Pulse lane" : "Filter lane";
    } else if (e.kind == deckwork::BarGridEventKind::LineDone) {
      // As with the pitch bars, the finished line's own label replaces the one its steps left.
      f.st.pending_undo_label.reset();
      ls.pending_line_label = slot == 2 ? "Draw pulse line" : "Draw filter line";
    } else {
      grid_loop_and_view(f, a, e);
    }
  }
  if (!filter) return;
  ImGui::Dummy(ImVec2(1, 4));
  const std::optional<lib::FilterControlInfo> info = lib::filter_control_info(a.instrument);
  const bool has = info && info->has_control;
  filter_ctl_row(f, has);
  // Without control bytes only the header with its button is drawn; there is nothing for the bars
  // and the pass-band rows to show.
  if (!has) return;
  // Read from the same first index and for the same count as the steps, so entry i belongs to the
  // shown step i.
  const std::optional<std::vector<uint8_t>> ctl = lib::lane_ctl(a.lane, n, a.first);
  if (!ctl) return;
  resonance_row(f, a, *ctl, Rres);
  // The number is the band's bit in the control byte. The bits are independent, so a step can pass
  // several bands at once.
  static constexpr std::array<std::pair<const char*, uint8_t>, 3> kBands{{{"Low pass", 1}, {"Band pass", 2}, {"High pass", 4}}};
  for (const auto& [name, mask] : kBands) {
    ImGui::PushID(int(mask));
    no_spacing_row_begin();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(I, Rf));
    Painter::window(at, ImVec2(at.x + I, at.y + Rf)).text(ImVec2(at.x + 2, at.y + Rf / 2), Anchor::LeftCenter, name, deckwork::prop_font(10), t.text_dim);
    ImGui::SameLine();
    std::vector<bool> states;
    for (uint8_t c : *ctl) states.push_back((c & mask) != 0);
    const auto clicks = toggle_cells(ls, std::string("pass ") + name, a.column * float(ctl->size()), Rf, t, states, std::nullopt, 2);
    ImGui::PopStyleVar();
    ImGui::PopID();
    for (const auto& [i, on] : clicks) {
      const uint8_t c = (*ctl)[i];
      // Only this band's bit changes: Band pass switched on turns $31 into $33. The other bits of
      // the byte are written back as they were.
      lib::set_lane_ctl_byte(a.lane, a.first + i, on ? uint8_t(c | mask) : uint8_t(c & ~mask));
      f.st.pending_undo_label = "Filter passband";
    }
  }
  (void)Sw;
}

}  // namespace

void draw_lane_programs(ListFrame& f, const ProgramArgs& a) {
  // Relies on the open slot being the one the steps in the arguments came from, as the editors
  // read the slot again for their labels and ranges.
  switch (f.st.lanes.open_slot) {
    case 1: draw_waveform_program(f, a); break;
    case 0:
    case 5: draw_pitch_program(f, a); break;
    // Slots without an editor of their own are shown as plain byte tables.
    default: draw_table_program(f, a); break;
  }
}

}  // namespace instrument
