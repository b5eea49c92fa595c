// Layout, mappings, snapping, view fitting and the hit tests of the roll.
#include "deckwork/lane/clip_lane.h"
#include "deckwork/piano_roll/piano_roll.h"
#include "deckwork/piano_roll/util.h"
#include "deckwork/theme.h"

#include <cmath>

namespace piano_roll {

// Values are matched to fields by position, so this list must follow the declaration order of
// RollStyle, and to_theme() that of Theme. A new colour needs a place in both.
RollStyle RollStyle::from_theme(const deckwork::Theme& t) {
  return {t.bg,     t.panel,       t.inset, t.header,    t.widget,    t.widget_hover,
          t.accent, t.accent_hi,   t.text_strong, t.text, t.text_dim, t.border,
          t.border_hi, t.ok, t.warn, t.highlight, t.accent_alt};
}

deckwork::Theme RollStyle::to_theme() const {
  return {bg,     bg_raised,   bg_sunken,   panel, surface,  surface_hi, accent, accent_hi, text_strong,
          text,   text_dim,    line,        line_hi, good,   bad,        play_line, teal};
}

// Pitch falls as y grows, and ceil gives a shared edge to the lower row. With top_pitch 78 and
// rows of 10 px, offsets 0 and 5 give 78, and offset 10 gives 77.
int32_t Layout::row_at(float sy) const {
  return sat_i32(std::ceil(double(top_pitch) - double(sy - grid_top) / row_h));
}

uint64_t Layout::lane_row_at(float sy) const {
  const double r = std::floor(double(sy - lane_top) / lane_row_h);
  // The negated test also catches NaN, besides points above the lane.
  if (!(r > 0)) return 0;
  // A double too large for uint64_t must not be converted, so it becomes the maximum first and is
  // then limited to the last row. lane_count is at least 1 in a Layout from layout(), so the
  // subtraction does not wrap.
  return std::min<uint64_t>(r >= 1.8e19 ? UINT64_MAX : uint64_t(r), lane_count - 1);
}

// Grid lines lie where t + origin is a multiple of step, not where t is. With origin 3 and step 4,
// t = 6 becomes 9 / 4, rounds to 2 and lands on 5.
double Layout::snap_round(double t) const {
  const double st = double(step);
  return std::round((t + origin) / st) * st - origin;
}

// Takes the grid line at or before t: with origin 3 and step 4, t = 8 gives 5, where snap_round()
// gives 9.
double Layout::snap_floor(double t) const {
  const double st = double(step);
  return std::floor((t + origin) / st) * st - origin;
}

// The lane asks for 50 px a row and at least 84, all scaled. A positive notes_least trims that so
// the notes keep their share, but never below the smaller of lanes_least and 84. At scale 1, four
// rows ask for 200; in a 300 px widget with notes_least 150 they get 300 - 16 - 150 = 134.
float PianoRoll::lane_height(float widget_h) const {
  const float s = deckwork::ui_scale();
  if (lane_fills_view) return std::max(84 * s, widget_h - 16 * s);
  const float asked = std::max(float(std::max<uint64_t>(lane_rows, 0)) * 50 * s, 84 * s);
  if (notes_least <= 0) return asked;
  return std::max(std::min(lanes_least, 84.0f) * s, std::min(asked, widget_h - 16 * s - notes_least * s));
}

// Collects the numbers that the mappings and hit tests work from, so that they all agree on one
// set of edges.
Layout PianoRoll::layout(const ImRect& r, double view_origin) const {
  Layout g;
  g.s = deckwork::ui_scale();
  g.r = r;
  g.grid_left = r.Min.x + keys_width;
  g.grid_top = r.Min.y + 16 * g.s;
  g.right = r.Max.x;
  g.bottom = r.Max.y;
  // In a very short widget the lane starts at the grid's top rather than above it, leaving the
  // grid no height.
  g.lane_top = std::max(r.Max.y - lane_height(r.GetHeight()), g.grid_top);
  // At least one row is assumed even with no lanes, as the row height divides by this count.
  g.lane_count = std::max<uint64_t>(lane_rows, 1);
  g.lane_row_h = (r.Max.y - g.lane_top) / float(g.lane_count);
  g.bar_h = std::max(g.lane_row_h - 6, 1.0f);
  g.scroll = scroll_tick;
  g.ppt = px_per_tick;
  g.row_h = row_height;
  g.top_pitch = top_pitch;
  g.origin = view_origin;
  // The snap step depends on the zoom; with snapping off, positions still round to whole ticks.
  g.step = snap ? deckwork::clip_lane::grid_step(px_per_tick, beat_ticks, bar_ticks).step : 1;
  return g;
}

namespace {

// Works out the grid height from a widget height alone, with the same 16 px strip and lane height
// as layout(), so it does not depend on grid_rect. It is at least 1, which keeps the divisions by
// it meaningful.
float grid_height_for(const PianoRoll& roll, float h) {
  const float s = deckwork::ui_scale();
  return std::max(h - 16 * s - roll.lane_height(h), 1.0f);
}

}  // namespace

// Changes zoom and scroll so that lo to hi fills the grid, working from grid_rect. Until that has
// a usable height the view is left as it is. A reversed range counts as one row.
void PianoRoll::fit_pitch_range(int32_t lo, int32_t hi) {
  const float height = grid_rect.GetHeight();
  if (!(height > 1)) return;
  const double n = hi > lo ? double(hi) - double(lo) + 1 : 1;
  row_height = morvane::safe_clamp(float(height / n), 4.0f, 40.0f);
  // Spare rows are split evenly above and below. For 60 to 64 in 400 px, rows stop at 40 px, 10
  // rows show, and the top becomes 2.5 + 64 = 66.5. If the range is too tall even at 4 px a row,
  // the same sum goes negative and crops both ends.
  top_pitch = float(std::min((double(height) / row_height - n) * 0.5 + hi, double(pitch_hi)));
}

// Same fit as fit_pitch_range(), but for a given widget height, so it can be used without a valid
// grid_rect.
void PianoRoll::fit_pitch_range_to_height(int32_t lo, int32_t hi, float h) {
  const float height = grid_height_for(*this, h);
  const double n = hi > lo ? double(hi) - double(lo) + 1 : 1;
  row_height = morvane::safe_clamp(float(height / n), 4.0f, 40.0f);
  top_pitch = float(std::min((double(height) / row_height - n) * 0.5 + hi, double(pitch_hi)));
}

// Only scrolls and keeps the row height, and does nothing if the whole range is already in view.
void PianoRoll::reveal_pitch_range(int32_t lo, int32_t hi, float h) {
  const float height = grid_height_for(*this, h);
  const double n = hi > lo ? double(hi) - double(lo) + 1 : 1;
  const double rows = double(std::max(height, 1.0f)) / std::max(row_height, 1.0f);
  // The lowest fully visible row is top_pitch - rows + 1: with top 70 and 10 rows that is 61, so a
  // lo of 60 makes the view move.
  if (hi > top_pitch || top_pitch - rows + 1 > lo)
    top_pitch = float(std::min((rows - n) * 0.5 + hi, double(pitch_hi)));
}

// Only the modifiers that m asks for are checked, and extra ones held down do not matter. An m
// that asks for none therefore matches every state.
bool mods_match(const MouseMods& m, bool shift, bool ctrl, bool alt) {
  return (!m.shift || shift) && (!m.ctrl || ctrl) && (!m.alt || alt);
}

bool is_black(int32_t p, int32_t key_root) {
  // The remainder of a negative number is negative in C++, so 12 is added before the second one:
  // pitch 58 with root 60 gives -2, then 10, a black key. The 64-bit subtraction cannot overflow.
  const int64_t c = ((int64_t(p) - key_root) % 12 + 12) % 12;
  return c == 1 || c == 3 || c == 6 || c == 8 || c == 10;
}

std::vector<int32_t> white_keys(int32_t a, int32_t b, int32_t lo, int32_t hi, int32_t key_root) {
  std::vector<int32_t> out;
  // The 64-bit counter can step past the largest int32_t, so a range that ends there still
  // terminates. Ranges that do not overlap give an empty list.
  for (int64_t p = std::max<int64_t>(a, lo); p <= std::min<int64_t>(b, hi); ++p)
    if (!is_black(int32_t(p), key_root)) out.push_back(int32_t(p));
  return out;
}

// Scales alpha together with the colour channels. Adding 0.5 before truncating rounds to nearest,
// and a factor above 1 stops at 255.
Color32 fade(Color32 c, float f) {
  auto ch = [f](uint8_t v) {
    const double x = double(v) * f + 0.5;
    return uint8_t(x >= 255 ? 255 : x <= 0 ? 0 : unsigned(x));
  };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

// The result is opaque whatever the alphas of a and b are.
Color32 halfway(Color32 a, Color32 b) {
  auto ch = [](uint8_t x, uint8_t y) {
    const double v = std::round(double(x) + (double(y) - double(x)) * 0.5);
    return uint8_t(morvane::safe_clamp(v, 0.0, 255.0));
  };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), 255};
}

