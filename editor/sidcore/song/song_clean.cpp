// The speed table's uses, the items nothing uses, and the clean-ups that take them out.
#include <algorithm>

#include "sidcore/song/song.h"
#include "sidcore/song/song_clip_util.h"
#include "sidcore/song/song_data.h"

using song_clip::each_command;

namespace {

// Both flags are needed: a glide without GLIDE_SPEED keeps something other than a table number in
// byte 3, so it must not be counted or renumbered.
bool names_speed(uint8_t flags) {
  return (flags & PatternStep::GLIDE) && (flags & PatternStep::GLIDE_SPEED);
}

// Calls fn(byte 3) for every whole glide step that names a speed-table entry.
template <class Pool, class F>
void each_speed_glide(Pool& pool, F&& fn) {
  for (auto& steps : pool)
    for (std::size_t k = 0; k + STEP_BYTES <= steps.size(); k += STEP_BYTES)
      if (names_speed(steps[k + 1])) fn(steps[k + 3]);
}

// These kinds name a lane in p1. CMD_RPT names one in p2, so callers handle it apart.
bool lane_operand(uint8_t kind) { return kind == CMD_VBC || kind == CMD_ARP; }

}  // namespace

// Each pair counts the glide steps first and the CMD_FX commands second. Operands count from 1, so
// a step with byte 3 equal to 2 adds to uses[1]; 0 and numbers past the table are skipped.
std::vector<std::pair<uint32_t, uint32_t>> Song::speed_uses() const {
  std::vector<std::pair<uint32_t, uint32_t>> uses(speeds.size(), {0, 0});
  const std::size_t n = speeds.size();
  each_speed_glide(pool, [&](uint8_t k) {
    if (k >= 1 && k <= n) ++uses[k - 1].first;
  });
  each_command(*this, [&](uint8_t kind, uint8_t, uint8_t p2) {
    if (kind == CMD_FX && p2 >= 1 && p2 <= n) ++uses[p2 - 1].second;
  });
  return uses;
}

std::size_t Song::clean_speeds() {
  const auto uses = speed_uses();
  const auto unused = song::unused_speeds(uses);
  if (unused.empty()) return 0;
  // The old size is taken before the table shrinks, because the operands still hold old numbers
  // when renumber tests them.
  const std::size_t n = speeds.size();
  const auto map = song::speed_renumbering(unused, n);
  std::vector<std::array<uint8_t, 2>> kept_speeds;
  // The binary search relies on the unused indexes being in ascending order.
  for (std::size_t i = 0; i < n; ++i)
    if (!std::binary_search(unused.begin(), unused.end(), uint64_t{i})) kept_speeds.push_back(speeds[i]);
  speeds = std::move(kept_speeds);
  const auto renumber = [&](uint8_t& k) {
    // An operand of 0 or one past the table stays as it is. With three entries and the first
    // removed, 2 becomes 1, 3 becomes 2 and 9 stays 9.
    if (k <= n && map[k] != 0) k = static_cast<uint8_t>(map[k]);
  };
  each_speed_glide(pool, renumber);
  each_command(*this, [&](uint8_t& kind, uint8_t&, uint8_t& p2) {
    if (kind == CMD_FX) renumber(p2);
  });
  return unused.size();
}

// A pattern counts as used when a placed clip or a kept clip names it; clip numbers past the pool
// are ignored.
std::vector<uint8_t> Song::unused_patterns() const {
  std::vector<uint8_t> used(pool.size(), 0);
  for (const auto& voice : arrangement)
    for (const auto& c : voice)
      if (c.seq < used.size()) used[c.seq] = 1;
  for (const auto& c : kept)
    if (c.seq < used.size()) used[c.seq] = 1;
  std::vector<uint8_t> out;
  for (const uint64_t i : song::unmarked_indexes(used, 0, used.size()))
    out.push_back(static_cast<uint8_t>(i));
  return out;
}

