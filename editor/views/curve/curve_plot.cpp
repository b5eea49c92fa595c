// The curve plot: its header switches, the view (Fit, Full, the hand's zoom and pan), what it
// paints (grid, ticks, repeats, the line with its jumps and wraps, the repeated lap, the dots,
// the drag readouts, the value bar), the gestures on dots, and the row and loop strips under it.
#include "views/curve/curve_editor.h"

#include "sidcore/engine/engine_readouts.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_edits.h"
#include "sidcore/store/lib_instr_edits.h"
#include "ui/editor_prefs.h"
#include "ui/view_helpers.h"

#include "deckwork/controls/loop_track.h"
#include "deckwork/controls/switch.h"
#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <algorithm>
#include <cmath>

namespace curve {

using deckwork::Anchor;
using deckwork::Color32;
using deckwork::Painter;
using deckwork::Rounding;

namespace {

// The reach is in screen points. dot_under compares squared distances with a little slack, so a
// dot exactly 11 points away can still be taken.
constexpr float kDotReach = 11;

// Theme colour k of the table of 18: 0 bg ... 13 ok, 14 warn.
Color32 tc(const deckwork::Theme& t, int k) {
  // The index is the place in this list, so reordering entries recolours the callers that pass
  // bare numbers. Places 16 and 17 both give accent_alt.
  const Color32 all[] = {t.bg,     t.panel,  t.inset,       t.header,    t.widget, t.widget_hover,
                         t.accent, t.accent_hi, t.text_strong, t.text,   t.text_dim, t.border,
                         t.border_hi, t.ok,  t.warn,        t.highlight, t.accent_alt, t.accent_alt};
  // An index outside the table lands on the nearest end instead of reading past the array.
  return all[std::clamp(k, 0, 17)];
}

// True when the curve's last row already stands for its end, so candidates and paint_plot add no
// extra dot at index rows.size(). An empty curve gives false and gets that extra dot.
bool holds_end_dot(const CurveData& c) {
  return !c.rows.empty() && (song::is_set(c.rows.back()) || holds_at_end(c.rows, c.loop));
}

// The dots a pointer can take: every row's Landing, every later jump's LineEnd, the end dot.
std::vector<DotRef> candidates(const CurveData& c) {
  // The order matters to callers that settle ties by the first match: a row's Landing comes before
  // its LineEnd. With three rows where the second is set and the end dot is separate, the list is
  // row 0 Landing, row 1 Landing, row 1 LineEnd, row 2 Landing, row 3 Landing.
  std::vector<DotRef> out;
  for (std::size_t r = 0; r < c.rows.size(); ++r) {
    out.push_back({r, DotKind::Landing});
    if (r > 0 && song::is_set(c.rows[r])) out.push_back({r, DotKind::LineEnd});
  }
  // This index is one past the last row, so code that takes a DotRef must check it before indexing
  // rows.
  if (c.rows.empty() || !holds_end_dot(c)) out.push_back({c.rows.size(), DotKind::Landing});
  return out;
}

// Goes through the Frame's current window (view start, frames, lo, hi), so the answer holds only
// for the view in force at the call. draw_curve_editor settles the view before it looks for the
// hot dot.
ImVec2 dot_screen(const Frame& f, DotRef d) {
  const auto [fr, v] = dot_point(f.c, d);
  return ImVec2(f.fx(double(fr)), f.vy(double(v)));
}

// Returns the nearest dot within reach, or nothing. The strict comparison keeps the earlier
// candidate when two dots are equally near.
std::optional<DotRef> dot_under(const Frame& f, ImVec2 p) {
  std::optional<DotRef> best;
  float best_d = kDotReach * kDotReach + 0.001f;
  for (DotRef d : candidates(f.c)) {
    const ImVec2 s = dot_screen(f, d);
    const float dd = (s.x - p.x) * (s.x - p.x) + (s.y - p.y) * (s.y - p.y);
    if (dd < best_d) best_d = dd, best = d;
  }
  return best;
}

// Turns a screen x back into the nearest frame. With a graph 400 points wide, 100 frames in view
// and a start of -2, a point 48 from the left edge gives 12 - 2 = 10. Points before frame 0 give
// 0, but there is no upper limit: in the repeats the result is beyond the curve's last frame.
int64_t frame_at(const Frame& f, float x) {
  const double m = std::round((x - f.st.graph.Min.x) / f.st.graph.GetWidth() * f.st.view_frames + f.st.view_start);
  return std::max<int64_t>(int64_t(m), 0);
}

// 32 doubled until it spans at least 9 points of the graph.
int64_t minor_step(const Frame& f) {
  // For a window of 4096 values on a graph 200 points high, 32 spans about 1.6 points, 64 about
  // 3.1, 128 about 6.3 and 256 spans 12.5, so the step is 256. The cap on s ends the doubling when
  // the graph has no height.
  int64_t s = 32;
  const double span = std::max(1, f.st.hi - f.st.lo);
  while (double(s) * f.st.graph.GetHeight() / span < 9 && s < (int64_t(1) << 30)) s *= 2;
  return s;
}

// A quarter of the minor step, so dragging gets finer as the value window narrows: a step of 256
// gives 64. Ranges with a shift of 4 do not go below 32.
int64_t quantum(const Frame& f) { return std::max<int64_t>(minor_step(f) / 4, f.c.range.shift == 4 ? 32 : 1); }

// The value under a point, rounded to the drag quantum unless fine.
int64_t value_at(const Frame& f, float y, bool fine) {
  // Measured up from the graph's bottom edge and not limited to the window, so a pointer above the
  // graph gives a value over st.hi. With a window of 0 to 4096 and 200 points of height, 51 points
  // up gives 1044.
  const double t = std::round(double(f.st.hi - f.st.lo) * (f.st.graph.Max.y - y) / f.st.graph.GetHeight());
  const int64_t v = f.st.lo + int64_t(t);
  if (fine) return v;
  const int64_t q = quantum(f);
  // Rounds to multiples of the quantum counted from zero, not from the window's bottom, so
  // scrolling the window does not shift the grid. With a quantum of 64, 1044 becomes 1024.
  return int64_t(std::round(double(v) / double(q))) * q;
}

// The row whose frames hold frame m; the row count past the end.
std::size_t row_holding(const CurveData& c, int64_t m) {
  // Returning the row count rather than a row means callers must be ready for an index one past
  // the end; filter_run answers it with nothing.
  if (m >= int64_t(c.frames) || c.rows.empty()) return c.rows.size();
  std::size_t row = 0;
  // Takes the last row that starts at or before m, which relies on first frames that do not
  // decrease. Rows of zero frames are passed over, since they hold no frame of their own.
  for (std::size_t r = 0; r < c.offsets.size(); ++r)
    if (c.offsets[r].frames > 0 && int64_t(c.offsets[r].first_frame) <= m) row = r;
  return row;
}

// Gives the stretch of rows sharing one control byte around this row, as a pair of row indexes. It
// applies to slot 3 with a control byte per row; the bounds check lets callers pass the result of
// row_holding unchecked.
std::optional<std::pair<std::size_t, std::size_t>> filter_run(const CurveData& c, std::size_t row) {
  if (c.slot != 3 || !c.controls_per_row() || row >= c.rows.size()) return std::nullopt;
  return song::equal_run(c.ctl, row);
}

// Notes the screen rectangle of a named part in st.rects, which draw_curve_editor empties at the
// start of each pass.
void record(Frame& f, std::string name, const ImRect& r) { f.st.rects.emplace_back(std::move(name), r); }

// ---- The view

void check_view_key(Frame& f) {
  // Runs before the switches and settle_view, which both read the view. Another instrument or slot
  // starts a new view; another lane on the same slot either restores the saved view or starts
  // fitted; an unchanged lane without an audition drops the saved view.
  PlotView& v = f.st.view;
  if (!v.valid || v.instrument != f.c.instrument || v.slot != f.c.slot) {
    // The switch width belongs to the header and not to the curve, so it outlives the reset.
    // Losing it would put the switches on two rows for a frame.
    const float w = v.switch_width;
    v = PlotView{};
    v.valid = true, v.instrument = f.c.instrument, v.slot = f.c.slot, v.shown = f.c.lane, v.switch_width = w;
  } else if (v.shown != f.c.lane) {
    // A hovered curve is shown fitted to itself; the user's view comes back with the user's curve.
    if (v.saved && v.saved->shown == f.c.lane) {
      // The saved view is used when the lane it was made for returns, and is then let go so that a
      // later audition can save afresh.
      v.zoom = v.saved->zoom, v.range = v.saved->range, v.fit = v.saved->fit, v.scroll = v.saved->scroll;
      v.saved.reset();
    } else {
      // v.shown still names the lane being left here, which is what the restore above compares
      // with; it must not be updated before this line. An existing save is kept, so moving across
      // several hovered curves does not replace the user's view with a fitted one.
      if (lib::audition_active() && !v.saved) v.saved = PlotView::Saved{v.zoom, v.shown, v.range, v.fit, v.scroll};
      v.zoom.reset(), v.range.reset(), v.scroll = 0, v.fit = ViewFit::Fit;
    }
    v.shown = f.c.lane;
  } else if (!lib::audition_active()) {
    // Back on a steady lane with no audition, an unused save is out of date and would otherwise
    // block the next one.
    v.saved.reset();
  }
}

void header_switches(Frame& f) {
  PlotView& v = f.st.view;
  const deckwork::Theme& t = *f.in.theme;
  const float avail = ImGui::GetContentRegionAvail().x;
  // The width is the one measured on the previous pass. With switches 80 and 130 wide and a
  // spacing of 8, 218 is stored and 226 is needed for one row. Before the first measurement it is
  // 0, which gives two rows.
  const bool one_row = v.switch_width > 0 && avail >= v.switch_width + ImGui::GetStyle().ItemSpacing.x;
  // A hand-made view maps to 2, past the two labels, so choosing either Fit or Full counts as a
  // change and takes effect.
  std::size_t sel = v.fit == ViewFit::Fit ? 0 : v.fit == ViewFit::Full ? 1 : 2;
  const std::size_t before = sel;
  const deckwork::Response a = deckwork::Segmented{sel, {"Fit", "Full"}, {}, {}, 16}.show("curve_fit", t);
  record(f, "Fit", ImRect(a.rect.Min, ImVec2(a.rect.GetCenter().x, a.rect.Max.y)));
  record(f, "Full", ImRect(ImVec2(a.rect.GetCenter().x, a.rect.Min.y), a.rect.Max));
  if (a.hovered || app::pointer_over(a.rect))
    deckwork::tooltip("Fit: the curve fills the plot. Full: the whole range up the side.");
  // Clearing the range and zoom makes settle_view work them out again; keeping them would carry
  // the old window into the new mode.
  if (sel != before) v.fit = sel == 0 ? ViewFit::Fit : ViewFit::Full, v.range.reset(), v.zoom.reset();
  if (one_row) ImGui::SameLine();
  std::size_t rel = f.in.relative ? 1 : 0;
  const std::size_t rel_before = rel;
  const deckwork::Response b = deckwork::Segmented{rel, {"Absolute", "Relative"}, {}, {}, 16}.show("curve_drag", t);
  record(f, "Absolute", ImRect(b.rect.Min, ImVec2(b.rect.GetCenter().x, b.rect.Max.y)));
  record(f, "Relative", ImRect(ImVec2(b.rect.GetCenter().x, b.rect.Min.y), b.rect.Max));
  if (app::pointer_over(b.rect))
    deckwork::tooltip("Absolute: the dot moves alone. Relative: the dots after it follow.");
  // The inputs are read-only here, so the switch leaves a request in the state, and this pass goes
  // on using the old mode.
  if (rel != rel_before) f.st.relative_request = rel == 1;
  v.switch_width = a.rect.GetWidth() + ImGui::GetStyle().ItemSpacing.x + b.rect.GetWidth();
}

// Turns the stored view into the window used for drawing and hit tests: view_start and view_frames
// across, lo and hi up the side. Zoom and pan input is taken only when over_plot is true, and the
// results go back to the PlotView so the next pass continues from them.
void settle_view(Frame& f, bool over_plot, const deckwork::Response& r) {
  CurveEditorState& st = f.st;
  PlotView& v = st.view;
  const CurveData& c = f.c;
  const float W = st.graph.GetWidth();
  // A dot drag keeps the window it started with. If the window refitted while the curve changed,
  // the same pointer position would mean another frame or value on each pass and the dot would run
  // away.
  if (st.drag) {
    st.view_frames = st.drag->frames, st.view_start = st.drag->start, st.lo = st.drag->lo, st.hi = st.drag->hi;
    return;
  }
  // Widens the view so that 6 points stay free at the left. With W = 306, m is 1.02, and E frames
  // shown as 1.02 * E take up 300 points. Very narrow graphs skip this, as W - 6 could reach zero
  // or less.
  const double m = W > 12 ? W / (W - 6) : 1;
  const double T = double(c.total), E = double(c.extent);
  // Fit and Full are derived again on each pass so they follow edits, but they hold still during a
  // row drag or an edit.
  if (!st.row_drag && !st.edit && v.fit != ViewFit::ByHand) {
    v.zoom.reset();
    // The min and max repeat the clamp that gives V below, so the scroll matches the width in use.
    // Since 1 - 1/m is 6/W, this puts frame 0 exactly 6 points inside the left edge.
    v.scroll = float(-(1 - 1 / m) * std::min(m * T, std::max(std::min(T, 8.0), m * E)));
    if (v.fit == ViewFit::Full) v.range = std::pair<int32_t, int32_t>(int32_t(c.range.lowest()), int32_t(c.range.highest()));
    else if (!st.row_drag) v.range.reset();
  }
  // The limits of the zoom across: no closer than 8 frames, or the total if that is smaller, and
  // no wider than the total plus the left margin. As m is at least 1, the lower limit cannot
  // exceed the upper, which std::clamp requires.
  const double lo_v = std::min(T, 8.0), hi_v = m * T;
  double V = std::clamp(v.zoom ? double(*v.zoom) : m * E, lo_v, hi_v);
  // From here on the range is set, and the code below reads it without checking.
  if (!v.range) v.range = value_range(c.trace.values, c.range, st.graph.GetHeight());
  double S = v.scroll;
  const deckwork::Kit& k = deckwork::kit();
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  if (over_plot) {
    const float z = k.input.zoom;
    // With Shift the zoom acts on values and keeps the value under the pointer in place. In a
    // window of 0 to 200 with the pointer a quarter of the way down, p is 150; a zoom of 2 makes
    // the span 100 and the window 75 to 175, where a quarter down is again 150.
    if (z != 1.0f && ImGui::GetIO().KeyShift) {
      auto [lo, hi] = *v.range;
      const double t = std::clamp(double(mouse.y - st.graph.Min.y) / st.graph.GetHeight(), 0.0, 1.0);
      const double p = hi - t * (hi - lo);
      const double s = std::clamp(double(hi - lo) / z, c.range.shift == 4 ? 256.0 : 8.0, double(c.range.max) + 1);
      double nlo = p - (1 - t) * s, nhi = p + t * s;
      // A window pushed past one end of the scale slides back by the overshoot with its span kept,
      // rather than being cut short.
      if (nlo < double(c.range.lowest())) nhi += double(c.range.lowest()) - nlo, nlo = double(c.range.lowest());
      if (nhi > double(c.range.highest())) nlo -= nhi - double(c.range.highest()), nhi = double(c.range.highest());
      v.range = std::pair<int32_t, int32_t>(int32_t(std::lround(nlo)), int32_t(std::lround(nhi)));
      v.fit = ViewFit::ByHand;
    } else if (z != 1.0f) {
      const double nv = std::clamp(V / z, lo_v, hi_v);
      // Moves the start so the frame under the pointer stays put. Zooming from 100 to 50 frames
      // with the pointer in the middle adds 25 to the start, and the middle frame is still the old
      // start plus 50.
      S += (V - nv) * (mouse.x - st.graph.Min.x) / W;
      V = nv;
      v.fit = ViewFit::ByHand;
    }
    // Dividing by the width and multiplying by V turns points into frames. V already includes this
    // pass's zoom, so the curve moves as far as the scroll does.
    if (k.input.scroll.x != 0) S -= k.input.scroll.x / W * V, v.fit = ViewFit::ByHand;
    if (r.dragged && r.drag_button == 2) {
      S -= r.drag_delta.x / W * V, v.fit = ViewFit::ByHand;
      deckwork::kit().cursor = deckwork::CursorShape::Grabbing;
    }
  }
  // The lower limit is the 6 point margin at the current zoom. The upper one shows the last frame
  // at the right edge, or is 0 when everything fits, so the limits stay in order.
  S = std::clamp(S, -(1 - 1 / m) * V, std::max(T - V, 0.0));
  v.zoom = float(V), v.scroll = float(S);
  st.view_frames = float(V), st.view_start = float(S);
  // Keeps hi at least one above lo, so a flat window cannot lead to a division by zero in the
  // value scaling.
  st.lo = v.range->first, st.hi = std::max(v.range->second, v.range->first + 1);
}

// ---- Painting

void paint_plot(Frame& f, const Painter& p, const std::optional<DotRef>& hot) {
  // The order of painting is the layering: grid and shading first, then filter stretches, the
  // line, the lap, the dots, the badges and last the drag readouts. It reads the window as settled
  // for this pass and changes no state.
  const deckwork::Theme& t = *f.in.theme;
  const CurveData& c = f.c;
  const CurveEditorState& st = f.st;
  const ImRect& g = st.graph;
  const double span = std::max(1, st.hi - st.lo);
  // Minor lines on a signed scale, then five major lines with their values.
  int64_t q = int64_t(span / 4);
  // Whole-number division can give 0 for a tiny window, as with a span of 3. Raising it to 1 keeps
  // the remainder test below valid and the five major lines apart.
  if (q < 2) q = 1;
  if (c.range.is_signed) {
    const int64_t s = minor_step(f);
    for (int64_t v = st.lo; v <= st.hi; v += s)
      if (v % q != 0) p.line(ImVec2(g.Min.x, f.vy(double(v))), ImVec2(g.Max.x, f.vy(double(v))), 1, tc(t, 11).times(0.7f));
  }
  for (int j = 0; j <= 4; ++j) {
    const int64_t v = st.lo + j * q;
    const float y = f.vy(double(v));
    // On a signed scale the major line at zero gets a stronger colour, so the sign of a value can
    // be read from the plot.
    p.line(ImVec2(g.Min.x, y), ImVec2(g.Max.x, y), 1, c.range.is_signed && v == 0 ? tc(t, 10).times(0.5f) : tc(t, 11));
    p.text(ImVec2(st.plot.Min.x + deckwork::scaled(38), y), Anchor::RightCenter, value_text(c.range, v),
           deckwork::mono_font(9), tc(t, 10));
  }
  // Frame ticks and the word "frames".
  const float V = st.view_frames;
  // Labels thin out as more frames come into view. With 100 frames in view the spacing is 16.
  const int64_t tick = V <= 48 ? 4 : V <= 96 ? 8 : V <= 192 ? 16 : V <= 384 ? 32 : 64;
  // Floor, not truncation, finds the first tick, because the view can start below zero. A start of
  // -2 with a spacing of 16 begins at -16, which the left-edge test skips, and 0 is the first one
  // drawn.
  for (int64_t fr = int64_t(std::floor(st.view_start / float(tick))) * tick; fr <= int64_t(st.view_start + V); fr += tick) {
    const float x = f.fx(double(fr));
    if (x > g.Max.x - deckwork::scaled(44)) break;  // room for the word "frames" at any text size
    if (x < g.Min.x) continue;
    p.line(ImVec2(x, g.Max.y), ImVec2(x, g.Max.y + 3), 1, tc(t, 11));
    p.text(ImVec2(x, g.Max.y + 5), Anchor::CenterTop, std::to_string(fr), deckwork::mono_font(9), tc(t, 10));
  }
  p.text(ImVec2(g.Max.x, g.Max.y + 5), Anchor::RightTop, "frames", deckwork::prop_font(9), tc(t, 10));
  // The loop's shading, the repeats and the frames before the curve.
  const double F = double(c.frames);
  // An empty curve has no loop row to look up, so the offsets are not touched.
  const double loop_first = c.rows.empty() ? 0 : c.offsets[c.loop_row].first_frame;
  // The band ends at F - 1, the curve's last frame; the darker repeats area starts at F.
  p.rect_filled(ImVec2(f.fx(loop_first), g.Min.y), ImVec2(f.fx(F - 1), g.Max.y), Rounding{}, tc(t, 13).times(0.1f));
  p.rect_filled(ImVec2(f.fx(F), g.Min.y), g.Max, Rounding{}, Color32::premultiplied(0, 0, 0, 60));
  // The label sticks to the graph's left edge when the end of the curve has scrolled out on that
  // side.
  p.text(ImVec2(std::max(f.fx(F) + 4, g.Min.x + 4), g.Min.y + 1), Anchor::LeftTop, "repeats", deckwork::prop_font(9), tc(t, 10));
  // Half a frame before frame 0 is the curve's left border. The gestures use the same border to
  // decide whether a point is on the line.
  if (f.fx(-0.5) > g.Min.x) {
    p.rect_filled(g.Min, ImVec2(f.fx(-0.5), g.Max.y), Rounding{}, Color32::premultiplied(0, 0, 0, 120));
    p.line(ImVec2(f.fx(-0.5), g.Min.y), ImVec2(f.fx(-0.5), g.Max.y), 1, Color32::premultiplied(90, 90, 90, 90));
  }
  // Filter stretches, one per run of equal control bytes.
  if (c.slot == 3 && c.controls_per_row()) {
    for (std::size_t r = 0; r < c.rows.size();) {
      const auto [a, b] = song::equal_run(c.ctl, r);
      // The loop has no step of its own, so moving at least one row on is what makes it end.
      const std::size_t end = std::max(b, r + 1);
      // Edges fall halfway between frames: a run whose first frame is 12 is shaded from 11.5, so
      // its first dot sits inside the colour and not on its edge.
      const double x0 = c.offsets[a].first_frame - 0.5;
      const double x1 = end < c.rows.size() ? c.offsets[end].first_frame - 0.5 : F - 0.5;
      // The low three bits each light one colour channel: 4 red, 2 green, 1 blue, so 5 mixes red
      // and blue. With none of them set, the stretch takes the warning colour instead.
      const uint8_t bits = c.ctl[a] & 7;
      const Color32 col = bits ? Color32::premultiplied(bits & 4 ? 16 : 0, bits & 2 ? 16 : 0, bits & 1 ? 16 : 0, 16)
                               : tc(t, 14).times(0.08f);
      p.rect_filled(ImVec2(f.fx(x0), g.Min.y), ImVec2(f.fx(x1), g.Max.y), Rounding{}, col);
      r = end;
    }
  }
  // The line: ramps, jumps (a flat line into the frame, a ring, a dashed drop) and wraps. The
  // line and its dots keep to the graph: a close-up or a hand-made view leaves parts of the curve
  // outside its window, and those must not cross the labels, the strips or the close-up's frame.
  const Painter on_graph = p.clipped(ImVec2(g.Min.x - 1, g.Min.y - 1), ImVec2(g.Max.x + 1, g.Max.y + 1));
  // Dots get 8 points of room around the graph, enough for the pick ring of radius 6.5, so a dot
  // lying on the edge is shown whole.
  const Painter dots = p.clipped(ImVec2(g.Min.x - 8, g.Min.y - 8), ImVec2(g.Max.x + 8, g.Max.y + 8));
  const std::vector<int32_t>& v = c.trace.values;
  const Color32 line = tc(t, 6);
  // Written as k + 1 < size so that an empty trace does not wrap around below zero.
  for (std::size_t k = 0; k + 1 < v.size(); ++k) {
    const ImVec2 a(f.fx(double(k)), f.vy(v[k])), b(f.fx(double(k + 1)), f.vy(v[k + 1]));
    // The kind is stored with the later frame and tells how the curve arrived there from frame k:
    // 0 for a ramp, 1 for a jump, anything else for a wrap.
    const uint8_t kind = c.trace.kinds[k + 1];
    if (kind == 0) {
      on_graph.line(a, b, 1.8f, line);
    } else if (kind == 1) {
      on_graph.line(a, ImVec2(b.x, a.y), 1.8f, line);
      on_graph.dashed_line(ImVec2(b.x, a.y), b, 1.4f, line, 4, 3);
      on_graph.circle_stroke(ImVec2(b.x, a.y), 2.5f, 1, line);
    } else {
      on_graph.dashed_line(ImVec2(b.x, a.y), b, 1.4f, tc(t, 10).times(0.5f), 2, 4);
    }
  }
  // One lap of the loop after the end, faint.
  const CurveTrace lap = song::curve_from_row(c.rows, c.loop, c.range, c.trace);
  const Color32 faint = tc(t, 6).times(0.22f);
  if (!lap.values.empty() && !v.empty()) {
    // Starting from the curve's last point joins the faint lap to the line without a gap.
    ImVec2 prev(f.fx(F - 1), f.vy(v.back()));
    for (std::size_t k = 0; k < lap.values.size() && k < c.loop_frames; ++k) {
      const ImVec2 next(f.fx(F + double(k)), f.vy(lap.values[k]));
      if (lap.kinds[k] == 2)
        on_graph.dashed_line(ImVec2(next.x, prev.y), next, 1.4f, faint, 2, 4);
      else
        on_graph.line(prev, next, 1.6f, faint);
      prev = next;
    }
  }
  // Dots.
  for (std::size_t r = 0; r < c.rows.size(); ++r) {
    const ImVec2 s = dot_screen(f, {r, DotKind::Landing});
    dots.circle_filled(s, 4, line);
    dots.circle_stroke(s, 4, 1, tc(t, 0));
    // A jump after the first row shows two dots on its frame: a filled one where the new value
    // lands and an open one where the line before it ends.
    if (r > 0 && song::is_set(c.rows[r]))
      dots.circle_stroke(dot_screen(f, {r, DotKind::LineEnd}), 3.5f, 1.2f, line);
  }
  // The same test as in candidates, so the end dot is painted exactly when it can be taken.
  if (c.rows.empty() || !holds_end_dot(c))
    dots.circle_filled(dot_screen(f, {c.rows.size(), DotKind::Landing}), 4, line);
  // The pick can be older than the rows. Index rows.size() is allowed because it is the end dot;
  // anything higher no longer has a place on the curve.
  for (DotRef d : st.pick.dots)
    if (d.row <= c.rows.size()) dots.circle_stroke(dot_screen(f, d), 6.5f, 1.5f, Color32::rgb(255, 255, 255));
  if (hot) dots.circle_stroke(dot_screen(f, *hot), 5.5f, 1, tc(t, 7));
  if (st.band) {
    // The band may have been pulled in any direction, so its corners are sorted before drawing.
    const ImVec2 a(std::min(st.band->from.x, st.band->to.x), std::min(st.band->from.y, st.band->to.y));
    const ImVec2 b(std::max(st.band->from.x, st.band->to.x), std::max(st.band->from.y, st.band->to.y));
    p.rect_filled(a, b, Rounding{}, Color32::premultiplied(19, 25, 35, 40));
    p.rect_stroke(a, b, Rounding{}, 1, line);
  }
  // Filter badges: the run's pass band letters and its resonance digit.
  if (c.slot == 3 && c.controls_per_row()) {
    // Holds the right edge of the last badge drawn. A badge that would start within 2 points of it
    // is left out, which keeps crowded runs readable.
    float last_end = -1e9f;
    for (std::size_t r = 0; r < c.rows.size();) {
      const auto [a, b] = song::equal_run(c.ctl, r);
      const ImVec2 d = dot_screen(f, {a, DotKind::Landing});
      const float left = std::max(d.x - 9, g.Min.x + 1);
      float top = d.y - 20;
      // No room above the dot, so the badge goes below it. One that fits neither way is skipped by
      // the test that follows.
      if (top < g.Min.y) top = d.y + 7;
      if (left + 18 <= g.Max.x && left > last_end + 2 && top >= g.Min.y && top + 13 <= g.Max.y) {
        // The low three bits give the letters and the high four the digit: 0x93 is painted as LB
        // with a 9.
        const uint8_t bits = c.ctl[a];
        std::string band;
        band += bits & 1 ? "L" : "";
        band += bits & 2 ? "B" : "";
        band += bits & 4 ? "H" : "";
        if (band.empty()) band = "-";
        p.rect_filled(ImVec2(left, top), ImVec2(left + 18, top + 13), Rounding::all(3), tc(t, 2));
        p.text(ImVec2(left + 9, top + 6.5f), Anchor::Center, band, deckwork::mono_font(8), tc(t, 9));
        const char hex[] = "0123456789ABCDEF";
        const ImRect tr = p.text(ImVec2(left + 21, top + 6.5f), Anchor::LeftCenter, std::string(1, hex[bits >> 4]),
                                 deckwork::mono_font(9), tc(t, 10));
        last_end = tr.Max.x;
      }
      r = std::max(b, r + 1);
    }
  }
  // Drag readouts.
  if (st.drag && !st.drag->group) {
    const auto [fr, val] = dot_point(c, st.drag->dot);
    // Handles two placings: centred below the point, or, for any other anchor, ending at the point
    // and centred on its height. The label's size is measured first, so the box fits the text.
    auto tag = [&](ImVec2 at, Anchor an, const std::string& text, Color32 col) {
      const ImVec2 size = deckwork::measure_text(text, deckwork::mono_font(9));
      ImVec2 mn = at;
      if (an == Anchor::CenterTop) mn.x -= size.x / 2 + 3.5f;
      else mn = ImVec2(at.x - size.x - 7, at.y - size.y / 2 - 1.5f);
      const ImVec2 mx(mn.x + size.x + 7, mn.y + size.y + 3);
      p.rect_filled(mn, mx, Rounding::all(2), col);
      p.text(ImVec2(mn.x + 3.5f, mn.y + 1.5f), Anchor::LeftTop, text, deckwork::mono_font(9), tc(t, 0));
    };
    if (st.drag->sideways) {
      // Dragging a dot sideways changes the length of the row that leads up to it, so the count
      // shown is that of the row before. The first dot has none before it and shows its own row.
      const std::size_t row = st.drag->dot.row == 0 ? 0 : st.drag->dot.row - 1;
      const uint32_t n = row < c.rows.size() ? song::row_frames(c.rows[row]) : 0;
      tag(ImVec2(f.fx(double(fr)), g.Min.y + 2), Anchor::CenterTop, std::to_string(n) + " frames", tc(t, 6));
    } else {
      // A value dragged out of the window keeps its line at the nearest edge, in the warning
      // colour, while the label still gives the real value.
      const bool inside = val >= st.lo && val <= st.hi;
      const Color32 col = inside ? tc(t, 6) : tc(t, 14);
      const float y = f.vy(double(std::clamp<int64_t>(val, st.lo, st.hi)));
      p.line(ImVec2(g.Min.x, y), ImVec2(g.Max.x, y), 1, col.times(0.55f));
      tag(ImVec2(st.plot.Min.x + deckwork::scaled(39), y), Anchor::RightCenter, value_text(c.range, val),
          col);
    }
  }
}

// The value bar left of a pulse or filter plot: what the chip holds now for the voices playing
// this curve, on the whole scale, with a bracket at the visible window.
void paint_value_bar(Frame& f, const ImRect& bar) {
  const deckwork::Theme& t = *f.in.theme;
  const Painter p = Painter::window(bar.Min, bar.Max);
  p.rect_filled(bar.Min, bar.Max, Rounding::all(2), tc(t, 2));
  std::vector<std::pair<int64_t, Color32>> entries;
  // The registers are read once for the whole bar, so the voices are shown from the same moment.
  const std::array<uint8_t, 25> regs = lib::sid_registers_now();
  for (const LiveSpot& s : f.live) {
    const uint8_t v = s.voice;
    // The pulse width takes 8 bits from one register and 4 from the next: 0x40 and 0x08 give
    // 0x840. The cutoff has 3 low bits in register 21 and 8 in register 22, and is scaled by 32 to
    // suit the curve's range: 3 and 64 give 96 + 16384 = 16480.
    const int64_t value = f.c.slot == 2 ? regs[7 * v + 2] | (regs[7 * v + 3] & 0x0F) << 8 : (regs[21] & 7) * 32 + regs[22] * 256;
    entries.emplace_back(value, f.in.voice_colours[v]);
  }
  // The SID has one filter shared by its voices, so several entries would show the same value side
  // by side; the last one stays.
  if (f.c.slot == 3 && entries.size() > 1) entries.erase(entries.begin(), entries.end() - 1);
  const double top = double(f.c.range.max) + 1;
  auto y_of = [&](double v) { return float(bar.Max.y - v / top * bar.GetHeight()); };
  // The playing voices share the bar's width equally, with 4 points kept at the right for the
  // bracket. Counting at least one entry avoids dividing by zero when nothing plays.
  const float left = bar.Min.x + 1, width = (bar.Max.x - 4 - left) / float(std::max<std::size_t>(entries.size(), 1));
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const float x0 = left + width * float(k), y = y_of(double(entries[k].first));
    p.rect_filled(ImVec2(x0, y), ImVec2(x0 + width, bar.Max.y), Rounding{}, entries[k].second.times(0.3f));
    p.line(ImVec2(x0, y), ImVec2(x0 + width, y), 1.5f, entries[k].second);
  }
  // The bar starts at zero, so the negative part of a window is left out of the bracket.
  float y0 = y_of(std::max(0, f.st.hi)), y1 = y_of(std::max(0, f.st.lo));
  // A very narrow window still gets a bracket 3 points high, centred on its true place.
  if (y1 - y0 < 3) y0 = (y0 + y1) / 2 - 1.5f, y1 = y0 + 3;
  const float x = bar.Max.x - 2;
  p.line(ImVec2(x, y0), ImVec2(x, y1), 1, tc(t, 10));
  p.line(ImVec2(x - 3, y0), ImVec2(x, y0), 1, tc(t, 10));
  p.line(ImVec2(x - 3, y1), ImVec2(x, y1), 1, tc(t, 10));
}

// ---- Gestures on dots

void remove_dots(Frame& f, const std::vector<std::size_t>& rows) {
  // The library does the removal and reports whether anything was done; if not, the pick and the
  // curve data stay as they are.
  const auto [done, joins] = lib::remove_curve_rows(f.c.instrument, f.c.slot, rows, f.in.relative);
  if (!done) return;
  // The picked row numbers belong to the rows before the removal and could point at other dots
  // afterwards.
  f.st.pick.dots.clear();
  show_joins(f, joins);
  f.reread();
}

// Fixes what stays the same for the whole drag: the axis, the window and the state that moves are
// measured from. plot_gestures calls run_drag straight after it, so the dot already moves on the
// first pass.
void start_drag(Frame& f, const deckwork::Response& r, DotRef dot, bool group) {
  CurveEditorState& st = f.st;
  const ImVec2 moved(r.pointer.x - r.press_origin.x, r.pointer.y - r.press_origin.y);
  // The first movement decides the axis for the whole drag. Equal movement both ways counts as
  // vertical.
  const bool sideways = std::abs(moved.y) < std::abs(moved.x);
  if (!group) {
    st.pick.dots.clear();
    // A vertical drag of the first dot on an unseeded curve that is empty or opens with a ramp
    // first asks the library for a start value. This comes before the rows are copied into d.base,
    // so the copy includes what the reread brought in.
    if (dot.row == 0 && !sideways && !f.c.seeded && (f.c.rows.empty() || song::is_ramp(f.c.rows.front())) &&
        lib::curve_start_value(f.c.instrument, f.c.slot))
      f.reread();
  }
  DotDrag d;
  d.dot = dot, d.sideways = sideways, d.fine = st.shift_latch;
  d.frames = st.view_frames, d.start = st.view_start, d.lo = st.lo, d.hi = st.hi;
  if (st.shift_latch) {
    const ImVec2 s = dot_screen(f, dot);
    // Sets the offset so that pointer plus offset is the dot's place plus an eighth of the
    // movement. A dot at x 100, pressed at 103 with the pointer now at 111, gets an offset of -10
    // and a target of 101.
    d.offset = ImVec2(s.x + moved.x / 8 - r.pointer.x, s.y + moved.y / 8 - r.pointer.y);
  }
  // In absolute mode each move is worked out from the rows as they were at the start, so dragging
  // back over neighbours brings them back. In relative mode a single dot has no base and edits the
  // current rows.
  if (!f.in.relative) d.base = f.c.rows, d.base_start = f.c.start_byte;
  if (group) {
    d.group = true;
    // The lane is copied out inside with_song and serves as the group's unchanging starting point.
    // Without a song, an empty lane takes its place.
    d.group_lane = lib::with_song([&](const Song* s) { return s ? s->lanes[f.c.lane] : Lane{}; });
    d.base_start = f.c.start_byte;
    for (DotRef p : st.pick.dots) d.group_pick.push_back({p.row, p.kind == DotKind::Landing});
    const auto [fr, v] = dot_point(f.c, dot);
    // Group moves are differences from the grabbed dot, so the other dots keep their distance from
    // it.
    d.grab_frame = fr, d.grab_value = v;
  }
  st.drag = d;
}

// Works out the target point from the pointer and the offset, turns it into a frame and a value,
// and sends one of them to the library's quiet edits. These leave the undo step to plot_gestures,
// which records one when the drag ends.
void run_drag(Frame& f, const deckwork::Response& r, bool first) {
  CurveEditorState& st = f.st;
  DotDrag& d = *st.drag;
  const ImGuiIO& io = ImGui::GetIO();
  // Shift pressed during a drag takes back 7/8 of each movement, so the dot goes at an eighth of
  // the pointer's speed without a leap. The first pass is left out because start_drag has already
  // scaled that movement.
  if (io.KeyShift && !first && (io.MouseDelta.x != 0 || io.MouseDelta.y != 0)) {
    d.offset.x -= io.MouseDelta.x * 7 / 8, d.offset.y -= io.MouseDelta.y * 7 / 8;
    // Stays set for the rest of the drag, so letting go of Shift does not snap the value back to
    // the quantum.
    d.fine = true;
  }
  d.moved = true;
  const ImVec2 target(r.pointer.x + d.offset.x, r.pointer.y + d.offset.y);
  const int64_t frame = frame_at(f, target.x);
  const int64_t value = value_at(f, target.y, d.fine);
  const uint8_t i = f.c.instrument, s = f.c.slot;
  const bool jump = d.dot.kind == DotKind::Landing;
  if (d.group) {
    // Only the drag's own axis gets a difference. Grabbed at 1024 with the pointer now at 1088, dv
    // is 64 and dt is 0.
    const int64_t dt = d.sideways ? frame - d.grab_frame : 0, dv = d.sideways ? 0 : value - d.grab_value;
    d.group_pick = lib::drag_curve_dots(i, s, d.group_lane, d.base_start, d.group_pick, dt, dv, f.in.relative);
    // The pick is rebuilt from the list the library returns, so the rings stay with the dots it
    // reports.
    st.pick.dots.clear();
    for (const Song::CurvePick& p : d.group_pick) st.pick.dots.push_back({p.dot, p.jump ? DotKind::Landing : DotKind::LineEnd});
  } else if (d.base) {
    lib::move_curve_dot_quietly(i, s, *d.base, d.base_start, d.dot.row, jump, d.sideways, frame, !d.sideways, value);
  } else if (d.sideways) {
    lib::set_curve_row_quietly(i, s, d.dot.row, jump, frame);
  } else {
    lib::set_curve_value_quietly(i, s, d.dot.row, jump, value);
  }
  f.reread();
  // Keeps the pick matched to the rows just changed. Otherwise the first pass after the drag would
  // see different rows and drop it.
  if (d.group) st.pick.rows = f.c.rows;
}

// Handles one pass of input in a fixed order: check the pick, delete, clicks, drag start or move,
// release, then the right button. Edits reread the curve at once, so later steps and the painting
// work with the new rows, while hot and strip_row were found before them.
void plot_gestures(Frame& f, const deckwork::Response& r, const std::optional<DotRef>& hot, std::optional<std::size_t> strip_row) {
  CurveEditorState& st = f.st;
  const ImGuiIO& io = ImGui::GetIO();
  const ImRect& g = st.graph;
  // The margin left of frame 0 belongs to the graph but not to the curve, so clicks there add
  // nothing.
  auto on_line = [&](ImVec2 p) { return g.Contains(p) && p.x > f.fx(-0.5); };
  // Shift and open menus are noted at the press, since a click is acted on later. A press made
  // while a menu is open stays blocked until the next press, so dismissing the menu does not also
  // edit the curve.
  if (io.MouseClicked[0]) st.shift_latch = io.KeyShift, st.menu_latch = st.menu.has_value() || st.table_menu.has_value();
  // A pick made on other rows, or another curve, goes.
  if (!st.drag && (st.pick.instrument != f.c.instrument || st.pick.slot != f.c.slot || st.pick.lane != f.c.lane ||
                   !song::same_rows(st.pick.rows, f.c.rows)))
    st.pick = Pick{{}, f.c.rows, f.c.instrument, f.c.slot, f.c.lane};
  // The delete action removes the pick.
  if (f.in.delete_pick && !st.pick.dots.empty() && !st.drag && !io.WantTextInput) {
    std::vector<std::size_t> rows;
    // A row picked by both its Landing and its LineEnd is listed twice.
    for (DotRef d : st.pick.dots) rows.push_back(d.row);
    remove_dots(f, rows);
  }
  if (!st.menu_latch) {
    // Tested before the single click, so the second click of a pair removes the dot and does not
    // toggle it in the pick as well.
    if (r.double_clicked) {
      if (hot) remove_dots(f, {hot->row});
    } else if (r.clicked) {
      // Without Shift the pick is emptied first, so the toggle below leaves just the clicked dot.
      // With Shift it adds the dot, or takes it out if it was already picked.
      if (!st.shift_latch) st.pick.dots.clear();
      if (hot) {
        auto it = std::find(st.pick.dots.begin(), st.pick.dots.end(), *hot);
        if (it == st.pick.dots.end()) st.pick.dots.push_back(*hot);
        else st.pick.dots.erase(it);
        st.pick.rows = f.c.rows;
      } else if (on_line(r.pointer)) {
        // Passes the frame after the one under the pointer, so a click at frame 10 sends 11. A
        // band too short to count does the same.
        lib::insert_curve_joint(f.c.instrument, f.c.slot, frame_at(f, r.pointer.x) + 1);
        f.reread();
      }
    }
    if (r.drag_started && r.drag_button == 0) {
      // Looks where the button went down, because the pointer has already moved by the time the
      // drag is reported.
      const std::optional<DotRef> at = dot_under(f, r.press_origin);
      if (!at && on_line(r.press_origin)) {
        if (!st.shift_latch) st.pick.dots.clear();
        st.band = Band{r.press_origin, r.pointer};
      } else if (at) {
        // The pick moves together when it holds at least two dots and the grabbed one is among
        // them. Grabbing any other dot moves that one alone and start_drag empties the pick.
        const bool group = st.pick.dots.size() >= 2 &&
                           std::find(st.pick.dots.begin(), st.pick.dots.end(), *at) != st.pick.dots.end();
        start_drag(f, r, *at, group);
        run_drag(f, r, true);
      }
    } else if (st.drag && r.dragged) {
      run_drag(f, r, false);
    }
  }
  if (st.band) st.band->to = r.pointer;
  // The raw button state is checked as well, so a drag or band still ends when its release was not
  // reported here.
  if (r.drag_stopped || (!io.MouseDown[0] && (st.drag || st.band))) {
    if (st.drag) {
      // Both flags are read before the reset destroys the drag.
      const bool moved = st.drag->moved, group = st.drag->group;
      st.drag.reset();
      if (moved) lib::record_undo_step(group ? "Move curve dots" : "Curve edit");
    }
    if (st.band) {
      const Band b = *std::exchange(st.band, std::nullopt);
      const float dx = b.to.x - b.from.x, dy = b.to.y - b.from.y;
      // A band no longer than the click distance is treated as a click and adds a joint, so a
      // slightly shaky click still works.
      if (dx * dx + dy * dy <= deckwork::kClickDistance * deckwork::kClickDistance) {
        lib::insert_curve_joint(f.c.instrument, f.c.slot, frame_at(f, b.from.x) + 1);
        f.reread();
      } else {
        const ImRect box(ImVec2(std::min(b.from.x, b.to.x), std::min(b.from.y, b.to.y)),
                         ImVec2(std::max(b.from.x, b.to.x), std::max(b.from.y, b.to.y)));
        std::vector<ImVec2> taken;
        for (DotRef d : candidates(f.c)) {
          const ImVec2 s = dot_screen(f, d);
          if (!box.Contains(s) || std::find(st.pick.dots.begin(), st.pick.dots.end(), d) != st.pick.dots.end()) continue;
          // Dots at exactly the same screen point are taken once. As candidates lists Landing
          // before LineEnd, the Landing is the one kept when a row's two dots coincide.
          if (std::any_of(taken.begin(), taken.end(), [&](ImVec2 q) { return q.x == s.x && q.y == s.y; })) continue;
          taken.push_back(s);
          st.pick.dots.push_back(d);
        }
        st.pick.rows = f.c.rows;
      }
    }
  }
  // Right-click: the strip's row, a dot, or the line.
  if (r.secondary_clicked) {
    MenuRequest q;
    q.instrument = f.c.instrument, q.slot = f.c.slot, q.lane = f.c.lane, q.opening = st.frame;
    std::optional<std::size_t> row;
    if (strip_row) {
      q.index = int64_t(*strip_row), q.source = 1, row = strip_row;
    } else if (hot) {
      q.index = int64_t(hot->row), q.kind = hot->kind, row = hot->row;
    } else if (on_line(r.pointer)) {
      q.on_line = true;
      q.index = frame_at(f, r.pointer.x);
      // Uses the live Shift key, because shift_latch is set by the left button and would be out of
      // date here.
      q.value = int32_t(value_at(f, r.pointer.y, io.KeyShift));
      // The result may be one past the last row when the click is in the repeats. That still opens
      // the menu, without a filter run.
      row = row_holding(f.c, q.index);
    }
    if (row) {
      q.filter_run = filter_run(f.c, *row);
      st.menu = q;
    }
  }
  if (r.hovered) deckwork::kit().cursor = hot ? deckwork::CursorShape::Grab : deckwork::CursorShape::Crosshair;
}

// ---- The strips under the graph

void row_strip(Frame& f, const Painter& p, const std::vector<float>& xs, const ImRect& strip) {
  const deckwork::Theme& t = *f.in.theme;
  const float m = strip.GetCenter().y;
  // xs holds the blocks' borders, so row k lies between xs[k] and xs[k + 1] and needs both to
  // exist.
  for (std::size_t k = 0; k < f.c.rows.size() && k + 1 < xs.size(); ++k) {
    const ImRect b(ImVec2(xs[k] + 1, strip.Min.y), ImVec2(xs[k + 1] - 1, strip.Max.y));
    record(f, "row " + std::to_string(k), b);
    p.rect_filled(b.Min, b.Max, Rounding::all(2), tc(t, 4));
    // The first matching entry gives the outline, so a row lit by two voices shows one colour.
    for (const auto& [row, colour] : f.lit)
      if (row == k) {
        p.rect_stroke(b.Min, b.Max, Rounding::all(2), 1, colour);
        break;
      }
    if (f.st.close_up.state != CloseUp::None && f.st.close_up.row == k) p.rect_stroke(b.Min, b.Max, Rounding::all(2), 1.5f, tc(t, 6));
    const CurveRow& row = f.c.rows[k];
    // A ramp is drawn by the sign of its step: rising, falling or flat. Any other row is a stem
    // with a dot on top.
    if (const CurveRamp* rp = std::get_if<CurveRamp>(&row)) {
      if (rp->d > 0) p.line(ImVec2(xs[k] + 6, strip.Max.y - 6), ImVec2(xs[k + 1] - 6, strip.Min.y + 6), 1.5f, tc(t, 13));
      else if (rp->d < 0) p.line(ImVec2(xs[k] + 6, strip.Min.y + 6), ImVec2(xs[k + 1] - 6, strip.Max.y - 6), 1.5f, tc(t, 14));
      else p.line(ImVec2(xs[k] + 6, m), ImVec2(xs[k + 1] - 6, m), 1.5f, tc(t, 10));
    } else {
      const float cx = (xs[k] + xs[k + 1]) / 2;
      p.line(ImVec2(cx, m + 6), ImVec2(cx, m - 6), 1.5f, tc(t, 6));
      p.circle_filled(ImVec2(cx, m - 6), 2.5f, tc(t, 6));
    }
    p.text(ImVec2(xs[k] + 3, strip.Min.y + 1), Anchor::LeftTop, std::to_string(k + 1), deckwork::mono_font(8), tc(t, 10));
    // A faint line ties the block to its dot, and is left out when the dot's frame is outside the
    // view.
    const auto [fr, v] = dot_point(f.c, {k, DotKind::Landing});
    if (fr >= f.st.view_start && fr <= f.st.view_start + f.st.view_frames)
      p.line(ImVec2(xs[k], strip.Min.y - 2), ImVec2(f.fx(double(fr)), f.vy(double(v)) + 5), 1, tc(t, 10).times(0.16f));
  }
}

// Lets the loop start be dragged between row starts and paints the track. It reads xs.front() and
// xs.back(), so at least one position is required.
void loop_strip(Frame& f, const Painter& p, const std::vector<float>& xs, const deckwork::Response& lr) {
  CurveEditorState& st = f.st;
  const deckwork::Theme& t = *f.in.theme;
  const std::size_t n = f.c.rows.size();
  if (lr.drag_started) st.loop_drag = true;
  if (st.loop_drag && n > 0) {
    // Picks the row start nearest the pointer; the end border is not a choice. With starts at 50,
    // 90 and 150 and the pointer at 125, the distances are 75, 35 and 25, so the third row is
    // taken.
    std::size_t best = 0;
    float best_d = 1e9f;
    for (std::size_t k = 0; k < n; ++k)
      if (std::abs(xs[k] - lr.pointer.x) < best_d) best_d = std::abs(xs[k] - lr.pointer.x), best = k;
    // Edits just when the row changes, so holding the handle still does not write on each pass.
    // The label goes to the caller through f.pending.
    if (best != f.c.loop_row) {
      set_curve_loop_quietly(f.c.instrument, f.c.slot, best);
      f.pending = "Set curve loop";
      f.reread();
    }
  }
  if (lr.drag_stopped || (st.loop_drag && !ImGui::GetIO().MouseDown[0])) st.loop_drag = false;
  if (lr.hovered || st.loop_drag) deckwork::kit().cursor = deckwork::CursorShape::ResizeHorizontal;
  const float y = st.plot.Max.y - 15;
  const float x0 = xs.front(), xl = xs[std::min(f.c.loop_row, xs.size() - 1)], xe = xs.back();
  p.line(ImVec2(st.graph.Min.x, y), ImVec2(st.graph.Max.x, y), 1, tc(t, 11));
  deckwork::paint_value_track(p, t, y, x0, xl, xe);
  for (float x : xs) p.circle_filled(ImVec2(x, y), 1.5f, tc(t, 10));
  for (const auto& [row, colour] : f.lit)
    if (row + 1 < xs.size()) p.line(ImVec2(xs[row], y - 5), ImVec2(xs[row + 1], y - 5), 2.5f, colour);
  p.line(ImVec2(x0, st.plot.Max.y - 20), ImVec2(x0, st.plot.Max.y - 10), 1.5f, f.c.loop_row == 0 ? tc(t, 13) : tc(t, 10));
  p.line(ImVec2(xe, st.plot.Max.y - 20), ImVec2(xe, st.plot.Max.y - 10), 1.5f, tc(t, 13));
  deckwork::paint_value_marks(p, xl, y, tc(t, 13), t, lr.hovered || st.loop_drag);
  record(f, "loop handle", ImRect(ImVec2(xl - 5.5f, y - 5.5f), ImVec2(xl + 5.5f, y + 5.5f)));
}


// ---- The close-up of one row, and the zoom between views

void open_close_up(Frame& f, std::size_t row) {
  CloseUp& c = f.st.close_up;
  const song::RowOffset& o = f.c.offsets[row];
  const int64_t a = o.first_frame, n = o.frames;
  // Half the row's length is shown on both sides, or 4 frames for short rows. A row of 20 frames
  // starting at 40 opens a view from 30 that is 40 wide.
  const int64_t g = n > 9 ? n / 2 : 4;
  // A ramp climbs from the frame before it, so that frame's value counts towards the value window.
  // A ramp on frames 40 to 59 takes in 21 values from frame 39.
  const bool early = song::is_ramp(f.c.rows[row]) && a > 0;
  c.state = CloseUp::Active;
  c.lane = f.c.lane, c.row = row;
  c.start = float(a - g), c.width = float(std::max<int64_t>(n, 1) + 2 * g);
  c.lit_first = std::size_t(early ? a - 1 : a);
  // A row with no frames still counts one value, so the window has something to fit.
  c.lit_count = std::size_t(n + ((n == 0 || early) ? 1 : 0));
  c.drawn = f.st.frame;
}

// Moves the close-up between None, Active and Leaving before the view is settled. It opens after a
// short rest on the strip, stays while the pointer is over the plot or a drag runs, and closes a
// moment after both end.
void decide_close_up(Frame& f, std::optional<std::size_t> strip_row, bool over_plot) {
  CurveEditorState& st = f.st;
  CloseUp& c = st.close_up;
  const double now = ImGui::GetTime();
  // Escape closes the close-up unless a menu or an edit is open. The latch then stops it from
  // opening again until the pointer leaves the strip's rows.
  if (st.escape && c.state != CloseUp::None && !st.menu && !st.table_menu && !st.edit)
    c.state = CloseUp::None, st.esc_latch = true;
  if (strip_row) {
    if (!st.strip_since) st.strip_since = now;
    const bool idle = !st.drag && !st.row_drag && !st.edit && !st.menu && !st.table_menu && !st.band;
    const bool open = c.state != CloseUp::None;
    // An open close-up follows the pointer to another row at once; the wait applies to opening the
    // first one.
    if (open && c.row != *strip_row && idle) open_close_up(f, *strip_row);
    else if (!open && idle && !st.esc_latch) {
      // The wait counts from entering the strip and not from reaching this row. A repaint is
      // requested meanwhile, as a resting pointer might cause none and the time would pass
      // unnoticed.
      if (now - *st.strip_since >= 0.15) open_close_up(f, *strip_row);
      else deckwork::kit().repaint = true;
    }
  } else {
    st.strip_since.reset();
    st.esc_latch = false;
  }
  if (c.state == CloseUp::None) return;
  // Rows can disappear and lanes can change under an open close-up, and the code after this reads
  // its row.
  if (c.lane != f.c.lane || c.row >= f.c.rows.size()) {
    c.state = CloseUp::None;
    return;
  }
  const bool busy = st.drag || st.row_drag || st.loop_drag || st.band;
  // Coming back during the 0.35 s of Leaving makes it Active again, and the countdown starts over
  // next time.
  if (busy || over_plot) c.state = CloseUp::Active;
  else if (c.state == CloseUp::Active) c.state = CloseUp::Leaving, c.leaving_since = now;
  else if (now - c.leaving_since > 0.35) c.state = CloseUp::None;
  if (c.state == CloseUp::Leaving) deckwork::kit().repaint = true;
}

void close_up_view(Frame& f) {
  CurveEditorState& st = f.st;
  const CloseUp& c = st.close_up;
  // Replaces the window from settle_view but leaves the PlotView alone, so the user's own view is
  // there when the close-up ends. During a drag the frozen window stays in force.
  if (c.state != CloseUp::None && !st.drag) {
    st.view_start = c.start, st.view_frames = c.width;
    std::vector<int32_t> lit;
    for (std::size_t k = c.lit_first; k < c.lit_first + c.lit_count && k < f.c.trace.values.size(); ++k)
      lit.push_back(f.c.trace.values[k]);
    std::tie(st.lo, st.hi) = value_range(lit, f.c.range, st.graph.GetHeight());
    st.close_up.drawn = st.frame;
  }
  // A close-up that opens, closes or moves zooms there over 0.2 s from the view drawn last frame.
  const uint8_t now_open = c.state != CloseUp::None ? 1 : 0;
  const DrawnView& last = st.last;
  const double now = ImGui::GetTime();
  // A zoom starts only if the editor was drawn on the pass just before, on the same lane.
  // Otherwise the last view has nothing to do with what is on screen now.
  if (last.frame + 1 == st.frame && last.shown == f.c.lane && last.close_up != 2 &&
      (last.close_up != now_open || (now_open && last.row != c.row)))
    st.anim = ViewAnim{true, last.start, last.frames, last.lo, last.hi, now};
  if (st.anim.active) {
    const double t = std::min((now - st.anim.since) / 0.2, 1.0);
    if (t >= 0.99999997) {
      st.anim.active = false;
    } else {
      // Eases in and out: the speed is zero at both ends, and halfway through the time it is
      // halfway there.
      const double e = t * t * (3 - 2 * t);
      const double V0 = std::max(double(st.anim.frames), 0.001), V1 = std::max(double(st.view_frames), 0.001);
      const double S0 = st.anim.start, S1 = st.view_start;
      // The width changes by a constant ratio and not a constant amount, which looks even to the
      // eye. Going from 400 to 100 frames, the halfway width is 200.
      const double k = std::pow(V1 / V0, e);
      double S = S0 + (S1 - S0) * e;
      if (std::abs(V0 - V1) > 1e-6 * std::max(V0, V1)) {
        // q is the frame that has the same screen position in both views, and the zoom turns
        // around it. From start 0 and width 400 to start 90 and width 100, q is 120; halfway the
        // start is 60, and q stays 30 % across. Nearly equal widths have no such frame, so the
        // start then moves in a straight line.
        const double q = (S1 * V0 - V1 * S0) / (V0 - V1);
        S = q - (q - S0) * k;
      }
      // The value window is zoomed in the same way, with spans of at least 1 so the ratio stays
      // defined.
      const double L0 = st.anim.lo, L1 = st.lo, W0 = std::max(1, st.anim.hi - st.anim.lo), W1 = std::max(1, st.hi - st.lo);
      const double kw = std::pow(W1 / W0, e);
      double L = L0 + (L1 - L0) * e;
      if (std::abs(W0 - W1) > 1e-6 * std::max(W0, W1)) {
        const double q = (L1 * W0 - W1 * L0) / (W0 - W1);
        L = q - (q - L0) * kw;
      }
      st.view_frames = float(V0 * k), st.view_start = float(S);
      st.lo = int32_t(std::lround(L)), st.hi = int32_t(std::lround(L + W0 * kw));
      deckwork::kit().repaint = true;
    }
  }
  // Stores the view after the animation step, so a close-up that closes while still opening turns
  // back from where it was on screen.
  st.last = DrawnView{f.c.lane, now_open, c.row, st.view_start, st.view_frames, st.lo, st.hi, st.frame};
}

void paint_close_up(Frame& f, const Painter& p) {
  if (f.st.close_up.state == CloseUp::None) return;
  const deckwork::Theme& t = *f.in.theme;
  const ImRect& g = f.st.graph;
  p.rect_stroke(ImVec2(g.Min.x - 2, g.Min.y - 2), ImVec2(g.Max.x + 2, g.Max.y + 2), Rounding::all(3), 1.5f, tc(t, 6));
  // Counts rows from 1, as the numbers on the row strip do.
  const std::string text = "close-up: row " + std::to_string(f.st.close_up.row + 1);
  const ImVec2 size = deckwork::measure_text(text, deckwork::prop_font(10));
  const ImVec2 at(g.Min.x + 4, g.Min.y + 4);
  p.rect_filled(at, ImVec2(at.x + size.x + 8, at.y + size.y + 4), Rounding::all(3), tc(t, 6));
  p.text(ImVec2(at.x + 4, at.y + 2), Anchor::LeftTop, text, deckwork::prop_font(10), tc(t, 8));
}

// ---- The frames view's link: the frame under the pointer published, the frames view's head drawn

void publish_frames_hover(Frame& f, const deckwork::Response& r, std::optional<std::size_t> strip_row) {
  const CurveData& c = f.c;
  if (strip_row) {
    // A block on the strip stands for a whole row, so no frame is given.
    f.st.hovered = CurveEditorState::Hover{c.lane, *strip_row, std::nullopt};
    return;
  }
  const ImRect& g = f.st.graph;
  if (!r.hovered || c.rows.empty() || !g.Contains(r.pointer) || r.pointer.x <= f.fx(-0.5)) return;
  int64_t m = frame_at(f, r.pointer.x);
  if (m >= int64_t(c.frames)) {
    const int64_t loop_first = c.offsets[c.loop_row].first_frame;
    // A point in the repeats is folded back into the loop. With 20 frames and a loop of 8 starting
    // at 12, frame 25 becomes 12 + 5 = 17. The max guards the remainder against a loop of no
    // frames.
    m = loop_first + (m - int64_t(c.frames)) % int64_t(std::max<std::size_t>(c.loop_frames, 1));
  }
  f.st.hovered = CurveEditorState::Hover{c.lane, row_holding(c, m), uint32_t(m)};
}

void paint_frames_head(Frame& f, const Painter& p, const std::vector<float>& xs, const ImRect& strip) {
  const std::optional<std::pair<uint16_t, uint32_t>>& head = f.in.frames_head;
  const CurveData& c = f.c;
  if (!head || head->first != c.lane || c.trace.values.empty()) return;
  // The head comes from another view and may lie past this curve's end, so it is held at the last
  // value.
  const std::size_t k = std::min<std::size_t>(head->second, c.trace.values.size() - 1);
  const Color32 col = tc(*f.in.theme, 6);
  const float x = f.fx(double(std::min<std::size_t>(k, c.frames - 1)));
  // Like the follow cursors, the head keeps to the graph: a close-up can leave its frame outside.
  const ImRect& g = f.st.graph;
  const Painter on_graph = p.clipped(ImVec2(g.Min.x - 3, g.Min.y - 3), ImVec2(g.Max.x + 3, g.Max.y + 3));
  on_graph.line(ImVec2(x, g.Min.y), ImVec2(x, g.Max.y), 1.5f, col);
  on_graph.circle_filled(ImVec2(x, f.vy(c.trace.values[k])), 3, col);
  record(f, "frames head", ImRect(ImVec2(x - 3, f.vy(c.trace.values[k]) - 3), ImVec2(x + 3, f.vy(c.trace.values[k]) + 3)));
  const std::size_t row = row_holding(c, int64_t(k));
  // Outlines the same row on the strip, provided the row has a block there.
  if (row + 1 < xs.size())
    p.rect_stroke(ImVec2(xs[row] + 1, strip.Min.y), ImVec2(xs[row + 1] - 1, strip.Max.y), Rounding::all(2), 1.5f, col);
}

}  // namespace

