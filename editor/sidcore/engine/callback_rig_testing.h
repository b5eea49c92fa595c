// Test fixture: a playback state driven buffer by buffer through the audio callback (48 kHz
// stereo float, the 6581), the replay ring recording every frame it finishes; the engine's
// requests back to their start before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "sidcore/engine/callback.h"
#include "sidcore/engine/callback_testing.h"
#include "sidcore/engine/control.h"

namespace engine::testing {

class CallbackRig : public ::testing::Test {
 protected:
  // A new playback state with the signal path open (a fatal failure when none is made).
  void open_rig() {
    reset_requests();
    auto made = make_playback_state(48'000, 2, 1);
    ASSERT_TRUE(made) << made.error();
    st = std::move(*made);
    FRAME_FEED.signal_path_open = 1;
  }
  // The frames still in the ring dropped, so that the next test's first buffer records its own.
  void TearDown() override {
    FRAME_FEED.signal_path_open = 0;
    FrameRecord r;
    while (FRAME_FEED.replay_frames.pop(r)) {
    }
    reset_requests();
  }
  // One buffer; the frames it finished join `frames`.
  void buffer() {
    stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
    FrameRecord r;
    while (FRAME_FEED.replay_frames.pop(r)) frames.push_back(r);
  }
  void buffers(int n) {
    for (int i = 0; i < n; ++i) buffer();
  }
  // Buffers until `n` more frames have been recorded (at most 1000 buffers).
  void play_frames(std::size_t n) {
    const std::size_t want = frames.size() + n;
    for (int i = 0; i < 1000 && frames.size() < want; ++i) buffer();
  }

  std::unique_ptr<PlaybackState> st;
  std::vector<float> buf = std::vector<float>(256 * 2);
  std::vector<FrameRecord> frames;
};

}  // namespace engine::testing
