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
  // Bit k: the map reads in lane table k (0 pulse, 1 vibrato curve, 2 filter) as the player
  // reads its rows; set once per image by tag_curve_maps.
  uint8_t reads_in = 0;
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
// Whether map `m`, its first byte table entry `first`, reads in `table` as the player reads its
// rows: it ends on a jump ($7f) or an end ($ff); each run's first byte is its frame count (a
// ramp; a run of a table program may start on its control row), 0 or 1 for a one-frame set, $80
// up for a set or control row. Tells apart maps of other tables that hold the same pointer.
bool map_reads(const std::vector<uint8_t>& table, std::size_t first, const CurveRowMap& m);
// Each map's reads_in from the pulse, vibrato-curve and filter tables (a filter or vibrato table's
// second page 256 bytes on).
void tag_curve_maps(std::vector<CurveRowMap>& maps, const std::vector<uint8_t>& ptab,
                    const std::vector<uint8_t>& vtab, const std::vector<uint8_t>& ftab);

}  // namespace place
