/*
 * Looks up who uses a lane, pattern or instrument by walking the song's tables, and builds the
 * lists that follow from the answers. The song is only read; retain_mapped_lanes alone changes an
 * argument in place, the lane pool it is handed. The command scans share each_command and differ
 * only in which kind and operand they match. Pairs from slots_holding_lane feed
 * sharer_pitch_lanes, and split_ramp gets its frame counts from split_ramp_frames.
 */
#include "sidcore/song/song_data_scan.h"

#include <algorithm>

#include "sidcore/song/song_clip_util.h"

using song_clip::each_command;

namespace song {

// An instrument appears once for each slot that holds the lane, so it can occur several times in
// the result.
std::vector<std::pair<uint64_t, uint64_t>> slots_holding_lane(const Song& s, uint64_t lane) {
  std::vector<std::pair<uint64_t, uint64_t>> out;
  for (std::size_t i = 0; i < MAX_INSTRUMENTS; ++i)
    for (std::size_t k = 0; k < 6; ++k)
      if (s.instr_lanes[i][k] == lane && s.instrument_in_use(i)) out.emplace_back(i, k);
  return out;
}

// Unlike slots_holding_lane, this also lists instruments that are not in use.
std::vector<uint8_t> wave_sharers(const Song& s, std::size_t k, uint64_t lane) {
  std::vector<uint8_t> out;
  for (std::size_t i = 0; i < MAX_INSTRUMENTS; ++i)
    if (i != k && s.instr_lanes[i][1] == lane) out.push_back(static_cast<uint8_t>(i));
  return out;
}

std::vector<uint16_t> sharer_pitch_lanes(std::span<const std::pair<uint64_t, uint64_t>> pairs,
                                         std::size_t k, const Song& s) {
  std::vector<uint16_t> out;
  // Slot 1 is the waveform slot and slot 0 the pitch slot. The pairs come from the caller, so the
  // instrument number is checked before it indexes the table. Lanes may repeat.
  for (const auto& [instr, slot] : pairs)
    if (slot == 1 && instr != k && instr < MAX_INSTRUMENTS) out.push_back(s.instr_lanes[instr][0]);
  return out;
}

bool is_rpt_target(const Song& s, uint8_t selector, std::size_t lane) {
  // The range test must precede the narrowing to a byte, or lane 257 would be looked up as lane 1.
  if (lane == 0 || lane > 255 || lane >= s.lanes.size()) return false;
  const auto& t = s.repoint_targets(selector);
  return std::binary_search(t.begin(), t.end(), static_cast<uint8_t>(lane));
}

std::vector<uint8_t> matching_lanes(const Song& s, uint8_t selector) {
  return s.repoint_targets(selector);
}

std::vector<uint64_t> curves_of_kind(const Song& s, uint8_t kind) { return s.curves_for_slot(kind); }

std::vector<uint8_t> removable_instruments(const Song& s, std::span<const uint8_t> played,
                                           const std::set<uint16_t>& wave_targets) {
  std::vector<uint8_t> out;
  for (std::size_t i = 0; i < std::min(s.names.size(), MAX_INSTRUMENTS); ++i) {
    // An instrument past the end of played counts as not played.
    if (i < played.size() && played[i]) continue;
    // The song is asked only when the instrument's waveform lane is among the targets; otherwise
    // nothing stands against the removal.
    if (!wave_targets.count(s.instr_lanes[i][1]) || s.wave_repoint_orphan(i).has_value())
      out.push_back(static_cast<uint8_t>(i));
  }
  return out;
}

// Compacts in place with a write index that never passes the read index. Only the presence of a
// map entry counts, not its number, and lanes beyond the map stay. Map {0, none, 1} on four lanes
// keeps lanes 0, 2 and 3.
void retain_mapped_lanes(std::vector<Lane>& pool, std::span<const std::optional<uint16_t>> map) {
  std::size_t w = 0;
  for (std::size_t i = 0; i < pool.size(); ++i)
    if (i >= map.size() || map[i]) {
      // Skips moving a lane onto itself, which could empty it.
      if (w != i) pool[w] = std::move(pool[i]);
      ++w;
    }
  pool.resize(w);
}

// Lanes come in scan order, once per command, so the list can hold repeats and is not sorted.
std::vector<uint8_t> wave_repoint_lanes(const Song& s) {
  std::vector<uint8_t> out;
  each_command(s, [&](uint8_t kind, uint8_t p1, uint8_t p2) {
    if (kind == CMD_RPT && p1 == 1 && p2 != 0) out.push_back(p2);
  });
  return out;
}

std::vector<uint8_t> arp_command_lanes(const Song& s) {
  std::vector<uint8_t> out;
  each_command(s, [&](uint8_t kind, uint8_t p1, uint8_t) {
    if (kind == CMD_ARP && p1 != 0) out.push_back(p1);
  });
  return out;
}

// Adds to the caller's count, so totals can be carried through several calls. A command counts
// once even if its lane is listed twice.
std::size_t count_arp_uses(const Song& s, std::span<const uint16_t> lanes, std::size_t count) {
  each_command(s, [&](uint8_t kind, uint8_t p1, uint8_t) {
    if (kind == CMD_ARP && p1 != 0 && std::find(lanes.begin(), lanes.end(), p1) != lanes.end())
      ++count;
  });
  return count;
}

std::size_t count_curve_jumps(const Song& s, uint64_t lane, std::size_t count) {
  each_command(s, [&](uint8_t kind, uint8_t p1, uint8_t p2) {
    // The lane is the second operand of CMD_RPT but the first of CMD_VBC. The selector of CMD_RPT
    // is not looked at.
    if ((kind == CMD_RPT && p2 == lane) || (kind == CMD_VBC && p1 == lane)) ++count;
  });
  return count;
}

bool has_rpt_command(const Song& s, uint8_t selector, uint64_t lane) {
  bool found = false;
  each_command(s, [&](uint8_t kind, uint8_t p1, uint8_t p2) {
    found = found || (kind == CMD_RPT && p1 == selector && p2 == lane);
  });
  return found;
}

// None means either that every holding slot accepts the re-point or that no slot holds the lane.
std::optional<std::string> first_repoint_refusal(const Song& s, uint64_t lane) {
  for (std::size_t i = 0; i < MAX_INSTRUMENTS; ++i)
    for (uint8_t k = 0; k < 6; ++k)
      if (s.instr_lanes[i][k] == lane)
        if (auto r = s.wave_repoint_conflict(i, k); !r) return r.error();
  return std::nullopt;
}

std::array<std::optional<Lane>, 6> instrument_lane_copies(const Song& s, std::size_t instr) {
  std::array<std::optional<Lane>, 6> out;
  if (instr >= MAX_INSTRUMENTS) return out;
  for (std::size_t k = 0; k < 6; ++k) {
    const uint16_t l = s.instr_lanes[instr][k];
    if (l != 0 && l < s.lanes.size() && (!s.lanes[l].data.empty() || !s.lanes[l].rows.empty()))
      out[k] = s.lanes[l];
  }
  return out;
}

// A clip that is itself placed matches itself, so the answer is about the pattern, not about other
// clips.
bool pattern_in_use(const Song& s, const ClipInst& clip) {
  const auto on = [&](const ClipInst& c) { return c.seq == clip.seq; };
  for (const auto& voice : s.arrangement)
    if (std::any_of(voice.begin(), voice.end(), on)) return true;
  return std::any_of(s.kept.begin(), s.kept.end(), on);
}

uint32_t latest_clip_end(const Song& s, uint32_t from) {
  uint64_t end = from;
  // Start plus length is summed in 64 bits so that a late clip cannot wrap to a small end; the
  // result then stops at UINT32_MAX.
  for (const auto& voice : s.arrangement)
    for (const auto& c : voice) end = std::max<uint64_t>(end, uint64_t{c.start} + song_clip::length_of(s, c));
  return static_cast<uint32_t>(std::min<uint64_t>(end, UINT32_MAX));
}

std::vector<Song::ArpEntry> arp_group_list(const std::map<uint16_t, Song::ArpEntry>& groups) {
  std::vector<Song::ArpEntry> out;
  for (const auto& [first, g] : groups) {
    Song::ArpEntry e = g;
    std::stable_sort(e.lanes.begin(), e.lanes.end());
    out.push_back(std::move(e));
  }
  return out;
}

// Nothing is merged: a kind 5 lane that a group also names appears twice.
std::vector<uint64_t> arp_lane_numbers(std::span<const Song::ArpEntry> groups, const Song& s) {
  std::vector<uint64_t> out;
  for (const auto& g : groups) out.insert(out.end(), g.lanes.begin(), g.lanes.end());
  for (std::size_t i = 1; i < s.lanes.size(); ++i)
    if (s.lanes[i].kind == 5) out.push_back(i);
  return out;
}

std::vector<std::vector<uint8_t>> reorder_steps(std::span<const uint8_t> order,
                                                const std::vector<std::vector<uint8_t>>& pool) {
  std::vector<std::vector<uint8_t>> out;
  // An index past the pool gives an empty entry instead of being skipped, so the result stays
  // aligned with order.
  for (const uint8_t o : order) out.push_back(o < pool.size() ? pool[o] : std::vector<uint8_t>{});
  return out;
}

std::vector<std::vector<uint8_t>> reorder_commands(std::span<const uint8_t> order,
                                                   const std::vector<std::vector<uint8_t>>& cmds) {
  return reorder_steps(order, cmds);
}

std::vector<std::string> names_in_order(std::span<const uint8_t> order,
                                        const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const uint8_t o : order) out.push_back(o < names.size() ? names[o] : std::string{});
  return out;
}

