// The window's per-frame notice of song changes on the real store: a republish (a new song
// generation and image) asks for the onset measurement once; frames with nothing new ask nothing.
#include "app/hosts/song_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sidcore/engine/metro.h"
#include "sidcore/publish/publish.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/onset_delays.h"
#include "sidcore/store/republish.h"

namespace {

bool job_ended() {
  for (int i = 0; i < 10'000 && lib::ONSETS_RUNNING.load(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return lib::ONSETS_RUNNING.load() == 0;
}

class SongWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    lib::reset_store();
    lib::install_image_backend();
    lib::set_onset_measure(nullptr);  // the job records what it saw and measures nothing
    lib::ONSETS_RUNNING = 0;
    lib::ONSETS_ANALYSED_SET = 0;
  }
  void TearDown() override {
    EXPECT_TRUE(job_ended());
    // The program's own image backend and onset measure back, as the engine's start installs
    // them, so that an App of a later test packs and measures its songs.
    lib::install_image_backend();
    lib::set_onset_measure(lib::real_onset_measure());
    lib::reset_store();
    lib::PUBLISHED.pending_image.put(std::nullopt);
    lib::PUBLISHED.packed_image.put(std::nullopt);
    lib::ONSETS_ANALYSED_SET = 0;
  }
};

TEST_F(SongWatch, ThePairSeenFirstAndEachChangeCountOnce) {
  app::SongChangeWatch w;
  EXPECT_TRUE(w.changed(1, 1));
  EXPECT_FALSE(w.changed(1, 1));
  EXPECT_TRUE(w.changed(2, 1)) << "a republish whose build was refused";
  EXPECT_TRUE(w.changed(2, 2)) << "the background job's image";
  EXPECT_FALSE(w.changed(2, 2));
}

TEST_F(SongWatch, ARepublishAsksForTheOnsetsOnceAndQuietFramesAskNothing) {
  lib::install_new(lib::default_song(), "Open");
  app::SongChangeWatch watch;
  EXPECT_TRUE(app::notice_song_change(watch));
  EXPECT_EQ(lib::ONSETS_RUNNING.load(), 1) << "the new image's onset job started";
  ASSERT_TRUE(job_ended());
  // The request always ends by setting the click delay: a frame that asks nothing leaves a
  // value no delay can be.
  engine::METRO.click_delay_us = 1;
  for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(app::notice_song_change(watch));
  EXPECT_EQ(engine::METRO.click_delay_us.load(), 1u);
  EXPECT_EQ(lib::ONSETS_RUNNING.load(), 0);
  lib::republish_current();
  EXPECT_TRUE(app::notice_song_change(watch));
  EXPECT_NE(engine::METRO.click_delay_us.load(), 1u);
  EXPECT_EQ(lib::ONSETS_RUNNING.load(), 1) << "a job for the new image";
  EXPECT_FALSE(app::notice_song_change(watch));
}

}  // namespace
