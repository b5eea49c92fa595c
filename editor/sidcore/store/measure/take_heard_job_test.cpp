#include "sidcore/store/measure/take_heard_job.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "sidcore/engine/control.h"
#include "sidcore/publish/publish.h"
#include "sidcore/render/analysis/analysis_testing.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/state.h"

namespace {

using namespace takeheard;

// Waits for a running worker to end; false after five seconds.
bool worker_ends() {
  for (int i = 0; i < 500 && HEARD_JOB_RUNNING.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !HEARD_JOB_RUNNING.load();
}

class TakeHeardJob : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(worker_ends());
    HEARD_REQUEST.with([](auto& v) { v.reset(); });
    HEARD_DONE.with([](auto& v) { v.reset(); });
    HEARD_CACHE.with([](auto& v) { v.reset(); });
    lib::PUBLISHED.packed_image.with([](auto& v) { v.reset(); });
    lib::SONG.with([](auto& v) { v.reset(); });
  }
  void TearDown() override { EXPECT_TRUE(worker_ends()); }

  static std::vector<HeardPair> requested() {
    return HEARD_REQUEST.with([](auto& v) { return v.value_or(std::vector<HeardPair>{{9, 9}}); });
  }
};

// The default song packed as the live image is, its instrument 0 kept.
pack3::PlayerImage live_image(const Song& s) {
  pack3::PackOptions o = pack3::PackOptions::for_song(s, {});
  o.measure_lines = false;
  o.extra_instruments = {0};
  o.live_hooks = true;
  auto img = pack3::PlayerImage::build_quiet(s, o, 0x0800);
  EXPECT_TRUE(img) << (img ? "" : img.error());
  return img ? std::move(*img) : pack3::PlayerImage{};
}

TEST_F(TakeHeardJob, RequestsThatNeedNoWorker) {
  // An empty request stores an empty list and starts nothing.
  request({});
  EXPECT_EQ(requested(), std::vector<HeardPair>{});
  EXPECT_FALSE(HEARD_JOB_RUNNING.load());
  // The list finished at the present image serial: nothing starts either (a pair that failed is
  // not tried again), but the request is still stored, sorted and without repeats.
  const uint32_t serial = lib::PUBLISHED.image_serial.load();
  HEARD_DONE.with([&](auto& d) { d = HeardDone{{{0, 1}, {2, 3}}, serial}; });
  request({{2, 3}, {0, 1}, {2, 3}});
  EXPECT_EQ(requested(), (std::vector<HeardPair>{{0, 1}, {2, 3}}));
  EXPECT_FALSE(HEARD_JOB_RUNNING.load());
  // Every pair with a table for the present image: nothing starts.
  HEARD_DONE.with([](auto& d) { d.reset(); });
  HEARD_CACHE.with([&](auto& c) {
    c.emplace();
    for (HeardPair p : {HeardPair{0, 1}, HeardPair{1, 5}}) {
      HeardEntry e;
      e.voice = uint8_t(p.voice);
      e.instrument = p.instrument;
      e.image_serial = serial;
      c->push_back(e);
    }
  });
  request({{1, 5}, {0, 1}});
  EXPECT_FALSE(HEARD_JOB_RUNNING.load());
}

TEST_F(TakeHeardJob, OneWorkerMarksTheListDone) {
  const uint32_t serial = lib::PUBLISHED.image_serial.load();
  request({{1, 4}, {1, 4}});
  EXPECT_TRUE(HEARD_JOB_RUNNING.load());
  request({{0, 2}, {1, 4}});  // replaces the list the running worker reads; starts no other
  ASSERT_TRUE(worker_ends());
  // No packed image and no song: nothing measured, the latest list marked done at the serial.
  const HeardDone done = HEARD_DONE.with([](auto& d) { return d.value_or(HeardDone{}); });
  EXPECT_EQ(done.image_serial, serial);
  EXPECT_EQ(done.pairs, (std::vector<HeardPair>{{0, 2}, {1, 4}}));
  EXPECT_FALSE(lookup(1, 4, true));
  // The same request again finds it done.
  request({{1, 4}, {0, 2}});
  EXPECT_FALSE(HEARD_JOB_RUNNING.load());
}

