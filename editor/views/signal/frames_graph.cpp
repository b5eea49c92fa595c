// The frames Graph's drawing: the frame axis with zoom and scrolling, the ruler, the rows one
// under another, the gate and hover marks and the two text lines under the rows.
#include "views/signal/frames_graph.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace signal_view {

using deckwork::Anchor;
using deckwork::Color32;
using deckwork::Painter;
using deckwork::mono_font;
using deckwork::prop_font;
using deckwork::scaled;

namespace {

// The frame axis every row is drawn along.
struct Axis {
  // `scroll` counts frames and may be fractional; `left` and `right` are screen positions. `first`
  // and `last` are the drawn frames, both included.
  float width = 1, scroll = 0, left = 0, right = 0;
  size_t first = 0, last = 0;
  // Frame f's left edge. Callers pass f + 1 for its right edge and f + 0.5 for its middle: with
  // left 100, width 10 and scroll 2, frame 5 starts at 130.
  float x(double f) const { return left + width * float(f - scroll); }
};

struct RowBox {
  size_t row = 0;
  float top = 0, bottom = 0;
};

// The colours the rows use.
struct GraphColours {
  // draw_row fills these by position, so the order of the fields matters. `faded` dims all but the
  // gate colour.
  Color32 row, loop, lit, bar, level, text, dim, gate;
  GraphColours faded(float f) const {
    return {row.times(f), loop.times(f), lit.times(f), bar.times(f), level.times(f), text.times(f), dim.times(f), gate};
  }
};

// Writes the sign apart from the magnitude, so negative hex stays readable: -18 gives "-12" in hex
// and "-18" in decimal, while 12 gives "+0C" or "+12".
std::string signed_label(long v, bool hex) {
  char b[48];
  if (hex) std::snprintf(b, sizeof b, "%c%02lX", v < 0 ? '-' : '+', std::labs(v));
  else std::snprintf(b, sizeof b, "%+ld", v);
  return b;
}

// A negative value is written as 0, since %lX would print it as a huge unsigned number.
std::string hex_label(long v, int digits) {
  char b[48];
  std::snprintf(b, sizeof b, "%0*lX", digits, std::max(v, 0L));
  return b;
}

// A line through the level of each frame, broken where a frame has no level. A level held over
// several frames is one segment: repeated corner points would draw the line thicker there.
void level_line(const Painter& p, const Axis& ax, const std::vector<std::optional<float>>& ys, size_t first,
                float width, Color32 c) {
  std::vector<ImVec2> pts;
  // Draws the run gathered so far and starts a new one. Fewer than two points make no line.
  auto flush = [&] {
    if (pts.size() >= 2) p.polyline(pts, width, c, false);
    pts.clear();
  };
  // Drops a repeated point and stretches a flat run instead of adding to it. Levels 10, 10, 20 at
  // width 5 from x = 0 leave four points: (0,10), (10,10), (10,20), (15,20).
  auto add = [&](ImVec2 pt) {
    const size_t n = pts.size();
    if (n >= 1 && pts[n - 1].x == pt.x && pts[n - 1].y == pt.y) return;
    if (n >= 2 && pts[n - 2].y == pt.y && pts[n - 1].y == pt.y)
      pts[n - 1] = pt;
    else
      pts.push_back(pt);
  };
  for (size_t i = 0; i < ys.size(); ++i) {
    if (!ys[i]) {
      flush();
      continue;
    }
    const size_t f = first + i;
    add(ImVec2(ax.x(double(f)), *ys[i]));
    add(ImVec2(ax.x(double(f + 1)), *ys[i]));
  }
  // The last run has no gap after it to trigger the drawing.
  flush();
}

void dashed_rect(const Painter& p, ImVec2 a, ImVec2 b, Color32 c) {
  p.dashed_line(a, ImVec2(b.x, a.y), 1, c, 2, 2);
  p.dashed_line(ImVec2(b.x, a.y), b, 1, c, 2, 2);
  p.dashed_line(b, ImVec2(a.x, b.y), 1, c, 2, 2);
  p.dashed_line(ImVec2(a.x, b.y), a, 1, c, 2, 2);
}

// One lane row between its top and bottom.
void draw_row(const Painter& p, const Painter& plot, const GraphModel& g, const FrameRows& m, const Axis& ax,
              const RowBox& box, const GraphInputs& in, const std::vector<LaneSpan>& spans, float title_left,
              const deckwork::Theme& t) {
  const size_t row = box.row;
  const uint8_t kind = g.kinds[row];
  const size_t N = graph_frames(g, m);
  const float top = box.top, bottom = box.bottom, mid = (top + bottom) / 2;
  // The divider and title come before the early returns below, so a row with no program or no
  // playing step still shows its name.
  p.line(ImVec2(title_left, top), ImVec2(ax.right, top), 1, t.border);
  const bool open = in.open_lane == kind;
  p.text(ImVec2(title_left + 4, top + 7), Anchor::LeftCenter, kLaneNames[kind], prop_font(9.5f),
         open ? t.accent_hi : t.text);
  const std::optional<GraphLane>& lane = g.lanes[row];
  if (!lane) {
    p.text(ImVec2(ax.left + 4, mid), Anchor::LeftCenter, "no program", prop_font(9), t.text_dim);
    return;
  }
  if (spans.empty()) {
    p.text(ImVec2(ax.left + 4, mid), Anchor::LeftCenter, "does not play", prop_font(9), t.text_dim);
    return;
  }
  GraphColours c{t.widget, t.accent_alt.times(0.55f), t.highlight.times(0.45f), t.accent, t.accent_hi,
                 t.text,   t.text_dim,               t.ok};
  // When no frame of the note routes the voice through the filter, the row says so and is drawn
  // faint. The colours must be replaced here, before anything below uses them.
  if (kind == kLaneFilter && std::none_of(m.chip.begin(), m.chip.begin() + long(std::min(N, m.chip.size())),
                                          [](const FrameChip& fc) { return fc.routed != 0; })) {
    p.text(ImVec2(title_left + 4, top + 19), Anchor::LeftCenter, "not routed", prop_font(8), t.text_dim);
    c = c.faded(0.45f);
  }
  // Table rows of signed steps: their bars grow from a zero line rather than from the row's
  // bottom, and their labels carry a sign.
  const bool pitchlike = lane->table && (kind == kLanePitch || kind == kLaneArp);
  const bool hover_here = in.hovered_step && in.hovered_step->kind == kind && in.hovered_step->state != 2;

  // The value range.
  double lo = 0, hi = 255;
  bool zero_line = false, labels = false;
  long label_hi = 0, label_lo = 0;
  const std::vector<std::optional<int32_t>> values = lane_values(g, m, row, 0, N);
  if (pitchlike) {
    // Starting from -1 to 1 keeps zero inside the range, so the zero line and the bars' base are
    // always in the row.
    lo = -1, hi = 1;
    for (const LaneSpan& s : spans)
      if (const auto v = lane_value_at(g, m, row, size_t(s.first))) lo = std::min(lo, double(*v)), hi = std::max(hi, double(*v));
    // The chip's own pitch is drawn over this row, so it widens the range too. Frame 0 and frames
    // with frequency 0 are left out here just as they are when the line is drawn.
    if (kind == kLanePitch && N >= 2)
      for (size_t f = 1; f < N; ++f)
        if (m.chip[f].freq != 0) {
          const double st = chip_semitones(m.chip[f].freq, g.note_freq);
          lo = std::min(lo, st), hi = std::max(hi, st);
        }
    // At least 1 of padding, so the range cannot collapse. Values from -1 to 12 get 1.3 and become
    // -2.3 to 13.3, and the labels, taken after the padding, read +13 and -2.
    const double pad = std::max((hi - lo) * 0.1, 1.0);
    lo -= pad, hi += pad;
    zero_line = labels = true;
    label_hi = std::lround(hi), label_lo = std::lround(lo);
  } else if (!lane->table) {
    // The first value found seeds both ends, so the range fits the curve instead of being
    // stretched to include 0. Without any value the range is 0 to 1 and no labels are drawn.
    bool any = false;
    for (const auto& v : values)
      if (v) {
        lo = any ? std::min(lo, double(*v)) : *v, hi = any ? std::max(hi, double(*v)) : *v;
        any = true;
      }
    if (!any) lo = 0, hi = 1;
    if (kind == kLaneVibrato) {
      // Vibrato is centred on zero with a reach of at least 8, so a small swing does not fill the
      // row: values from -3 to 5 give -8 to 8.
      const double mag = std::max({std::abs(lo), std::abs(hi), 8.0});
      lo = -mag, hi = mag;
      zero_line = true;
    }
    // Taken before the padding, so the labels name the curve's real extremes.
    label_hi = std::lround(hi), label_lo = std::lround(lo);
    // A flat curve gets a padding of 1, which puts it at mid-height and keeps y_of from dividing
    // by zero.
    const double pad = hi > lo ? (hi - lo) * 0.1 : 1.0;
    lo -= pad, hi += pad;
    labels = any;
  }
  // Higher values lie higher, with 2 points kept free at both edges. For 0 to 255 in a row from
  // 100 to 140, 255 lands on 102 and 0 on 138.
  auto y_of = [&](double v) { return float(top + 2 + (hi - v) / (hi - lo) * double(bottom - top - 4)); };
  if (zero_line) plot.line(ImVec2(ax.left, y_of(0)), ImVec2(ax.right, y_of(0)), 1, t.border);
  if (labels) {
    auto text_of = [&](long v) {
      return pitchlike || kind == kLaneVibrato ? signed_label(v, pitchlike && g.hex) : hex_label(v, 3);
    };
    p.text(ImVec2(ax.left - 3, top + 5 + 4), Anchor::RightCenter, text_of(label_hi), mono_font(7.5f), t.text_dim);
    p.text(ImVec2(ax.left - 3, bottom - 5 - 4), Anchor::RightCenter, text_of(label_lo), mono_font(7.5f), t.text_dim);
  }
  const std::vector<bool> lit = in.hovered_step ? lit_frames(g, *in.hovered_step, 0, N) : std::vector<bool>(N, false);

  if (lane->table) {
    const float base = pitchlike ? y_of(0) : bottom;
    bool first_repeat = true;
    for (const LaneSpan& s : spans) {
      const bool is_first_repeat = s.repeat && first_repeat;
      // Cleared before the off-screen test below. Otherwise, with the first repeat scrolled out of
      // view, a later one would be marked as the loop.
      if (s.repeat) first_repeat = false;
      if (s.last < ax.first || s.first > ax.last) continue;
      // `last` is included in the span, hence the + 1. The point taken off each side leaves a gap
      // between neighbouring cells.
      const float x0 = ax.x(double(s.first)) + 1, x1 = ax.x(double(s.last + 1)) - 1, w = x1 - x0;
      // The whole cell is lit by the flag of its first frame.
      const bool span_lit = hover_here && s.first < lit.size() && lit[size_t(s.first)];
      plot.rect_filled(ImVec2(x0, top + 1), ImVec2(x1, bottom - 1), deckwork::Rounding::all(2),
                       span_lit ? c.lit : s.repeat ? c.loop : c.row);
      // A position past the table's data reads as 0.
      const uint8_t byte = s.position < lane->data.size() ? lane->data[s.position] : 0;
      if (kind == kLaneWaveform) {
        draw_waveform_glyphs(plot, ImRect(x0 + 3, top + 11, x1 - 3, bottom - 12), byte, c.text);
        if (w >= scaled(22))
          plot.text(ImVec2(x0 + 3, bottom - 6), Anchor::LeftCenter, hex_label(byte, 2), mono_font(8), c.text);
      } else if (const auto v = lane_value_at(g, m, row, size_t(s.first))) {
        const float level = y_of(*v);
        plot.rect_filled(ImVec2(x0 + 2, std::min(level, base)), ImVec2(x1 - 2, std::max(level, base)), {},
                         c.bar.times(span_lit ? 0.7f : 0.35f));
        plot.line(ImVec2(x0 + 2, level), ImVec2(x1 - 2, level), 1.5f, c.level);
        if (w >= scaled(24)) {
          const std::string txt =
              pitchlike ? pitch_step_text(byte, lane->fixed[s.position], g.hex) : hex_label(byte, 2);
          // The text goes above the level line, or below it when the level is so near the top that
          // it would run into the step number.
          const float ty = level > top + 19 ? level - 6 : level + 7;
          plot.text(ImVec2(x0 + 3, ty), Anchor::LeftCenter, txt, mono_font(8), c.text);
        }
        if (in.hovered_frame && *in.hovered_frame >= s.first && *in.hovered_frame <= s.last)
          plot.circle_filled(ImVec2(ax.x(double(*in.hovered_frame) + 0.5), level), 3, c.level);
      }
      // The step number counts from 1 at the lane's first position: position 5 with first 3 shows
      // 3. The test before it keeps the unsigned subtraction from wrapping.
      if (w >= scaled(12) && uint64_t(s.position) >= lane->first)
        plot.text(ImVec2(x0 + 3, top + 6), Anchor::LeftCenter, std::to_string(uint64_t(s.position) + 1 - lane->first),
                  prop_font(8), c.dim);
      if (is_first_repeat) {
        // x0 - 1 undoes the cell's gap, so the loop mark stands on the frame's true edge. In the
        // Waveform row the word sits higher, clear of the hex byte.
        plot.dashed_line(ImVec2(x0 - 1, top + 1), ImVec2(x0 - 1, bottom - 1), 1, c.text, 3, 3);
        if (w >= scaled(24))
          plot.text(ImVec2(x0 + 3, bottom - (kind == kLaneWaveform ? 16 : 6)), Anchor::LeftCenter, "loop",
                    prop_font(8), c.text);
      }
    }
  } else {
    // A curve: the value on each drawn frame, lit frames filled, a dot on the hovered one.
    for (const LaneSpan& s : spans)
      for (uint64_t f = std::max<uint64_t>(s.first, ax.first); f <= std::min<uint64_t>(s.last, ax.last); ++f)
        if (f < lit.size() && lit[size_t(f)])
          plot.rect_filled(ImVec2(ax.x(double(f)), top + 1), ImVec2(ax.x(double(f + 1)), bottom - 1), {}, c.lit);
    // ys[0] belongs to frame ax.first, which is why level_line is given that frame. Only drawn
    // frames are collected.
    std::vector<std::optional<float>> ys;
    for (size_t f = ax.first; f <= ax.last && f < values.size(); ++f)
      ys.push_back(values[f] ? std::optional<float>(y_of(*values[f])) : std::nullopt);
    level_line(plot, ax, ys, ax.first, 1.5f, c.level);
    if (in.hovered_frame && *in.hovered_frame < values.size() && values[size_t(*in.hovered_frame)])
      plot.circle_filled(ImVec2(ax.x(double(*in.hovered_frame) + 0.5), y_of(*values[size_t(*in.hovered_frame)])), 3,
                         c.level);
    if (kind == kLaneVibrato)
      for (size_t f = ax.first; f <= ax.last && f < g.lane_steps.size(); ++f) {
        const LaneStep& e = g.lane_steps[f][kind];
        // Marks each frame where this lane's program is at value index 0, so the starts of its
        // rounds can be seen along the curve.
        if (e.state == 1 && e.lane == lane->lane && e.value_index == 0)
          plot.line(ImVec2(ax.x(double(f)), top + 2), ImVec2(ax.x(double(f)), bottom - 2), 1, c.dim);
      }
  }

  if (kind == kLaneWaveform) {
    // A frame 0 that plays no step still sets the waveform: a dashed cell with its glyphs.
    if (ax.first == 0 && !m.chip.empty() && spans.front().first > 0) {
      // spans.front() is valid here, because a row without spans has already returned.
      const float x0 = ax.x(0) + 1, x1 = ax.x(1) - 1;
      dashed_rect(plot, ImVec2(x0, top + 1), ImVec2(x1, bottom - 1), c.dim);
      draw_waveform_glyphs(plot, ImRect(x0 + 3, top + 11, x1 - 3, bottom - 12), m.chip[0].control, c.text);
    }
    for (size_t f = ax.first; f <= ax.last && f < N; ++f)
      if (m.chip[f].control & 1)
        plot.line(ImVec2(ax.x(double(f)), bottom - 1), ImVec2(ax.x(double(f + 1)), bottom - 1), 2, c.gate);
  }
  if (kind == kLanePitch) {
    // The pitch the chip plays.
    std::vector<std::optional<float>> ys;
    // Starts at frame 1 even when frame 0 is visible: frame 0's pitch was not counted in the value
    // range and could fall outside the row.
    const size_t from = std::max<size_t>(ax.first, 1);
    // Frequency 0 has no pitch, so it becomes a gap that breaks the line.
    for (size_t f = from; f <= ax.last && f < N; ++f)
      ys.push_back(m.chip[f].freq ? std::optional<float>(y_of(chip_semitones(m.chip[f].freq, g.note_freq)))
                                  : std::nullopt);
    level_line(plot, ax, ys, from, 1, t.highlight);
  }
}

}  // namespace