// --- notes ------------------------------------------------------------------------------

// A bare note's head is one tick and its dim tail runs on to the next note: the body is the head,
// and the end grip sits where the tail ends, where the note is seen to end.
double head_end(const RollNote& n) { return n.bare && n.len >= 1 ? n.start + 1 : n.start + n.len; }
double hit_end(const RollNote& n) { return n.start + n.len; }

float drum_half(float row_h) { return morvane::safe_clamp(row_h - 1, 6.0f, 16.0f) / 2; }

// The delay moves only the left edge; the end stays at start + len. At least 2 px remain, so a
// very short or heavily delayed note can still be seen.
ImRect note_bar(const RollNote& n, const Layout& g) {
  const float left = g.x(n.start + n.delay);
  const float right = std::max(left + 2, g.x(n.start + n.len));
  const float top = g.y(n.pitch);
  return {left, top + 1, right, top + g.row_h - 1};
}

namespace {

// The square is centred on the delayed start instead of beginning there, and the note's length
// plays no part.
ImRect drum_square(const RollNote& n, const Layout& g) {
  const float h = drum_half(g.row_h);
  const float cx = g.x(n.start + n.delay), cy = g.y(n.drum_pitch) + g.row_h / 2;
  return {cx - h, cy - h, cx + h, cy + h};
}

bool within(const ImRect& r, ImVec2 p, float grow_x, float grow_y) {
  return p.x >= r.Min.x - grow_x && p.x <= r.Max.x + grow_x && p.y >= r.Min.y - grow_y &&
         p.y <= r.Max.y + grow_y;
}

}  // namespace

