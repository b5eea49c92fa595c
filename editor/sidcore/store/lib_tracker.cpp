/*
 * Writes step commands and automation events. Each write is a function on a plain Song plus a thin
 * wrapper that runs it through the store, quietly for commands and as a labelled step for events.
 */
#include "sidcore/store/lib_tracker.h"

#include "sidcore/store/lib.h"

#include <algorithm>

namespace lib {

void write_step_command(Song& s, uint8_t pattern, uint32_t step, uint8_t kind, uint8_t p1, uint8_t p2) {
  // Checked before anything grows, so a bad pattern or step leaves the song's sizes alone.
  if (pattern >= s.pool.size() || step >= s.pattern_step_count(pattern)) return;
  if (s.cmds.size() < s.pool.size()) s.cmds.resize(s.pool.size());
  // Cells may stop short of the steps (they read as empty there): filled out to the steps.
  std::vector<uint8_t>& cells = s.cmds[pattern];
  const std::size_t at = std::size_t{step} * CMD_BYTES;
  if (at + CMD_BYTES > cells.size()) cells.resize(std::size_t{s.pattern_step_count(pattern)} * CMD_BYTES, 0);
  cells[at] = kind;
  cells[at + 1] = p1;
  cells[at + 2] = p2;
}

void set_step_command(uint8_t pattern, uint32_t step, uint8_t kind, uint8_t p1, uint8_t p2) {
  set_song_quietly([&](Song& s) { write_step_command(s, pattern, step, kind, p1, p2); });
}

void write_lane_event(Song& s, std::size_t lane, uint16_t tick, std::optional<LaneEventValue> event) {
  if (lane >= AUTOMATION_LANES) return;
  std::vector<LaneEvent>& events = s.automation[lane];
  // Erasing first leaves at most one event on a tick; without a new event, the erase is the
  // deletion. New events go to the back, so the list is not in tick order.
  std::erase_if(events, [&](const LaneEvent& e) { return e.tick == tick; });
  if (event) events.push_back({tick, event->kind, event->p1, event->p2});
}

void set_lane_event(std::string_view label, std::size_t lane, uint16_t tick,
                    std::optional<LaneEventValue> event) {
  edit_song(label, [&](Song& s) { write_lane_event(s, lane, tick, event); });
}

}  // namespace lib
