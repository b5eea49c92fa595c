// Lane row maps: from packed positions (a wave program's rows, a curve or table program's
// bytes) back to the lane rows they play, for the lane editors' play cursor.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/pack3/builders/curve_pack.h"
#include "sidcore/pack3/builders/lane_walk.h"
#include "sidcore/pack3/builders/wave_rows.h"

namespace place {

struct RowSpan {
  std::vector<uint16_t> lane_rows;  // one entry when all frames play the same row
  std::vector<std::pair<uint16_t, uint16_t>> runs;
  uint16_t at = 0;
  uint16_t span = 0;
  uint16_t frames = 0;
  bool operator==(const RowSpan&) const = default;
};

struct CurveRowMap {
  std::vector<RowSpan> spans;
  uint16_t tag = 0;
  uint16_t lane = 0;
  uint16_t base = 0, size = 0, end = 0;
  uint8_t second_page = 0;
  bool operator==(const CurveRowMap&) const = default;
};

struct WaveRowMap {
  std::vector<std::pair<RowSpan, RowSpan>> spans;  // (pitch, waveform) per packed row
  std::optional<pack3::LaneOrder> pitch_order, wave_order;
  uint32_t stop_frame = 0;
  uint16_t start_row = 0;
  uint16_t row_count = 0;
  uint16_t pitch_lane = 0, wave_lane = 0;
  bool operator==(const WaveRowMap&) const = default;
};

RowSpan lane_span(uint16_t index, uint16_t frames, uint64_t first_frame,
                  const std::optional<pack3::LaneOrder>& order);
morvane::Result<WaveRowMap> wave_map(const std::vector<pack3::WaveRow>& rows, uint16_t row_count,
                                     uint16_t start_row, const Lane* pitch, const Lane* wave,
                                     uint16_t pitch_lane, uint16_t wave_lane);
CurveRowMap curve_map(const pack3::curve::PackedCurve& program, uint16_t tag, uint16_t lane);

}  // namespace place
