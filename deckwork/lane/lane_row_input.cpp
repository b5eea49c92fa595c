// The clip lane's row gestures: the header's grip, clicks and menus, and the pointer on lane rows.
#include "deckwork/lane/lane_frame.h"

#include <cmath>

namespace deckwork::clip_lane {

namespace {

// The row whose header holds p.
std::optional<size_t> header_row(const LaneFrame& fr, ImVec2 p) {
  // Written as a negated test so that a NaN position finds no row. Tops are inclusive and bottoms
  // exclusive, so a point on a shared edge belongs to the lower row.
  if (!(p.x >= fr.left && p.x < fr.lanes_left)) return std::nullopt;
  for (size_t i = 0; i < fr.rows.size(); ++i)
    if (p.y >= fr.row_top(i) && p.y < fr.row_bot(i)) return i;
  return std::nullopt;
}

void row_event(LaneFrame& fr, ClipLaneEventKind kind, size_t i) {
  ClipLaneEvent e = ev(kind);
  e.row = i;
  fr.emit(e);
}

// A grip under the pointer resizes its row while the primary button is held.
std::optional<size_t> grip_resize(LaneFrame& fr) {
  ClipLane& l = fr.lane;
  const ImGuiIO& io = ImGui::GetIO();
  Kit& k = kit();
  std::optional<size_t> grip_row;
  // The grip is a band of 3 points on either side of a row's bottom edge. Where two bands overlap,
  // the upper row wins because the search stops at the first match.
  if (fr.known && fr.P.x < fr.lanes_left)
    for (size_t i = 0; i < fr.rows.size(); ++i)
      if (fr.rows[i].grip && std::abs(fr.P.y - fr.row_bot(i)) <= 3) {
        grip_row = i;
        break;
      }
  if (grip_row && fr.r.hovered) k.cursor = CursorShape::ResizeVertical;
  if (io.MouseDown[0]) {
    // The row is latched at the press, and a press off any grip stores none. A drag begun
    // elsewhere thus can't start resizing when it crosses a grip, and a resize goes on when the
    // pointer leaves its grip.
    if (fr.pressed_on_top) l.resize_row = grip_row;
    if (l.resize_row) {
      k.cursor = CursorShape::ResizeVertical;
      if (io.MouseDelta.y != 0) {
        ClipLaneEvent e = ev(ClipLaneEventKind::RowResize);
        // The value is this frame's movement, not a height, so the receiver has to add it up.
        e.value = io.MouseDelta.y, e.row = *l.resize_row;
        fr.emit(e);
      }
    }
  } else {
    l.resize_row.reset();
  }
  // This is the grip under the pointer now, not the latched row; the caller uses it to hold back a
  // header click.
  return grip_row;
}

void header_click(LaneFrame& fr, size_t i) {
  using K = ClipLaneEventKind;
  const ImVec2 P = fr.P;
  const LaneRow& row = fr.rows[i];
  // A banner row has only its own button; a click elsewhere on it is dropped and never becomes a
  // HeaderClick.
  if (row.banner) {
    if (contains_incl(banner_rects(fr.header_rect(i)).second, P)) row_event(fr, K::BannerClick, i);
    return;
  }
  const HeaderLayout& L = fr.headers[i].layout;
  const bool ctl = L.buttons_fit && !row.controls_hidden;
  // The first match wins, so the order settles overlaps: the fold arrow comes before the corner
  // box, and adding before removing, which share that box. A click on a part that is hidden or
  // doesn't fit falls through to HeaderClick.
  if (row.fold != 2 && contains_incl(L.fold_arrow, P)) row_event(fr, K::FoldClick, i);
  else if (row.can_add && L.tall_18 && contains_incl(L.corner_box, P)) row_event(fr, K::AddClick, i);
  else if (row.can_remove && L.tall_18 && contains_incl(L.corner_box, P)) row_event(fr, K::RemoveClick, i);
  else if (ctl && contains_incl(L.r_button, P)) row_event(fr, K::RClick, i);
  else if (ctl && contains_incl(L.l_button, P)) row_event(fr, K::LClick, i);
  else if (ctl && L.a_fits && row.a_label && contains_incl(L.a_button, P)) row_event(fr, K::AClick, i);
  else if (ctl && contains_incl(L.m_button, P)) row_event(fr, K::MClick, i);
  else if (ctl && contains_incl(L.s_button, P)) row_event(fr, K::SClick, i);
  else row_event(fr, K::HeaderClick, i);
}

// A secondary click on a header's A button, a chip or its free space (not on its other parts).
void header_menu(LaneFrame& fr, size_t i) {
  const ImVec2 P = fr.P;
  const LaneRow& row = fr.rows[i];
  const HeaderLayout& L = fr.headers[i].layout;
  const bool ctl = L.buttons_fit && !row.controls_hidden;
  if (ctl && L.a_fits && row.a_label && contains_incl(L.a_button, P)) {
    row_event(fr, ClipLaneEventKind::AMenu, i);
    return;
  }
  // These parts take a primary click and have no menu, so a secondary click on them ends here
  // instead of opening the header's menu.
  if ((row.fold != 2 && contains_incl(L.fold_arrow, P)) ||
      (L.tall_18 && (row.can_add || row.can_remove) && contains_incl(L.corner_box, P)) ||
      (ctl && (contains_incl(L.m_button, P) || contains_incl(L.s_button, P))))
    return;
  uint64_t n = 0;
  std::optional<uint64_t> chip;
  // The hits of all rows share one list, and n counts only this row's. With hits for rows 0, 0, 1,
  // 1, the last one is chip 1 of row 1.
  for (const auto& [ri, cr] : fr.lane.chip_hits) {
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
    fr.emit(e);
  } else {
    row_event(fr, ClipLaneEventKind::HeaderMenu, i);
  }
}

// A secondary click: the R and L buttons' menus, a header's, or a clip's or the empty lane's.
void secondary_click(LaneFrame& fr) {
  const ImVec2 P = fr.P;
  // Entries are empty for banners, hidden controls and headers too small for buttons, so those
  // rows skip the R and L test.
  const auto rmsl = fr.lane.button_rects(fr.r.rect, fr.rows);
  const auto hi = header_row(fr, P);
  bool done = false;
  if (hi && rmsl[*hi]) {
    if (contains_incl(rmsl[*hi]->r, P)) row_event(fr, ClipLaneEventKind::RMenu, *hi), done = true;
    else if (contains_incl(rmsl[*hi]->l, P)) row_event(fr, ClipLaneEventKind::LMenu, *hi), done = true;
  }
  // Lane rows are left out below because lane_row_gestures reports their secondary clicks as phase
  // 4; handling them here too would send two events for one click.
  if (!done && hi && !fr.rows[*hi].banner) {
    header_menu(fr, *hi);
  } else if (!done && P.x >= fr.lanes_left && fr.in_lanes(P) && P.y < fr.content_bottom &&
             !fr.row_is_lane(fr.row_under(P.y))) {
    const ClipHit h = fr.clip_at(P);
    if (h.found()) {
      ClipLaneEvent e = ev(ClipLaneEventKind::ClipMenu);
      // The clip is named by its key, while tick2 is the clicked tick rounded by snap_tick to the
      // coarser of the snap and the visible grid.
      e.key = fr.clips[h.index].key, e.tick = fr.on_snap(fr.tick_at(P.x)), e.tick2 = fr.lane.snap_tick(fr.tick_at(P.x));
      fr.emit(e);
    } else {
      ClipLaneEvent e = ev(ClipLaneEventKind::EmptyMenu);
      e.row = fr.row_under(P.y), e.tick = fr.on_snap(fr.tick_at(P.x)), e.tick2 = fr.lane.snap_tick(fr.tick_at(P.x));
      fr.emit(e);
    }
  }
}

}  // namespace

// The grip goes first, as its result decides whether a click near a row's edge may count as a
// header click.
void header_gestures(LaneFrame& fr) {
  const std::optional<size_t> grip_row = grip_resize(fr);
  if (fr.r.clicked && fr.known && !grip_row)
    if (const auto hi = header_row(fr, fr.P)) header_click(fr, *hi);
  if (fr.r.secondary_clicked && fr.known) secondary_click(fr);
}

// A lane row takes the pointer as LanePointer events: 0 pressed, 1 dragged past the click
// distance, 2 released, 3 double-clicked, 4 secondary-clicked.
void lane_row_gestures(LaneFrame& fr) {
  ClipLane& l = fr.lane;
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 P = fr.P;
  const auto pointer = [&](size_t i, uint8_t phase) {
    fr.emit(l.lane_pointer_event(i, fr.lane_rect(i), fr.lanes_left, P, phase));
  };
  if (!io.MouseDown[0]) {
    // The release goes to the row that was pressed, wherever the pointer is now. The index is
    // checked again because the rows may have become fewer since the press, and the press is
    // forgotten even when no event could be sent.
    if (l.lane_press && fr.known && l.lane_press_row < fr.rows.size()) pointer(size_t(l.lane_press_row), 2);
    l.lane_press = false;
  }
  if (fr.known && fr.in_lanes(P) && P.y < fr.content_bottom && fr.row_is_lane(fr.row_under(P.y))) {
    const size_t i = fr.row_under(P.y);
    if (fr.pressed_on_top) {
      // Row and position are stored before the event so that later frames can measure the drag
      // from here.
      l.lane_press = true, l.lane_press_row = i, l.lane_press_pos = P;
      pointer(i, 0);
    }
    if (fr.r.double_clicked) pointer(i, 3);
    if (fr.r.secondary_clicked) pointer(i, 4);
  }
  // The distance is measured from the press, not the last frame, so phase 1 repeats in every frame
  // spent beyond it and pauses if the pointer comes back close.
  if (l.lane_press && io.MouseDown[0] && fr.known && l.lane_press_row < fr.rows.size() &&
      dist(P, l.lane_press_pos) > kClickDistance)
    pointer(size_t(l.lane_press_row), 1);
}

}  // namespace deckwork::clip_lane
