// The clip lane's frame: its layout and pointer, the input half, then the drawing half; and the
// hit geometry both share.
#include "deckwork/lane/lane_frame.h"
#include "deckwork/safe_clamp.h"

#include <algorithm>
#include <cmath>

namespace deckwork {

using clip_lane::contains_incl;
using clip_lane::ev;

namespace clip_lane {

namespace {

// Function-local statics returned by reference, so a list left null in the args reads as empty
// without making a temporary.
const std::vector<LaneRow>& no_rows() {
  static const std::vector<LaneRow> none;
  return none;
}
const std::vector<LaneClip>& no_clips() {
  static const std::vector<LaneClip> none;
  return none;
}
const std::vector<double>& no_playheads() {
  static const std::vector<double> none;
  return none;
}

}  // namespace

// Anchor counts 0 to 8 in rows of three: the remainder picks left, centre or right, the quotient
// top, middle or bottom. Anchor 5 gives fx 1 and fy 0.5, so the box ends at pos.x and is centred
// on pos.y. Without a font the box is empty at pos.
ImRect text_box(ImVec2 pos, Anchor anchor, std::string_view text, FontId font) {
  const FontUse u = font_use(font);
  if (!u.font) return ImRect(pos, pos);
  const ImVec2 size = u.font->CalcTextSizeA(u.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  const int i = int(anchor);
  const float fx = float(i % 3) * 0.5f, fy = float(i / 3) * 0.5f;
  const ImVec2 at(std::round(pos.x + -size.x * fx), std::round(pos.y + -size.y * fy));
  return ImRect(at, ImVec2(at.x + size.x, at.y + size.y));
}

// off holds row edges, one more than there are rows. With edges 0, 60, 120 and lanes_top 44, row 1
// spans 106 to 162 after the 2 point inset; row 7 is clamped to row 1. Fewer than two edges give a
// flat box.
ImRect clip_rect_at(const LaneView& view, const std::vector<float>& off, float lanes_top, const LaneClip& c) {
  const float x0 = view_x(view, c.start), x1 = view_x(view, c.start + c.length);
  if (off.size() < 2) return ImRect(x0, lanes_top, x1, lanes_top);
  const size_t i = size_t(std::min<uint64_t>(c.row, off.size() >= 2 ? off.size() - 2 : 0));
  return ImRect(x0, lanes_top + off[i] + 2, x1, lanes_top + off[i + 1] - 2);
}

LaneFrame::LaneFrame(ClipLane& l, const Theme& theme, const ClipLaneArgs& a)
    : lane(l), t(theme), args(a), rows(a.rows ? *a.rows : no_rows()), clips(a.clips ? *a.clips : no_clips()),
      playheads(a.playheads ? *a.playheads : no_playheads()),
      r(area("clip_lane", ImVec2(0, 0), Sense::ClickAndDrag)) {
  if (r.disabled) {
    // A disabled lane only draws: every gesture it held ends without its edit.
    lane.cancel_drag();
    lane.zoom_drag = lane.lane_press = lane.range_moved = lane.panning = lane.scrubbing = false;
    lane.resize_row.reset();
    // 2 is also what thumb_hit returns for a thumb's body; -1 matches no locator index.
    lane.range_drag = 2, lane.locator_drag = -1, lane.scroll_drag = 2;
  }
  const ImGuiIO& io = ImGui::GetIO();
  const Kit& k = kit();
  left = r.rect.Min.x, top = r.rect.Min.y, right = r.rect.Max.x, bottom = r.rect.Max.y;
  lanes_left = left + lane.header_width, lanes_right = right - lane.side_width;
  ruler_top = top + lane.strip_height, lanes_top = ruler_top + lane.ruler_height;
  ruler_mid = (ruler_top + lanes_top) * 0.5f;
  // A negative scrollbar height counts as 0, and a window too short for any row leaves the row
  // area empty rather than inverted.
  rows_bottom = std::max(bottom - std::max(lane.scrollbar_height, 0.0f), lanes_top);
  w = std::max(lanes_right - lanes_left, 1.0f);
  lanes = ImVec2(lanes_left, lanes_top);
  track = ImRect(lanes_left + 1, rows_bottom + 1, lanes_right - 2, bottom - 1);
  // Ghosts don't lengthen the extent.
  for (const LaneClip& c : clips)
    if (!c.ghost) extent = std::max(extent, c.start + c.length);
  known = !r.disabled && ImGui::IsMousePosValid(&io.MousePos);
  P = io.MousePos;
  press = io.MouseClickedPos[0];
  mods = Mods{io.KeyCtrl, io.KeyShift, io.KeyAlt, io.KeySuper};
  // The button is tested for being non-negative before it indexes MouseDown.
  held_on_widget = k.gesture.id == r.id && k.gesture.button >= 0 && io.MouseDown[k.gesture.button];
  pressed_on_top = r.hovered && io.MouseClicked[0];
}

}  // namespace clip_lane


// off must ascend and hold at least count entries. With 0, 60, 90, 150 and count 3, rel 60 finds
// 90 and steps back to row 1. Points above the first row give 0, points below the last give the
// last.
size_t ClipLane::row_at(const std::vector<float>& off, float lanes_top, size_t count, float y) {
  if (count == 0) return 0;
  const float rel = y - lanes_top;
  // The last row whose top offset is at or below rel.
  const auto it = std::upper_bound(off.begin(), off.begin() + ptrdiff_t(count), rel);
  const size_t i = it == off.begin() ? 0 : size_t(it - off.begin()) - 1;
  return std::min(i, count - 1);
}

ImRect ClipLane::clip_rect(const std::vector<float>& off, ImVec2 lanes, const LaneClip& c) const {
  return clip_lane::clip_rect_at(LaneView{scroll_tick, lanes.x, px_per_tick}, off, lanes.y, c);
}

// Walks backwards, so the later of two overlapping clips wins. The row test must precede the
// lookup in rows, and it also stops a clip with a bad row being hit where clip_rect would clamp
// it.
ClipHit ClipLane::clip_at(const std::vector<LaneClip>& clips, const std::vector<LaneRow>& rows,
                          const std::vector<float>& off, ImVec2 lanes, ImVec2 p) const {
  for (size_t k = clips.size(); k-- > 0;) {
    const LaneClip& c = clips[k];
    if (c.ghost || c.row >= rows.size() || rows[size_t(c.row)].lane) continue;
    const ImRect r = clip_rect(off, lanes, c);
    if (!contains_incl(r, p)) continue;
    // 1 is the start edge, 2 the end edge, 0 the body. The start is tested first, so it wins where
    // a narrow clip's edge zones overlap.
    const uint8_t zone = p.x - r.Min.x <= 8 ? 1 : r.Max.x - p.x <= 8 ? 2 : 0;
    return {zone, k};
  }
  return {};
}

ImRect ClipLane::scroll_thumb(const ImRect& track, double s, double v, double total) {
  const double T = std::max(total, 1e-9);
  const float tw = track.GetWidth();
  const auto [a, b] = thumb_span(track.Min.x, track.Max.x, track.Min.x + float(s / T) * tw,
                                 track.Min.x + float((s + v) / T) * tw);
  return ImRect(a, track.Min.y, b, track.Max.y);
}

// Widens a short span evenly to 16 points, or to the whole track if that is shorter, then shifts
// it back inside. On a track 0 to 200, a span 0 to 0.2 grows to -7.9 to 8.1 and slides to 0 to 16.
std::pair<float, float> ClipLane::thumb_span(float lo, float hi, float a, float b) {
  const float grow = std::max(std::min(hi - lo, 16.0f) - (b - a), 0.0f) * 0.5f;
  a -= grow, b += grow;
  const float forward = std::max(lo - a, 0.0f);
  a += forward, b += forward;
  const float back = std::max(b - hi, 0.0f);
  return {a - back, b - back};
}

// Codes differ from clip_at: 1 is the left edge, 0 the right, 2 everything else, even points far
// off the thumb, so the caller must test for those.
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
  // tick is snapped and tick2 stays raw: at snap 4, 33.25 gives 32 and 33.25. A snap of 0 leaves
  // both raw.
  e.tick = snap > 0 ? std::round(raw / snap) * snap : raw;
  e.tick2 = raw;
  return e;
}

// All passes share fr, and paint runs last to draw the state the input passes leave.
std::vector<ClipLaneEvent> ClipLane::show(const Theme& t, const ClipLaneArgs& args) {
  clip_lane::LaneFrame fr(*this, t, args);
  clip_lane::view_gestures(fr);
  clip_lane::settle(fr);
  clip_lane::header_gestures(fr);
  clip_lane::clip_gestures(fr);
  clip_lane::lane_row_gestures(fr);
  clip_lane::ruler_gestures(fr);
  clip_lane::paint(fr);
  // out is a member of fr, so without the move it would be copied.
  return std::move(fr.out);
}

}  // namespace deckwork
