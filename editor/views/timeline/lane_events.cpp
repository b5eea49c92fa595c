// Markers, locators, the record range and the automation lanes' event edits.
#include "views/timeline/timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <imgui.h>

#include "deckwork/lane/lane_frame.h"
#include "mapping/compete_texts.h"
#include "mapping/store_reads.h"
#include "sidcore/store/command_values.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/timing_edits.h"

namespace timeline {
namespace {

// Fractions are cut off and the result is held to the 32-bit range: 12.9 gives 12 and -3.7 gives
// 0.
uint32_t tick_of(double t) { return uint32_t(std::clamp(std::trunc(t), 0.0, 4294967295.0)); }

// There is one slot for a message, so a later refusal replaces an earlier one.
void refuse(TimelineState& s, app::StatusCode code, std::string text) {
  s.refusal = app::StatusMessage{code, std::move(text)};
}

bool lane_holds(const Song& song, std::size_t lane, uint16_t tick) {
  return std::any_of(song.automation[lane].begin(), song.automation[lane].end(),
                     [&](const LaneEvent& e) { return e.tick == tick; });
}

// What an event of (kind, p1) at (lane, tick) would compete with.
std::optional<std::string> competitor(const Song& song, std::size_t lane, uint32_t tick, uint8_t kind, uint8_t p1) {
  return app::first_competitor(song, app::CommandPlace::lane_tick(lane, tick), app::Candidate{false, kind, p1},
                               app::skip_own_lane_event(lane));
}

}  // namespace

// A tick holds at most one marker; a second one is turned down and the result is false.
bool add_marker_at(uint32_t tick) {
  bool changed = false;
  lib::set_song_quietly([&](Song& song) {
    if (std::any_of(song.markers.begin(), song.markers.end(), [&](const Marker& m) { return m.tick == tick; })) return;
    // Inserting before the first later marker keeps the list in tick order: 20 goes between 10 and
    // 30. With no later marker this is the end of the list.
    const auto at = std::find_if(song.markers.begin(), song.markers.end(), [&](const Marker& m) { return m.tick > tick; });
    song.markers.insert(at, Marker{tick, ""});
    changed = true;
  });
  return changed;
}

bool remove_marker_at(uint32_t tick) {
  bool changed = false;
  lib::set_song_quietly([&](Song& song) {
    const auto n = song.markers.size();
    std::erase_if(song.markers, [&](const Marker& m) { return m.tick == tick; });
    // The size before and after tells whether a marker stood at the tick.
    changed = song.markers.size() != n;
  });
  return changed;
}

// Refuses a target tick that already has a marker, so a move never merges two. The result is false
// when nothing moved, also when no marker stands at `from`.
bool move_marker(uint32_t from, uint32_t to) {
  bool changed = false;
  lib::set_song_quietly([&](Song& song) {
    if (from == to) return;
    auto& ms = song.markers;
    if (std::any_of(ms.begin(), ms.end(), [&](const Marker& m) { return m.tick == to; })) return;
    const auto it = std::find_if(ms.begin(), ms.end(), [&](const Marker& m) { return m.tick == from; });
    if (it == ms.end()) return;
    it->tick = to;
    // The new tick may lie beyond other markers, so the order that add_marker_at relies on is
    // restored.
    std::stable_sort(ms.begin(), ms.end(), [](const Marker& a, const Marker& b) { return a.tick < b.tick; });
    changed = true;
  });
  return changed;
}

// Keeps start <= loop <= end, with the end at least one tick after the start. For a = 100.8, r =
// 50 and b = 100.2 it sets 100, 100 and 101.
bool set_locators_from_ruler(double a, double r, double b) {
  const uint32_t start = tick_of(a);
  // At the highest tick, start + 1 would wrap to 0, so there the end equals the start.
  const uint32_t end = std::max(tick_of(b), start == UINT32_MAX ? start : start + 1);
  const uint32_t loop = std::clamp(tick_of(r), start, end);
  // The old locators are read before the new ones are set; otherwise `moved` would compare the new
  // values with themselves.
  const auto old = lib::locators();
  const bool moved = old.loop_a != start || old.loop_r != loop || old.loop_b != end;
  // Moving a locator turns the loop on; setting the same positions again leaves it as it was.
  lib::set_locators(start, loop, end, old.loop_on || moved);
  lib::sync_locators();
  return moved || !old.loop_on;
}

// The ends may come in either order: 20.9 and 10.2 give 10 to 20. A drag within one tick gives an
// empty range, which is not set, and an unchanged range reports false.
bool set_record_range_from_ruler(double start, double end) {
  const uint32_t a = tick_of(std::min(start, end)), b = tick_of(std::max(start, end));
  if (b <= a) return false;
  const std::array<uint32_t, 2> range{a, b};
  if (lib::record_range() == range) return false;
  lib::set_record_range(range);
  return true;
}

// Works in two stages: a read of the song plans the tick, the values and the possible refusals,
// then the edit is made only if none applies. Messages go to `s.refusal`; a false result means the
// song was not changed.
bool add_lane_event(TimelineState& s, std::size_t lane, uint32_t tick, uint8_t kind, std::optional<uint8_t> p1_in,
                    std::optional<uint8_t> p2_in) {
  if (lane > 3 || kind == 0) return false;
  // Lane events hold 16-bit ticks, so later requests are placed at or near 65535.
  const uint32_t t = std::min<uint32_t>(tick, 65535);
  struct Plan {
    std::optional<uint16_t> at;
    uint8_t p1 = 0, p2 = 0;
    std::optional<std::string> competes, timing;
  };
  const auto plan = lib::with_song([&](const Song* song) -> std::optional<Plan> {
    if (!song) return std::nullopt;
    Plan p;
    p.at = song->free_lane_tick(lane, uint16_t(t), 64);
    // The values last given to the kind in any view, while the song plays them.
    const auto [d1, d2] = lib::new_command_values(*song, s.last_command_values, kind);
    // Values passed in win over the remembered ones, each on its own: a caller can give p1 and
    // leave p2 to the default.
    p.p1 = p1_in.value_or(d1), p.p2 = p2_in.value_or(d2);
    // Competition is asked at the tick that was found, which may differ from the one asked for,
    // and with the value the event will have.
    if (p.at) p.competes = competitor(*song, lane, *p.at, kind, p.p1);
    // A tempo or swing the song could play before and not after the event is refused.
    const auto put = [&](Song& x) { x.automation[lane].push_back(LaneEvent{*p.at, kind, p.p1, p.p2}); };
    if (p.at && !p.competes)
      if (auto r = lib::timing_edit_refusal_on(*song, kind, put)) p.timing = std::move(r->text);
    return p;
  });
  if (!plan) return false;
  if (!plan->at) {
    refuse(s, app::StatusCode::L02, "No free tick near " + std::to_string(t) + " on this lane.");
    return false;
  }
  if (plan->competes) {
    refuse(s, app::StatusCode::C02, lib::no_command_here(kind, *plan->competes));
    return false;
  }
  if (plan->timing) {
    refuse(s, app::StatusCode::C02, *plan->timing);
    return false;
  }
  // This one is a notice and not a refusal: the event is still added. With tick 100 taken and 101
  // found, the message names both.
  if (*plan->at != t)
    refuse(s, app::StatusCode::L03, "Tick " + std::to_string(t) + " is taken: placed at " + std::to_string(*plan->at) + ".");
  lib::edit_song("Add automation lane event", [&](Song& song) {
    song.automation[lane].push_back(LaneEvent{*plan->at, kind, plan->p1, plan->p2});
  });
  return true;
}

// Having a range is also what makes a kind a value track: callers test the result as a yes or no
// to choose between handles and blocks.
std::optional<std::pair<uint8_t, uint8_t>> value_track_range(uint8_t kind) {
  switch (kind) {
    case CMD_TMP: return std::pair<uint8_t, uint8_t>{1, 15};
    case CMD_VOL: return std::pair<uint8_t, uint8_t>{0, 15};
    case CMD_CTO: return std::pair<uint8_t, uint8_t>{0, 255};
    default: return std::nullopt;
  }
}

uint8_t value_at_height(uint8_t kind, float f) {
  const auto r = value_track_range(kind).value_or(std::pair<uint8_t, uint8_t>{0, 0});
  const float up = std::isnan(f) ? 0.0f : std::clamp(1.0f - f, 0.0f, 1.0f);
  return uint8_t(std::lround(r.first + float(r.second - r.first) * up));
}

// Moves one event, sets a new p1, or both. All tests run on the song as it stands, and the edit
// follows only when `check` is empty. A refusal with empty text is a quiet one: nothing to do, or
// nothing to do it to.
bool move_lane_event(TimelineState& s, std::size_t lane, uint16_t from, uint16_t to, uint8_t kind,
                     std::optional<uint8_t> p1) {
  if (lane > 3) return false;
  const auto check = lib::with_song([&](const Song* song) -> std::optional<std::pair<app::StatusCode, std::string>> {
    if (!song) return std::pair{app::StatusCode::L01, std::string()};
    // Checked only when the tick changes, as otherwise the event would be found blocking itself.
    if (to != from && lane_holds(*song, lane, to))
      return std::pair{app::StatusCode::L01, "Tick " + std::to_string(to) + " already holds an event on this lane."};
    for (const LaneEvent& e : song->automation[lane])
      if (e.tick == from && e.kind == kind) {
        // Same tick and same value: returns quietly, so no edit is made for a click that changed
        // nothing.
        if (to == from && p1.value_or(e.p1) == e.p1) return std::pair{app::StatusCode::L01, std::string()};
        // A value track's new height the player build does not play is refused.
        if (p1 && *p1 != e.p1)
          if (auto r = lib::command_value_refusal_text(*song, kind, *p1, e.p2))
            return std::pair{app::StatusCode::C02, std::move(*r)};
        // Asked without the event itself, which leaves its old tick.
        Song without = *song;
        // Taken out of a copy, so the song itself stays untouched during the test.
        std::erase_if(without.automation[lane], [&](const LaneEvent& x) { return x.tick == from && x.kind == kind; });
        if (auto c = competitor(without, lane, to, kind, p1.value_or(e.p1)))
          return std::pair{app::StatusCode::C02, lib::no_command_here(kind, *c)};
        // A tempo or swing the song could play before and not after the move (a value track's
        // new height) is refused.
        const auto moved = [&](Song& x) {
          // Repeats the edit made further down, on the song it is handed; the two must stay alike
          // or the timing test would judge a different result.
          for (LaneEvent& m : x.automation[lane])
            if (m.tick == from && m.kind == kind) {
              m.tick = to;
              if (p1) m.p1 = *p1;
              break;
            }
        };
        if (auto r = lib::timing_edit_refusal_on(*song, kind, moved))
          return std::pair{app::StatusCode::C02, std::move(r->text)};
        return std::nullopt;
      }
    // The event is no longer there, for instance because the song changed during the drag.
    return std::pair{app::StatusCode::L01, std::string()};
  });
  if (check) {
    if (!check->second.empty()) refuse(s, check->first, check->second);
    return false;
  }
  lib::edit_song("Move automation lane event", [&](Song& song) {
    for (LaneEvent& e : song.automation[lane])
      if (e.tick == from && e.kind == kind) {
        e.tick = to;
        if (p1) e.p1 = *p1;
        break;
      }
  });
  // Picks are known by lane and tick, so they have to follow the event or they would point at the
  // empty tick it left.
  for (LaneEventRef& r : s.picked_lane_events)
    if (r.lane == lane && r.tick == from) r.tick = to;
  return true;
}

// Takes off whatever lies at the given lanes and ticks, of any kind, in a single edit. An empty
// list makes no edit.
void remove_lane_events(TimelineState& s, const std::vector<LaneEventRef>& events) {
  if (events.empty()) return;
  lib::edit_song(events.size() == 1 ? "Remove automation lane event" : "Remove automation lane events", [&](Song& song) {
    for (const LaneEventRef& r : events)
      if (r.lane < 4) std::erase_if(song.automation[r.lane], [&](const LaneEvent& e) { return e.tick == r.tick; });
  });
  // The events taken off leave the picks; the other picks stay.
  std::erase_if(s.picked_lane_events, [&](const LaneEventRef& p) {
    return std::find(events.begin(), events.end(), p) != events.end();
  });
}

namespace {

// Where a pointer event of the clip lane lies as the hit test sees it: the track from 0 to its
// height, x counted from the lanes' left edge.
struct PointerPlace {
  ImRect r;
  deckwork::LaneView v;
  ImVec2 p;
};
PointerPlace place_of(const TimelineState& s, const deckwork::ClipLaneEvent& e) {
  PointerPlace at;
  at.v = deckwork::LaneView{s.lane.scroll_tick, 0, s.lane.px_per_tick};
  // The rectangle is as wide as a float allows, so only the distance to an event decides a hit and
  // never the lane's visible edges.
  at.r = ImRect(ImVec2(-std::numeric_limits<float>::max(), 0),
                ImVec2(std::numeric_limits<float>::max(), e.row_height));
  // The scroll position is subtracted in double before narrowing to float, which keeps fine
  // positions exact far into a song. With scroll 1000 and 4 points per tick, tick 1002.5 lies at x
  // = 10.
  at.p = ImVec2(float((e.tick2 - s.lane.scroll_tick) * double(s.lane.px_per_tick)), e.value * e.row_height);
  return at;
}

// Whether a row's events can be hit and the kind its hit test looks at: a track's own, none on
// a closed lane's row (every kind); an open lane's row shows no events, so nothing there is hit.
struct RowKind {
  bool hits = false;
  std::optional<uint8_t> kind;
};
RowKind row_kind(const TimelineState& s, const TimelineRow& tr) {
  RowKind k;
  // Row kind 3 is a single track, with its command kind in `param`; row kind 2 is the lane's own
  // row, hit only while the lane is closed.
  if (tr.kind == 3)
    k.hits = true, k.kind = tr.param;
  else if (tr.kind == 2 && tr.id < 4 && !s.headers.lane_open[tr.id])
    k.hits = true;
  return k;
}

// The event a press, double-click or right-click lands on. A block (or a closed lane's row):
// the hit test with its reach. A value track's double-click: the nearest handle within 7 points;
// its press and right-click: the event whose tick is nearest the pointer's within
// max(6 / px_per_tick, 0.5) ticks, the earlier of two as near.
std::optional<app::ViewLaneEvent> event_under(const TimelineState& s, const deckwork::ClipLaneEvent& e,
                                              bool double_click) {
  const TimelineRow& tr = s.rows[e.row];
  const RowKind rk = row_kind(s, tr);
  if (!rk.hits) return std::nullopt;
  const std::optional<uint8_t> kind = rk.kind;
  const auto& items = s.song_view.view.lanes[tr.id];
  const bool value = kind && value_track_range(*kind);
  if (value && !double_click) {
    // At 2 points per tick the reach is 3 ticks; at 24 it would be 0.25 and is raised to 0.5. The
    // small floor keeps a zero zoom from dividing by zero.
    const double reach = std::max(6.0 / std::max(double(s.lane.px_per_tick), 1e-6), 0.5);
    std::optional<app::ViewLaneEvent> best;
    double best_d = 0;
    for (const app::ViewLaneEvent& v : items) {
      if (v.kind != *kind) continue;
      const double d = std::abs(e.tick2 - v.tick);
      // Only a strictly smaller distance replaces the best, so on a tie the first in the list,
      // which is in tick order, stays.
      if (d <= reach && (!best || d < best_d)) best_d = d, best = v;
    }
    return best;
  }
  const PointerPlace at = place_of(s, e);
  // Blocks and double-clicks use the distance in points; the index found belongs to `items` and is
  // turned into a copy of the event.
  const auto i =
      nearest_lane_point(items, kind, at.r, at.v, at.p, lane_point_reach(kind, s.lane.px_per_tick));
  if (!i) return std::nullopt;
  return items[*i];
}

// The drawn lane in tick order again after a preview moved its events (its envelopes step from
// each event to the next of its kind).
void sort_lane(std::vector<app::ViewLaneEvent>& lane) {
  // Stable, so events sharing a tick during a preview keep their order.
  std::stable_sort(lane.begin(), lane.end(),
                   [](const app::ViewLaneEvent& a, const app::ViewLaneEvent& b) { return a.tick < b.tick; });
}

// Changes the drawn lane only; the song is edited on release. Passing the same tick twice with a
// p1 changes just the height.
void preview_tick(TimelineState& s, std::size_t lane, uint16_t from, uint16_t to, uint8_t kind,
                  std::optional<uint8_t> p1 = std::nullopt) {
  for (app::ViewLaneEvent& v : s.song_view.view.lanes[lane])
    if (uint16_t(v.tick) == from && v.kind == kind) {
      v.tick = to;
      if (p1) v.p1 = *p1;
      break;
    }
  sort_lane(s.song_view.view.lanes[lane]);
}

}  // namespace

namespace {

// A gesture without modifiers never counts as held; without the count test it would match at all
// times. Extra keys do not matter: a Ctrl gesture is also held with Ctrl and Shift down.
bool held(const deckwork::MouseMods& m) {
  const ImGuiIO& io = ImGui::GetIO();
  return m.count() > 0 && (!m.ctrl || io.KeyCtrl) && (!m.alt || io.KeyAlt) && (!m.shift || io.KeyShift);
}
// For lane events either copy gesture means a copy.
bool copy_held(const TimelineState& s) { return held(s.lane.gestures.tl_link) || held(s.lane.gestures.tl_copy); }

// The group drag's preview: the lanes as at the press with the dragged events moved (or added).
void preview_group(TimelineState& s, const LaneGroupDrag& g) {
  // Each preview starts again from the lanes saved at the press, so repeated drag steps do not add
  // up.
  s.song_view.view.lanes = g.lanes;
  if (g.delta == 0) return;
  // All removals come before the additions. With two events of one kind at 10 and 11 moved by 1,
  // doing both steps per event would put the first at 11 and then erase it together with the
  // second.
  for (const LaneEventRecord& r : g.events) {
    auto& lane = s.song_view.view.lanes[r.lane];
    if (!g.copy)
      std::erase_if(lane, [&](const app::ViewLaneEvent& v) { return uint16_t(v.tick) == r.tick && v.kind == r.kind; });
  }
  for (const LaneEventRecord& r : g.events) {
    app::ViewLaneEvent v;
    v.tick = double(int32_t(r.tick) + g.delta), v.kind = r.kind, v.p1 = r.p1, v.p2 = r.p2;
    s.song_view.view.lanes[r.lane].push_back(v);
  }
  for (auto& lane : s.song_view.view.lanes) sort_lane(lane);
}

// Saves the lanes as drawn now, so it must be called before any preview has changed them.
LaneGroupDrag group_of(const TimelineState& s, std::vector<LaneEventRecord> events, uint16_t anchor, double grab,
                       bool copy) {
  LaneGroupDrag g;
  g.events = std::move(events);
  g.anchor = anchor, g.grab = grab, g.copy = copy;
  g.lanes = s.song_view.view.lanes;
  return g;
}

}  // namespace

// Finds the shift nearest to the wanted one, going towards 0, at which the whole group fits. The
// events move together or not at all, so one blocked event holds back the rest.
int32_t fitting_lane_delta(const LaneGroupDrag& g, int32_t wanted) {
  const auto fits = [&](int32_t d) {
    return lib::with_song([&](const Song* song) {
      if (!song) return false;
      for (const LaneEventRecord& r : g.events) {
        const int32_t t = int32_t(r.tick) + d;
        // Every event has to stay on a 16-bit tick; without this test the cast in
        // drop_lane_event_drag would wrap.
        if (t < 0 || t > 65535) return false;
        for (const app::ViewLaneEvent& v : g.lanes[r.lane]) {
          if (uint16_t(v.tick) != t) continue;
          // A tick held by another dragged event is free in a move, since that event leaves it
          // too. In a copy the originals stay, so it counts as taken.
          const bool dragged = std::any_of(g.events.begin(), g.events.end(), [&](const LaneEventRecord& x) {
            return x.lane == r.lane && x.tick == t && x.kind == v.kind;
          });
          if (g.copy || !dragged) return false;
        }
        if (competitor(*song, r.lane, uint32_t(t), r.kind, r.p1)) return false;
      }
      return true;
    });
  };
  // Wanted 5 with 5 and 4 blocked gives 3. Zero ends the search untested, because it leaves the
  // group where it is.
  int32_t d = wanted;
  while (d != 0 && !fits(d)) d += d > 0 ? -1 : 1;
  return d;
}

// Writes the group's move or copy as one edit. A shift of 0 makes none, so a plain click on a
// group leaves the song alone.
void drop_lane_event_drag(TimelineState& s, const LaneGroupDrag& g) {
  if (g.delta == 0 || g.events.empty()) return;
  const std::size_t n = g.events.size();
  const char* label = !g.copy ? "Move automation lane events"
                              : n == 1 ? "Copy automation lane event" : "Copy automation lane events";
  lib::edit_song(label, [&](Song& song) {
    // As in the preview, all old events go before the new ones are added, so that one landing on a
    // tick its neighbour leaves is not erased.
    if (!g.copy)
      for (const LaneEventRecord& r : g.events)
        std::erase_if(song.automation[r.lane], [&](const LaneEvent& x) { return x.tick == r.tick && x.kind == r.kind; });
    for (const LaneEventRecord& r : g.events)
      song.automation[r.lane].push_back(LaneEvent{uint16_t(int32_t(r.tick) + g.delta), r.kind, r.p1, r.p2});
  });
  // The picks become the events where they landed; after a copy these are the copies and not the
  // originals.
  s.picked_lane_events.clear();
  for (const LaneEventRecord& r : g.events) s.picked_lane_events.push_back({r.lane, uint16_t(int32_t(r.tick) + g.delta)});
}

// Runs one pointer gesture over several calls. A press arms a pick toggle, a group drag or a
// one-event drag; drag steps change only the drawn lanes; the release takes the armed state and
// edits the song. Double-click and right-click act at once.
void lane_pointer(TimelineState& s, const deckwork::ClipLaneEvent& e) {
  if (e.row >= s.rows.size()) return;
  const TimelineRow& tr = s.rows[e.row];
  // Only lane and track rows of the four lanes are handled, which also keeps `lane` within the
  // arrays indexed below.
  if (tr.kind < 2 || tr.id > 3) return;
  const std::size_t lane = tr.id;
  switch (e.phase) {
    case 0: {  // press
      s.lane_dragged = false;
      s.pick_toggle.reset();
      const auto hit = event_under(s, e, false);
      const bool copy = copy_held(s);
      // The toggle waits for the release, so a drag begun with the pick gesture can still cancel
      // it. When a copy gesture is held as well, copying wins.
      if (held(s.lane.gestures.tl_pick) && !copy) {
        if (hit) s.pick_toggle = LaneEventRef{lane, uint16_t(hit->tick)};
        return;
      }
      if (!hit) {
        s.picked_lane_events.clear();
        return;
      }
      const LaneEventRef ref{lane, uint16_t(hit->tick)};
      // Pressing an event that is already picked keeps the whole selection, so that a group can be
      // dragged by any of its members; any other event becomes the only pick.
      if (std::find(s.picked_lane_events.begin(), s.picked_lane_events.end(), ref) == s.picked_lane_events.end())
        s.picked_lane_events = {ref};
      // One event without a copy gesture takes the one-event path, which can also change its
      // value; the rest goes through the group drag.
      if (s.picked_lane_events.size() > 1 || copy) {
        s.lane_group_drag = group_of(s, picked_lane_event_records(s.picked_lane_events, s.song_view.view.lanes),
                                     ref.tick, e.tick2 - hit->tick, copy);
        return;
      }
      // The drag keeps the original tick and the previewed one apart: the song still has the event
      // at the first, the drawn lane at the second. The grab is the pointer's distance from the
      // event, so the event does not jump to the pointer.
      s.lane_drag = LaneEventDrag{lane, uint16_t(hit->tick), uint16_t(hit->tick), hit->kind, e.tick2 - hit->tick, false, std::nullopt};
      return;
    }
    case 1: {  // drag
      s.lane_dragged = true;
      if (s.lane_drag && copy_held(s)) {
        // A copy gesture come down: this one event, as at the press, becomes a copy drag.
        const LaneEventDrag d = *s.lane_drag;
        s.lane_drag.reset();
        // The drawn lanes must match the song again before the record is read. Otherwise the event
        // would be searched at its old tick while drawn at the previewed one, and the snapshot
        // would contain the preview.
        s.seen_generation = UINT32_MAX;  // the one-event preview goes
        refresh(s);
        std::vector<LaneEventRecord> one;
        for (const app::ViewLaneEvent& v : s.song_view.view.lanes[d.lane])
          if (uint16_t(v.tick) == d.from && v.kind == d.kind) one.push_back({d.lane, d.from, d.kind, v.p1, v.p2});
        s.lane_group_drag = group_of(s, one, d.from, d.grab, true);
      }
      if (s.lane_group_drag) {
        LaneGroupDrag& g = *s.lane_group_drag;
        // With anchor 100, grab 0.4 and the pointer at 107.2, the event wants tick 107, a shift of
        // 7.
        const int32_t wanted = int32_t(std::lround(e.tick2 - g.grab)) - int32_t(g.anchor);
        g.delta = fitting_lane_delta(g, wanted);
        preview_group(s, g);
        return;
      }
      // While the pointer is over another lane's row the one-event drag stands still; events do
      // not change lanes.
      if (!s.lane_drag || s.lane_drag->lane != lane) return;
      LaneEventDrag& d = *s.lane_drag;
      // On a value track the event sits at the pointer's tick and its value follows the height.
      const bool value = tr.kind == 3 && value_track_range(d.kind);
      const auto wanted = uint16_t(std::clamp(std::round(value ? e.tick2 : e.tick2 - d.grab), 0.0, 65535.0));
      if (value) {
        const uint8_t p1 = value_at_height(d.kind, e.value);
        // `d.p1` is empty until the first drag step, so that step always records the height. If it
        // equals the stored value, move_lane_event finds nothing to change.
        if (p1 != d.p1) {
          preview_tick(s, lane, d.now, d.now, d.kind, p1);
          d.p1 = p1;
          d.moved = true;
        }
      }
      // The height is already handled above, so a drag straight up or down needs no tick test.
      if (wanted == d.now) return;
      const auto refusal = lib::with_song([&](const Song* song) -> std::optional<std::pair<app::StatusCode, std::string>> {
        if (!song) return std::pair{app::StatusCode::L01, std::string()};
        // Tested against the song, where the dragged event is still at `from`; that event is left
        // out, so it can return to its own tick.
        for (const LaneEvent& x : song->automation[lane])
          if (x.tick == wanted && !(x.tick == d.from && x.kind == d.kind))
            return std::pair{app::StatusCode::L01,
                             "Tick " + std::to_string(wanted) + " already holds an event on this lane."};
        Song without = *song;
        uint8_t p1 = 0;
        // The value has to be read before the event is erased from the copy on the next line.
        for (const LaneEvent& x : without.automation[lane])
          if (x.tick == d.from && x.kind == d.kind) p1 = d.p1.value_or(x.p1);
        std::erase_if(without.automation[lane], [&](const LaneEvent& x) { return x.tick == d.from && x.kind == d.kind; });
        if (auto c = competitor(without, lane, wanted, d.kind, p1))
          return std::pair{app::StatusCode::C02, lib::no_command_here(d.kind, *c)};
        return std::nullopt;
      });
      // A refused step leaves the preview at the last tick that was accepted, and the drag goes on
      // from there.
      if (refusal) {
        if (!refusal->second.empty()) refuse(s, refusal->first, refusal->second);
        return;
      }
      // The drawn event is found at `now`, not at `from`, because earlier steps already moved it.
      preview_tick(s, lane, d.now, wanted, d.kind);
      d.now = wanted;
      d.moved = true;
      return;
    }
    case 2: {  // release
      // A pending toggle ends the gesture even when a drag cancelled it, so nothing below runs.
      if (s.pick_toggle) {
        const LaneEventRef t = *s.pick_toggle;
        s.pick_toggle.reset();
        if (!s.lane_dragged) {
          const auto at = std::find(s.picked_lane_events.begin(), s.picked_lane_events.end(), t);
          if (at != s.picked_lane_events.end()) s.picked_lane_events.erase(at);
          else s.picked_lane_events.push_back(t);
        }
        return;
      }
      if (s.lane_group_drag) {
        LaneGroupDrag g = std::move(*s.lane_group_drag);
        s.lane_group_drag.reset();
        // Moves and copies fit differently, so the shift is worked out anew. A move by 1 onto a
        // tick that a fellow event leaves is allowed, but as a copy that tick is taken.
        if (copy_held(s) != g.copy) {  // the copy gesture let go or come down before the button
          g.copy = !g.copy;
          g.delta = fitting_lane_delta(g, int32_t(std::lround(e.tick2 - g.grab)) - int32_t(g.anchor));
        }
        // Set before the drop because a shift of 0 makes no edit, and the preview would otherwise
        // stay on screen.
        s.seen_generation = UINT32_MAX;  // the preview goes
        drop_lane_event_drag(s, g);
        return;
      }
      if (!s.lane_drag) return;
      const LaneEventDrag d = *s.lane_drag;
      s.lane_drag.reset();
      if (d.moved && (d.now != d.from || d.p1)) {
        // After a refusal the song has not changed, so the drawn lane has to be marked out of date
        // by hand.
        if (!move_lane_event(s, d.lane, d.from, d.now, d.kind, d.p1)) s.seen_generation = UINT32_MAX;  // drop the preview
      }
      return;
    }
    case 3: {  // double-click: on an event its popup, else an event of the track's kind
      const bool value = tr.kind == 3 && value_track_range(tr.param);
      if (const auto hit = event_under(s, e, true)) {
        s.event_popup = EventPopup{lane, hit->kind, lane_tick(hit->tick)};
        s.event_popup_anchor.reset();
      } else if (tr.kind == 3) {
        // A value track's event takes the pointer's tick rounded and its height as p1.
        if (value)
          add_lane_event(s, lane, uint32_t(std::clamp(std::round(e.tick2), 0.0, 65535.0)), tr.param,
                         value_at_height(tr.param, e.value), uint8_t(0));
        else
          add_lane_event(s, lane, uint32_t(std::clamp(std::floor(e.tick2), 0.0, 65535.0)), tr.param,
                         std::nullopt, std::nullopt);
      }
      // Any double-click on a lane's rows also opens the lane into its tracks (the rows, and
      // so `tr`, are rebuilt).
      if (!s.headers.lane_open[lane]) {
        s.headers.lane_open[lane] = true;
        timeline_tracks(s);
      }
      return;
    }
    case 4: {  // right-click on an event takes it off
      // Removal goes by lane and tick, so it takes off everything at the hit event's tick.
      if (const auto hit = event_under(s, e, false)) remove_lane_events(s, {{lane, uint16_t(hit->tick)}});
      return;
    }
    default:
      return;
  }
}

namespace {

bool value_kind(std::optional<uint8_t> kind) { return kind && value_track_range(*kind); }

// Whether an event takes part in a row's hit test: a track's of its kind, a lane row's of any.
bool takes_part(const app::ViewLaneEvent& e, std::optional<uint8_t> kind) {
  // On a lane's row, kind 0 marks an empty event and is never hit.
  return kind ? e.kind == *kind : e.kind != 0;
}

// A handle is measured in both directions from its point. A block is measured only sideways from
// its middle, half a tick after its start, so the pointer's height does not matter.
float point_distance(const app::ViewLaneEvent& e, std::optional<uint8_t> kind, const ImRect& r,
                     const deckwork::LaneView& v, ImVec2 p) {
  if (value_kind(kind))
    return std::hypot(p.x - deckwork::clip_lane::view_x(v, e.tick), p.y - lane_value_y(*kind, e.p1, r.Min.y, r.Max.y));
  return std::abs(p.x - deckwork::clip_lane::view_x(v, e.tick + 0.5));
}

}  // namespace

float lane_point_reach(std::optional<uint8_t> kind, float px_per_tick) {
  // Half a tick's width covers the whole block when zoomed in: at 20 points per tick the reach is
  // 10. Zoomed out, at 4 points, it stays 7 so that narrow blocks can still be hit.
  return value_kind(kind) ? 7.0f : std::max(7.0f, px_per_tick / 2);
}

// Stops at the first event within reach, which need not be the closest; nearest_lane_point goes on
// from its index and distance.
std::optional<LanePointInReach> first_lane_point_in_reach(const std::vector<app::ViewLaneEvent>& items,
                                                          std::optional<uint8_t> kind, const ImRect& r,
                                                          const deckwork::LaneView& v, ImVec2 pointer,
                                                          float reach) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!takes_part(items[i], kind)) continue;
    const float d = point_distance(items[i], kind, r, v, pointer);
    if (d <= reach) return LanePointInReach{i, d};
  }
  return std::nullopt;
}

