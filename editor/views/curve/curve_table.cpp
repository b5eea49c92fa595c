// The curve's row table under the plot: one line a row (number, type glyph, value, frames,
// landing value, filter setting) and the loop line; a row dragged up and down or sideways as
// its dot, a click on the type glyph, a double-click to type a number and a right-click for the
// row's dot menu. The typed field walks the cells with Tab, the arrows and Shift+Tab.
#include "views/curve/curve_editor.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_edits.h"
#include "sidcore/store/lib_instr_edits.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace curve {

using deckwork::Anchor;
using deckwork::Color32;
using deckwork::Painter;
using deckwork::Rounding;

namespace {

// Left edges of the six columns at scale 1, plus a closing edge so that col(c + 1) also works for
// the last column.
constexpr float kOffsets[] = {0, 26, 78, 186, 268, 350, 432};

Color32 pct(Color32 c, int k) { return c.times(float(k) / 100.0f); }

std::string frames_text(uint32_t n) { return n == 1 ? "1 frame" : std::to_string(n) + " frames"; }

// The low three bits become letters and the high four one hex digit, so 0x35 reads "LH3" and 0
// reads "-0". Bit 3 isn't shown.
std::string filter_bits_text(uint8_t b) {
  std::string s;
  if (b & 1) s += 'L';
  if (b & 2) s += 'B';
  if (b & 4) s += 'H';
  if (s.empty()) s = "-";
  return s + "0123456789ABCDEF"[b >> 4];
}

// The table's places, every length times the text scale `s` so that the rows and columns grow
// with the text they hold.
struct Geometry {
  ImRect table;
  float s = 1;
  float x0 = 0;
  float col(std::size_t c) const { return x0 + kOffsets[c] * s; }
  float y(std::size_t r) const { return table.Min.y + s * (25 + 17 * float(r)); }
  // Bands are 17 units tall and 17 apart, so they meet without a gap: row 0 covers 23 to 40 and
  // row 1 covers 40 to 57. Contains leaves out the far edge, so a point on the border belongs to
  // one row.
  ImRect band(std::size_t r) const {
    return ImRect(ImVec2(table.Min.x + 6 * s, table.Min.y + s * (23 + 17 * float(r))),
                  ImVec2(table.Max.x - 6 * s, table.Min.y + s * (40 + 17 * float(r))));
  }
  // Starts a little left of the type column and is 16 units tall, one less than the row pitch, so
  // neighbouring cells don't overlap.
  ImRect type_cell(std::size_t r) const {
    return ImRect(ImVec2(x0 + 22 * s, y(r)), ImVec2(x0 + 66 * s, y(r) + 16 * s));
  }
  // Gives nothing for the header or for the loop line, which lies below the last row's band.
  std::optional<std::size_t> row_at(ImVec2 p, std::size_t rows) const {
    for (std::size_t r = 0; r < rows; ++r)
      if (band(r).Contains(p)) return r;
    return std::nullopt;
  }
};

// Does nothing if the row doesn't offer that column. What it stores is what typed_edit later
// checks: the snapshot shows whether the row changed meanwhile, and text equal to opened means
// nothing was typed.
void open_cell(Frame& f, Cell cell) {
  const CurveData& c = f.c;
  const std::vector<uint8_t> cells = row_cells(c.rows, c.loop, cell.row);
  if (std::find(cells.begin(), cells.end(), cell.column) == cells.end()) return;
  RowEdit e;
  e.dot = row_dot(c.rows, cell.row);
  e.instrument = c.instrument, e.slot = c.slot, e.cell = cell;
  e.dot_frame = dot_point(c, e.dot).first;
  e.snapshot = c.rows[cell.row];
  // The value the curve has as this row begins, or 0 if the trace doesn't reach the row.
  e.before = cell.row < c.trace.row_start_values.size() ? c.trace.row_start_values[cell.row] : 0;
  e.text = e.opened = cell_text(c, cell.row, cell.column);
  f.st.edit = e;
}

// Callers take the edit out of st.edit first, so e must not refer to the edit still stored there.
// The reread lets later code this frame see the new rows.
void put_in(Frame& f, const RowEdit& e) {
  typed_edit(f.c, e, f.in.relative);
  f.reread();
}

// What the open field keeps of each typed character.
struct FieldFilter {
  CurveRange range;
  bool slope = false, frames = false;
};
// Points at a local of typing_field and is set just around its InputText call. While it is null
// the callback refuses each character.
const FieldFilter* g_field_filter = nullptr;

int field_char_filter(ImGuiInputTextCallbackData* d) {
  // Returning 1 tells ImGui to discard the character. Characters are judged one at a time here, so
  // typing_field runs keep_typed over the whole text again afterwards.
  if (!g_field_filter || d->EventChar > 127) return 1;
  const char ch[2] = {char(d->EventChar), 0};
  return keep_typed(g_field_filter->range, g_field_filter->slope, g_field_filter->frames, ch).empty() ? 1 : 0;
}

bool key_pressed(ImGuiKey k) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(k)); }