void draw_waveform_glyphs(const Painter& p, const ImRect& r, uint8_t control, Color32 c) {
  // 16 and up means at least one of the four waveform bits is set. Each bit has its own quarter of
  // the height, 128 at the top and 16 at the bottom, so combined waveforms show several glyphs:
  // $51 draws the second and fourth.
  if (control >= 16) {
    const float band = r.GetHeight() / 4;
    const float w = std::min(r.GetWidth(), scaled(24)), h = std::min(band * 0.7f, scaled(8));
    // In a cell too small for a readable shape nothing is drawn.
    if (w < 3 || h < 2) return;
    static constexpr std::array<uint8_t, 4> bits{128, 64, 32, 16};
    for (size_t b = 0; b < 4; ++b) {
      if (!(control & bits[b])) continue;
      const float cy = r.Min.y + band * (float(b) + 0.5f), y0 = cy - h / 2, y1 = cy + h / 2, x0 = r.Min.x;
      std::vector<ImVec2> pts;
      switch (bits[b]) {
        case 16: pts = {{x0, y1}, {x0 + w / 2, y0}, {x0 + w, y1}}; break;
        case 32: pts = {{x0, y1}, {x0 + w * 0.8f, y0}, {x0 + w * 0.8f, y1}, {x0 + w, y1}}; break;
        case 64: pts = {{x0, y1}, {x0, y0}, {x0 + w / 2, y0}, {x0 + w / 2, y1}, {x0 + w, y1}}; break;
        default:
          // A fixed zigzag for noise: points 0, 3 and 6 are at the top, 1 and 5 at the bottom, 2
          // and 4 in the middle. Being computed from i, it looks the same on every paint.
          for (int i = 0; i <= 6; ++i) pts.push_back(ImVec2(x0 + w * float(i) / 6, (i * 5) % 3 == 0 ? y0 : i % 2 ? y1 : cy));
      }
      p.polyline(pts, 1, c, false);
    }
  } else if (control >= 8 && r.GetWidth() >= scaled(6)) {
    p.text(ImVec2(r.Min.x, (r.Min.y + r.Max.y) / 2), Anchor::LeftCenter, "T", mono_font(8), c);
  }
}

