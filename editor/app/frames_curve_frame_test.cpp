// The frames view on the real App places a pulse and a filter curve on the frames the chip
// plays them: on every frame of the held-frame run, the curve frame the model names for that
// frame holds the value the run's chip register holds after it.
#include "app/app_testing.h"
#include "app/curve_testing.h"
#include "app/signal_path_testing.h"
#include "app/windows/signal_host.h"
#include "views/toolbar/toolbar.h"

#include "sidcore/song/song_curve.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <string>

namespace app {
namespace {

using testing::Driver;

TEST(FramesCurves, EachFramePlaysTheCurveFrameWhoseValueTheChipHolds) {
  Driver d;
  testing::SignalPathReset reset;
  // A pulse curve from $200 climbing 8 a frame, and a filter curve from $100 climbing 2 cutoff
  // steps a frame: every frame of each has a value of its own.
  const std::vector<CurveRow> pulse = {CurveSet{0x200}, CurveRamp{8, 150}};
  const std::vector<CurveRow> filter = {CurveSet{0x100}, CurveRamp{0x40, 150}};
  testing::curve_song(2, pulse, 1, [&](Song& s, Lane&) {
    s.add_slot_curve(0, 3);
    Lane& f = s.lanes[s.instr_lanes[0][3]];
    f.rows = filter;
    song::normalize_curve(f, 1);
    f.ctl = {0x31, 0x31};
    f.routing = 0x01;
    s.params.filter_law = 3;
    s.instruments[0][15] |= 0x20;
  });
  signal_host(d.app()).view.hold = 12;
  d.app().open_tab(kTabInstrument);
  d.frames(2);
  ASSERT_TRUE(d.app().toolbar);
  d.click_at(*d.app().toolbar->control("tb_frames"));
  SignalHost& h = *d.app().signal_host;
  ASSERT_TRUE(d.frames_until([&] { return h.frames_last.has_value() && !h.still_rx && h.frames_cache; }))
      << h.still_error.value_or("");
  const still::StillRun& run = *h.still_run;
  const signal_view::GraphModel& g = *h.frames_cache->graph;
  const size_t N = std::min(g.lane_steps.size(), run.frames.size() - size_t(run.note_frame));
  ASSERT_GT(N, 60u);
  const size_t v = size_t(run.voice) * 7;
  struct Case {
    uint8_t kind;
    std::vector<int32_t> values;
    int (*chip)(const std::array<uint8_t, 25>&, size_t);
    int (*of)(int32_t);
  };
  const Case cases[] = {
      {signal_view::kLanePulse, song::curve_trace(pulse, CurveRange::for_slot(2), 0).values,
       [](const std::array<uint8_t, 25>& r, size_t v) { return r[v + 2] | (r[v + 3] & 0x0F) << 8; },
       [](int32_t x) { return int(x); }},
      {signal_view::kLaneFilter, song::curve_trace(filter, CurveRange::for_slot(3), 0).values,
       [](const std::array<uint8_t, 25>& r, size_t) { return (r[0x15] & 7) + r[0x16] * 8; },
       [](int32_t x) { return int(x >> 5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(signal_view::kLaneNames[c.kind]);
    std::vector<std::string> wrong;
    size_t placed = 0;
    for (size_t f = 0; f < N; ++f) {
      const signal_view::LaneStep& e = g.lane_steps[f][c.kind];
      if (e.state != 1) continue;
      ++placed;
      const int chip = c.chip(run.frames[size_t(run.note_frame) + f].regs, v);
      const int want = c.of(c.values[std::min<size_t>(e.value_index, c.values.size() - 1)]);
      if (chip != want)
        wrong.push_back("frame " + std::to_string(f) + ": curve frame " + std::to_string(e.value_index) + " is " +
                        std::to_string(want) + ", the chip " + std::to_string(chip));
    }
    EXPECT_GT(placed, 60u) << "frames placed on the curve";
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " frames off, first " << wrong.front() << (wrong.size() > 1 ? ", then " + wrong[1] : "");
  }
}

}  // namespace
}  // namespace app
