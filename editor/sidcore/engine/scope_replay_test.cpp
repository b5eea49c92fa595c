// The frame records the callback publishes and the scope and replay threads' work on them, on
// the real chip: sample points at their cycles, the scope's one-voice chips, the bounded rings,
// and the replay trace's continuity, base and generation.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "csrc/sidchip/sidchip.h"
#include "sidcore/engine/callback.h"
#include "sidcore/engine/device.h"
#include "sidcore/engine/scope_replay.h"
#include "sidcore/pack3/image/image_testing.h"

namespace engine {
namespace {

FrameRecord record(std::initializer_list<std::array<uint16_t, 3>> entries, uint8_t pre = 0) {
  FrameRecord r;
  for (const auto& e : entries) {
    r.regval[r.count] = static_cast<uint16_t>(e[0] | (e[1] << 8));
    r.cycle[r.count] = e[2];
    if (e[0] < 25) r.regs[e[0]] = static_cast<uint8_t>(e[1]);
    ++r.count;
  }
  r.pre_count = pre;
  return r;
}

// The feeds closed, the rings and their drop counts empty (the test's thread is the rings'
// consumer), the scope thread's read-outs and the replay trace empty.
void reset_rings() {
  FRAME_FEED.reset();
  SCOPE_READOUTS.reset();
  clear_frame_rings();
}

struct Chip {
  Chip() : sid(make_engine_chip(SCOPE_RATE)) {}
  ~Chip() { sid_destroy(sid); }
  sid_chip* sid;
};

TEST(ReplayFrame, SamplesTheChipAtItsPointsWithEachWriteAtItsCycle) {
  Chip c;
  ASSERT_NE(c.sid, nullptr);
  std::array<uint8_t, 25> shadow{};
  std::array<int16_t, 4096> scratch{};
  std::vector<int16_t> samples;
  // Voice 1: frequency $0100 from cycle 0, $0300 from cycle 1,000; pulse $F834; sawtooth on.
  // A write at cycle 19,656 is never applied.
  const FrameRecord r = record({{0, 0x00, 0}, {1, 0x01, 0}, {2, 0x34, 0}, {3, 0xF8, 0},
                                {4, 0x21, 0}, {1, 0x03, 1000}, {4, 0x11, 19'656}});
  const ReplayFrame f = lib::replay_frame(r, c.sid, shadow, scratch, 91'464, &samples);
  for (int j = 0; j < 128; ++j) {
    EXPECT_EQ(f[0][j].control, 0x21) << j;
    EXPECT_EQ(f[0][j].pulse_width, 0x834) << j;
  }
  EXPECT_EQ(shadow[4], 0x21);
  // The accumulator adds the frequency every cycle: 153 cycles between points, and the point
  // at 1,071 has 82 cycles of $0100 and 71 of $0300 since the one at 918.
  auto step = [&](int j) { return (f[0][j + 1].accumulator - f[0][j].accumulator) & 0xFFFFFF; };
  EXPECT_EQ(step(0), 153u * 0x100);
  EXPECT_EQ(step(5), 82u * 0x100 + 71u * 0x300);
  EXPECT_EQ(step(6), 153u * 0x300);
  EXPECT_EQ(step(126), (19'656u - 127u * 153u) * 0x300);
  // A frame at 44,100 Hz: every produced sample reaches the list.
  EXPECT_NEAR(double(samples.size()), 19'656 * 44'100.0 / kClockHz, 1.0);
}

TEST(ScopeVoiceWrites, OtherVoicesControlWritesLoseGateAndWaveformAndGroupsClock8Cycles) {
  {
    // Voice 2 gates a pulse note: on voice 1's chip it stays silent ($41 becomes $00), while
    // its own chip starts the envelope.
    Chip own, other;
    const FrameRecord r = record({{12, 0x00, 0}, {13, 0xF0, 0}, {11, 0x41, 0}});
    std::vector<int16_t> out, wave;
    scope::render_voice_writes(other.sid, r.regs, r, 0, out, wave);
    scope::render_voice_writes(own.sid, r.regs, r, 1, out, wave);
    std::array<int16_t, 4096> s{};
    for (Chip* c : {&own, &other}) sid_clock(c->sid, 20'000, s.data(), 4096);
    EXPECT_EQ(sid_voice_env3(other.sid, 1), 0);
    EXPECT_GT(sid_voice_env3(own.sid, 1), 0);
  }
  struct Case {
    uint8_t count, pre;
    uint32_t cycles;
  } cases[] = {{5, 2, 24}, {3, 2, 8}, {2, 2, 0}, {1, 0, 8}, {0, 0, 0}, {4, 0, 32}};
  for (const Case& c : cases) {
    Chip chip;
    FrameRecord r = record({{7, 1, 0}, {8, 1, 0}, {9, 1, 0}, {10, 1, 0}, {14, 1, 0}});
    r.count = c.count;
    r.pre_count = c.pre;
    std::vector<int16_t> out, wave;
    EXPECT_EQ(scope::render_voice_writes(chip.sid, r.regs, r, 0, out, wave), c.cycles)
        << int(c.count) << "/" << int(c.pre);
    EXPECT_EQ(out.size(), wave.size());
  }
}

TEST(PublishFrame, QueuesForTheScopeOnlyWhenOnWithAtMost64EntriesAtFrameCycles) {
  reset_rings();
  std::vector<cpu6502::RegWrite> pre{{90, 4, 0x08}}, writes;
  for (int i = 0; i < 70; ++i)
    writes.push_back({uint64_t(100 + i * 1100), uint8_t(i % 25), uint8_t(i)});
  std::array<uint8_t, 25> regs{};
  publish_frame(pre, writes, 100, regs, 0);  // switched off: nothing
  EXPECT_EQ(FRAME_FEED.scope_frames.size(), 0u);
  FRAME_FEED.scope_frames_on = 1;
  for (int f = 0; f < 20; ++f) {
    regs[0] = uint8_t(f);
    publish_frame(pre, writes, 100, regs, uint8_t(f & 7));
  }
  ASSERT_EQ(FRAME_FEED.scope_frames.size(), 20u);
  FrameRecord r;
  ASSERT_TRUE(FRAME_FEED.scope_frames.pop(r));
  EXPECT_EQ(r.regs[0], 0);  // the oldest first
  EXPECT_EQ(r.count, 64);
  EXPECT_EQ(r.pre_count, 1);
  EXPECT_EQ(r.regval[0], 4 | 0x08 << 8);
  EXPECT_EQ(r.cycle[0], 0);  // before the frame's base
  EXPECT_EQ(r.cycle[1], 0);
  EXPECT_EQ(r.cycle[2], 1100);
  EXPECT_EQ(r.cycle[63], 65'535);  // clipped
  EXPECT_EQ(FRAME_FEED.replay_frames.size(), 0u);
  reset_rings();
}

TEST(ScopeThread, RingsAreBoundedAndASettledChipDropsTheWaitingRecords) {
  reset_rings();
  ScopeChips chips;
  FRAME_FEED.scope_frames_on = 1;
  std::vector<cpu6502::RegWrite> writes{{0, 5, 0x00}, {0, 6, 0xF0}, {0, 1, 0x20}, {0, 4, 0x21}};
  std::array<uint8_t, 25> regs{};
  regs[6] = 0xF0;
  for (int f = 0; f < 10; ++f) publish_frame({}, writes, 0, regs, 0);
  int frames = 0;
  while (scope_step(chips)) ++frames;
  EXPECT_EQ(frames, 10);
  auto out = SCOPE_READOUTS.scope_out.get(), wave = SCOPE_READOUTS.scope_wave.get(), lng = SCOPE_READOUTS.scope_out_long.get();
  auto env = SCOPE_READOUTS.envelope_history.get();
  ASSERT_TRUE(out && wave && lng && env);
  for (int v = 0; v < 3; ++v) {
    EXPECT_EQ((*out)[v].size(), 1024u);
    EXPECT_EQ((*wave)[v].size(), 1024u);
    EXPECT_EQ((*lng)[v].size(), 4096u);
    EXPECT_EQ((*env)[v].size(), 72u);  // 8 readings a frame; the chips' first frame runs unheard
  }
  EXPECT_GT((*env)[0].back(), 0);  // voice 1's note is sounding on its chip
  EXPECT_EQ((*env)[1].back(), 0);
  ASSERT_TRUE(SCOPE_READOUTS.envelope_states.get());
  for (int f = 0; f < 200; ++f) {
    publish_frame({}, writes, 0, regs, 0);
    EXPECT_TRUE(scope_step(chips));
  }
  EXPECT_EQ(SCOPE_READOUTS.envelope_history.get()->at(0).size(), 1600u);
  // After SCOPE_READOUTS.chip_settled the queued records are thrown away.
  for (int f = 0; f < 5; ++f) publish_frame({}, writes, 0, regs, 0);
  SCOPE_READOUTS.chip_settled = 1;
  EXPECT_FALSE(scope_step(chips));
  EXPECT_EQ(SCOPE_READOUTS.chip_settled.load(), 0);
  reset_rings();
}

// A chip restart while a note is held (the player writes only what changes, so the frames after
// it write nothing): the scope chips take the song chip's whole register file and the note sounds
// on from the first frame drawn; the silent voices' scopes are flat lines from then on, with no
// step from the reset chip's silence to the song's volume and filter.
TEST(ScopeThread, ANoteHeldAcrossAChipRestartSoundsOnInItsScope) {
  reset_rings();
  ScopeChips chips;
  FRAME_FEED.scope_frames_on = 1;
  std::array<uint8_t, 25> regs{};
  regs[1] = 0x20, regs[6] = 0xF0, regs[4] = 0x21;      // voice 1: a held sawtooth
  regs[8] = 0x30, regs[11] = 0x40, regs[13] = 0xF0;    // voice 2: pulse set up, its gate off
  regs[21] = 0x07, regs[22] = 0x40, regs[23] = 0xF1, regs[24] = 0x1F;  // voice 1 filtered, low pass, full volume
  const std::vector<cpu6502::RegWrite> start{{0, 5, 0x00}, {0, 6, 0xF0}, {0, 1, 0x20}, {0, 24, 0x1F}, {0, 4, 0x21}};
  publish_frame({}, start, 0, regs, 0);
  EXPECT_TRUE(scope_step(chips));
  SCOPE_READOUTS.chip_settled = 1;
  EXPECT_FALSE(scope_step(chips));
  for (int f = 0; f < 2; ++f) {
    publish_frame({}, {}, 0, regs, 0);
    EXPECT_TRUE(scope_step(chips));
  }
  const auto out = SCOPE_READOUTS.scope_out.get();
  const auto env = SCOPE_READOUTS.envelope_history.get();
  ASSERT_TRUE(out && env);
  EXPECT_GT((*env)[0].back(), 200) << "voice 1's envelope stands at its sustain again";
  EXPECT_EQ((*env)[1].back(), 0) << "voice 2's gate is off";
  EXPECT_EQ((*env)[2].back(), 0) << "voice 3 never had a gate: its chip takes voice 1's control without it";
  const auto [lo, hi] = std::minmax_element((*out)[0].begin(), (*out)[0].end());
  EXPECT_GT(*hi - *lo, 4000) << "the sawtooth swings on voice 1's scope";
  for (std::size_t v = 1; v < 3; ++v) {
    const auto [lo2, hi2] = std::minmax_element((*out)[v].begin(), (*out)[v].end());
    EXPECT_LT(*hi2 - *lo2, 64) << "voice " << v + 1 << "'s scope is a flat line";
  }
  reset_rings();
}

// The scope and replay threads sleep on their bells while their rings are empty: a record wakes
// the one waiting on each feed that is on, and a closed or paused feed rings nothing.
TEST(FrameFeed, ARecordRingsTheBellOfEachFeedThatTakesItAndWakesItsWaitingThread) {
  reset_rings();
  std::array<uint8_t, 25> regs{};
  auto& scope_bell = FRAME_FEED.scope_bell;
  auto& replay_bell = FRAME_FEED.replay_bell;
  const uint32_t s0 = scope_bell.load(), r0 = replay_bell.load();
  publish_frame({}, {}, 0, regs, 0);
  EXPECT_EQ(scope_bell.load(), s0);
  EXPECT_EQ(replay_bell.load(), r0);
  FRAME_FEED.scope_frames_on = 1;
  FRAME_FEED.signal_path_open = 1;
  // Each waiter returns only once its bell moved from what it saw before the ring was empty,
  // whether the record comes before or after it starts waiting.
  std::thread scope([&] { wait_for_records(scope_bell, s0); });
  std::thread replay([&] { wait_for_records(replay_bell, r0); });
  publish_frame({}, {}, 0, regs, 0);
  scope.join();
  replay.join();
  EXPECT_EQ(FRAME_FEED.scope_frames.size(), 1u);
  EXPECT_EQ(FRAME_FEED.replay_frames.size(), 1u);
  FRAME_FEED.replay_paused = 1;
  const uint32_t s1 = scope_bell.load(), r1 = replay_bell.load();
  publish_frame({}, {}, 0, regs, 0);
  EXPECT_NE(scope_bell.load(), s1);
  EXPECT_EQ(replay_bell.load(), r1);
  EXPECT_EQ(FRAME_FEED.replay_frames.size(), 1u);
  reset_rings();
}

TEST(ReplayThread, TheTraceFollowsTheCapturedFramesFromTheOldestWithItsBase) {
  reset_rings();
  ReplayChip chip;
  std::vector<cpu6502::RegWrite> writes{{10, 4, 0x21}};
  std::array<uint8_t, 25> regs{};
  auto push = [&](int n) {
    for (int i = 0; i < n; ++i) publish_frame({}, writes, 0, regs, 0);
  };
  auto drain = [&] {
    int n = 0;
    while (replay_step(chip) == ReplayTurn::replayed) ++n;
    return n;
  };
  // Closed: nothing is captured or replayed.
  push(5);
  EXPECT_EQ(replay_step(chip), ReplayTurn::closed);
  EXPECT_EQ(lib::replay_trace_span(), (std::pair<uint64_t, uint64_t>{0, 0}));
  // Open: 3,100 frames captured, the first 100 dropped; the trace starts at frame 100.
  FRAME_FEED.signal_path_open = 1;
  push(3'100);
  EXPECT_EQ(FRAME_FEED.replay_frames.drops(), 0u);
  EXPECT_EQ(drain(), 3'100);
  EXPECT_EQ(lib::replay_trace_span(), (std::pair<uint64_t, uint64_t>{100, 3'000}));
  // Five more: the trace stays at 3,000 and its base rises by five.
  push(5);
  EXPECT_EQ(drain(), 5);
  EXPECT_EQ(lib::replay_trace_span(), (std::pair<uint64_t, uint64_t>{105, 3'000}));
  // Paused: the callback captures nothing.
  FRAME_FEED.replay_paused = 1;
  push(5);
  EXPECT_EQ(replay_step(chip), ReplayTurn::idle);
  FRAME_FEED.replay_paused = 0;
  // A new generation empties the trace and starts it at the then-first record.
  clear_frame_rings();
  push(3);
  EXPECT_EQ(drain(), 3);
  EXPECT_EQ(lib::replay_trace_span(), (std::pair<uint64_t, uint64_t>{0, 3}));
  // The trace keeps the newest 3,000 of a long run.
  push(3'010);
  EXPECT_EQ(drain(), 3'010);
  EXPECT_EQ(lib::replay_trace_span(), (std::pair<uint64_t, uint64_t>{13, 3'000}));
  // Falling so far behind that the ring turns frames away restarts the trace after the gap.
  push(int(FRAME_FEED.replay_frames.kCapacity) + 104);
  EXPECT_EQ(drain(), int(FRAME_FEED.replay_frames.kCapacity));
  EXPECT_EQ(lib::replay_trace_span(),
            (std::pair<uint64_t, uint64_t>{3'013 + FRAME_FEED.replay_frames.kCapacity - 3'000, 3'000}));
  reset_rings();
}

TEST(ReplayThread, TheCallbackPublishesOneRecordAFramePlayed) {
  reset_rings();
  auto img = pack3::PlayerImage::from_packed(pack3::testing::looping_song(), 0x0800,
                                             pack3::SourceChoice::embedded);
  ASSERT_TRUE(img) << img.error();
  auto st = new_playback_state(48'000, 2);
  ASSERT_TRUE(st);
  lib::PUBLISHED.pending_image.put(std::make_shared<const pack3::PlayerImage>(std::move(*img)));
  CALLBACK_REQUESTS.restart = 1;
  lib::TRANSPORT_SHARED.transport_state = 1;
  FRAME_FEED.signal_path_open = 1;
  FRAME_FEED.scope_frames_on = 1;
  std::vector<float> buf(960 * 2 * 50);  // one second: 50 frames
  stream_callback(**st, SampleFormat::f32, buf.data(), buf.size(), true, 0.0);
  std::size_t frames = 0;
  bool gated = false;
  for (FrameRecord r; FRAME_FEED.replay_frames.pop(r); ++frames)
    for (int e = 0; e < r.count; ++e)
      if ((r.regval[e] & 0xFF) == 4 && (r.regval[e] & 0x0100)) gated = true;
  EXPECT_NEAR(double(frames), 50.0, 1.0);
  EXPECT_TRUE(gated);
  EXPECT_EQ(FRAME_FEED.scope_frames.size(), FRAME_FEED.scope_frames.kCapacity);  // the scope's ring filled up
  lib::TRANSPORT_SHARED.transport_state = 0;
  lib::PUBLISHED.pending_image.put(std::nullopt);
  st->reset();
  lib::drain_retired_images();
  reset_rings();
}

}  // namespace
}  // namespace engine
