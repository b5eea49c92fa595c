// The frames Graph's data: its rows and their programs, the spans of frames that play one step,
// per-frame values, lit frames and the texts that name a step.
#include "views/signal/frames_graph.h"

#include "sidcore/pack3/builders/lane_walk.h"
#include "sidcore/song/song_curve.h"
#include "sidcore/tables/freq.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace signal_view {

namespace {

constexpr std::array<float, 6> kRowFactors{1.5f, 1.0f, 1.2f, 1.3f, 0.9f, 1.2f};

bool counts(const GraphModel& g, size_t row, size_t frame, LaneStep* out = nullptr) {
  if (row >= g.lanes.size() || !g.lanes[row] || g.lanes[row]->chip || frame >= g.lane_steps.size())
    return false;
  const LaneStep& e = g.lane_steps[frame][g.kinds[row]];
  if (e.state == 2 || e.lane != g.lanes[row]->lane) return false;
  if (out) *out = e;
  return true;
}

// The pulse and filter lanes play only while the instrument's record switches them on; else the
// panel's sweep sets the value and the lane is bypassed.
bool slot_plays(const Song& song, uint8_t instrument, uint8_t kind) {
  if (kind != kLanePulse && kind != kLaneFilter) return true;
  return (song.instruments[instrument][15] & (kind == kLanePulse ? 0x10 : 0x20)) != 0;
}

const Lane* slot_lane(const Song& song, uint8_t instrument, uint8_t kind) {
  if (instrument >= MAX_INSTRUMENTS || kind >= 6 || !slot_plays(song, instrument, kind)) return nullptr;
  const uint16_t x = song.instr_lanes[instrument][kind];
  if (x == 0 || x >= song.lanes.size()) return nullptr;
  return &song.lanes[x];
}

std::string hex_digits(unsigned v, int digits) {
  char b[16];
  std::snprintf(b, sizeof b, "%0*X", digits, v);
  return b;
}

// A curve's frames as the run's readings place them: frame f plays the curve frame its reading
// names (the row's first frame plus the frames played of it) when the reading moves on by the
// next frame; a reading that stands still names a frame the player held, which plays what the
// frame before played. The run's last frame, with no next reading to tell, places nothing.
void played_curve_steps(const Lane& lane, uint16_t x, size_t which, const std::vector<FrameCurveReadings>& readings,
                        uint8_t kind, std::vector<FrameLaneSteps>& out) {
  const std::vector<song::RowOffset> offsets = song::curve_row_offsets(lane.rows);
  std::optional<LaneStep> before;
  for (size_t f = 0; f < out.size() && f + 1 < readings.size(); ++f) {
    const std::optional<CurveReading>& r = readings[f][which];
    if (!r || r->lane != x || r->row >= offsets.size() || offsets[r->row].frames == 0) {
      before.reset();
      continue;
    }
    const bool held = readings[f + 1][which] == r;
    if (!held || !before) {
      const uint32_t at = offsets[r->row].first_frame + std::min(r->elapsed, offsets[r->row].frames - 1);
      before = LaneStep{1, x, r->row, at};
    }
    out[f][kind] = *before;
  }
}

}  // namespace

std::string pitch_step_text(uint8_t byte, bool fixed, bool hex) {
  static constexpr std::array<const char*, 12> names{"C-", "C#", "D-", "D#", "E-", "F-",
                                                     "F#", "G-", "G#", "A-", "A#", "B-"};
  if (fixed) {
    const unsigned n = std::min(byte == 0 ? 0u : unsigned(byte) - 1, 94u);
    return std::string(names[n % 12]) + std::to_string(n / 12);
  }
  if (byte == 0) return "0";
  if (byte == 127) return "FIX";
  const int v = int8_t(byte);
  if (hex) return (v < 0 ? "-" : "+") + hex_digits(unsigned(std::abs(v)), 2);
  char b[8];
  std::snprintf(b, sizeof b, "%+d", v);
  return b;
}

