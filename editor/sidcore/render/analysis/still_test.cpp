// The held-note run on the real packer, player, CPU and chip: the default song's first
// instrument held on C-4.
#include <gtest/gtest.h>

#include <atomic>

#include "sidcore/files/default_song.h"
#include "sidcore/render/analysis/still.h"

namespace still {
namespace {

Song default_song() {
  auto save = files::default_save_file();
  EXPECT_TRUE(save) << (save ? "" : save.error());
  return Song::from_save(save ? std::move(*save) : SaveFile{});
}

StillRun held(std::optional<uint32_t> hold, uint64_t voice = 0) {
  const std::atomic<bool> go{false};
  auto r = run(default_song(), "", 0, 49, hold, voice, go);
  if (auto* s = std::get_if<std::string>(&r)) ADD_FAILURE() << *s;
  return std::holds_alternative<StillRun>(r) ? std::get<StillRun>(std::move(r)) : StillRun{};
}

TEST(Still, ASustainedNoteHoldsItsSustainLevelUntilTheGateFalls) {
  const Song song = default_song();
  const uint32_t speed = song.params.speed;
  const StillRun r = held(4);
  ASSERT_FALSE(r.frames.empty());
  EXPECT_EQ(r.frames.size(), r.chip.size());
  EXPECT_EQ(r.frames.size(), r.lanes.size());
  EXPECT_FALSE(r.auto_hold);
  EXPECT_EQ(r.hold, 4u);
  // The note's step is the third: it begins after two steps of `speed` frames.
  EXPECT_EQ(r.note_frame, 2u * speed);
  EXPECT_GE(r.lanes[r.note_frame].step, 3u);
  ASSERT_TRUE(r.gate_on_frame);
  ASSERT_TRUE(r.gate_off_frame);
  EXPECT_GE(*r.gate_on_frame, r.note_frame);
  EXPECT_LE(*r.gate_on_frame, r.note_frame + 2);
  // The gate falls at the note-off step, hold steps later (a frame later when it falls mid-frame).
  EXPECT_GE(*r.gate_off_frame, r.note_frame + 4 * speed - 2);
  EXPECT_LE(*r.gate_off_frame, r.note_frame + 4 * speed + 1);
  // The held frame before the gate falls: the envelope in decay-sustain, at the sustain level.
  const ChipPoint& p = r.chip[*r.gate_off_frame - 2][0][127];
  EXPECT_EQ(p.control & 1, 1);
  EXPECT_EQ(p.envelope_state, 1);
  EXPECT_EQ(p.envelope, p.sustain);
  // The run ends on the fourth frame with the gate off and the envelope at 0.
  for (std::size_t k = r.frames.size() - 4; k < r.frames.size(); ++k) {
    EXPECT_EQ(r.lanes[k].gate, 0);
    EXPECT_EQ(r.chip[k][0][127].envelope, 0);
  }
  // Sound at 44,100 Hz, less the first 37 samples, with a peak pair every 64.
  ASSERT_FALSE(r.audio.empty());
  EXPECT_EQ(r.audio_peaks.size(), (r.audio.size() + 63) / 64);
  const auto [lo, hi] = *r.audio_range(0, double(r.frames.size()) * 19'656);
  EXPECT_LT(lo, hi);
}

TEST(Still, HoldAndVoiceLimitsAndTheAutoHold) {
  const StillRun none = held(0, 5);
  EXPECT_EQ(none.hold, 1u);
  EXPECT_EQ(none.voice, 2u);
  EXPECT_TRUE(none.gate_on_frame);
  EXPECT_EQ(held(200).hold, 64u);
  const StillRun found = held(std::nullopt);
  EXPECT_TRUE(found.auto_hold);
  EXPECT_GE(found.hold, 1u);
  EXPECT_LE(found.hold, 64u);
  const std::atomic<bool> stop{true};
  auto stopped = run(default_song(), "", 0, 49, 4, 0, stop);
  ASSERT_TRUE(std::holds_alternative<std::string>(stopped));
  EXPECT_EQ(std::get<std::string>(stopped), "the run was stopped");
}

TEST(Still, SpansTracesWritesAndAudioRanges) {
  StillRun r;
  r.frames.resize(3);
  r.chip.resize(3);
  r.lanes.resize(3);
  r.note_frame = 1;
  for (std::size_t f = 0; f < 3; ++f)
    for (uint32_t j = 0; j < 128; ++j) r.chip[f][1][j].accumulator = uint32_t(f * 1000 + j);
  r.frames[1].count = 2;
  r.frames[1].regval[0] = 4 | (0x41 << 8);
  r.frames[1].cycle[0] = 10;
  r.frames[1].regval[1] = 1 | (0x20 << 8);
  r.frames[1].cycle[1] = 300;
  EXPECT_EQ(r.view_span(), (std::pair<uint64_t, float>{0, 3.0f}));
  StillRun late;
  late.note_frame = 5;
  late.frames.resize(1);
  EXPECT_EQ(late.view_span(), (std::pair<uint64_t, float>{2, 1.0f}));

  EXPECT_EQ(r.voice_trace(0, 3, 1, 0).size(), 3u * 128);
  const auto one = r.voice_trace(1, 5, 1, 200);
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[0].accumulator, 1000u);
  EXPECT_EQ(one[1].accumulator, 2000u);
  EXPECT_TRUE(r.voice_trace(0, 3, 3, 1).empty());

  EXPECT_EQ(r.writes(0, 3), (std::vector<Write>{{19'656 + 10, 4, 0x41}, {19'656 + 300, 1, 0x20}}));
  EXPECT_TRUE(r.writes(3, 2).empty());

  for (int i = 0; i < 200; ++i) r.audio.push_back(int16_t(i - 100));
  for (std::size_t i = 0; i < r.audio.size(); i += 64) {
    const auto e = std::min<std::size_t>(i + 64, r.audio.size());
    r.audio_peaks.push_back({r.audio[i], r.audio[e - 1]});
  }
  // A span shorter than a sample gives that sample; samples 10 to 149 from a wide span.
  EXPECT_EQ(r.audio_range(10 * kClockHz / kRate + 1, 10 * kClockHz / kRate + 2),
            (std::pair<int16_t, int16_t>{-90, -90}));
  EXPECT_EQ(r.audio_range(10.5 * kClockHz / kRate, 150.5 * kClockHz / kRate),
            (std::pair<int16_t, int16_t>{-90, 49}));
  EXPECT_FALSE(r.audio_range(300 * kClockHz / kRate, 400 * kClockHz / kRate));
}

TEST(Still, FrameRecordsKeepTheFirst64WritesAtTheirCycles) {
  std::vector<engine::RegWrite> log;
  log.push_back({990, 4, 0x41});        // before the frame's start: offset 0
  log.push_back({1000 + 70'000, 1, 9});  // past 65,535 cycles in: 65,535
  log.push_back({1500, 30, 1});          // not a chip register
  for (uint8_t k = 0; k < 68; ++k) log.push_back({uint64_t(2000 + k), uint8_t(k % 25), k});
  std::array<uint8_t, 25> regs{};
  regs[24] = 15;
  const engine::FrameRecord r = frame_record(log, 1000, regs);
  EXPECT_EQ(r.count, 64);
  EXPECT_EQ(r.left_out, 70 - 64);
  EXPECT_EQ(r.reg(0), 4);
  EXPECT_EQ(r.value(0), 0x41);
  EXPECT_EQ(r.cycle[0], 0);
  EXPECT_EQ(r.cycle[1], 65'535);
  EXPECT_EQ(r.reg(2), 0);
  EXPECT_EQ(r.cycle[2], 1000);
  EXPECT_EQ(r.value(63), 61);
  EXPECT_EQ(r.regs, regs);
}

TEST(Still, TheFirst37SamplesGoAndPeaksCover64Each) {
  StillRun few;
  few.audio.assign(30, 5);
  finish_audio(few);
  EXPECT_TRUE(few.audio.empty());
  EXPECT_TRUE(few.audio_peaks.empty());
  StillRun r;
  for (int i = 0; i < 37 + 130; ++i) r.audio.push_back(int16_t(i % 64 == 7 ? 900 : -i));
  finish_audio(r);
  ASSERT_EQ(r.audio.size(), 130u);
  EXPECT_EQ(r.audio[0], -37);
  ASSERT_EQ(r.audio_peaks.size(), 3u);
  EXPECT_EQ(r.audio_peaks[0], (std::pair<int16_t, int16_t>{-100, 900}));  // sample 71 is 900
  EXPECT_EQ(r.audio_peaks[2], (std::pair<int16_t, int16_t>{-166, -165}));
}

}  // namespace
}  // namespace still
