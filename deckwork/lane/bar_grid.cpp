/*
 * Shows a row of integers as bars, one column per value, and turns pointer gestures on them into
 * events. BarGrid::show only reads the values: it returns the edits, and the caller has to apply
 * them and pass the result in the next frame. What must last between frames (a held column, handle
 * or line) lives in BarGridState, so one state belongs to one grid. Within a call, input is
 * settled first and drawing follows, using the edited values so that a change is seen at once. The
 * helpers in bar_grid do the arithmetic for columns, labels and grid lines.
 */
#include "deckwork/lane/bar_grid.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/lane/lane_paint.h"
#include "deckwork/safe_clamp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace deckwork {

namespace bar_grid {

// Converting a double outside the int32_t range is undefined, so it is pinned first: 1e12 gives
// 2147483647 and not-a-number gives 0. The cast drops the fraction, so callers round or floor
// beforehand.
int32_t saturate32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

// Positions beyond either end go to the nearest column: with left 10 and w 20, x 75 is column 3,
// or column 2 when n is 3. With n 0 the result is 0, which is no valid index.
size_t column_at(float x, float left, float w, size_t n) {
  const int32_t c = saturate32(std::floor(double(x - left) / double(w)));
  if (n == 0 || c < 0) return 0;
  return std::min(size_t(c), n - 1);
}

std::string value_text(bool hex, bool is_signed, int32_t v) {
  char buf[24];
  if (!hex) {
    std::snprintf(buf, sizeof buf, is_signed && v > 0 ? "+%d" : "%d", v);
  } else if (!is_signed) {
    std::snprintf(buf, sizeof buf, "$%02x", unsigned(v) & 0xFF);
  } else if (v == 0) {
    return "0";
  } else {
    // Widened before the sign is turned, since the lowest int32_t has no positive counterpart in
    // 32 bits. Signed hex is a sign and a magnitude: -10 reads -0A and 26 reads +1A.
    const int64_t m = v < 0 ? -int64_t(v) : int64_t(v);
    std::snprintf(buf, sizeof buf, "%c%02llX", v < 0 ? '-' : '+', static_cast<unsigned long long>(m));
  }
  return buf;
}

// Aims at about six steps over the span, rounded to 1, 2 or 5 times a power of ten; spans up to 16
// step by 1. For 255: 255 / 6 is 42.5, which is 4.25 tens, so the step is 50. In hex the nearest
// power of two is taken, here 64, as 50 is 14 from it and 18 from 32.
int32_t grid_step(float span, bool hex) {
  const int32_t c = saturate32(std::ceil(double(span)));
  int32_t step = 1;
  if (c >= 17) {
    const double r = std::max(double(c) / 6.0, 1.0);
    const double m = std::pow(10.0, std::floor(std::log10(r)));
    const double f = r / m;
    const double factor = f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10;
    step = saturate32(m * factor);
    if (step < 2) step = 1;
  }
  if (hex && step > 1) {
    int64_t lower = 1;
    while (lower * 2 <= step) lower *= 2;
    const int64_t upper = lower * 2;
    step = int32_t(step - lower <= upper - step ? lower : std::min<int64_t>(upper, 1 << 30));
  }
  return step;
}

std::vector<std::pair<int32_t, bool>> grid_lines(float lo, float hi, int32_t min, int32_t max,
                                                 bool hex, float u) {
  std::vector<std::pair<int32_t, bool>> out;
  const float span = hi - lo, s = std::max(span, 1.0f);
  const int64_t step = grid_step(span, hex);
  const bool partial = hi < float(max) || lo > float(min);
  const bool labelled = step >= 2 || partial;
  int64_t k = 1;
  if (partial) {
    const double d = std::ceil(12.0 * double(ui_scale()) / std::max(double(step) / double(s) * double(u), 1.0));
    k = std::max<int64_t>(int64_t(std::min(d, 1e9)), 1);
  }
  const double first = std::ceil(double(lo)), last = std::floor(double(hi));
  // Written as a negation so that not-a-number bounds also end here, as does a range with no whole
  // number inside.
  if (!(first <= last)) return out;
  int64_t q = int64_t(std::ceil(first / double(step)));
  for (int n = 0; n < 4096; ++n, ++q) {
    const int64_t v = q * step;
    if (double(v) > last) break;
    // A remainder that stays non-negative below zero: q -4 with k 3 gives 2, not -1. Counting from
    // zero rather than from the first visible line keeps labels on the same values while the view
    // pans.
    const int64_t rem = ((q % k) + k) % k;
    out.emplace_back(int32_t(v), labelled && rem == 0);
  }
  return out;
}

}  // namespace bar_grid