// Keeps the low 16 bits of the value and the low 8 of the frames. A climb of 0xFFFFFFF0 becomes
// -16, but 300 frames would become 44, so longer ramps must be split beforehand.
std::vector<CurveRow> narrow_curve_rows(std::vector<WideRow> wide) {
  std::vector<CurveRow> out;
  for (const WideRow& w : wide) {
    if (w.variant == 0) out.emplace_back(CurveSet{static_cast<uint16_t>(w.value & 0xFFFF)});
    else out.emplace_back(CurveRamp{static_cast<int16_t>(static_cast<uint16_t>(w.value & 0xFFFF)),
                                    static_cast<uint8_t>(w.frames & 0xFF)});
  }
  return out;
}

std::vector<CurveRow> split_ramp(int16_t climb, uint32_t frames, uint32_t pieces) {
  std::vector<CurveRow> out;
  for (const uint32_t n : split_ramp_frames(frames, pieces))
    out.emplace_back(CurveRamp{climb, static_cast<uint8_t>(std::min<uint32_t>(n, 255))});
  return out;
}

std::vector<std::string> instrument_row_texts(std::span<const uint8_t> records) {
  std::vector<std::string> out;
  // The last row takes whatever is left: 40 bytes give rows of 19, 19 and 2.
  for (std::size_t i = 0; i < records.size(); i += 19) {
    std::string row = "    ";
    for (std::size_t k = i; k < std::min(records.size(), i + 19); ++k) {
      if (k != i) row += ", ";
      row += std::to_string(records[k]);
    }
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace song

namespace lib {

// A set bit in mask silences its voice: mask 2 silences voice 1. Pieces are turned into rests
// (clip -1) rather than removed, so the list keeps its length. A voice number of 3 or more has no
// clips, so all its pieces become rests.
std::vector<OrderPiece> silence_order_lists(std::span<const OrderPiece> list, std::size_t voice,
                                            uint8_t mask,
                                            const std::array<std::size_t, 3>& clip_counts) {
  std::vector<OrderPiece> out(list.begin(), list.end());
  const bool silent = voice < 3 && ((mask >> voice) & 1);
  const std::size_t count = voice < 3 ? clip_counts[voice] : 0;
  for (auto& p : out)
    if (p.clip < 0 || silent || static_cast<std::size_t>(p.clip) >= count) p.clip = -1;
  return out;
}

}  // namespace lib