// One pass of the editor. The order matters: the close-up is decided, then the view is settled,
// then dots are looked up on screen, then gestures edit the curve, and painting comes last so it
// shows the edited curve in the settled view.
void draw_curve_editor(CurveEditorState& st, const CurveInputs& in, std::optional<std::string>& pending_label) {
  ++st.frame;
  // The results of the last pass are cleared before anything can return early, so a missing curve
  // does not leave old hovers or rectangles behind.
  st.rects.clear();
  st.status.reset();
  st.hover_dot.reset();
  st.hovered.reset();
  std::optional<CurveData> data = read_curve(in.instrument, in.slot);
  if (!data) {
    // Escape counts for one pass, so it is cleared on this way out as well as at the end.
    st.escape = false;
    return;
  }
  st.drawn_frame = ImGui::GetFrameCount();
  Frame f{st, in, std::move(*data), pending_label};
  check_view_key(f);
  ImGui::PushID("curve_editor");
  header_switches(f);
  ImGui::Dummy(ImVec2(1, 2));
  // Dims the editor when it cannot be edited. The pop near the end tests the same input, which
  // keeps the style stack balanced.
  if (!in.editable) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * 0.4f);
  // Layout: the table under the plot takes at most 45 % of the height.
  const float H = std::max(ImGui::GetContentRegionAvail().y, 300.0f);
  const float table_full = deckwork::scaled(float(f.c.rows.size() + 1) * 17 + 36);
  // With H = 600, ten rows and a text scale of 1, the full table needs 11 * 17 + 36 = 223, less
  // than the 270 allowed, and the plot gets 600 - 223 - 10 = 367.
  const float table_h = std::min(0.45f * H, table_full);
  const float plot_h = std::clamp(H - table_h - 10, 120.0f, 460.0f);
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImRect whole(at, ImVec2(at.x + width, at.y + plot_h));
  ImGui::ItemSize(whole.GetSize());
  const bool has_bar = in.slot == 2 || in.slot == 3;
  st.plot = has_bar ? ImRect(ImVec2(whole.Min.x + 20, whole.Min.y), whole.Max) : whole;
  // The gutter left of the graph holds the value labels; it grows with the text.
  st.graph = ImRect(ImVec2(st.plot.Min.x + deckwork::scaled(42), st.plot.Min.y + 10),
                    ImVec2(st.plot.Max.x - 8, st.plot.Max.y - 72));
  // The 72 points below the graph hold the tick labels, then this strip, then the loop track.
  // Changing one of these offsets means checking the others.
  const ImRect strip(ImVec2(st.graph.Min.x, st.plot.Max.y - 46), ImVec2(st.graph.Max.x, st.plot.Max.y - 26));
  const ImRect loop_sense(ImVec2(st.graph.Min.x, st.plot.Max.y - 27), ImVec2(st.graph.Max.x, st.plot.Max.y - 3));
  record(f, "plot", st.plot);
  record(f, "loop strip", loop_sense);
  const deckwork::Response lr = deckwork::interact(
      ImGui::GetID(("curveloop" + std::to_string(in.instrument) + "_" + std::to_string(in.slot)).c_str()), loop_sense,
      deckwork::Sense::Drag);
  // The area covers the value bar and the strips too, so r also reports a pointer over the row
  // strip.
  const deckwork::Response r = deckwork::interact(ImGui::GetID("curve_plot"), whole, deckwork::Sense::ClickAndDrag);
  const bool over = r.hovered || lr.hovered;
  record(f, "graph", st.graph);
  // Hover: the strip's row first, else a dot.
  std::vector<float> xs = row_block_positions(f.c.rows, st.graph.Min.x, st.graph.Max.x);
  std::optional<std::size_t> strip_row;
  if (r.hovered && strip.Contains(r.pointer))
    for (std::size_t k = 0; k + 1 < xs.size(); ++k)
      if (xs[k] <= r.pointer.x && r.pointer.x < xs[k + 1]) strip_row = k;
  decide_close_up(f, strip_row, over || whole.Contains(ImGui::GetIO().MousePos));
  // While a close-up is open, the wheel and pan are kept away from the user's view, which is
  // hidden then and would change unseen.
  settle_view(f, over && st.close_up.state == CloseUp::None, r);
  close_up_view(f);
  std::optional<DotRef> hot = st.drag ? std::optional<DotRef>(st.drag->dot) : std::nullopt;
  // Must follow close_up_view, since dots are matched by their place in the final window.
  if (!hot && r.hovered && !strip_row) hot = dot_under(f, r.pointer);
  plot_gestures(f, r, st.drag ? std::nullopt : hot, strip_row);
  // A drag may have started or ended in the gestures, so the highlighted dot is taken again.
  if (st.drag) hot = st.drag->dot;
  st.hover_dot = hot;
  // The gestures may have changed the rows, and the strips need borders that match the new ones.
  xs = row_block_positions(f.c.rows, st.graph.Min.x, st.graph.Max.x);
  const Painter base = Painter::window(whole.Min, whole.Max);
  base.rect_filled(st.plot.Min, st.plot.Max, Rounding::all(4), tc(*in.theme, 2));
  const Painter p = base.clipped(st.plot.Min, st.plot.Max);
  paint_plot(f, p, hot);
  paint_close_up(f, p);
  // Filled before the value bar is painted, which reads its voices from it.
  f.live = live_lane_spots(in.slot, f.c.lane, in.voice_instrument);
  paint_follow_cursors(f, p.clipped(ImVec2(st.graph.Min.x - 3, st.graph.Min.y - 3),
                                    ImVec2(st.graph.Max.x + 3, st.graph.Max.y + 3)));
  row_strip(f, p, xs, strip);
  loop_strip(f, p, xs, lr);
  if (has_bar) paint_value_bar(f, ImRect(whole.Min, ImVec2(whole.Min.x + 16, whole.Max.y)));
  paint_frames_head(f, p, xs, strip);
  publish_frames_hover(f, r, strip_row);
  // An edit under a hand-made view widens its value window to hold the new curve.
  if (f.edited && st.view.fit == ViewFit::ByHand && !st.drag && st.close_up.state == CloseUp::None && st.view.range) {
    const auto [lo, hi] = value_range(f.c.trace.values, f.c.range, st.graph.GetHeight());
    // The window grows but does not shrink: a window of 100 to 200 and a curve that needs 80 to
    // 150 give 80 to 200.
    st.view.range = std::pair<int32_t, int32_t>(std::min(lo, st.view.range->first), std::max(hi, st.view.range->second));
  }
  // A menu keeps row numbers and frames of the curve it was opened on, so it closes when another
  // curve is shown.
  if (st.menu && (st.menu->instrument != f.c.instrument || st.menu->slot != f.c.slot || st.menu->lane != f.c.lane)) st.menu.reset();
  if (st.menu && !draw_curve_menu(f, *st.menu)) st.menu.reset();
  ImGui::Dummy(ImVec2(1, 6));
  draw_row_table(f, table_full);
  if (st.table_menu && !draw_curve_menu(f, *st.table_menu)) st.table_menu.reset();
  if (!in.editable) ImGui::PopStyleVar();
  ImGui::PopID();
  st.escape = false;
}

}  // namespace curve
