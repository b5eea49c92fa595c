// Song-data scans over the song's numbered tables: who names a lane, which instruments share a
// program, which patterns are in use, and list builders the song model and writers share.
// Command scans walk the pattern cells first (patterns in number order), then the four
// automation lanes; instrument scans walk instruments 0..63 and each one's slots in order.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sidcore/song/song.h"
#include "sidcore/song/song_data.h"

namespace song {

// (instrument, slot) of every instrument in use whose slot holds the lane.
std::vector<std::pair<uint64_t, uint64_t>> slots_holding_lane(const Song& s, uint64_t lane);
// Instruments other than k whose waveform slot holds the lane.
std::vector<uint8_t> wave_sharers(const Song& s, std::size_t k, uint64_t lane);
// The pitch lanes of the instruments (not k) of a slots_holding_lane list that hold it as
// their waveform program.
std::vector<uint16_t> sharer_pitch_lanes(std::span<const std::pair<uint64_t, uint64_t>> pairs,
                                         std::size_t k, const Song& s);
// Whether a lane may be the operand of an RPT whose p1 is the selector.
bool is_rpt_target(const Song& s, uint8_t selector, std::size_t lane);
// Lanes 1..255 that pass is_rpt_target, ascending.
std::vector<uint8_t> matching_lanes(const Song& s, uint8_t selector);
// Curves of kind 0 or the given kind, ascending.
std::vector<uint64_t> curves_of_kind(const Song& s, uint8_t kind);
// Instruments 0..min(count, 64)-1 that nothing plays and whose removal no wave re-point refuses.
std::vector<uint8_t> removable_instruments(const Song& s, std::span<const uint8_t> played,
                                           const std::set<uint16_t>& wave_targets);
// Removes the lanes whose map entry is none; the others keep their order.
void retain_mapped_lanes(std::vector<Lane>& pool, std::span<const std::optional<uint16_t>> map);

// Command scans.
std::vector<uint8_t> wave_repoint_lanes(const Song& s);
std::vector<uint8_t> arp_command_lanes(const Song& s);
std::size_t count_arp_uses(const Song& s, std::span<const uint16_t> lanes, std::size_t count);
std::size_t count_curve_jumps(const Song& s, uint64_t lane, std::size_t count);
bool has_rpt_command(const Song& s, uint8_t selector, uint64_t lane);

// The first refusal of a wave re-point for an instrument slot holding the lane.
std::optional<std::string> first_repoint_refusal(const Song& s, uint64_t lane);
// Per slot a copy of its lane; none for lane 0, a lane past the pool or an empty one.
std::array<std::optional<Lane>, 6> instrument_lane_copies(const Song& s, std::size_t instr);
// Whether any placed or kept clip plays the clip's pattern.
bool pattern_in_use(const Song& s, const ClipInst& clip);
// The greatest of `from` and every placed clip's end.
uint32_t latest_clip_end(const Song& s, uint32_t from);

// The groups of a map as arpeggio entries, each group's lanes ascending, in the map's order.
std::vector<Song::ArpEntry> arp_group_list(const std::map<uint16_t, Song::ArpEntry>& groups);
// Every group's lanes in order, then the arpeggio lanes (kind 5) from 1 up, ascending.
std::vector<uint64_t> arp_lane_numbers(std::span<const Song::ArpEntry> groups, const Song& s);

// Lists in a new pattern order: steps (every index exists), cells (a missing one is empty).
std::vector<std::vector<uint8_t>> reorder_steps(std::span<const uint8_t> order,
                                                const std::vector<std::vector<uint8_t>>& pool);
std::vector<std::vector<uint8_t>> reorder_commands(std::span<const uint8_t> order,
                                                   const std::vector<std::vector<uint8_t>>& cmds);
std::vector<std::string> names_in_order(std::span<const uint8_t> order,
                                        const std::vector<std::string>& names);

// A curve row in the wide form the importers and curve edits work on.
struct WideRow {
  uint8_t variant = 0;  // 0 Set, 1 Ramp
  uint32_t value = 0;   // Set value, or the ramp's climb sign-extended
  uint32_t frames = 0;
};
std::vector<CurveRow> narrow_curve_rows(std::vector<WideRow> wide);
// A line of `frames` frames as `pieces` ramps of the same climb.
std::vector<CurveRow> split_ramp(int16_t climb, uint32_t frames, uint32_t pieces);

// The project file's instrument rows: 19 record bytes a row, "    " then the bytes joined by
// ", ".
std::vector<std::string> instrument_row_texts(std::span<const uint8_t> records);

}  // namespace song

namespace lib {

// One voice's order list with rests for a silenced voice and for clips the voice lacks.
std::vector<OrderPiece> silence_order_lists(std::span<const OrderPiece> list, std::size_t voice,
                                            uint8_t mask,
                                            const std::array<std::size_t, 3>& clip_counts);

}  // namespace lib