std::vector<FrameLaneSteps> frame_lane_steps(const Song& song, uint8_t instrument, size_t frames,
                                             const std::vector<FrameCurveReadings>* readings) {
  std::vector<FrameLaneSteps> out(frames);
  for (uint8_t kind = 0; kind < 6; ++kind) {
    const Lane* lane = slot_lane(song, instrument, kind);
    if (!lane) continue;
    // The vibrato lane plays only while the instrument's vibrato comes from its curve.
    if (kind == kLaneVibrato && song.instr_vibrato[instrument][0] != 0) continue;
    const uint16_t x = song.instr_lanes[instrument][kind];
    if (!lane->rows.empty() && readings && (kind == kLanePulse || kind == kLaneFilter)) {
      played_curve_steps(*lane, x, kind == kLanePulse ? 0 : 1, *readings, kind, out);
      continue;
    }
    if (!lane->rows.empty()) {
      // A curve: one value a frame, its rows in turn, then round its loop from the repeat row
      // (none: it stops).
      std::vector<uint16_t> row_of, lap;
      for (size_t r = 0; r < lane->rows.size(); ++r) {
        row_of.insert(row_of.end(), song::row_frames(lane->rows[r]), uint16_t(r));
        if (r >= lane->repeat) lap.insert(lap.end(), song::row_frames(lane->rows[r]), uint16_t(r));
      }
      // The value index is the frame of the curve played: past the end, folded into the loop.
      for (size_t f = 0; f < frames && (f < row_of.size() || !lap.empty()); ++f) {
        const size_t at = f < row_of.size() ? f : row_of.size() - lap.size() + (f - row_of.size()) % lap.size();
        out[f][kind] = LaneStep{1, x, row_of[at], uint32_t(at)};
      }
      continue;
    }
    auto order = pack3::lane_order(*lane);
    if (!order || !*order) continue;
    for (size_t f = 0; f < frames; ++f)
      if (const uint16_t* pos = (*order)->at(f)) out[f][kind] = LaneStep{0, x, *pos, 0};
  }
  return out;
}

std::optional<GraphLane> graph_lane(const Song& song, uint8_t instrument, uint8_t kind) {
  const Lane* lane = slot_lane(song, instrument, kind);
  if (!lane) return std::nullopt;
  GraphLane g;
  g.lane = song.instr_lanes[instrument][kind];
  if (!lane->rows.empty()) {
    g.table = false;
    return g;
  }
  const size_t m = std::min(lane->start, lane->repeat);
  if (lane->data.size() <= m) return std::nullopt;  // no step at or after the loop's first
  g.data = lane->data;
  for (size_t i = 0; i < g.data.size(); ++i) g.fixed.push_back(i < lane->fixed.size() && lane->fixed[i] != 0);
  const size_t reach = std::min(lane->data.size() - m, size_t(std::max<uint8_t>(lane->len, 1)));
  const bool lead_step = (kind == kLanePitch || kind == kLaneWaveform) && reach >= 2 &&
                         (lane->start < lane->repeat || (lane->start == lane->repeat && lane->end <= lane->start));
  g.first = m + (lead_step ? 1 : 0);
  return g;
}

GraphModel build_graph_model(const Song& song, uint8_t instrument, uint8_t note, size_t frames, bool arp_on,
                             const std::vector<FrameCurveReadings>* readings,
                             const std::vector<FrameChip>* chip) {
  GraphModel g;
  g.lane_steps = frame_lane_steps(song, instrument, frames, readings);
  g.note = note;
  for (uint8_t k = 0; k < (arp_on ? 6 : 5); ++k) {
    g.kinds.push_back(k);
    g.lanes.push_back(graph_lane(song, instrument, k));
  }
  // A pulse or filter with no program still reaches the sound: the sweep's start sets the width,
  // the voice plays the pulse waveform, or it goes through the filter. The row then draws the
  // value the chip was given.
  if (chip)
    for (const uint8_t k : {kLanePulse, kLaneFilter}) {
      if (g.lanes[k]) continue;
      const size_t n = std::min(frames, chip->size());
      const auto heard = [&](const FrameChip& c) {
        return k == kLanePulse ? c.pulse != 0 || (c.control & 0x40) : c.cutoff != 0 || c.routed != 0;
      };
      if (std::any_of(chip->begin(), chip->begin() + long(n), heard)) {
        GraphLane lane;
        lane.table = false;
        lane.chip = true;
        g.lanes[k] = lane;
      }
    }
  // The vibrato curve's value on each frame of the note, round its loop as the player walks it,
  // each 16-bit value read as signed.
  if (std::optional<GraphLane>& v = g.lanes[kLaneVibrato]; v && !v->table) {
    const Lane& lane = song.lanes[v->lane];
    const size_t loop = lane.repeat < lane.rows.size() ? lane.repeat : lane.rows.size();
    for (const int32_t x : song::curve_play(lane.rows, loop, CurveRange{65535, 0, false}, frames))
      v->curve.push_back(int16_t(uint16_t(uint32_t(x) & 0xFFFF)));
  }
  const pack3::FrequencyTable table = pack3::song_frequency_table(song.params);
  g.note_freq = std::max<uint16_t>(table.entry(note & 0x7F), 1);
  return g;
}

