// Wave table rows: one merged frame program packed into the fewest rows of the player's wave
// table (delay rows, waveform rows, a jump row), checked against a model of the player's walk.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/pack3/builders/lane_walk.h"

namespace pack3 {

// L $00-$0f a delay row, $10-$ef a waveform row (control byte + $10), $ff a jump to row R.
struct WaveRow {
  uint8_t left = 0;
  uint16_t right = 0;
  bool operator==(const WaveRow&) const = default;
  auto operator<=>(const WaveRow&) const = default;
};

struct WaveProgram {
  std::vector<WaveRow> rows;  // numbered from 1, ending in the jump row
  uint32_t clamped = 0;       // fixed notes lowered to the highest note
  uint32_t high_waves = 0;    // control bytes of $e0 or more written with their low nibble only
  uint8_t unrolled = 0;
  uint8_t first_frame = 0;
  bool operator==(const WaveProgram&) const = default;
};

// One frame of the player's walk: pitch mode (2 none yet, 0 relative, 1 fixed), note, the last
// control byte set (as its L value), and whether a pitch was written on that frame.
struct WaveState {
  uint8_t mode = 2;
  uint8_t note = 0;
  uint8_t control = 0;
  bool wrote = false;
  bool operator==(const WaveState&) const = default;
};

morvane::Result<WaveProgram> wave_rows(const std::vector<MergedFrame>& frames,
                                       std::optional<std::size_t> loop,
                                       std::optional<std::size_t> full_row, bool player_accumulates,
                                       uint8_t top_note, uint8_t first_mode);
std::vector<WaveState> simulate_wave_rows(const std::vector<WaveRow>& rows, std::size_t frames);
bool check_wave_rows(const LaneWalk<PitchStep>& pitch, bool pitch_accumulates, uint8_t top_note,
                     bool player_accumulates, std::size_t frame_count,
                     std::optional<std::size_t> loop, const std::vector<WaveRow>& rows);
morvane::Result<WaveProgram> pack_wave_program(const LaneWalk<PitchStep>& pitch,
                                               const LaneWalk<uint8_t>& wave,
                                               bool pitch_accumulates, bool player_accumulates,
                                               std::size_t frame_limit, uint8_t top_note,
                                               uint8_t first_mode, std::size_t earliest_loop);

// The shared programs of one wave table: row list -> its first table row.
using WaveIndex = std::map<std::vector<WaveRow>, uint32_t>;
// Places a program in the table (or finds an equal one) and gives its first row (from 1);
// jump targets become table rows. With `inside`, a program whose rows the table holds already,
// from some row of another on (its jumps landing on the same rows), starts there: the walker
// reads a program's rows up to its jump and no further.
uint32_t intern_wave_rows(const std::vector<WaveRow>& rows, std::vector<uint8_t>& left,
                          std::vector<uint16_t>& right, WaveIndex& index, uint32_t base,
                          bool inside = false);

// The report line for control bytes that lost their high bits, or none when there were none.
std::optional<std::string> high_wave_note(uint32_t high_waves, uint8_t instrument);

}  // namespace pack3
