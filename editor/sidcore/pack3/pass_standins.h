// Stand-ins for builders the main pass calls whose own versions land with the packer builders:
// the curve table, curve rows as program bytes, the wave merge and the place phrases of the
// packer's sentences. Each keeps the signature the pass needs.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/pack3/packed.h"
#include "sidcore/song/song.h"

namespace pack3::standin {

// An append-only program table in which identical programs are stored once.
struct CurveTable {
  std::string name;
  Bytes bytes;
  std::map<std::pair<Bytes, int>, uint32_t> known;  // (program, jump index) -> position
  std::vector<std::pair<uint32_t, uint32_t>> placements;  // (position, length)
  explicit CurveTable(std::string n) : name(std::move(n)) {}
  // The 1-based position of the program; a jump byte (relative to the program) is made absolute.
  uint32_t intern(const Bytes& program, bool has_jump, std::size_t jump_index);
  bool contains(const Bytes& program, bool has_jump, std::size_t jump_index) const;
  // A program of its own, never shared; the jump byte grows by the program's position.
  uint32_t append(const Bytes& program, bool has_jump, std::size_t jump_index);
  std::size_t size() const { return bytes.size(); }
};

// A curve as program bytes: three bytes a row, then $ff (end) or $7f and the loop row's byte.
struct CurveBytes {
  Bytes bytes;
  bool loops = false;
  std::size_t jump_index = 0;
};
CurveBytes curve_bytes(const std::vector<CurveRow>& rows, std::optional<std::size_t> loop_row);

// One merged wave row: the waveform byte ($ff a jump) and the pitch value or jump target.
struct WaveRow {
  uint8_t left = 0;
  uint16_t right = 0;
  auto operator<=>(const WaveRow&) const = default;
};
// An instrument's pitch and waveform lanes merged into one program, ended by a jump back to
// the waveform lane's repeat row (or by a stop row), and the first waveform byte.
struct MergedWave {
  std::vector<WaveRow> rows;
  uint8_t first_wave = 0;
};
morvane::Result<MergedWave> merge_wave(const Song& song, uint16_t pitch_lane, uint16_t wave_lane,
                                       uint8_t first_wave);
// Whether a pitch lane's walk differs with accumulation on and off.
bool walk_accumulates(const Song& song, uint16_t pitch_lane);

// " in clip 0A (voice 1, tick 12)", " at tick 5 on voice 2's automation lane", " at tick 5 on
// the global automation lane", or "" when the cell stands nowhere.
std::string command_site(const Song& song, uint8_t kind, uint8_t p1, uint8_t p2);
// " in clip 0A (voice 1, tick 12)" for the clip that covers the tick, else " on voice 1 at tick 12".
std::string note_place(const Song& song, std::size_t voice, uint32_t tick);

}  // namespace pack3::standin
