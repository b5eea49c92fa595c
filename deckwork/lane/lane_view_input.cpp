// The clip lane's view gestures (wheel, pinch, middle-button pan, the scrollbar and following
// the play position), then what the frame settles once the view stands: the rows, the header
// layout, the scrollbar, the playheads and the hovered link.
#include "deckwork/lane/lane_frame.h"
#include "deckwork/safe_clamp.h"

#include <algorithm>
#include <cmath>

namespace deckwork::clip_lane {

namespace {

// Runs before the visible span is worked out, since it may change both the scroll tick and the
// zoom.
void wheel_and_pan(LaneFrame& fr) {
  ClipLane& l = fr.lane;
  const ImGuiIO& io = ImGui::GetIO();
  Kit& k = kit();
  const ImVec2 P = fr.P;
  if (fr.r.hovered && fr.known && (fr.in_lanes(P) || fr.on_ruler(P) || fr.in_track(P))) {
    const float z = k.input.zoom;
    // A zoom factor of 1 means no zoom this frame. With shift held the factor scales the row
    // height and leaves the time axis alone.
    if (z != 1.0f && fr.mods.shift) {
      // The outer max keeps the ceiling from falling under the floor of scaled(12) when the lane's
      // own maximum is smaller.
      const float ceiling = std::max(scaled(12), l.max_row_height ? *l.max_row_height : scaled(160));
      l.row_height = safe_clamp(l.row_height * z, scaled(12), ceiling);
    } else if (z != 1.0f) {
      const float p = P.x - fr.lanes_left, old = l.px_per_tick;
      const float n = safe_clamp(l.px_per_tick * z, kMinZoom, kMaxZoom);
      // Keeps the tick under the pointer in place. With the pointer 80 points in and the zoom
      // going from 4 to 8, the scroll grows by 80 / 4 - 80 / 8 = 10 ticks. Using the clamped zoom
      // means that nothing shifts once a limit is reached.
      l.scroll_tick += double(p) / double(old) - double(p) / double(n);
      l.px_per_tick = n;
    } else {
      // Horizontal scroll wins when present; otherwise a plain vertical wheel moves through time.
      const float d = k.input.scroll.x != 0 ? k.input.scroll.x : k.input.scroll.y;
      l.scroll_tick -= double(d) / double(l.px_per_tick);
    }
    l.scroll_tick = std::max(l.scroll_tick, 0.0);
  }
  if (io.MouseDown[2]) {
    // Panning has to begin over the widget but then lasts until the button is released, even if
    // the pointer leaves.
    if (!l.panning && fr.known && fr.r.rect.Contains(P) && fr.r.hovered) l.panning = true;
    if (l.panning) {
      // The content follows the pointer: 20 points to the right at 4 points per tick scrolls back
      // 5 ticks.
      l.scroll_tick = std::max(l.scroll_tick - double(io.MouseDelta.x) / double(l.px_per_tick), 0.0);
      k.cursor = CursorShape::Grabbing;
    }
  } else {
    l.panning = false;
  }
}

// A press on the track: on the thumb's body it drags the view, off it the view jumps there
// first; on an edge it drags that edge, zooming about the other.
void scrollbar_press(LaneFrame& fr) {
  ClipLane& l = fr.lane;
  const ImVec2 press = fr.press;
  // The total reaches at least the end of the view, so a view scrolled past the content still has
  // its thumb inside the range.
  const double T = std::max(fr.extent, l.scroll_tick + fr.v);
  const ImRect th = ClipLane::scroll_thumb(fr.track, l.scroll_tick, fr.v, T);
  const uint8_t hit = ClipLane::thumb_hit(th, press.x);
  // Fixed at the press and kept for the whole drag, so the pointer's scale does not shift as the
  // thumb changes size. A total of 1000 ticks on a 500-point track gives 2 ticks per point.
  l.scroll_ticks_per_point = T / std::max(double(fr.track.GetWidth()), 1.0);
  l.scroll_edge = hit;
  l.scroll_press_x = press.x;
  if (hit == 2) {
    // thumb_hit also answers 2 off the thumb, hence this second test. The view is centred on the
    // pressed tick by taking off half its span.
    if (!(press.x >= th.Min.x && press.x <= th.Max.x))
      l.scroll_tick = std::max(double(press.x - fr.track.Min.x) * l.scroll_ticks_per_point - fr.v / 2, 0.0);
    l.scroll_from = l.scroll_tick;
    // The furthest scroll allowed in this drag. With extent 1000 and span 200 it is 800, but a
    // view already at 900 keeps 900 and does not snap back.
    l.scroll_to = std::max(std::max(fr.extent, fr.v + l.scroll_from) - fr.v, 0.0);
    l.scroll_drag = 0;
  } else if (hit == 1) {
    // For an edge drag scroll_from is the edge that moves and scroll_to the one that stays: here
    // the left moves and the right stays, in the next branch the reverse. A scroll_drag of 0 moves
    // the view, 1 an edge, and 2 is idle.
    l.scroll_from = l.scroll_tick, l.scroll_to = l.scroll_tick + fr.v, l.scroll_drag = 1;
  } else {
    l.scroll_from = l.scroll_tick + fr.v, l.scroll_to = l.scroll_tick, l.scroll_drag = 1;
  }
}

void scrollbar_drag(LaneFrame& fr) {
  ClipLane& l = fr.lane;
  // Measured from the press, not added up frame by frame, so overshooting a limit and coming back
  // leaves no drift.
  const double m = l.scroll_from + l.scroll_ticks_per_point * double(fr.P.x - l.scroll_press_x);
  const double wd = double(fr.w);
  if (l.scroll_edge == 2) {
    l.scroll_tick = safe_clamp(m, 0.0, l.scroll_to);
  } else if (l.scroll_edge == 1) {
    const double F = l.scroll_to;
    // The right end F stays put, so the zoom limits become limits on the start: the widest span
    // sets the lower one and the narrowest the upper, neither below tick 0.
    const double s = safe_clamp(m, std::max(F - wd / kMinZoom, 0.0), std::max(F - wd / kMaxZoom, 0.0));
    // When F is nearer to 0 than the narrowest span, F - s would be too small or zero, so the
    // divisor is held at that span. Otherwise 800 points over 200 ticks gives 4 points per tick.
    l.px_per_tick = float(safe_clamp(wd / std::max(F - s, wd / kMaxZoom), double(kMinZoom), double(kMaxZoom)));
    l.scroll_tick = s;
  } else {
    const double S = l.scroll_to;
    // The lower bound keeps the moving end one narrowest span past S, which keeps the divisor
    // below away from zero.
    const double e = safe_clamp(m, S + wd / kMaxZoom, S + wd / kMinZoom);
    l.px_per_tick = float(safe_clamp(wd / (e - S), double(kMinZoom), double(kMaxZoom)));
  }
  // An edge drag changed the zoom, and following and the thumb both read this span later in the
  // frame.
  fr.v = wd / double(l.px_per_tick);
}

}  // namespace

// Must run before settle, which takes the scroll tick and zoom left here as final for the frame.
void view_gestures(LaneFrame& fr) {
  ClipLane& l = fr.lane;
  const ImGuiIO& io = ImGui::GetIO();
  wheel_and_pan(fr);
  fr.v = double(fr.w) / double(l.px_per_tick);
  if (l.scrollbar_height > 0) {
    if (!io.MouseDown[0]) {
      l.scroll_drag = 2;
    } else {
      // Press and drag run in the same frame. The pointer has barely moved by then, so the first
      // drag step starts from the values just stored.
      if (fr.pressed_on_top && contains_incl(fr.track, fr.press) && l.scroll_drag == 2) scrollbar_press(fr);
      if (l.scroll_drag != 2 && fr.known) scrollbar_drag(fr);
    }
  }
  if (fr.args.follow && l.scroll_drag == 2 && fr.v > 0) {
    const double p = *fr.args.follow;
    // The margin is one bar, at least a tick and at most a quarter of the view. With 16-tick bars
    // and a 200-tick view, a position more than 184 ticks in makes the view jump so that it stands
    // 16 from the left.
    const double margin = std::min(std::max(double(l.bar_ticks), 1.0), fr.v / 4);
    if (p < l.scroll_tick || p > l.scroll_tick + fr.v - margin) l.scroll_tick = std::max(p - margin, 0.0);
  }
}

namespace {

// Each header's parts and the chips placed right of its name (published as chip_hits).
void lay_out_headers(LaneFrame& fr) {
  ClipLane& l = fr.lane;
  // Rebuilt from nothing each frame; the entries pair a row index with a rectangle, and a row may
  // have several or none.
  l.chip_hits.clear();
  fr.headers.resize(fr.rows.size());
  for (size_t i = 0; i < fr.rows.size(); ++i) {
    const LaneRow& row = fr.rows[i];
    HeaderPlan& h = fr.headers[i];
    h.layout = header_layout(fr.header_rect(i));
    // A row with a banner gets its layout but no indent, corner or chips from here.
    if (row.banner) continue;
    const HeaderLayout& L = h.layout;
    h.child = row.controls_hidden;
    h.joined = h.child && i > 0 && L.tall_24;
    h.indent = h.joined ? 26 : 10;
    // A fold value other than 2 makes room for the arrow and overrides the indent chosen above: a
    // 12-point arrow gives 20.
    if (row.fold != 2) h.indent = L.fold_arrow.GetWidth() + 8;
    h.corner = L.tall_18 && (row.can_add || row.can_remove);
    if (L.compact) continue;
    const float y0 = fr.row_top(i), y1 = fr.row_bot(i);
    const FontId f = h.child ? prop_font(11) : prop_font(13);
    const ImRect name_box = L.tall_24 ? text_box(ImVec2(fr.left + h.indent, y0 + 6), Anchor::LeftTop, row.name, f)
                                      : text_box(ImVec2(fr.left + h.indent, (y0 + y1) * 0.5f), Anchor::LeftCenter,
                                                 row.name, f);
    // An inverted filter mark means that the header has none, and the chips may then run up to the
    // lanes. With the mark at 133 and a scale of 1 they stop at 129.
    const float limit = (L.filter_mark.Min.x <= L.filter_mark.Max.x ? L.filter_mark.Min.x : fr.lanes_left) - scaled(4);
    for (const ImRect& c : row_chip_rects(row.chips, name_box, limit)) l.chip_hits.emplace_back(i, c);
  }
}

// Publishes the scrollbar and asks for the resize pointer over the thumb's edges.
void settle_scrollbar(LaneFrame& fr) {
  ClipLane& l = fr.lane;
  // Cleared before the early return, so a lane without a scrollbar does not keep last frame's
  // flag.
  l.scrollbar_shown = false;
  if (!(l.scrollbar_height > 0)) return;
  const ImVec2 P = fr.P;
  // Worked out again because a drag or following may have moved the view since the press.
  const double total = std::max(fr.extent, l.scroll_tick + fr.v);
  const ImRect th = ClipLane::scroll_thumb(fr.track, l.scroll_tick, fr.v, total);
  const bool edge_hover = fr.r.hovered && fr.known && contains_incl(fr.track, P) && ClipLane::thumb_hit(th, P.x) != 2;
  // During an edge drag the resize pointer stays, even when the mouse has left the track.
  if (edge_hover || l.scroll_drag == 1) kit().cursor = CursorShape::ResizeHorizontal;
  fr.thumb_lit = l.scroll_drag != 2 || edge_hover || (fr.known && contains_incl(fr.track, P) && contains_incl(th, P));
  l.scrollbar_shown = true;
  l.scrollbar_track = fr.track;
  l.scrollbar_thumb = th;
}

}  // namespace

void settle(LaneFrame& fr) {
  ClipLane& l = fr.lane;
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 P = fr.P;
  fr.off = l.row_offsets(fr.rows);
  // The content ends at the last row or at the bottom of the visible area, whichever comes first.
  fr.content_bottom = std::min(fr.lanes_top + fr.off.back(), fr.rows_bottom);
  fr.drawn = LaneView{l.scroll_tick, fr.lanes_left, l.px_per_tick};
  fr.grip_lit = l.resize_row;
  lay_out_headers(fr);
  settle_scrollbar(fr);
  if (!l.drag && !l.panning && fr.r.hovered && fr.known && fr.in_lanes(P)) {
    const ClipHit h = fr.clip_at(P);
    if (h.found()) {
      const uint64_t key = fr.clips[h.index].key;
      // The link comes from the first clip with the hit clip's key, so among clips sharing a key
      // the earliest decides.
      for (const LaneClip& c : fr.clips)
        if (c.key == key) {
          fr.hovered_link = c.link;
          break;
        }
    }
  }
  // The hover tick exists while the pointer is known; a scrub shows every playhead there.
  fr.hover_tick = fr.known ? std::max(l.snap_tick(fr.tick_at(P.x)), 0.0) : 0.0;
  const bool scrub_display = l.scrubbing && io.MouseDown[0] && fr.known;
  // Stops at the shorter of the two lists, so rows without a play position get no playhead.
  for (size_t i = 0; i < fr.rows.size() && i < fr.playheads.size(); ++i) {
    const float x = fr.x_of(scrub_display ? fr.hover_tick : fr.playheads[i]);
    // Playheads outside the lanes are dropped, so the list can be shorter than the rows; each
    // entry carries its row index for that reason.
    if (x < fr.lanes_left || x > fr.lanes_right) continue;
    fr.playhead_x.emplace_back(i, x);
  }
}

}  // namespace deckwork::clip_lane