// Searches from the end of the list, so where notes overlap the later one wins. In drum view only
// drum notes answer, and always as a body.
std::optional<NoteHit> note_part_at(std::span<const RollNote> notes, const Layout& g,
                                    bool drum_view, ImVec2 p) {
  for (size_t k = notes.size(); k-- > 0;) {
    const RollNote& n = notes[k];
    if (drum_view) {
      if (n.is_drum && within(drum_square(n, g), p, 2, 2)) return NoteHit{k, Part::Body};
      continue;
    }
    const float top = g.y(n.pitch);
    const float xs = g.x(n.start + n.delay), xh = g.x(head_end(n)), xe = g.x(hit_end(n));
    if (p.y < top || p.y > top + g.row_h || p.x < xs - 3) continue;
    // The end grip reaches from 5 px inside the end to 3 px past it. It is tested first, so on
    // short notes it wins over the body and the start grip.
    const bool on_end = p.x >= xe - 5 && p.x <= xe + 3;
    // Past the head of a bare note nothing is hit except the end grip, so a click on its dim tail
    // falls through to whatever is below.
    if (!on_end && p.x > xh + 3) continue;
    Part part = Part::Body;
    if (on_end)
      part = Part::EndGrip;
    else if (std::fabs(p.x - xs) <= 5 && xh - xs > 10)
      part = Part::StartGrip;
    return NoteHit{k, part};
  }
  return std::nullopt;
}

// A quarter of a tick's width within 7 to 22 px, limited by the row height, then halved. Ticks of
// 90 px with 14 px rows give 7.
float socket_half(const Layout& g) {
  return std::min(morvane::safe_clamp(g.tick_px() * 0.25f, 7.0f, 22.0f), std::max(g.row_h, 6.0f)) *
         0.5f;
}

