// One frame of the clip lane, shared by its input and drawing halves: the layout and the
// pointer, then what the input leaves for the drawing. The input runs first and appends its
// events in the order it finds them; the drawing draws the view as the view gestures left it
// (a zoom the ruler applies on release shows from the next frame).
#pragma once

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/lane/clip_lane.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace deckwork::clip_lane {

inline constexpr float kMinZoom = 0.05f, kMaxZoom = 240.0f;

inline bool held_all(MouseMods b, Mods m) {
  return (!b.shift || m.shift) && (!b.ctrl || m.command()) && (!b.alt || m.alt);
}
inline bool in_box(ImVec2 p, float x0, float y0, float x1, float y1) {
  return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
}
inline bool contains_incl(const ImRect& r, ImVec2 p) { return in_box(p, r.Min.x, r.Min.y, r.Max.x, r.Max.y); }
inline float dist(ImVec2 a, ImVec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }
inline bool has(const std::vector<uint64_t>* list, uint64_t v) {
  return list && std::find(list->begin(), list->end(), v) != list->end();
}
inline ClipLaneEvent ev(ClipLaneEventKind k) {
  ClipLaneEvent e;
  e.kind = k;
  return e;
}

// X of a tick at a view (as ClipLane::tick_to_x at that view).
inline float view_x(const LaneView& v, double tick) {
  return v.lanes_left + float((tick - v.scroll_tick) * double(v.px_per_tick));
}
// A clip's rect at a view (as ClipLane::clip_rect at that view).
ImRect clip_rect_at(const LaneView& view, const std::vector<float>& off, float lanes_top, const LaneClip& c);

// The box a text takes when drawn with its anchor at pos (as Painter::text places it).
ImRect text_box(ImVec2 pos, Anchor anchor, std::string_view text, FontId font);

// A row header's parts as the frame lays them out.
struct HeaderPlan {
  HeaderLayout layout;
  bool child = false;   // controls hidden: a child row, named smaller
  bool joined = false;  // a child drawn joined to the row above
  bool corner = false;  // the add or remove box shows
  float indent = 10;    // of the name
};

struct LaneFrame {
  ClipLane& lane;
  const Theme& t;
  const ClipLaneArgs& args;
  const std::vector<LaneRow>& rows;
  const std::vector<LaneClip>& clips;
  const std::vector<double>& playheads;
  Response r;
  std::vector<ClipLaneEvent> out;

  // Layout.
  float left = 0, top = 0, right = 0, bottom = 0, lanes_left = 0, lanes_right = 0;
  float ruler_top = 0, lanes_top = 0, ruler_mid = 0, rows_bottom = 0, w = 1;
  ImVec2 lanes{0, 0};
  ImRect track;           // the scrollbar's
  double extent = 0;      // the end of the last clip that is no ghost
  // The pointer, known while the lane is enabled and the pointer on screen.
  bool known = false;
  ImVec2 P{0, 0}, press{0, 0};
  Mods mods;
  bool held_on_widget = false, pressed_on_top = false;

  // Settled once the view gestures ran.
  double v = 0;  // visible ticks
  std::vector<float> off;
  float content_bottom = 0;
  LaneView drawn;
  std::vector<HeaderPlan> headers;
  bool thumb_lit = false;
  double hover_tick = 0;
  std::vector<std::pair<size_t, float>> playhead_x;  // row and x of each playhead drawn
  std::optional<uint64_t> grip_lit;                  // the row being resized as the frame began
  std::optional<uint64_t> hovered_link;

  // Left by the gestures for the drawing.
  std::optional<std::pair<ImVec2, ImVec2>> split_mark;
  std::optional<ImRect> band_mark;
  std::vector<ImRect> drag_outlines;
  const char* drag_label = nullptr;
  ImVec2 drag_label_at{0, 0};
  std::optional<std::pair<float, float>> zoom_mark;

  // Lays out the widget's area and reads the pointer; a disabled lane drops its gestures.
  LaneFrame(ClipLane& lane, const Theme& theme, const ClipLaneArgs& args);

  bool in_lanes(ImVec2 p) const { return in_box(p, lanes_left, lanes_top, lanes_right, rows_bottom); }
  bool on_ruler(ImVec2 p) const { return p.x >= lanes_left && p.x <= right && p.y >= ruler_top && p.y < lanes_top; }
  bool in_strip(ImVec2 p) const { return p.x >= lanes_left && p.x <= right && p.y >= top && p.y < ruler_top; }
  bool in_track(ImVec2 p) const { return lane.scrollbar_height > 0 && contains_incl(track, p); }
  bool upper_half(ImVec2 p) const {
    return p.x >= lanes_left && p.x <= right && p.y >= ruler_top && p.y < ruler_mid;
  }
  double on_snap(double tick) const { return lane.snap > 0 ? std::round(tick / lane.snap) * lane.snap : tick; }
  // Tick and x at the view as it is now.
  double tick_at(float x) const { return lane.x_to_tick(lanes_left, x); }
  float x_of(double tick) const { return lane.tick_to_x(lanes_left, tick); }
  // X at the view drawn.
  float drawn_x(double tick) const { return view_x(drawn, tick); }
  ImRect drawn_clip_rect(const LaneClip& c) const { return clip_rect_at(drawn, off, lanes_top, c); }
  float row_top(size_t i) const { return lanes_top + off[i]; }
  float row_bot(size_t i) const { return lanes_top + off[i + 1]; }
  ImRect header_rect(size_t i) const { return ImRect(left, row_top(i), lanes_left, row_bot(i)); }
  ImRect lane_rect(size_t i) const { return ImRect(lanes_left, row_top(i), lanes_right, row_bot(i)); }
  bool row_is_lane(size_t i) const { return i < rows.size() && rows[i].lane; }
  size_t row_under(float y) const { return ClipLane::row_at(off, lanes_top, rows.size(), y); }
  bool valid_clip_row(const LaneClip& c) const { return c.row < rows.size() && !rows[size_t(c.row)].lane; }
  ClipHit clip_at(ImVec2 p) const { return lane.clip_at(clips, rows, off, lanes, p); }
  const LaneClip* first_with_key(uint64_t key) const {
    for (const LaneClip& c : clips)
      if (c.key == key) return &c;
    return nullptr;
  }
  void emit(const ClipLaneEvent& e) { out.push_back(e); }
};

// The input half, in this order: the view, then the headers, clips, lane rows and ruler.
void view_gestures(LaneFrame& fr);
void settle(LaneFrame& fr);
void header_gestures(LaneFrame& fr);
void clip_gestures(LaneFrame& fr);
void lane_row_gestures(LaneFrame& fr);
void ruler_gestures(LaneFrame& fr);

// The drawing half, back to front.
void paint(LaneFrame& fr);

}  // namespace deckwork::clip_lane