TEST_F(TakeHeardJob, MeasurePairStoresAndReconfirms) {
  // Two ticks a beat: the test songs' probes stand half as far apart, so the runs are half as long.
  Song song = analysis_testing::base_song();
  song.params.beat_ticks = 2;
  const pack3::PlayerImage image = live_image(song);
  // A vibrato setting the packer refuses: the test songs cannot be built, the pair has no entry.
  lib::CONTROL.stick_vibrato.store(0);
  const auto refused = measure_pair(image, song, {0, 0}, 1, 1, {});
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("VIB"), std::string::npos) << *refused;
  lib::CONTROL.stick_vibrato.store(0x0404);
  // An instrument the packed song does not hold: nothing done.
  EXPECT_EQ(measure_pair(image, song, {0, 7}, 1, 1, {}), std::nullopt);
  EXPECT_FALSE(HEARD_CACHE.with([](auto& c) { return c.has_value() && !c->empty(); }));
  // A stale image stops the measurement.
  EXPECT_EQ(measure_pair(image, song, {0, 0}, 1, 1, [] { return true; }), std::optional<std::string>("stopped"));
  EXPECT_FALSE(HEARD_CACHE.with([](auto& c) { return c.has_value() && !c->empty(); }));

  const uint32_t was_image = lib::PUBLISHED.image_serial.load(), was_song = lib::SONG_SERIAL.load();
  const uint32_t image_serial = was_image + 100, song_serial = was_song + 100;
  ASSERT_EQ(measure_pair(image, song, {0, 0}, image_serial, song_serial, {}), std::nullopt);
  const std::vector<HeardEntry> cache = HEARD_CACHE.with([](auto& c) { return c.value_or(std::vector<HeardEntry>{}); });
  ASSERT_EQ(cache.size(), 1u);
  const HeardEntry& e = cache[0];
  EXPECT_EQ(e.voice, 0);
  EXPECT_EQ(e.instrument, 0);
  EXPECT_EQ(e.chip_model, song.params.sid_model);
  EXPECT_EQ(e.packed_digest, digest(image.blob));
  for (const auto& row : e.table.live)
    for (float v : row) EXPECT_TRUE(std::isfinite(v));
  for (float v : e.table.song) EXPECT_TRUE(std::isfinite(v));
  // Note start: heard at the next play call; the player has no live vibrato switch, so the
  // stick row and (no tie support either) the tied-change row are the defaults.
  EXPECT_LE(e.table.live[0][4], live_default_row(0)[4]);
  EXPECT_GE(e.table.live[0][4], live_default_row(0)[4] - 0.6f);
  EXPECT_EQ(e.table.live[3], live_default_row(3));
  EXPECT_EQ(e.table.live[1], live_default_row(1));
  EXPECT_EQ(e.table.live[4], live_default_row(4));

  // Found by the present serials only.
  EXPECT_FALSE(lookup(0, 0, true));
  lib::PUBLISHED.image_serial.store(image_serial);
  lib::SONG_SERIAL.store(song_serial);
  ASSERT_TRUE(lookup(0, 0, true));
  EXPECT_EQ(*lookup(0, 0, true), e.table);
  EXPECT_TRUE(lookup(0, 0, false));
  EXPECT_FALSE(lookup(1, 0, true));
  // A later image of the same content: the entry is confirmed at the new serials, not measured.
  lib::PUBLISHED.image_serial.store(image_serial + 1);
  EXPECT_FALSE(lookup(0, 0, true));
  EXPECT_TRUE(lookup(0, 0, false));  // the same song, an earlier image
  // (A measurement would answer "stopped" to this cancel check.)
  ASSERT_EQ(measure_pair(image, song, {0, 0}, image_serial + 1, song_serial, [] { return true; }), std::nullopt);
  EXPECT_TRUE(lookup(0, 0, true));
  EXPECT_EQ(HEARD_CACHE.with([](auto& c) { return c->size(); }), 1u);
  lib::CONTROL.stick_vibrato.store(lib::kDefaultStickVibrato);
  lib::PUBLISHED.image_serial.store(was_image);
  lib::SONG_SERIAL.store(was_song);
}

}  // namespace

namespace {

// The worker's kept tables of an earlier song must not pass for the next one's: New, Load and
// the engine's start each install a song and raise the song serial.
TEST(SongSerial, EveryInstalledSongRaisesIt) {
  lib::reset_store();
  const uint32_t before = lib::SONG_SERIAL.load();
  lib::new_song(analysis_testing::base_song());
  EXPECT_EQ(lib::SONG_SERIAL.load(), before + 1);
  lib::start_with_default_song();
  EXPECT_EQ(lib::SONG_SERIAL.load(), before + 2);
  lib::edit_song("Speed", [](Song& s) { s.params.speed = 3; });
  EXPECT_EQ(lib::SONG_SERIAL.load(), before + 2) << "an edit keeps the song";
  lib::reset_store();
}

}  // namespace
