// The onset cache key against CPython's own SipHash-1-3 (PYTHONHASHSEED=0 zeroes its keys;
// hash(bytes) is then SipHash-1-3 of the bytes), and the click-delay arithmetic worked by hand.
#include "sidcore/store/onset_delays.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

#include "sidcore/engine/control.h"
#include "sidcore/engine/device.h"
#include "sidcore/engine/metro.h"
#include "sidcore/render/analysis/latency.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

namespace {

TEST(OnsetDelays, TheCacheKeyIsSipHash13OverTheImageAndTheSongsBeat) {
  // PYTHONHASHSEED=0 python3 -c 'import struct; print(hex(hash(struct.pack("<Q", len(i)) +
  //   bytes(i) + bytes([model, beat, ts]) + struct.pack("<I", end)) & (2**64 - 1)))'
  std::vector<uint8_t> ten(10);
  std::iota(ten.begin(), ten.end(), 0);
  std::vector<uint8_t> big;
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 256; ++i) big.push_back(uint8_t(i));
  EXPECT_EQ(lib::onset_cache_key({}, 2, 4, 4, 0), 0x9b817d04ce3a7c97ull);
  EXPECT_EQ(lib::onset_cache_key(ten, 1, 4, 3, 64), 0x6a772e59ce2cb514ull);
  EXPECT_EQ(lib::onset_cache_key(big, 2, 6, 4, 1000), 0xa56b5c77b7ac0c56ull);
}

TEST(OnsetDelays, TheLastFourMeasurementsAreFoundAgain) {
  lib::OnsetCache<int> cache;
  for (int k = 1; k <= 4; ++k) cache.put(uint64_t(k), k * 10);
  EXPECT_EQ(cache.find(1), 10);
  cache.put(5, 50);  // the fifth drops the oldest
  EXPECT_EQ(cache.find(1), std::nullopt);
  EXPECT_EQ(cache.find(2), 20);
  EXPECT_EQ(cache.find(5), 50);
}

TEST(OnsetDelays, TheEstimateOfAnUnmeasuredSong) {
  struct Case {
    uint8_t multispeed, mode, buffered, form;
    double ms;
  };
  const double frame = 19.950294;
  const Case cases[] = {
      {1, 0, 0, 0, 33.85861},
      {4, 1, 0, 0, 33.85861},           // multispeed mode 1 counts as one call a frame
      {1, 0, 1, 0, 33.85861 + frame},   // buffered writes wait one more frame
      {1, 0, 1, 1, 33.85861},           // ... except in buffer form 1
      {2, 0, 0, 0, frame / 2 + 0.6},
      {4, 0, 1, 2, frame / 4 + 0.6 + frame / 4},
  };
  for (const Case& c : cases) {
    Params p;
    p.multispeed = c.multispeed;
    p.multispeed_mode = c.mode;
    p.buffered_writes = c.buffered;
    p.buffer_form = c.form;
    EXPECT_NEAR(lib::onset_estimate_ms(p), c.ms, 1e-9) << int(c.multispeed) << int(c.mode);
  }
}

