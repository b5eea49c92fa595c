// The GoatTracker table programs: a wave, pulse or filter program walked from a start row as
// the GoatTracker player runs it, frame by frame or as curve rows, with its loop row.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "sidcore/files/records.h"

namespace import::gt {

using Column = std::span<const uint8_t>;

// One frame of a wave program: an optional waveform and an optional pitch.
struct WaveRow {
  uint8_t has_wave = 0;
  uint8_t wave = 0;
  uint8_t has_pitch = 0;
  uint8_t pitch = 0;
  uint8_t absolute = 0;  // 1: an absolute note
  bool operator==(const WaveRow&) const = default;
};

// One frame of a filter program.
struct FilterFrame {
  uint8_t cutoff = 0;
  uint8_t ctl_set = 0;  // 1 once a filter-control row was met
  uint8_t ctl = 0;      // pass band bits 0-2 | resonance bits 4-7
  bool operator==(const FilterFrame&) const = default;
};

struct WaveFrames {
  std::vector<WaveRow> rows;
  std::size_t loop = 0;
  uint32_t command_rows = 0;
};

struct PulseFrames {
  std::vector<uint8_t> rows;
  std::size_t loop = 0;
};

struct CurveProgram {
  std::vector<CurveRow> rows;
  std::size_t loop = 0;
};

struct FilterWalk {
  std::vector<FilterFrame> rows;
  std::size_t loop = 0;
  bool ctl_seen = false;
  uint8_t routing = 0;
};

struct FilterCurve {
  std::vector<CurveRow> rows;
  std::vector<std::array<uint8_t, 2>> controls;  // (control-set flag, control byte) a row
  std::vector<uint8_t> routes;                    // routing nibbles a row, or empty
  std::size_t loop = 0;
  bool ctl_seen = false;
  uint8_t routing = 0;
};

// Start rows are 1-based; 0 means no program.
WaveFrames wave_frames(Column left, Column right, std::size_t start, uint8_t first_wave);
PulseFrames pulse_frames(Column left, Column right, std::size_t start);
CurveProgram pulse_curve(Column left, Column right, std::size_t start);
FilterWalk walk_table(Column left, Column right, std::size_t start);
FilterCurve filter_curve(Column left, Column right, std::size_t start, bool filter_stop);

}  // namespace import::gt
