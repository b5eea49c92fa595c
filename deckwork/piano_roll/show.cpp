// One frame of the roll: the view, the keys, then the pointer, in the order the events come.
#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/piano_roll/frame.h"
#include "deckwork/piano_roll/util.h"

#include <cmath>

namespace piano_roll {

// Gives false while the bend overlay is off or p is outside the grid, so callers can use it
// unconditionally to ask whether bends claim a spot before they look for notes there.
bool Frame::bend_thing_at(ImVec2 p) const {
  if (!bends || !in_grid(p)) return false;
  return point_at(points, g, p) || remove_button_at(points, g, p) || bend_line_at(lines, g, p);
}

// Free means that no bend thing and no tie socket claims p. A note may still lie there, and the
// grid bounds are not tested: double_presses() adds both checks itself. Sockets count only with
// bends hidden and outside the drum view.
bool Frame::free_at(ImVec2 p) const {
  if (bend_thing_at(p)) return false;
  if (bends || roll.drum_view) return true;
  return !out_socket_at(notes, g, p) && !in_socket_at(notes, g, p);
}

// The pointer refers into this frame's notes, so it must not be kept past the frame. A null result
// is normal, since picked ids can outlive their notes; callers test for it.
const RollNote* Frame::note_by_id(uint64_t id) const {
  for (const RollNote& n : notes)
    if (n.id == id) return &n;
  return nullptr;
}

namespace {

using morvane::safe_clamp;

// --- view --------------------------------------------------------------------------------

void clamp_view(PianoRoll& roll, const Layout& g, double origin) {
  // The scroll may go left as far as -origin. No right limit is set here.
  roll.scroll_tick = std::max(roll.scroll_tick, -origin);
  const double rows = double(g.lane_top - g.grid_top) / roll.row_height;
  // The lowest top row that still fills the grid down to pitch_lo. With pitches 0 to 127 and 20
  // rows, top_pitch stays within 19 to 127. With 200 rows the minimum caps the bound at 127, so
  // the view sits at the top and the clamp keeps a valid range.
  const float lower = float(std::min(double(roll.pitch_hi), double(roll.pitch_lo) - 1 + rows));
  roll.top_pitch = safe_clamp(roll.top_pitch, lower, float(roll.pitch_hi));
}

// Changes scroll and zoom without range checks on the position; show() runs clamp_view() straight
// after and then lays the frame out again. One wheel action wins per frame: zoom before scrolling,
// and sideways before vertical.
void wheel_zoom_pan(Frame& fr) {
  PianoRoll& roll = fr.roll;
  const deckwork::FrameInput& in = deckwork::kit().input;
  const bool over = fr.resp.hovered && fr.hover && fr.g.r.Contains(*fr.hover);
  if (over) {
    const float z = in.zoom;
    const ImVec2 p = *fr.hover;
    if (z != 1.0f && fr.shift) {
      const float old = roll.row_height;
      // The limits also keep row_height above zero, which the divisions by it here and in
      // clamp_view() rely on.
      roll.row_height = safe_clamp(old * z, 4.0f, 40.0f);
      const float d = p.y - fr.g.grid_top;
      // Keeps the pitch under the pointer in place. Going from 10 to 20 px per row with the
      // pointer 100 px down, top_pitch drops by 10 - 5 = 5, and the pointer is on the old top
      // minus 10 both before and after. At a zoom limit the two terms cancel, so nothing drifts.
      roll.top_pitch = roll.top_pitch - d / old + d / roll.row_height;
    } else if (z != 1.0f) {
      const float old = roll.px_per_tick;
      roll.px_per_tick = safe_clamp(old * z, 3.0f, 240.0f);
      const double d = p.x - fr.g.grid_left;
      // The same anchoring along time: from 10 to 20 px per tick with the pointer 200 px in, the
      // scroll gains 20 - 10 = 10 ticks, so the tick under the pointer stays at the old scroll
      // plus 20.
      roll.scroll_tick = roll.scroll_tick + d / old - d / roll.px_per_tick;
    } else if (fr.shift && in.scroll.y != 0) {
      roll.scroll_tick -= in.scroll.y / roll.px_per_tick;
    } else if (in.scroll.x != 0) {
      roll.scroll_tick -= in.scroll.x / roll.px_per_tick;
    } else if (in.scroll.y != 0) {
      roll.top_pitch += in.scroll.y / roll.row_height;
    }
  }
  const ImGuiIO& io = ImGui::GetIO();
  if (io.MouseDown[2]) {
    // The panning flag lets a middle-button pan go on after the pointer leaves the roll. It drops
    // only when the button comes up.
    if (roll.panning || over) {
      roll.panning = true;
      roll.scroll_tick -= io.MouseDelta.x / roll.px_per_tick;
      // Screen y grows downwards while pitch grows upwards, so the sign is the reverse of the tick
      // line above and the content follows the hand on both axes.
      roll.top_pitch += io.MouseDelta.y / roll.row_height;
      deckwork::kit().cursor = deckwork::CursorShape::Grabbing;
    }
  } else {
    roll.panning = false;
  }
}

// Scrolls a note (its start, visible end and row) into view.
void reveal_note(Frame& fr, const RollNote& n) {
  PianoRoll& roll = fr.roll;
  const double vis = fr.g.visible_ticks();
  // A bare note counts as one tick long, whatever its len, and other notes as at least one.
  const double len = n.bare ? 1 : std::max(n.len, 1.0);
  const double end = n.start + n.delay + len;
  const double old_scroll = roll.scroll_tick;
  const float old_top = roll.top_pitch;
  if (n.start < roll.scroll_tick || end > roll.scroll_tick + vis) {
    // One tick of margin, given up when four ticks or fewer are visible, where it would use too
    // much of the view.
    const double m = vis > 4 ? 1 : 0;
    const double later = end + m - vis > roll.scroll_tick ? end + m - vis : roll.scroll_tick;
    // The start wins over the end. With 16 ticks visible from 0, a note at 20 to 24 scrolls to 24
    // + 1 - 16 = 9, just enough to show its end. A note at 20 to 60 would need 45, so the minimum
    // picks 19 and shows its start instead.
    roll.scroll_tick = std::min(n.start - m, later);
  }
  const int32_t row = roll.drum_view && n.is_drum ? n.drum_pitch : n.pitch;
  const double rows = fr.g.visible_rows();
  if (row > roll.top_pitch || row < roll.top_pitch - rows + 1) {
    const double m = rows > 4 ? 1 : 0;
    // Moves no further than needed, in either direction. With top 60 and 20 rows, row 70 gives top
    // 71, while row 30 gives 30 - 1 - 1 + 20 = 48, which shows rows 48 to 29. The result can leave
    // the allowed range until the next frame's clamp_view().
    roll.top_pitch =
        float(std::min(std::max(double(roll.top_pitch), row + m), row - m - 1 + rows));
  }
  // This runs after the frame's layout, so another frame is asked for to show the new position,
  // and only when something really changed.
  if (roll.scroll_tick != old_scroll || roll.top_pitch != old_top) deckwork::kit().repaint = true;
}

// --- keys --------------------------------------------------------------------------------

std::vector<uint64_t> all_points_of(const Frame& fr, std::span<const uint64_t> notes) {
  std::vector<uint64_t> out;
  // Hollow points and points without an owner are left out, so picking notes does not pick those.
  // The result follows the order of fr.points, not that of the notes.
  for (const BendPoint& p : fr.points)
    if (!p.hollow && p.owner && contains(notes, *p.owner)) out.push_back(p.id);
  return out;
}

// In the drum view drum notes sit on drum_pitch rows. The cursor cell must use the row that is
// drawn, not the sounding pitch.
int32_t row_of(const PianoRoll& roll, const RollNote& n) {
  return roll.drum_view && n.is_drum ? n.drum_pitch : n.pitch;
}

void pick_request(Frame& fr) {
  PianoRoll& roll = fr.roll;
  if (!roll.pick_request) return;
  // Cleared before the lookup, so a request for an id that is not found, or for a non-drum note in
  // the drum view, is dropped and not tried again next frame.
  roll.pick_request = false;
  const RollNote* n = fr.note_by_id(roll.pick_request_id);
  if (!n || (roll.drum_view && !n->is_drum)) return;
  roll.picked_notes = {n->id};
  roll.picked_points = all_points_of(fr, roll.picked_notes);
  roll.cursor_cell = Cell{std::max<int64_t>(sat_i64(std::floor(n->start)), 0), row_of(roll, *n)};
  // Anchor and end start on the same note, with a copy of the picks. The copy lets left_right()
  // tell whether the selection is still the one this anchor belongs to.
  roll.key_anchor = {n->id, n->id, roll.picked_notes};
  roll.just_picked = n->id;
  reveal_note(fr, *n);
}

// Steps or extends the note selection along the sorted notes. Flags 7 and 9 go forward, 6 and 8
// back; 8 and 9 extend from a fixed anchor, while 6 and 7 collapse to a single note.
void left_right(Frame& fr, const InputFlags& k) {
  PianoRoll& roll = fr.roll;
  const bool any = k[6] || k[7] || k[8] || k[9];
  if (!any) return;
  const bool forward = k[7] || k[9];
  const bool shift = k[8] || k[9];
  std::vector<const RollNote*> sorted = collect_notes(fr.notes, roll.drum_view);
  sort_notes(sorted, roll.drum_view);
  const std::vector<size_t> pos = picked_positions(sorted, roll.picked_notes);
  auto index_of = [&](uint64_t id) -> std::optional<size_t> {
    for (size_t i = 0; i < sorted.size(); ++i)
      if (sorted[i]->id == id) return i;
    return std::nullopt;
  };
  const int dir = forward ? 1 : -1;
  std::optional<int64_t> anchor, end;
  const auto& ka = roll.key_anchor;
  const auto a0 = index_of(ka.anchor), e0 = index_of(ka.end);
  // The stored anchor holds only while the picks are unchanged and both its notes still exist. It
  // lets an extension shrink again: with anchor 3 and end 1, a forward extension moves the end to
  // 2 and leaves notes 2 and 3 picked.
  if (ka.picks && *ka.picks == roll.picked_notes && a0 && e0) {
    anchor = int64_t(*a0);
    end = int64_t(*e0);
    if (shift) *end += dir;
  } else if (!pos.empty()) {
    // Without a usable anchor, the side away from the travel becomes the anchor. With positions 2
    // to 4 picked, extending forward gives 2 to 5 and extending back gives 4 down to 1.
    anchor = int64_t(forward ? pos.front() : pos.back());
    end = int64_t(forward ? pos.back() : pos.front());
    if (shift) *end += dir;
  }
  if (!shift) {
    if (!pos.empty()) {
      // A plain step leaves from the outer edge of the picks: with positions 2 to 4 picked,
      // forward lands on 5 and back on 1.
      end = forward ? int64_t(pos.back()) + 1 : int64_t(pos.front()) - 1;
    } else if (roll.cursor_cell) {
      // With nothing picked, the step starts from the cursor cell. Forward takes the first note
      // starting at or after it, back the last note starting before it. If there is none, end
      // becomes size() or -1, which counts as past the end below.
      const double t = double(roll.cursor_cell->first);
      end.reset();
      if (forward) {
        for (size_t i = 0; i < sorted.size() && !end; ++i)
          if (sorted[i]->start >= t) end = int64_t(i);
        if (!end) end = int64_t(sorted.size());
      } else {
        end = -1;
        for (size_t i = 0; i < sorted.size(); ++i)
          if (sorted[i]->start < t) end = int64_t(i);
      }
    }
    anchor = end;
  }
  // Nothing to step from: there are no picks and no cursor cell, or an extension was asked for
  // without picks.
  if (!end) return;
  if (*end < 0 || *end >= int64_t(sorted.size())) {
    // Running off either end leaves the selection as it was. Only a plain step reports it, and
    // only if it had picks or a cursor cell to leave from.
    if (!shift && (!roll.picked_notes.empty() || roll.cursor_cell))
      fr.emit(ev::StepPastEnd{forward});
    return;
  }
  const int64_t lo = std::min(*anchor, *end), hi = std::max(*anchor, *end);
  std::vector<uint64_t> picks;
  if (*anchor <= *end)
    for (int64_t i = lo; i <= hi; ++i) picks.push_back(sorted[size_t(i)]->id);
  else
    for (int64_t i = hi; i >= lo; --i) picks.push_back(sorted[size_t(i)]->id);
  // The picks are stored in note order whichever way the range runs; the direction lives only in
  // key_anchor. The lookups can be dereferenced because these ids all came from sorted.
  std::sort(picks.begin(), picks.end(), [&](uint64_t a, uint64_t b) {
    return *index_of(a) < *index_of(b);
  });
  const RollNote& e = *sorted[size_t(*end)];
  roll.picked_notes = picks;
  roll.picked_points = all_points_of(fr, roll.picked_notes);
  roll.cursor_cell = Cell{sat_i64(std::floor(e.start)), row_of(roll, e)};
  // Must come after picked_notes is set: the next key press compares this copy with the current
  // picks and would discard the anchor if they differed.
  roll.key_anchor = {sorted[size_t(*anchor)]->id, e.id, roll.picked_notes};
  roll.just_picked = e.id;
  reveal_note(fr, e);
}

// Moves the picked notes in time by delta ticks. Ids here are start ticks, so the range test reads
// them as positions, and the selection has to be renumbered by the same amount to follow its
// notes.
void step_move(Frame& fr, int64_t delta) {
  PianoRoll& roll = fr.roll;
  if (roll.picked_notes.empty()) return;
  for (uint64_t id : roll.picked_notes) {
    const double t = double(id) + double(delta);
    // All or nothing: one note that would leave the clip stops the whole step. With picks at 0 and
    // 4 and delta -1, neither moves, so their spacing is kept.
    if (t < 0 || t >= fr.f.clip_len) return;
  }
  fr.emit(ev::Move{roll.picked_notes, roll.picked_points, delta, 0, false});
  // The old ids are kept because fr.notes still holds the notes at their old places this frame.
  // The cursor test and the search for the furthest note both need them.
  const std::vector<uint64_t> old = roll.picked_notes;
  // Tested before the ids are shifted, since afterwards picked_notes no longer equals the stored
  // copy.
  const bool anchored = roll.key_anchor.picks && *roll.key_anchor.picks == roll.picked_notes;
  auto shift = [delta](uint64_t id) {
    // Stops at 0, where the unsigned id would otherwise wrap to a huge value: id 0 with delta -1
    // stays 0.
    return delta < 0 && id < uint64_t(-delta) ? 0 : uint64_t(int64_t(id) + delta);
  };
  for (uint64_t& id : roll.picked_notes) id = shift(id);
  for (uint64_t& id : roll.picked_points) id = shift(id);
  // The cursor goes along only if it stood on the start of a moved note; elsewhere it stays put.
  if (roll.cursor_cell && roll.cursor_cell->first >= 0 &&
      contains(old, uint64_t(roll.cursor_cell->first)))
    roll.cursor_cell->first += delta;
  if (anchored) {
    roll.key_anchor.anchor = shift(roll.key_anchor.anchor);
    roll.key_anchor.end = shift(roll.key_anchor.end);
    roll.key_anchor.picks = roll.picked_notes;
  }
  // The picked note furthest along the move, at its new place.
  const RollNote* far = nullptr;
  for (uint64_t id : old)
    if (const RollNote* n = fr.note_by_id(id))
      if (!far || (delta > 0 ? n->start > far->start : n->start < far->start)) far = n;
  if (far) {
    // Works on a copy, as the frame's note has not moved yet, so the view scrolls to where the
    // note will be.
    RollNote moved = *far;
    moved.start += double(delta);
    reveal_note(fr, moved);
  }
}

// Handles the selection's upkeep and the key commands. The order matters: outside picks come
// first, then commands that change the selection, then those that act on it, so all later events
// carry the ids current at that moment.
void keyboard(Frame& fr) {
  PianoRoll& roll = fr.roll;
  const std::optional<KeyFlags> over = roll.key_override;
  // An override holds for one frame, and so does just_picked. Both are cleared even when the keys
  // turn out to be disabled below.
  roll.key_override.reset();
  roll.just_picked.reset();
  if (roll.drum_view) {
    // The drum view shows only drum notes, so other picks are dropped here; otherwise a delete or
    // move could act on notes not on show. Their points must go with them.
    std::erase_if(roll.picked_notes, [&](uint64_t id) {
      const RollNote* n = fr.note_by_id(id);
      return !n || !n->is_drum;
    });
    retain_points_of_notes(roll.picked_points, fr.points, roll.picked_notes);
  }
  // Comes before the test for enabled keys, so a requested pick works while a text field has the
  // keyboard.
  pick_request(fr);
  if (!roll.keys_enabled || ImGui::GetIO().WantTextInput) return;
  const InputFlags k = read_keys(deckwork::kit().input, over);
  if (k[14]) {
    roll.picked_notes.clear();
    for (const RollNote* n : collect_notes(fr.notes, roll.drum_view))
      roll.picked_notes.push_back(n->id);
    roll.picked_points = all_points_of(fr, roll.picked_notes);
  }
  left_right(fr, k);
  // step_move() renumbers the picks, so a pitch move sent later in the same frame already names
  // the notes by their new ids.
  if (k[4]) step_move(fr, -1);
  if (k[5]) step_move(fr, 1);
  const bool any_pick = !roll.picked_notes.empty() || !roll.picked_points.empty();
  if (any_pick && !roll.drum_view) {
    // Flags 0 to 3 map in order to one step up, one down, twelve up and twelve down.
    const int32_t deltas[4] = {1, -1, 12, -12};
    for (int i = 0; i < 4; ++i)
      if (k[size_t(i)])
        fr.emit(ev::Move{roll.picked_notes, roll.picked_points, 0, deltas[i], false});
  }
  if (k[10] && any_pick) {
    // The points are listed only when no note is picked; with notes picked, the event names the
    // notes alone. The other commands on notes are skipped on a frame that deletes.
    fr.emit(ev::Delete{roll.picked_notes, roll.picked_notes.empty() ? roll.picked_points
                                                                     : std::vector<uint64_t>{}});
    roll.picked_notes.clear();
    roll.picked_points.clear();
  } else if (!roll.picked_notes.empty()) {
    // A copy, because the picks are cleared further down while the events still need the ids.
    const std::vector<uint64_t> p = roll.picked_notes;
    if (k[16] || k[15]) fr.emit(ev::Copy{p});
    if (k[11] && !roll.drum_view) fr.emit(ev::TieOrGlide{p, 84});
    if (k[12] && !roll.drum_view) fr.emit(ev::TieOrGlide{p, 71});
    if (k[13]) fr.emit(ev::Quantize{p});
    // Flag 15 cuts: the Copy event above is already queued when this Delete follows, so the notes
    // can be copied before they go. Its third field is set only here.
    if (k[15]) {
      fr.emit(ev::Delete{p, {}, true});
      roll.picked_notes.clear();
      roll.picked_points.clear();
    }
  }
  if (k[17]) fr.emit(ev::Paste{});
}

// --- bend points -------------------------------------------------------------------------

void bend_points(Frame& fr) {
  // Runs presses and drags on bend points. In point_drag.state, 0 means pressed but still within
  // the click distance, 1 moving and 2 idle. Moves are emitted live while the button is held, so
  // the release only clears state.
  PianoRoll& roll = fr.roll;
  const float click = ImGui::GetIO().MouseDragThreshold;
  if (fr.bends && fr.primary_pressed) {
    const ImVec2 p = fr.press;
    // Deliberately does nothing: the press must neither grab the point under the button nor add
    // one on the line. clicks() emits the removal once the click is complete.
    if (remove_button_at(fr.points, fr.g, p)) {
    } else if (auto k = fr.in_grid(p) ? point_at(fr.points, fr.g, p) : std::nullopt) {
      const BendPoint& bp = fr.points[*k];
      // A press on one of several picked points drags the whole group; any other point is dragged
      // alone. The captured ids, press position and anchor tick stay fixed for the length of the
      // drag.
      if (!bp.hollow && roll.picked_points.size() >= 2 && contains(roll.picked_points, bp.id)) {
        roll.points_drag = PianoRoll::PointsDrag{roll.picked_points, p, bp.tick, 0, 0};
      } else {
        roll.point_drag = {bp.id, 0};
        if (!fr.mods(roll.clip_pick)) roll.picked_points.clear();
      }
    } else if (auto hit = fr.in_grid(p) ? bend_line_at(fr.lines, fr.g, p) : std::nullopt) {
      bool taken = false;
      // At most one point per tick: a press on the line at a tick that already has a point adds
      // nothing.
      for (const BendPoint& bp : fr.points) taken |= bp.tick == hit->first;
      if (!taken) {
        fr.emit(ev::AddPoint{hit->first, hit->second});
        // The new point is not in fr.points yet. Its tick is remembered so that a later frame can
        // attach the drag to it, all within the same press.
        roll.pending_point = hit->first;
      }
    }
  }
  if (!fr.primary_down) {
    roll.point_drag.state = 2;
    roll.pending_point.reset();
    roll.points_drag.reset();
    return;
  }
  if (roll.point_drag.state == 2 && roll.pending_point) {
    for (const BendPoint& bp : fr.points)
      if (!bp.hollow && bp.tick == *roll.pending_point) {
        roll.point_drag = {bp.id, 0};
        roll.pending_point.reset();
        break;
      }
  }
  if (!fr.pointer) return;
  const ImVec2 ptr = *fr.pointer;
  if (roll.point_drag.state != 2) {
    const BendPoint* bp = nullptr;
    for (const BendPoint& q : fr.points)
      if (q.id == roll.point_drag.id) bp = &q;
    if (bp) {
      const float dx = ptr.x - fr.press.x, dy = ptr.y - fr.press.y;
      // Compares squared distances, which avoids a root. Once the state is 1 it stays there, so a
      // point can be brought back to where it began without the threshold getting in the way.
      if (roll.point_drag.state == 0 && dx * dx + dy * dy > click * click) roll.point_drag.state = 1;
      if (roll.point_drag.state == 1) {
        const int64_t tick = std::max<int64_t>(sat_i64(std::round(fr.g.snap_round(fr.g.t(ptr.x)))), 0);
        float pitch = fr.g.frac_pitch(ptr.y);
        if (!fr.mods(roll.clip_free)) pitch = std::round(pitch);
        // Compared with the point's current place, so a pointer at rest sends no repeated events.
        if (tick != bp->tick || pitch != bp->pitch) fr.emit(ev::MovePoint{bp->id, tick, pitch});
      }
    }
  }
  if (roll.points_drag) {
    auto& d = *roll.points_drag;
    const float dx = ptr.x - d.press.x, dy = ptr.y - d.press.y;
    // After the first emitted offset the threshold no longer applies; otherwise coming back close
    // to the press could not bring the group back to zero.
    if (d.last_dt != 0 || d.last_dp != 0 || dx * dx + dy * dy > click * click) {
      // Snaps the place of the anchor point, not the distance, and moves the group by the
      // difference. With the anchor at 5, a drag of 2 ticks and 7 snapping to 8, dt is 3. The
      // spacing between points is kept.
      const int64_t dt = sat_i64(std::round(fr.g.snap_round(double(d.anchor_tick) +
                                                            dx / fr.roll.px_per_tick))) -
                         d.anchor_tick;
      float dp = (d.press.y - ptr.y) / roll.row_height;
      if (!fr.mods(roll.clip_free)) dp = std::round(dp);
      if (dt != d.last_dt || dp != d.last_dp) {
        // dt and dp are totals since the press and d.ids are the ids captured then, so successive
        // events replace each other and do not add up.
        fr.emit(ev::MovePoints{d.ids, dt, dp});
        d.last_dt = dt;
        d.last_dp = dp;
      }
    }
  }
}

// --- ruler and keys ----------------------------------------------------------------------

void ruler_and_keys(Frame& fr) {
  PianoRoll& roll = fr.roll;
  const Layout& g = fr.g;
  auto in_ruler = [&](ImVec2 p) {
    return p.x >= g.grid_left && p.x <= g.right && p.y >= g.r.Min.y && p.y <= g.grid_top;
  };
  auto seek_tick = [&](float x) {
    double t = g.t(x);
    if (roll.snap) t = g.snap_round(t);
    // Adds view_origin, so the emitted position counts from there and not from the clip's tick 0,
    // and never falls below zero.
    return std::max(t + fr.f.view_origin, 0.0);
  };
  // Decided by where the press began, so scrubbing goes on when the pointer slides off the ruler.
  // A Seek is sent on every frame of it.
  if (fr.primary_down && fr.ours && in_ruler(fr.press)) roll.ruler_scrub = true;
  if (!fr.primary_down) roll.ruler_scrub = false;
  if (roll.ruler_scrub && fr.pointer) fr.emit(ev::Seek{seek_tick(fr.pointer->x)});
  if (fr.resp.double_clicked && fr.pointer && in_ruler(*fr.pointer))
    fr.emit(ev::PlayFrom{seek_tick(fr.pointer->x)});

  if (fr.primary_pressed)
    roll.keys_drag = fr.press.x < g.grid_left && fr.press.y >= g.grid_top && fr.press.y < g.lane_top;
  if (!fr.primary_down) roll.keys_drag = false;
  auto key_at = [&](ImVec2 p) -> std::optional<int32_t> {
    // Black keys are tried in the first pass and the rest in the second, so a black key wins
    // wherever its rectangle overlaps a neighbour's.
    for (int pass = 0; pass < 2; ++pass)
      for (const PitchRect& k : roll.key_rects)
        if (is_black(k.pitch, roll.key_root) == (pass == 0) && k.rect.Contains(p)) return k.pitch;
    return std::nullopt;
  };
  // Found afresh each frame: sliding along the keys changes the pitch, and leaving them clears it
  // while the drag itself goes on.
  roll.key_drag_pitch.reset();
  if (roll.keys_drag && fr.pointer) roll.key_drag_pitch = key_at(*fr.pointer);
  if (fr.resp.double_clicked && fr.pointer && fr.pointer->x < g.grid_left &&
      fr.pointer->y >= g.grid_top && fr.pointer->y < g.lane_top)
    if (auto k = key_at(*fr.pointer)) {
      roll.picked_notes = notes_on_row(fr.notes, roll.drum_view, *k);
      roll.picked_points = all_points_of(fr, roll.picked_notes);
    }
}

// --- command lane ------------------------------------------------------------------------

using LaneState = PianoRoll::LaneDrags;

LaneState& lane_state(PianoRoll& roll) { return roll.lane_drags; }

// Drags store mark ids, not indexes, because the marks are handed in anew each frame and their
// positions can change. An empty result means that the mark has gone.
std::optional<size_t> index_of_mark(std::span<const LaneMark> marks, uint64_t id) {
  for (size_t i = 0; i < marks.size(); ++i)
    if (marks[i].id == id) return i;
  return std::nullopt;
}

// Looks through all marks for a remove button or an operand at p before accepting a block, so
// those smaller targets win even when they belong to another mark.
std::optional<size_t> block_at(const Frame& fr, ImVec2 p) {
  if (!fr.in_lane(p)) return std::nullopt;
  for (size_t i = 0; i < fr.marks.size(); ++i) {
    if (auto b = mark_remove_button(fr.marks, i, fr.g); b && b->Contains(p)) return std::nullopt;
    if (mark_operand_at(fr.marks, i, fr.g, p)) return std::nullopt;
  }
  return mark_at(fr.marks, fr.g.lane_row_at(p.y), p.x, fr.g);
}

// One press starts at most one of these: an operand drag, a value drag, a block move, a press
// waiting for its direction, or the selection band. Later frames advance it, and the release
// clears it all except the band, which picking() finishes.
void lane_input(Frame& fr) {
  PianoRoll& roll = fr.roll;
  LaneState& ls = lane_state(roll);
  const Layout& g = fr.g;
  const bool lane_press = fr.ours && fr.in_lane(fr.press);
  const float click = ImGui::GetIO().MouseDragThreshold;
  if (!fr.primary_down) {
    ls.fine = {0, 0};
    ls.fine_last.reset();
    ls.operand_mark.reset();
    ls.move_drag.reset();
    ls.moving.clear();
    ls.mark_press.reset();
    ls.value_drag.reset();
  }
  // Starts something only if no other lane action is running.
  if (fr.primary_pressed && lane_press && !ls.operand_mark && !ls.value_drag && !ls.move_drag &&
      !ls.mark_press) {
    bool on_button = false;
    for (size_t i = 0; i < fr.marks.size() && !on_button; ++i) {
      if (auto b = mark_remove_button(fr.marks, i, g); b && b->Contains(fr.press)) on_button = true;
      if (auto j = mark_operand_at(fr.marks, i, g, fr.press)) {
        ls.operand_mark = fr.marks[i].id;
        ls.operand = *j;
        ls.press_x = fr.press.x;
        // Value and press position are captured so that each later value comes from the total
        // motion, with no rounding error building up.
        ls.start_value = fr.marks[i].operands[*j].value;
        roll.lane_cursor = {fr.marks[i].step, 1, fr.marks[i].id};
        on_button = true;
      }
    }
    if (on_button) {
      roll.lane_band.reset();
    } else if (auto m = block_at(fr, fr.press)) {
      const LaneMark& mk = fr.marks[*m];
      roll.lane_cursor = {mk.step, 1, mk.id};
      // Pressing a mark that is already picked keeps the group, so that all of it can be dragged.
      // Pressing another replaces the picks, unless the pick modifier is held.
      if (!fr.mods(roll.clip_pick) && !contains(roll.picked_marks, mk.id)) roll.picked_marks = {mk.id};
      ls.moving = movable_marks(roll.picked_marks, mk.id, fr.marks);
      if (!mk.fixed) ls.moving.push_back(mk.id);
      // Seeded with a zero offset on the mark's own row, so a press without motion emits no move.
      ls.last_move = {0, false, mk.row};
      const ImRect b = mark_rect(fr.marks, *m, g);
      // The name strip is the top 12 units of a block, and exists only when its slot is at least
      // 20 units wide. A drag from it moves the block straight away, even for a kind whose body
      // sets a value.
      const bool on_name = mark_slot(fr.marks, *m, g).w >= 20 * g.s && fr.press.y >= b.Min.y &&
                           fr.press.y < b.Min.y + 12 * g.s;
      // A drag on the body of a kind 1 mark could mean a move or a value change, so the choice
      // waits for the direction of motion.
      if (mk.kind == 1 && !on_name)
        ls.mark_press = std::make_pair(mk.id, fr.press);
      else if (!mk.fixed)
        ls.move_drag = std::make_pair(mk.step, fr.press.x);
    } else if (!roll.lane_band) {
      roll.lane_band = fr.press;
    }
  }
  if (!fr.pointer) return;
  const ImVec2 ptr = *fr.pointer;
  // Shift makes operand and value drags follow an eighth of the motion.
  if ((ls.operand_mark || ls.value_drag) && fr.shift && ls.fine_last) {
    // The cut adds up in fine: 16 px of motion with Shift puts -14 in it, for an effect of 2 px.
    // Since it is kept after Shift is let go, the value does not jump.
    ls.fine.x -= 0.875f * (ptr.x - ls.fine_last->x);
    ls.fine.y -= 0.875f * (ptr.y - ls.fine_last->y);
  }
  // Updated with or without Shift, so pressing Shift partway through slows only the motion from
  // then on.
  if (ls.operand_mark || ls.value_drag) ls.fine_last = ptr;
  if (ls.mark_press && fr.primary_down) {
    const float dx = ptr.x - ls.mark_press->second.x, dy = ptr.y - ls.mark_press->second.y;
    if (dx * dx + dy * dy > click * click) {
      const auto i = index_of_mark(fr.marks, ls.mark_press->first);
      // Mostly sideways motion moves the block. Vertical motion, a tie between the two, or a fixed
      // mark becomes a value drag.
      if (i && std::fabs(dy) < std::fabs(dx) && !fr.marks[*i].fixed)
        ls.move_drag = std::make_pair(fr.marks[*i].step, ls.mark_press->second.x);
      else
        ls.value_drag = ls.mark_press->first;
      ls.mark_press.reset();
    }
  }
  if (ls.operand_mark) {
    deckwork::kit().cursor = deckwork::CursorShape::ResizeHorizontal;
    if (auto i = index_of_mark(fr.marks, *ls.operand_mark);
        i && ls.operand < fr.marks[*i].operands.size()) {
      const Operand& op = fr.marks[*i].operands[ls.operand];
      // About 140 px cover the whole range, but a pixel is worth at least a quarter step. A range
      // of 0 to 255 gives about 1.82 per px; 0 to 15 would give 0.11 and is raised to 0.25.
      const double scale = std::max((double(op.max) - double(op.min)) / 140.0, 0.25);
      double v = std::round((ptr.x + ls.fine.x - ls.press_x) * scale + ls.start_value);
      // The second clamp holds the value to what fits a uint8_t before the casts below.
      v = safe_clamp(safe_clamp(v, double(op.min), double(op.max)), 0.0, 255.0);
      if (uint8_t(v) != op.value) fr.emit(ev::SetOperand{*ls.operand_mark, ls.operand, uint8_t(v)});
    }
  }
  if (ls.value_drag) {
    deckwork::kit().cursor = deckwork::CursorShape::ResizeVertical;
    if (auto i = index_of_mark(fr.marks, *ls.value_drag); i && fr.marks[*i].kind == 1) {
      const LaneMark& m = fr.marks[*i];
      const float h = g.lane_row_h, u = std::max(h - 6, 1.0f);
      // Measures up from 3 px above the row's bottom edge to 3 px below its top. In a 30 px row u
      // is 24, so a pointer 12 px above the lower inset gives 0.5, and a range of 0 to 100 gives
      // 50. The floor of 1 on u avoids dividing by zero in very low rows.
      const float frac = safe_clamp(
          (float(m.row + 1) * h + g.lane_top - 3 - (ptr.y + ls.fine.y)) / u, 0.0f, 1.0f);
      const double range = double(uint8_t(m.max - m.min));
      const double v = safe_clamp(std::round(m.min + range * frac), 0.0, 255.0);
      fr.emit(ev::SetMarkValue{m.id, uint8_t(v)});
    }
  }
  if (ls.move_drag) {
    const auto [start, px] = *ls.move_drag;
    // Snaps the target place of the grabbed mark and then takes the difference from its start, so
    // an off-grid mark lands on the grid while the others keep their distance to it.
    const double t = g.snap_round(double(start) + (ptr.x - px) / roll.px_per_tick);
    const int64_t dt = sat_i64(std::round(t)) - start;
    const bool copy = fr.mods(roll.clip_copy);
    const uint64_t row = g.lane_row_at(ptr.y);
    const auto now = std::make_tuple(dt, copy, row);
    // Emits again only when the offset, the copy modifier or the row changes. dt is the total
    // since the press, while row is the target row itself.
    if (now != ls.last_move && !ls.moving.empty()) {
      fr.emit(ev::MoveMarks{ls.moving, dt, row, copy});
      ls.last_move = now;
    }
    deckwork::kit().cursor = copy ? deckwork::CursorShape::Custom : deckwork::CursorShape::Grabbing;
  }
  // A double press on the lane adds a block, or removes the one on that step.
  if (fr.double_press && fr.in_lane(fr.press) && fr.in_clip(g.t(fr.press.x))) {
    bool on_cell = false;
    for (size_t i = 0; i < fr.marks.size(); ++i) {
      // A double press on a remove button or an operand belongs to that control and must not also
      // add or remove a block.
      if (auto b = mark_remove_button(fr.marks, i, g); b && b->Contains(fr.press)) on_cell = true;
      if (mark_operand_at(fr.marks, i, g, fr.press)) on_cell = true;
    }
    if (!on_cell) {
      const int64_t tick = sat_i64(std::floor(g.t(fr.press.x)));
      const uint64_t row = g.lane_row_at(fr.press.y);
      std::optional<uint64_t> found;
      // The block drawn under the pointer is preferred if it sits on the pressed tick; failing
      // that, any mark with that tick and row is taken.
      if (auto m = mark_at(fr.marks, row, fr.press.x, g); m && fr.marks[*m].step == tick)
        found = fr.marks[*m].id;
      for (const LaneMark& mk : fr.marks)
        if (!found && mk.step == tick && mk.row == row) found = mk.id;
      if (found) {
        fr.emit(ev::RemoveMark{*found});
      } else {
        int64_t cell = std::max<int64_t>(sat_i64(g.snap_floor(g.t(fr.press.x))), 0);
        // If the snapped cell is taken, the exact tick is used, which is known to be empty by now.
        // On a grid of 4, a press at 6.3 aims for 4; with a mark already there on that row, the
        // new one goes to 6.
        for (const LaneMark& mk : fr.marks)
          if (mk.step == cell && mk.row == row) cell = tick;
        fr.emit(ev::AddMark{cell, row});
      }
    }
  }
}

// --- double presses and strokes ------------------------------------------------------------

void double_presses(Frame& fr) {
  PianoRoll& roll = fr.roll;
  const Layout& g = fr.g;
  // Set before the early return, because picking() and ear() also read these flags on frames
  // without a press.
  fr.gate_gesture = fr.mods(roll.clip_gate) || fr.mods(roll.clip_gate_on);
  // If both modifier sets match, the one with the higher count() wins, and a tie goes to
  // clip_gate_on.
  fr.gate_on = fr.mods(roll.clip_gate_on) &&
               (!fr.mods(roll.clip_gate) || roll.clip_gate_on.count() >= roll.clip_gate.count());
  if (!fr.primary_pressed) return;
  // A new press cancels a shadow clip waiting to open, which is what lets a double press on a
  // shadow note draw there instead.
  roll.pending_open.reset();
  const ImGuiIO& io = ImGui::GetIO();
  if (roll.last_press) {
    const float dx = fr.press.x - roll.last_press->second.x, dy = fr.press.y - roll.last_press->second.y;
    fr.double_press = fr.now - roll.last_press->first < io.MouseDoubleClickTime &&
                      std::sqrt(dx * dx + dy * dy) < io.MouseDoubleClickMaxDist;
  }
  // Stored after every press, doubles included, so three quick presses on one spot count as two
  // double presses.
  roll.last_press = std::make_pair(fr.now, fr.press);
  const double t = g.t(fr.press.x);
  const bool in_grid = fr.in_grid(fr.press) && fr.in_clip(t);
  const bool free = fr.free_at(fr.press);
  // Tested first and returns, so a scribble cannot also start a drawn note or report a note double
  // click, even though it may begin on top of a note.
  if (fr.double_press && fr.mods(roll.clip_scribble) && !roll.drum_view && in_grid && free) {
    roll.scribble = PianoRoll::ScribbleStroke{{}, fr.press};
    return;
  }
  const auto hit = note_part_at(fr.notes, g, roll.drum_view, fr.press);
  // An empty cell starts a drawn note. strokes() stretches it while the button stays down and
  // emits it on release.
  if (fr.double_press && !roll.drum_view && in_grid && !fr.bend_thing_at(fr.press) && !hit) {
    const int64_t cell = std::max<int64_t>(sat_i64(g.snap_floor(t)), 0);
    roll.draw_stroke = Cell{cell, g.row_at(fr.press.y)};
  }
  if (fr.double_press && !roll.scribble && in_grid && free && !fr.gate_gesture && hit)
    fr.emit(ev::NoteDoubleClicked{fr.notes[hit->index].id});
  // A double press on a bend point removes it.
  if (fr.double_press && fr.bends && fr.in_grid(fr.press) &&
      !remove_button_at(fr.points, g, fr.press))
    if (auto k = point_at(fr.points, g, fr.press); k && !fr.points[*k].hollow)
      fr.emit(ev::RemovePoint{fr.points[*k].id});
}

void strokes(Frame& fr) {
  PianoRoll& roll = fr.roll;
  const Layout& g = fr.g;
  std::optional<ImVec2> p = fr.pointer;
  if (!p && fr.resp.hovered) p = fr.hover;
  if (roll.draw_stroke) {
    const auto [start, pitch] = *roll.draw_stroke;
    int64_t len = 1;
    if (p) {
      const int64_t end = sat_i64(g.snap_floor(g.t(p->x)));
      // Includes the whole step under the pointer: from 4 on a grid of 4, a pointer in the cell at
      // 8 gives 8 + 4 - 4 = 8 ticks. In the starting cell, or to its left, the length stays 1.
      if (end > start) len = end + g.step - start;
    }
    if (fr.primary_down) {
      fr.roll.ghost_bars.push_back({double(start), double(len), pitch, fr.style.accent});
    } else {
      // The pitch is cut at 0 before the unsigned cast, as a row below it would wrap.
      fr.emit(ev::DrawNote{start, len, uint32_t(std::max(pitch, 0))});
      roll.draw_stroke.reset();
    }
  }
  if (roll.scribble) {
    auto& sc = *roll.scribble;
    if (p) {
      // Fills in the ticks between the last pointer position and this one, so a fast stroke leaves
      // no gaps.
      const int64_t a = sat_i64(std::floor(g.t(sc.last.x))), b = sat_i64(std::floor(g.t(p->x)));
      const int32_t ra = g.row_at(sc.last.y), rb = g.row_at(p->y);
      const int64_t n = a > b ? a - b : b - a;
      const int64_t dir = b > a ? 1 : b < a ? -1 : 0;
      const double dr = double(rb) - double(ra);
      for (int64_t h = 0; h <= n; ++h) {
        const int64_t tick = a + h * dir;
        // Spreads the rows evenly. From tick 4, row 60 to tick 8, row 62, the offsets 0, 1, 1, 2,
        // 2 give rows 60, 61, 61, 62, 62. Within a single tick n is 0, so the full jump is taken
        // without dividing.
        const double off = a == b ? dr : std::round(dr * double(h) / double(n));
        if (tick < 0 || double(tick) >= fr.f.clip_len) continue;
        // One cell per tick: going back over a tick replaces its pitch. The new cell is added at
        // the back, which is where ear() finds the latest one.
        std::erase_if(sc.cells, [tick](const Cell& c) { return c.first == tick; });
        const double pitch = safe_clamp(double(ra) + off, double(roll.pitch_lo), double(roll.pitch_hi));
        sc.cells.emplace_back(tick, int32_t(pitch));
      }
      sc.last = *p;
    }
    if (fr.primary_down) {
      for (const Cell& c : sc.cells)
        fr.roll.ghost_bars.push_back({double(c.first), 1, c.second, fr.style.accent});
    } else {
      // Moved out before the reset, which ends the life of what sc refers to.
      std::vector<Cell> cells = std::move(sc.cells);
      roll.scribble.reset();
      // Cells are stored in the order drawn, which may run right to left, and are emitted in tick
      // order.
      std::stable_sort(cells.begin(), cells.end(),
                       [](const Cell& x, const Cell& y) { return x.first < y.first; });
      if (!cells.empty()) fr.emit(ev::Scribble{std::move(cells)});
    }
  }
}

// --- clicks --------------------------------------------------------------------------------

void reset_after_open(PianoRoll& roll) {
  // Ids are ticks, so picks kept from the old clip could match unrelated notes in the one being
  // opened. last_click is left alone on purpose: clicks() needs it to swallow the second click of
  // a double click.
  roll.picked_notes.clear();
  roll.picked_marks.clear();
  roll.picked_points.clear();
  roll.lane_cursor = {};
  roll.cursor_cell.reset();
  roll.last_press.reset();
  roll.pending_open.reset();
  roll.pending_point.reset();
  roll.point_drag = {};
  roll.pick_request = false;
}

std::optional<size_t> shadow_at(const Frame& fr, ImVec2 p) {
  // Shadow notes come last: the clip's own notes, bend things and visible sockets are all tested
  // first and win.
  if (!fr.f.context || !fr.in_grid(p) || fr.bend_thing_at(p)) return std::nullopt;
  if (note_part_at(fr.notes, fr.g, fr.roll.drum_view, p)) return std::nullopt;
  if (!fr.bends && !fr.roll.drum_view &&
      (out_socket_at(fr.notes, fr.g, p) || in_socket_at(fr.notes, fr.g, p)))
    return std::nullopt;
  const auto& sh = fr.f.context->shadow_notes;
  // Runs from the last shadow note to the first, so a later one wins where two overlap.
  for (size_t k = sh.size(); k-- > 0;) {
    const RollNote& n = sh[k];
    ImRect r;
    if (fr.roll.drum_view) {
      if (!n.is_drum) continue;
      const float h = drum_half(fr.g.row_h);
      const float cx = fr.g.x(n.start + n.delay), cy = fr.g.y(n.drum_pitch) + fr.g.row_h / 2;
      r = ImRect(cx - h, cy - h, cx + h, cy + h);
    } else {
      r = note_bar(n, fr.g);
    }
    // One pixel of slack above and below makes thin bars easier to hit.
    if (p.x >= r.Min.x && p.x <= r.Max.x && p.y >= r.Min.y - 1 && p.y <= r.Max.y + 1) return k;
  }
  return std::nullopt;
}

// Settles what a finished click means and sets single_click, which picking() reads next. Clicks
// that opened another clip are marked as used so that they do not also change the selection.
void clicks(Frame& fr) {
  PianoRoll& roll = fr.roll;
  const Layout& g = fr.g;
  const ImGuiIO& io = ImGui::GetIO();
  if (fr.resp.clicked) {
    const auto lc = roll.last_click;
    roll.last_click.reset();
    bool dropped = false;
    if (lc && fr.pointer) {
      const float dx = fr.pointer->x - lc->second.x, dy = fr.pointer->y - lc->second.y;
      // last_click is set only when a click opened a clip. A second click close to it in time and
      // place is dropped, so it does not act on whatever the new clip shows there.
      dropped = fr.now - lc->first < io.MouseDoubleClickTime &&
                std::sqrt(dx * dx + dy * dy) < io.MouseDoubleClickMaxDist;
    }
    if (!dropped) {
      bool used = false;
      if (fr.bends && fr.pointer)
        if (auto k = remove_button_at(fr.points, g, *fr.pointer))
          fr.emit(ev::RemovePoint{fr.points[*k].id});
      if (fr.pointer && !fr.bends && !roll.drum_view)
        if (auto id = in_socket_at(fr.notes, g, *fr.pointer))
          fr.emit(ev::ToggleTieIn{*id, *fr.pointer});
      if (fr.pointer && !fr.gate_gesture && !fr.resp.double_clicked && !roll.draw_stroke &&
          !roll.scribble)
        if (auto k = shadow_at(fr, *fr.pointer)) {
          const uint64_t id = fr.f.context->shadow_notes[*k].id;
          // Inside the clip a double press could still draw here, so opening waits. Outside it
          // nothing competes, and the clip opens at once.
          if (fr.in_clip(g.t(fr.pointer->x))) {
            roll.pending_open = PianoRoll::PendingOpen{
                id, roll.last_press ? roll.last_press->first : fr.now, uint64_t(ImGui::GetFrameCount())};
          } else {
            roll.last_click = std::make_pair(fr.now, *fr.pointer);
            fr.emit(ev::OpenClip{id});
            reset_after_open(roll);
            used = true;
          }
        }
      // A click outside the clip opens the region that holds that tick. Regions include their
      // start but not their end, so neighbours that touch never both match.
      if (!used && fr.pointer && fr.f.context &&
          (fr.in_grid(*fr.pointer) || fr.in_lane(*fr.pointer)) && !fr.in_clip(g.t(fr.pointer->x))) {
        const double t = g.t(fr.pointer->x);
        for (const RegionRecord& r : fr.f.context->regions)
          if (r.start <= t && t < r.end) {
            roll.last_click = std::make_pair(fr.now, *fr.pointer);
            fr.emit(ev::OpenClip{r.clip});
            reset_after_open(roll);
            used = true;
            break;
          }
      }
      fr.single_click = !used;
    }
  }
  if (roll.pending_open) {
    // Counted from the press, and at most 0.2 s, even if the double-click time is set longer.
    const double wait = std::min(double(io.MouseDoubleClickTime), 0.2);
    const uint64_t pass = uint64_t(ImGui::GetFrameCount());
    // The stored frame number must be this frame's or the one before. A larger gap means the roll
    // was not run in between, so the old request is dropped and does not fire late.
    if (roll.pending_open->pass + 1 < pass) {
      roll.pending_open.reset();
    } else if (fr.now - roll.pending_open->time >= wait) {
      fr.emit(ev::OpenClip{roll.pending_open->clip});
      reset_after_open(roll);
      fr.single_click = false;
    } else {
      roll.pending_open->pass = pass;
      // Keeps frames coming while waiting, so the clip opens on time even with no further input.
      deckwork::kit().repaint = true;
    }
  }
  // An index into this frame's shadow_notes, so it is worked out again each frame and stays empty
  // during a gesture or stroke.
  roll.hovered_shadow.reset();
  if (fr.resp.hovered && fr.hover && roll.gesture.kind == Gesture::None && !roll.draw_stroke &&
      !roll.scribble)
    roll.hovered_shadow = shadow_at(fr, *fr.hover);
  if (fr.resp.hovered && fr.hover) {
    const double t = g.t(fr.hover->x);
    bool region = false;
    if (fr.f.context && (fr.in_grid(*fr.hover) || fr.in_lane(*fr.hover)) && !fr.in_clip(t))
      for (const RegionRecord& r : fr.f.context->regions) region |= r.start <= t && t < r.end;
    if (region || roll.hovered_shadow) deckwork::kit().cursor = deckwork::CursorShape::PointingHand;
    if (roll.hovered_shadow) {
      const std::string& label = fr.f.context->shadow_notes[*roll.hovered_shadow].label;
      if (!label.empty()) deckwork::tooltip(label);
    }
  }
}

void set_cursor_cell(Frame& fr, ImVec2 p) {
  const double t = fr.g.t(p.x);
  // Outside the clip the cursor keeps its old cell.
  if (!fr.in_clip(t)) return;
  fr.roll.cursor_cell = Cell{std::max<int64_t>(sat_i64(fr.g.snap_floor(t)), 0), fr.g.row_at(p.y)};
}

// Applies a single click to the marks, gates, points or notes, and completes the lane band. The
// pick modifier toggles one item; without it the click replaces the selection.
void picking(Frame& fr) {
  PianoRoll& roll = fr.roll;
  const Layout& g = fr.g;
  const bool add = fr.mods(roll.clip_pick);
  if (fr.single_click && fr.pointer) {
    const ImVec2 p = *fr.pointer;
    // Command lane.
    std::optional<size_t> button;
    // Remove buttons are tested before the lane itself, so the click removes the mark and does not
    // pick it.
    for (size_t i = 0; i < fr.marks.size() && !button; ++i)
      if (auto b = mark_remove_button(fr.marks, i, g); b && b->Contains(p)) button = i;
    if (button) {
      fr.emit(ev::RemoveMark{fr.marks[*button].id});
    } else if (fr.in_lane(p)) {
      if (auto m = mark_at(fr.marks, g.lane_row_at(p.y), p.x, g)) {
        const uint64_t id = fr.marks[*m].id;
        roll.lane_cursor = {fr.marks[*m].step, 1, id};
        if (!add)
          roll.picked_marks = {id};
        else if (contains(roll.picked_marks, id))
          std::erase(roll.picked_marks, id);
        else
          roll.picked_marks.push_back(id);
      } else {
        // Tag 0 stands for a bare tick without a mark, tag 1 for a mark with its id.
        roll.lane_cursor = {sat_i64(std::floor(g.t(p.x))), 0, 0};
        if (!add) roll.picked_marks.clear();
      }
    }
    // Note grid.
    if (!fr.resp.double_clicked && fr.gate_gesture) {
      const double t = g.t(p.x);
      if (fr.in_grid(p) && fr.in_clip(t) && !fr.bend_thing_at(p) &&
          (fr.bends || roll.drum_view || !in_socket_at(fr.notes, g, p))) {
        const int64_t col = sat_i64(std::floor(t));
        const bool on_note = note_part_at(fr.notes, g, roll.drum_view, p).has_value();
        int64_t tick;
        // An existing gate is toggled at its own tick even when that is off the grid: with a gate
        // on at 6 and a grid of 4, a click at 6.4 gives 6, not 4. A gate off counts only where no
        // note covers it.
        if (!on_note && col >= 0 && contains(fr.f.gate_offs, uint64_t(col)))
          tick = col;
        else if (col >= 0 && contains(fr.f.gate_ons, uint64_t(col)))
          tick = col;
        else
          tick = std::max<int64_t>(sat_i64(g.snap_floor(t)), 0);
        fr.emit(ev::ToggleGate{tick, fr.gate_on});
      }
    } else if (!fr.resp.double_clicked) {
      bool point_hit = false;
      if (fr.bends && !fr.points.empty() && fr.in_grid(p) && !remove_button_at(fr.points, g, p))
        if (auto k = point_at(fr.points, g, p)) {
          // Set for hollow points too: they cannot be picked, but they still keep the click from
          // reaching the notes.
          point_hit = true;
          const BendPoint& bp = fr.points[*k];
          if (!bp.hollow) {
            if (add && contains(roll.picked_points, bp.id)) {
              std::erase(roll.picked_points, bp.id);
            } else if (add) {
              roll.picked_points.push_back(bp.id);
              roll.pick_mark = PianoRoll::PickMark{++roll.pick_serial, double(bp.tick), bp.pitch};
            } else {
              roll.picked_points = {bp.id};
              // Picking a point on its own drops the notes. Picking a note brings its points
              // along, so the two cases are not symmetrical.
              roll.picked_notes.clear();
            }
          }
        }
      const bool socket = !fr.bends && !roll.drum_view && in_socket_at(fr.notes, g, p);
      if (!point_hit && fr.in_grid(p) && !fr.bend_thing_at(p) && !socket) {
        if (auto h = note_part_at(fr.notes, g, roll.drum_view, p)) {
          const uint64_t id = fr.notes[h->index].id;
          if (add && contains(roll.picked_notes, id)) {
            std::erase(roll.picked_notes, id);
            unpick_note_points(roll.picked_points, fr.points, id);
          } else if (add) {
            roll.picked_notes.push_back(id);
            add_note_points(roll.picked_points, fr.points, id);
          } else {
            roll.picked_notes = {id};
            roll.picked_points = note_points(fr.points, id);
          }
        } else if (!add) {
          roll.picked_notes.clear();
          roll.picked_points.clear();
        }
        set_cursor_cell(fr, p);
      }
    }
  }
  // The lane band.
  if (roll.lane_band) {
    std::optional<ImVec2> p = fr.pointer;
    if (!p && fr.resp.hovered) p = fr.hover;
    if (p) {
      const ImVec2 o = *roll.lane_band;
      const float dx = p->x - o.x, dy = p->y - o.y;
      // Below the drag threshold the band neither shows nor picks, leaving a plain click to the
      // code above.
      const bool active = std::sqrt(dx * dx + dy * dy) > ImGui::GetIO().MouseDragThreshold;
      const ImRect band(ImMin(o, *p), ImMax(o, *p));
      if (active) roll.band_rect = band;
      if (!fr.primary_down && active) {
        if (!add) roll.picked_marks.clear();
        for (size_t i = 0; i < fr.marks.size(); ++i) {
          const MarkSlot s = mark_slot(fr.marks, i, g);
          // Narrow marks get an area at least 12 px wide, so a band can catch them.
          const float half = std::max(s.w * 0.5f, 6.0f);
          const float top = g.lane_top + float(fr.marks[i].row) * g.lane_row_h;
          const ImRect area(s.centre - half, top, s.centre + half, top + g.lane_row_h);
          const bool meets = area.Min.x <= band.Max.x && area.Max.x >= band.Min.x &&
                             area.Min.y <= band.Max.y && area.Max.y >= band.Min.y;
          if (meets && !contains(roll.picked_marks, fr.marks[i].id))
            roll.picked_marks.push_back(fr.marks[i].id);
        }
        // The lane cursor stays if its mark is still picked; otherwise it goes to the first picked
        // mark, if there is one.
        const bool keep = roll.lane_cursor.tag == 1 && contains(roll.picked_marks, roll.lane_cursor.mark);
        if (!keep)
          if (auto first = first_picked_mark(fr.marks, roll.picked_marks))
            roll.lane_cursor = {first->first, 1, fr.marks[first->second].id};
      }
    }
    if (!fr.primary_down) roll.lane_band.reset();
  }
}

void menus(Frame& fr) {
  PianoRoll& roll = fr.roll;
  if (!fr.resp.secondary_clicked || !fr.pointer) return;
  const ImVec2 p = *fr.pointer;
  if (fr.in_grid(p) && !fr.bend_thing_at(p)) {
    const bool inside = fr.in_clip(fr.g.t(p.x));
    set_cursor_cell(fr, p);
    if (auto h = note_part_at(fr.notes, fr.g, roll.drum_view, p)) {
      const uint64_t id = fr.notes[h->index].id;
      // A secondary click on a picked note keeps the group for the menu; on any other note it
      // picks that one first. Empty grid gives a menu with no ids, and only inside the clip.
      if (!contains(roll.picked_notes, id)) {
        roll.picked_notes = {id};
        roll.picked_points = note_points(fr.points, id);
      }
      fr.emit(ev::NoteMenu{roll.picked_notes, p});
    } else if (inside) {
      fr.emit(ev::NoteMenu{{}, p});
    }
  }
  if (fr.in_lane(p))
    if (auto m = mark_at(fr.marks, fr.g.lane_row_at(p.y), p.x, fr.g)) {
      const uint64_t id = fr.marks[*m].id;
      if (!contains(roll.picked_marks, id)) roll.picked_marks = {id};
      fr.emit(ev::LaneMenu{roll.picked_marks, id, p});
    }
}

// --- socket drags ---------------------------------------------------------------------------

// A drag from a note's out-socket: onto the next note it ties (SocketDrop), onto bare grid it
// asks for the connection to go (Disconnect). Exactly one event when the button comes up.
void socket_drags(Frame& fr) {
  PianoRoll& roll = fr.roll;
  const Layout& g = fr.g;
  if (fr.primary_down) {
    // Looks at where the press began, not at the pointer, so a drag that merely passes over a
    // socket starts nothing.
    if (!fr.ours || !fr.in_grid(fr.press) || fr.bend_thing_at(fr.press)) return;
    if (!roll.socket_drag && !fr.bends && !roll.drum_view)
      if (auto id = out_socket_at(fr.notes, g, fr.press))
        roll.socket_drag = PianoRoll::SocketDrag{*id, fr.press};
    // Remembered while the button is down because the release is judged by this position, not by
    // the pointer on that frame.
    if (roll.socket_drag && fr.pointer) roll.socket_drag->last = *fr.pointer;
    return;
  }
  if (!roll.socket_drag) return;
  // Copied and cleared before the branches, so both ways out leave no drag behind.
  const PianoRoll::SocketDrag sd = *roll.socket_drag;
  roll.socket_drag.reset();
  const ImVec2 p = sd.last;
  if (fr.in_grid(p) && !out_socket_at(fr.notes, g, p) &&
      !note_part_at(fr.notes, g, roll.drum_view, p) && !note_bar_at(fr.notes, g, p)) {
    fr.emit(ev::Disconnect{sd.source});
    return;
  }
  const auto [hit, next] = tie_target(fr.notes, g, roll.drum_view, sd.source, p);
  fr.emit(ev::SocketDrop{hit, next, sd.source, p});
}

// --- press gestures, moving and resizing ---------------------------------------------------

double move_dt(const Frame& fr, const Gesture& ge, ImVec2 p) {
  const double st = double(fr.g.step), o = fr.f.view_origin, s = ge.start_tick;
  // Rounds the new start plus origin, not the distance, so notes land on the grid as counted from
  // the view's origin. With step 4, origin 2, start 3 and a drag of 4, 9 rounds to 8 and dt is 3:
  // the start becomes 6, and 6 + 2 is on the grid.
  double dt = std::round((fr.g.t(p.x) + s - fr.g.t(ge.press.x) + o) / st) * st - o - s;
  // Never before tick 0: the earliest picked note and point stop there, so no note is given
  // a negative place and no two picked notes are folded onto one id.
  double floor_dt = -std::numeric_limits<double>::infinity();
  for (uint64_t id : fr.roll.picked_notes)
    if (fr.note_by_id(id)) floor_dt = std::max(floor_dt, -double(id));
  for (const BendPoint& bp : fr.points)
    if (contains(fr.roll.picked_points, bp.id)) floor_dt = std::max(floor_dt, -double(bp.tick));
  // Goes back to the nearest whole step that fits: with the earliest id at 6 and a step of 4, a dt
  // of -8 becomes ceil(-1.5) * 4 = -4.
  if (dt < floor_dt) dt = std::ceil(floor_dt / st) * st;
  if (dt < floor_dt) dt = floor_dt;
  return dt;
}

std::vector<uint64_t> resize_ids(const Frame& fr, uint64_t grabbed) {
  // Grabbing a grip of a picked note resizes all the picked notes; any other note is resized
  // alone, and the selection is left as it is.
  if (contains(fr.roll.picked_notes, grabbed)) return fr.roll.picked_notes;
  return {grabbed};
}

// A drag starts one gesture, chosen by what lay under the press. While it runs the first switch
// only previews; on the frame the drag stops the second switch commits it, using the same helpers
// so that the result matches the preview.
void gestures(Frame& fr) {
  PianoRoll& roll = fr.roll;
  const Layout& g = fr.g;
  const bool add = fr.mods(roll.clip_pick);
  const std::optional<ImVec2> P = fr.pointer;
  // Strokes, socket drags and bend things have been handled by earlier steps, so a press that
  // belongs to one of them must not start a gesture as well.
  if (fr.resp.drag_started && fr.primary_down && fr.in_grid(fr.press) && !fr.bend_thing_at(fr.press) &&
      !roll.draw_stroke && !roll.scribble && !roll.socket_drag &&
      !(!fr.bends && !roll.drum_view && in_socket_at(fr.notes, g, fr.press))) {
    const ImVec2 q = fr.press;
    const auto hit = note_part_at(fr.notes, g, roll.drum_view, q);
    const double t = g.t(q.x);
    const int64_t col = sat_i64(std::floor(t));
    if (hit && hit->part != Part::Body) {
      roll.gesture = {Gesture::ResizeNotes, q, 0, hit->part == Part::StartGrip,
                      fr.notes[hit->index].id, 0};
    } else if (hit) {
      const RollNote& n = fr.notes[hit->index];
      // Dragging an unpicked note picks it first, replacing the others unless the pick modifier is
      // held. Dragging a picked one moves the whole selection.
      if (!contains(roll.picked_notes, n.id)) {
        if (!add) {
          roll.picked_notes.clear();
          roll.picked_points.clear();
        }
        roll.picked_notes.push_back(n.id);
        add_note_points(roll.picked_points, fr.points, n.id);
      }
      roll.gesture = {Gesture::MoveNotes, q, n.start, false, n.id, 0};
    } else if (!add && fr.in_clip(t) && col >= 0 && contains(fr.f.gate_offs, uint64_t(col))) {
      roll.gesture = {Gesture::GateDrag, q, 0, false, 0, col};
    } else {
      if (!add) {
        roll.picked_notes.clear();
        roll.picked_points.clear();
      }
      roll.gesture = {Gesture::Band, q, 0, false, 0, 0};
    }
  }
  // A copy, since roll.gesture is cleared below while the commit still needs the press data.
  const Gesture ge = roll.gesture;
  if (ge.kind == Gesture::None || !P) {
    // A drag that ends with no pointer position is abandoned without an event.
    if (fr.resp.drag_stopped) roll.gesture = {};
    return;
  }
  const ImVec2 p = *P;
  // The last whole tick in the clip: a length of 16 gives 15, and so does 15.5.
  const int64_t highest = std::max<int64_t>(sat_i64(std::ceil(fr.f.clip_len)) - 1, 0);
  auto gate_new = [&] {
    const double st = double(g.step), o = fr.f.view_origin;
    const int64_t v = sat_i64(std::round((double(ge.gate_tick) + (p.x - ge.press.x) / roll.px_per_tick + o) / st) * st - o);
    return safe_clamp<int64_t>(v, 0, highest);
  };
  switch (ge.kind) {
    case Gesture::Band:
      roll.band_rect = ImRect(ImMin(ge.press, p), ImMax(ge.press, p));
      break;
    case Gesture::MoveNotes: {
      const double dt = move_dt(fr, ge, p);
      const int32_t dp = roll.drum_view ? 0 : g.row_at(p.y) - g.row_at(ge.press.y);
      for (uint64_t id : roll.picked_notes) {
        const RollNote* n = fr.note_by_id(id);
        if (!n) continue;
        if (!roll.drum_view) {
          roll.ghost_bars.push_back({n->start + dt, n->len, sat_i32(double(n->pitch) + dp), n->colour});
        } else if (n->is_drum) {
          const float h = drum_half(g.row_h);
          const float cx = g.x(n->start + n->delay + dt), cy = g.y(n->drum_pitch) + g.row_h / 2;
          roll.ghost_squares.push_back({ImRect(cx - h, cy - h, cx + h, cy + h), n->colour});
        }
      }
      if (!roll.drum_view)
        for (const BendPoint& bp : fr.points)
          if (contains(roll.picked_points, bp.id))
            roll.ghost_dots.emplace_back(g.x(double(bp.tick) + dt), g.y(bp.pitch + dp) + g.row_h / 2);
      if (fr.mods(roll.clip_copy)) deckwork::kit().cursor = deckwork::CursorShape::Custom;
      break;
    }
    case Gesture::ResizeNotes: {
      const RollNote* gr = fr.note_by_id(ge.note);
      if (!gr) break;
      const double T = g.snap_round(g.t(p.x));
      // The distance comes from the grabbed note's edge and is applied to all resized notes, so
      // only the grabbed edge is sure to land on the grid.
      const double d = ge.start_edge ? T - gr->start : T - (gr->start + gr->len);
      for (uint64_t id : resize_ids(fr, ge.note))
        if (const RollNote* n = fr.note_by_id(id)) {
          const double e = n->start + n->len;
          if (ge.start_edge) {
            // A note ending before tick 1 has no room: it keeps a start of 0.
            const double ns = safe_clamp(n->start + d, 0.0, std::max(e - 1, 0.0));
            roll.ghost_bars.push_back({ns, e - ns, n->pitch, n->colour});
          } else {
            const double ne = std::max(e + d, n->start + 1);
            roll.ghost_bars.push_back({n->start, ne - n->start, n->pitch, n->colour});
          }
        }
      break;
    }
    case Gesture::GateDrag:
      // cursors() reads this later in the frame to show the closed hand.
      fr.drop_column = gate_new();
      break;
    default:
      break;
  }
  if (!fr.resp.drag_stopped) return;
  roll.gesture = {};
  // Cleared because the preview above has just filled them again, and show() paints after this.
  roll.ghost_bars.clear();
  roll.ghost_dots.clear();
  roll.ghost_squares.clear();
  switch (ge.kind) {
    case Gesture::Band: {
      const ImRect b(ImMin(ge.press, p), ImMax(ge.press, p));
      roll.band_rect.reset();
      if (!add) {
        roll.picked_notes.clear();
        roll.picked_points.clear();
      }
      auto touches = [&](const ImRect& r) {
        return r.Min.x <= b.Max.x && r.Max.x >= b.Min.x && r.Min.y <= b.Max.y && r.Max.y >= b.Min.y;
      };
      for (const RollNote& n : fr.notes) {
        ImRect r;
        if (roll.drum_view) {
          if (!n.is_drum) continue;
          const float h = drum_half(g.row_h);
          const float cx = g.x(n.start + n.delay), cy = g.y(n.drum_pitch) + g.row_h / 2;
          r = ImRect(cx - h, cy - h, cx + h, cy + h);
        } else {
          // A bare note can be caught only by its first tick, however long its len.
          const double head = n.bare ? std::min(n.len, 1.0) : n.len;
          r = ImRect(g.x(n.start), g.y(n.pitch), g.x(n.start + head), g.y(n.pitch) + g.row_h);
        }
        if (touches(r) && !contains(roll.picked_notes, n.id)) roll.picked_notes.push_back(n.id);
      }
      for (const BendPoint& bp : fr.points) {
        if (bp.hollow || contains(roll.picked_points, bp.id)) continue;
        const float cx = g.x(double(bp.tick)), cy = g.y(bp.pitch) + g.row_h / 2;
        const bool boxed = fr.bends && touches(ImRect(cx - 4, cy - 4, cx + 4, cy + 4));
        // Points come along with their picked notes even outside the band. Points caught by the
        // band itself count only while bends are shown, with 4 px around each centre.
        if (boxed || (bp.owner && contains(roll.picked_notes, *bp.owner)))
          roll.picked_points.push_back(bp.id);
      }
      roll.pick_mark = PianoRoll::PickMark{++roll.pick_serial, g.t(p.x), g.frac_pitch(p.y)};
      break;
    }
    case Gesture::MoveNotes: {
      const int64_t dti = sat_i64(move_dt(fr, ge, p));
      const int32_t dp = roll.drum_view ? 0 : sat_i32(double(g.row_at(p.y)) - g.row_at(ge.press.y));
      // A drag back to the start emits nothing, not even a copy.
      if (dti == 0 && dp == 0) break;
      fr.emit(ev::Move{roll.picked_notes, roll.picked_points, dti, dp, fr.mods(roll.clip_copy)});
      auto moved = [dti](uint64_t id) {
        const int64_t v = int64_t(id) + dti;
        return v > 0 ? uint64_t(v) : 0;
      };
      // Ids are start ticks, so they are shifted by the same dt to keep the moved notes picked.
      for (uint64_t& id : roll.picked_notes) id = moved(id);
      for (uint64_t& id : roll.picked_points) id = moved(id);
      break;
    }
    case Gesture::ResizeNotes: {
      const RollNote* gr = fr.note_by_id(ge.note);
      if (!gr) break;
      const double T = g.snap_round(g.t(p.x));
      const int64_t di = sat_i64(ge.start_edge ? T - gr->start : T - (gr->start + gr->len));
      if (di == 0) break;
      const std::vector<uint64_t> ids = resize_ids(fr, ge.note);
      fr.emit(ev::Resize{ids, di, ge.start_edge});
      // Only a start edge changes ids; dragging the end leaves the start tick, and so the id,
      // alone.
      if (ge.start_edge)
        for (uint64_t& id : roll.picked_notes)
          if (contains(ids, id)) {
            const int64_t v = int64_t(id) + di;
            id = v > 0 ? uint64_t(v) : 0;
          }
      break;
    }
    case Gesture::GateDrag: {
      const int64_t nt = gate_new();
      fr.drop_column.reset();
      if (nt != ge.gate_tick) fr.emit(ev::MoveGate{ge.gate_tick, nt});
      break;
    }
    default:
      break;
  }
}

// What the app should sound this frame: the stroke's pitch, or the note pressed, moved or
// resized (at the pitch a move takes it to).
void ear(Frame& fr) {
  PianoRoll& roll = fr.roll;
  const Layout& g = fr.g;
  PianoRoll::Ear& e = roll.ear;
  // Cleared each frame, so silence is the default. In the first field 0 means a bare pitch from a
  // stroke and 1 a note with its id.
  e = {};
  auto note = [&](const RollNote& n, int32_t dp) {
    e = {1, n.id, sat_i32(double(n.pitch) + double(dp))};
  };
  if (fr.primary_down && roll.draw_stroke) {
    e = {0, 0, roll.draw_stroke->second};
  } else if (fr.primary_down && roll.scribble && !roll.scribble->cells.empty()) {
    e = {0, 0, roll.scribble->cells.back().second};
  } else if (roll.gesture.kind == Gesture::MoveNotes) {
    const int32_t dp = roll.drum_view || !fr.pointer
                           ? 0
                           : sat_i32(double(g.row_at(fr.pointer->y)) - g.row_at(roll.gesture.press.y));
    const RollNote* first = nullptr;
    // Of several moved notes only the earliest is given, and on equal starts the first in pick
    // order.
    for (uint64_t id : roll.picked_notes)
      if (const RollNote* n = fr.note_by_id(id))
        if (!first || total_order_key(n->start) < total_order_key(first->start)) first = n;
    if (first) note(*first, dp);
  } else if (roll.gesture.kind == Gesture::ResizeNotes) {
    if (const RollNote* n = fr.note_by_id(roll.gesture.note)) note(*n, 0);
  } else if (roll.gesture.kind == Gesture::None && fr.primary_down && fr.ours &&
             fr.in_grid(fr.press) && !roll.socket_drag && !fr.gate_gesture) {
    const bool socket = !fr.bends && !roll.drum_view &&
                        (in_socket_at(fr.notes, g, fr.press) || out_socket_at(fr.notes, g, fr.press));
    if (!fr.bend_thing_at(fr.press) && !socket)
      if (auto h = note_part_at(fr.notes, g, roll.drum_view, fr.press)) note(fr.notes[h->index], 0);
  }
}

// The bend points' cursor: the move cursor while a point is dragged or one lies under the
// pointer, the crosshair over a bend line.
void point_cursors(Frame& fr) {
  PianoRoll& roll = fr.roll;
  // Runs right after bend_points(), so it sees this frame's drag state. Later steps may still
  // replace the cursor.
  if (roll.point_drag.state != 2 || roll.points_drag) {
    deckwork::kit().cursor = deckwork::CursorShape::ResizeAll;
    return;
  }
  if (!fr.bends || !fr.resp.hovered || !fr.hover || !fr.in_grid(*fr.hover)) return;
  if (point_at(fr.points, fr.g, *fr.hover))
    deckwork::kit().cursor = deckwork::CursorShape::ResizeAll;
  else if (bend_line_at(fr.lines, fr.g, *fr.hover))
    deckwork::kit().cursor = deckwork::CursorShape::Crosshair;
}

// The gate off whose column lies under p: in the grid and the clip, on a gate-off step, with
// no bend thing and no note part there.
std::optional<int64_t> gate_off_column_at(const Frame& fr, ImVec2 p) {
  const double t = fr.g.t(p.x);
  if (!fr.in_grid(p) || !fr.in_clip(t)) return std::nullopt;
  const int64_t col = sat_i64(std::floor(t));
  // A negative column is rejected before the cast, which would turn it into a huge unsigned tick.
  if (col < 0 || !contains(fr.f.gate_offs, uint64_t(col))) return std::nullopt;
  if (fr.bend_thing_at(p) || note_part_at(fr.notes, fr.g, fr.roll.drum_view, p)) return std::nullopt;
  return col;
}

// The last cursor rules of the frame, over whatever the earlier steps asked for: the closed
// hand while a gate off is carried; at rest, the resize cursor on a grip, the pointing hand on a
// shadow note and the open hand on a gate-off column.
void cursors(Frame& fr) {
  PianoRoll& roll = fr.roll;
  deckwork::CursorShape& cursor = deckwork::kit().cursor;
  if (roll.gesture.kind == Gesture::GateDrag) {
    if (fr.drop_column) cursor = deckwork::CursorShape::Grabbing;
    return;
  }
  if (roll.gesture.kind != Gesture::None || !fr.resp.hovered || !fr.hover) return;
  const ImVec2 p = *fr.hover;
  // Leaves in place the cursor that point_cursors() chose for bend things.
  if (fr.bend_thing_at(p)) return;
  const auto h = fr.in_grid(p) ? note_part_at(fr.notes, fr.g, roll.drum_view, p) : std::nullopt;
  if (!fr.bends && !roll.drum_view && in_socket_at(fr.notes, fr.g, p)) return;
  // A grip comes before a shadow note, and that before a gate off.
  if (h && h->part != Part::Body)
    cursor = deckwork::CursorShape::ResizeHorizontal;
  else if (roll.hovered_shadow)
    cursor = deckwork::CursorShape::PointingHand;
  else if (gate_off_column_at(fr, p))
    cursor = deckwork::CursorShape::Grab;
}

}  // namespace

// The order carries data between the steps. double_presses() sets double_press and gate_gesture
// for the later ones, clicks() sets single_click for picking(), and socket_drags() must claim its
// press before gestures() starts one. strokes() comes after gestures(), which must still see a
// stroke on its release frame, and ear() and cursors() read the final state.
void run_input(Frame& fr) {
  keyboard(fr);
  bend_points(fr);
  point_cursors(fr);
  ruler_and_keys(fr);
  double_presses(fr);  // before the lane: the lane's double press is decided here
  lane_input(fr);
  clicks(fr);
  picking(fr);
  menus(fr);
  socket_drags(fr);
  gestures(fr);
  strokes(fr);
  ear(fr);
  cursors(fr);
}

std::vector<RollEvent> PianoRoll::show(deckwork::Ui&, PianoRoll& roll, const RollStyle& style,
                                       const RollFrame& frame, Canvas* canvas) {
  // Static because the collected lines are pointers to BendLine and must not outlive the overlay
  // they came from.
  static const BendOverlay no_bends;
  Frame fr(roll, style, frame);
  fr.notes = frame.notes;
  fr.marks = frame.lane_marks;
  fr.points = frame.bends ? std::span<const BendPoint>(frame.bends->points)
                          : std::span<const BendPoint>();
  fr.resp = deckwork::area("##piano_roll", ImVec2(0, 0), deckwork::Sense::ClickAndDrag);
  const ImGuiIO& io = ImGui::GetIO();
  const deckwork::Kit& kit = deckwork::kit();
  fr.shift = kit.input.mods.shift;
  fr.ctrl = kit.input.mods.command();
  fr.alt = kit.input.mods.alt;
  fr.now = ImGui::GetTime();
  fr.primary_down = io.MouseDown[0];
  // The press counts as the roll's own on the frames where a click or drag ends too, so the steps
  // can still finish what they began.
  fr.ours = fr.resp.clicked || fr.resp.drag_stopped ||
            (kit.gesture.id == fr.resp.id && kit.gesture.button == 0);
  fr.press = fr.resp.press_origin;
  fr.primary_pressed = io.MouseClicked[0] && fr.ours;
  if (ImGui::IsMousePosValid(&io.MousePos)) {
    fr.hover = io.MousePos;
    // hover is the mouse position wherever it is; pointer exists only while the roll is hovered or
    // owns the press. Drags use pointer, so they keep working outside the roll.
    if (fr.ours || fr.resp.hovered) fr.pointer = io.MousePos;
  }
  // Ghosts and the band rectangle last one frame: the steps below add them again for as long as
  // they apply.
  roll.ghost_bars.clear();
  roll.ghost_dots.clear();
  roll.ghost_squares.clear();
  roll.band_rect.reset();
  // The view first: every later step sees this frame's zoom and scroll.
  fr.g = roll.layout(fr.resp.rect, frame.view_origin);
  roll.grid_rect = fr.g.grid();
  wheel_zoom_pan(fr);
  clamp_view(roll, fr.g, frame.view_origin);
  fr.g = roll.layout(fr.resp.rect, frame.view_origin);
  const MarkCounts marks_counted = count_marks(frame.lane_marks);
  const MarkCounts neighbours_counted =
      count_marks(frame.context ? std::span<const LaneMark>(frame.context->neighbour_marks)
                                : std::span<const LaneMark>());
  // Points at locals of this function, which works because painting finishes before it returns; a
  // copy of fr.g must not be kept longer. It has to follow the second layout, which replaces fr.g.
  fr.g.counts = {&marks_counted, &neighbours_counted};
  fr.bends = roll.bends_shown && !roll.drum_view;
  fr.lines = fr.bends ? collect_bend_lines(frame.bends ? *frame.bends : no_bends, roll.drum_view, true)
                      : std::vector<const BendLine*>{};
  run_input(fr);
  // Painting comes after the input steps, so the frame shows this frame's selection and ghosts,
  // though the notes themselves are still as they were handed in.
  if (canvas) {
    paint(fr, *canvas);
  } else {
    PainterCanvas pc(ImGui::GetWindowDrawList());
    paint(fr, pc);
  }
  return std::move(fr.out);
}

}  // namespace piano_roll
