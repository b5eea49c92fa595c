// One frame of the Tracker view: input first (while stopped), then the frame's geometry, the
// order list, the voice columns with their cells, the lanes, the cursor box and block mark, the
// command list beside a type cell, and the mouse.
#include "views/tracker/tracker.h"
#include "views/tracker/tracker_scopes.h"
#include "views/tracker/tracker_edits.h"

#include "ui/view_helpers.h"

#include "sidcore/store/lib.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tracker {

namespace {

using deckwork::Anchor;
using deckwork::Color32;
using deckwork::Painter;

const Color32 kNoteMark = Color32::rgb(0xe0, 0xcc, 0x66), kNoteMarkDim = Color32::rgb(0x9c, 0x8e, 0x54);
const Color32 kCommand = Color32::rgb(0xff, 0xbc, 0x75), kCommandDim = Color32::rgb(0x9c, 0x74, 0x48);
const Color32 kAccent = Color32::rgb(0x2f, 0x6f, 0xb0);

// At least four hex digits, so tick 300 reads "012C:". The buffer also holds the eight digits of a
// full 32-bit value.
std::string hex4_colon(int64_t t) {
  char b[16];
  std::snprintf(b, sizeof b, "%04X:", unsigned(t));
  return b;
}

// Cell x offsets from a voice column's left edge, in characters (+ 6 points), and widths.
constexpr std::array<float, 8> kCellX = {9, 13, 16, 20, 23, 26, 30, 33};
// Columns 0 to 4 are the step's note, instrument, command type and two parameters; 5 to 7 are the
// voice's lane type and parameters. Columns 8 to 10, the global lane, have offsets of their own in
// kGlobalX.
constexpr std::array<float, 8> kCellW = {3, 2, 3, 2, 2, 3, 2, 2};
constexpr std::array<float, 3> kGlobalX = {6, 10, 13};

float cell_x(const Geometry& g, uint8_t voice, uint8_t column) {
  if (column >= 8) return g.xg + kGlobalX[column - 8] * g.ch + 6;
  return g.x0 + float(voice) * g.w + kCellX[column] * g.ch + 6;
}
// The global lane's cells are as wide as a voice lane's, so columns 8, 9 and 10 borrow the widths
// of 5, 6 and 7.
float cell_w(const Geometry& g, uint8_t column) { return (column >= 8 ? kCellW[column - 3] : kCellW[column]) * g.ch; }

float head_height(const TrackerState& s, bool scopes) {
  return scopes ? std::max(deckwork::scaled(22), s.scope_band_height) : deckwork::scaled(22);
}

// Works out the frame's fixed positions from the area, the font and the cursor. It leaves focus
// and lead unset, and the caller must fill them before row positions or hits are computed. The end
// must be at least 1.
Geometry layout(const TrackerState& s, const ImRect& area, uint32_t end, bool scopes) {
  Geometry g;
  g.area = area;
  const deckwork::FontId mono = deckwork::mono_font(16);
  // Measured over eight characters and divided, so that a fractional advance is kept and columns
  // stay aligned with longer texts.
  g.ch = deckwork::measure_text("00000000", mono).x / 8;
  g.rh = deckwork::scaled(17);
  g.yh = area.Min.y + head_height(s, scopes) + deckwork::scaled(13);
  g.yr = g.yh + g.rh;
  // The focus row sits after as many whole rows as fit in the top 40 percent. With 400 points of
  // room and rows of 17, 160 / 17 gives 9 rows, so yf, the row's centre, is yr + 153 + 8.5.
  const float focus_index = std::floor((area.Max.y - g.yr) * 0.4f / g.rh);
  g.yf = g.yr + g.rh * focus_index + g.rh / 2;
  g.x0 = area.Min.x + 12 + 32 * g.ch;
  g.automation = s.show_automation;
  // A lane takes ten more characters per voice. voice_column_width repeats this sum and has to
  // change with it.
  g.w = (g.automation ? 36 : 26) * g.ch + 6;
  g.xg = g.x0 + 3 * g.w;
  g.xe = g.xg + (g.automation ? 16 * g.ch + 6 : 0);
  // Too narrow for the order list beside a voice column: the columns begin further left, over
  // the order list, so that the cursor's column can still show whole.
  g.left = std::clamp(area.Max.x - g.w, area.Min.x, g.x0);
  // Too narrow for every column (large text): slide the columns left just far enough that the
  // cursor's column (or the global lane) shows whole, so that each voice can still be reached.
  const float room = area.Max.x - g.xe;
  // Negative room is the width that does not fit.
  if (room < 0) {
    const uint8_t c = s.cursor.column;
    const float right = c >= 8 ? g.xe : g.x0 + float(s.cursor.voice + 1) * g.w;
    // The shift brings the right edge of the cursor's column to the area's edge, and stops at the
    // overflow so that no gap opens on the right. With an area ending at 1000 and columns ending
    // at 500, 900 and 1300, a cursor in voice 2 needs no shift and one in voice 3 needs 300.
    const float shift = std::clamp(right - area.Max.x, 0.0f, -room);
    // The three move together to keep the columns joined. g.left stays where it is: it marks where
    // columns may begin to show, and both the clipping and tracker_hit use it.
    g.x0 -= shift, g.xg -= shift, g.xe -= shift;
  }
  g.last = end - 1;
  return g;
}

// The vertical centre of a tick's row. Voices can have different focus ticks, so the same tick may
// lie at different heights in different columns.
float row_y(const Geometry& g, int64_t tick, int64_t focus) { return g.yf + float(tick - focus) * g.rh; }
// A row must clear the header line with its whole upper half, but at the bottom it may be cut off
// by the area's edge.
bool row_visible(const Geometry& g, float y) { return y >= g.yr + g.rh / 2 && y <= g.area.Max.y; }

void draw_order_list(const Painter& p, const Geometry& g, const OrderList& list, const deckwork::Theme& t,
                     deckwork::FontId mono) {
  const float l = g.area.Min.x;
  // The last row starting at or before the tick, which needs the rows in ascending order. With
  // rows at 0, 2 and 3, tick 2 gives row 1 and any tick from 3 on gives row 2.
  auto current = [&](int64_t tick) {
    std::size_t r = 0;
    for (std::size_t j = 0; j < list.rows.size(); ++j)
      if (int64_t(list.rows[j].tick) <= tick) r = j;
    return r;
  };
  const std::size_t lead = current(g.lead);
  std::array<std::size_t, 3> cur{};
  for (std::size_t v = 0; v < 3; ++v) cur[v] = current(g.focus[v]);
  // The list scrolls by order rows, not ticks: the row holding the lead tick is placed level with
  // the focus band.
  auto y_of = [&](std::size_t j) { return g.yf + (float(j) - float(lead)) * g.rh; };
  // The boxes behind the patterns the voices are in go first so that the texts land on top. The x
  // offsets here match the "V1 V2 V3" header.
  for (std::size_t k = 0; k < 3; ++k) {
    const float y = y_of(cur[k]);
    if (!row_visible(g, y)) continue;
    const float x = l + 12 + 7 * g.ch + 3 * float(k) * g.ch;
    p.rect_filled(ImVec2(x - 2, y - g.rh / 2), ImVec2(x + 2 * g.ch + 2, y + g.rh / 2), {}, t.widget);
  }
  for (std::size_t j = 0; j < list.rows.size(); ++j) {
    const float y = y_of(j);
    if (!row_visible(g, y)) continue;
    const OrderRow& r = list.rows[j];
    p.text(ImVec2(l + 12, y), Anchor::LeftCenter, hex4_colon(r.tick), mono, j == lead ? t.text : t.text_dim);
    for (std::size_t k = 0; k < 3; ++k)
      if (r.has_clip[k])
        p.text(ImVec2(l + 12 + 7 * g.ch + 3 * float(k) * g.ch, y), Anchor::LeftCenter, hex2(r.pattern[k]), mono,
               j == cur[k] ? t.text : t.text_dim);
  }
}

void draw_lane_cell(const Painter& p, const LaneMaps& maps, std::size_t lane, int64_t tick, float x_type, float x_p1,
                    float x_p2, float y, Color32 lane_colour, Color32 row_colour, bool show_hex, deckwork::FontId mono) {
  // The range is checked before the tick is narrowed to the map's 16-bit key; otherwise tick 65536
  // would look up the event of tick 0.
  const auto it = tick >= 0 && tick < 65536 ? maps[lane].find(uint16_t(tick)) : maps[lane].end();
  if (it != maps[lane].end()) {
    const LaneCommand& e = it->second;
    p.text(ImVec2(x_type, y), Anchor::LeftCenter, show_hex ? hex2(e.kind) : std::string(mnemonic(e.kind)), mono, lane_colour);
    p.text(ImVec2(x_p1, y), Anchor::LeftCenter, hex2(e.p1), mono, row_colour);
    p.text(ImVec2(x_p2, y), Anchor::LeftCenter, hex2(e.p2), mono, row_colour);
    return;
  }
  // An empty lane cell borrows the dots of an empty step, so both kinds of cell look alike.
  const StepCellText empty = step_cell_text(0, 0, 0, 0, 0, 0);
  p.text(ImVec2(x_type, y), Anchor::LeftCenter, show_hex ? "00" : empty.command, mono, row_colour);
  p.text(ImVec2(x_p1, y), Anchor::LeftCenter, empty.p1, mono, row_colour);
  p.text(ImVec2(x_p2, y), Anchor::LeftCenter, empty.p2, mono, row_colour);
}

// The top left corner of the command list's box of `size` (its lines 4 points in): beside the
// cursor's cell, right of it where the view has the room and else left of it; with room on
// neither side (a narrow window at large text), over the columns below the cursor's row or above
// it. Always inside the program's window.
ImVec2 command_list_place(const ImRect& box, const Geometry& g, ImVec2 size) {
  const float scale = deckwork::ui_scale(), pad = 4;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // The texts start 10 points right of the cell, and the box itself one pad further left and up.
  ImVec2 at(box.Max.x + 10 - pad, box.Min.y - g.rh - pad);
  // The room on the right ends at the view's edge or at the window's, whichever comes first.
  if (at.x + size.x >= std::min(g.area.Max.x, display.x - pad)) {
    at.x = box.Min.x - 20 * scale - size.x + pad;
    if (at.x < pad) {
      // The inner max keeps the clamp's upper bound from dropping under its lower one when the box
      // is wider than the window, which std::clamp does not allow.
      at.x = std::clamp(box.Min.x, pad, std::max(pad, display.x - size.x - pad));
      at.y = box.Max.y + pad + size.y + pad <= display.y ? box.Max.y + pad : box.Min.y - pad - size.y;
    }
  }
  // A box taller than the window keeps its top in view and runs off the bottom.
  at.y = std::clamp(at.y, pad, std::max(pad, display.y - size.y - pad));
  return at;
}

// The list beside a type cell: codes, mnemonics and names, the refused ones greyed with why. It
// stands in a window of its own over the main window (under the menus and dialogs that open over
// it), which takes the clicks on its lines wherever it lies: over the view, or past it over the
// panels below or beside.
std::optional<uint8_t> command_list(TrackerState& s, const TrackerContext& ctx, const ImRect& box,
                                    const Geometry& g, uint8_t current, const deckwork::Theme& t) {
  std::vector<uint8_t> entries;
  std::vector<std::pair<uint8_t, std::string>> refused;
  const uint8_t col = s.cursor.column;
  // Column 2 edits the step's own command, so refusals are asked for the pattern step under the
  // cursor. Where no clip plays there is no step to ask about, and no line is greyed. The other
  // type columns edit a lane, which offers only the kinds that lane takes.
  if (col == 2) {
    for (uint8_t k = 0; k <= 16; ++k) entries.push_back(k);
    if (auto c = clip_at_row(s.cursor.voice, s.cursor.row))
      for (uint8_t k = 1; k <= 16; ++k)
        if (auto r = step_command_refusal(ctx.last_command_values, c->pattern, c->step, k)) refused.emplace_back(k, *r);
  } else {
    const uint8_t lane = lane_of_column(s);
    entries.push_back(0);
    for (uint8_t k : lane_kinds(lane)) entries.push_back(k);
    for (uint8_t k : entries)
      if (k != 0)
        if (auto r = lane_command_refusal(ctx.last_command_values, lane, s.cursor.row, k)) refused.emplace_back(k, r->second);
  }
  const deckwork::FontId font = deckwork::mono_font(11);
  const float line_h = deckwork::measure_text("0", font).y + 2;
  const float width = 310 * deckwork::ui_scale();
  const ImVec2 size(width + 8, line_h * float(entries.size()) + 8);
  const ImVec2 corner = command_list_place(box, g, size);
  const ImVec2 at(corner.x + 4, corner.y + 4);
  const ImRect panel(corner, ImVec2(corner.x + size.x, corner.y + size.y));
  ImGui::SetNextWindowPos(panel.Min);
  ImGui::SetNextWindowSize(size);
  // Without padding or border the window's content fills exactly the panel, so the click area and
  // the drawn lines coincide. Begin reads these values, hence the pop straight after it.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin("##tracker_command_list", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing |
                   ImGuiWindowFlags_NoNav);
  ImGui::PopStyleVar(2);
  ImGui::SetCursorScreenPos(panel.Min);
  // One click area covers the whole box, gaps and greyed lines included; which line was meant is
  // worked out from the pointer below.
  const deckwork::Response area = deckwork::area("tracker_command_list", size, deckwork::Sense::Click);
  const Painter p = Painter::window(panel.Min, panel.Max);
  p.rect_filled(panel.Min, panel.Max, deckwork::Rounding::all(3), t.panel);
  std::optional<uint8_t> clicked;
  // Filled again line by line below, for mouse() to tell presses on the list from presses on the
  // view.
  s.command_lines.clear();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const uint8_t c = entries[i];
    const std::string text = hex2(c) + " " + (c == 0 ? std::string("\xC2\xB7\xC2\xB7\xC2\xB7") : std::string(mnemonic(c))) +
                             "  " + std::string(command_name(c));
    const ImRect line(ImVec2(at.x, at.y + line_h * float(i)), ImVec2(at.x + width, at.y + line_h * float(i + 1)));
    const auto why = std::find_if(refused.begin(), refused.end(), [c](const auto& r) { return r.first == c; });
    Color32 colour = c == current ? kAccent : t.text;
    const bool hovered = area.hovered && line.Contains(ImGui::GetIO().MousePos);
    // A refused line fades whatever colour it has, even the current command's accent, and shows
    // its reason on hover. It never sets clicked.
    if (why != refused.end()) {
      colour = app::fade(colour, 0.45f);
      if (hovered) deckwork::tooltip(why->second);
    } else {
      if (hovered) p.rect_filled(line.Min, line.Max, {}, t.widget_hover);
      if (area.clicked && line.Contains(area.pointer)) clicked = c;
    }
    p.text(ImVec2(line.Min.x + 2, line.GetCenter().y), Anchor::LeftCenter, text, font, colour);
    // Refused lines are recorded as well, so a click on one does not move the cursor in the view
    // behind it.
    s.command_lines.emplace_back(c, line);
  }
  ImGui::End();
  return clicked;
}

