/*
 * Builds maps from packed table rows back to the lane rows that they play. wave_map counts frames
 * through the wave rows and looks up the pitch and waveform lanes' rows for the same frames, while
 * curve_map reads the positions already recorded in a packed curve. tag_curve_maps then compares
 * finished curve maps with the three tables' bytes and notes in each map which tables it fits.
 */
#include "sidcore/pack3/builders/row_maps.h"

#include <algorithm>

namespace place {
namespace {

// Collapses a list that repeats a single row, so 5 5 5 becomes 5. A list with any other row in it,
// such as 5 5 6, keeps its full length with one entry a frame.
std::vector<uint16_t> reduced(std::vector<uint16_t> rows) {
  if (!rows.empty() && std::all_of(rows.begin(), rows.end(), [&](uint16_t r) { return r == rows[0]; }))
    rows.erase(rows.begin() + 1, rows.end());
  return rows;
}

// A missing lane is a success without an order, and lane_span then leaves its lane rows empty.
morvane::Result<std::optional<pack3::LaneOrder>> order_of(const Lane* lane) {
  if (!lane) return std::optional<pack3::LaneOrder>();
  return pack3::lane_order(*lane);
}

}  // namespace

RowSpan lane_span(uint16_t index, uint16_t frames, uint64_t first_frame,
                  const std::optional<pack3::LaneOrder>& order) {
  RowSpan s;
  s.at = index;
  s.span = 1;
  s.frames = frames;
  if (order) s.lane_rows = reduced(pack3::walk_frames(*order, first_frame, first_frame + frames));
  return s;
}

morvane::Result<WaveRowMap> wave_map(const std::vector<pack3::WaveRow>& rows, uint16_t row_count,
                                     uint16_t start_row, const Lane* pitch, const Lane* wave,
                                     uint16_t pitch_lane, uint16_t wave_lane) {
  WaveRowMap m;
  auto p = order_of(pitch);
  if (!p) return morvane::fail(p.error());
  auto w = order_of(wave);
  if (!w) return morvane::fail(w.error());
  m.pitch_order = std::move(*p);
  m.wave_order = std::move(*w);
  m.start_row = start_row;
  m.row_count = row_count;
  m.pitch_lane = pitch_lane;
  m.wave_lane = wave_lane;
  uint64_t frame = 1;  // frame 0 is the note's first frame, which no row plays
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const pack3::WaveRow& row = rows[i];
    if (row.left == 0xFF) {
      // The end row still gets an empty pair of spans, so that span i keeps matching table row i.
      m.spans.emplace_back();
      // A right byte of 0 ends the program here, and the frame reached is recorded. Any other
      // value leaves 0, which cannot be mistaken for a real stop because counting starts at 1.
      m.stop_frame = row.right == 0 ? uint32_t(std::min<uint64_t>(frame, UINT32_MAX)) : 0;
      break;
    }
    // A left byte below 16 makes the row last that many frames more than one. A first row with
    // left 3 plays frames 1 to 4, and the next row starts at frame 5.
    const uint16_t n = row.left < 16 ? uint16_t(row.left + 1) : 1;
    m.spans.emplace_back(lane_span(uint16_t(i), n, frame, m.pitch_order),
                         lane_span(uint16_t(i), n, frame, m.wave_order));
    frame += n;
  }
  return m;
}