size_t graph_frames(const GraphModel& g, const FrameRows& m) { return std::min(g.lane_steps.size(), m.chip.size()); }

std::vector<LaneSpan> lane_spans(const GraphModel& g, size_t row) {
  std::vector<LaneSpan> spans;
  // A chip row plays no step: the chip holds its value on every frame of the note.
  if (row < g.lanes.size() && g.lanes[row] && g.lanes[row]->chip) {
    if (!g.lane_steps.empty()) spans.push_back({0, g.lane_steps.size() - 1, 0, false});
    return spans;
  }
  for (size_t f = 0; f < g.lane_steps.size(); ++f) {
    LaneStep e;
    if (!counts(g, row, f, &e)) continue;
    if (!spans.empty() && spans.back().position == e.position && spans.back().last + 1 == f) {
      spans.back().last = f;
      continue;
    }
    const bool again =
        std::any_of(spans.begin(), spans.end(), [&](const LaneSpan& s) { return s.position == e.position; });
    spans.push_back({f, f, e.position, again});
  }
  return spans;
}

std::optional<int32_t> lane_value_at(const GraphModel& g, const FrameRows& m, size_t row, size_t frame) {
  if (row < g.lanes.size() && g.lanes[row] && g.lanes[row]->chip) {
    if (frame >= g.lane_steps.size() || frame >= m.chip.size()) return std::nullopt;
    return g.kinds[row] == kLanePulse ? m.chip[frame].pulse : m.chip[frame].cutoff;
  }
  LaneStep e;
  if (!counts(g, row, frame, &e)) return std::nullopt;
  const GraphLane& lane = *g.lanes[row];
  const uint8_t kind = g.kinds[row];
  if (lane.table) {
    if (e.position >= lane.data.size()) return std::nullopt;
    const uint8_t b = lane.data[e.position];
    if (kind != kLanePitch && kind != kLaneArp) return b;
    if (lane.fixed[e.position]) return int32_t(b) - int32_t(g.note);
    return b == 127 ? 0 : int32_t(int8_t(b));
  }
  if (kind == kLanePulse) return frame < m.chip.size() ? std::optional<int32_t>(m.chip[frame].pulse) : std::nullopt;
  if (kind == kLaneFilter) return frame < m.chip.size() ? std::optional<int32_t>(m.chip[frame].cutoff) : std::nullopt;
  if (kind == kLaneVibrato && e.state == 1 && frame < lane.curve.size()) return lane.curve[frame];
  return std::nullopt;
}

std::vector<std::optional<int32_t>> lane_values(const GraphModel& g, const FrameRows& m, size_t row, size_t first,
                                                size_t end) {
  std::vector<std::optional<int32_t>> out;
  for (size_t f = first; f < end; ++f) out.push_back(lane_value_at(g, m, row, f));
  return out;
}

std::vector<bool> lit_frames(const GraphModel& g, const HoveredLaneStep& h, size_t first, size_t end) {
  std::vector<bool> out;
  for (size_t f = first; f < end; ++f) {
    bool lit = false;
    if (h.state != 2 && h.kind < 6 && f < g.lane_steps.size()) {
      const LaneStep& e = g.lane_steps[f][h.kind];
      lit = e.state != 2 && e.lane == h.lane && e.position == h.position &&
            (h.state != 1 || (e.state == 1 && e.value_index == h.value_index));
    }
    out.push_back(lit);
  }
  return out;
}

