#include "sidcore/render/analysis/take_heard_runs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "sidcore/render/analysis/analysis_testing.h"
#include "sidcore/render/analysis/detect_onsets.h"
#include "sidcore/render/analysis/take_heard.h"

namespace {

using namespace takeheard;

// The wait from position k to the next play call, in ms.
float wait_ms(std::size_t k) { return float(double(2457 * k) * 1000.0 / kClock); }

// The default song (its instrument's notes set their pitch) packed as the live image is: the
// instrument kept, live input on, the vibrato stick rows and tie support as asked.
engine::ImageRef live_image(const Song& s, bool stick, bool tie) {
  pack3::PackOptions o = pack3::PackOptions::for_song(s, {});
  o.measure_lines = false;
  o.extra_instruments = {0};
  o.live_hooks = true;
  if (stick) o.live_rows = std::pair<uint8_t, uint8_t>{0x04, 0x04};
  o.force_tie = tie ? 1 : 0;
  auto img = pack3::PlayerImage::build_quiet(s, o, 0x0800);
  EXPECT_TRUE(img) << (img ? "" : img.error());
  if (!img) return nullptr;
  EXPECT_EQ(img->packed.images.records.size(), 1u);
  EXPECT_EQ(img->symbols.map.count("chan_tick.tie"), tie ? 1u : 0u);
  return std::make_shared<const pack3::PlayerImage>(std::move(*img));
}

TEST(TakeHeardRuns, LiveEventsAreHeardAtTheNextPlayCall) {
  const Song s = analysis_testing::base_song();
  const engine::ImageRef image = live_image(s, false, false);
  ASSERT_TRUE(image);
  for (uint32_t k : {0u, 1u, 4u, 8u}) {
    // A note struck at position k, released seven frames later at the same position.
    const std::vector<ProbeEvent> events = {{1, 0, 49, 0, position_cycle(k), 100, 1, 0},
                                            {1, 2, 0, 0, position_cycle(k), 107, 1, 2}};
    auto run = detect_onsets(image, s.params.sid_model, events, 120, {});
    ASSERT_TRUE(run) << run.error();
    for (std::size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(testing::Message() << "k " << k << " event " << i);
      EXPECT_EQ(run->effect[i].took, true);
      EXPECT_EQ(run->effect[i].cycle, events[i].frame * kFrameCycles + std::min<uint32_t>(events[i].when, 19'655));
      ASSERT_TRUE(run->heard[i].heard);
      // The player sounds the note and closes the gate at its next call, within 0.6 ms of it.
      EXPECT_GE(run->heard[i].delay_ms, wait_ms(k) - 0.01f);
      EXPECT_LE(run->heard[i].delay_ms, wait_ms(k) + 0.6f);
    }
    // The gate history holds the struck note's gate and its close, in cycle order.
    const History& gates = run->gates[1];
    EXPECT_TRUE(std::is_sorted(gates.begin(), gates.end()));
    EXPECT_TRUE(std::any_of(gates.begin(), gates.end(), [](const auto& g) { return g.second & 1; }));
    EXPECT_FALSE(gates.back().second & 1);
    EXPECT_TRUE(run->registers[0].size() <= run->registers[1].size());
  }
}

TEST(TakeHeardRuns, MultispeedEventsWaitForTheNextCallOfTheFrame) {
  Song s = analysis_testing::base_song();
  s.params.multispeed_mode = 1;  // every voice at two calls a frame: calls at cycles 0 and 9828
  s.params.voice_rates = {2, 2, 2};
  const engine::ImageRef image = live_image(s, false, false);
  ASSERT_TRUE(image);
  ASSERT_EQ(engine::LivePlayer::for_image(image).value()->calls_per_frame(), 2);
  for (uint32_t k : {1u, 3u, 5u, 7u}) {
    const std::vector<ProbeEvent> events = {{1, 0, 49, 0, position_cycle(k), 100, 0, 0},
                                            {1, 2, 0, 0, position_cycle(k), 107, 0, 2}};
    auto run = detect_onsets(image, s.params.sid_model, events, 120, {});
    ASSERT_TRUE(run) << run.error();
    SCOPED_TRACE(testing::Message() << "k " << k);
    ASSERT_TRUE(run->heard[0].heard && run->heard[1].heard);
    // The release is made before the mid-frame call when it arrives before it: the gate closes
    // at that call, not at the next frame's.
    const float wait = wait_ms(k) - (k > 4 ? wait_ms(4) : 0.0f);
    EXPECT_GE(run->heard[1].delay_ms, wait - 0.01f);
    EXPECT_LE(run->heard[1].delay_ms, wait + 0.6f);
    // The note sounds by the next frame's call at the latest.
    EXPECT_GE(run->heard[0].delay_ms, wait - 0.01f);
    EXPECT_LE(run->heard[0].delay_ms, wait_ms(k) + 0.6f);
  }
}

TEST(TakeHeardRuns, RefusalsAndCancel) {
  const Song s = analysis_testing::base_song();
  const engine::ImageRef image = live_image(s, false, false);
  ASSERT_TRUE(image);
  const std::vector<ProbeEvent> tie = {{1, 1, 51, 0, 9828, 10, 0, 1}};
  auto refused = detect_onsets(image, s.params.sid_model, tie, 20, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the image has no tie");
  int frames = 0;
  auto stopped = detect_onsets(image, s.params.sid_model, {}, 100, [&] { return ++frames > 5; });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "stopped");
  auto live = measure_live(image, s.params.sid_model, 0, 0, 49, [] { return true; });
  ASSERT_FALSE(live);
  EXPECT_EQ(live.error(), "stopped");
}

TEST(TakeHeardRuns, LiveRowsOfAPlainInstrument) {
  const Song s = analysis_testing::base_song();
  struct Case {
    bool stick, tie;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << "stick " << c.stick << " tie " << c.tie);
    const engine::ImageRef image = live_image(s, c.stick, c.tie);
    ASSERT_TRUE(image);
    auto rows = measure_live(image, s.params.sid_model, 0, 0, 49, {});
    ASSERT_TRUE(rows) << rows.error();
    for (std::size_t k = 0; k < 9; ++k) {
      // Note start and release: near the default, 0.6 ms plus the wait to the next call.
      for (std::size_t r : {0u, 2u}) {
        EXPECT_GE((*rows)[r][k], wait_ms(k) - 0.01f) << r << " " << k;
        EXPECT_LE((*rows)[r][k], live_default_row(r)[k]) << r << " " << k;
      }
      // The stick row is only measured with the live vibrato switch; without tie support the
      // tied-change row is the stick row.
      EXPECT_EQ(std::isnan((*rows)[3][k]), !c.stick);
      if (c.stick) {
        EXPECT_NEAR((*rows)[3][k], wait_ms(k) + 0.3f, 0.3f) << k;
      }
      if (c.tie) {
        // The live tie writes the new pitch itself: heard at once, never after the next call.
        EXPECT_GE((*rows)[1][k], 0.0f) << k;
        EXPECT_LE((*rows)[1][k], wait_ms(k) + 0.6f) << k;
      } else {
        EXPECT_EQ(std::isnan((*rows)[1][k]) ? -1.0f : (*rows)[1][k], std::isnan((*rows)[3][k]) ? -1.0f : (*rows)[3][k]);
      }
    }
    EXPECT_EQ((*rows)[4], (std::array<float, 9>{}));
    // Never heard rows become the default rows in the filled table.
    HeardTable t;
    t.live = *rows;
    t.song.fill(0.6f);
    const HeardTable filled = fill_table(t, {});
    if (!c.stick) {
      EXPECT_EQ(filled.live[3], live_default_row(3));
      EXPECT_EQ(filled.live[1], live_default_row(1));
    }
  }
}

TEST(TakeHeardRuns, SongValuesOfTheTestSongs) {
  // Two ticks a beat: the test songs' probes stand half as far apart, so the runs are half as long.
  Song s = analysis_testing::base_song();
  s.params.beat_ticks = 2;
  const TestSongs t = test_songs(s, 0, 49, 0, 0x0404, false);
  auto a = build_image(t.a);
  auto b = build_image(t.b);
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  auto values = measure_song(std::make_shared<const pack3::PlayerImage>(std::move(*a)),
                             std::make_shared<const pack3::PlayerImage>(std::move(*b)), s.params.sid_model,
                             t.events, t.kinds, {});
  ASSERT_TRUE(values) << values.error();
  // A note on a step of a one-call player: 0.6 ms plus the envelope's 32,768-cycle wait.
  EXPECT_NEAR((*values)[0], song_default(0, {}), 1.0f);
  for (std::size_t r = 1; r < 5; ++r) EXPECT_TRUE(std::isfinite((*values)[r])) << r;
  // The commands change the voice at the call that starts their step.
  EXPECT_NEAR((*values)[3], 0.3f, 0.3f);
  EXPECT_NEAR((*values)[4], 0.3f, 0.3f);
  // Without probes there is nothing to measure.
  auto none = measure_song(nullptr, nullptr, 0, {}, {}, {});
  EXPECT_FALSE(none);
}

}  // namespace