// Sockets lie inside bars, so a grip under the point comes first: sockets are looked for only
// where the note part test finds a body or nothing (sockets exist only outside the drum view).
static bool on_grip(std::span<const RollNote> notes, const Layout& g, ImVec2 p) {
  const auto h = note_part_at(notes, g, false, p);
  return h && h->part != Part::Body;
}

// The socket sits 5 px inside the note's right end, and the hit area is 2 px larger than the
// socket on each side. Later notes win.
std::optional<uint64_t> out_socket_at(std::span<const RollNote> notes, const Layout& g, ImVec2 p) {
  if (on_grip(notes, g, p)) return std::nullopt;
  const float m = socket_half(g);
  for (size_t k = notes.size(); k-- > 0;) {
    const RollNote& n = notes[k];
    const float cx = g.x(n.start + n.len) - 5 - m, cy = g.y(n.pitch) + g.row_h / 2;
    if (std::fabs(p.x - cx) <= m + 2 && std::fabs(p.y - cy) <= m + 2) return n.id;
  }
  return std::nullopt;
}

std::optional<uint64_t> in_socket_at(std::span<const RollNote> notes, const Layout& g, ImVec2 p) {
  if (on_grip(notes, g, p)) return std::nullopt;
  const float m = socket_half(g);
  for (size_t k = notes.size(); k-- > 0;) {
    const RollNote& n = notes[k];
    // A note that already has a predecessor offers no in socket.
    if (n.prev_note) continue;
    const float cx = g.x(n.start) + 5 + m, cy = g.y(n.pitch) + g.row_h / 2;
    if (std::fabs(p.x - cx) <= m + 2 && std::fabs(p.y - cy) <= m + 2) return n.id;
  }
  return std::nullopt;
}

// --- bends ------------------------------------------------------------------------------

std::optional<size_t> note_bar_at(std::span<const RollNote> notes, const Layout& g, ImVec2 p) {
  // Searches from the front, so the first of several overlapping notes wins, the opposite of
  // note_part_at().
  for (size_t k = 0; k < notes.size(); ++k) {
    const RollNote& n = notes[k];
    const float top = g.y(n.pitch);
    if (p.x >= g.x(n.start) && p.x <= g.x(n.start + n.len) + 2 && p.y >= top && p.y <= top + g.row_h)
      return k;
  }
  return std::nullopt;
}

// Returns whether p is on the note that the source can tie to, and that note's id. If the source
// is not in the list or nothing follows it, the result is false with the source's own id.
std::pair<bool, uint64_t> tie_target(std::span<const RollNote> notes, const Layout& g,
                                     bool drum_view, uint64_t source, ImVec2 p) {
  size_t si = notes.size();
  for (size_t k = 0; k < notes.size() && si == notes.size(); ++k)
    if (notes[k].id == source) si = k;
  if (si == notes.size()) return {false, source};
  // The candidate: among the notes after the source, the earliest start past the source's.
  const int64_t from = total_order_key(notes[si].start);
  std::optional<size_t> next;
  for (size_t k = si + 1; k < notes.size(); ++k) {
    const int64_t key = total_order_key(notes[k].start);
    // With a source at 4 and later entries at 4, 9 and 6, the one at 6 is chosen. Entries with
    // equal starts keep the first in the list.
    if (key > from && (!next || key < total_order_key(notes[*next].start))) next = k;
  }
  if (!next) return {false, source};
  const RollNote& n = notes[*next];
  const float top = g.y(n.pitch);
  bool on = p.y >= top && p.y <= top + g.row_h && p.x >= g.x(n.start) && p.x <= g.x(n.start + n.len) + 2;
  if (!on)
    if (auto h = note_part_at(notes, g, drum_view, p)) on = h->index == *next;
  return {on, n.id};
}

// Searches from the end, so the later of two overlapping points is taken.
std::optional<size_t> point_at(std::span<const BendPoint> pts, const Layout& g, ImVec2 p) {
  for (size_t k = pts.size(); k-- > 0;) {
    const float cx = g.x(double(pts[k].tick)), cy = g.y(pts[k].pitch) + g.row_h / 2;
    if (std::fabs(p.x - cx) <= 7 && std::fabs(p.y - cy) <= 7) return k;
  }
  return std::nullopt;
}

