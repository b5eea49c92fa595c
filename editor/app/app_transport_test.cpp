// The transport in the real App with the engine on its own clock: where the song goes with the
// Loop button off.
#include "app/app_testing.h"

#include "sidcore/engine/callback.h"
#include "sidcore/engine/control.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

namespace app {
namespace {

using testing::Driver;

// Loop off is the song's locators off: F1 plays the song past the locator end point and past its
// last clip without stopping, and voice 1 goes round its two clips again (clip 0 after clip 1).
TEST(TransportLoopOff, F1PlaysPastTheLocatorsAndTheSongGoesRoundItsClips) {
  Driver d;
  d.frames(2);
  uint32_t song_end = 0;
  lib::edit_song("Set up", [&](Song& s) {
    s.arrangement[1].clear();
    s.arrangement[2].clear();
    s.arrangement[0].resize(1);
    s.arrangement[0][0].start = 0;
    ASSERT_TRUE(s.place_clip(Song::ClipPlace::placed(0, 0), 0, s.clip_end(s.arrangement[0][0]), true));
    s.params.speed = 3;  // 3 frames a tick: the song goes by twice as fast as a new one
    song_end = s.end_tick();
  });
  ASSERT_GT(song_end, 16u);
  lib::set_locators(0, 0, 8, false);
  d.frames(2);
  ASSERT_FALSE(lib::loop_on()) << "the Loop button lit";
  ASSERT_TRUE(d.frames_until([] { return !testing::image_waiting(); }, 5000));
  d.key(SDLK_F1);
  ASSERT_EQ(lib::transport_state(), lib::PlayState::playing);

  bool stopped = false, second_clip = false, round_again = false;
  uint32_t highest = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end && highest < song_end + 16) {
    d.frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
    if (lib::transport_state() != lib::PlayState::playing) stopped = true;
    const uint32_t tick = lib::TRANSPORT_SHARED.play_pos.load();
    highest = std::max(highest, tick);
    const int clip = lib::playhead_positions()[0].clip;
    if (clip == 1) second_clip = true;
    if (second_clip && clip == 0 && tick >= song_end) round_again = true;
  }
  EXPECT_FALSE(stopped) << "the song stopped by itself (highest tick " << highest << ")";
  EXPECT_GE(highest, song_end + 16) << "the song did not play on past its end at tick " << song_end;
  EXPECT_TRUE(second_clip);
  EXPECT_TRUE(round_again) << "past its end voice 1 does not play its first clip again";
  EXPECT_EQ(engine::CALLBACK_READOUTS.playback_ended.load(), 0);
  lib::stop();
  d.frames(2);
}

// Voice 1 holds one clip and voice 2 the same clip twice. With "last clip wins" off voice 1 goes
// round its clip while voice 2 still plays its second; with it on voice 1 rests until the song's
// end. Each voice shows its own place, the playhead the furthest of them, and past the song's end
// they go round, so the playhead never runs past the song. A pause keeps the furthest of the
// paused places.
TEST(TransportLoopOff, EachVoiceGoesRoundItsOwnClipsAndThePlayheadFollowsTheFurthest) {
  for (const bool last_clip_wins : {false, true}) {
    SCOPED_TRACE(last_clip_wins ? "last clip wins" : "each voice its own length");
    Driver d;
    d.frames(2);
    uint32_t clip_len = 0, song_end = 0;
    lib::edit_song("Set up", [&](Song& s) {
      s.arrangement[1].clear();
      s.arrangement[2].clear();
      s.arrangement[0].resize(1);
      s.arrangement[0][0].start = 0;
      clip_len = s.clip_end(s.arrangement[0][0]);
      ASSERT_TRUE(s.place_clip(Song::ClipPlace::placed(0, 0), 1, 0, true));
      ASSERT_TRUE(s.place_clip(Song::ClipPlace::placed(0, 0), 1, clip_len, true));
      s.params.speed = 2;
      s.params.last_clip_wins = last_clip_wins;
      song_end = s.end_tick();
    });
    ASSERT_GT(clip_len, 8u);
    ASSERT_EQ(song_end, 2 * clip_len);
    lib::set_locators(0, 0, 8, false);
    d.frames(2);
    ASSERT_FALSE(lib::loop_on());
    ASSERT_TRUE(d.frames_until([] { return !testing::image_waiting(); }, 5000));
    d.key(SDLK_F1);
    ASSERT_EQ(lib::transport_state(), lib::PlayState::playing);

    const TransportPart& t = d.app().transport;
    bool second_clip = false;
    uint32_t highest = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end && highest < song_end + 16) {
      d.frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(8));
      if (lib::transport_state() != lib::PlayState::playing) break;
      highest = std::max(highest, lib::TRANSPORT_SHARED.play_pos.load());
      const auto& v = t.voice_positions;
      ASSERT_EQ(t.playhead, std::max({v[0], v[1], v[2]}));
      ASSERT_LT(t.playhead, double(song_end)) << "heard tick " << lib::TRANSPORT_SHARED.play_pos.load();
      ASSERT_EQ(v[2], 0.0) << "voice 3 holds no clip";
      if (v[1] >= clip_len) {
        second_clip = true;
        ASSERT_EQ(v[0], last_clip_wins ? v[1] : v[1] - clip_len) << "voice 2 at " << v[1];
      } else {
        ASSERT_EQ(v[0], v[1]);
      }
    }
    ASSERT_EQ(lib::transport_state(), lib::PlayState::playing);
    EXPECT_TRUE(second_clip) << "voice 2 never came to its second clip";
    ASSERT_GE(highest, song_end + 16) << "the song did not play on past its end";

    d.key(SDLK_F2);  // Play / Pause
    ASSERT_EQ(lib::transport_state(), lib::PlayState::paused);
    d.frames(3);
    const auto paused = lib::playhead_positions();
    const double furthest = std::max({paused[0].tick, paused[1].tick, paused[2].tick});
    EXPECT_LT(furthest, double(song_end));
    EXPECT_EQ(t.playhead, furthest);
    d.frames(3);
    EXPECT_EQ(t.playhead, furthest) << "the paused playhead moved";
    EXPECT_EQ(t.voice_positions, (std::array<double, 3>{furthest, furthest, furthest}));
    lib::stop();
    d.frames(2);
  }
}

}  // namespace
}  // namespace app
