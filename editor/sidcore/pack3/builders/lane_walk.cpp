/*
 * Turns a lane's window of rows into a frame-by-frame playing order and builds the instrument's
 * wave program from it. lane_order expands start, end, repeat and speed into a lead and a cycle of
 * row numbers; lane_walk and wave_walk replace those numbers with pitch steps or waveform bytes.
 * pitch_frames then resolves the steps to one pitch a frame, which accumulation_matters compares
 * in two ways and merge_program joins with the waveform.
 */
#include "sidcore/pack3/builders/lane_walk.h"

#include <numeric>
#include <string>

namespace pack3 {

std::vector<uint16_t> walk_frames(const LaneOrder& walk, uint64_t a, uint64_t b) {
  std::vector<uint16_t> out;
  for (uint64_t f = a; f < b; ++f) {
    const uint16_t* v = walk.at(f);
    if (!v) break;
    out.push_back(*v);
  }
  return out;
}

morvane::Result<std::optional<LaneOrder>> lane_order(const Lane& lane) {
  const std::size_t rows = lane.data.size();
  if (rows == 0) return std::optional<LaneOrder>();
  // The later walks index data by row number without a check of their own, so a window reaching
  // past the rows has to be refused here.
  if (lane.end >= rows)
    return morvane::fail("lane window end " + std::to_string(lane.end) + " outside " +
                         std::to_string(rows) + " rows");
  std::vector<uint16_t> window;
  window.reserve(rows);
  // An end before the start or the repeat means the window runs through row 255 and on from row 0.
  // Start 10, end 2 gives 10 to 255, then 0 to 2, which needs all 256 rows to exist.
  if (lane.end < lane.repeat || lane.end < lane.start) {
    if (rows != 256) return morvane::fail("wrapping window needs 256 rows");
    for (unsigned r = lane.start; r <= 255; ++r) window.push_back(uint16_t(r));
    for (unsigned r = 0; r <= lane.end; ++r) window.push_back(uint16_t(r));
  } else {
    // Beginning at the smaller of the two keeps a repeat row that lies before the start: start 2,
    // end 3, repeat 1 gives the window 1 2 3, the lead 2 3 and the cycle 1 2 3.
    for (unsigned r = std::min(lane.start, lane.repeat); r <= lane.end; ++r)
      window.push_back(uint16_t(r));
  }
  auto find = [&](uint16_t row) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < window.size(); ++i)
      if (window[i] == row) return i;
    return std::nullopt;
  };
  const auto s = find(lane.start);
  if (!s) return morvane::fail("lane start outside its window");
  const auto r = find(lane.repeat);
  // In a wrapping window the repeat can fall in the gap between end and start, as with start 250,
  // end 2 and repeat 5.
  if (!r) return morvane::fail("lane repeat outside its window");
  // The high nibble of the speed is the number of extra frames a row is held, so 0x10 holds for
  // two.
  const unsigned hold = (lane.speed >> 4) + 1u;
  LaneOrder o;
  o.lead.reserve(1 + (window.size() - *s - 1) * hold);
  o.cycle.reserve((window.size() - *r) * hold);
  // The start row gets a single frame in the lead whatever the hold is, but its full hold when the
  // cycle comes back to it.
  o.lead.push_back(lane.start);
  for (std::size_t i = *s + 1; i < window.size(); ++i) o.lead.insert(o.lead.end(), hold, window[i]);
  for (std::size_t i = *r; i < window.size(); ++i) o.cycle.insert(o.cycle.end(), hold, window[i]);
  return std::optional<LaneOrder>(std::move(o));
}

namespace {
template <class T, class F>
LaneWalk<T> map_walk(const LaneOrder& o, F f) {
  LaneWalk<T> w;
  w.lead.reserve(o.lead.size());
  w.cycle.reserve(o.cycle.size());
  for (uint16_t r : o.lead) w.lead.push_back(f(r));
  for (uint16_t r : o.cycle) w.cycle.push_back(f(r));
  return w;
}
}  // namespace