// Goes on from the first hit and replaces it only by a strictly closer event. Distances 6, 3 and 3
// with a reach of 7 give index 1, the earlier of the equal two.
std::optional<std::size_t> nearest_lane_point(const std::vector<app::ViewLaneEvent>& items,
                                              std::optional<uint8_t> kind, const ImRect& r,
                                              const deckwork::LaneView& v, ImVec2 pointer, float reach) {
  auto best = first_lane_point_in_reach(items, kind, r, v, pointer, reach);
  if (!best) return std::nullopt;
  for (std::size_t i = best->index + 1; i < items.size(); ++i) {
    if (!takes_part(items[i], kind)) continue;
    const float d = point_distance(items[i], kind, r, v, pointer);
    if (d <= reach && d < best->distance) best = LanePointInReach{i, d};
  }
  return best->index;
}

// Only looks up the texts held with the drawn view, keyed by tick; it does not work out
// competition anew. No entry means there is nothing to show for that tick.
std::optional<std::string> lane_event_competition(const TimelineState& s, std::size_t lane, uint16_t tick) {
  if (lane > 3) return std::nullopt;
  const auto& texts = s.song_view.competition.texts[lane];
  const auto it = texts.find(tick);
  if (it == texts.end()) return std::nullopt;
  return it->second;
}

}  // namespace timeline