// Turns clicks into cursor moves, drags into a block and the wheel into a seek. It works on the
// geometry stored in s.geo and on the list lines, so it has to run after both were set for this
// frame.
void mouse(TrackerState& s, const TrackerContext& ctx, TrackerRequests& out, const deckwork::Response& r) {
  const Geometry& g = s.geo;
  // The press origin counts as well as the pointer, so a press that began on the list and slid off
  // it is still left alone.
  const bool on_list = std::any_of(s.command_lines.begin(), s.command_lines.end(),
                                   [&](const auto& l) { return l.second.Contains(r.pointer) || l.second.Contains(r.press_origin); });
  if (r.clicked && !on_list)
    if (auto h = tracker_hit(g, s.cursor.voice, r.pointer.x, r.pointer.y)) {
      s.cursor = {h->voice, h->column, h->row};
      s.block.reset();
      out.cursor_row = h->row;
    }
  if (r.drag_started && !on_list) {
    s.drag_start.reset();
    // A drag is reported after the pointer has already moved, so the starting cell comes from the
    // press origin. Only the five step columns can start a block; lane columns leave drag_start
    // empty.
    if (auto h = tracker_hit(g, s.cursor.voice, r.press_origin.x, r.press_origin.y); h && h->column < 5) s.drag_start = h;
  }
  if (r.dragged && s.drag_start)
    if (auto span = clip_run_at_row(s.drag_start->voice, s.drag_start->row)) {
      // The row is held within the run of the clip where the drag began, so a block never reaches
      // into another clip. If that run is 3 to 5 and the pointer is level with tick 9, the block
      // ends at 5.
      const int64_t row = std::clamp<int64_t>(g.focus[s.drag_start->voice] + std::lround((r.pointer.y - g.yf) / g.rh),
                                              span->first, span->last);
      s.cursor.voice = s.drag_start->voice;
      s.cursor.row = uint32_t(row);
      out.cursor_row = s.cursor.row;
      const float x = r.pointer.x - (g.x0 + float(s.drag_start->voice) * g.w);
      // The starting row comes first and the pointer's row second, in whichever order they lie.
      // The last two values are the halves at either end: 0 for note and instrument, 1 for the
      // command, which begins 16 characters in.
      s.block = Block{s.drag_start->voice, s.drag_start->row, uint32_t(row), uint8_t(s.drag_start->column >= 2 ? 1 : 0),
                      uint8_t(x >= 16 * g.ch + 6 ? 1 : 0)};
    }
  if (r.hovered) {
    const float wheel = deckwork::kit().input.scroll.y;
    if (wheel != 0) {
      const int64_t now = int64_t(ctx.playhead);
      // Scrolling up goes back in time. With rows of 17, a scroll of 51 moves from tick 20 to 17,
      // while one under half a row rounds to nothing and asks for no seek.
      const int64_t next = std::clamp<int64_t>(now - std::lround(wheel / g.rh), 0, g.last);
      if (next != now) out.seek_only = uint32_t(next);
    }
  }
}

}  // namespace