morvane::Result<LaneWalk<PitchStep>> lane_walk(const Lane* lane) {
  // The fallback has an empty lead and a cycle of one entry, so at() finds an entry for any frame.
  LaneWalk<PitchStep> none{{}, {PitchStep{}}};
  if (!lane) return none;
  auto o = lane_order(*lane);
  if (!o) return morvane::fail(o.error());
  if (!*o) return none;
  return map_walk<PitchStep>(**o, [&](uint16_t r) {
    // The fixed list may be shorter than the data; rows past its end count as relative steps with
    // no flags.
    const uint8_t fixed = r < lane->fixed.size() ? lane->fixed[r] : 0;
    return PitchStep{lane->data[r], uint8_t(fixed & 3)};
  });
}

morvane::Result<LaneWalk<uint8_t>> wave_walk(const Lane* lane) {
  LaneWalk<uint8_t> none{{}, {0}};
  if (!lane) return none;
  auto o = lane_order(*lane);
  if (!o) return morvane::fail(o.error());
  if (!*o) return none;
  return map_walk<uint8_t>(**o, [&](uint16_t r) { return lane->data[r]; });
}

std::vector<PitchStep> pitch_frames(const LaneWalk<PitchStep>& walk, std::size_t n,
                                    bool accumulates) {
  std::vector<PitchStep> out;
  out.reserve(n);
  // The sum is kept in 8 bits and wraps past 255. With accumulation, the steps 2, fixed 60, 3 and
  // then 2 again give 2, 60, 5 and 7: the fixed note neither reads nor changes the running offset.
  uint8_t running = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const PitchStep* s = walk.at(i);
    const PitchStep step = s ? *s : PitchStep{};
    if (step.flags & 1) {
      out.push_back(step);
      continue;
    }
    const uint8_t sum = uint8_t(step.value + running);
    out.push_back(PitchStep{sum, uint8_t(step.flags & 2)});
    if (accumulates) running = sum;
  }
  return out;
}

morvane::Result<bool> accumulation_matters(const Lane& lane) {
  auto w = lane_walk(&lane);
  if (!w) return morvane::fail(w.error());
  // Two laps are compared so that an offset left at the end of one lap can show up in the next.
  const std::size_t n = w->lead.size() + 2 * w->cycle.size() + 1;
  return pitch_frames(*w, n, true) != pitch_frames(*w, n, false);
}

morvane::Result<MergedProgram> merge_program(const LaneWalk<PitchStep>& pitch,
                                             const LaneWalk<uint8_t>& wave, bool accumulates,
                                             unsigned unroll, std::size_t frame_limit) {
  const std::size_t lead = std::max(pitch.lead.size(), wave.lead.size());
  // An empty cycle counts as one frame, which keeps the lcm from becoming zero.
  const std::size_t pc = std::max<std::size_t>(pitch.cycle.size(), 1);
  const std::size_t wc = std::max<std::size_t>(wave.cycle.size(), 1);
  // Both cycles are at most 256 x 16 frames, so their lcm fits easily.
  const std::size_t cycle = std::lcm(pc, wc);
  // Checked before the frame vectors are sized, because the lcm of two long cycles can be very
  // large.
  if (lead + cycle > frame_limit)
    return morvane::fail("merged program " + std::to_string(lead + cycle) + " frames");
  const std::size_t u = unroll;
  const std::size_t n = lead + (u + 2) * cycle + 1;
  const auto pf = pitch_frames(pitch, n, accumulates);
  std::vector<MergedFrame> frames(n);
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t* w = wave.at(i);
    frames[i] = MergedFrame{pf[i].value, pf[i].flags, w ? *w : uint8_t(0)};
  }
  // The frame one cycle later is compared first because an accumulating pitch may differ from lap
  // to lap. With a cycle of one frame the loop below has nothing to compare, and this test alone
  // tells a held pitch from a rising one.
  bool settles = frames[lead + cycle] == frames[lead];
  for (std::size_t i = lead + 1; i < lead + cycle && settles; ++i)
    settles = frames[i] == frames[lead];
  MergedProgram p;
  if (settles) {
    // A settled program keeps one frame past the lead to hold on, and never fewer than two frames
    // in all.
    const std::size_t end = lead == 0 ? 2 : lead + 1;
    p.frames.assign(frames.begin(), frames.begin() + end);
    return p;
  }
  p.frames.assign(frames.begin(), frames.begin() + (lead + (u + 1) * cycle));
  // With a lead of 3 and a cycle of 6, unroll 0 stores 9 frames and loops to 3; unroll 1 stores 15
  // and loops to 9.
  p.loop = lead + u * cycle;
  return p;
}

}  // namespace pack3
