// The Tracker's reads of the song: the step a voice plays at a tick, the rows of each voice
// column around its focus row, the gate-off spans, the order list, and the clip and cell reads
// with which the edits find their target. The pure forms take the song; the others take the
// store's song lock once (`lib::with_song`) and keep nothing.
//
// Thread contract: UI thread; never while the caller holds the song.
#pragma once

#include "sidcore/song/song.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace tracker {

struct StepAtTick {
  bool found = false;
  uint8_t note = 0, flags = 0, instr = 0, kind = 0, p1 = 0, p2 = 0;
  bool operator==(const StepAtTick&) const = default;
};

struct VoiceRow {
  int64_t tick = 0;
  StepAtTick step;
  bool clip_start = false;
  uint8_t pattern = 0;  // of the clip starting here (with clip_start)
};

struct GateOffSpan {
  uint32_t first = 0, last = 0;
  bool operator==(const GateOffSpan&) const = default;
};

struct OrderRow {
  uint32_t tick = 0;
  std::array<bool, 3> has_clip{};
  std::array<uint8_t, 3> pattern{};
};
struct OrderList {
  std::vector<OrderRow> rows;
  uint32_t end = 1;  // the song end tick, at least 1
};

// The clip under a row: its index on the voice, its pattern and the pattern step there, and its
// transpose in semitones.
struct ClipAtRow {
  std::size_t index = 0;
  uint8_t pattern = 0;
  uint32_t step = 0;
  int8_t transpose = 0;
  bool operator==(const ClipAtRow&) const = default;
};
struct ClipSpan {
  uint32_t first = 0, last = 0;
};
// A step's 4 bytes and its command cell's 3 (zeros past either array).
struct Cell {
  std::array<uint8_t, 4> step{};
  std::array<uint8_t, 3> cmd{};
};
struct LaneCommand {
  uint8_t kind = 0, p1 = 0, p2 = 0;
  bool operator==(const LaneCommand&) const = default;
};
using LaneMaps = std::array<std::map<uint16_t, LaneCommand>, 4>;

// ---- On a song ----
StepAtTick step_at_tick(const Song& song, std::size_t voice, int64_t tick);
OrderList order_list_of(const Song& song);
std::optional<ClipAtRow> clip_at_row_of(const Song& song, std::size_t voice, int64_t row);
// The span of the clip that plays on the row (the one placed last of those that cover it).
std::optional<ClipSpan> clip_span_at_row_of(const Song& song, std::size_t voice, int64_t row);
// The rows around `row` on which that clip plays without a break: its span less the rows that
// clips placed after it play on either side (where a block may reach).
std::optional<ClipSpan> clip_run_at_row_of(const Song& song, std::size_t voice, int64_t row);
Cell read_cell_of(const Song& song, uint8_t pattern, uint32_t step);
std::array<std::vector<GateOffSpan>, 3> gate_off_spans_of(const Song& song, uint32_t end);
std::array<std::vector<VoiceRow>, 3> voice_rows_of(const Song& song, const std::array<int64_t, 3>& focus,
                                                   int64_t above, int64_t below, uint32_t end);
LaneMaps lane_event_maps_of(const Song& song);

// ---- Through the store ----
std::optional<OrderList> order_list_rows();
std::optional<std::array<std::vector<VoiceRow>, 3>> tracker_voice_rows(const std::array<int64_t, 3>& focus,
                                                                      int64_t above, int64_t below,
                                                                      uint32_t end);
std::optional<std::array<std::vector<GateOffSpan>, 3>> gate_off_spans(uint32_t end);
std::optional<ClipAtRow> clip_at_row(std::size_t voice, int64_t row);
std::optional<ClipSpan> clip_span_at_row(std::size_t voice, int64_t row);
std::optional<ClipSpan> clip_run_at_row(std::size_t voice, int64_t row);
Cell read_cell(uint8_t pattern, uint32_t step);
// The lane's event at the row (rows from 65536 on carry none).
std::optional<LaneCommand> lane_event_at(std::size_t lane, int64_t row);
LaneMaps lane_event_maps();

}  // namespace tracker