void rotated_text(const Painter& p, float x, float y, std::string_view text, FontId font,
                  Color32 colour, float a) {
  const ImVec2 ts = measure_text(text, font);
  const float cs = std::cos(a), sn = std::sin(a);
  // The painter is given the text's top left corner, so the turned half size is taken off to keep
  // the centre at x, y. For a 40 by 10 text at a quarter turn the corner is at x + 5, y - 20.
  const ImVec2 at(x - (cs * ts.x / 2 - sn * ts.y / 2), y - (sn * ts.x / 2 + cs * ts.y / 2));
  p.text_rotated(at, Anchor::LeftTop, a, text, font, colour);
}

void vertical_text(const Painter& p, float x, float y, std::string_view text, FontId font,
                   Color32 colour) {
  rotated_text(p, x, y, text, font, colour, 3.14159265f / 2);
}

namespace {

BarGridEvent set_value(size_t c, int32_t v) {
  BarGridEvent e;
  e.kind = BarGridEventKind::SetValue, e.column = c, e.value = v;
  return e;
}

}  // namespace

std::vector<BarGridEvent> BarGrid::show(BarGridState& st, const Theme& t,
                                        const std::vector<int32_t>& values,
                                        const std::vector<ColumnMark>& marks,
                                        const MarkStyle& style) const {
  std::vector<BarGridEvent> out;
  // The 14 extra points are the strip below B that holds the loop handles; tests of y against B
  // tell it from the bars.
  const Response r = area("bar_grid", ImVec2(0, st.height + 14), Sense::ClickAndDrag);
  if (r.disabled) {
    // A disabled grid only draws: a handle, column or line drag it held ends without its edit.
    st.handle_drag.reset();
    st.press_column.reset();
    st.line.reset();
  }
  const size_t n = values.size();
  // After the area, so an empty grid still takes its place in the layout, and before the column
  // width is divided by n.
  if (n == 0) return out;
  const ImGuiIO& io = ImGui::GetIO();
  Kit& kt = kit();
  const float L = r.rect.Min.x, T = r.rect.Min.y, R = r.rect.Max.x, B = T + st.height;
  float lo = float(min), hi = float(max);
  if (view) {
    lo = std::fmax(view->first, float(min));
    // Keeps the view at least one value high: a view of 20 to 20 is shown as 20 to 21.
    hi = std::fmax(std::fmin(view->second, float(max)), view->first + 1);
  }
  st.shown_lo = lo, st.shown_hi = hi;
  const float w = (R - L) / float(n);
  const float span = hi - lo, s = std::max(span, 1.0f);
  // Four points stay free above and below, so the lowest and highest values are not drawn on the
  // border.
  const float yb = B - 4, u = (B - 4) - (T + 4);
  auto y_of = [&](float v) { return yb - (v - lo) / s * u; };
  auto value_at = [&](float y) {
    // The inverse of y_of, but limited to the grid's full range and not to the view. With u 100
    // and a view of 0 to 50, a pointer 20 points above the top value gives 60 if max allows, so a
    // drag can leave the view.
    const int32_t v = bar_grid::saturate32(std::round(double(lo) + double(yb - y) / double(u) * double(s)));
    return safe_clamp(v, min, max);
  };
  auto col_at = [&](float x) { return bar_grid::column_at(x, L, w, n); };
  const bool is_signed = min < 0;
  const float base_v = is_signed ? 0.0f : float(min);
  // In a view that does not contain the base value, the bars grow from the nearer edge.
  const float base_y = safe_clamp(y_of(base_v), T, B);
  LoopSpan loop = loop_span.value_or(LoopSpan{});
  auto raw_handles = [&](const LoopSpan& ls) {
    // The end column is inclusive, so its handle sits on that column's right edge, at end + 1.
    const size_t e = std::min(n - 1, ls.end);
    const size_t l = safe_clamp(ls.loop, ls.start, e);
    return std::array<float, 3>{L + float(ls.start) * w, L + float(l) * w, L + float(e + 1) * w};
  };
  auto placed = [&](const LoopSpan& ls) {
    const auto h = raw_handles(ls);
    return place_track_handles(h[0], h[1], h[2], L, R);
  };
  const bool known = !r.disabled && ImGui::IsMousePosValid(&io.MousePos);
  const ImVec2 P = io.MousePos;

  // 1. Zoom or pan.
  if (view) {
    const float z = kt.input.zoom;
    if (r.hovered && known && P.y < B && io.KeyShift && z != 1.0f) {
      const float range = float(int64_t(max) - int64_t(min));
      // Zooming keeps the value under the pointer in place. With 0 to 100 shown and the pointer
      // halfway, a factor of 2 gives a span of 50 from 25 to 75. The span stops at 8 values, or at
      // the whole range if that is smaller.
      const float ns = safe_clamp(s / z, std::min(range, 8.0f), range);
      const float tt = safe_clamp((yb - P.y) / u, 0.0f, 1.0f);
      const float a = lo + s * tt;
      const float nl = safe_clamp(a - tt * ns, float(min), float(max) - ns);
      BarGridEvent e;
      e.kind = BarGridEventKind::SetView, e.lo = nl, e.hi = nl + ns;
      out.push_back(e);
    } else if (r.dragged && io.MouseDown[2]) {
      const float nl = safe_clamp(lo + io.MouseDelta.y / u * s, float(min), float(max) - s);
      BarGridEvent e;
      e.kind = BarGridEventKind::SetView, e.lo = nl, e.hi = nl + s;
      out.push_back(e);
      kt.cursor = CursorShape::Grabbing;
    }
  }
  // 2. A primary drag starting: a handle or a press column.
  if (r.drag_started && r.drag_button == 0 && io.MouseDown[0]) {
    // The press point is used because the pointer is already past the drag threshold and may be
    // over a neighbouring column.
    const ImVec2 Q = r.press_origin;
    std::optional<TrackHandle> h;
    if (Q.y >= B && loop_span) h = hit_track_handle(Q.x, placed(*loop_span));
    // The hit test uses the handles as placed for drawing, but the offset is taken from the true
    // column edge. Subtracting it during the drag keeps the loop from jumping when a handle is
    // grabbed off centre.
    if (h) st.handle_drag = std::pair{*h, Q.x - raw_handles(*loop_span)[size_t(*h)]};
    else if (Q.y < B) st.press_column = col_at(Q.x);
  }
  const bool drag_stopped = r.drag_stopped && r.drag_button == 0;
  // The column is let go before values are set, while the handle is kept until after its branch,
  // so the release frame still sends the final loop.
  if (drag_stopped) st.press_column.reset();
  // 4. Handle drag, or values by the primary button.
  std::optional<std::pair<size_t, int32_t>> active;
  std::optional<TrackHandle> active_handle;
  if (st.handle_drag) {
    kt.cursor = CursorShape::ResizeHorizontal;
    active_handle = st.handle_drag->first;
    if (loop_span && known) {
      // Rounds to the nearest column edge, 0 to n. An end handle at edge 5 means the last column
      // is 4, hence the c - 1 below, with edge 0 kept from wrapping around. Start stops at the
      // loop point, while the loop point pulls start along when moved left past it.
      const int32_t c0 = bar_grid::saturate32(std::round(double(P.x - st.handle_drag->second - L) / double(w)));
      const size_t c = size_t(safe_clamp<int64_t>(c0, 0, int64_t(n)));
      switch (st.handle_drag->first) {
        case TrackHandle::Start: loop.start = std::min(c, loop.loop); break;
        case TrackHandle::Loop:
          loop.loop = std::min(c, loop.end);
          loop.start = std::min(loop.start, loop.loop);
          break;
        case TrackHandle::End: loop.end = safe_clamp(c == 0 ? size_t(0) : c - 1, loop.loop, n - 1); break;
      }
      BarGridEvent e;
      e.kind = BarGridEventKind::SetLoop, e.loop = loop;
      out.push_back(e);
    }
  } else if (r.clicked && r.double_clicked) {
    // Has to precede the plain click branch, since a double click sets `clicked` too. The first
    // click of the pair has already set a value from the pointer; this one replaces it with the
    // default.
    if (known && P.y < B) {
      out.push_back(set_value(col_at(P.x), default_value));
      active = std::pair{col_at(P.x), default_value};
    }
  } else if (r.dragged && r.drag_button == 0 && io.MouseDown[0] && known) {
    // Without paint_across the drag stays on the column where it began, however far the pointer
    // moves sideways.
    const size_t c = st.paint_across ? col_at(P.x) : st.press_column.value_or(col_at(P.x));
    out.push_back(set_value(c, value_at(P.y)));
    active = std::pair{c, value_at(P.y)};
  } else if (r.clicked && known && P.y < B) {
    out.push_back(set_value(col_at(P.x), value_at(P.y)));
    active = std::pair{col_at(P.x), value_at(P.y)};
  }
  if (!active && st.press_column)
    active = std::pair{*st.press_column, *st.press_column < n ? values[*st.press_column] : 0};
  // 5. Line drag with the secondary button.
  bool line_drawn = false;
  std::vector<int32_t> working;
  if (io.MouseDown[1] && !r.disabled) {
    const ImVec2 o = io.MouseClickedPos[1];
    if (!st.line && o.x >= L && o.x <= R && o.y >= T && o.y <= r.rect.Max.y && o.y < B) {
      LineDraw ld;
      // The line is redrawn each frame from the values as they were at the press, so columns it no
      // longer crosses can return to what they held.
      ld.snapshot = values;
      ld.anchor_column = col_at(o.x), ld.anchor_value = value_at(o.y);
      ld.touched_first = ld.touched_last = ld.anchor_column;
      st.line = std::move(ld);
    }
    // The snapshot no longer fits the columns, so the line is dropped without LineDone. If the
    // button is still held, the next frame begins a new one from the same press point.
    if (st.line && st.line->snapshot.size() != n) {
      st.line.reset();
    } else if (st.line && known) {
      LineDraw& ld = *st.line;
      const size_t col = col_at(P.x);
      const int32_t v = value_at(P.y);
      // The starting height can still be adjusted until the pointer leaves the first column; after
      // that it stays at its last value.
      if (col == ld.anchor_column) ld.anchor_value = v;
      working = ld.snapshot;
      const size_t a = ld.anchor_column;
      const float av = float(ld.anchor_value);
      if (col == a) {
        // A separate case, because the interpolation below would divide by zero.
        working[a] = ld.anchor_value;
      } else {
        for (size_t i = std::min(a, col); i <= std::max(a, col); ++i) {
          // From column 2 at 10 to column 6 at 30, column 3 gets 10 + 1/4 * 20 = 15. Drawing
          // leftwards works alike, as both differences change sign.
          const float f = av + (float(i) - float(a)) / (float(col) - float(a)) * (float(v) - av);
          working[i] = bar_grid::saturate32(std::round(double(f)));
        }
      }
      // This range only grows. If the line reached column 8 and came back to 5, columns 6 to 8 are
      // still compared, and their snapshot values are sent back.
      ld.touched_first = std::min(ld.touched_first, std::min(a, col));
      ld.touched_last = std::max(ld.touched_last, std::max(a, col));
      for (size_t i = ld.touched_first; i <= ld.touched_last && i < n; ++i)
        if (working[i] != values[i]) out.push_back(set_value(i, working[i]));
      line_drawn = true;
      active = std::pair{col, v};
    }
  } else if (st.line) {
    // Sent once, in the first frame the button is found up, and marks the end of the run of
    // SetValue events.
    st.line.reset();
    BarGridEvent e;
    e.kind = BarGridEventKind::LineDone;
    out.push_back(e);
  }
  // 6. Hover feedback.
  if (!st.press_column && !st.handle_drag && !line_drawn && r.hovered && known) {
    if (P.y >= B && loop_span) {
      if (const auto h = hit_track_handle(P.x, placed(*loop_span))) {
        active_handle = h;
        kt.cursor = CursorShape::ResizeHorizontal;
      }
    } else if (P.y < B) {
      const size_t c = col_at(P.x);
      if (std::abs(P.y - y_of(float(values[c]))) <= 6) kt.cursor = CursorShape::ResizeVertical;
    }
  }
  const bool bubble = st.press_column.has_value() || line_drawn;
  if (drag_stopped) st.handle_drag.reset();

  // 8. Drawing.
  ImGuiWindow* win = ImGui::GetCurrentWindow();
  // Two clips: the grid itself is cut to its own area, while the value bubble uses the window's,
  // since it floats above the pointer and may rise past the grid's top.
  const Painter region = Painter::window(win->ClipRect.Min, win->ClipRect.Max);
  const Painter p = region.clipped(r.rect.Min, r.rect.Max);
  const std::vector<int32_t>& shown = line_drawn ? working : values;
  p.rect_filled(r.rect.Min, r.rect.Max, Rounding::all(3), t.inset);
  if (w >= 4)
    for (size_t i = 0; i <= n; ++i) p.line(ImVec2(L + float(i) * w, T), ImVec2(L + float(i) * w, B), 1, t.border);
  const FontId small = mono_font(9);
  for (const auto& [v, label] : bar_grid::grid_lines(lo, hi, min, max, hex, u)) {
    const float y = y_of(float(v));
    p.line(ImVec2(L, y), ImVec2(R, y), 1, is_signed && v == 0 ? t.border_hi : t.border);
    if (label) p.text(ImVec2(L + 2, y - 1), Anchor::LeftBottom, bar_grid::value_text(hex, is_signed, v), small, t.text_dim);
  }
  const float gap = std::min(0.15f * w, 1.5f);
  for (size_t i = 0; i < n; ++i) {
    const bool act = active && active->first == i;
    // The value being edited wins over the caller's, which does not have the new one yet in this
    // frame.
    const int32_t v = act ? active->second : shown[i];
    const float top_y = safe_clamp(y_of(float(v)), T, B);
    const Color32 c = act ? t.ok : t.accent;
    if (std::abs(top_y - base_y) >= 0.5f) {
      const ImVec2 a(L + float(i) * w + gap, std::min(top_y, base_y)), b(L + float(i + 1) * w - gap, std::max(top_y, base_y));
      p.rect_filled(a, b, Rounding::all(2), c.linear_times(0.22f));
      p.rect_stroke(a, b, Rounding::all(2), 1.5f, c);
    }
    if (w >= 22 && !(i < marks.size() && marks[i].hide_value)) {
      const float yv = y_of(float(v));
      // The number goes on the far side of the bar's tip, below it for bars hanging under the base
      // line, and is kept 7 points inside the grid.
      const float y = safe_clamp(yv > base_y ? yv + 8 : yv - 8, T + 7, B - 7);
      p.text(ImVec2(L + (float(i) + 0.5f) * w, y), Anchor::Center, bar_grid::value_text(hex, is_signed, v), small,
             act ? t.ok : t.text);
    }
  }
  for (size_t i = 0; i < std::min(n, marks.size()); ++i) {
    if (marks[i].shaded)
      paint_gradient_rect(p, ImRect(L + float(i) * w, T, L + float(i + 1) * w, B), Color32::premultiplied(0, 0, 0, 155),
                          Color32::premultiplied(0, 0, 0, 45));
    if (!marks[i].text.empty())
      rotated_text(p, L + (float(i) + 0.5f) * w, (T + B) / 2, marks[i].text, style.font, style.colour, style.angle);
  }
  if (loop_span) {
    const float y = B + 7;
    // Drawn from the dragged copy of the loop, so the handles follow the pointer without waiting
    // for the caller.
    const auto raw = raw_handles(loop);
    paint_value_track(p, t, y, raw[0], raw[1], raw[2]);
    const auto pl = placed(loop);
    paint_value_marks(p, pl[0], y, t.text_dim, t, active_handle == TrackHandle::Start);
    paint_value_marks(p, pl[2], y, t.ok, t, active_handle == TrackHandle::End);
    // Last of the three, so the loop mark lies on top where handles meet.
    paint_value_marks(p, pl[1], y, t.ok, t, active_handle == TrackHandle::Loop);
  }
  for (const PlayCursor& c : cursors) {
    const float x = L + c.position * w, tw = std::max(w, 24.0f);
    // Premultiplied colours need their channels scaled by the same 46/255 as the alpha: 255
    // becomes 46 and 128 becomes 23. The trail fades to nothing on its left over one column, or 24
    // points if columns are narrower.
    const auto tint = [](uint8_t ch) { return uint8_t(std::lround(float(ch) * 46.0f / 255.0f)); };
    const Color32 right = Color32::premultiplied(tint(c.colour.r), tint(c.colour.g), tint(c.colour.b), 46);
    const MeshVertex vs[4] = {{ImVec2(x - tw, T), Color32{}}, {ImVec2(x, T), right}, {ImVec2(x, B), right},
                              {ImVec2(x - tw, B), Color32{}}};
    const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    p.mesh({vs, idx});
    p.line(ImVec2(x, T), ImVec2(x, B), 2, c.colour);
  }
  if (bubble && active && known) {
    // During a line the bubble follows the pointer; otherwise it stays centred on the held column
    // and only its height follows.
    const float cx = line_drawn ? P.x : L + (float(active->first) + 0.5f) * w, cy = P.y - 16;
    region.rect_filled(ImVec2(cx - 17, cy - 9), ImVec2(cx + 17, cy + 9), Rounding::all(4), t.warn);
    region.text(ImVec2(cx, cy), Anchor::Center, bar_grid::value_text(hex, is_signed, active->second), mono_font(12),
                t.warn.lightened(0.9f));
  }
  if (bubble) kt.cursor = CursorShape::ResizeVertical;
  return out;
}

}  // namespace deckwork