// The same width as g.w in layout, for callers that have no geometry yet.
float voice_column_width(const TrackerState& s) {
  return (s.show_automation ? 36 : 26) * deckwork::measure_text("00000000", deckwork::mono_font(16)).x / 8 +
         6;
}

// Must add up to the distance from the area's top to g.yr in layout, plus the rows.
float height_for_rows(const TrackerState& s, bool scopes, int rows) {
  // The head, the gap to the header row, the header row, then the rows.
  return head_height(s, scopes) + deckwork::scaled(13) + deckwork::scaled(17) * float(1 + rows);
}

// Maps a point to a voice, column and tick. It gives nothing left of the columns or above the
// rows; elsewhere the result is clamped, so a point below the last row gives the last tick and one
// past the right edge the nearest column group.
std::optional<Hit> tracker_hit(const Geometry& g, uint8_t cursor_voice, float x, float y) {
  if (x < g.left || y < g.yr) return std::nullopt;
  // Rows away from the focus row, counted between centres: with yf at 300 and rows of 17, y = 330
  // gives 30 / 17, rounded to 2 rows below.
  const int64_t d = std::lround((y - g.yf) / g.rh);
  Hit h;
  int64_t tick = 0;
  if (g.automation && x >= g.xg) {
    const float dx = x - g.xg;
    h.column = dx >= 13 * g.ch + 6 ? 10 : dx >= 10 * g.ch + 6 ? 9 : 8;
    // The global lane belongs to no voice, so the cursor's voice is kept, and its rows are counted
    // from the lead tick instead of a voice's focus.
    h.voice = cursor_voice;
    tick = g.lead + d;
  } else {
    h.voice = uint8_t(std::clamp<int64_t>(int64_t(std::floor((x - g.x0) / g.w)), 0, 2));
    const float dx = x - g.x0 - float(h.voice) * g.w;
    h.column = 0;
    // Searching from the right finds the last cell that starts at or before the point. Gaps belong
    // to the cell on their left, and the tick and pattern numbers fall to column 0.
    for (uint8_t c = g.automation ? 7 : 4; c >= 1; --c)
      if (dx >= kCellX[c] * g.ch + 6) {
        h.column = c;
        break;
      }
    tick = g.focus[h.voice] + d;
  }
  h.row = uint32_t(std::clamp<int64_t>(tick, 0, g.last));
  return h;
}