// An instrument is listed when no note in the pool plays it and its waveform lane is free to go.
// Patterns that no clip uses still count as playing.
std::vector<uint8_t> Song::unused_instruments() const {
  std::array<bool, MAX_INSTRUMENTS> played{};
  for (const auto& steps : pool)
    for (std::size_t k = 0; k + STEP_BYTES <= steps.size(); k += STEP_BYTES)
      if (steps[k] >= 1 && steps[k] <= PatternStep::NOTE_MAX && steps[k + 2] < MAX_INSTRUMENTS)
        played[steps[k + 2]] = true;
  const std::set<uint16_t> targets = wave_repoint_targets();
  std::vector<uint8_t> out;
  for (std::size_t i = 0; i < std::min(names.size(), MAX_INSTRUMENTS); ++i) {
    if (played[i]) continue;
    // A lane that a repoint command jumps to holds its instrument, unless wave_repoint_orphan
    // gives a value, as it does when a second instrument has the same lane.
    if (targets.count(instr_lanes[i][1]) == 0 || wave_repoint_orphan(i).has_value())
      out.push_back(static_cast<uint8_t>(i));
  }
  return out;
}

std::vector<uint8_t> Song::remove_instruments(std::span<const uint8_t> list) {
  std::vector<uint8_t> order(list.begin(), list.end());
  // Going from the highest number down keeps the numbers still to come valid, since a deletion
  // shifts only those above it. With eight instruments, {3, 7, 3, 40} removes 7, then 3.
  std::sort(order.begin(), order.end(), std::greater<>());
  order.erase(std::unique(order.begin(), order.end()), order.end());
  std::vector<uint8_t> removed;
  for (const uint8_t i : order) {
    // Asked again for each instrument, because an earlier deletion may have taken away the other
    // holder of its lane.
    if (i >= names.size() || !wave_repoint_orphan(i).has_value()) continue;
    delete_instrument(i);
    removed.push_back(i);
  }
  return removed;
}

std::vector<uint16_t> Song::unused_programs() const {
  const std::size_t m = lanes.size();
  std::vector<uint8_t> used(m, 0);
  const auto mark = [&](std::size_t lane) {
    if (lane < m) used[lane] = 1;
  };
  // Lane 0 is never unused, so clean_programs can send dangling references to it.
  mark(0);
  for (const auto& slots : instr_lanes)
    for (const uint16_t l : slots) mark(l);
  each_command(*this, [&](uint8_t kind, uint8_t p1, uint8_t p2) {
    if (lane_operand(kind)) mark(p1);
    if (kind == CMD_RPT) mark(p2);
  });
  // A named lane of kind 5 stays even when nothing refers to it.
  for (std::size_t i = 0; i < m; ++i)
    if (lanes[i].kind == 5 && !lanes[i].name.empty()) used[i] = 1;
  std::vector<uint16_t> out;
  for (const uint64_t i : song::unmarked_indexes(used, 0, m)) out.push_back(static_cast<uint16_t>(i));
  return out;
}

// The map gives each old lane its new number, or nothing when it was removed. Removing 2 and 5 of
// seven lanes gives 0, 1, none, 2, 3, none, 4.
std::vector<std::optional<uint16_t>> Song::clean_programs() {
  const auto unused = unused_programs();
  const std::vector<uint64_t> removed(unused.begin(), unused.end());
  const auto map = song::renumber_map<uint16_t>(removed, lanes.size());
  if (removed.empty()) return map;
  std::size_t w = 0;
  for (std::size_t i = 0; i < lanes.size(); ++i)
    if (map[i]) {
      // Lanes slide down in place; w never passes i, and the test avoids moving a lane onto
      // itself.
      if (w != i) lanes[w] = std::move(lanes[i]);
      ++w;
    }
  lanes.resize(w);
  const auto to = [&](std::size_t lane) -> uint16_t {
    // Removed lanes have no references left, so the 0 is reached by numbers past the old lane
    // list, such as 200 among seven lanes.
    return lane < map.size() && map[lane] ? *map[lane] : 0;
  };
  for (auto& slots : instr_lanes)
    for (uint16_t& l : slots) l = to(l);
  // A command names a lane with one byte, and the new number is never above the old one.
  each_command(*this, [&](uint8_t& kind, uint8_t& p1, uint8_t& p2) {
    if (lane_operand(kind)) p1 = static_cast<uint8_t>(to(p1));
    if (kind == CMD_RPT) p2 = static_cast<uint8_t>(to(p2));
  });
  return map;
}