// The button sits above and to the right of its point and flips below it when it would pass the
// grid's top. At scale 1 a point 12 px below the top would put it at -3, so it goes to 17 instead.
ImRect point_remove_button(const BendPoint& bp, const Layout& g) {
  const float size = 10 * g.s;
  const float cx = g.x(double(bp.tick)), cy = g.y(bp.pitch) + g.row_h / 2;
  float top = cy - 5 - size;
  if (top < g.grid_top) top = cy + 5;
  return {cx + 6, top, cx + 6 + size, top + size};
}

std::optional<size_t> remove_button_at(std::span<const BendPoint> pts, const Layout& g, ImVec2 p) {
  for (size_t k = 0; k < pts.size(); ++k)
    if (!pts[k].hollow && within(point_remove_button(pts[k], g), p, 0, 0)) return k;
  return std::nullopt;
}

namespace {

// Tells whether a line leaves its first pitch at all; empty and flat lines do not.
bool bends_pitch(const BendLine& l) {
  if (l.empty()) return false;
  for (const BendVertex& v : l)
    if (!(v.pitch == l.front().pitch)) return true;
  return false;
}

float seg_dist(ImVec2 p, ImVec2 a, ImVec2 b) {
  const float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  // Projects p onto the segment and limits the result to its ends. A segment of zero length uses
  // its single point, which avoids dividing by zero.
  float u = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  u = morvane::safe_clamp(u, 0.0f, 1.0f);
  const float ex = a.x + u * dx - p.x, ey = a.y + u * dy - p.y;
  return std::sqrt(ex * ex + ey * ey);
}

}  // namespace

// Flat lines are left out unless bends are shown. The result points into b.lines, so it must not
// outlive the overlay or a change to that list.
std::vector<const BendLine*> collect_bend_lines(const BendOverlay& b, bool drum_view,
                                                bool bends_shown) {
  std::vector<const BendLine*> out;
  if (drum_view) return out;
  for (const BendLine& l : b.lines)
    if (bends_shown || bends_pitch(l)) out.push_back(&l);
  return out;
}

std::vector<ImVec2> points_to_screen(const BendLine& line, const Layout& g) {
  std::vector<ImVec2> out;
  out.reserve(line.size());
  // Half a row is added because g.y() gives the top of a row and the line runs through its middle.
  for (const BendVertex& v : line) out.emplace_back(g.x(v.tick), g.y(v.pitch) + g.row_h / 2);
  return out;
}

// Takes the first line within 3.5 px of p and returns a snapped tick on it with the line's pitch
// there, not the pitch under the pointer.
std::optional<std::pair<int64_t, float>> bend_line_at(std::span<const BendLine* const> lines,
                                                      const Layout& g, ImVec2 p) {
  for (const BendLine* lp : lines) {
    const BendLine& l = *lp;
    if (l.size() < 2) continue;
    // Only whole ticks inside the line are offered: 2.5 to 6.2 allows 3 to 6. A line from 2.2 to
    // 2.8 contains none and is skipped.
    const double first = std::ceil(l.front().tick), last = std::floor(l.back().tick);
    if (last < first) continue;
    const std::vector<ImVec2> sp = points_to_screen(l, g);
    bool hit = false;
    for (size_t i = 0; i + 1 < sp.size() && !hit; ++i) hit = seg_dist(p, sp[i], sp[i + 1]) <= 3.5f;
    if (!hit) continue;
    const double tick = morvane::safe_clamp(g.snap_round(g.t(p.x)), first, last);
    // Finds the last vertex at or before the tick. Where two vertices share a tick, the later one
    // counts, so a jump reads as its new pitch.
    size_t at = 0;
    for (size_t i = 0; i < l.size(); ++i)
      if (l[i].tick <= tick) at = i;
    float pitch = l[at].pitch;
    if (at + 1 < l.size() && l[at + 1].tick != l[at].tick) {
      const double u = (tick - l[at].tick) / (l[at + 1].tick - l[at].tick);
      // Between vertices (4, 60) and (6, 61), tick 5 gives 60.5.
      pitch = float(l[at].pitch + (l[at + 1].pitch - l[at].pitch) * u);
    }
    return std::make_pair(sat_i64(tick), pitch);
  }
  return std::nullopt;
}

