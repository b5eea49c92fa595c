// The engine's history of played frames, through the audio callback on the real player, CPU and
// chip: the run of consecutive steps a start, a seek and a loop begin, the first jump at or after
// a clock, the newest 128 frames only, and the heard position while a seek waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "sidcore/engine/callback.h"
#include "sidcore/engine/callback_testing.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/engine_readouts.h"

namespace engine {
namespace {

using testing::melody_song;
using testing::reset_requests;
using testing::song_image;

// One player frame in output samples at 48 kHz.
const double kFrameSamples = 48'000.0 * kFrameCycles / kClockHz;

class PlayedFramesTest : public ::testing::Test {
 public:
  void SetUp() override {
    reset_requests();
    lib::TIMELINE_READOUTS.timeline.put(std::nullopt);
    auto made = make_playback_state(48'000, 2, 1);
    ASSERT_TRUE(made) << made.error();
    st = std::move(*made);
    image = song_image(melody_song());
    ASSERT_TRUE(image);
    lib::PUBLISHED.pending_image.put(image);
    CALLBACK_REQUESTS.restart = 1;
    buffer();
    ASSERT_TRUE(st->has_player);
  }
  void TearDown() override {
    lib::CONTROL.loop_active = 0;
    lib::CONTROL.loop_on = 0;
    lib::CONTROL.loop_changed = 1;
    lib::TRANSPORT_SHARED.transport_state = 0;
    lib::TIMELINE_READOUTS.timeline.put(std::nullopt);
    reset_requests();
  }
  void buffer() { stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), false, 0); }
  // Buffers until the player has begun step `step` (at most 2000 buffers).
  void play_until_step(uint32_t step) {
    for (int i = 0; i < 2000 && st->player->steps_started() <= step; ++i) buffer();
    ASSERT_GT(st->player->steps_started(), step);
  }
  // Plays on, looping back from `end` to `repeat`, until step end - 2 has begun.
  void play_toward_loop(uint32_t repeat, uint32_t end) {
    lib::CONTROL.loop_active = 1;
    lib::CONTROL.loop_repeat = repeat;
    lib::CONTROL.loop_end = end;
    lib::CONTROL.loop_on = 1;
    lib::CONTROL.loop_changed = 1;
    lib::TRANSPORT_SHARED.transport_state = 1;
    play_until_step(end - 2);
  }
  static std::vector<lib::PlayedFrame> held() { return lib::TIMELINE_READOUTS.played_frames.held(); }
  // The held frame whose number is `n`.
  static lib::PlayedFrame frame_numbered(uint64_t n) {
    for (const lib::PlayedFrame& f : held())
      if (f.number == n) return f;
    ADD_FAILURE() << "frame " << n << " is not held";
    return {};
  }

