// The clip lane's ruler gestures: the zoom drag, the record range, the locators, clicks and
// double clicks that seek, play or toggle the loop, the ruler's menu, and scrubbing.
#include "deckwork/lane/lane_frame.h"
#include "deckwork/safe_clamp.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace deckwork::clip_lane {

namespace {

// With zoom held, a drag on the ruler marks a span; released, the view zooms to it.
void zoom_drag(LaneFrame& fr, bool zoom_held) {
  ClipLane& l = fr.lane;
  const ImGuiIO& io = ImGui::GetIO();
  if (zoom_held && fr.known && fr.on_ruler(fr.P)) kit().cursor = CursorShape::ZoomIn;
  if (fr.pressed_on_top && zoom_held) {
    l.zoom_drag = fr.on_ruler(fr.press);
    if (l.zoom_drag) l.zoom_anchor = fr.tick_at(fr.press.x);
  }
  if (l.zoom_drag && fr.known) {
    const double tk = fr.tick_at(fr.P.x);
    const float x0 = std::max(fr.x_of(std::min(l.zoom_anchor, tk)), fr.lanes_left);
    const float x1 = std::min(fr.x_of(std::max(l.zoom_anchor, tk)), fr.lanes_right);
    fr.zoom_mark = std::pair(x0, x1);
    if (!io.MouseDown[0]) {
      const double span = std::abs(tk - l.zoom_anchor);
      if (double(l.px_per_tick) * span >= 4) {
        l.px_per_tick = float(safe_clamp(double(fr.w) / span, double(kMinZoom), double(kMaxZoom)));
        l.scroll_tick = std::max(std::min(l.zoom_anchor, tk), 0.0);
      }
      l.zoom_drag = false;
    }
  } else if (l.zoom_drag && !io.MouseDown[0]) {
    l.zoom_drag = false;
  }
}

bool near_playhead(const LaneFrame& fr, ImVec2 p) {
  for (const auto& [row, x] : fr.playhead_x)
    if (std::abs(p.x - x) <= 5 && p.y >= fr.ruler_top - 9) return true;
  return false;
}

// With range held, a press on the ruler or strip anchors the record range (at the far end when
// pressed near one of its ends); without, a press inside the range on the strip grabs it.
void range_press(LaneFrame& fr, bool range_held) {
  ClipLane& l = fr.lane;
  const auto& rec = fr.args.record_range;
  const ImVec2 press = fr.press;
  if (range_held) {
    if (rec && std::min(std::abs(fr.x_of(rec->first) - press.x), std::abs(fr.x_of(rec->second) - press.x)) <= 6) {
      const bool start_nearer = std::abs(fr.x_of(rec->first) - press.x) <= std::abs(fr.x_of(rec->second) - press.x);
      l.range_anchor = start_nearer ? rec->second : rec->first;
    } else {
      l.range_anchor = std::max(l.snap_tick(fr.tick_at(press.x)), 0.0);
    }
    l.range_drag = 0, l.range_press_pos = press, l.range_moved = false;
  } else if (rec && fr.in_strip(press) && !near_playhead(fr, press)) {
    if (press.x >= fr.x_of(rec->first) && press.x <= fr.x_of(rec->second)) {
      l.range_drag = 1, l.range_anchor = fr.tick_at(press.x) - rec->first;
      l.range_press_pos = press, l.range_moved = false;
    }
  }
}

// The record range dragged: moved whole or spanned from its anchor; a press that never moved
// seeks (grabbed inside) or clears the range (anchored on it).
void range_drag(LaneFrame& fr) {
  ClipLane& l = fr.lane;
  const ImGuiIO& io = ImGui::GetIO();
  const auto& rec = fr.args.record_range;
  const ImVec2 P = fr.P;
  if (fr.known && dist(P, l.range_press_pos) > kClickDistance) l.range_moved = true;
  if (l.range_moved && io.MouseDown[0] && fr.known) {
    if (l.range_drag == 1 && rec) {
      const double s = std::max(l.snap_tick(fr.tick_at(P.x) - l.range_anchor), 0.0);
      if (s != rec->first) {
        ClipLaneEvent e = ev(ClipLaneEventKind::RecordRangeSet);
        e.tick = s, e.tick2 = s + (rec->second - rec->first);
        fr.emit(e);
      }
    } else if (l.range_drag == 0) {
      const double kk = std::max(l.snap_tick(fr.tick_at(P.x)), 0.0);
      if (kk != l.range_anchor) {
        ClipLaneEvent e = ev(ClipLaneEventKind::RecordRangeSet);
        e.tick = std::min(l.range_anchor, kk), e.tick2 = std::max(l.range_anchor, kk);
        fr.emit(e);
      }
    }
  }
  if (!io.MouseDown[0]) {
    if (l.range_drag == 1 && !l.range_moved) {
      ClipLaneEvent e = ev(fr.r.double_clicked ? ClipLaneEventKind::SeekAndPlay : ClipLaneEventKind::Seek);
      e.tick = std::max(l.snap_tick(fr.tick_at(l.range_press_pos.x)), 0.0);
      fr.emit(e);
    } else if (l.range_drag == 0 && !l.range_moved && rec && l.range_press_pos.x >= fr.x_of(rec->first) - 6 &&
               l.range_press_pos.x <= fr.x_of(rec->second) + 6) {
      fr.emit(ev(ClipLaneEventKind::RecordRangeClear));
    }
    l.range_drag = 2;
  }
  if (!fr.held_on_widget) l.range_drag = 2;
}

// The record range's gestures; true when one ran this frame.
bool record_range(LaneFrame& fr, bool zoom_held, bool range_held, bool press_ruler_or_strip) {
  ClipLane& l = fr.lane;
  const auto& rec = fr.args.record_range;
  const ImVec2 P = fr.P;
  Kit& k = kit();
  bool range_ran = l.range_drag != 2;
  if (!zoom_held && fr.pressed_on_top && press_ruler_or_strip) range_press(fr, range_held);
  range_ran = range_ran || l.range_drag != 2;
  if (l.range_drag == 2 && !zoom_held) {
    const bool ruler_or_strip = fr.known && (fr.on_ruler(P) || fr.in_strip(P));
    if (range_held && ruler_or_strip) k.cursor = CursorShape::ResizeHorizontal;
    else if (!range_held && rec && fr.known && fr.in_strip(P) && !near_playhead(fr, P) && P.x >= fr.x_of(rec->first) &&
             P.x <= fr.x_of(rec->second))
      k.cursor = CursorShape::Grab;
  }
  if (l.range_drag == 1) k.cursor = CursorShape::Grabbing;
  if (l.range_drag == 0) k.cursor = CursorShape::ResizeHorizontal;
  if (l.range_drag != 2) range_drag(fr);
  return range_ran;
}

// The locators' marks on the ruler's upper half, at the view as it is now.
struct LocatorMarks {
  float xa = 0, xr = 0, xb = 0;
  bool near(ImVec2 p) const { return std::abs(p.x - xa) <= 6 || std::abs(p.x - xr) <= 6 || std::abs(p.x - xb) <= 6; }
  bool in_band(ImVec2 p) const { return p.x > xa + 6 && p.x < xb - 6; }
};

// A press on the upper half takes the nearest locator within 6 points (R first on a tie), or
// the A..B band; dragged, they move snapped, A <= R <= B.
void locator_drag(LaneFrame& fr, const LocatorMarks& m, bool zoom_held, bool range_held) {
  ClipLane& l = fr.lane;
  const ImGuiIO& io = ImGui::GetIO();
  Kit& k = kit();
  std::array<double, 3> loc = fr.args.locators;
  const ImVec2 press = fr.press, P = fr.P;
  if (fr.pressed_on_top && l.range_drag == 2 && !zoom_held && fr.upper_half(press)) {
    const float cand[3] = {m.xr, m.xa, m.xb};
    const int64_t which[3] = {1, 0, 2};
    int64_t best = -1;
    float bd = 0;
    for (int i = 0; i < 3; ++i) {
      const float d = std::abs(press.x - cand[i]);
      if (d <= 6 && (best < 0 || d < bd)) best = which[i], bd = d;
    }
    if (best >= 0) {
      l.locator_drag = best;
    } else if (m.in_band(press)) {
      l.locator_drag = 3;
      l.locator_grab = fr.tick_at(press.x) - loc[0];
    } else {
      l.locator_drag = -1;
    }
  }
  if (!io.MouseDown[0]) {
    l.locator_drag = -1;
  } else if (l.locator_drag != -1 && fr.known) {
    const double kk = std::max(l.snap_tick(fr.tick_at(P.x)), 0.0);
    if (l.locator_drag == 0) {
      loc[0] = std::min(kk, loc[1]);
    } else if (l.locator_drag == 1) {
      loc[1] = std::min(kk, loc[2]);
      loc[0] = std::min(loc[0], loc[1]);
    } else if (l.locator_drag == 2) {
      loc[2] = std::max(kk, loc[1]);
    } else {
      const double a = std::max(l.snap_tick(fr.tick_at(P.x) - l.locator_grab), 0.0);
      loc[1] += a - loc[0], loc[2] += a - loc[0], loc[0] = a;
    }
    ClipLaneEvent e = ev(ClipLaneEventKind::LocatorsMoved);
    e.tick = loc[0], e.tick2 = loc[1], e.tick3 = loc[2];
    fr.emit(e);
    k.cursor = l.locator_drag == 3 ? CursorShape::Grabbing : CursorShape::ResizeHorizontal;
  }
  if (l.range_drag == 2 && !range_held && !zoom_held && !l.zoom_drag && fr.known && fr.upper_half(P)) {
    if (m.near(P)) k.cursor = CursorShape::ResizeHorizontal;
    else if (m.in_band(P)) k.cursor = CursorShape::Grab;
  }
}

// Clicks and double clicks that seek, play or toggle the loop, the ruler's menu, and a press
// that scrubs every playhead along with the pointer.
void ruler_clicks(LaneFrame& fr, const LocatorMarks& m, bool zoom_held, bool range_ran, bool press_ruler_or_strip) {
  ClipLane& l = fr.lane;
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 press = fr.press, P = fr.P;
  const auto seek = [&](ClipLaneEventKind kind, double tick) {
    ClipLaneEvent e = ev(kind);
    e.tick = tick;
    fr.emit(e);
  };
  if (!range_ran && !zoom_held && fr.known) {
    if (fr.r.double_clicked && (fr.on_ruler(P) || fr.in_strip(P))) {
      if (fr.upper_half(P) && m.in_band(P) && !m.near(P)) fr.emit(ev(ClipLaneEventKind::LoopToggle));
      else if (!(fr.upper_half(P) && m.near(P)))
        seek(ClipLaneEventKind::SeekAndPlay, std::max(l.snap_tick(fr.tick_at(P.x)), 0.0));
    } else if (fr.r.clicked && fr.upper_half(P) && m.in_band(P) && !m.near(P)) {
      seek(ClipLaneEventKind::Seek, std::max(l.snap_tick(fr.tick_at(P.x)), 0.0));
    }
  }
  if (fr.r.secondary_clicked && fr.known && P.x >= fr.lanes_left && (fr.on_ruler(P) || fr.in_strip(P)))
    seek(ClipLaneEventKind::RulerMenu, std::max(l.snap_tick(fr.tick_at(P.x)), 0.0));
  if (fr.pressed_on_top && l.range_drag == 2 && !zoom_held && l.locator_drag == -1 &&
      !(fr.upper_half(press) && (m.near(press) || m.in_band(press))) && press_ruler_or_strip)
    l.scrubbing = true;
  if (!io.MouseDown[0]) l.scrubbing = false;
  if (l.scrubbing && fr.known) seek(ClipLaneEventKind::Seek, fr.hover_tick);
}

}  // namespace

void ruler_gestures(LaneFrame& fr) {
  const bool zoom_held = held_all(fr.lane.gestures.tl_zoom, fr.mods);
  const bool range_held = held_all(fr.lane.gestures.tl_range, fr.mods);
  zoom_drag(fr, zoom_held);
  const ImVec2 press = fr.press;
  const bool press_ruler_or_strip =
      press.x >= fr.lanes_left && press.x <= fr.right && (fr.on_ruler(press) || fr.in_strip(press));
  const bool range_ran = record_range(fr, zoom_held, range_held, press_ruler_or_strip);
  const std::array<double, 3>& loc = fr.args.locators;
  const LocatorMarks marks{fr.x_of(loc[0]), fr.x_of(loc[1]), fr.x_of(loc[2])};
  locator_drag(fr, marks, zoom_held, range_held);
  ruler_clicks(fr, marks, zoom_held, range_ran, press_ruler_or_strip);
}

}  // namespace deckwork::clip_lane