// --- lane marks --------------------------------------------------------------------------

MarkCounts count_marks(std::span<const LaneMark> marks) {
  MarkCounts c;
  c.data = marks.data();
  c.size = marks.size();
  c.nk.resize(marks.size());
  // The usual list holds each row's marks in step order, those of one step together: then the
  // runs of equal step and row are the groups, found in one pass.
  {
    std::vector<std::pair<uint64_t, int64_t>> last;  // per row seen: (row, step of its last run)
    bool ordered = true;
    for (size_t s = 0; s < marks.size() && ordered;) {
      size_t e = s + 1;
      while (e < marks.size() && marks[e].step == marks[s].step && marks[e].row == marks[s].row) ++e;
      auto it = std::find_if(last.begin(), last.end(), [&](const auto& l) { return l.first == marks[s].row; });
      if (it == last.end())
        last.emplace_back(marks[s].row, marks[s].step);
      else if (marks[s].step > it->second)
        it->second = marks[s].step;
      else
        ordered = false;
      // The rows seen are searched one by one, so this bounds the cost per run.
      if (last.size() > 64) ordered = false;  // many rows: sort instead
      for (size_t j = s; j < e && ordered; ++j) c.nk[j] = {uint32_t(e - s), uint32_t(j - s)};
      s = e;
    }
    if (ordered) return c;
  }
  std::vector<uint32_t> order(marks.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(i);
  // The stable sort keeps list order inside a group, so the position matches the one that
  // mark_slot() counts directly. Entries that the first pass had filled in are all overwritten.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return marks[a].step != marks[b].step ? marks[a].step < marks[b].step : marks[a].row < marks[b].row;
  });
  for (size_t s = 0; s < order.size();) {
    size_t e = s + 1;
    while (e < order.size() && marks[order[e]].step == marks[order[s]].step &&
           marks[order[e]].row == marks[order[s]].row)
      ++e;
    for (size_t j = s; j < e; ++j) c.nk[order[j]] = {uint32_t(e - s), uint32_t(j - s)};
    s = e;
  }
  return c;
}

// Marks that share a step and row split the width of that tick evenly, in list order. In a 14 px
// tick, the second of three gets a slot of about 4.7 px centred 7 px in.
MarkSlot mark_slot(std::span<const LaneMark> marks, size_t i, const Layout& g) {
  const LaneMark& m = marks[i];
  size_t n = 0, k = 0;
  const MarkCounts* counted = nullptr;
  // Counts are used only if they belong to exactly this list. Otherwise the scan below gives the
  // same numbers, at the cost of a pass over all marks.
  for (const MarkCounts* c : g.counts)
    if (c->data == marks.data() && c->size == marks.size()) counted = c;
  if (counted) {
    n = counted->nk[i].first;
    k = counted->nk[i].second;
  } else {
    for (size_t j = 0; j < marks.size(); ++j)
      if (marks[j].step == m.step && marks[j].row == m.row) {
        ++n;
        if (j < i) ++k;
      }
  }
  const float x0 = g.x(double(m.step)), x1 = g.x(double(m.step) + 1);
  float w = (x1 - x0) / float(std::max<size_t>(n, 1));
  // Slots keep at least 2 px, so a crowded group can spill past its own tick.
  if (!(w >= 2)) w = 2;
  const float c = x0 + (float(k) + 0.5f) * w;
  return {w, c, std::max(w * 0.5f - 1, 1.0f)};
}

ImRect mark_rect(std::span<const LaneMark> marks, size_t i, const Layout& g) {
  const MarkSlot s = mark_slot(marks, i, g);
  // bar_h is 6 px less than the row, so 3 px stay free above and below: in a 50 px row the bar
  // covers 3 to 47.
  const float bottom = g.lane_top + float(marks[i].row + 1) * g.lane_row_h - 3;
  return {s.centre - s.half, bottom - g.bar_h, s.centre + s.half, bottom};
}