CurveRowMap curve_map(const pack3::curve::PackedCurve& program, uint16_t tag, uint16_t lane) {
  CurveRowMap m;
  m.tag = tag;
  m.lane = lane;
  m.base = uint16_t(program.base);
  m.size = uint16_t(program.size);
  m.end = uint16_t(program.end);
  m.second_page = program.second_page ? 1 : 0;
  // Covers the positions before the first recorded one with a span that names no lane rows, so the
  // spans start at position 0.
  auto leading = [&](std::size_t first) {
    if (first == 0) return;
    RowSpan s;
    s.span = uint16_t(first);
    s.frames = 1;
    m.spans.push_back(s);
  };
  // Frame runs are preferred when present, because they tell which lane row each frame came from.
  // Row starts serve as the fallback, with at most one source row a span.
  if (!program.frame_runs.empty()) {
    leading(program.frame_runs.front().position);
    for (std::size_t k = 0; k < program.frame_runs.size(); ++k) {
      const auto& r = program.frame_runs[k];
      const std::size_t next =
          k + 1 < program.frame_runs.size() ? program.frame_runs[k + 1].position : program.end;
      RowSpan s;
      std::vector<uint16_t> rows;
      for (std::size_t f = r.first_frame; f < r.first_frame + r.frames && f < program.frame_rows.size(); ++f)
        rows.push_back(program.frame_rows[f]);
      s.lane_rows = reduced(std::move(rows));
      s.runs.emplace_back(uint16_t(r.position), uint16_t(r.frames));
      s.at = uint16_t(r.position);
      // The span reaches to the next run or the program's end; a next position that lies before
      // this one gives 0 instead of wrapping to a huge number.
      s.span = uint16_t(next >= r.position ? next - r.position : 0);
      s.frames = uint16_t(r.frames);
      m.spans.push_back(std::move(s));
    }
    return m;
  }
  if (program.row_starts.empty()) return m;
  leading(program.row_starts.front());
  for (std::size_t k = 0; k < program.row_starts.size(); ++k) {
    const std::size_t p = program.row_starts[k];
    const std::size_t q = k + 1 < program.row_starts.size() ? program.row_starts[k + 1] : program.end;
    RowSpan s;
    if (k < program.source_rows.size() && program.source_rows[k])
      s.lane_rows.push_back(*program.source_rows[k]);
    // Takes the runs that lie from this row's start up to, but not including, the next row's
    // start. Durations are carried by these runs, which is why the span's own frame count stays 0.
    for (const auto& [pos, frames] : program.runs)
      if (pos >= p && pos < q) s.runs.emplace_back(uint16_t(pos), uint16_t(frames));
    s.at = uint16_t(p);
    s.span = uint16_t(q >= p ? q - p : 0);
    s.frames = 0;
    m.spans.push_back(std::move(s));
  }
  return m;
}

bool map_reads(const std::vector<uint8_t>& table, std::size_t first, const CurveRowMap& m) {
  if (first + m.end >= table.size() || (table[first + m.end] != 0x7F && table[first + m.end] != 0xFF)) return false;
  for (const RowSpan& s : m.spans)
    for (const auto& [pos, frames] : s.runs) {
      if (first + pos >= table.size()) return false;
      const uint8_t b = table[first + pos];
      // A run's byte fits if it is 0x80 or more, or equals the run's frame count; a one-frame run
      // may also hold 0. A run of 5 frames thus accepts 5 but not 4. A map without runs is judged
      // by its end byte alone.
      const bool reads = b >= 0x80 || (frames == 1 && b <= 1) || (frames >= 2 && b == frames);
      if (!reads) return false;
    }
  return true;
}

void tag_curve_maps(std::vector<CurveRowMap>& maps, const std::vector<uint8_t>& ptab,
                    const std::vector<uint8_t>& vtab, const std::vector<uint8_t>& ftab) {
  for (CurveRowMap& m : maps) {
    // Cleared first so that tagging the same maps again leaves no bits from earlier tables.
    m.reads_in = 0;
    if (m.base == 0) continue;
    // The base counts from 1, with 0 meaning no place in a table. Base 1 is index 0, or index 256
    // on the second page.
    const std::size_t first = (m.second_page ? 256u : 0u) + m.base - 1;
    const std::vector<uint8_t>* tables[] = {&ptab, &vtab, &ftab};
    for (uint8_t k = 0; k < 3; ++k)
      if (map_reads(*tables[k], first, m)) m.reads_in |= uint8_t(1u << k);
  }
}

}  // namespace place