std::optional<StepLabel> lane_step_label(const GraphModel& g, const FrameRows& m, size_t row, size_t frame) {
  LaneStep e;
  if (!counts(g, row, frame, &e)) return std::nullopt;
  const GraphLane& lane = *g.lanes[row];
  const uint8_t kind = g.kinds[row];
  if (lane.table) {
    if (e.position >= lane.data.size() || uint64_t(e.position) + 1 < lane.first) return std::nullopt;
    const uint8_t b = lane.data[e.position];
    const std::string v =
        kind == kLanePitch || kind == kLaneArp ? pitch_step_text(b, lane.fixed[e.position], g.hex) : hex_digits(b, 2);
    return StepLabel{v, "step", uint64_t(e.position) + 1 - lane.first};
  }
  const std::optional<int32_t> v = lane_value_at(g, m, row, frame);
  if (!v) return std::nullopt;
  char b[16];
  if (kind == kLaneVibrato) std::snprintf(b, sizeof b, "%+d", *v);
  else std::snprintf(b, sizeof b, "%03X", unsigned(*v));
  return StepLabel{b, "row", uint64_t(e.position) + 1};
}

std::optional<std::string> lane_frame_text(const GraphModel& g, const FrameRows& m, size_t row, size_t frame) {
  // A chip row names no step: its value comes from the sweep's knobs.
  if (row < g.lanes.size() && g.lanes[row] && g.lanes[row]->chip) {
    const std::optional<int32_t> v = lane_value_at(g, m, row, frame);
    if (!v) return std::nullopt;
    return std::string(kLaneNames[g.kinds[row]]) + " " + hex_digits(unsigned(*v), 3) + " (sweep)";
  }
  const std::optional<StepLabel> l = lane_step_label(g, m, row, frame);
  if (!l) return std::nullopt;
  return std::string(kLaneNames[g.kinds[row]]) + " " + l->value + " (" + l->word + " " + std::to_string(l->number) +
         ")";
}

std::optional<std::string> lane_steps_text(const GraphModel& g, const FrameRows& m, size_t row,
                                           const std::vector<std::pair<size_t, size_t>>& ranges) {
  std::vector<uint64_t> numbers;
  const char* word = "step";
  for (const auto& [a, b] : ranges)
    for (size_t f = a; f <= b; ++f)
      if (const auto l = lane_step_label(g, m, row, f)) {
        word = l->word;
        if (std::find(numbers.begin(), numbers.end(), l->number) == numbers.end()) numbers.push_back(l->number);
      }
  if (numbers.empty()) return std::nullopt;
  std::string list;
  for (size_t i = 0; i < numbers.size() && i < 6; ++i) list += (i ? ", " : "") + std::to_string(numbers[i]);
  return std::string(kLaneNames[g.kinds[row]]) + " " + word + (numbers.size() > 1 ? "s" : "") + " " + list +
         (numbers.size() > 6 ? ", ..." : "");
}

std::string range_label(std::pair<size_t, size_t> r) {
  return r.first == r.second ? std::to_string(r.first) : std::to_string(r.first) + "-" + std::to_string(r.second);
}

std::vector<float> graph_row_heights(const GraphModel& g, const std::vector<bool>& has_spans, float band,
                                     float empty_h) {
  float sum = 0, rest = band;
  for (size_t r = 0; r < g.kinds.size(); ++r) {
    if (r < has_spans.size() && has_spans[r]) sum += kRowFactors[g.kinds[r]];
    else rest -= empty_h;
  }
  std::vector<float> out;
  for (size_t r = 0; r < g.kinds.size(); ++r)
    out.push_back(r < has_spans.size() && has_spans[r] ? kRowFactors[g.kinds[r]] * rest / std::max(sum, 0.1f)
                                                        : empty_h);
  return out;
}

double chip_semitones(uint16_t freq, uint16_t note_freq) {
  return 12.0 * std::log2(double(freq) / double(std::max<uint16_t>(note_freq, 1)));
}

}  // namespace signal_view