// The typed field over its cell; the walk's keys and the focus decide when it puts its text in.
void typing_field(Frame& f, const Geometry& g) {
  CurveEditorState& st = f.st;
  RowEdit& e = *st.edit;
  // The editor now shows another curve. The typing still goes to the curve it was opened on, since
  // typed_edit uses the instrument and slot held in the edit; f.c is a different curve and isn't
  // reread.
  if (e.instrument != f.c.instrument || e.slot != f.c.slot) {
    const RowEdit done = *std::exchange(st.edit, std::nullopt);
    typed_edit(f.c, done, f.in.relative);
    return;
  }
  if (st.escape || key_pressed(ImGuiKey_Escape)) {
    st.edit.reset();
    return;
  }
  const std::vector<uint8_t> cells = row_cells(f.c.rows, f.c.loop, e.cell.row);
  // The row was changed or removed under the field, so the typing is dropped rather than put into
  // a different row.
  if (e.cell.row >= f.c.rows.size() || !(f.c.rows[e.cell.row] == e.snapshot) ||
      std::find(cells.begin(), cells.end(), e.cell.column) == cells.end()) {
    st.edit.reset();
    return;
  }
  const float left = g.col(e.cell.column) - 3 * g.s, right = g.col(e.cell.column + 1) - 6 * g.s;
  const ImRect band = g.band(e.cell.row);
  // Row and column are part of the id, so each cell gets its own ImGui text state and a caret or
  // selection doesn't carry over from the last cell.
  const std::string id = "##curve field " + std::to_string(e.cell.row) + " " + std::to_string(e.cell.column);
  const ImGuiID wid = ImGui::GetID(id.c_str());
  // Where the caret stood before this frame's keys.
  const ImGuiInputTextState* s = ImGui::GetInputTextState(wid);
  const int len = int(e.text.size());
  // A selection can run backwards, hence the min and max. With the whole text selected, as on
  // opening, Left and Right both leave the cell.
  const bool all = s && s->HasSelection() && std::min(s->GetSelectionStart(), s->Stb.select_end) == 0 &&
                   std::max(s->GetSelectionStart(), s->Stb.select_end) == len;
  const bool at_start = !s || e.fresh || all || len == 0 || (!s->HasSelection() && s->GetCursorPos() == 0);
  const bool at_end = !s || e.fresh || all || len == 0 || (!s->HasSelection() && s->GetCursorPos() == len);
  // The walk: Tab, Up, Down, and Left or Right out of either end of the text.
  const ImGuiIO& io = ImGui::GetIO();
  std::optional<Cell> step;
  // Tells a walk key with nowhere to go from no walk key at all. In the first case step is empty,
  // but the field must keep the keyboard.
  bool walked = false;
  if (key_pressed(ImGuiKey_Tab)) walked = true, step = cell_step(f.c.rows, f.c.loop, e.cell, 0, io.KeyShift ? -1 : 1);
  else if (!io.KeyCtrl && key_pressed(ImGuiKey_UpArrow)) walked = true, step = cell_step(f.c.rows, f.c.loop, e.cell, -1, 0);
  else if (!io.KeyCtrl && key_pressed(ImGuiKey_DownArrow)) walked = true, step = cell_step(f.c.rows, f.c.loop, e.cell, 1, 0);
  else if (!io.KeyCtrl && at_start && key_pressed(ImGuiKey_LeftArrow)) walked = true, step = cell_step(f.c.rows, f.c.loop, e.cell, 0, -1);
  else if (!io.KeyCtrl && at_end && key_pressed(ImGuiKey_RightArrow)) walked = true, step = cell_step(f.c.rows, f.c.loop, e.cell, 0, 1);
  ImGui::SetCursorScreenPos(ImVec2(left, band.Min.y));
  ImGui::SetNextItemWidth(right - left);
  // The field takes the keyboard when it opens, and back after a walk that went nowhere.
  if (e.fresh || (walked && !step)) ImGui::SetKeyboardFocusHere();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s", e.text.c_str());
  const CurveRow& row = f.c.rows[e.cell.row];
  // Column 2 takes a slope on a ramp and a plain value on a jump; column 3 takes frames.
  const FieldFilter filter{f.c.range, e.cell.column == 2 && song::is_ramp(row), e.cell.column == 3};
  g_field_filter = &filter;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2, 1));
  const bool entered = ImGui::InputText(id.c_str(), buf, sizeof buf,
                                        ImGuiInputTextFlags_CallbackCharFilter | ImGuiInputTextFlags_AutoSelectAll |
                                            ImGuiInputTextFlags_EnterReturnsTrue,
                                        field_char_filter);
  ImGui::PopStyleVar();
  g_field_filter = nullptr;
  st.rects.emplace_back("field", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  // IsItemActive speaks of the last item, so nothing may be submitted between InputText and here.
  // A fresh field is left out because the focus it asked for may not have arrived yet, and a walk
  // is handled through step.
  const bool lost = !e.fresh && !walked && !ImGui::IsItemActive();
  e.fresh = false;
  e.text = keep_typed(f.c.range, filter.slope, filter.frames, buf);
  if (step) {
    const RowEdit done = *std::exchange(st.edit, std::nullopt);
    // The next cell is queued, not opened, because its text must come from the rows as they stand
    // after this edit. draw_row_table opens it on its next pass.
    st.focus = RowFocus{f.c.instrument, f.c.slot, *step};
    put_in(f, done);
  } else if (entered || lost) {
    const RowEdit done = *std::exchange(st.edit, std::nullopt);
    // Pressing the mouse on this row's own type cell drops the typing instead of putting it in,
    // leaving the press to the type toggle. Enter puts it in regardless.
    const bool on_type = !entered && io.MouseDown[0] && g.type_cell(done.cell.row).Contains(io.MouseClickedPos[0]);
    if (!on_type) put_in(f, done);
  }
}

}  // namespace

