// The packer's collection, merge and sort rules: which commands the song plays, where each
// command plays (two a tick a voice at most), command folding, orderlist transposes, clip
// boundaries, and the orders of spans, instrument combinations and image records.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/song/song.h"

namespace pack3 {

// ---- Orders -------------------------------------------------------------------------------

struct SpanRecord {
  uint32_t start = 0;
  uint32_t step = 0;
  uint32_t len = 0;
  uint8_t transpose = 0;  // compared unsigned: a negative transpose sorts after the positive
  uint8_t pattern = 0;
  std::size_t clip = 0;
  bool operator==(const SpanRecord&) const = default;
};
void sort_spans(std::vector<SpanRecord>& spans);

// An envelope change: a name and one number or a pair. Compared name (bytes; a prefix first),
// then a single number before a pair, then the numbers.
struct EnvChange {
  std::string name;
  std::variant<uint32_t, std::pair<uint32_t, uint32_t>> value;
  auto operator<=>(const EnvChange&) const = default;
  bool operator==(const EnvChange&) const = default;
};
using EnvChanges = std::vector<EnvChange>;

struct Combination {
  uint8_t instrument = 0;
  EnvChanges changes;
  auto operator<=>(const Combination&) const = default;
  bool operator==(const Combination&) const = default;
};
// By count, largest first; equal counts by the combination.
void sort_combinations(std::vector<std::pair<Combination, uint64_t>>& counted);
// Goes through the ordered combinations while fewer than 64 image records exist, calling `add`
// (which adds a combination's records and gives the record count after); gives the uses of the
// combinations left over.
uint64_t uses_without_record(const std::vector<std::pair<Combination, uint64_t>>& ordered,
                             std::size_t records, const std::function<std::size_t(const Combination&)>& add);

// An instrument variant of the packed song.
struct ImageRecord {
  uint8_t instrument = 0;
  uint8_t flag = 0;
  uint8_t gate = 0;
  std::optional<EnvChanges> changes;
  auto operator<=>(const ImageRecord&) const = default;
  bool operator==(const ImageRecord&) const = default;
};
void sort_records(std::vector<ImageRecord>& records);

// The numbers the player knows the image records by: hard-restart records, then those without,
// then the legato ones. `by_use` (the developer's by-use order) sorts instrument 0 first, then
// the most used instruments, within each group.
std::vector<std::size_t> packed_order(const std::vector<ImageRecord>& records, const Song& song,
                                      bool by_use, const std::map<uint8_t, uint64_t>& use_counts);
// Whether the developer switch asks for the by-use order (exactly "1").
bool by_use_order();

// An image record's changes by name; a later entry with the same name wins.
std::map<std::string, EnvChange> changes_by_name(const EnvChanges& changes);

// (commands, tick) pairs, busiest first, latest tick first among equals, and the report lines
// of the first eight.
void sort_boundary_loads(std::vector<std::pair<uint64_t, uint32_t>>& pairs);
std::vector<std::string> busiest_boundary_lines(const std::vector<std::pair<uint64_t, uint32_t>>& ordered);

std::vector<uint8_t> command_kinds_in_use(const std::vector<uint8_t>& kinds);

// ---- Commands the song plays and where ----------------------------------------------------

std::vector<std::vector<uint8_t>> step_flags(const Song& song);
std::vector<PatternCommand> played_cells(const std::vector<std::vector<uint8_t>>& cells,
                                         const std::vector<std::vector<uint8_t>>& flags);
// The command cells the clips' visible spans (`spans`, a voice's list each) cover, on any voice,
// each pattern step once: the cells the song plays. A pattern no clip shows plays none.
std::vector<PatternCommand> heard_cells(const Song& song,
                                        const std::array<std::vector<VisibleSpan>, 3>& spans);

using LaneCells = std::array<std::unordered_map<uint32_t, std::vector<PatternCommand>>, 3>;
using ClipTicks = std::array<std::unordered_set<uint32_t>, 3>;

std::size_t command_count(uint32_t tick, std::size_t voice, const LaneCells& lanes,
                          const ClipTicks& clips);
std::vector<uint8_t> voices_with_room(uint32_t tick, const LaneCells& lanes, const ClipTicks& clips);
// The candidate with the fewest commands, ties to the lower voice; none for no candidates.
std::optional<std::pair<uint8_t, std::size_t>> least_loaded_voice(
    uint32_t tick, const std::vector<uint8_t>& candidates, const LaneCells& lanes,
    const ClipTicks& clips);
// Where each voice's timeline ends: a voice plays a lane event only at a tick below its end.
using VoiceEnds = std::array<uint32_t, 3>;
inline constexpr VoiceEnds kEndless{UINT32_MAX, UINT32_MAX, UINT32_MAX};
// Places a Global lane event: voice 1 when it has room and plays on at the event's tick, else
// (TMP, VOL, FLT, SWG, CTO only) the least loaded voice with room among those that play there.
// Where none of those has room the event goes where it would with every voice playing on: voice
// 1 when it has room, else the least loaded voice with room, and it is not heard. Gives the voice
// (0-2) or the refusal.
morvane::Result<uint8_t> place_global_event(const LaneEvent& event, LaneCells& lanes, const ClipTicks& clips,
                                            const VoiceEnds& ends = kEndless);
// The latest tick (then highest voice) with more than two commands: (voice, count, tick).
std::optional<std::tuple<uint8_t, std::size_t, uint32_t>> overfull_voice_tick(
    const LaneCells& lanes, const ClipTicks& clips);
std::string overfull_refusal(const std::tuple<uint8_t, std::size_t, uint32_t>& at);

struct CutoffStart {
  uint8_t voice = 0;
  uint8_t instrument = 0;
};
std::vector<uint32_t> cutoff_clash_ticks(
    const std::unordered_map<uint32_t, std::vector<PatternCommand>>& voice_cells,
    const std::unordered_map<uint32_t, CutoffStart>& starts);
std::vector<uint8_t> cutoff_set_bytes(const std::vector<CurveRow>& rows);

// The cells of a step that stay commands when it folds (all but ADS, VBC, AD. and SR.), and
// how many were dropped.
std::pair<std::vector<PatternCommand>, std::size_t> unfolded_cells(const std::vector<PatternCommand>& cells);

// ---- Pattern windows and boundaries -------------------------------------------------------

struct PatternWindow {
  std::vector<uint8_t> steps;  // 4 bytes a step
  std::vector<uint8_t> cells;  // 3 bytes a step
  uint32_t first_tick = 0;
  uint8_t flag = 0;
  int8_t transpose = 0;
};

// Whether a window's steps (4 bytes a step) hold a note (other than 0 and 96) flagged not to be
// transposed: such a window always has its transpose baked.
bool opts_out_of_transpose(const std::vector<uint8_t>& steps);
std::vector<uint8_t> orderlist_transposes(const std::vector<PatternWindow>& windows, bool keep);

template <class T>
std::vector<uint32_t> common_ticks(const std::array<std::map<uint32_t, T>, 3>& maps) {
  std::vector<uint32_t> out;
  for (const auto& [tick, v] : maps[0])
    if (maps[1].contains(tick) && maps[2].contains(tick)) out.push_back(tick);
  return out;
}

std::vector<std::size_t> event_rows(const std::vector<uint8_t>& steps, const std::vector<uint8_t>& cells,
                                    std::size_t from, std::size_t to);

struct BoundaryInfo {
  uint8_t note_init = 0;
  uint64_t commands = 0;
};
using BoundaryMaps = std::array<std::map<uint32_t, BoundaryInfo>, 3>;
std::vector<uint32_t> three_init_ticks(const std::vector<uint32_t>& ticks, const BoundaryMaps& maps);
// (commands, tick) of every given tick, the three voices' commands summed; the busiest lines
// list them all.
std::vector<std::pair<uint64_t, uint32_t>> three_note_loads(const std::vector<uint32_t>& ticks,
                                                            const BoundaryMaps& maps);
// Those of them that carry commands, for the summary line.
std::vector<std::pair<uint64_t, uint32_t>> boundary_loads(const std::vector<uint32_t>& ticks,
                                                          const BoundaryMaps& maps);
// The report's summary line of the three-boundary ticks.
std::string three_boundary_line(std::size_t ticks, std::size_t inits, std::size_t loaded,
                                std::optional<std::pair<uint64_t, uint32_t>> worst);

// ---- Program bookkeeping ------------------------------------------------------------------

inline constexpr std::size_t kNoSourceRow = ~std::size_t(0);
std::vector<std::optional<uint16_t>> source_rows_of(const std::vector<std::size_t>& map);
std::vector<uint16_t> filter_lane_programs(
    const std::array<std::array<uint16_t, 6>, MAX_INSTRUMENTS>& instr_lanes);
// The filter lanes in use with every played RPT cell that re-points lane 3, each once, ascending.
std::set<uint16_t> filter_programs(const std::array<std::array<uint16_t, 6>, MAX_INSTRUMENTS>& instr_lanes,
                                   const std::vector<PatternCommand>& played);

}  // namespace pack3
