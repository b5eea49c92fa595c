// Export tempo on the default song's real player image: its BPM, retiming and the BPM range.
#include <gtest/gtest.h>

#include "sidcore/files/default_song.h"
#include "sidcore/render/retime.h"

namespace render {
namespace {

// Six calls a tick, four ticks a quarter note: 3,007.4743928910593 / 24.
constexpr double kDefaultBpm = 3007.4743928910593 / 24;

Song default_song() {
  auto save = files::default_save_file();
  EXPECT_TRUE(save) << save.error();
  return Song::from_save(save ? std::move(*save) : SaveFile{});
}

TEST(ExportTempo, RescaledTempoAndSwingStayInTheirRanges) {
  struct T {
    uint32_t t;
    double b;
    uint8_t want;
  };
  for (const T& c : {T{6, 1, 6}, T{1, 1, 2}, T{0, 3, 2}, T{200, 1, 128}, T{100, 2, 128}, T{6, 0.5, 3},
                     T{5, 0.5, 3}, T{7, 0.5, 4}})
    EXPECT_EQ(rescale_tempo(c.t, c.b), c.want) << c.t << " x " << c.b;
  EXPECT_EQ(rescale_swing(0, 6, 6, 2), 0);
  // Two steps in use of one frame each; a third field beyond the count is cleared.
  EXPECT_EQ(rescale_swing(0x2000 | 1 | (1 << 3) | (5 << 6), 6, 6, 1), 0x2000 | 1 | (1 << 3));
  // At half speed: (6 + 0) x 0.5 = 3 = s', step 0; (6 + 7) x 0.5 = 6.5 -> 7, step 4.
  EXPECT_EQ(rescale_swing(0x2000 | (7 << 3), 6, 3, 0.5), 0x2000 | (4 << 3));
  // A step that would be negative is 0, one above 7 is 7.
  EXPECT_EQ(rescale_swing(0x1000, 6, 9, 1), 0x1000);
  EXPECT_EQ(rescale_swing(0x1007, 6, 18, 3), 0x1007);
}

TEST(ExportTempo, MeanTickLengthTakesTheMostRegularGroup) {
  EXPECT_DOUBLE_EQ(mean_tick_length({6, 6, 6, 6}, 0, 4), 6);
  EXPECT_DOUBLE_EQ(mean_tick_length({7, 5, 7, 5, 7, 5}, 0, 6), 6);  // pairs of 12
  EXPECT_DOUBLE_EQ(mean_tick_length({6, 6, 6, 7}, 0, 4), 6.25);     // one group of four
  EXPECT_DOUBLE_EQ(mean_tick_length({9, 9, 6, 6, 6, 7}, 2, 4), 6.25);  // from tick 2 on
}

TEST(ExportTempo, TheDefaultSongMeasuresAndRetimes) {
  const Song song = default_song();
  auto bpm = song_bpm(song, 0, 16);
  ASSERT_TRUE(bpm) << bpm.error();
  EXPECT_NEAR(*bpm, kDefaultBpm, 1e-9);
  auto empty = song_bpm(song, 16, 16);  // no ticks: the song's speed
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_NEAR(*empty, kDefaultBpm, 1e-9);

  // Its own BPM: tempo unchanged, every call a frame apart.
  auto same = song_at_bpm(song, 0, 16, kDefaultBpm);
  ASSERT_TRUE(same) << same.error();
  EXPECT_EQ(same->song.params.speed, 6);
  ASSERT_EQ(same->pace.size(), 16u);
  for (double p : same->pace) EXPECT_NEAR(p, 19'656.0, 1e-6);

  // Twice as fast: three calls a tick at the frame's pace.
  auto doubled = song_at_bpm(song, 0, 16, 2 * kDefaultBpm);
  ASSERT_TRUE(doubled) << doubled.error();
  EXPECT_EQ(doubled->song.params.speed, 3);
  for (double p : doubled->pace) EXPECT_NEAR(p, 19'656.0, 1e-6);

  // 130 BPM keeps six calls a tick and shortens every call.
  auto at130 = song_at_bpm(song, 0, 16, 130);
  ASSERT_TRUE(at130) << at130.error();
  EXPECT_EQ(at130->song.params.speed, 6);
  for (double p : at130->pace) EXPECT_NEAR(p, 19'656.0 * kDefaultBpm / 130, 1e-6);

  auto fast = song_at_bpm(song, 0, 16, 2000);
  ASSERT_FALSE(fast);
  EXPECT_EQ(fast.error(),
            "at 2000.000 BPM the player's calls on tick 0 would come 5.3 times as often as the song "
            "has them, too close together to play");
}

TEST(ExportTempo, BpmRangeFindsTheFastestPlayableBpm) {
  const Song song = default_song();
  // Below the song's own BPM the upper limit itself is playable.
  auto slow = bpm_range(song, 0, 16, 40, 100);
  ASSERT_TRUE(slow) << slow.error();
  EXPECT_NEAR(slow->own, kDefaultBpm, 1e-9);
  EXPECT_EQ(slow->lower, 40);
  EXPECT_EQ(slow->highest, 100);
  // A tick of six calls may shrink to one call: six times the song's BPM, found to 0.01.
  auto wide = bpm_range(song, 0, 16, 40, 2000);
  ASSERT_TRUE(wide) << wide.error();
  EXPECT_NEAR(wide->highest, 6 * kDefaultBpm, 0.011);
}

}  // namespace
}  // namespace render
