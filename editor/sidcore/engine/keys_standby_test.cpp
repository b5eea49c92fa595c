// Through the audio callback on the real player, CPU and chip: the play-along voices standing by
// for keys while the song stands (a MIDI keyboard plugged in). A silent chip rests: its buffers
// are silence and no frame goes to the views; a key then sounds in the buffer that takes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "csrc/sidchip/sidchip.h"

#include "sidcore/engine/callback.h"
#include "sidcore/engine/callback_testing.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/scope_replay.h"

namespace engine {
namespace {

using testing::melody_song;
using testing::reset_requests;
using testing::song_image;

class KeysStandby : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = song_image(melody_song());
    ASSERT_TRUE(image_);
    reset_requests();
    auto made = make_playback_state(48'000, 2, 1);
    ASSERT_TRUE(made) << made.error();
    st_ = std::move(*made);
    lib::PUBLISHED.pending_image.put(image_);
    CALLBACK_REQUESTS.restart = 1;
    buffer();
    ASSERT_TRUE(st_->has_player);
    FRAME_FEED.signal_path_open = 1;
    CALLBACK_REQUESTS.keys_voices = 1;
  }
  void TearDown() override {
    FRAME_FEED.signal_path_open = 0;
    drop_frames();
    reset_requests();
  }
  // One buffer of 256 stereo frames; the largest sample in it.
  float buffer() {
    stream_callback(*st_, SampleFormat::f32, buf_.data(), buf_.size(), false, 0);
    float peak = 0;
    for (float x : buf_) peak = std::max(peak, std::fabs(x));
    return peak;
  }
  // The frames the callback recorded for the views since the last call.
  std::size_t drop_frames() {
    std::size_t n = 0;
    FrameRecord r;
    while (FRAME_FEED.replay_frames.pop(r)) ++n;
    return n;
  }
  // Buffers until one is silence and records no frame (at most two seconds of them); how many.
  int buffers_until_rest() {
    for (int i = 1; i <= 375; ++i) {
      drop_frames();
      if (buffer() == 0 && drop_frames() == 0) return i;
    }
    return -1;
  }

  ImageRef image_;
  std::unique_ptr<PlaybackState> st_;
  std::vector<float> buf_ = std::vector<float>(256 * 2);
};

TEST_F(KeysStandby, ASilentChipRestsAndTheNextKeySoundsInTheBufferThatTakesIt) {
  const uint8_t instrument = player_image(image_.get())->packed.images.records.at(0).instrument;
  // A quarter second (47 buffers) with every envelope at zero, then the fade.
  const int rest = buffers_until_rest();
  ASSERT_GT(rest, 0) << "the standing voices never rested";
  EXPECT_GE(rest, 47);
  for (uint8_t v = 0; v < 3; ++v) EXPECT_EQ(sid_voice_env3(st_->sid, v), 0);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(buffer(), 0.0f);
    EXPECT_EQ(drop_frames(), 0u) << "a resting chip records no frame";
  }
  // A key: struck, gated and heard in this very buffer, fading in from the rest's silence.
  lib::publish_live_note(0, 50, instrument, false);
  const float struck = buffer();
  EXPECT_EQ(st_->regs[4] & 1, 1) << "V1 gated";
  EXPECT_GT(struck, 0.01f) << "the key is heard in the buffer that took it";
  EXPECT_GT(drop_frames(), 0u) << "the views see the note";
  EXPECT_GT(st_->gain, 0.0f);
  buffer();
  EXPECT_EQ(st_->gain, 1.0f) << "faded in within the next buffer";
  // Held, it sounds on (a held key never rests the chip); let go, its release dies away, a
  // quarter second passes and the chip rests again.
  for (int i = 0; i < 100; ++i) ASSERT_GT(buffer(), 0.0f) << "buffer " << i << " of the held key";
  lib::silence_voice(0);
  int released = 0;
  while (released < 375 && sid_voice_env3(st_->sid, 0) != 0) buffer(), ++released;
  ASSERT_EQ(sid_voice_env3(st_->sid, 0), 0) << "the release never ended";
  EXPECT_GE(buffers_until_rest(), 47);
}

}  // namespace
}  // namespace engine
