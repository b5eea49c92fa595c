// A song the packer refuses, opened on the real App just after a good one: the onset job the
// window's song watch started for the good song measures nothing for the refused one (the image
// left published is the good song's), ends, and leaves the click delays unmeasured.
#include "app/app_testing.h"
#include "app/hosts/song_watch.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/onset_delays.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using testing::Driver;

TEST(RefusedSongOnsets, TheJobStartedForTheSongBeforeEndsWithoutMeasuring) {
  Driver d;
  SongChangeWatch watch;
  ASSERT_TRUE(d.frames_until([&] {
    notice_song_change(watch);
    return lib::ONSETS_RUNNING.load() == 0;
  })) << "the start song's measurement ends";
  Song good = lib::default_song();
  for (uint32_t step : {0u, 4u, 8u, 12u}) good.pool[0][step * STEP_BYTES] = 49;
  lib::new_song(good);
  ASSERT_TRUE(notice_song_change(watch));
  ASSERT_EQ(lib::ONSETS_RUNNING.load(), 1) << "the good song's image is new: a job starts";
  // Before the job's first pass.
  testing::open_refused_song();
  ASSERT_TRUE(lib::pack_error());
  EXPECT_TRUE(d.frames_until([&] {
    notice_song_change(watch);
    return lib::ONSETS_RUNNING.load() == 0;
  })) << "no measurement of the good song's image up to the refused song's end";
  EXPECT_EQ(lib::CLICK_DELAYS_MEASURED.load(), 0);
  d.frames(3);
  EXPECT_EQ(lib::ONSETS_RUNNING.load(), 0) << "frames of the refused song start no job";
  EXPECT_TRUE(d.find("CANNOT PLAY"));
}

}  // namespace
}  // namespace app