  std::unique_ptr<PlaybackState> st;
  ImageRef image;
  std::vector<float> buf = std::vector<float>(256 * 2);
};

// Played from the start: one frame a player frame (957.6 samples apart), each step the one
// before or the next, and the run begins with the first frame, on step 0. A seek to 20 that the
// callback has not taken yet leaves no current run (the held frames are the run it leaves); once
// taken, the new run begins on step 20 at the seek's first frame, which is the first jump at or
// after any clock of the earlier run, and no jump follows it.
TEST_F(PlayedFramesTest, AStartAndASeekEachBeginARunOfConsecutiveSteps) {
  lib::TRANSPORT_SHARED.transport_state = 1;
  play_until_step(8);
  const std::vector<lib::PlayedFrame> first = held();
  ASSERT_GE(first.size(), 40u);
  ASSERT_LT(first.size(), lib::PlayedFrames::kSize) << "the start is still held";
  EXPECT_TRUE(first.front().begins);
  EXPECT_EQ(first.front().step, 0u);
  for (std::size_t k = 1; k < first.size(); ++k) {
    EXPECT_EQ(first[k].number, first[k - 1].number + 1);
    EXPECT_NEAR(double(first[k].clock - first[k - 1].clock), kFrameSamples, 1.0);
    EXPECT_FALSE(first[k].begins) << "frame " << k;
    EXPECT_LE(first[k].step - first[k - 1].step, 1u);
  }
  EXPECT_EQ(first.back().step, 8u);
  const auto run = lib::last_play_jump();
  ASSERT_TRUE(run);
  EXPECT_EQ(*run, (lib::PlayJump{first.front().clock, first.front().number, 0}));
  EXPECT_EQ(lib::audio_clock_played(), double(first.back().clock));
  // The timeline's step marks agree: step 0 began where the run did.
  lib::TIMELINE_READOUTS.timeline.with([&](std::optional<lib::Timeline>& t) {
    ASSERT_TRUE(t);
    ASSERT_GT(t->ticks.held(), 0u);
    const lib::Mark oldest = t->ticks.newest(t->ticks.held() - 1);
    EXPECT_EQ(oldest.tick, 0u);
    EXPECT_EQ(oldest.sample, first.front().clock);
  });
  EXPECT_EQ(lib::play_jump_after(double(first[1].clock)), std::nullopt) << "no jump after the start yet";

  lib::TRANSPORT_SHARED.resume_pos = 20;
  lib::TRANSPORT_SHARED.seek_pending = 1;
  EXPECT_EQ(lib::audio_clock_played(), std::nullopt) << "the held frames are the run being left";
  EXPECT_EQ(lib::last_play_jump(), std::nullopt);
  buffer();
  play_until_step(22);
  const auto seek = lib::last_play_jump();
  ASSERT_TRUE(seek);
  EXPECT_EQ(seek->step, 20u);
  EXPECT_GT(seek->clock, first.back().clock);
  EXPECT_EQ(seek->number, first.back().number + 1) << "the seek's first frame follows the last one played";
  EXPECT_TRUE(frame_numbered(seek->number).begins);
  for (const lib::PlayedFrame& f : first)
    EXPECT_EQ(lib::play_jump_after(double(f.clock) + 0.5), seek) << "after frame " << f.number;
  EXPECT_EQ(lib::play_jump_after(double(seek->clock)), seek) << "a jump at the clock counts";
  EXPECT_EQ(lib::play_jump_after(double(seek->clock) + 1), std::nullopt);
  EXPECT_GE(*lib::audio_clock_played(), double(seek->clock) + 2 * kFrameSamples);
}

// The first jump after the frames played before a loop back from `end` to `repeat` begins.
std::optional<lib::PlayJump> loop_back(PlayedFramesTest& t, uint32_t repeat, uint32_t end);
// The first jump after `clock`, playing on for it (at most 400 buffers).
std::optional<lib::PlayJump> next_jump_after(PlayedFramesTest& t, uint64_t clock);

// The sample where the timeline's newest mark of `step` says it began; none when not held.
std::optional<uint64_t> newest_step_mark(uint32_t step) {
  std::optional<uint64_t> at;
  lib::TIMELINE_READOUTS.timeline.with([&](std::optional<lib::Timeline>& t) {
    for (std::size_t k = 0; t && k < t->ticks.held() && !at; ++k)
      if (t->ticks.newest(k).tick == step) at = t->ticks.newest(k).sample;
  });
  return at;
}

// Looping from step 10 back to step 4: the frame that plays step 4 again begins a run (its step
// does not follow 9); it is the first jump after the frames of the first pass, the newest run
// after it, and the frames before it play the pass's last step to its end: the player is placed
// on the loop point as step 9 begins, but the run begins where step 4 begins again. A pause and
// Play again begin a run too, on the step where the song stood.
TEST_F(PlayedFramesTest, ALoopBackAndAResumeAfterPauseBeginARun) {
  const std::optional<lib::PlayJump> loop = loop_back(*this, 4, 10);
  ASSERT_TRUE(loop) << "the song looped";
  EXPECT_EQ(loop->step, 4u);
  EXPECT_EQ(frame_numbered(loop->number - 1).step, 9u) << "the pass ends on its last step";
  EXPECT_EQ(newest_step_mark(4), loop->clock) << "the run begins where step 4 begins again";
  const std::optional<uint64_t> last_began = newest_step_mark(9);
  ASSERT_TRUE(last_began);
  for (const lib::PlayedFrame& f : held())
    if (f.clock >= *last_began && f.clock < loop->clock) {
      EXPECT_EQ(f.step, 9u) << "frame " << f.number;
    }
  EXPECT_EQ(lib::last_play_jump(), loop);
  // The run from the start is still held, and is older.
  const std::vector<lib::PlayedFrame> frames = held();
  ASSERT_TRUE(frames.front().begins);
  EXPECT_EQ(frames.front().step, 0u);
  std::size_t runs = 0;
  for (const lib::PlayedFrame& f : frames) runs += f.begins ? 1 : 0;
  EXPECT_EQ(runs, 2u);

  // Paused inside step 4 for a while (no frames played), then Play.
  play_until_step(4);
  lib::TRANSPORT_SHARED.transport_state = 2;
  buffer();
  const uint64_t paused_at = held().back().number;
  const uint32_t paused_step = st->player->tick();
  ASSERT_EQ(held().back().step, paused_step);
  for (int i = 0; i < 20; ++i) buffer();
  EXPECT_EQ(held().back().number, paused_at) << "a paused song plays no frames";
  lib::TRANSPORT_SHARED.transport_state = 1;
  for (int i = 0; i < 10; ++i) buffer();
  const auto resumed = lib::last_play_jump();
  ASSERT_TRUE(resumed);
  EXPECT_EQ(resumed->number, paused_at + 1);
  EXPECT_EQ(resumed->step, paused_step);
}

// A loop back to the song's first step: the run begins on step 0, the step that begins after the
// jump, not on a step past it, in the frame where step 0 begins again.
TEST_F(PlayedFramesTest, ALoopBackToTheFirstStepBeginsARunOnStep0) {
  const std::optional<lib::PlayJump> loop = loop_back(*this, 0, 8);
  ASSERT_TRUE(loop) << "the song looped";
  EXPECT_EQ(loop->step, 0u);
  EXPECT_EQ(newest_step_mark(0), loop->clock);
  EXPECT_EQ(frame_numbered(loop->number - 1).step, 7u);
  EXPECT_EQ(lib::last_play_jump(), loop);
  for (int i = 0; i < 8; ++i) buffer();  // past the next frame
  EXPECT_LE(frame_numbered(loop->number + 1).step, 1u);
}

// A loop of one step: each pass repeats step 5, and each begins a run where step 5 begins again.
TEST_F(PlayedFramesTest, ALoopOfOneStepBeginsARunEachPass) {
  const std::optional<lib::PlayJump> loop = loop_back(*this, 5, 6);
  ASSERT_TRUE(loop) << "the song looped";
  EXPECT_EQ(loop->step, 5u);
  EXPECT_EQ(frame_numbered(loop->number - 1).step, 5u);
  const std::optional<lib::PlayJump> next = next_jump_after(*this, loop->clock);
  ASSERT_TRUE(next) << "the next pass began a run";
  EXPECT_EQ(next->step, 5u);
  EXPECT_EQ(newest_step_mark(5), next->clock);
}

// The position the transport shows through a loop back: the player is placed on the loop point as
// the loop's last step begins, but that step's frames still play, so the position stays on it
// until the loop point's step begins; it never shows the step before the loop point (outside
// the loop, and the song's start less one for a loop back to the start). The callback's tick
// and the timeline's newest tick mark agree with it on every frame.
TEST_F(PlayedFramesTest, ThePositionStaysOnALoopsLastStepUntilTheLoopPointBegins) {
  struct Case {
    uint32_t repeat, end;
  };
  for (const Case c : {Case{4, 10}, Case{0, 8}}) {
    SCOPED_TRACE(::testing::Message() << "loop " << c.end << " back to " << c.repeat);
    TearDown();  // each case on a fresh stream
    SetUp();
    play_toward_loop(c.repeat, c.end);
    std::vector<uint32_t> shown;
    bool looped = false;
    for (int i = 0; i < 2000; ++i) {
      buffer();
      const uint32_t pos = lib::TRANSPORT_SHARED.play_pos.load();
      EXPECT_EQ(CALLBACK_READOUTS.play_tick.load(), pos);
      lib::TIMELINE_READOUTS.timeline.with([&](std::optional<lib::Timeline>& t) {
        ASSERT_TRUE(t && t->ticks.held() > 0);
        EXPECT_EQ(t->ticks.newest(0).tick, pos);
      });
      if (shown.empty() || shown.back() != pos) shown.push_back(pos);
      looped = looped || st->player->steps_started() <= c.repeat;
      if (looped && st->player->steps_started() > c.repeat + 1) break;
    }
    EXPECT_EQ(shown, (std::vector<uint32_t>{c.end - 2, c.end - 1, c.repeat, c.repeat + 1}));
  }
}

std::optional<lib::PlayJump> loop_back(PlayedFramesTest& t, uint32_t repeat, uint32_t end) {
  t.play_toward_loop(repeat, end);
  return next_jump_after(t, lib::TIMELINE_READOUTS.played_frames.held().back().clock);
}

std::optional<lib::PlayJump> next_jump_after(PlayedFramesTest& t, uint64_t clock) {
  std::optional<lib::PlayJump> jump;
  for (int i = 0; i < 400 && !jump; ++i) {
    t.buffer();
    jump = lib::play_jump_after(double(clock) + 1);
  }
  return jump;
}

// Past 128 frames of one run the history holds the newest 128, numbered without a gap, and the
// newest run's beginning is no longer held: the oldest held frame stands for it, and no jump is
// found after it.
TEST_F(PlayedFramesTest, TheHistoryKeepsTheNewest128Frames) {
  lib::TRANSPORT_SHARED.transport_state = 1;
  play_until_step(40);  // about 240 frames at the default speed
  const std::vector<lib::PlayedFrame> frames = held();
  ASSERT_EQ(frames.size(), lib::PlayedFrames::kSize);
  const uint64_t count = lib::TIMELINE_READOUTS.played_frames.count.load();
  ASSERT_GT(count, 200u);
  EXPECT_EQ(frames.front().number, count - lib::PlayedFrames::kSize);
  for (std::size_t k = 1; k < frames.size(); ++k) EXPECT_EQ(frames[k].number, frames[k - 1].number + 1);
  for (const lib::PlayedFrame& f : frames) EXPECT_FALSE(f.begins);
  const auto run = lib::last_play_jump();
  ASSERT_TRUE(run);
  EXPECT_EQ(run->number, frames.front().number);
  EXPECT_EQ(run->clock, frames.front().clock);
  EXPECT_EQ(lib::play_jump_after(0), std::nullopt);
}

// Read while the callback writes (its thread never waits for a reader): every list read is
// unbroken, each frame whole (its clock one frame after the one before, its step the same or
// the next), however the reads fall between the writes.
TEST_F(PlayedFramesTest, AReaderDuringTheCallbackNeverSeesAHalfWrittenFrame) {
  lib::TRANSPORT_SHARED.transport_state = 1;
  std::vector<float> small(32 * 2);  // short buffers: a frame written every few buffers
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 30'000 && st->player->steps_started() < 60; ++i)
      stream_callback(*st, SampleFormat::f32, small.data(), small.size(), false, 0);
    done = true;
  });
  std::size_t reads = 0, bad = 0;
  while (!done) {
    const std::vector<lib::PlayedFrame> f = held();
    ++reads;
    for (std::size_t k = 1; k < f.size(); ++k) {
      const bool whole = f[k].number == f[k - 1].number + 1 &&
                         std::fabs(double(f[k].clock - f[k - 1].clock) - kFrameSamples) <= 1.0 &&
                         f[k].step - f[k - 1].step <= 1;
      if (!whole) ++bad;
    }
  }
  writer.join();
  EXPECT_GT(reads, 100u);
  EXPECT_EQ(bad, 0u);
  EXPECT_EQ(held().size(), lib::PlayedFrames::kSize);
}

