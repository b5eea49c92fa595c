// Curve rows of the song model: expansion, dots, the player's byte form, and the row edits
// that the curve editor's song operations stand on. Pure functions of their arguments.
#pragma once

#include "sidcore/song/song.h"

using CurveRange = Song::CurveRange;
using CurveTrace = Song::CurveTrace;

namespace song {

inline constexpr uint32_t RANGE_PULSE = 0xFFF;
inline constexpr uint32_t RANGE_CUTOFF = 0x4FFFF;
inline constexpr uint32_t RANGE_VIBRATO = 0x100FFFF;
inline constexpr std::size_t MAX_CURVE_ROWS = 255;
inline constexpr uint32_t MAX_RAMP_FRAMES = 250;

inline bool is_set(const CurveRow& r) { return std::holds_alternative<CurveSet>(r); }
inline bool is_ramp(const CurveRow& r) { return std::holds_alternative<CurveRamp>(r); }
// Frames a row plays: a Set 1, a Ramp its n.
inline uint32_t row_frames(const CurveRow& r) {
  return is_set(r) ? 1u : std::get<CurveRamp>(r).n;
}
inline bool is_empty_ramp(const CurveRow& r) { return is_ramp(r) && std::get<CurveRamp>(r).n == 0; }

// The trace of rows from a start value.
CurveTrace curve_trace(const std::vector<CurveRow>& rows, const CurveRange& range, int64_t start);
std::vector<int32_t> curve_expand(const std::vector<CurveRow>& rows, const CurveRange& range);
// Exactly count values from start 0, around the loop as the player walks it.
std::vector<int32_t> curve_play(const std::vector<CurveRow>& rows, std::size_t loop_row,
                                const CurveRange& range, std::size_t count);
// The trace of the second lap, from the last value of the first.
CurveTrace curve_from_row(const std::vector<CurveRow>& rows, std::size_t loop_row,
                          const CurveRange& range, const CurveTrace& trace);
// Dot i as (frame, value).
std::pair<int64_t, int64_t> curve_row_point(const CurveTrace& trace, std::size_t i, bool jump);
// (lowest, highest) of the frames a change to row i's landing value would shift.
std::pair<int64_t, int64_t> curve_span_extremes(const std::vector<CurveRow>& rows,
                                                const CurveTrace& trace, std::size_t i,
                                                int64_t value, const CurveRange& range);
// A whole Ramp step for a total change over n frames that keeps what follows in range.
int64_t ramp_slope(int64_t total, int64_t n, int64_t lowest, int64_t highest,
                   const CurveRange& range);
// (bytes, byte offset of the loop row).
std::pair<std::vector<uint8_t>, std::size_t> curve_bytes(const std::vector<CurveRow>& rows,
                                                         std::size_t loop_row);
struct RowOffset {
  uint32_t first_frame = 0;
  uint8_t byte_offset = 0;
  uint32_t frames = 0;
  bool operator==(const RowOffset&) const = default;
};
std::vector<RowOffset> curve_row_offsets(const std::vector<CurveRow>& rows);
std::optional<uint32_t> curve_cursor_frame(const std::vector<CurveRow>& rows, std::size_t loop_row,
                                           std::size_t byte_offset, uint32_t countdown);
// (identical, distance).
std::pair<bool, float> curve_distance(const std::vector<CurveRow>& a_rows, std::size_t a_loop,
                                      const std::vector<CurveRow>& b_rows, std::size_t b_loop,
                                      const CurveRange& range);
std::pair<std::size_t, std::size_t> equal_run(const std::vector<uint8_t>& bytes, std::size_t pos);
// 1 rising, 0 falling, 2 otherwise.
uint8_t step_direction(const std::vector<int8_t>& steps);

// Rows equal in kind, value, step and frames.
bool same_rows(const std::vector<CurveRow>& a, const std::vector<CurveRow>& b);
// Puts a curve lane in the normal form: start 0, end rows - 1, repeat min(end, loop), len rows.
void normalize_curve(Lane& lane, std::size_t loop_row);
// (rows without a trailing hold, the hold row if any).
std::pair<std::vector<CurveRow>, std::optional<CurveRow>> split_trailing_hold(
    const std::vector<CurveRow>& rows, std::size_t loop_row);
// Inserts `count` copies of entry `from` at `at` into each per-row list that tracked `old_rows`.
void copy_row_bytes(Lane& lane, std::size_t old_rows, std::size_t at, std::size_t from,
                    std::size_t count);

// (row that held f, index of the jump now on f, rows added).
std::optional<std::tuple<std::size_t, std::size_t, std::size_t>> curve_split_at(
    std::vector<CurveRow>& rows, const CurveTrace& trace, int64_t f, const CurveRange& range);
std::optional<std::size_t> split_ramp_at(std::vector<CurveRow>& rows, const CurveTrace& trace,
                                         int64_t f);
bool jump_to_ramp(std::vector<CurveRow>& rows, const CurveTrace& trace, std::size_t i,
                  const CurveRange& range);
bool curve_jump_keeps_laps(const std::vector<CurveRow>& rows, const CurveTrace& trace, int64_t f,
                           std::size_t loop_row, const CurveRange& range);
bool curve_ramp_keeps_laps(const std::vector<CurveRow>& rows, const CurveTrace& trace,
                           std::size_t i, std::size_t loop_row, const CurveRange& range,
                           int64_t start);

// The Absolute move of one dot; always as many rows as given.
std::vector<CurveRow> move_dot_rows(const std::vector<CurveRow>& rows, int64_t start,
                                    std::size_t k, bool jump, bool in_time, int64_t frame,
                                    bool in_value, int64_t value, const CurveRange& range);
std::optional<std::vector<CurveRow>> land_dot_exactly(const std::vector<CurveRow>& rows,
                                                      const CurveTrace& trace, std::size_t j,
                                                      int64_t value, const CurveRange& range);
// (new rows, per new row the old row it came from).
std::pair<std::vector<CurveRow>, std::vector<std::optional<std::size_t>>> shift_dots(
    const std::vector<CurveRow>& rows, int64_t start, const std::vector<Song::CurvePick>& picks,
    int64_t dt, bool absolute, const CurveRange& range);

struct RemovedDots {
  std::vector<CurveRow> rows;
  std::vector<std::size_t> source;
  std::vector<std::size_t> dot_map;
  unsigned joins = 0;
};
std::optional<RemovedDots> remove_dots(const std::vector<CurveRow>& rows, const CurveTrace& trace,
                                       const std::vector<std::size_t>& dots,
                                       const CurveRange& range, bool absolute);
bool remove_dots_in_place(std::vector<CurveRow>& rows, const CurveTrace& trace, std::size_t dot,
                          const CurveRange& range, bool absolute);
std::vector<CurveRow> even_ramp_pieces(uint32_t frames, uint32_t pieces, int16_t step);

// Generators.
// Appends the Ramp rows that play values[first..end) after the value before them.
void delta_runs(const std::vector<int64_t>& values, int64_t start, int64_t modulus,
                int64_t multiplier, std::size_t first, std::size_t end,
                std::vector<CurveRow>& out);
morvane::Result<std::pair<std::vector<CurveRow>, std::size_t>> vibrato_generator_rows(
    uint8_t rate, uint8_t depth, uint8_t delay, uint8_t ramp, bool centring);
morvane::Result<std::optional<std::pair<std::vector<CurveRow>, std::size_t>>> vib17_curve(
    uint8_t b16, uint8_t b17, uint8_t b18, bool family_one);

// Names and lanes.
std::string new_curve_name(const std::vector<Lane>& pool, uint8_t kind);
Lane prepare_lane(const Song& song, uint8_t slot, const Lane& lane);
// One more than the last record with a non-zero byte; 0 when all are zero.
std::size_t used_instrument_count(const std::array<InstrRecord, MAX_INSTRUMENTS>& records);
// The pitch slot's 127 steps of a format-1 song become fixed notes of `constant`.
void fix_legacy_pitch_steps(Song& song);

}  // namespace song