TEST(OnsetDelays, ClickDelaysAreHeldTo0To80Ms) {
  std::array<std::optional<double>, 8> m{};
  m[1] = 95;     // 95 ms: held to 80
  m[2] = -10;    // a negative sum: 0
  m[3] = 12.3456;
  m[7] = 20;     // all three voices: the fallback of the sets not measured
  const std::array<uint32_t, 8> t = lib::click_delay_table(m, 33.0, 1.5);
  EXPECT_EQ(t, (std::array<uint32_t, 8>{21'500, 80'000, 0, 13'845, 21'500, 21'500, 21'500, 21'500}));
  // Without a median for all three voices the estimate stands in.
  const std::array<uint32_t, 8> e = lib::click_delay_table({}, 33.0, 1.5);
  EXPECT_EQ(e[0], 34'500u);
  EXPECT_EQ(e[7], 34'500u);
}

// The onset job on the real packed image of a song with notes; the measurement itself is a
// stand-in that counts its runs (the job's rules are what is tested here).
class OnsetJob : public ::testing::Test {
 protected:
  void SetUp() override {
    lib::reset_store();
    lib::reset_engine_side();
    lib::install_image_backend();
    engine::OUTPUT_STATE.output_rate = 12'345;  // a rate whose chip delay is never measured here
    lib::ONSETS_RUNNING = 0;
    lib::ONSETS_ANALYSED_SET = 0;
    lib::CLICK_DELAYS_MEASURED = 0;
    lib::ONSET_CACHE.clear();
    for (auto& d : lib::CLICK_DELAY_TABLE) d = 7;
    lib::set_onset_measure([this](const lib::OnsetRequest& r, const std::function<bool()>& cancelled) {
      ++runs;
      last_end = r.end_tick;
      if (during) during();
      was_cancelled = cancelled();
      return std::optional<lib::OnsetTable>(table);
    });
  }
  void TearDown() override {
    lib::set_onset_measure(nullptr);
    lib::set_image_backend(nullptr);
    lib::reset_store();
    lib::PUBLISHED.pending_image.put(std::nullopt);
    lib::PUBLISHED.packed_image.put(std::nullopt);
    engine::OUTPUT_STATE.output_rate = 0;
    lib::ONSETS_RUNNING = 0;
    lib::ONSETS_ANALYSED_SET = 0;
    lib::CLICK_DELAYS_MEASURED = 0;
    lib::CONTROL.record_voices = 0;
  }
  static void open_song(uint32_t extra_step = 0) {
    Song s = lib::default_song();
    s.pool[0][extra_step * STEP_BYTES] = 48;
    lib::install_new(s, "Open");
    ASSERT_EQ(lib::pack_error(), std::nullopt);
  }
  void run_job() {
    lib::ONSETS_RUNNING = 1;
    lib::onsets_job(std::chrono::milliseconds(0));
  }
  uint64_t pair() const { return uint64_t{engine::OUTPUT_STATE.output_rate.load()} << 32 | lib::PUBLISHED.image_serial.load(); }
  int runs = 0;
  uint32_t last_end = 0;
  bool was_cancelled = false;
  std::function<void()> during;
  lib::OnsetTable table{};
};

TEST_F(OnsetJob, WithoutASongTheJobRecordsThePairAndLeavesTheDelays) {
  run_job();
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(lib::ONSETS_RUNNING.load(), 0);
  EXPECT_EQ(lib::ONSETS_ANALYSED_SET.load(), 1);
  EXPECT_EQ(lib::ONSETS_ANALYSED.load(), pair());
  EXPECT_EQ(lib::CLICK_DELAYS_MEASURED.load(), 0);
  EXPECT_EQ(lib::CLICK_DELAY_TABLE[3].load(), 7u);
}

TEST_F(OnsetJob, AnImageIsMeasuredOnceAndFoundAgainAfterARateChange) {
  open_song();
  table[7] = 20;
  run_job();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(was_cancelled);
  EXPECT_EQ(lib::CLICK_DELAYS_MEASURED.load(), 1);
  const uint32_t d = lib::CLICK_DELAY_TABLE[0].load();
  EXPECT_GE(d, 20'000u) << "the measured delay plus the chip's own";
  for (std::size_t m = 1; m < 8; ++m) EXPECT_EQ(lib::CLICK_DELAY_TABLE[m].load(), d) << m;
  EXPECT_EQ(lib::ONSETS_ANALYSED.load(), pair());
  // A new output rate: a new pass, which finds the image's measurement in the cache.
  engine::OUTPUT_STATE.output_rate = 23'456;
  run_job();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(lib::ONSETS_ANALYSED.load(), pair());
  // An edit that changes the song's length is measured anew.
  open_song(8);
  run_job();
  EXPECT_EQ(runs, 2);
}

TEST_F(OnsetJob, ANewerImageDuringTheMeasurementStartsAnotherPass) {
  open_song();
  table[7] = 10;
  during = [&] {
    if (runs == 1) lib::PUBLISHED.image_serial.fetch_add(1);  // as a republish would
  };
  run_job();
  EXPECT_TRUE(was_cancelled);
  EXPECT_EQ(runs, 1) << "the second pass finds the same image in the cache";
  EXPECT_EQ(lib::ONSETS_ANALYSED.load(), pair()) << "the newer serial";
  EXPECT_EQ(lib::ONSETS_RUNNING.load(), 0);
}

TEST_F(OnsetJob, TheClickDelayIsTheHeardVoicesEntryOrTheEstimate) {
  engine::OUTPUT_STATE.output_rate = 11'111;  // a rate whose chip delay no test measures
  open_song();
  lib::update_click_delay();
  // Not measured: 33.85861 ms for one call a frame, plus 0.46 ms for a rate never measured.
  EXPECT_EQ(engine::METRO.click_delay_us.load(), 34'318u);
  lib::CLICK_DELAYS_MEASURED = 1;
  for (uint32_t m = 0; m < 8; ++m) lib::CLICK_DELAY_TABLE[m] = 1000 * (m + 1);
  lib::update_click_delay();
  EXPECT_EQ(engine::METRO.click_delay_us.load(), 8000u) << "every voice heard: set 7";
  lib::CONTROL.record_voices = 2;  // voice 2 armed: not heard
  lib::update_click_delay();
  EXPECT_EQ(engine::METRO.click_delay_us.load(), 6000u) << "set 5";
  // A new song forgets the measurement.
  open_song();
  EXPECT_EQ(lib::CLICK_DELAYS_MEASURED.load(), 0);
}

TEST_F(OnsetJob, ARequestForAnAnalysedImageStartsNothing) {
  engine::OUTPUT_STATE.output_rate = 11'111;
  open_song();
  lib::ONSETS_ANALYSED = pair();
  lib::ONSETS_ANALYSED_SET = 1;
  lib::request_onsets();
  EXPECT_EQ(lib::ONSETS_RUNNING.load(), 0);
  EXPECT_EQ(engine::METRO.click_delay_us.load(), 34'318u) << "the click delay is updated all the same";
}

// The views ask after every change they notice, often more than once for one image.
TEST_F(OnsetJob, ARepublishStartsOneJobAndRequestsForItsImageStartNoMore) {
  auto wait_job = [] {
    for (int i = 0; i < 10'000 && lib::ONSETS_RUNNING.load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return lib::ONSETS_RUNNING.load() == 0;
  };
  open_song();
  lib::request_onsets();
  EXPECT_EQ(lib::ONSETS_RUNNING.load(), 1);
  lib::request_onsets();  // while the job waits for the burst to end: no second job
  ASSERT_TRUE(wait_job());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(lib::ONSETS_ANALYSED.load(), pair());
  lib::request_onsets();
  EXPECT_EQ(lib::ONSETS_RUNNING.load(), 0) << "the same image and rate: nothing starts";
  // An edit that republishes a longer song: one more job, one more measurement.
  open_song(8);
  lib::request_onsets();
  EXPECT_EQ(lib::ONSETS_RUNNING.load(), 1);
  ASSERT_TRUE(wait_job());
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(last_end, lib::with_song([](const Song* s) { return s->end_tick(); }));
}

// The program's own measurement, installed as the start-up installs it: the onset run on the
// published image of a song whose voice 1 starts notes on the beats 0, 4, 8 and 12. With the
// default instrument's hard restart the chip's envelope waits for its rate counter to wrap
// (32,768 cycles) after the gate, so each note sounds about 33.5 to 34 ms after its beat, as the
// estimate for an unmeasured song of one call a frame (33.85861 ms) says.
TEST_F(OnsetJob, TheRealMeasurementGivesTheBeatDelaysPlusTheChipsOwn) {
  lib::set_onset_measure(lib::real_onset_measure());
  engine::OUTPUT_STATE.output_rate = 48'000;
  Song s = lib::default_song();
  for (uint32_t step : {0u, 4u, 8u, 12u}) s.pool[0][step * STEP_BYTES] = 49;
  lib::install_new(s, "Open");
  ASSERT_EQ(lib::pack_error(), std::nullopt);
  run_job();
  ASSERT_EQ(lib::CLICK_DELAYS_MEASURED.load(), 1);
  const double chip = onsets::output_latency(48'000, s.params.sid_model, lib::dac_leakage());
  const double v1 = lib::CLICK_DELAY_TABLE[1].load() / 1000.0 - chip;
  EXPECT_NEAR(v1, 33.85861, 0.75);
  EXPECT_GT(v1, 33.3) << "not before the envelope's wrap after the gate";
  // Voices 2 and 3 play nothing: their sets take the all-voices median, which is voice 1's.
  for (std::size_t m = 0; m < 8; ++m) EXPECT_EQ(lib::CLICK_DELAY_TABLE[m].load(), lib::CLICK_DELAY_TABLE[1].load()) << m;
  EXPECT_EQ(lib::ONSETS_ANALYSED.load(), pair());
  EXPECT_EQ(lib::ONSETS_RUNNING.load(), 0);
}

TEST_F(OnsetJob, TheStartUpInstallsTheMeasurementAndMeasuresTheFirstSong) {
  engine::OUTPUT_STATE.output_rate = 48'000;
  Song s = lib::default_song();
  for (uint32_t step : {0u, 4u, 8u, 12u}) s.pool[0][step * STEP_BYTES] = 49;
  lib::install_new(s, "Open");
  lib::install_onset_measure();
  EXPECT_EQ(lib::ONSETS_RUNNING.load(), 1) << "the job was started";
  // Wait for the job's own thread to finish (it clears the flag as its last act).
  for (int i = 0; i < 6000 && lib::ONSETS_RUNNING.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(lib::ONSETS_RUNNING.load(), 0);
  EXPECT_EQ(lib::CLICK_DELAYS_MEASURED.load(), 1);
  EXPECT_GT(lib::CLICK_DELAY_TABLE[7].load(), 33'300u);
  EXPECT_EQ(engine::METRO.click_delay_us.load(), lib::CLICK_DELAY_TABLE[7].load()) << "the click delay follows";
}

// A song the packer refuses: voice 1's clip so far on that its order list outgrows what the
// player holds. The image left published is the song's before, which the job must not measure.
Song far_song() {
  Song far = lib::default_song();
  far.arrangement[0][0].start = 64960;
  return far;
}

TEST_F(OnsetJob, ARefusedSongIsNeverMeasuredOnTheSongBeforesImage) {
  engine::OUTPUT_STATE.output_rate = 48'000;
  open_song();
  lib::install_new(far_song(), "Open");
  ASSERT_TRUE(lib::pack_error());
  ASSERT_TRUE(lib::PUBLISHED.packed_image.get().value_or(nullptr)) << "the song before's image stays";
  run_job();
  EXPECT_EQ(runs, 0) << "measured up to tick " << last_end;
  EXPECT_EQ(lib::ONSETS_RUNNING.load(), 0);
  EXPECT_EQ(lib::ONSETS_ANALYSED.load(), pair());
  EXPECT_EQ(lib::CLICK_DELAYS_MEASURED.load(), 0);
  lib::request_onsets();
  EXPECT_EQ(lib::ONSETS_RUNNING.load(), 0) << "asking again starts nothing";
}

TEST_F(OnsetJob, ARefusedSongDuringTheMeasurementStopsItAndKeepsItsResultOut) {
  open_song();
  table[7] = 20;
  during = [] { lib::install_new(far_song(), "Open"); };
  run_job();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(was_cancelled) << "the newer song stops the older measurement";
  EXPECT_EQ(lib::CLICK_DELAYS_MEASURED.load(), 0) << "the song before's delays are not the refused song's";
  EXPECT_EQ(lib::CLICK_DELAY_TABLE[7].load(), 7u);
  EXPECT_EQ(lib::ONSETS_RUNNING.load(), 0);
  EXPECT_EQ(lib::ONSETS_ANALYSED.load(), pair());
}

// A good song after a refused one is measured as any good song is.
TEST_F(OnsetJob, AGoodSongAfterARefusedOneGetsItsBeatDelays) {
  lib::set_onset_measure(lib::real_onset_measure());
  engine::OUTPUT_STATE.output_rate = 48'000;
  lib::install_new(far_song(), "Open");
  ASSERT_TRUE(lib::pack_error());
  run_job();
  EXPECT_EQ(lib::CLICK_DELAYS_MEASURED.load(), 0);
  Song s = lib::default_song();
  for (uint32_t step : {0u, 4u, 8u, 12u}) s.pool[0][step * STEP_BYTES] = 49;
  lib::install_new(s, "Open");
  ASSERT_EQ(lib::pack_error(), std::nullopt);
  lib::request_onsets();
  ASSERT_EQ(lib::ONSETS_RUNNING.load(), 1) << "the good song's image is new: a job starts";
  for (int i = 0; i < 6000 && lib::ONSETS_RUNNING.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(lib::ONSETS_RUNNING.load(), 0);
  ASSERT_EQ(lib::CLICK_DELAYS_MEASURED.load(), 1);
  const double chip = onsets::output_latency(48'000, s.params.sid_model, lib::dac_leakage());
  const double v1 = lib::CLICK_DELAY_TABLE[1].load() / 1000.0 - chip;
  EXPECT_NEAR(v1, 33.85861, 0.75);
  EXPECT_GT(v1, 33.3);
  EXPECT_EQ(lib::ONSETS_ANALYSED.load(), pair());
}

TEST_F(OnsetJob, ARefusedMeasurementLeavesTheDelays) {
  // An image the onset run cannot play: refused, nothing measured, nothing crashes.
  lib::OnsetRequest none;
  EXPECT_EQ(lib::real_onset_measure()(none, [] { return false; }), std::nullopt);
  // A newer image during the real run: it stops and the job measures the newest.
  open_song();
  lib::OnsetMeasure real = lib::real_onset_measure();
  bool stopped = false;
  lib::set_onset_measure([&](const lib::OnsetRequest& r, const std::function<bool()>& cancelled) {
    ++runs;
    if (runs == 1) lib::PUBLISHED.image_serial.fetch_add(1);
    auto t = real(r, cancelled);
    if (runs == 1) stopped = !t;
    return t;
  });
  run_job();
  EXPECT_TRUE(stopped) << "the run gave up for the newer image";
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(lib::CLICK_DELAYS_MEASURED.load(), 1) << "the second pass measured the newest image";
  EXPECT_EQ(lib::ONSETS_ANALYSED.load(), pair());
}

}  // namespace
