// The clip lane's frame: layout, view gestures, the ruler, grid, rows and headers, the clips and
// their marks, then the gestures of headers, clips, lane rows and the ruler, each appending its
// events in the order it finds them.
#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/lane/clip_lane.h"
#include "deckwork/lane/lane_paint.h"
#include "deckwork/safe_clamp.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace deckwork {

namespace {

constexpr float kMinZoom = 0.05f, kMaxZoom = 240.0f;

bool held_all(MouseMods b, Mods m) {
  return (!b.shift || m.shift) && (!b.ctrl || m.command()) && (!b.alt || m.alt);
}

bool in_box(ImVec2 p, float x0, float y0, float x1, float y1) {
  return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
}

bool contains_incl(const ImRect& r, ImVec2 p) { return in_box(p, r.Min.x, r.Min.y, r.Max.x, r.Max.y); }

float dist(ImVec2 a, ImVec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Each channel moved halfway from a towards b, rounded; opaque.
Color32 halfway(Color32 a, Color32 b) {
  auto h = [](uint8_t x, uint8_t y) { return uint8_t(std::lround((float(x) + float(y)) * 0.5f)); };
  return Color32::rgb(h(a.r, b.r), h(a.g, b.g), h(a.b, b.b));
}

bool has(const std::vector<uint64_t>* list, uint64_t v) {
  return list && std::find(list->begin(), list->end(), v) != list->end();
}

ClipLaneEvent ev(ClipLaneEventKind k) {
  ClipLaneEvent e;
  e.kind = k;
  return e;
}

}  // namespace

namespace clip_lane {

void paint_toggle(const Painter& p, const ImRect& rect, std::optional<ImVec2> hover,
                  const Theme& t, std::string_view letter, bool on, Color32 on_colour) {
  const Color32 fill = on ? on_colour : (hover && contains_incl(rect, *hover)) ? t.widget_hover : t.widget;
  p.rect_filled(rect.Min, rect.Max, Rounding::all(3), fill);
  p.rect_stroke(rect.Min, rect.Max, Rounding::all(3), 1, t.border);
  p.text(rect.GetCenter(), Anchor::Center, letter, prop_font(11), on ? t.text_strong : t.text_dim);
}

RulerTick ruler_tick_style(const Theme& t, int64_t tick, uint32_t beat_ticks, uint32_t bar_ticks) {
  const int64_t bar = std::max<int64_t>(bar_ticks, 1), beat = std::max<int64_t>(beat_ticks, 1);
  if (tick % bar == 0) return {1.0f, t.text_dim};
  if (tick % beat == 0) return {0.45f, halfway(t.border_hi, t.text_dim)};
  return {0.25f, t.border_hi};
}

Color32 grid_line_colour(const Theme& t, int64_t tick, uint32_t beat_ticks, uint32_t bar_ticks) {
  const int64_t bar = std::max<int64_t>(bar_ticks, 1);
  if (tick % bar == 0) return t.border_hi;
  if (beat_ticks >= 2 && tick % int64_t(beat_ticks) == 0) return halfway(t.border, t.border_hi);
  return t.border;
}

std::pair<ImRect, ImRect> banner_rects(const ImRect& h) {
  const float s = ui_scale();
  const float split = h.Max.y - 5 - 15 * s;
  return {ImRect(h.Min.x, h.Min.y, h.Max.x, split),
          ImRect(h.Min.x + 6, split, h.Max.x - 6, h.Max.y - 5)};
}

void paint_fold_arrow(const Painter& p, const ImRect& r, Color32 c, bool collapsed) {
  const ImVec2 m = r.GetCenter();
  if (collapsed) {
    const ImVec2 pts[3] = {{m.x - 2.1f, m.y - 3.5f}, {m.x + 2.8f, m.y}, {m.x - 2.1f, m.y + 3.5f}};
    p.convex_fill(pts, c);
  } else {
    const ImVec2 pts[3] = {{m.x - 3.5f, m.y - 2.1f}, {m.x + 3.5f, m.y - 2.1f}, {m.x, m.y + 2.8f}};
    p.convex_fill(pts, c);
  }
}

}  // namespace clip_lane

size_t ClipLane::row_at(const std::vector<float>& off, float lanes_top, size_t count, float y) {
  if (count == 0) return 0;
  const float rel = y - lanes_top;
  // The last row whose top offset is at or below rel.
  const auto it = std::upper_bound(off.begin(), off.begin() + ptrdiff_t(count), rel);
  const size_t i = it == off.begin() ? 0 : size_t(it - off.begin()) - 1;
  return std::min(i, count - 1);
}

ImRect ClipLane::clip_rect(const std::vector<float>& off, ImVec2 lanes, const LaneClip& c) const {
  if (off.size() < 2) return ImRect(tick_to_x(lanes.x, c.start), lanes.y, tick_to_x(lanes.x, c.start + c.length), lanes.y);
  const size_t i = size_t(std::min<uint64_t>(c.row, off.size() >= 2 ? off.size() - 2 : 0));
  return ImRect(tick_to_x(lanes.x, c.start), lanes.y + off[i] + 2,
                tick_to_x(lanes.x, c.start + c.length), lanes.y + off[i + 1] - 2);
}

ClipHit ClipLane::clip_at(const std::vector<LaneClip>& clips, const std::vector<LaneRow>& rows,
                          const std::vector<float>& off, ImVec2 lanes, ImVec2 p) const {
  for (size_t k = clips.size(); k-- > 0;) {
    const LaneClip& c = clips[k];
    if (c.ghost || c.row >= rows.size() || rows[size_t(c.row)].lane) continue;
    const ImRect r = clip_rect(off, lanes, c);
    if (!contains_incl(r, p)) continue;
    const uint8_t zone = p.x - r.Min.x <= 8 ? 1 : r.Max.x - p.x <= 8 ? 2 : 0;
    return {zone, k};
  }
  return {};
}

ImRect ClipLane::scroll_thumb(const ImRect& track, double s, double v, double total) {
  const double T = std::max(total, 1e-9);
  const float tw = track.GetWidth();
  float a = track.Min.x + float(s / T) * tw, b = track.Min.x + float((s + v) / T) * tw;
  const float grow = std::max(std::min(tw, 16.0f) - (b - a), 0.0f) * 0.5f;
  a -= grow, b += grow;
  const float right = std::max(track.Min.x - a, 0.0f);
  a += right, b += right;
  const float left = std::max(b - track.Max.x, 0.0f);
  a -= left, b -= left;
  return ImRect(a, track.Min.y, b, track.Max.y);
}

uint8_t ClipLane::thumb_hit(const ImRect& th, float x) {
  const float c = std::min(th.GetWidth() / 3, 5.0f);
  if (th.Min.x - 3 <= x && x <= th.Min.x + c) return 1;
  if (th.Max.x - c <= x && x <= th.Max.x + 3) return 0;
  return 2;
}

ClipLaneEvent ClipLane::lane_pointer_event(size_t row, const ImRect& rr, float lanes_left, ImVec2 p,
                                           uint8_t phase) const {
  ClipLaneEvent e = ev(ClipLaneEventKind::LanePointer);
  e.phase = phase;
  const float h = rr.GetHeight();
  e.value = safe_clamp((p.y - rr.Min.y) / std::max(h, 1.0f), 0.0f, 1.0f);
  if (std::isnan(e.value)) e.value = 0;
  e.row_height = h;
  e.row = row;
  const double raw = x_to_tick(lanes_left, p.x);
  e.tick = snap > 0 ? std::round(raw / snap) * snap : raw;
  e.tick2 = raw;
  return e;
}

std::vector<ClipLaneEvent> ClipLane::show(const Theme& t, const ClipLaneArgs& args) {
  static const std::vector<LaneRow> no_rows;
  static const std::vector<LaneClip> no_clips;
  static const std::vector<double> no_playheads;
  const std::vector<LaneRow>& rows = args.rows ? *args.rows : no_rows;
  const std::vector<LaneClip>& clips = args.clips ? *args.clips : no_clips;
  const std::vector<double>& playheads = args.playheads ? *args.playheads : no_playheads;
  std::vector<ClipLaneEvent> out;
  auto emit = [&](ClipLaneEvent e) { out.push_back(e); };

  // 1. Layout.
  const Response r = area("clip_lane", ImVec2(0, 0), Sense::ClickAndDrag);
  if (r.disabled) {
    // A disabled lane only draws: every gesture it held ends without its edit.
    cancel_drag();
    zoom_drag = lane_press = range_moved = panning = scrubbing = false;
    resize_row.reset();
    range_drag = 2, locator_drag = -1, scroll_drag = 2;
  }
  const ImGuiIO& io = ImGui::GetIO();
  Kit& k = kit();
  const float left = r.rect.Min.x, top = r.rect.Min.y, right = r.rect.Max.x, bottom = r.rect.Max.y;
  const float lanes_left = left + header_width, lanes_right = right - side_width;
  const float ruler_top = top + strip_height, lanes_top = ruler_top + ruler_height;
  const float ruler_mid = (ruler_top + lanes_top) * 0.5f;
  const float rows_bottom = std::max(bottom - std::max(scrollbar_height, 0.0f), lanes_top);
  const float w = std::max(lanes_right - lanes_left, 1.0f);
  const ImVec2 lanes(lanes_left, lanes_top);
  const bool known = !r.disabled && ImGui::IsMousePosValid(&io.MousePos);
  const ImVec2 P = io.MousePos;
  const Mods mods{io.KeyCtrl, io.KeyShift, io.KeyAlt, io.KeySuper};
  const bool held_on_widget = k.gesture.id == r.id && k.gesture.button >= 0 &&
                              io.MouseDown[k.gesture.button];
  const bool pressed_on_top = r.hovered && io.MouseClicked[0];
  const ImVec2 press = io.MouseClickedPos[0];
  const ImRect track(lanes_left + 1, rows_bottom + 1, lanes_right - 2, bottom - 1);
  auto in_lanes = [&](ImVec2 p) { return in_box(p, lanes_left, lanes_top, lanes_right, rows_bottom); };
  auto on_ruler = [&](ImVec2 p) { return p.x >= lanes_left && p.x <= right && p.y >= ruler_top && p.y < lanes_top; };
  auto in_strip = [&](ImVec2 p) { return p.x >= lanes_left && p.x <= right && p.y >= top && p.y < ruler_top; };
  auto in_track = [&](ImVec2 p) { return scrollbar_height > 0 && contains_incl(track, p); };
  auto on_snap = [&](double tick) { return snap > 0 ? std::round(tick / snap) * snap : tick; };
  auto tick_at = [&](float x) { return x_to_tick(lanes_left, x); };
  auto x_of = [&](double tick) { return tick_to_x(lanes_left, tick); };

  // 2. Wheel, pinch and middle-button pan.
  if (r.hovered && known && (in_lanes(P) || on_ruler(P) || in_track(P))) {
    const float z = k.input.zoom;
    if (z != 1.0f && mods.shift) {
      const float ceiling = std::max(scaled(12), max_row_height ? *max_row_height : scaled(160));
      row_height = safe_clamp(row_height * z, scaled(12), ceiling);
    } else if (z != 1.0f) {
      const float p = P.x - lanes_left, old = px_per_tick;
      const float n = safe_clamp(px_per_tick * z, kMinZoom, kMaxZoom);
      scroll_tick += double(p) / double(old) - double(p) / double(n);
      px_per_tick = n;
    } else {
      const float d = k.input.scroll.x != 0 ? k.input.scroll.x : k.input.scroll.y;
      scroll_tick -= double(d) / double(px_per_tick);
    }
    scroll_tick = std::max(scroll_tick, 0.0);
  }
  if (io.MouseDown[2]) {
    if (!panning && known && r.rect.Contains(P) && r.hovered) panning = true;
    if (panning) {
      scroll_tick = std::max(scroll_tick - double(io.MouseDelta.x) / double(px_per_tick), 0.0);
      k.cursor = CursorShape::Grabbing;
    }
  } else {
    panning = false;
  }

  // 3. Content extent.
  double extent = 0;
  for (const LaneClip& c : clips)
    if (!c.ghost) extent = std::max(extent, c.start + c.length);

  // 4. Scrollbar, then following.
  double v = double(w) / double(px_per_tick);
  if (scrollbar_height > 0) {
    if (!io.MouseDown[0]) {
      scroll_drag = 2;
    } else {
      if (pressed_on_top && contains_incl(track, press) && scroll_drag == 2) {
        const double T = std::max(extent, scroll_tick + v);
        const ImRect th = scroll_thumb(track, scroll_tick, v, T);
        const uint8_t hit = thumb_hit(th, press.x);
        scroll_ticks_per_point = T / std::max(double(track.GetWidth()), 1.0);
        scroll_edge = hit;
        scroll_press_x = press.x;
        if (hit == 2) {
          if (!(press.x >= th.Min.x && press.x <= th.Max.x))
            scroll_tick = std::max(double(press.x - track.Min.x) * scroll_ticks_per_point - v / 2, 0.0);
          scroll_from = scroll_tick;
          scroll_to = std::max(std::max(extent, v + scroll_from) - v, 0.0);
          scroll_drag = 0;
        } else if (hit == 1) {
          scroll_from = scroll_tick, scroll_to = scroll_tick + v, scroll_drag = 1;
        } else {
          scroll_from = scroll_tick + v, scroll_to = scroll_tick, scroll_drag = 1;
        }
      }
      if (scroll_drag != 2 && known) {
        const double m = scroll_from + scroll_ticks_per_point * double(P.x - scroll_press_x);
        const double wd = double(w);
        if (scroll_edge == 2) {
          scroll_tick = safe_clamp(m, 0.0, scroll_to);
        } else if (scroll_edge == 1) {
          const double F = scroll_to;
          const double s = safe_clamp(m, std::max(F - wd / kMinZoom, 0.0), std::max(F - wd / kMaxZoom, 0.0));
          px_per_tick = float(safe_clamp(wd / std::max(F - s, wd / kMaxZoom), double(kMinZoom), double(kMaxZoom)));
          scroll_tick = s;
        } else {
          const double S = scroll_to;
          const double e = safe_clamp(m, S + wd / kMaxZoom, S + wd / kMinZoom);
          px_per_tick = float(safe_clamp(wd / (e - S), double(kMinZoom), double(kMaxZoom)));
        }
        v = wd / double(px_per_tick);
      }
    }
  }
  if (args.follow && scroll_drag == 2 && v > 0) {
    const double p = *args.follow;
    const double margin = std::min(std::max(double(bar_ticks), 1.0), v / 4);
    if (p < scroll_tick || p > scroll_tick + v - margin) scroll_tick = std::max(p - margin, 0.0);
  }

  // 5. Row offsets.
  const std::vector<float> off = row_offsets(rows);
  const float content_bottom = std::min(lanes_top + off.back(), rows_bottom);
  auto valid_clip_row = [&](const LaneClip& c) { return c.row < rows.size() && !rows[size_t(c.row)].lane; };
  auto row_top = [&](size_t i) { return lanes_top + off[i]; };
  auto row_bot = [&](size_t i) { return lanes_top + off[i + 1]; };
  auto row_is_lane = [&](size_t i) { return i < rows.size() && rows[i].lane; };
  auto row_under = [&](float y) { return row_at(off, lanes_top, rows.size(), y); };

  // 6. Background, ruler, locators, record range, grid and bar numbers.
  ImGuiWindow* win = ImGui::GetCurrentWindow();
  const Painter base = Painter::window(r.rect.Min, r.rect.Max).clipped(win->ClipRect.Min, win->ClipRect.Max);
  const Painter lp = base.clipped(ImVec2(lanes_left, lanes_top), ImVec2(lanes_right, rows_bottom));
  base.rect_filled(r.rect.Min, r.rect.Max, Rounding::all(4), t.inset);
  base.rect_filled(ImVec2(lanes_left, ruler_top), ImVec2(right, lanes_top), {}, t.header);
  base.rect_filled(ImVec2(left, ruler_top), ImVec2(lanes_left, lanes_top), {}, t.header);
  if (!corner_label.empty())
    base.text(ImVec2(left + 12, ruler_mid), Anchor::LeftCenter, corner_label, prop_font(14), t.text);
  base.line(ImVec2(left, lanes_top), ImVec2(right, lanes_top), 1, t.border_hi);
  std::array<double, 3> loc = args.locators;
  paint_locators(base, t, ImRect(lanes_left, ruler_top, right, lanes_top), lanes_left, right,
                 x_of(loc[0]), x_of(loc[1]), x_of(loc[2]), args.loop_on);
  if (args.record_range) {
    ImRect rr = strip_rect(ImVec2(left, top), args.record_range->first, args.record_range->second);
    rr.Min.x = std::max(rr.Min.x, lanes_left), rr.Max.x = std::min(rr.Max.x, right);
    if (rr.Max.x > rr.Min.x) {
      base.rect_filled(rr.Min, rr.Max, Rounding::all(2), t.warn.times(0.8f));
      const auto m = [](uint8_t c) { return uint8_t(std::lround(float(c) * 0.65f)); };
      base.rect_stroke(rr.Min, rr.Max, Rounding::all(2), 1, Color32::rgb(m(t.warn.r), m(t.warn.g), m(t.warn.b)));
    }
  }
  {
    const GridStep g = clip_lane::grid_step(px_per_tick, beat_ticks, bar_ticks);
    const int64_t bar = bar_ticks == 0 ? 1 : int64_t(bar_ticks);
    const Painter ruler_p = base.clipped(ImVec2(lanes_left, ruler_top), ImVec2(lanes_right, lanes_top));
    const double first = std::max(std::floor(scroll_tick), 0.0);
    const double last = std::ceil(double(lanes_right - lanes_left) / double(px_per_tick) + scroll_tick);
    // A bounded walk: the zoom floor keeps it near 20 ticks a point of lanes width.
    const int64_t t0 = int64_t(std::min(first, 9.0e15)), t1 = int64_t(std::min(last, 9.0e15));
    const FontId num_font = mono_font(11);
    for (int64_t tk = t0; tk <= t1 && tk - t0 <= 4'000'000; ++tk) {
      const float x = x_of(double(tk));
      if (tk % bar == 0 && uint64_t(tk / bar) % g.label_stride == 0)
        base.text(ImVec2(x + 4, ruler_mid), Anchor::LeftCenter, std::to_string(tk / bar + 1), num_font, t.text);
      if (g.step > 0 && tk % g.step == 0) {
        lp.line(ImVec2(x, lanes_top), ImVec2(x, content_bottom), 1,
                clip_lane::grid_line_colour(t, tk, beat_ticks, bar_ticks));
        const clip_lane::RulerTick st = clip_lane::ruler_tick_style(t, tk, beat_ticks, bar_ticks);
        ruler_p.line(ImVec2(x, lanes_top - st.fraction * ruler_height), ImVec2(x, lanes_top), 1, st.colour);
      }
    }
  }

  // 7. Rows and headers.
  chip_hits.clear();
  const std::optional<ImVec2> hover_pt = r.hovered && known ? std::optional<ImVec2>(P) : std::nullopt;
  auto grip_hover = [&](size_t i) {
    return r.hovered && known && P.x <= lanes_left && std::abs(P.y - row_bot(i)) <= 3;
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const LaneRow& row = rows[i];
    const float y0 = row_top(i), y1 = row_bot(i);
    const ImRect header(left, y0, lanes_left, y1);
    if (i % 2 == 1) lp.rect_filled(ImVec2(lanes_left, y0), ImVec2(lanes_right, y1), {}, t.panel.times(0.5f));
    base.line(ImVec2(lanes_left, y0), ImVec2(right, y0), 1, t.border);
    base.rect_filled(header.Min, header.Max, {}, t.header);
    if (args.active_row && *args.active_row == i) {
      base.rect_filled(header.Min, header.Max, {}, t.widget.times(0.5f));
      base.line(ImVec2(left, y1), ImVec2(lanes_left, y1), 2, t.accent);
    }
    if (row.marked) base.rect_filled(ImVec2(left, y0), ImVec2(left + 4, y1), {}, t.ok);
    base.line(ImVec2(lanes_left, y0), ImVec2(lanes_left, y1), 1, t.border);
    if (!row.banner) {
      if (row.grip) {
        const float half = std::min(header_width * 0.18f, 30.0f) * 0.5f;
        const float cx = (left + lanes_left) * 0.5f;
        const bool lit = (resize_row && *resize_row == i) || grip_hover(i);
        base.line(ImVec2(cx - half, y1 - 1), ImVec2(cx + half, y1 - 1), 2, lit ? t.accent : t.border);
      }
      const HeaderLayout L = clip_lane::header_layout(header);
      const bool child = row.controls_hidden;
      const bool joined = child && i > 0 && L.tall_24;
      float indent = joined ? 26 : 10;
      if (row.fold != 2) {
        clip_lane::paint_fold_arrow(base, L.fold_arrow, t.text_dim, row.fold == 1);
        indent = L.fold_arrow.GetWidth() + 8;
      }
      const bool corner = L.tall_18 && (row.can_add || row.can_remove);
      const float name_limit = corner ? L.corner_box.Min.x - 2 : lanes_left;
      ImRect name_box(left + indent, y0, left + indent, y0);
      if (!L.compact || child) {
        const FontId f = child ? prop_font(11) : prop_font(13);
        const Painter np = base.clipped(ImVec2(left, y0), ImVec2(name_limit, y1));
        name_box = L.tall_24
                       ? np.text(ImVec2(left + indent, y0 + 6), Anchor::LeftTop, row.name, f, child ? t.text_dim : t.text)
                       : np.text(ImVec2(left + indent, (y0 + y1) * 0.5f), Anchor::LeftCenter, row.name, f,
                                 child ? t.text_dim : t.text);
      }
      if (!L.compact) {
        const float limit = (L.filter_mark.Min.x <= L.filter_mark.Max.x ? L.filter_mark.Min.x : lanes_left) - scaled(4);
        for (const ImRect& c : clip_lane::paint_row_chips(base, row.chips, name_box, limit, t))
          chip_hits.emplace_back(i, c);
      }
      if (joined && row.fold == 2) {
        base.line(ImVec2(left + 14, y0), ImVec2(left + 14, y0 + 12), 1, t.text_dim);
        base.line(ImVec2(left + 14, y0 + 12), ImVec2(left + 21, y0 + 12), 1, t.text_dim);
      }
      if (corner) {
        const ImRect& cb = L.corner_box;
        const bool hov = r.hovered && known && contains_incl(cb, P);
        base.rect_filled(cb.Min, cb.Max, Rounding::all(3), hov ? t.widget_hover : t.widget);
        base.rect_stroke(cb.Min, cb.Max, Rounding::all(3), 1, t.border);
        const ImVec2 c = cb.GetCenter();
        if (row.can_add) {
          base.text(c, Anchor::Center, "+", prop_font(12), t.text_dim);
        } else {
          const float y = std::round(c.y) + 0.5f;
          base.line(ImVec2(c.x - scaled(3.5f), y), ImVec2(c.x + scaled(3.5f), y), 1, t.text_dim);
        }
      }
      if (!child) {
        if (row.flv) {
          base.rect_filled(L.tag.Min, L.tag.Max, Rounding::all(3), t.accent);
          base.text(L.tag.GetCenter(), Anchor::Center, "FLV", prop_font(9), t.text_strong);
        }
        if (row.filtered) paint_filter_mark(base, L.filter_mark, row.filter_mode, t);
        paint_level_meter(base, L.meter, t, safe_clamp(row.level, 0.0f, 1.0f), true,
                          safe_clamp(row.peak, 0.0f, 1.0f));
        if (L.buttons_fit) {
          clip_lane::paint_toggle(base, L.r_button, hover_pt, t, "R", row.r_on, t.warn);
          clip_lane::paint_toggle(base, L.m_button, hover_pt, t, "M", row.mute, t.warn);
          clip_lane::paint_toggle(base, L.s_button, hover_pt, t, "S", row.solo, t.ok);
          clip_lane::paint_toggle(base, L.l_button, hover_pt, t, "L", row.l_on, t.accent);
          if (L.a_fits && row.a_label)
            clip_lane::paint_toggle(base, L.a_button, hover_pt, t, row.a_label->label, row.a_label->on, t.accent);
        }
      }
    } else {
      const auto [msg, btn] = clip_lane::banner_rects(header);
      base.rect_filled(header.Min, header.Max, {}, t.header);
      base.rect_filled(header.Min, header.Max, {}, t.warn.times(0.3f));
      base.rect_stroke(header.Min, header.Max, {}, 1, t.warn);
      const float size = safe_clamp(
          msg.GetWidth() / (float(std::max<size_t>(row.banner->message.size(), 1)) * 0.62f), 9.0f, 17.0f);
      base.text(msg.GetCenter(), Anchor::Center, row.banner->message, prop_font(std::isnan(size) ? 9 : size), t.warn);
      const bool hov = r.hovered && known && contains_incl(btn, P);
      base.rect_filled(btn.Min, btn.Max, Rounding::all(3), hov ? t.widget_hover : t.widget);
      base.rect_stroke(btn.Min, btn.Max, Rounding::all(3), 1, t.warn);
      base.text(btn.GetCenter(), Anchor::Center, row.banner->button, prop_font(9.5f), t.text);
    }
  }
  base.line(ImVec2(lanes_left, content_bottom), ImVec2(lanes_right, content_bottom), 1, t.border);
  if (side_width > 0) base.line(ImVec2(lanes_right, lanes_top), ImVec2(lanes_right, content_bottom), 1, t.border);
  scrollbar_shown = false;
  if (scrollbar_height > 0) {
    const double total = std::max(extent, scroll_tick + v);
    const ImRect th = scroll_thumb(track, scroll_tick, v, total);
    const bool edge_hover = r.hovered && known && contains_incl(track, P) && thumb_hit(th, P.x) != 2;
    if (edge_hover || scroll_drag == 1) k.cursor = CursorShape::ResizeHorizontal;
    const bool lit = scroll_drag != 2 || edge_hover || (known && contains_incl(track, P) && contains_incl(th, P));
    base.rect_filled(track.Min, track.Max, Rounding::all(3), t.header);
    const auto half = [](uint8_t c) { return uint8_t(float(c) * 0.5f + 0.5f); };
    const Color32 dim = Color32::premultiplied(half(t.text_dim.r), half(t.text_dim.g), half(t.text_dim.b), half(t.text_dim.a));
    base.rect_filled(th.Min, th.Max, Rounding::all(3), lit ? t.text_dim : dim);
    if (lit && th.GetWidth() >= 15) {
      base.line(ImVec2(th.Min.x + 3, th.Min.y + 2), ImVec2(th.Min.x + 3, th.Max.y - 2), 1, t.header);
      base.line(ImVec2(th.Max.x - 3, th.Min.y + 2), ImVec2(th.Max.x - 3, th.Max.y - 2), 1, t.header);
    }
    scrollbar_shown = true;
    scrollbar_track = track;
    scrollbar_thumb = th;
  }

  // 8. The hovered link.
  std::optional<uint64_t> hovered_link;
  if (!drag && !panning && r.hovered && known && in_lanes(P)) {
    const ClipHit h = clip_at(clips, rows, off, lanes, P);
    if (h.found()) {
      const uint64_t key = clips[h.index].key;
      for (const LaneClip& c : clips)
        if (c.key == key) {
          hovered_link = c.link;
          break;
        }
    }
  }

  // 9. Lane rows, then the clips in two passes (ghosts last).
  const LaneView view{scroll_tick, lanes_left, px_per_tick};
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].lane || !args.lane_row) continue;
    const ImRect rr(lanes_left, row_top(i), lanes_right, row_bot(i));
    args.lane_row(i, rr, view, base.clipped(ImVec2(rr.Min.x, std::max(rr.Min.y, lanes_top)),
                                            ImVec2(rr.Max.x, std::min(rr.Max.y, rows_bottom))));
  }
  std::vector<ImRect> selected_rects;
  const FontId clip_font = prop_font(11);
  for (int pass = 0; pass < 2; ++pass) {
    for (const LaneClip& c : clips) {
      if (c.ghost != (pass == 1) || !valid_clip_row(c)) continue;
      const ImRect cr = clip_rect(off, lanes, c);
      if (cr.Max.x < lanes_left || cr.Min.x > lanes_right) continue;
      const bool selected = has(args.selection, c.key);
      if (selected) selected_rects.push_back(cr);
      const bool lit = (hovered_link && *hovered_link == c.link) ||
                       std::find(lit_links.begin(), lit_links.end(), c.link) != lit_links.end();
      lp.rect_filled(cr.Min, cr.Max, Rounding::all(4), c.colour.times(lit ? 0.5f : 0.28f));
      lp.rect_filled(cr.Min, ImVec2(cr.Max.x, cr.Min.y + 15), Rounding::all(4), c.colour.times(lit ? 1.0f : 0.85f));
      if (selected) lp.rect_stroke(cr.Min, cr.Max, Rounding::all(4), 2, t.text_strong);
      else if (lit) lp.rect_stroke(cr.Min, cr.Max, Rounding::all(4), 1.5f, c.colour.lightened(0.45f));
      else lp.rect_stroke(cr.Min, cr.Max, Rounding::all(4), 1, c.colour);
      if (args.clip_content) args.clip_content(c, cr, lp.clipped(cr.Min, cr.Max));
      if (cr.GetHeight() >= scaled(13))
        lp.clipped(cr.Min, ImVec2(cr.Max.x - 4, cr.Max.y))
            .text(ImVec2(cr.Min.x + 6, cr.Min.y + 7.5f), Anchor::LeftCenter, c.name, clip_font, t.text_strong);
    }
  }

  // 10. Selection pulse, cursor and playheads.
  for (const ImRect& sr : selected_rects) paint_pulse(lp, sr, 4, t.text_strong, 5, ImGui::GetTime());
  if (args.cursor && args.cursor->first < rows.size()) {
    const size_t i = size_t(args.cursor->first);
    const float x = x_of(args.cursor->second);
    if (x >= lanes_left - 1 && x <= lanes_right + 1) {
      const float a = row_top(i) + 2, b = row_bot(i) - 2;
      lp.line(ImVec2(x, a), ImVec2(x, b), 2, t.accent);
      lp.line(ImVec2(x - 4, a), ImVec2(x + 4, a), 2, t.accent);
      lp.line(ImVec2(x - 4, b), ImVec2(x + 4, b), 2, t.accent);
    }
  }
  // The hover tick exists while the pointer is known.
  const double hover_tick = known ? std::max(snap_tick(tick_at(P.x)), 0.0) : 0.0;
  const bool scrub_display = scrubbing && io.MouseDown[0] && known;
  const double scrub_tick = hover_tick;
  std::vector<float> playhead_x;
  for (size_t i = 0; i < rows.size() && i < playheads.size(); ++i) {
    const float x = x_of(scrub_display ? scrub_tick : playheads[i]);
    if (x < lanes_left || x > lanes_right) continue;
    playhead_x.push_back(x);
    base.line(ImVec2(x, ruler_top), ImVec2(x, lanes_top), 2, t.highlight);
    const float end = std::min(row_bot(i), content_bottom);
    if (end > row_top(i)) base.line(ImVec2(x, row_top(i)), ImVec2(x, end), 2, t.highlight);
    const ImVec2 tri[3] = {{x - 5, ruler_top - 8}, {x + 5, ruler_top - 8}, {x, ruler_top - 1}};
    base.convex_fill(tri, t.highlight);
  }

  // 11. Header gestures.
  const auto header_row = [&](ImVec2 p) -> std::optional<size_t> {
    if (!(p.x >= left && p.x < lanes_left)) return std::nullopt;
    for (size_t i = 0; i < rows.size(); ++i)
      if (p.y >= row_top(i) && p.y < row_bot(i)) return i;
    return std::nullopt;
  };
  std::optional<size_t> grip_row;
  if (known && P.x < lanes_left)
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].grip && std::abs(P.y - row_bot(i)) <= 3) {
        grip_row = i;
        break;
      }
  if (grip_row && r.hovered) k.cursor = CursorShape::ResizeVertical;
  if (io.MouseDown[0]) {
    if (pressed_on_top) resize_row = grip_row;
    if (resize_row) {
      k.cursor = CursorShape::ResizeVertical;
      if (io.MouseDelta.y != 0) {
        ClipLaneEvent e = ev(ClipLaneEventKind::RowResize);
        e.value = io.MouseDelta.y, e.row = *resize_row;
        emit(e);
      }
    }
  } else {
    resize_row.reset();
  }
  const auto row_event = [&](ClipLaneEventKind kind, size_t i) {
    ClipLaneEvent e = ev(kind);
    e.row = i;
    emit(e);
  };
  if (r.clicked && known && !grip_row) {
    if (const auto hi = header_row(P)) {
      const size_t i = *hi;
      const LaneRow& row = rows[i];
      const ImRect header(left, row_top(i), lanes_left, row_bot(i));
      if (row.banner) {
        if (contains_incl(clip_lane::banner_rects(header).second, P)) row_event(ClipLaneEventKind::BannerClick, i);
      } else {
        const HeaderLayout L = clip_lane::header_layout(header);
        const bool ctl = L.buttons_fit && !row.controls_hidden;
        if (row.fold != 2 && contains_incl(L.fold_arrow, P)) row_event(ClipLaneEventKind::FoldClick, i);
        else if (row.can_add && L.tall_18 && contains_incl(L.corner_box, P)) row_event(ClipLaneEventKind::AddClick, i);
        else if (row.can_remove && L.tall_18 && contains_incl(L.corner_box, P)) row_event(ClipLaneEventKind::RemoveClick, i);
        else if (ctl && contains_incl(L.r_button, P)) row_event(ClipLaneEventKind::RClick, i);
        else if (ctl && contains_incl(L.l_button, P)) row_event(ClipLaneEventKind::LClick, i);
        else if (ctl && L.a_fits && row.a_label && contains_incl(L.a_button, P)) row_event(ClipLaneEventKind::AClick, i);
        else if (ctl && contains_incl(L.m_button, P)) row_event(ClipLaneEventKind::MClick, i);
        else if (ctl && contains_incl(L.s_button, P)) row_event(ClipLaneEventKind::SClick, i);
        else row_event(ClipLaneEventKind::HeaderClick, i);
      }
    }
  }
  if (r.secondary_clicked && known) {
    const auto rmsl = button_rects(r.rect, rows);
    const auto hi = header_row(P);
    bool done = false;
    if (hi && rmsl[*hi]) {
      if (contains_incl(rmsl[*hi]->r, P)) row_event(ClipLaneEventKind::RMenu, *hi), done = true;
      else if (contains_incl(rmsl[*hi]->l, P)) row_event(ClipLaneEventKind::LMenu, *hi), done = true;
    }
    if (!done && hi && !rows[*hi].banner) {
      const size_t i = *hi;
      const LaneRow& row = rows[i];
      const HeaderLayout L = clip_lane::header_layout(ImRect(left, row_top(i), lanes_left, row_bot(i)));
      const bool ctl = L.buttons_fit && !row.controls_hidden;
      if (ctl && L.a_fits && row.a_label && contains_incl(L.a_button, P)) {
        row_event(ClipLaneEventKind::AMenu, i);
      } else if (!(row.fold != 2 && contains_incl(L.fold_arrow, P)) &&
                 !(L.tall_18 && (row.can_add || row.can_remove) && contains_incl(L.corner_box, P)) &&
                 !(ctl && (contains_incl(L.m_button, P) || contains_incl(L.s_button, P)))) {
        uint64_t n = 0;
        std::optional<uint64_t> chip;
        for (const auto& [ri, cr] : chip_hits) {
          if (ri != i) continue;
          if (contains_incl(cr, P)) {
            chip = n;
            break;
          }
          ++n;
        }
        if (chip) {
          ClipLaneEvent e = ev(ClipLaneEventKind::ChipMenu);
          e.row = i, e.chip = *chip;
          emit(e);
        } else {
          row_event(ClipLaneEventKind::HeaderMenu, i);
        }
      }
    } else if (!done && P.x >= lanes_left && in_lanes(P) && P.y < content_bottom && !row_is_lane(row_under(P.y))) {
      const ClipHit h = clip_at(clips, rows, off, lanes, P);
      if (h.found()) {
        ClipLaneEvent e = ev(ClipLaneEventKind::ClipMenu);
        e.key = clips[h.index].key, e.tick = on_snap(tick_at(P.x)), e.tick2 = snap_tick(tick_at(P.x));
        emit(e);
      } else {
        ClipLaneEvent e = ev(ClipLaneEventKind::EmptyMenu);
        e.row = row_under(P.y), e.tick = on_snap(tick_at(P.x));
        emit(e);
      }
    }
  }

  // 12. Clip gestures.
  const bool split_held = held_all(gestures.tl_split, mods);
  const bool pick = gestures.pick_active(mods);
  const bool link_sat = held_all(gestures.tl_link, mods), copy_sat = held_all(gestures.tl_copy, mods);
  const bool copy_in_force = copy_sat && (!link_sat || gestures.tl_link.count() <= gestures.tl_copy.count());
  const bool link_in_force = link_sat && !copy_in_force;
  const auto first_with_key = [&](uint64_t key) -> const LaneClip* {
    for (const LaneClip& c : clips)
      if (c.key == key) return &c;
    return nullptr;
  };
  if (!drag && known && in_lanes(P)) {
    const ClipHit h = clip_at(clips, rows, off, lanes, P);
    if (h.found() && !pick && !split_held && h.zone != 0) k.cursor = CursorShape::ResizeHorizontal;
    if (h.found() && split_held) {
      if (const LaneClip* c0 = first_with_key(clips[h.index].key)) {
        const ImRect cr = clip_rect(off, lanes, *c0);
        const float x = x_of(snap_tick(tick_at(P.x)));
        lp.line(ImVec2(x, cr.Min.y), ImVec2(x, cr.Max.y), 2, Color32::rgb(255, 213, 51));
      }
    }
  }
  if (split_held && pressed_on_top && in_lanes(press)) {
    const ClipHit h = clip_at(clips, rows, off, lanes, press);
    if (h.found()) {
      ClipLaneEvent e = ev(ClipLaneEventKind::Split);
      e.key = clips[h.index].key, e.tick = snap_tick(tick_at(press.x));
      emit(e);
    }
  }
  const bool primary_drag_start = r.drag_started && r.drag_button == 0 && io.MouseDown[0];
  const ImVec2 origin = r.press_origin;
  if (primary_drag_start && !pick && !split_held && in_lanes(origin)) {
    const ClipHit h = clip_at(clips, rows, off, lanes, origin);
    if (h.found()) {
      const uint64_t key = clips[h.index].key;
      const LaneClip* grabbed = first_with_key(key);
      const bool whole = h.zone == 0 && has(args.selection, key);
      std::vector<DraggedClip> list;
      for (const LaneClip& c : clips)
        if (whole ? has(args.selection, c.key) : c.key == key) list.push_back({c.start, c.row, c.length});
      drag = std::move(list);
      drag_key = key;
      drag_offset = tick_at(origin.x) - grabbed->start;
      drag_edge = h.zone;
      if (!has(args.selection, key)) {
        ClipLaneEvent e = ev(ClipLaneEventKind::Select);
        e.hit = true, e.key = key;
        emit(e);
      }
    }
  }
  if (primary_drag_start && !link_sat && !copy_sat && !split_held && in_lanes(origin) &&
      origin.y < content_bottom) {
    const bool empty = !row_is_lane(row_under(origin.y)) && !clip_at(clips, rows, off, lanes, origin).found();
    if (pick || empty) {
      band = 1;
      band_origin = origin;
    }
  }
  if (band) {
    ImRect br(ImVec2(std::min(band_origin.x, P.x), std::min(band_origin.y, P.y)),
              ImVec2(std::max(band_origin.x, P.x), std::max(band_origin.y, P.y)));
    br.Min.x = safe_clamp(br.Min.x, lanes_left, lanes_right), br.Max.x = safe_clamp(br.Max.x, lanes_left, lanes_right);
    br.Min.y = safe_clamp(br.Min.y, lanes_top, rows_bottom), br.Max.y = safe_clamp(br.Max.y, lanes_top, rows_bottom);
    lp.rect_filled(br.Min, br.Max, {}, t.accent.times(0.12f));
    lp.rect_stroke(br.Min, br.Max, {}, 1, t.accent);
    if (r.drag_stopped && r.drag_button == 0) {
      for (const LaneClip& c : clips) {
        if (c.ghost || !valid_clip_row(c)) continue;
        const ImRect cr = clip_rect(off, lanes, c);
        if (cr.Min.x <= br.Max.x && cr.Max.x >= br.Min.x && cr.Min.y <= br.Max.y && cr.Max.y >= br.Min.y) {
          ClipLaneEvent e = ev(ClipLaneEventKind::BandPick);
          e.key = c.key;
          emit(e);
        }
      }
      ClipLaneEvent e = ev(ClipLaneEventKind::BandDone);
      e.tick = tick_at(br.Min.x), e.tick2 = tick_at(br.Max.x);
      e.row = row_under(br.Min.y), e.row2 = row_under(br.Max.y);
      emit(e);
    }
  }
  if (!io.MouseDown[0]) band = 0;
  if (drag && known) {
    if (const LaneClip* g = first_with_key(drag_key)) {
      const double s = g->start, l = g->length;
      if (drag_edge == 1) {
        const double ns = safe_clamp(snap_tick(tick_at(P.x)), 0.0, std::max(s + l - 0.25, 0.0));
        ClipLaneEvent e = ev(ClipLaneEventKind::ResizePreview);
        e.key = drag_key, e.tick = ns, e.tick2 = s + l - ns;
        emit(e);
      } else if (drag_edge == 2) {
        ClipLaneEvent e = ev(ClipLaneEventKind::ResizePreview);
        e.key = drag_key, e.tick = s, e.tick2 = std::max(snap_tick(tick_at(P.x)) - s, 0.25);
        emit(e);
      } else {
        const double ns = std::max(snap_tick(tick_at(P.x) - drag_offset), 0.0);
        size_t target = row_under(P.y);
        if (row_is_lane(target) || rows.empty()) target = size_t(g->row);
        if (copy_in_force || link_in_force) {
          for (const DraggedClip& d : *drag) {
            LaneClip c;
            c.start = d.start, c.row = d.row, c.length = d.length;
            const ImRect cr = clip_rect(off, lanes, c);
            lp.rect_stroke(cr.Min, cr.Max, Rounding::all(4), 1.5f, t.accent);
          }
          const char* label = copy_in_force ? "+ copy" : "+ linked";
          const FontId f = prop_font(10);
          const ImVec2 ts = measure_text(label, f);
          const ImVec2 at(x_of(ns) + 6, lanes_top + off[std::min(target, off.size() - 1)] + 4);
          lp.rect_filled(at, ImVec2(at.x + ts.x + 8, at.y + ts.y + 2), Rounding::all(6), t.accent);
          lp.text(ImVec2(at.x + 4, at.y + 1), Anchor::LeftTop, label, f, t.text_strong);
        }
        ClipLaneEvent e = ev(ClipLaneEventKind::MovePreview);
        e.linked = link_in_force, e.copy = copy_in_force, e.key = drag_key, e.row = target, e.tick = ns;
        emit(e);
      }
    }
  }
  if (drag) k.cursor = drag_edge == 0 ? CursorShape::Grabbing : CursorShape::ResizeHorizontal;
  if (!held_on_widget) drag.reset();
  const bool click = r.clicked && known;
  if (click && pick && !split_held && in_lanes(P)) {
    const ClipHit h = clip_at(clips, rows, off, lanes, P);
    if (h.found()) {
      ClipLaneEvent e = ev(ClipLaneEventKind::TogglePick);
      e.key = clips[h.index].key;
      emit(e);
      if (P.y < content_bottom && !row_is_lane(row_under(P.y))) {
        ClipLaneEvent c = ev(ClipLaneEventKind::PlaceCursor);
        c.row = row_under(P.y), c.tick = on_snap(tick_at(P.x));
        emit(c);
      }
    }
  }
  if (click && !pick && !split_held && in_lanes(P)) {
    const ClipHit h = clip_at(clips, rows, off, lanes, P);
    ClipLaneEvent e = ev(ClipLaneEventKind::Select);
    e.hit = h.found(), e.key = h.found() ? clips[h.index].key : 0;
    emit(e);
    if (P.y < content_bottom && !row_is_lane(row_under(P.y)) && !(r.double_clicked && !h.found())) {
      ClipLaneEvent c = ev(ClipLaneEventKind::PlaceCursor);
      c.row = row_under(P.y), c.tick = on_snap(tick_at(P.x));
      emit(c);
    }
  }
  if (r.double_clicked && known && !pick && !split_held && in_lanes(P) && P.y < content_bottom &&
      !row_is_lane(row_under(P.y))) {
    const ClipHit h = clip_at(clips, rows, off, lanes, P);
    if (h.found()) {
      ClipLaneEvent e = ev(ClipLaneEventKind::ClipDoubleClick);
      e.key = clips[h.index].key;
      emit(e);
    } else {
      ClipLaneEvent e = ev(ClipLaneEventKind::EmptyDoubleClick);
      e.row = row_under(P.y), e.tick = on_snap(tick_at(P.x));
      emit(e);
    }
  }

  // 13. Lane rows.
  const auto lane_rect = [&](size_t i) { return ImRect(lanes_left, row_top(i), lanes_right, row_bot(i)); };
  if (!io.MouseDown[0]) {
    if (lane_press && known && lane_press_row < rows.size())
      emit(lane_pointer_event(size_t(lane_press_row), lane_rect(size_t(lane_press_row)), lanes_left, P, 2));
    lane_press = false;
  }
  if (known && in_lanes(P) && P.y < content_bottom && row_is_lane(row_under(P.y))) {
    const size_t i = row_under(P.y);
    if (pressed_on_top) {
      lane_press = true, lane_press_row = i, lane_press_pos = P;
      emit(lane_pointer_event(i, lane_rect(i), lanes_left, P, 0));
    }
    if (r.double_clicked) emit(lane_pointer_event(i, lane_rect(i), lanes_left, P, 3));
    if (r.secondary_clicked) emit(lane_pointer_event(i, lane_rect(i), lanes_left, P, 4));
  }
  if (lane_press && io.MouseDown[0] && known && lane_press_row < rows.size() &&
      dist(P, lane_press_pos) > kClickDistance)
    emit(lane_pointer_event(size_t(lane_press_row), lane_rect(size_t(lane_press_row)), lanes_left, P, 1));

  // 14. Ruler: zoom drag, record range, locators, clicks, menu, scrubbing.
  const bool zoom_held = held_all(gestures.tl_zoom, mods);
  const bool range_held = held_all(gestures.tl_range, mods);
  const bool ruler_or_strip = known && (on_ruler(P) || in_strip(P));
  if (zoom_held && known && on_ruler(P)) k.cursor = CursorShape::ZoomIn;
  if (pressed_on_top && zoom_held) {
    zoom_drag = on_ruler(press);
    if (zoom_drag) zoom_anchor = tick_at(press.x);
  }
  if (zoom_drag && known) {
    const double tk = tick_at(P.x);
    const float x0 = std::max(x_of(std::min(zoom_anchor, tk)), lanes_left);
    const float x1 = std::min(x_of(std::max(zoom_anchor, tk)), lanes_right);
    base.rect_filled(ImVec2(x0, ruler_top), ImVec2(x1, rows_bottom), {}, t.accent.times(0.12f));
    base.rect_stroke(ImVec2(x0, ruler_top), ImVec2(x1, rows_bottom), {}, 1, t.accent);
    if (!io.MouseDown[0]) {
      const double span = std::abs(tk - zoom_anchor);
      if (double(px_per_tick) * span >= 4) {
        px_per_tick = float(safe_clamp(double(w) / span, double(kMinZoom), double(kMaxZoom)));
        scroll_tick = std::max(std::min(zoom_anchor, tk), 0.0);
      }
      zoom_drag = false;
    }
  } else if (zoom_drag && !io.MouseDown[0]) {
    zoom_drag = false;
  }

  const bool press_ruler_or_strip = press.x >= lanes_left && press.x <= right && (on_ruler(press) || in_strip(press));
  const auto near_playhead = [&](ImVec2 p) {
    for (float x : playhead_x)
      if (std::abs(p.x - x) <= 5 && p.y >= ruler_top - 9) return true;
    return false;
  };
  const auto& rec = args.record_range;
  bool range_ran = range_drag != 2;
  if (!zoom_held && pressed_on_top && press_ruler_or_strip) {
    if (range_held) {
      if (rec && std::min(std::abs(x_of(rec->first) - press.x), std::abs(x_of(rec->second) - press.x)) <= 6) {
        const bool start_nearer = std::abs(x_of(rec->first) - press.x) <= std::abs(x_of(rec->second) - press.x);
        range_anchor = start_nearer ? rec->second : rec->first;
      } else {
        range_anchor = std::max(snap_tick(tick_at(press.x)), 0.0);
      }
      range_drag = 0, range_press_pos = press, range_moved = false;
    } else if (rec && in_strip(press) && !near_playhead(press)) {
      if (press.x >= x_of(rec->first) && press.x <= x_of(rec->second)) {
        range_drag = 1, range_anchor = tick_at(press.x) - rec->first;
        range_press_pos = press, range_moved = false;
      }
    }
  }
  range_ran = range_ran || range_drag != 2;
  if (range_drag == 2 && !zoom_held) {
    if (range_held && ruler_or_strip) k.cursor = CursorShape::ResizeHorizontal;
    else if (!range_held && rec && known && in_strip(P) && !near_playhead(P) && P.x >= x_of(rec->first) &&
             P.x <= x_of(rec->second))
      k.cursor = CursorShape::Grab;
  }
  if (range_drag == 1) k.cursor = CursorShape::Grabbing;
  if (range_drag == 0) k.cursor = CursorShape::ResizeHorizontal;
  if (range_drag != 2) {
    if (known && dist(P, range_press_pos) > kClickDistance) range_moved = true;
    if (range_moved && io.MouseDown[0] && known) {
      if (range_drag == 1 && rec) {
        const double s = std::max(snap_tick(tick_at(P.x) - range_anchor), 0.0);
        if (s != rec->first) {
          ClipLaneEvent e = ev(ClipLaneEventKind::RecordRangeSet);
          e.tick = s, e.tick2 = s + (rec->second - rec->first);
          emit(e);
        }
      } else if (range_drag == 0) {
        const double kk = std::max(snap_tick(tick_at(P.x)), 0.0);
        if (kk != range_anchor) {
          ClipLaneEvent e = ev(ClipLaneEventKind::RecordRangeSet);
          e.tick = std::min(range_anchor, kk), e.tick2 = std::max(range_anchor, kk);
          emit(e);
        }
      }
    }
    if (!io.MouseDown[0]) {
      if (range_drag == 1 && !range_moved) {
        ClipLaneEvent e = ev(r.double_clicked ? ClipLaneEventKind::SeekAndPlay : ClipLaneEventKind::Seek);
        e.tick = std::max(snap_tick(tick_at(range_press_pos.x)), 0.0);
        emit(e);
      } else if (range_drag == 0 && !range_moved && rec && range_press_pos.x >= x_of(rec->first) - 6 &&
                 range_press_pos.x <= x_of(rec->second) + 6) {
        emit(ev(ClipLaneEventKind::RecordRangeClear));
      }
      range_drag = 2;
    }
    if (!held_on_widget) range_drag = 2;
  }

  const auto upper_half = [&](ImVec2 p) {
    return p.x >= lanes_left && p.x <= right && p.y >= ruler_top && p.y < ruler_mid;
  };
  const float xa = x_of(loc[0]), xr = x_of(loc[1]), xb = x_of(loc[2]);
  const auto near_locator = [&](ImVec2 p) {
    return std::abs(p.x - xa) <= 6 || std::abs(p.x - xr) <= 6 || std::abs(p.x - xb) <= 6;
  };
  const auto in_band = [&](ImVec2 p) { return p.x > xa + 6 && p.x < xb - 6; };
  if (pressed_on_top && range_drag == 2 && !zoom_held && upper_half(press)) {
    const float cand[3] = {xr, xa, xb};
    const int64_t which[3] = {1, 0, 2};
    int64_t best = -1;
    float bd = 0;
    for (int i = 0; i < 3; ++i) {
      const float d = std::abs(press.x - cand[i]);
      if (d <= 6 && (best < 0 || d < bd)) best = which[i], bd = d;
    }
    if (best >= 0) {
      locator_drag = best;
    } else if (in_band(press)) {
      locator_drag = 3;
      locator_grab = tick_at(press.x) - loc[0];
    } else {
      locator_drag = -1;
    }
  }
  if (!io.MouseDown[0]) {
    locator_drag = -1;
  } else if (locator_drag != -1 && known) {
    const double kk = std::max(snap_tick(tick_at(P.x)), 0.0);
    if (locator_drag == 0) {
      loc[0] = std::min(kk, loc[1]);
    } else if (locator_drag == 1) {
      loc[1] = std::min(kk, loc[2]);
      loc[0] = std::min(loc[0], loc[1]);
    } else if (locator_drag == 2) {
      loc[2] = std::max(kk, loc[1]);
    } else {
      const double a = std::max(snap_tick(tick_at(P.x) - locator_grab), 0.0);
      loc[1] += a - loc[0], loc[2] += a - loc[0], loc[0] = a;
    }
    ClipLaneEvent e = ev(ClipLaneEventKind::LocatorsMoved);
    e.tick = loc[0], e.tick2 = loc[1], e.tick3 = loc[2];
    emit(e);
    k.cursor = locator_drag == 3 ? CursorShape::Grabbing : CursorShape::ResizeHorizontal;
  }
  if (range_drag == 2 && !range_held && !zoom_held && !zoom_drag && known && upper_half(P)) {
    if (near_locator(P)) k.cursor = CursorShape::ResizeHorizontal;
    else if (in_band(P)) k.cursor = CursorShape::Grab;
  }
  if (!range_ran && !zoom_held && known) {
    if (r.double_clicked && (on_ruler(P) || in_strip(P))) {
      if (upper_half(P) && in_band(P) && !near_locator(P)) {
        emit(ev(ClipLaneEventKind::LoopToggle));
      } else if (!(upper_half(P) && near_locator(P))) {
        ClipLaneEvent e = ev(ClipLaneEventKind::SeekAndPlay);
        e.tick = std::max(snap_tick(tick_at(P.x)), 0.0);
        emit(e);
      }
    } else if (r.clicked && upper_half(P) && in_band(P) && !near_locator(P)) {
      ClipLaneEvent e = ev(ClipLaneEventKind::Seek);
      e.tick = std::max(snap_tick(tick_at(P.x)), 0.0);
      emit(e);
    }
  }
  if (r.secondary_clicked && known && P.x >= lanes_left && (on_ruler(P) || in_strip(P))) {
    ClipLaneEvent e = ev(ClipLaneEventKind::RulerMenu);
    e.tick = std::max(snap_tick(tick_at(P.x)), 0.0);
    emit(e);
  }
  if (pressed_on_top && range_drag == 2 && !zoom_held && locator_drag == -1 &&
      !(upper_half(press) && (near_locator(press) || in_band(press))) && press_ruler_or_strip)
    scrubbing = true;
  if (!io.MouseDown[0]) scrubbing = false;
  if (scrubbing && known) {
    ClipLaneEvent e = ev(ClipLaneEventKind::Seek);
    e.tick = hover_tick;
    emit(e);
  }
  return out;
}

}  // namespace deckwork