// Settles zoom and scroll first, then the row heights and the hover, and only then paints, since
// all drawing depends on the axis. Painting goes from back to front: frame shading, ruler, rows,
// the darkened release, the hover mark and the text lines.
GraphResult draw_frames_graph(GraphState& st, const GraphInputs& in, const deckwork::Theme& t) {
  GraphResult res;
  const FrameRows& m = *in.rows;
  const GraphModel& g = *in.model;
  const size_t N = graph_frames(g, m);
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // An empty note still takes up some height in the layout. Returning here also makes the N - 1
  // below valid.
  if (N == 0) {
    ImGui::Dummy(ImVec2(width, scaled(22)));
    return res;
  }
  const float H = std::max(in.height - 11, scaled(240));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const deckwork::Response area = deckwork::area("frames_graph", ImVec2(width, H), deckwork::Sense::ClickAndDrag);
  const ImRect R(at, ImVec2(at.x + width, at.y + H));
  const Painter p = Painter::window(R.Min, R.Max);
  const float title_w = scaled(58), header = scaled(16);
  Axis ax;
  ax.left = R.Min.x + title_w;
  ax.right = R.Max.x - 2;
  // The strip kept free at the bottom holds the two text lines.
  const float rows_top = R.Min.y + header, rows_bottom = R.Max.y - scaled(32);
  const float plot_w = std::max(ax.right - ax.left, 1.0f);

  // Frame width and scrolling.
  float w = std::clamp(plot_w / std::clamp(float(N), 8.0f, 48.0f), scaled(9), scaled(22));
  if (st.zoom > 0) w = st.zoom;
  deckwork::FrameInput& fi = deckwork::kit().input;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  if (area.hovered && fi.zoom != 1.0f) {
    const float nw = std::clamp(w * fi.zoom, 2.0f, std::max(2.0f, scaled(48)));
    // The frame position under the pointer, kept in place by the zoom. With scroll 10, width 10
    // and the pointer 100 points in, it is 20; doubling the width sets the scroll to 20 - 100 / 20
    // = 15.
    const float under = st.scroll + (mouse.x - ax.left) / w;
    st.zoom = nw;
    st.scroll = under - (mouse.x - ax.left) / nw;
    w = nw;
    // Sets the zoom input back to neutral, so it is not applied a second time.
    fi.zoom = 1.0f;
  }
  if (area.hovered) {
    // A sideways scroll wins; without one the vertical wheel moves along the frames.
    const float move = fi.scroll.x != 0 ? fi.scroll.x : fi.scroll.y;
    if (move != 0) {
      st.scroll -= move / w;
      fi.scroll = ImVec2(0, 0);  // used up: no enclosing area scrolls
    }
  }
  if (area.dragged) st.scroll -= area.drag_delta.x / w;
  const float visible = plot_w / w;
  // Clamped after zoom, wheel and drag, since each can push it out of range. With N = 40 and 24
  // frames visible the limit is 16; when all fit it is 0.
  st.scroll = std::clamp(st.scroll, 0.0f, std::max(float(N) - visible, 0.0f));
  ax.width = w;
  ax.scroll = st.scroll;
  ax.first = std::min(size_t(std::floor(st.scroll)), N - 1);
  // Rounded up so a frame cut by the right edge is drawn too; the clipped painter trims it.
  ax.last = std::min(size_t(std::ceil(st.scroll + visible)), N - 1);
  res.frame_width = w, res.plot_left = ax.left, res.plot_right = ax.right;
  res.rows_top = rows_top, res.rows_bottom = rows_bottom;
  res.first_drawn = ax.first, res.last_drawn = ax.last;

  // Rows and their heights.
  std::vector<std::vector<LaneSpan>> spans;
  std::vector<bool> has_spans;
  for (size_t r = 0; r < g.kinds.size(); ++r) {
    // One entry per row, empty or not, because spans and heights are both indexed by row.
    spans.push_back(lane_spans(g, r));
    has_spans.push_back(!spans.back().empty());
  }
  const std::vector<float> heights = graph_row_heights(g, has_spans, rows_bottom - rows_top, scaled(16));
  float y = rows_top;
  for (const float h : heights) {
    res.row_tops.push_back(y);
    y += h;
  }
  // One entry more than there are rows: the bottom of the last one, so row r always runs from
  // row_tops[r] to row_tops[r + 1].
  res.row_tops.push_back(y);

  // Hover and click.
  if (area.hovered && mouse.x >= ax.left && mouse.y < rows_bottom) {
    const double f = std::floor(st.scroll + (mouse.x - ax.left) / w);
    if (f >= 0 && f < double(N)) res.hovered_frame = uint64_t(f);
  }
  // The rows below draw their dots from in.hovered_frame, so when the pointer has moved to another
  // frame this paint shows the old one and another is asked for.
  if (res.hovered_frame != in.hovered_frame) res.repaint = true;
  // A click on a row's title counts as well. A row without a program opens nothing.
  if (area.clicked && mouse.y >= rows_top && mouse.y < rows_bottom)
    for (size_t r = 0; r < heights.size(); ++r)
      if (mouse.y >= res.row_tops[r] && mouse.y < res.row_tops[r + 1] && g.lanes[r]) res.open_lane = g.kinds[r];

  // The rows band under the rows: shaded odd frames, tick starts, lit frames.
  const Painter band = p.clipped(ImVec2(ax.left, rows_top), ImVec2(ax.right, rows_bottom));
  const std::vector<bool> lit =
      in.hovered_step ? lit_frames(g, *in.hovered_step, 0, N) : std::vector<bool>(N, false);
  for (size_t f = ax.first; f <= ax.last; ++f) {
    const float x0 = ax.x(double(f)), x1 = ax.x(double(f + 1));
    if (f % 2 == 1) band.rect_filled(ImVec2(x0, rows_top), ImVec2(x1, rows_bottom), {}, t.border.times(0.22f));
    if (f >= 1 && m.chip[f].tick != m.chip[f - 1].tick)
      band.line(ImVec2(x0, rows_top), ImVec2(x0, rows_bottom), 1, t.border);
    if (lit[f]) band.rect_filled(ImVec2(x0, rows_top), ImVec2(x1, rows_bottom), {}, t.highlight.times(0.18f));
  }

  // The header: the corner cell and the frame ruler.
  p.text(ImVec2(R.Min.x + 4, R.Min.y + header / 2), Anchor::LeftCenter, in.behind ? "..." : "frame", prop_font(9),
         t.text_dim);
  // Picks the smallest step whose marks stand at least scaled(26) apart: at 10 points a frame,
  // unscaled, 1 and 2 are too tight and 5 is taken. 1000 remains when none fits.
  size_t step = 1000;
  for (const size_t s : {1, 2, 5, 10, 20, 50, 100, 200, 500})
    if (float(s) * w >= scaled(26)) {
      step = s;
      break;
    }
  // Rounds the first drawn frame up to a multiple of the step: frame 7 with step 5 gives 10. The
  // marks thus stay on the same frames while scrolling.
  const size_t first_mark = (ax.first + step - 1) / step * step;
  // The gate-off frame's label sits in the ruler right of the gate line, after the gate frame's
  // own number where it has one; the other numbers it would cover are left out.
  const std::optional<size_t> gate = gate_off_frame(m);
  // Still true when the gate frame lies left of the view, because the release that follows must be
  // darkened. The line and label also need gx to be inside the plot.
  const bool gate_drawn = gate && *gate < N && *gate <= ax.last;
  const float gx = gate_drawn ? ax.x(double(*gate)) : 0;
  const bool gate_label = gate_drawn && gx >= ax.left;
  const ImVec2 gate_size = deckwork::measure_text("gate off", prop_font(8.5f));
  float gate_x0 = gx + 2;
  if (gate_label && *gate >= first_mark && *gate % step == 0)
    gate_x0 += deckwork::measure_text(std::to_string(*gate), mono_font(8)).x + 3;
  const float gate_x1 = gate_x0 + gate_size.x + 6;
  const Painter head = p.clipped(ImVec2(ax.left, R.Min.y), ImVec2(ax.right, rows_top));
  for (size_t f = first_mark; f <= ax.last; f += step) {
    const float x = ax.x(double(f));
    head.line(ImVec2(x, rows_top - 4), ImVec2(x, rows_top), 1, t.text_dim);
    const std::string num = std::to_string(f);
    const float nx1 = x + 2 + deckwork::measure_text(num, mono_font(8)).x;
    // The mark itself is already drawn; only the number is left out. The 3 points on both sides
    // keep a gap to the label.
    if (gate_label && f != *gate && nx1 > gate_x0 - 3 && x + 2 < gate_x1 + 3) continue;
    head.text(ImVec2(x + 2, R.Min.y + header / 2), Anchor::LeftCenter, num, mono_font(8), t.text_dim);
  }

  // The rows.
  for (size_t r = 0; r < heights.size(); ++r)
    draw_row(p, band, g, m, ax, RowBox{r, res.row_tops[r], res.row_tops[r + 1]}, in, spans[r], R.Min.x, t);

  // The gate-off frame and the hovered frame.
  if (gate_drawn) {
    // Laid over the finished rows, so everything from the gate frame on looks darker. The band's
    // clipping trims a gx left of the plot.
    band.rect_filled(ImVec2(gx, rows_top), ImVec2(ax.right, rows_bottom), {}, Color32::premultiplied(0, 0, 0, 60));
    if (gate_label) {
      p.line(ImVec2(gx, R.Min.y + 2), ImVec2(gx, rows_bottom), 1, t.ok);
      const ImVec2 b0(gate_x0, R.Min.y + header / 2 - gate_size.y / 2 - 1);
      p.rect_filled(b0, ImVec2(gate_x1, b0.y + gate_size.y + 2), deckwork::Rounding::all(2), t.header);
      p.text(ImVec2(b0.x + 3, R.Min.y + header / 2), Anchor::LeftCenter, "gate off", prop_font(8.5f), t.ok);
    }
  }
  // Drawn after the gate label, so the hovered frame's number stays on top where the two meet.
  if (res.hovered_frame) {
    const float hx = ax.x(double(*res.hovered_frame) + 0.5);
    p.line(ImVec2(hx, rows_top - 2), ImVec2(hx, rows_bottom), 1, t.accent_hi);
    const std::string num = std::to_string(*res.hovered_frame);
    const ImVec2 size = deckwork::measure_text(num, mono_font(8));
    const ImVec2 b0(hx - size.x / 2 - 3, R.Min.y + header / 2 - size.y / 2 - 1);
    p.rect_filled(b0, ImVec2(b0.x + size.x + 6, b0.y + size.y + 2), deckwork::Rounding::all(2), t.accent);
    p.text(ImVec2(hx, R.Min.y + header / 2), Anchor::Center, num, mono_font(8), t.text_strong);
  }

  // The two text lines.
  if (res.hovered_frame) {
    const size_t f = size_t(*res.hovered_frame);
    // Counted from the note's first frame, and held at 0 when the tick is not past it, as unsigned
    // subtraction would wrap.
    const uint32_t tick = m.chip[f].tick > m.chip[0].tick ? m.chip[f].tick - m.chip[0].tick : 0;
    const char* suffix = !gate ? "" : f == *gate ? ", where the gate falls" : f > *gate ? ", the release" : "";
    res.line1 = "frame " + std::to_string(f) + " of the note, tick " + std::to_string(tick) + suffix;
    for (size_t r = 0; r < g.kinds.size(); ++r)
      if (const auto txt = lane_frame_text(g, m, r, f)) res.line2 += (res.line2.empty() ? "" : "   ") + *txt;
  } else if (in.hovered_step && in.hovered_step->state != 2) {
    const auto row = std::find(g.kinds.begin(), g.kinds.end(), in.hovered_step->kind);
    if (row != g.kinds.end()) {
      const size_t rr = size_t(row - g.kinds.begin());
      // Joins lit frames into runs with both ends included: frames 0, 1, 2 and 5 become 0-2 and
      // 5-5.
      std::vector<std::pair<size_t, size_t>> ranges;
      for (size_t f = 0; f < N; ++f)
        if (lit[f]) {
          if (!ranges.empty() && ranges.back().second + 1 == f) ranges.back().second = f;
          else ranges.push_back({f, f});
        }
      const std::string name = kLaneNames[in.hovered_step->kind];
      if (ranges.empty()) {
        res.line1 = name + " plays this on no frame of the note";
      } else {
        std::string label;
        // The step is named from the first frame it plays on. If no label comes back, the line
        // gives the lane's name alone.
        if (const auto l = lane_step_label(g, m, rr, ranges[0].first))
          label = " " + std::string(l->word) + " " + std::to_string(l->number) + " (" + l->value + ")";
        std::string list;
        // Lists at most eight runs to keep the line short; beyond that the line ends with the
        // total number of runs.
        for (size_t i = 0; i < ranges.size() && i < 8; ++i) list += (i ? ", " : "") + range_label(ranges[i]);
        res.line1 = name + label + " plays on frames " + list +
                    (ranges.size() > 8 ? " ... " + std::to_string(ranges.size()) + " times" : "");
        // The other lanes' steps on the same frames. The hovered step's own row is skipped, as
        // line1 already covers it.
        for (size_t r = 0; r < g.kinds.size(); ++r)
          if (r != rr)
            if (const auto txt = lane_steps_text(g, m, r, ranges)) res.line2 += (res.line2.empty() ? "" : "   ") + *txt;
        // The prefix is added last, because the loop uses an empty line2 to tell whether a
        // separator is needed.
        if (!res.line2.empty()) res.line2 = "with it: " + res.line2;
      }
    }
  }
  if (!res.line1.empty())
    p.text(ImVec2(R.Min.x + 4, rows_bottom + scaled(9)), Anchor::LeftCenter, res.line1, prop_font(9.5f), t.text);
  if (!res.line2.empty())
    p.text(ImVec2(R.Min.x + 4, rows_bottom + scaled(23)), Anchor::LeftCenter, res.line2, prop_font(9), t.text_dim);
  return res;
}

}  // namespace signal_view