// A seek or a stop's rewind the callback has not taken yet: the heard position is where the
// song is sent, not the run still in the timeline's marks.
TEST_F(PlayedFramesTest, TheHeardPositionOfASeekNotTakenYetIsItsStep) {
  lib::TRANSPORT_SHARED.transport_state = 1;
  play_until_step(12);
  const auto now = std::chrono::steady_clock::now();
  ASSERT_GE(lib::heard_tick(now).tick, 10.0) << "the run is heard";
  struct Case {
    const char* what;
    bool rewind;
    uint32_t to;
    double heard;
  };
  for (const Case c : {Case{"a seek ahead", false, 40, 40}, Case{"a seek back", false, 3, 3}, Case{"a rewind", true, 0, 0}}) {
    SCOPED_TRACE(c.what);
    if (c.rewind) {
      CALLBACK_REQUESTS.rewind = 1;
    } else {
      lib::TRANSPORT_SHARED.resume_pos = c.to;
      lib::TRANSPORT_SHARED.seek_pending = 1;
    }
    for (const lib::Heard h : {lib::heard_tick(now), lib::heard_tick_by_frames(now)}) {
      EXPECT_EQ(h.tick, c.heard);
      EXPECT_EQ(h.frame, 0);
    }
    lib::TRANSPORT_SHARED.seek_pending = 0;
    CALLBACK_REQUESTS.rewind = 0;
  }
}

}  // namespace
}  // namespace engine
