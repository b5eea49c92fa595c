// The clip lane's clip gestures: split, drags that move, copy, link or resize clips, the band
// that picks them, and clicks, picks and double clicks on clips and empty lanes.
#include "deckwork/lane/lane_frame.h"
#include "deckwork/safe_clamp.h"

#include <algorithm>
#include <cmath>

namespace deckwork::clip_lane {

namespace {

// The held keys, as the lane's bindings read them.
struct ClipKeys {
  bool split = false, pick = false, link_sat = false, copy_sat = false;
  bool copy_in_force = false, link_in_force = false;
};

ClipKeys clip_keys(const LaneFrame& fr) {
  const LaneGestures& g = fr.lane.gestures;
  ClipKeys k;
  k.split = held_all(g.tl_split, fr.mods);
  k.pick = g.pick_active(fr.mods);
  k.link_sat = held_all(g.tl_link, fr.mods), k.copy_sat = held_all(g.tl_copy, fr.mods);
  k.copy_in_force = k.copy_sat && (!k.link_sat || g.tl_link.count() <= g.tl_copy.count());
  k.link_in_force = k.link_sat && !k.copy_in_force;
  return k;
}

// Over a clip, no drag running: the resize pointer on its edges, the split line with split held.
void hover_and_split(LaneFrame& fr, const ClipKeys& keys) {
  ClipLane& l = fr.lane;
  const ImVec2 P = fr.P;
  if (!l.drag && fr.known && fr.in_lanes(P)) {
    const ClipHit h = fr.clip_at(P);
    if (h.found() && !keys.pick && !keys.split && h.zone != 0) kit().cursor = CursorShape::ResizeHorizontal;
    if (h.found() && keys.split) {
      if (const LaneClip* c0 = fr.first_with_key(fr.clips[h.index].key)) {
        const ImRect cr = l.clip_rect(fr.off, fr.lanes, *c0);
        const float x = fr.x_of(l.snap_tick(fr.tick_at(P.x)));
        fr.split_mark = std::pair(ImVec2(x, cr.Min.y), ImVec2(x, cr.Max.y));
      }
    }
  }
  if (keys.split && fr.pressed_on_top && fr.in_lanes(fr.press)) {
    const ClipHit h = fr.clip_at(fr.press);
    if (h.found()) {
      ClipLaneEvent e = ev(ClipLaneEventKind::Split);
      e.key = fr.clips[h.index].key, e.tick = l.snap_tick(fr.tick_at(fr.press.x));
      fr.emit(e);
    }
  }
}

// A primary drag begins: on a clip it takes the clip (the whole selection when its body is
// grabbed and it is picked); on empty space, or with pick held, it starts a band.
void drag_start(LaneFrame& fr, const ClipKeys& keys) {
  ClipLane& l = fr.lane;
  const ImGuiIO& io = ImGui::GetIO();
  const bool primary_drag_start = fr.r.drag_started && fr.r.drag_button == 0 && io.MouseDown[0];
  const ImVec2 origin = fr.r.press_origin;
  const std::vector<uint64_t>* selection = fr.args.selection;
  if (primary_drag_start && !keys.pick && !keys.split && fr.in_lanes(origin)) {
    const ClipHit h = fr.clip_at(origin);
    if (h.found()) {
      const uint64_t key = fr.clips[h.index].key;
      const LaneClip* grabbed = fr.first_with_key(key);
      const bool whole = h.zone == 0 && has(selection, key);
      std::vector<DraggedClip> list;
      for (const LaneClip& c : fr.clips)
        if (whole ? has(selection, c.key) : c.key == key) list.push_back({c.start, c.row, c.length});
      l.drag = std::move(list);
      l.drag_key = key;
      l.drag_offset = fr.tick_at(origin.x) - grabbed->start;
      l.drag_edge = h.zone;
      if (!has(selection, key)) {
        ClipLaneEvent e = ev(ClipLaneEventKind::Select);
        e.hit = true, e.key = key;
        fr.emit(e);
      }
    }
  }
  if (primary_drag_start && !keys.link_sat && !keys.copy_sat && !keys.split && fr.in_lanes(origin) &&
      origin.y < fr.content_bottom) {
    const bool empty = !fr.row_is_lane(fr.row_under(origin.y)) && !fr.clip_at(origin).found();
    if (keys.pick || empty) {
      l.band = 1;
      l.band_origin = origin;
    }
  }
}

// The band between its origin and the pointer, within the lanes; released, it picks every clip
// it touches, then reports its span.
void band(LaneFrame& fr) {
  ClipLane& l = fr.lane;
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 P = fr.P;
  if (l.band) {
    const ImVec2 o = l.band_origin;
    ImRect br(ImVec2(std::min(o.x, P.x), std::min(o.y, P.y)), ImVec2(std::max(o.x, P.x), std::max(o.y, P.y)));
    br.Min.x = safe_clamp(br.Min.x, fr.lanes_left, fr.lanes_right), br.Max.x = safe_clamp(br.Max.x, fr.lanes_left, fr.lanes_right);
    br.Min.y = safe_clamp(br.Min.y, fr.lanes_top, fr.rows_bottom), br.Max.y = safe_clamp(br.Max.y, fr.lanes_top, fr.rows_bottom);
    fr.band_mark = br;
    if (fr.r.drag_stopped && fr.r.drag_button == 0) {
      for (const LaneClip& c : fr.clips) {
        if (c.ghost || !fr.valid_clip_row(c)) continue;
        const ImRect cr = l.clip_rect(fr.off, fr.lanes, c);
        if (cr.Min.x <= br.Max.x && cr.Max.x >= br.Min.x && cr.Min.y <= br.Max.y && cr.Max.y >= br.Min.y) {
          ClipLaneEvent e = ev(ClipLaneEventKind::BandPick);
          e.key = c.key;
          fr.emit(e);
        }
      }
      ClipLaneEvent e = ev(ClipLaneEventKind::BandDone);
      e.tick = fr.tick_at(br.Min.x), e.tick2 = fr.tick_at(br.Max.x);
      e.row = fr.row_under(br.Min.y), e.row2 = fr.row_under(br.Max.y);
      fr.emit(e);
    }
  }
  if (!io.MouseDown[0]) l.band = 0;
}

// A body drag moves (or copies, or links) to the row and snapped tick under the pointer; a
// copy or link drag marks where the clips were and labels the copy.
void drag_move(LaneFrame& fr, const ClipKeys& keys, const LaneClip& g) {
  ClipLane& l = fr.lane;
  const ImVec2 P = fr.P;
  const double ns = std::max(l.snap_tick(fr.tick_at(P.x) - l.drag_offset), 0.0);
  size_t target = fr.row_under(P.y);
  if (fr.row_is_lane(target) || fr.rows.empty()) target = size_t(g.row);
  if (keys.copy_in_force || keys.link_in_force) {
    for (const DraggedClip& d : *l.drag) {
      LaneClip c;
      c.start = d.start, c.row = d.row, c.length = d.length;
      fr.drag_outlines.push_back(l.clip_rect(fr.off, fr.lanes, c));
    }
    fr.drag_label = keys.copy_in_force ? "+ copy" : "+ linked";
    fr.drag_label_at = ImVec2(fr.x_of(ns) + 6, fr.lanes_top + fr.off[std::min(target, fr.off.size() - 1)] + 4);
  }
  ClipLaneEvent e = ev(ClipLaneEventKind::MovePreview);
  e.linked = keys.link_in_force, e.copy = keys.copy_in_force, e.key = l.drag_key, e.row = target, e.tick = ns;
  fr.emit(e);
}

// The running drag's preview: an edge resizes (a clip keeps a quarter tick), the body moves.
void drag(LaneFrame& fr, const ClipKeys& keys) {
  ClipLane& l = fr.lane;
  const ImVec2 P = fr.P;
  if (l.drag && fr.known) {
    if (const LaneClip* g = fr.first_with_key(l.drag_key)) {
      const double s = g->start, len = g->length;
      if (l.drag_edge == 1) {
        const double ns = safe_clamp(l.snap_tick(fr.tick_at(P.x)), 0.0, std::max(s + len - 0.25, 0.0));
        ClipLaneEvent e = ev(ClipLaneEventKind::ResizePreview);
        e.key = l.drag_key, e.tick = ns, e.tick2 = s + len - ns;
        fr.emit(e);
      } else if (l.drag_edge == 2) {
        ClipLaneEvent e = ev(ClipLaneEventKind::ResizePreview);
        e.key = l.drag_key, e.tick = s, e.tick2 = std::max(l.snap_tick(fr.tick_at(P.x)) - s, 0.25);
        fr.emit(e);
      } else {
        drag_move(fr, keys, *g);
      }
    }
  }
  if (l.drag) kit().cursor = l.drag_edge == 0 ? CursorShape::Grabbing : CursorShape::ResizeHorizontal;
  if (!fr.held_on_widget) l.drag.reset();
}

void place_cursor(LaneFrame& fr) {
  ClipLaneEvent c = ev(ClipLaneEventKind::PlaceCursor);
  c.row = fr.row_under(fr.P.y), c.tick = fr.on_snap(fr.tick_at(fr.P.x)), c.tick2 = fr.lane.snap_tick(fr.tick_at(fr.P.x));
  fr.emit(c);
}

// A click picks (with pick held) or selects, and places the cursor on a clip row; a double
// click opens the clip, or reports the empty spot.
void clicks(LaneFrame& fr, const ClipKeys& keys) {
  const ImVec2 P = fr.P;
  const bool click = fr.r.clicked && fr.known;
  const bool on_clip_row = P.y < fr.content_bottom && !fr.row_is_lane(fr.row_under(P.y));
  if (click && keys.pick && !keys.split && fr.in_lanes(P)) {
    const ClipHit h = fr.clip_at(P);
    if (h.found()) {
      ClipLaneEvent e = ev(ClipLaneEventKind::TogglePick);
      e.key = fr.clips[h.index].key;
      fr.emit(e);
      if (on_clip_row) place_cursor(fr);
    }
  }
  if (click && !keys.pick && !keys.split && fr.in_lanes(P)) {
    const ClipHit h = fr.clip_at(P);
    ClipLaneEvent e = ev(ClipLaneEventKind::Select);
    e.hit = h.found(), e.key = h.found() ? fr.clips[h.index].key : 0;
    fr.emit(e);
    if (on_clip_row && !(fr.r.double_clicked && !h.found())) place_cursor(fr);
  }
  if (fr.r.double_clicked && fr.known && !keys.pick && !keys.split && fr.in_lanes(P) && on_clip_row) {
    const ClipHit h = fr.clip_at(P);
    if (h.found()) {
      ClipLaneEvent e = ev(ClipLaneEventKind::ClipDoubleClick);
      e.key = fr.clips[h.index].key;
      fr.emit(e);
    } else {
      ClipLaneEvent e = ev(ClipLaneEventKind::EmptyDoubleClick);
      e.row = fr.row_under(P.y), e.tick = fr.on_snap(fr.tick_at(P.x));
      fr.emit(e);
    }
  }
}

}  // namespace

void clip_gestures(LaneFrame& fr) {
  const ClipKeys keys = clip_keys(fr);
  hover_and_split(fr, keys);
  drag_start(fr, keys);
  band(fr);
  drag(fr, keys);
  clicks(fr, keys);
}

}  // namespace deckwork::clip_lane
