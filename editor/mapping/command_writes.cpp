/*
 * Edits a song's commands in the two places they live: three-byte cells per pattern step, and
 * automation lanes of events keyed by tick. Single writes go to a CommandSnapshot, which
 * snapshot_commands takes and restore_commands puts back into the song, while move_lane_events
 * changes the song's lanes directly. Lane writes replace whatever stands on their tick and append
 * at the end, so a lane is not kept in tick order here. The last two functions only read the song.
 */
#include "mapping/command_writes.h"

#include <algorithm>

#include "sidcore/store/command_values.h"

namespace app {

std::optional<CommandSnapshot> snapshot_commands(const Song& song, std::size_t pattern, std::size_t voice) {
  if (voice >= VOICES || pattern >= song.cmds.size()) return std::nullopt;
  return CommandSnapshot{song.cmds[pattern], song.automation, voice};
}

// Replaces all the lanes, not just the snapshot's voice, so lane edits made to the song in between
// are lost. The cells are skipped if the pattern is no longer there.
void restore_commands(CommandSnapshot snapshot, Song& song, std::size_t pattern) {
  song.automation = std::move(snapshot.lanes);
  if (pattern < song.cmds.size()) song.cmds[pattern] = std::move(snapshot.cells);
}

void put_lane_event(std::vector<LaneEvent>& lane, uint16_t tick, const CommandWrite& event) {
  std::erase_if(lane, [&](const LaneEvent& e) { return e.tick == tick; });
  if (event.put) lane.push_back({tick, event.kind, event.p1, event.p2});
}

// Gives the same lane as calling put_lane_event for each write in turn, but filters the lane only
// once.
void put_lane_events(std::vector<LaneEvent>& lane, const std::vector<std::pair<uint16_t, CommandWrite>>& writes) {
  if (writes.empty()) return;
  // The last write of each tick, by the tick.
  std::vector<std::pair<uint16_t, std::size_t>> last;
  last.reserve(writes.size());
  for (std::size_t i = 0; i < writes.size(); ++i) last.emplace_back(writes[i].first, i);
  // Being stable, the sort leaves writes of one tick in their given order, so the last of each run
  // is the one that counts. Writes at ticks 7, 3, 7 keep the second and the third.
  std::stable_sort(last.begin(), last.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < last.size(); ++i)
    if (i + 1 == last.size() || last[i + 1].first != last[i].first) last[kept++] = last[i];
  last.resize(kept);
  // The binary search needs the tick order, so this comes before the sort back to write order.
  std::erase_if(lane, [&](const LaneEvent& e) {
    const auto it = std::lower_bound(last.begin(), last.end(), e.tick,
                                     [](const auto& w, uint16_t t) { return w.first < t; });
    return it != last.end() && it->first == e.tick;
  });
  std::sort(last.begin(), last.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  for (const auto& [tick, i] : last)
    if (const CommandWrite& w = writes[i].second; w.put) lane.push_back({tick, w.kind, w.p1, w.p2});
}

void put_lane_event(CommandSnapshot& snapshot, std::size_t lane, uint16_t tick, const CommandWrite& event) {
  if (lane < AUTOMATION_LANES) put_lane_event(snapshot.lanes[lane], tick, event);
}

void write_command_to_row(CommandSnapshot& snapshot, uint8_t row, uint64_t first_step, uint32_t first_tick,
                          int64_t offset, const CommandWrite& command) {
  if (row == WRITE_CMD) {
    // The offset counts steps here and ticks for the lanes. A step before the pattern is held at
    // 0, while a tick outside 0 to 65535 is dropped.
    const int64_t at = std::max<int64_t>(int64_t(first_step) + offset, 0);
    const std::size_t i = std::size_t(at) * 3;
    if (i + 3 > snapshot.cells.size()) return;
    snapshot.cells[i] = command.put ? command.kind : 0;
    snapshot.cells[i + 1] = command.put ? command.p1 : 0;
    snapshot.cells[i + 2] = command.put ? command.p2 : 0;
    return;
  }
  if (row != WRITE_VOICE_LANE && row != WRITE_GLOBAL_LANE) return;
  const int64_t tick = int64_t(first_tick) + offset;
  if (tick < 0 || tick > 65535) return;
  put_lane_event(snapshot, row == WRITE_VOICE_LANE ? snapshot.voice : 3, uint16_t(tick), command);
}

void move_lane_events(Song& song, const std::vector<LaneEventMove>& moves, bool copy) {
  // Every source cleared first, then every target put, each lane in one pass.
  std::array<std::vector<std::pair<uint16_t, CommandWrite>>, AUTOMATION_LANES> clears, puts;
  for (const LaneEventMove& m : moves) {
    if (!copy && m.source_lane < AUTOMATION_LANES) clears[m.source_lane].emplace_back(m.source_tick, CommandWrite::clear());
    if (m.target_lane < AUTOMATION_LANES)
      puts[m.target_lane].emplace_back(m.target_tick, CommandWrite::of(m.kind, m.p1, m.p2));
  }
  for (std::size_t lane = 0; lane < AUTOMATION_LANES; ++lane) {
    // Clearing first keeps chained moves whole: with 10 to 20 and 20 to 30, a later clear of 20
    // would remove the event just put there. If two moves share a target, the later one stays.
    put_lane_events(song.automation[lane], clears[lane]);
    put_lane_events(song.automation[lane], puts[lane]);
  }
}

// No value means the command may be pasted. The range is tested first, so the later checks see
// only kinds 1 to 16.
std::optional<std::string> pasted_command_refusal(const Song& song, uint8_t kind, uint8_t p1, uint8_t p2) {
  if (kind == CMD_NONE) return std::nullopt;
  if (kind > CMD_ARP) return "kind " + std::to_string(kind) + ", and the commands are kinds 1 to 16";
  if (song.command_unavailable(kind)) return std::string("this song has no vibrato curve");
  return lib::command_value_refusal(song, kind, p1, p2);
}

// The flags stand for pattern cells, voice lanes, the upper half of a struck step's fourth byte,
// and the global lane. Only patterns placed as clips are searched, and only over the steps the
// clips cover.
std::array<bool, 4> command_rows_in_use(const Song& song) {
  std::array<bool, 4> out{};
  for (std::size_t v = 0; v < VOICES; ++v)
    for (const ClipInst& c : song.arrangement[v]) {
      const uint64_t len = song.clip_length(c);
      for (uint64_t s = c.offset; s < uint64_t(c.offset) + len; ++s) {
        if (const auto cell = song.pattern_command(c.seq, s); cell && cell->kind != 0) out[0] = true;
        // A gliding step is passed over because its fourth byte holds a glide rate or a table
        // index.
        if (const auto st = song.pattern_step(c.seq, s);
            st && st->note != 0 && st->note != 96 && !(st->flags & PatternStep::GLIDE) && (st->vel >> 4) != 0)
          out[2] = true;
      }
    }
  for (std::size_t l = 0; l < 3; ++l) out[1] = out[1] || !song.automation[l].empty();
  out[3] = !song.automation[3].empty();
  return out;
}

}  // namespace app
