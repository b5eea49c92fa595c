// The song in memory as one plain value, and every operation of the song model.
// A Song holds no pointers into itself: patterns, lanes, instruments and speed entries are
// referred to by number. Copying is deep, except that the take wheels are shared.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/files/records.h"
#include "sidcore/song_types.h"

// The song model's refusals: a value or one whole sentence.
using morvane::Result;
using morvane::fail;

inline constexpr std::size_t MAX_INSTRUMENTS = 64;
inline constexpr std::size_t MAX_PATTERNS = 256;
inline constexpr std::size_t VOICES = 3;
inline constexpr std::size_t AUTOMATION_LANES = 4;  // V1, V2, V3, Global
inline constexpr std::size_t STEP_BYTES = 4;
inline constexpr std::size_t CMD_BYTES = 3;

struct Song {
  // The speed table; entries are numbered from 1 wherever the song names one (0 names none).
  std::vector<std::array<uint8_t, 2>> speeds;
  // The shared pool of lane programs and curves; lane 0 is an empty lane.
  std::vector<Lane> lanes;
  // Per pattern its steps, 4 bytes a step.
  std::vector<std::vector<uint8_t>> pool;
  // Per pattern its command cells, 3 bytes a step.
  std::vector<std::vector<uint8_t>> cmds;
  // Per pattern an optional take wheel shared by copies; may be shorter than `pool`; never saved.
  std::vector<std::shared_ptr<const TakeWheel>> wheels;
  // The clips placed on voices 1, 2 and 3, each in placement order.
  std::array<std::vector<ClipInst>, VOICES> arrangement;
  // Clips kept in the clip list off the timeline.
  std::vector<ClipInst> kept;
  // The instrument names; their count is the song's instrument count (0 to 64).
  std::vector<std::string> names;
  std::vector<Marker> markers;
  // The saved key is "export" (a C++ keyword).
  ExportSettings export_;
  // The automation lanes V1, V2, V3 and Global; no order, at most one event a tick each.
  std::array<std::vector<LaneEvent>, AUTOMATION_LANES> automation;
  // Per-instrument parallel arrays: instrument i is entry i of each.
  std::array<InstrRecord, MAX_INSTRUMENTS> instruments{};
  std::array<uint8_t, MAX_INSTRUMENTS> instr_glide{};
  std::array<std::array<uint16_t, 4>, MAX_INSTRUMENTS> instr_pw12{};
  std::array<uint8_t, MAX_INSTRUMENTS> instr_gt{};
  std::array<uint8_t, MAX_INSTRUMENTS> instr_fw{};
  std::array<std::array<uint8_t, 3>, MAX_INSTRUMENTS> instr_vibrato{};
  std::array<std::array<uint8_t, 5>, MAX_INSTRUMENTS> instr_vibgen{};
  std::array<std::array<uint8_t, 5>, MAX_INSTRUMENTS> instr_sweepgen{};
  // Per instrument a rate for programs 0 pitch+wave, 1 pulse, 2 filter, 3 vibrato, 4 arp.
  std::array<std::array<uint8_t, 5>, MAX_INSTRUMENTS> instr_rates{};
  std::array<std::array<uint8_t, 3>, MAX_INSTRUMENTS> instr_drum{};
  // Per instrument the lane of each LaneSlot; lane 0 means no program.
  std::array<std::array<uint16_t, 6>, MAX_INSTRUMENTS> instr_lanes{};
  // The record range (start, end); when present start < end.
  std::optional<std::array<uint32_t, 2>> rec_range;
  uint32_t loop_a = 0;  // locator start point
  uint32_t loop_r = 0;  // locator loop point
  uint32_t loop_b = 0;  // locator end point
  bool loop_on = false;
  Params params;

  bool operator==(const Song&) const = default;

  // The new song (`Song::new`; renamed since `new` is a C++ keyword).
  static Song new_song();

  // Pattern access; a missing pattern has no steps, and reads past the end give nothing.
  std::size_t pattern_count() const { return pool.size(); }
  uint32_t pattern_step_count(std::size_t pattern) const;
  std::optional<PatternStep> pattern_step(std::size_t pattern, std::size_t step) const;
  std::optional<PatternCommand> pattern_command(std::size_t pattern, std::size_t step) const;

  // A clip's length in ticks (`len`, or for 0 up to its pattern's end) and its end tick.
  uint32_t clip_length(const ClipInst& clip) const;
  uint32_t clip_end(const ClipInst& clip) const;

  // Instrument slot i has a record byte that is not zero.
  bool instrument_in_use(std::size_t instr) const;

  // The latest clip end over the three voices (kept clips do not count).
  uint32_t end_tick() const;
  // (first tick, end tick) that an export plays.
  std::pair<uint32_t, uint32_t> export_range() const;
  // The voice's clip index the tune restarts on (`tunerestart`-th by start), or none.
  std::optional<std::size_t> restart_clip(std::size_t voice) const;
  // Instrument i's rate byte for a lane slot; 0 for i above 63.
  uint8_t instr_rate(std::size_t instr, uint8_t slot) const;

  // The stretches of the voice's clips that play, by tick; a later-placed clip hides earlier ones.
  // A voice above 2 gives an empty list.
  std::vector<VisibleSpan> visible_spans(std::size_t voice) const;

  // Per-voice order lists of pieces of 1 to 255 ticks, and their timing.
  OrderLists order_lists() const;
  std::array<OrderTiming, VOICES> order_timing() const;
  // For each voice: the piece and step playing at a tick, wrapping past the voice's end.
  std::array<OrderPosition, VOICES> order_positions(uint32_t tick) const;
  // The clip of piece `piece` of the voice's list (-1 past its end) and the tick of that step.
  OrderEntry order_entry_at(std::size_t voice, uint8_t piece, uint16_t step) const;
  // The state-setting commands in force before a tick and the ticks since the last SWG.
  StateBefore state_before(uint32_t tick) const;
  // The first tick from `start` to `start + span` (not past 65535) on which automation lane
  // `lane` (0 V1, 1 V2, 2 V3, 3 Global) has no event; none when all are taken.
  std::optional<uint16_t> free_lane_tick(std::size_t lane, uint16_t start, uint16_t span) const;

  // Instrument, lane-program, curve and saved-form operations.
#include "sidcore/song_instruments.inc"
  // Clip, pattern, speed-table, clean-up, tempo and command operations.
#include "sidcore/song_clips.inc"
};

namespace song {

// The lane pool and instrument slots the format-1 tables convert to.
struct LaneTables {
  std::vector<Lane> lanes;
  std::array<std::array<uint16_t, 6>, MAX_INSTRUMENTS> instr_lanes{};
};

// Converts the four legacy tables (each read as 256 bytes, zero-filled or cut) and the records'
// program bytes into lanes: instruments agreeing on a slot's program share one lane.
LaneTables lanes_from_tables(const std::array<InstrRecord, MAX_INSTRUMENTS>& records,
                             std::span<const uint8_t> arp, std::span<const uint8_t> wave,
                             std::span<const uint8_t> filt, std::span<const uint8_t> pulse);

// Adds the interval [first, end) to a covered list and merges intervals that overlap or touch.
void add_covered(CoveredTicks& covered, std::pair<uint32_t, uint32_t> interval);

}  // namespace song