// Input comes first and drawing second, so drags and type toggles show in the same frame. The
// typed field runs after the rows are drawn, so what it puts in shows in the table a frame later.
void draw_row_table(Frame& f, float height) {
  CurveEditorState& st = f.st;
  const deckwork::Theme& t = *f.in.theme;
  const deckwork::Response r = deckwork::area("curve_rows", ImVec2(0, height), deckwork::Sense::ClickAndDrag);
  // typing_field moves the cursor to its cell; this is the place to return to, so that what
  // follows is laid out below the table.
  const ImVec2 after = ImGui::GetCursorScreenPos();
  st.rects.emplace_back("table", r.rect);
  const float sc = deckwork::ui_scale();
  Geometry g{r.rect, sc, r.rect.Min.x + 10 * sc};
  const Painter p = Painter::window(r.rect.Min, r.rect.Max);
  p.rect_filled(r.rect.Min, r.rect.Max, Rounding::all(4), t.panel);
  const std::vector<CurveRow>& rows = f.c.rows;
  // Counted before this frame's edits; drawing uses count, taken after them.
  const std::size_t n = rows.size();
  const ImGuiIO& io = ImGui::GetIO();
  // A cell the walk asked for, else the double-clicked one.
  if (st.focus) {
    // The request is cleared even if it names another curve, so it can't open a cell later when
    // that curve is shown again.
    const RowFocus fc = *std::exchange(st.focus, std::nullopt);
    if (fc.instrument == f.c.instrument && fc.slot == f.c.slot && !st.edit) open_cell(f, fc.cell);
  } else if (r.double_clicked && !st.edit) {
    if (const std::optional<std::size_t> row = g.row_at(r.pointer, n); row && !skipped_row(rows, f.c.loop, *row)) {
      uint8_t col = 0;
      // Goes from right to left and takes the first column whose edge, less 4 units, is at or
      // before the pointer. At scale 1, a pointer 200 right of x0 passes over 268 and stops at
      // 186, which is column 3.
      for (uint8_t c = 5; c >= 2; --c)
        if (r.pointer.x >= g.col(c) - 4 * sc) {
          col = c;
          break;
        }
      if (col == 0 && r.pointer.x >= g.x0 + 22 * sc) col = 1;
      const std::vector<uint8_t> cells = row_cells(rows, f.c.loop, *row);
      // The type column is left out because its clicks toggle the type. A double-click on the
      // number, or on a column this row doesn't offer, opens the row's first cell.
      if (col != 1 && !cells.empty())
        open_cell(f, {*row, std::find(cells.begin(), cells.end(), col) != cells.end() ? col : cells.front()});
    }
  }
  // A row dragged as its dot.
  const bool locked = st.menu_latch;
  if (r.drag_started && r.drag_button == 0 && !locked) {
    // Uses the press position, since by the time a drag starts the pointer may have moved onto
    // another row.
    const std::optional<std::size_t> row = g.row_at(r.press_origin, n);
    if (row && !skipped_row(rows, f.c.loop, *row)) {
      RowDrag d;
      // Outside relative mode the rows are copied once, and each frame's move is worked out from
      // that copy instead of from the last frame's result. In relative mode base stays empty,
      // which selects the other pair of calls below.
      if (!f.in.relative) d.base = rows, d.base_start = f.c.start_byte;
      d.dot = row_dot(rows, *row);
      const auto [fr, v] = dot_point(f.c, d.dot);
      d.start_value = v, d.start_frame = fr;
      // Takes the plot's own scale, so a pixel here is worth a pixel there: a span of 2000 over a
      // height of 200 gives 10 a pixel, or 1.25 with Shift. The floor of 1 avoids dividing by
      // zero.
      d.per_value = float(st.hi - st.lo) / std::max(st.graph.GetHeight(), 1.0f);
      d.per_frame = st.view_frames / std::max(st.graph.GetWidth(), 1.0f);
      // The direction is settled once for the whole drag; an exact diagonal counts as vertical.
      d.sideways = std::abs(r.pointer.x - r.press_origin.x) > std::abs(r.pointer.y - r.press_origin.y);
      d.jump = song::is_set(rows[*row]);
      st.row_drag = d;
    }
  }
  if (st.row_drag && r.dragged && r.drag_button == 0) {
    RowDrag& d = *st.row_drag;
    const float fine = io.KeyShift ? 0.125f : 1.0f;
    // The first frame takes the whole movement since the press.
    const ImVec2 delta = r.drag_started ? ImVec2(r.pointer.x - r.press_origin.x, r.pointer.y - r.press_origin.y) : r.drag_delta;
    // Screen y grows downwards, so moving up raises the value. Movement is summed unrounded and
    // rounded only for the target, so small Shift steps add up and pressing Shift midway causes no
    // leap.
    d.moved_value += -delta.y * d.per_value * fine;
    d.moved_frames += delta.x * d.per_frame * fine;
    const uint8_t i = f.c.instrument, s = f.c.slot;
    const bool jump = d.dot.kind == DotKind::Landing;
    // A jump lasts one frame, so dragging it sideways edits nothing and leaves changed unset.
    if (d.sideways && !d.jump) {
      // The sum starts from the dot's frame at the press and stops at frame 0.
      const int64_t frame = std::max<int64_t>(d.start_frame + std::lround(d.moved_frames), 0);
      if (d.base) lib::move_curve_dot_quietly(i, s, *d.base, d.base_start, d.dot.row, jump, true, frame, false, 0);
      else lib::set_curve_row_quietly(i, s, d.dot.row, jump, frame);
      d.changed = true;
      f.reread();
    } else if (!d.sideways) {
      const int64_t value = d.start_value + std::lround(d.moved_value);
      if (d.base) lib::move_curve_dot_quietly(i, s, *d.base, d.base_start, d.dot.row, jump, false, 0, true, value);
      else lib::set_curve_value_quietly(i, s, d.dot.row, jump, value);
      d.changed = true;
      f.reread();
    }
    deckwork::kit().cursor = d.sideways ? deckwork::CursorShape::ResizeHorizontal : deckwork::CursorShape::ResizeVertical;
  }
  // The button state is checked too, so the drag also ends if no drag_stopped arrives.
  if (st.row_drag && (r.drag_stopped || !io.MouseDown[0])) {
    const bool changed = st.row_drag->changed;
    st.row_drag.reset();
    // The quiet edits of the whole drag become one undo step, and a drag that sent no edit adds
    // none. changed means that an edit was sent, not that the value ended up different.
    if (changed) lib::record_undo_step("Curve row edit");
  }
  // The type cell toggles a row's type; else the row under the pointer is lit.
  bool type_hover = false;
  // Skipped rows aren't excluded here, so their type can be toggled although they can't be dragged
  // or typed into.
  if (r.hovered)
    for (std::size_t k = 0; k < n; ++k)
      if (g.type_cell(k).Contains(r.pointer)) {
        type_hover = true;
        deckwork::kit().cursor = deckwork::CursorShape::PointingHand;
        p.rect_filled(g.type_cell(k).Min, g.type_cell(k).Max, Rounding::all(3), t.widget);
        deckwork::tooltip(song::is_set(rows[k])
                              ? "Jump: one frame, an absolute value.\nClick to make it a ramp instead."
                              : "Ramp: a per-frame slope, for as long as the row runs.\nClick to make "
                                "it a jump to where it lands.");
        if (r.clicked && !locked) {
          // The last argument is true for a row that is now a ramp, which asks for a jump. After
          // the reread rows[k] is the new row, so the tooltip and this test must come first.
          lib::set_curve_row_type(f.c.instrument, f.c.slot, k, song::is_ramp(rows[k]));
          f.reread();
        }
        break;
      }
  if (!type_hover && r.hovered && !st.row_drag) {
    if (const std::optional<std::size_t> row = g.row_at(r.pointer, n); row && !skipped_row(rows, f.c.loop, *row)) {
      deckwork::kit().cursor = deckwork::CursorShape::ResizeAll;
      p.rect_filled(g.band(*row).Min, g.band(*row).Max, Rounding::all(2), pct(t.widget, 60));
      deckwork::tooltip(song::is_set(rows[*row])
                            ? "Shift for finer steps, double-click to type, right-click for its dot's menu."
                            : "Up or down for where it lands, sideways for how long. Shift for finer, "
                              "double-click to type.");
    }
  }
  // The frames view's link: the row under the pointer, skipped ones too, names that row.
  if (r.hovered)
    if (const std::optional<std::size_t> row = g.row_at(r.pointer, n)) st.hovered = CurveEditorState::Hover{f.c.lane, *row, {}};
  const std::vector<CurveRow>& now = f.c.rows;  // the rows after this frame's edits
  const std::size_t count = now.size();
  if (st.hover_dot) {
    // Looks for the first row whose own dot is the hovered one, and failing that lights the row
    // with the dot's number, if there is one.
    std::optional<std::size_t> lit;
    for (std::size_t k = 0; k < count && !lit; ++k)
      if (row_dot(now, k) == *st.hover_dot) lit = k;
    if (!lit && st.hover_dot->row < count) lit = st.hover_dot->row;
    if (lit) p.rect_filled(g.band(*lit).Min, g.band(*lit).Max, Rounding::all(2), pct(t.widget, 60));
  }
  // The rows the voices' follow cursors stand on, edged in the voice's colour.
  for (const auto& [row, colour] : f.lit)
    if (row < count) p.rect_stroke(g.band(row).Min, g.band(row).Max, Rounding::all(2), 1, colour);
  // Headers and the rule.
  const bool show_filter = f.c.slot == 3 && f.c.controls_per_row();
  const char* heads[] = {"#", "type", "value", "over", "lands on", "filter"};
  for (int c = 0; c < (show_filter ? 6 : 5); ++c)
    p.text(ImVec2(g.col(c), r.rect.Min.y + 7 * sc), Anchor::LeftTop, heads[c], deckwork::prop_font(9),
           t.text_dim);
  p.line(ImVec2(r.rect.Min.x + 6 * sc, r.rect.Min.y + 21 * sc),
         ImVec2(r.rect.Max.x - 6 * sc, r.rect.Min.y + 21 * sc), 1, t.border);
  const deckwork::FontId mono = deckwork::mono_font(10);
  const CurveRange& range = f.c.range;
  for (std::size_t k = 0; k < count; ++k) {
    const float y = g.y(k);
    st.rects.emplace_back("table row " + std::to_string(k), g.band(k));
    for (uint8_t c : row_cells(now, f.c.loop, k))
      st.rects.emplace_back("cell " + std::to_string(k) + " " + std::to_string(c),
                            ImRect(ImVec2(g.col(c), y), ImVec2(g.col(c + 1) - 6 * sc, y + 14 * sc)));
    st.rects.emplace_back("type " + std::to_string(k), g.type_cell(k));
    p.text(ImVec2(g.x0, y), Anchor::LeftTop, std::to_string(k + 1), mono, t.text_dim);
    // The setting is printed where it differs from the row above: 0x31, 0x31, 0x34 prints on rows
    // 1 and 3. show_filter must be tested first, as ctl is indexed by row.
    if (show_filter && (k == 0 || f.c.ctl[k] != f.c.ctl[k - 1]))
      p.text(ImVec2(g.x0 + 350 * sc, y), Anchor::LeftTop, filter_bits_text(f.c.ctl[k]), mono, t.text);
    const int64_t before = k < f.c.trace.row_start_values.size() ? f.c.trace.row_start_values[k] : 0;
    if (const CurveRamp* rp = std::get_if<CurveRamp>(&now[k])) {
      if (rp->d > 0)
        p.line(ImVec2(g.x0 + 26 * sc, y + 10 * sc), ImVec2(g.x0 + 40 * sc, y + 2 * sc), 1.5f, t.ok);
      else if (rp->d < 0)
        p.line(ImVec2(g.x0 + 26 * sc, y + 2 * sc), ImVec2(g.x0 + 40 * sc, y + 10 * sc), 1.5f, t.warn);
      else
        p.line(ImVec2(g.x0 + 26 * sc, y + 6 * sc), ImVec2(g.x0 + 40 * sc, y + 6 * sc), 1.5f, t.text_dim);
      if (rp->d == 0) {
        p.text(ImVec2(g.x0 + 78 * sc, y), Anchor::LeftTop, "hold", mono, t.text_dim);
      } else {
        std::string s = slope_text(range, rp->d);
        // 102 is the value column's room: 186 - 78 = 108, less a gap of 6. Longer text gives way
        // to the shorter number form.
        if (deckwork::measure_text(s, mono).x > 102 * sc) s = slope_number(range, rp->d, 2) + "/f";
        p.text(ImVec2(g.x0 + 78 * sc, y), Anchor::LeftTop, s, mono, t.text);
        // Widened to 64 bits before multiplying, so a long steep ramp can't overflow. From 1000, a
        // slope of -30 over 10 frames gives 700, which wrap then fits to the range, reporting
        // whether it had to.
        const auto [land, wrapped] = range.wrap(before + int64_t{rp->d} * rp->n);
        p.text(ImVec2(g.x0 + 268 * sc, y), Anchor::LeftTop,
               "-> " + value_text(range, land) + (wrapped ? " wraps" : ""), mono, t.text_dim);
      }
      p.text(ImVec2(g.x0 + 186 * sc, y), Anchor::LeftTop, frames_text(rp->n), mono, t.text_dim);
    } else {
      // Shifted up to the scale of the trace values, so that it can be compared with before; a
      // reading of 5 with a shift of 4 is 80.
      const int64_t v = range.read(std::get<CurveSet>(now[k]).value) << range.shift;
      // The arrow points down only for a real drop. Row 0, with no row above it, and a jump to the
      // same value both point up.
      if (k > 0 && v < before) {
        p.line(ImVec2(g.x0 + 32 * sc, y + 2 * sc), ImVec2(g.x0 + 32 * sc, y + 11 * sc), 1.5f, t.accent);
        p.circle_filled(ImVec2(g.x0 + 32 * sc, y + 11 * sc), 2.5f * sc, t.accent);
      } else {
        p.line(ImVec2(g.x0 + 32 * sc, y + 11 * sc), ImVec2(g.x0 + 32 * sc, y + 2 * sc), 1.5f, t.accent);
        p.circle_filled(ImVec2(g.x0 + 32 * sc, y + 2 * sc), 2.5f * sc, t.accent);
      }
      p.text(ImVec2(g.x0 + 78 * sc, y), Anchor::LeftTop, value_text(range, v), mono, t.text);
      p.text(ImVec2(g.x0 + 186 * sc, y), Anchor::LeftTop, "1 frame", mono, t.text_dim);
    }
  }
  // The loop line takes the place just after the last row. Rows are numbered from 1 on screen, so
  // a loop_row of 2 reads "step 3".
  const float yl = g.y(count);
  p.text(ImVec2(g.x0, yl), Anchor::LeftTop, std::to_string(count + 1), mono, t.text_dim);
  p.text(ImVec2(g.x0 + 26 * sc, yl), Anchor::LeftTop, "loop", mono, t.ok);
  p.text(ImVec2(g.x0 + 78 * sc, yl), Anchor::LeftTop, "-> step " + std::to_string(f.c.loop_row + 1), mono,
         t.ok);
  // Drawn last so that the field lies over the text of its cell.
  if (st.edit) {
    typing_field(f, g);
    ImGui::SetCursorScreenPos(after);
    ImGui::Dummy(ImVec2(1, 0));
  }
  // A right-click asks for the row's dot menu.
  if (r.secondary_clicked)
    if (const std::optional<std::size_t> row = g.row_at(r.pointer, count)) {
      // Only leaves a request in the state; no menu is opened here. Unlike dragging and typing,
      // this also accepts skipped rows.
      MenuRequest q;
      q.instrument = f.c.instrument, q.slot = f.c.slot, q.lane = f.c.lane, q.opening = st.frame, q.source = 2;
      q.index = int64_t(*row);
      // For the per-row filter settings, the request also carries the run of equal settings around
      // this row.
      if (f.c.slot == 3 && f.c.controls_per_row()) q.filter_run = song::equal_run(f.c.ctl, *row);
      st.table_menu = q;
    }
}

}  // namespace curve