// This decides what goes into the fan: one mark in a 14 px tick is wide enough, while two get 7 px
// each and count as narrow.
bool mark_is_narrow(std::span<const LaneMark> marks, size_t i, const Layout& g) {
  return mark_slot(marks, i, g).w < 12;
}

std::optional<size_t> mark_at(std::span<const LaneMark> marks, uint64_t row, float x,
                              const Layout& g) {
  std::optional<size_t> best;
  float best_d = 0;
  for (size_t i = 0; i < marks.size(); ++i) {
    if (marks[i].row != row) continue;
    const MarkSlot s = mark_slot(marks, i, g);
    const float d = std::fabs(x - s.centre);
    // Each mark can be hit at least 6 px from its centre, however thin it is. The areas can then
    // overlap, so the nearest centre wins and ties go to the earlier mark.
    if (d <= std::max(s.w / 2, 6.0f) && (!best || d < best_d)) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

std::optional<ImRect> mark_remove_button(std::span<const LaneMark> marks, size_t i,
                                         const Layout& g) {
  const MarkSlot s = mark_slot(marks, i, g);
  // Slots too small for the button have none, so callers must handle an empty result.
  if (s.w < 34 * g.s) return std::nullopt;
  const float size = 10 * g.s;
  const float left = s.centre + std::max(s.w / 2 - 1, 1.0f) - size - 1;
  const float top = mark_rect(marks, i, g).Min.y + 1;
  return ImRect(left, top, left + size, top + size);
}

std::vector<ImRect> mark_operand_cells(std::span<const LaneMark> marks, size_t i, const Layout& g) {
  const MarkSlot s = mark_slot(marks, i, g);
  if (s.w < 38 * g.s || marks[i].operands.empty()) return {};
  const ImRect b = mark_rect(marks, i, g);
  const float first = b.Min.y + 12 * g.s, cell = 13 * g.s;
  // Either every operand gets a cell or none does. At scale 1 a 44 px bar holds two, 12 + 26 = 38,
  // but three need 51 and give an empty list.
  if (first + float(marks[i].operands.size()) * cell > b.Max.y) return {};  // b.Max.y: row bottom - 3
  std::vector<ImRect> out;
  for (size_t j = 0; j < marks[i].operands.size(); ++j)
    out.emplace_back(b.Min.x + 2, first + float(j) * cell, b.Max.x - 2, first + float(j) * cell + cell - 1);
  return out;
}

std::optional<size_t> mark_operand_at(std::span<const LaneMark> marks, size_t i, const Layout& g,
                                      ImVec2 p) {
  const std::vector<ImRect> cells = mark_operand_cells(marks, i, g);
  for (size_t j = 0; j < cells.size(); ++j)
    if (within(cells[j], p, 0, 0)) return j;
  return std::nullopt;
}

// Returns indices into marks, not ids, in list order. Marks on rows that the lane does not have
// are dropped.
std::vector<size_t> visible_marks(std::span<const LaneMark> marks, const Layout& g) {
  std::vector<size_t> out;
  for (size_t i = 0; i < marks.size(); ++i) {
    if (marks[i].row >= g.lane_count) continue;
    const ImRect r = mark_rect(marks, i, g);
    if (r.Max.x >= g.grid_left && r.Min.x <= g.right) out.push_back(i);
  }
  return out;
}

std::vector<size_t> fan_item_marks(std::span<const size_t> visible,
                                   std::span<const LaneMark> marks, const Layout& g) {
  std::vector<size_t> out;
  for (size_t i : visible)
    if (mark_is_narrow(marks, i, g)) out.push_back(i);
  return out;
}

// Built from fan_item_marks() in the same order, so an item index such as FanResult's
// hovered_index leads back to its mark through that list.
std::vector<FanItem> fan_items(std::span<const size_t> visible, std::span<const LaneMark> marks,
                               const Layout& g) {
  std::vector<FanItem> out;
  for (size_t i : fan_item_marks(visible, marks, g))
    out.push_back({marks[i].label, marks[i].id, mark_slot(marks, i, g).centre, marks[i].colour});
  return out;
}

// Returns the step and list index of the picked mark with the lowest step; among equal steps the
// first in the list wins.
std::optional<std::pair<int64_t, size_t>> first_picked_mark(std::span<const LaneMark> marks,
                                                            std::span<const uint64_t> picked) {
  std::optional<std::pair<int64_t, size_t>> best;
  for (size_t i = 0; i < marks.size(); ++i)
    if (contains(picked, marks[i].id) && (!best || marks[i].step < best->first))
      best = std::make_pair(marks[i].step, i);
  return best;
}

// Gives the picked marks that can move along with the pressed one. The pressed mark itself, fixed
// marks and ids no longer in the list are left out.
std::vector<uint64_t> movable_marks(std::span<const uint64_t> picked, uint64_t pressed,
                                    std::span<const LaneMark> marks) {
  std::vector<uint64_t> out;
  for (uint64_t id : picked) {
    if (id == pressed) continue;
    for (const LaneMark& m : marks)
      if (m.id == id) {
        if (!m.fixed) out.push_back(id);
        break;
      }
  }
  return out;
}

// --- id lists ----------------------------------------------------------------------------

std::vector<uint64_t> note_points(std::span<const BendPoint> pts, uint64_t note) {
  std::vector<uint64_t> out;
  for (const BendPoint& p : pts)
    if (!p.hollow && p.owner == note) out.push_back(p.id);
  return out;
}

void add_note_points(std::vector<uint64_t>& picked, std::span<const BendPoint> pts,
                     uint64_t note) {
  std::vector<uint64_t> add;
  for (uint64_t id : note_points(pts, note))
    if (!contains(picked, id)) add.push_back(id);
  picked.insert(picked.end(), add.begin(), add.end());
}

void unpick_note_points(std::vector<uint64_t>& picked, std::span<const BendPoint> pts,
                        uint64_t note) {
  const std::vector<uint64_t> mine = note_points(pts, note);
  std::erase_if(picked, [&](uint64_t id) { return contains(mine, id); });
}

void retain_points_of_notes(std::vector<uint64_t>& points, std::span<const BendPoint> pts,
                            std::span<const uint64_t> notes) {
  // A picked point stays only if it still exists and its owner is among the notes, so points
  // without an owner are dropped as well.
  std::erase_if(points, [&](uint64_t id) {
    for (const BendPoint& p : pts)
      if (p.id == id && p.owner && contains(notes, *p.owner)) return false;
    return true;
  });
}

std::vector<uint64_t> notes_on_row(std::span<const RollNote> notes, bool drum_view, int32_t row) {
  std::vector<uint64_t> out;
  for (const RollNote& n : notes) {
    if (drum_view && !n.is_drum) continue;
    // In drum view the row is compared with drum_pitch, and notes that are not drums have no row
    // there.
    if ((drum_view ? n.drum_pitch : n.pitch) == row) out.push_back(n.id);
  }
  return out;
}

// The result points into notes, so it is valid only as long as that storage stays in place.
std::vector<const RollNote*> collect_notes(std::span<const RollNote> notes, bool drum_view) {
  std::vector<const RollNote*> out;
  for (const RollNote& n : notes)
    if (!drum_view || n.is_drum) out.push_back(&n);
  return out;
}


void sort_notes(std::vector<const RollNote*>& v, bool drum_view) {
  auto row = [drum_view](const RollNote* n) {
    return drum_view && n->is_drum ? n->drum_pitch : n->pitch;
  };
  // Orders by start and then by row; notes equal in both keep their order. Comparing integer keys
  // instead of the doubles keeps the ordering consistent for the sort.
  std::stable_sort(v.begin(), v.end(), [&](const RollNote* a, const RollNote* b) {
    const int64_t ka = total_order_key(a->start), kb = total_order_key(b->start);
    return ka < kb || (ka == kb && row(a) < row(b));
  });
}

// The positions count within the sorted list, so they no longer fit once it is sorted or collected
// again.
std::vector<size_t> picked_positions(std::span<const RollNote* const> sorted,
                                     std::span<const uint64_t> picked) {
  std::vector<size_t> out;
  for (size_t i = 0; i < sorted.size(); ++i)
    if (contains(picked, sorted[i]->id)) out.push_back(i);
  return out;
}

}  // namespace piano_roll
