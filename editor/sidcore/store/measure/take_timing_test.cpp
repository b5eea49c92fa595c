// Take timing: stamps logged as the audio callback logs them, tick marks in the timing ring as
// it pushes them, and the placement rules worked through by hand for each case.
#include "sidcore/store/measure/take_timing.h"

#include <gtest/gtest.h>

#include "sidcore/engine/callback.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/measure/take_heard_job.h"

#include <chrono>

namespace {

using State = lib::EventTiming::State;

// One player frame is 1,000 output frames at this rate.
constexpr double kRate = 1000.0 * 985'248.6111111111 / 19'656;

TEST(PlaceOnTicks, TheWorkedCasesOfNoteDelayAndNearestTick) {
  struct Case {
    const char* name;
    double into_frames, tick_frames;
    bool note_delay;
    uint32_t longest;
    bool jump_after;
    bool moves;
    uint8_t step_delay;
    double position;  // of tick 10 (next 11, or 20 after a jump)
  };
  const Case cases[] = {
      {"delay 3 of 6, 4.4 in: stays at most 0.499", 4.4, 6, true, 3, false, false, 3, 10.499},
      {"delay 3 of 6, 4.9 in: the next tick is nearer", 4.9, 6, true, 3, false, true, 0, 11},
      {"no delay allowed, 4.4 in: the nearer start", 4.4, 6, true, 0, false, true, 0, 11},
      {"no delay allowed, 2.0 in: its own start", 2.0, 6, true, 0, false, false, 0, 10 + 2.0 / 6},
      {"nearest, 2.5 in", 2.5, 6, false, 0, false, false, 3, 10 + 2.5 / 6},
      {"nearest, 3 in before a jump", 3.0, 6, false, 0, true, true, 0, 20},
      {"nearest, 3 in, a note delay ignores the jump", 3.0, 6, true, 7, true, false, 3, 10.499},
      {"nearest, 5.5 in: equal distances stay", 5.5, 6, false, 0, false, false, 5, 10 + 5.5 / 6},
      {"nearest, 280 in of 300", 280, 300, false, 0, false, false, 255, 10 + 280.0 / 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lib::TickTiming tt;
    tt.start = 50'000;
    tt.into = c.into_frames * 1000;
    tt.length = c.tick_frames * 1000;
    tt.frame = 1000;
    tt.tick = 10;
    tt.next = c.jump_after ? 20 : 11;
    const lib::EventTiming e = lib::place_on_ticks(tt, c.note_delay, c.longest);
    EXPECT_EQ(e.state, State::placed);
    EXPECT_EQ(e.step_delay, c.step_delay);
    EXPECT_NEAR(e.position, c.position, 1e-12);
    EXPECT_EQ(e.tick_start, c.moves ? 50'000 + uint64_t(c.tick_frames * 1000) : 50'000u);
  }
}

class TakeTiming : public ::testing::Test {
 protected:
  void SetUp() override {
    lib::reset_store();
    lib::reset_engine_side();
    clear_log();
    lib::NOTE_DELAY_LIMIT = 0;
    lib::Timeline t;
    t.rate = kRate;
    // Tick 5 heard from output frame 10,000, tick 6 from 16,000 (6 frames), tick 7 from 22,000.
    t.ticks.push({10'000, 5});
    t.ticks.push({16'000, 6});
    t.ticks.push({22'000, 7});
    t.restart = lib::timeline_restart().serial;  // the newest restart's marks, not a stale run's
    lib::TIMELINE_READOUTS.timeline.put(t);
  }
  void TearDown() override {
    clear_log();
    lib::TIMELINE_READOUTS.timeline.put(std::nullopt);
    lib::NOTE_DELAY_LIMIT = 0;
    lib::reset_store();
  }
  static void clear_log() {
    for (auto& c : lib::TIMELINE_READOUTS.heard_log) {
      c.count = 0;
      for (auto& r : c.at) r[0] = r[1] = 0;
    }
  }
  // The output has reached frame `f`.
  static void heard_up_to(uint64_t f) {
    lib::TIMELINE_READOUTS.timeline.with([&](std::optional<lib::Timeline>& t) { t->runs.push({f, 0}); });
  }
  // A table whose every latency is 0: the event is heard at its stamp's frame.
  static lib::TakeHeardRecord zero_table() { return {takeheard::HeardTable{}, std::nullopt}; }
  static void song_with_note_delay(uint8_t multispeed) {
    Song s = Song::new_song();
    s.params.note_delay = 1;
    s.params.multispeed = multispeed;
    s.params.multispeed_mode = 0;
    lib::install_new(s, "Open");
  }
};

TEST_F(TakeTiming, AnEventIsNotYetUntilStampedAndHeardThenPlaced) {
  heard_up_to(30'000);
  EXPECT_EQ(lib::time_live_event(0, 1, 0, zero_table(), false).state, State::not_yet);
  lib::log_heard_event(0, 1, 12'500, 0, 0);
  const lib::EventTiming e = lib::time_live_event(0, 1, 0, zero_table(), false);
  ASSERT_EQ(e.state, State::placed);
  EXPECT_DOUBLE_EQ(e.heard, 12'500);
  EXPECT_DOUBLE_EQ(e.sounded, 12'500);
  EXPECT_EQ(e.step_delay, 3);  // 2.5 frames into tick 5, no song: the nearest tick
  EXPECT_NEAR(e.position, 5 + 2.5 / 6, 1e-12);
  EXPECT_EQ(e.tick_start, 10'000u);
}

TEST_F(TakeTiming, BeforeTheOutputReachesItAnEventWaitsUnlessForced) {
  lib::log_heard_event(0, 1, 12'500, 0, 0);
  EXPECT_EQ(lib::time_live_event(0, 1, 0, zero_table(), false).state, State::not_yet);
  heard_up_to(12'500);
  EXPECT_EQ(lib::time_live_event(0, 1, 0, zero_table(), false).state, State::not_yet)
      << "the mark must lie past the hearing frame";
  EXPECT_EQ(lib::time_live_event(0, 1, 0, zero_table(), true).state, State::placed);
}

TEST_F(TakeTiming, WithoutATableOnlyForceGoesOnAndUsesTheCycleAndLatency) {
  heard_up_to(30'000);
  lib::OUTPUT_LATENCY_US = 0;
  lib::log_heard_event(0, 1, 12'000, 0, 0);
  EXPECT_EQ(lib::time_live_event(0, 1, 0, {}, false).state, State::not_yet);
  const lib::EventTiming e = lib::time_live_event(0, 1, 0, {}, true);
  ASSERT_EQ(e.state, State::placed);
  // 0.6 ms after the frame's start: 0.6 / 19.950294 of a frame of 1,000 output frames.
  EXPECT_NEAR(e.sounded, 12'000 + 0.6 * kRate / 1000, 1e-9);
  EXPECT_NEAR(e.heard, e.sounded, 1e-9);
  // Kind 6 without a table is heard at the stamp's frame itself.
  lib::log_heard_event(0, 2, 12'000, 5'000, 0);
  EXPECT_DOUBLE_EQ(lib::time_live_event(0, 2, 6, {}, true).heard, 12'000);
}

TEST_F(TakeTiming, TheTableRowIsChosenByKindAndInterpolatedByCycle) {
  takeheard::HeardTable t{};
  for (std::size_t row = 0; row < 5; ++row)
    for (std::size_t k = 0; k < 9; ++k) t.live[row][k] = float(row * 100 + k * 10);
  t.song = {1, 2, 3, 4, 5};
  // Half-way through the frame: e = 4, the row's value at 4.
  lib::log_heard_event(0, 1, 12'000, 19'656 / 2, 0x02);
  struct Case {
    uint8_t kind;
    std::size_t row;
  };
  for (const Case c : {Case{1, 1}, Case{2, 2}, Case{4, 1}, Case{5, 3}, Case{6, 4}, Case{0, 0}, Case{3, 0}}) {
    SCOPED_TRACE(int(c.kind));
    const lib::EventTiming e = lib::time_live_event(0, 1, c.kind, {t, std::nullopt}, true);
    ASSERT_EQ(e.state, State::placed);
    const double latency = c.row * 100 + 40;
    EXPECT_NEAR(e.sounded, 12'000 + kRate * latency / 1000, 1e-6);
    EXPECT_NEAR(e.heard, e.sounded - kRate * t.song[c.row] / 1000, 1e-6);
  }
  struct Cycle {
    uint16_t cycle;
    double latency;
  };
  // A third of the way from the second eighth to the third; the frame's end takes the ninth.
  for (const Cycle c : {Cycle{2457 * 2 + 819, 20 + 10.0 / 3}, Cycle{19'656, 80}, Cycle{0, 0}}) {
    SCOPED_TRACE(c.cycle);
    clear_log();
    lib::log_heard_event(1, 1, 12'000, c.cycle, 0);
    const lib::EventTiming e = lib::time_live_event(1, 1, 0, {t, std::nullopt}, true);
    EXPECT_NEAR(e.sounded, 12'000 + kRate * c.latency / 1000, 1e-6);
  }
}

TEST_F(TakeTiming, StampsLostOrBeingRewritten) {
  heard_up_to(30'000);
  // Not played: lost at once.
  lib::log_heard_event(0, 7, 12'000, 0, 0x80);
  EXPECT_EQ(lib::time_live_event(0, 7, 0, zero_table(), true).state, State::lost);
  // Older than the newest 32 of its source.
  for (uint32_t s = 1; s <= 40; ++s) lib::log_heard_event(1, s, 12'000, 0, 0);
  EXPECT_EQ(lib::time_live_event(1, 3, 0, zero_table(), true).state, State::lost);
  EXPECT_EQ(lib::time_live_event(1, 20, 0, zero_table(), true).state, State::placed);
  // A slot whose two words carry different serials is passed over as if it were not there.
  lib::log_heard_event(2, 1, 11'000, 0, 0);
  lib::log_heard_event(2, 2, 12'000, 0, 0);
  lib::log_heard_event(2, 3, 13'000, 0, 0);
  lib::TIMELINE_READOUTS.heard_log[2].at[1][1] = uint64_t{9} << 40;  // serial 2's stamp, half rewritten
  const lib::EventTiming e = lib::time_live_event(2, 2, 0, zero_table(), true);
  ASSERT_EQ(e.state, State::placed);
  EXPECT_DOUBLE_EQ(e.heard, 13'000) << "the oldest whole stamp at or after serial 2";
}

TEST_F(TakeTiming, SerialsWrapAroundIn24Bits) {
  heard_up_to(30'000);
  const uint32_t serials[] = {0xFFFFFE, 0xFFFFFF, 0x000000, 0x000001, 0x000002};
  uint64_t frame = 10'000;
  for (uint32_t s : serials) lib::log_heard_event(3, s, frame += 1000, 0, 0);
  // 0x000002 is at or after 0xFFFFFE, so the search runs back to 0xFFFFFF's stamp.
  EXPECT_DOUBLE_EQ(lib::time_live_event(3, 0xFFFFFF, 0, zero_table(), true).heard, 12'000);
  EXPECT_DOUBLE_EQ(lib::time_live_event(3, 0x000001, 0, zero_table(), true).heard, 14'000);
  EXPECT_EQ(lib::time_live_event(3, 0x000003, 0, zero_table(), true).state, State::not_yet);
  // Sources above 4 share source 4's log.
  lib::log_heard_event(9, 1, 12'000, 0, 0);
  EXPECT_EQ(lib::time_live_event(4, 1, 0, zero_table(), true).state, State::placed);
}

TEST_F(TakeTiming, TheSongsNoteDelayLimitsTheStepDelay) {
  heard_up_to(30'000);
  song_with_note_delay(2);
  lib::NOTE_DELAY_LIMIT = 7;  // 7 play calls at 2 a frame: 3 frames
  lib::log_heard_event(0, 1, 14'400, 0, 0);  // 4.4 frames into tick 5
  lib::EventTiming e = lib::time_live_event(0, 1, 0, zero_table(), false);
  ASSERT_EQ(e.state, State::placed);
  EXPECT_EQ(e.step_delay, 3);
  EXPECT_NEAR(e.position, 5.499, 1e-12);
  // A kind the note delay does not cover goes on the nearest tick.
  e = lib::time_live_event(0, 1, 2, zero_table(), false);
  EXPECT_EQ(e.step_delay, 4);
  EXPECT_NEAR(e.position, 5 + 4.4 / 6, 1e-12);
  // No note delay allowed: the nearer of tick 5's start and tick 6's.
  lib::NOTE_DELAY_LIMIT = 0;
  e = lib::time_live_event(0, 1, 0, zero_table(), false);
  EXPECT_EQ(e.step_delay, 0);
  EXPECT_EQ(e.position, 6);
  EXPECT_EQ(e.tick_start, 16'000u);
}

TEST_F(TakeTiming, TheLatencyEstimateIsAPlayCallPlusTheOutputsOwn) {
  engine::CALLBACK_READOUTS.output_latency = 0;
  lib::update_latency();
  EXPECT_EQ(lib::OUTPUT_LATENCY_US.load(), 19'950u) << "no song: one frame";
  song_with_note_delay(2);
  lib::update_latency();
  EXPECT_EQ(lib::OUTPUT_LATENCY_US.load(), 9'975u) << "two calls a frame";
  engine::CALLBACK_READOUTS.output_latency = 0.5f;  // a slow device: held to 80 ms
  lib::update_latency();
  EXPECT_EQ(lib::OUTPUT_LATENCY_US.load(), 80'000u);
  engine::CALLBACK_READOUTS.output_latency = 0.010f;
  lib::update_latency();
  EXPECT_NEAR(lib::OUTPUT_LATENCY_US.load(), 19'975.0, 1.0);
  engine::CALLBACK_READOUTS.output_latency = 0;
}

TEST_F(TakeTiming, AnEventBeforeEveryTickMarkIsLost) {
  heard_up_to(30'000);
  lib::log_heard_event(0, 1, 9'000, 0, 0);
  EXPECT_EQ(lib::time_live_event(0, 1, 0, zero_table(), false).state, State::lost);
}

// The take's question for one event: a voice event of a (voice, instrument) pair with a heard
// table for the present image is placed where the table hears it; without a table, and on the
// bend channel, at the start of the frame the engine played it in.
class EventHeardAt : public TakeTiming {
 protected:
  void SetUp() override {
    TakeTiming::SetUp();
    // V1 with instrument 5: a note is sounded 10 ms after its frame starts and, written in the
    // song, heard 4 ms after its step starts; a release 1 ms after, and 0 ms.
    takeheard::HeardEntry e;
    e.voice = 0;
    e.instrument = 5;
    e.table.live[0].fill(10.0f);
    e.table.live[2].fill(1.0f);
    e.table.song[0] = 4.0f;
    e.table.song[2] = 0.0f;
    e.image_serial = lib::PUBLISHED.image_serial.load();
    takeheard::HEARD_CACHE.with([&](auto& c) { c = std::vector<takeheard::HeardEntry>{e}; });
  }
  void TearDown() override {
    takeheard::HEARD_CACHE.with([](auto& c) { c.reset(); });
    TakeTiming::TearDown();
  }
  // The listener has heard every output frame up to 30,000.
  static void listened_up_to_30000() {
    lib::TIMELINE_READOUTS.timeline.with([](std::optional<lib::Timeline>& t) {
      t->anchor = std::chrono::steady_clock::now();
      t->base = t->lo = t->hi = 30'000;
      t->latency_known = true;
      t->latency = 0;
    });
  }
};

TEST_F(EventHeardAt, ATableMovesAVoiceEventToWhereItWasHeard) {
  using HState = lib::EventHeard::State;
  // Stamped 2.3 frames into tick 5 (ticks of 6 frames from output frame 10,000).
  lib::log_heard_event(0, 1, 12'300, 0, 0x01);
  lib::log_heard_event(0, 2, 12'300, 0, 0x04);
  const double frames_a_ms = kRate / 1000;  // output frames a millisecond
  struct Case {
    const char* name;
    uint32_t serial;
    uint8_t onset, instrument;
    double heard;  // the output frame it is placed at
  };
  const Case cases[] = {
      {"a struck note: 10 - 4 ms later", 1, 0, 5, 12'300 + 6 * frames_a_ms},
      {"a gate off: its own row, 1 - 0 ms later", 2, 2, 5, 12'300 + 1 * frames_a_ms},
      {"an instrument without a table: the frame's start", 1, 0, 6, 12'300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const lib::EventHeard h = lib::event_heard_at(0, c.serial, c.onset, 0, c.instrument, true);
    ASSERT_EQ(h.state, HState::heard);
    EXPECT_FALSE(h.held);
    EXPECT_EQ(h.played, 12'300u);
    const double a = c.heard - 10'000;
    EXPECT_EQ(h.frame, uint8_t(std::floor(a / 1000 + 0.5)));
    EXPECT_NEAR(h.position, 5 + a / 6000, 1e-12);
  }
  // The table's move is real: 2.3 frames in without it, 2.6 with it.
  EXPECT_EQ(lib::event_heard_at(0, 1, 0, 0, 6, true).frame, 2);
  EXPECT_EQ(lib::event_heard_at(0, 1, 0, 0, 5, true).frame, 3);
  // Another voice of the same instrument has no table.
  lib::log_heard_event(1, 1, 12'300, 0, 0x01);
  EXPECT_NEAR(lib::event_heard_at(1, 1, 0, 1, 5, true).position, 5 + 2300.0 / 6000, 1e-12);
  // The bend channel's stamps carry bit 7 as the callback writes them: placed at the frame's
  // start, table or not.
  lib::log_heard_event(4, 1, 12'300, 19'656, 0x80);
  const lib::EventHeard bend = lib::event_heard_at(4, 1, 6, 0, 5, true);
  ASSERT_EQ(bend.state, HState::heard);
  EXPECT_FALSE(bend.held);
  EXPECT_NEAR(bend.position, 5 + 2300.0 / 6000, 1e-12);
}

TEST_F(EventHeardAt, PendingUntilLoggedAndHeardHeldWhileTheSongHeld) {
  using HState = lib::EventHeard::State;
  EXPECT_EQ(lib::event_heard_at(0, 1, 0, 0, 5, true).state, HState::pending) << "not logged";
  lib::log_heard_event(0, 1, 12'300, 0, 0x01);
  EXPECT_EQ(lib::event_heard_at(0, 1, 0, 0, 5, false).state, HState::pending) << "the output has not reached it";
  EXPECT_EQ(lib::event_heard_at(0, 1, 0, 0, 6, false).state, HState::pending) << "nor the listener";
  heard_up_to(30'000);
  EXPECT_EQ(lib::event_heard_at(0, 1, 0, 0, 5, false).state, HState::heard);
  EXPECT_EQ(lib::event_heard_at(0, 1, 0, 0, 6, false).state, HState::pending);
  listened_up_to_30000();
  EXPECT_EQ(lib::event_heard_at(0, 1, 0, 0, 6, false).state, HState::heard);
  // Taken while the song held (a count-in): no place, only the frame it was played in.
  lib::log_heard_event(2, 1, 11'000, 0, 0x81);
  const lib::EventHeard held = lib::event_heard_at(2, 1, 0, 2, 5, false);
  EXPECT_EQ(held.state, HState::heard);
  EXPECT_TRUE(held.held);
  EXPECT_EQ(held.played, 11'000u);
}

}  // namespace
