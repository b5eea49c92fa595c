// Which voices the engine's live keys take, in the real App: the Tracker's entry note and the
// clip editor's ear ask the live keys to hold their voices while they sound and for a release's
// tail after, and the live keys hand them back then.
#include "app/app_testing.h"

#include "views/tracker/tracker.h"

#include "sidcore/engine/callback.h"
#include "sidcore/store/lib.h"
#include "sidcore/engine/engine_readouts.h"

#include <gtest/gtest.h>

namespace app {
namespace live_voices_in_app {

using testing::Driver;

uint8_t keys_voices() { return engine::CALLBACK_REQUESTS.keys_voices.load(); }
bool gate(int voice) { return (lib::sid_registers_now()[std::size_t(7 * voice + 4)] & 1) != 0; }

TEST(AppLiveVoices, TheTrackersEntryNoteKeepsItsVoiceWhileItsKeyIsHeldThenGivesItBack) {
  Driver d;
  d.frames(2);
  const Song start = lib::with_song([](const Song* s) { return *s; });
  ASSERT_FALSE(start.arrangement[1].empty());
  ASSERT_EQ(start.arrangement[1][0].start, 0u) << "the start song's voice 2 plays from its first row";
  // A computer key played first: the live keys have handed voices over once already.
  d.key(SDLK_z);
  d.frames(60);
  ASSERT_EQ(keys_voices(), 0) << "the play-along's voice went back to the song after its tail";
  ASSERT_TRUE(d.click("Tracker"));
  d.frames(2);
  ASSERT_TRUE(d.app().tracker);
  d.app().tracker->cursor = {1, 0, 0};  // voice 2's note column
  d.frame();
  // Q held well past a release's tail of the frame clock (60 frames a second).
  d.push_key_event(true, SDLK_q, 0);
  d.frames(90);
  EXPECT_TRUE(keys_voices() & 2) << "voice 2 stays the keys' while its key is held";
  d.frames_for(60);
  EXPECT_TRUE(gate(1)) << "and its note still sounds";
  d.push_key_event(false, SDLK_q, 0);
  d.frames(2);
  EXPECT_TRUE(d.frames_until([] { return !gate(1); })) << "the key let go releases it";
  d.frames(60);
  EXPECT_EQ(keys_voices(), 0) << "after the tail the song has its voices back";
}

}  // namespace live_voices_in_app
}  // namespace app