TrackerRequests draw_tracker_view(TrackerState& s, const TrackerContext& ctx, const ImRect& area,
                                  const deckwork::Theme& t) {
  TrackerRequests out;
  // With the lanes hidden, columns 5 to 10 have no place on screen. The cursor moves to the step's
  // last parameter before input or layout can use it.
  if (!s.show_automation && s.cursor.column >= 5) s.cursor.column = 4;
  const std::optional<OrderList> list = order_list_rows();
  // Cleared ahead of the early return, so that a frame without an order list leaves no box or
  // lines from the frame before.
  s.cursor_box.reset();
  s.command_lines.clear();
  if (!list) return out;
  const uint32_t end = list->end;
  // Input runs ahead of the layout because both the cursor's column and a requested seek change
  // what this frame shows.
  if (!ctx.playing) tracker_input(s, ctx, out, end - 1);
  // Focus ticks: the voices while playing and following, else the playhead (moved by the keys).
  const double head = out.seek ? double(*out.seek) : ctx.playhead;
  for (std::size_t v = 0; v < 3; ++v) {
    const double p = ctx.playing && ctx.follow_playback ? std::round(ctx.voice_positions[v]) : std::trunc(head);
    // A position that is not finite goes to tick 0, since converting NaN or infinity to an integer
    // is undefined. The rest are held between 0 and end - 1.
    s.voice_focus_rows[v] = std::isfinite(p) ? std::clamp<int64_t>(int64_t(p), 0, int64_t(end) - 1) : 0;
  }
  Geometry g = layout(s, area, end, ctx.scopes_shown);
  g.focus = s.voice_focus_rows;
  // While following, voices may stand at different ticks. The furthest one leads the order list
  // and the global lane.
  g.lead = *std::max_element(g.focus.begin(), g.focus.end());
  s.geo = g;

  ImGui::SetCursorScreenPos(area.Min);
  // The area for the whole view is placed first; the toggles' child window and the command list's
  // window lie over it and take their own clicks.
  const deckwork::Response resp = deckwork::area("tracker_view", area.GetSize(), deckwork::Sense::ClickAndDrag);
  const Painter p = Painter::window(area.Min, area.Max);
  const deckwork::FontId mono = deckwork::mono_font(16);
  p.rect_filled(area.Min, area.Max, deckwork::Rounding::all(4), t.bg);
  const float name_x = area.Min.x + 12 + 16 * g.ch;
  if (g.left > name_x - 6)
    p.rect_filled(ImVec2(name_x - 6, area.Min.y), ImVec2(g.left, area.Max.y), {}, t.panel);
  // The order list, hidden where the voice columns lie over it.
  const Painter po = p.clipped(area.Min, ImVec2(g.left, area.Max.y));
  // The scopes band, then the head toggles unless the tables column draws them.
  if (ctx.scopes_shown) {
    // The band stops short of the global lane and, when the toggles are drawn here, short of them
    // too.
    float right = std::min(area.Max.x, g.xg) - 8;
    if (!s.show_tables)
      right = std::min(right, area.Max.x - 12 - app::pill_size("INSTRUMENTS").x - 6 - app::pill_size("AUTOMATION").x);
    draw_scopes_band(s, ctx, g, right, out, t);
  }
  if (!s.show_tables) {
    // In a child window of their own, as the scope boxes are, so that the view's area under
    // them does not take their clicks.
    const ImVec2 w1 = app::pill_size("INSTRUMENTS"), w2 = app::pill_size("AUTOMATION");
    const float right = area.Max.x - 6, top = area.Min.y + 3;
    const ImRect toggles(ImVec2(right - w1.x - 6 - w2.x, top), ImVec2(right, top + std::max(w1.y, w2.y)));
    ImGui::SetCursorScreenPos(toggles.Min);
    ImGui::BeginChild("tracker_head_toggles", toggles.GetSize(), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
    draw_tracker_toggles(s, t, right, top);
    ImGui::EndChild();
  }
  // Headers.
  po.text(ImVec2(area.Min.x + 12, g.yh), Anchor::LeftCenter, "step", mono, t.text_dim);
  po.text(ImVec2(area.Min.x + 12 + 7 * g.ch, g.yh), Anchor::LeftCenter, "V1 V2 V3", mono, t.text_dim);
  po.text(ImVec2(name_x, g.yh), Anchor::LeftCenter, "name", mono, t.text_dim);
  // The voice columns and the global lane, hidden left of where they begin on screen.
  const Painter pc = p.clipped(ImVec2(g.left, area.Min.y), area.Max);
  for (int v = 0; v < 3; ++v) {
    const float x = g.x0 + float(v) * g.w;
    pc.text(ImVec2(x + 6, g.yh), Anchor::LeftCenter, "VOICE " + std::to_string(v + 1), mono, t.text_dim);
    if (g.automation) pc.text(ImVec2(x + 26 * g.ch + 6, g.yh), Anchor::LeftCenter, "LANE", mono, t.text_dim);
  }
  if (g.automation) pc.text(ImVec2(g.xg + 6, g.yh), Anchor::LeftCenter, "GLOBAL", mono, t.text_dim);
  // Four lines for three voices: the last closes voice 3, which is also where the global lane
  // begins.
  for (int v = 0; v <= 3; ++v)
    pc.line(ImVec2(g.x0 + float(v) * g.w, area.Min.y), ImVec2(g.x0 + float(v) * g.w, area.Max.y), 1,
            t.border);
  if (g.automation) pc.line(ImVec2(g.xe, area.Min.y), ImVec2(g.xe, area.Max.y), 1, t.border);
  p.line(ImVec2(area.Min.x, g.yr), ImVec2(g.xe, g.yr), 1, t.border);
  // The focus band.
  pc.rect_filled(ImVec2(g.left, g.yf - g.rh / 2), ImVec2(g.xe, g.yf + g.rh / 2), {}, t.widget);
  draw_order_list(po, g, *list, t, mono);
  // The block mark.
  if (s.block) {
    const Block& b = *s.block;
    const float left = g.x0 + float(b.voice) * g.w;
    // The mark runs from the note or type cell to the end of the instrument or second parameter,
    // by which halves the block covers. Both end cells are two characters wide, hence the 2 *
    // g.ch.
    const float x1 = left + (b.notes() ? kCellX[0] : kCellX[2]) * g.ch + 6 - 2;
    const float x2 = left + (b.commands() ? kCellX[4] : kCellX[1]) * g.ch + 6 + 2 * g.ch;
    const float y1 = row_y(g, b.top(), g.focus[b.voice]) - g.rh / 2;
    const float y2 = row_y(g, b.top() + b.rows() - 1, g.focus[b.voice]) + g.rh / 2;
    pc.rect_filled(ImVec2(x1, y1), ImVec2(x2, y2), deckwork::Rounding::all(2), Color32{11, 26, 41, 60});
  }
  // The cursor box.
  const uint8_t col = s.cursor.column;
  // A cursor in the global lane is placed by the lead tick, as that lane's rows are, and otherwise
  // by its own voice's focus.
  const float cy = row_y(g, s.cursor.row, col >= 8 ? g.lead : g.focus[s.cursor.voice]);
  bool type_mode = false;
  // When the cursor's row is scrolled out of view, cursor_box stays empty and type_mode false, so
  // no command list opens.
  if (cy >= g.yr && cy <= area.Max.y) {
    const float x = cell_x(g, s.cursor.voice, col);
    const ImRect box(ImVec2(x - 2, cy - g.rh / 2), ImVec2(x + cell_w(g, col) + 2, cy + g.rh / 2));
    pc.rect_stroke(box.Min, box.Max, deckwork::Rounding::all(2), 1.5f, kAccent);
    s.cursor_box = box;
    type_mode = col == 2 || col == 5 || col == 8;
  }
  // The voice columns.
  const int64_t above = int64_t(std::ceil((g.yf - g.yr) / g.rh)), below = int64_t(std::ceil((area.Max.y - g.yf) / g.rh));
  const uint32_t generation = lib::song_generation();
  // Spans are read again only when the song's generation or its end changes, not on each frame.
  if (s.spans_generation != generation || s.spans_end != end) {
    if (auto sp = gate_off_spans(end)) s.spans = *sp;
    s.spans_generation = generation;
    s.spans_end = end;
  }
  const auto rows = tracker_voice_rows(g.focus, above, below, end);
  // Without the lanes the maps stay empty, which is enough because each use of them below is under
  // g.automation.
  const LaneMaps maps = g.automation ? lane_event_maps() : LaneMaps{};
  const deckwork::FontId small = deckwork::mono_font(10);
  uint8_t current_code = 0;
  for (uint8_t v = 0; v < 3; ++v) {
    const float left = g.x0 + float(v) * g.w;
    for (const GateOffSpan& sp : s.spans[v]) {
      // The span is cut to the visible rows, and one wholly outside ends up with y2 at or above y1
      // and is not drawn. The line joins the centres of its first and last rows, half a character
      // left of the note.
      const float y1 = std::max(g.yr, row_y(g, sp.first, g.focus[v])), y2 = std::min(area.Max.y, row_y(g, sp.last, g.focus[v]));
      if (y2 > y1) {
        const float x = left + 9 * g.ch + 6 - g.ch / 2;
        pc.line(ImVec2(x, y1), ImVec2(x, y2), 1, Color32{92, 84, 49, 150});
      }
    }
    if (!rows) continue;
    for (const VoiceRow& r : (*rows)[v]) {
      const float y = row_y(g, r.tick, g.focus[v]);
      if (!row_visible(g, y)) continue;
      const bool focus = r.tick == g.focus[v];
      const Color32 row_c = focus ? t.text : t.text_dim;
      pc.text(ImVec2(left + 6, y), Anchor::LeftCenter, hex4_colon(r.tick), mono, row_c);
      if (r.clip_start)
        pc.text(ImVec2(left + 6 * g.ch + 6, y), Anchor::LeftCenter, hex2(r.pattern), mono, kAccent);
      if (g.automation) {
        const Color32 lane_c = focus ? ctx.voice_colours[v] : app::fade(ctx.voice_colours[v], 0.7f);
        draw_lane_cell(pc, maps, v, r.tick, left + 26 * g.ch + 6, left + 30 * g.ch + 6, left + 33 * g.ch + 6,
                       y, lane_c, row_c,
                       type_mode && col == 5 && v == s.cursor.voice && r.tick == s.cursor.row, mono);
      }
      // A tick where no clip plays keeps its number and its lane cell, but has no step cells.
      if (!r.step.found) continue;
      const StepAtTick& st = r.step;
      const StepCellText tx = step_cell_text(st.note, st.flags, st.instr, st.kind, st.p1, st.p2);
      pc.text(ImVec2(left + 9 * g.ch + 6, y), Anchor::LeftCenter, tx.note, mono,
              tx.note_mark ? (focus ? kNoteMark : kNoteMarkDim) : row_c);
      if (!tx.superscript.empty())
        pc.text(ImVec2(left + 12 * g.ch + 6, y - 0.28f * g.rh), Anchor::LeftCenter, tx.superscript, small,
                kNoteMark);
      pc.text(ImVec2(left + 13 * g.ch + 6, y), Anchor::LeftCenter, tx.instr, mono, row_c);
      // The type under the cursor shows as its hex code instead of the mnemonic, like the codes in
      // the list. Its kind is kept so that the list can mark the current entry; with no step there
      // the code stays 0.
      const bool hex_type = type_mode && v == s.cursor.voice && r.tick == s.cursor.row;
      if (hex_type) current_code = st.kind;
      pc.text(ImVec2(left + 16 * g.ch + 6, y), Anchor::LeftCenter, hex_type ? hex2(st.kind) : tx.command,
              mono, tx.has_command ? (focus ? kCommand : kCommandDim) : row_c);
      pc.text(ImVec2(left + 20 * g.ch + 6, y), Anchor::LeftCenter, tx.p1, mono, row_c);
      pc.text(ImVec2(left + 23 * g.ch + 6, y), Anchor::LeftCenter, tx.p2, mono, row_c);
    }
  }
  // The global lane.
  if (g.automation)
    for (int64_t tk = std::max<int64_t>(0, g.lead - above); tk <= std::min<int64_t>(g.last, g.lead + below); ++tk) {
      // This lane's rows are counted from the lead tick, so they need not line up with the same
      // tick in a voice that is behind.
      const float y = row_y(g, tk, g.lead);
      if (!row_visible(g, y)) continue;
      const bool lead = tk == g.lead;
      const Color32 row_c = lead ? t.text : t.text_dim;
      pc.text(ImVec2(g.xg + 6, y), Anchor::LeftCenter, hex4_colon(tk), mono, row_c);
      draw_lane_cell(pc, maps, 3, tk, g.xg + 6 * g.ch + 6, g.xg + 10 * g.ch + 6, g.xg + 13 * g.ch + 6, y,
                     lead ? kAccent : Color32{33, 78, 123, 179}, row_c,
                     type_mode && col == 8 && tk == s.cursor.row, mono);
    }
  // The command list beside a type cell.
  if (type_mode && s.cursor_box) {
    // Lane commands are read from the song here, while a step's kind was already picked up when
    // its cell was drawn.
    if (col != 2)
      if (auto e = lane_event_at(lane_of_column(s), s.cursor.row)) current_code = e->kind;
    // The list is drawn during playback too, but a click on it changes the song only while
    // stopped.
    if (auto c = command_list(s, ctx, *s.cursor_box, g, current_code, t); c && !ctx.playing) {
      if (col == 2)
        tracker_set_command(s, ctx, out, *c);
      else
        tracker_set_lane_command(s, ctx, out, lane_of_column(s), *c);
    }
  }
  // This comes last because the list has to fill command_lines first; otherwise a click on a
  // command would also move the cursor.
  if (!ctx.playing) mouse(s, ctx, out, resp);
  return out;
}

// Lays the two buttons leftwards from the top right corner given by right and top, with 6 points
// between them.
void draw_tracker_toggles(TrackerState& s, const deckwork::Theme& t, float right, float top) {
  const ImVec2 w1 = app::pill_size("INSTRUMENTS"), w2 = app::pill_size("AUTOMATION");
  const ImRect r1(ImVec2(right - w1.x, top), ImVec2(right, top + w1.y));
  const ImRect r2(ImVec2(right - w1.x - 6 - w2.x, top), ImVec2(right - w1.x - 6, top + w2.y));
  const deckwork::Response a = app::pill_button_at(r1, "tracker_instruments", t, "INSTRUMENTS", s.show_tables, false);
  if (a.hovered)
    deckwork::tooltip("The table column beside the tracks: the player's tables, as it walks them.");
  if (a.clicked) s.show_tables = !s.show_tables;
  const deckwork::Response b = app::pill_button_at(r2, "tracker_automation", t, "AUTOMATION", s.show_automation, false);
  if (b.hovered)
    deckwork::tooltip(
        "The automation lanes: each voice's beside its commands, and the global lane after voice 3.");
  // Called from draw_tracker_view, this flips the flag after the layout was made. That frame goes
  // on with g.automation, and the columns change with the next one.
  if (b.clicked) s.show_automation = !s.show_automation;
}

}  // namespace tracker
