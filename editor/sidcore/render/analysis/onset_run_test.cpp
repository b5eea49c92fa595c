// The onset run on the real packer, assembler, player, CPU and chip: small songs written into the
// default song's patterns, packed as the editor packs them. The expected delays come from the
// player's own gate writes and the chip's envelope timing: the default instrument's hard restart
// sets a slow decay just before the gate falls, so the envelope's 15-bit rate counter has passed
// the fast attack period and must wrap (32,768 cycles, the chip's ADSR delay) before the attack
// at rate 0 (one step in 9 cycles) lifts the level; the unmeasured-song estimate of 33.86 ms a
// frame-rate song rests on the same delay.
#include "sidcore/render/analysis/onset_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "sidcore/render/analysis/analysis_testing.h"
#include "sidcore/render/export_plan.h"

namespace onsets {
namespace {

constexpr double kMsPerCycle = 1000.0 / engine::kClockHz;
constexpr uint32_t kAdsrWrap = 32'768;

using analysis_testing::default_song;
using analysis_testing::put_note;

// Voice 2 plays a pattern of its own, as long as voice 1's.
void give_voice_2(Song& s, std::initializer_list<std::pair<std::size_t, uint8_t>> notes) {
  s.pool.push_back(std::vector<uint8_t>(s.pool[0].size(), 0));
  s.cmds.push_back(s.cmds[0]);
  ClipInst c = s.arrangement[0][0];
  c.seq = uint32_t(s.pool.size() - 1);
  s.arrangement[1] = {c};
  for (auto [step, note] : notes) put_note(s, s.pool.size() - 1, step, note);
}

engine::ImageRef image_of(const Song& s) {
  auto image = render::image_for_song(s);
  EXPECT_TRUE(image) << (image ? "" : image.error());
  return image ? std::move(*image) : nullptr;
}

// From the real player alone: per (tick, voice) the cycle offset, within the tick's frame, of
// the voice's gate rising in that frame.
std::map<std::pair<uint32_t, uint8_t>, uint32_t> gate_rises(const engine::ImageRef& image, uint32_t end_tick) {
  std::map<std::pair<uint32_t, uint8_t>, uint32_t> out;
  auto p = engine::LivePlayer::for_image(image);
  EXPECT_TRUE(p);
  if (!p) return out;
  (*p)->restart();
  std::array<uint8_t, 3> control{};
  for (uint32_t f = 0; f < end_tick * 6 + 12; ++f) {
    (*p)->play_frame();
    std::optional<uint32_t> tick;
    for (auto [call, t] : (*p)->step_marks()) tick = t;
    for (const auto& w : (*p)->writes()) {
      if (w.reg > 20 || w.reg % 7 != 4) continue;
      const uint8_t v = w.reg / 7;
      if (tick && (w.value & 1) && !(control[v] & 1))
        out.emplace(std::pair{*tick, v}, uint32_t(w.cycle - (*p)->frame_start()));
      control[v] = w.value;
    }
  }
  return out;
}

TEST(OnsetRun, NotesOnTheBeatAreMeasuredAtTheChipsEnvelopeDelayAfterTheirGate) {
  Song s = default_song();
  ASSERT_EQ(s.params.beat_ticks, 4);
  ASSERT_EQ(s.end_tick(), 16u);
  put_note(s, 0, 0, 49);
  put_note(s, 0, 4, 53);
  put_note(s, 0, 6, 56);  // off the beat: it ends the window of tick 4 and opens none
  put_note(s, 0, 8, 49);
  put_note(s, 0, 12, 61);
  give_voice_2(s, {{0, 37}, {8, 44}, {10, 40}});
  const engine::ImageRef image = image_of(s);
  ASSERT_TRUE(image);
  const auto gates = gate_rises(image, 16);

  struct Case {
    uint8_t beat_ticks;
    std::vector<std::pair<uint32_t, uint8_t>> notes;  // (tick, voice) in record order
  };
  const Case cases[] = {
      {4, {{0, 0}, {0, 1}, {4, 0}, {8, 0}, {8, 1}, {12, 0}}},
      {0, {{0, 0}, {0, 1}, {4, 0}, {6, 0}, {8, 0}, {8, 1}, {10, 1}, {12, 0}}},  // every note a beat
      {8, {{0, 0}, {0, 1}, {8, 0}, {8, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.beat_ticks));
    auto run = onset_run(image, 2, c.beat_ticks, 16, {});
    ASSERT_TRUE(run) << run.error();
    ASSERT_EQ(run->size(), c.notes.size());
    const uint8_t notes_v1[16] = {49, 0, 0, 0, 53, 0, 56, 0, 49, 0, 0, 0, 61};
    const uint8_t notes_v2[16] = {37, 0, 0, 0, 0, 0, 0, 0, 44, 0, 40};
    for (std::size_t i = 0; i < run->size(); ++i) {
      const OnsetRecord& r = (*run)[i];
      SCOPED_TRACE(r.tick);
      EXPECT_EQ(std::pair(r.tick, r.voice), c.notes[i]);
      EXPECT_EQ(r.note, r.voice == 0 ? notes_v1[r.tick] : notes_v2[r.tick]);
      EXPECT_EQ(r.instrument, 0);
      ASSERT_EQ(r.present, 1);
      ASSERT_TRUE(gates.count({r.tick, r.voice}));
      const double due = double(gates.at({r.tick, r.voice}) + kAdsrWrap) * kMsPerCycle;
      // No earlier than the envelope can move; within the attack's first tenth (26 steps of 9
      // cycles) and a sample step or two after.
      EXPECT_GE(r.delay, due - 0.05);
      EXPECT_LE(r.delay, due + 0.5);
      EXPECT_NEAR(r.delay, 33.85861, 0.75) << "the estimate for a song of one call a frame";
      EXPECT_GT(r.peak, 0.1f);
    }
  }
}

TEST(OnsetRun, PastTheOrderListsEndTheVoicesWrapToTheirLoop) {
  // Voice 1 plays its clip twice (32 ticks), voice 2 one clip with notes at 0 and 8 (the packer
  // fills its order list to 32 with rest). Run to tick 48, both order lists wrap to their loop at
  // tick 0, as the player does: their first notes come again at 32 and 40.
  Song s = default_song();
  put_note(s, 0, 0, 49);
  ClipInst again = s.arrangement[0][0];
  again.start = 16;
  s.arrangement[0].push_back(again);
  give_voice_2(s, {{0, 37}, {8, 44}});
  ASSERT_EQ(s.end_tick(), 32u);
  const engine::ImageRef image = image_of(s);
  ASSERT_TRUE(image);
  auto p = engine::LivePlayer::for_image(image);
  ASSERT_TRUE(p);
  const auto expected = expected_onsets(**p, 48);
  ASSERT_TRUE(expected) << expected.error();
  const auto gates = gate_rises(image, 48);
  for (uint8_t v = 0; v < 2; ++v) {
    std::vector<uint32_t> notes, gated;
    for (uint32_t t = 0; t < (*expected)[v].size(); ++t)
      if ((*expected)[v][t]) notes.push_back(t);
    for (const auto& [key, offset] : gates)
      if (key.second == v && key.first < 48) gated.push_back(key.first);
    EXPECT_EQ(notes, v == 0 ? (std::vector<uint32_t>{0, 16, 32}) : (std::vector<uint32_t>{0, 8, 32, 40}));
    EXPECT_EQ(notes, gated) << "the notes the player gates";
  }
  EXPECT_EQ((*expected)[1][40]->note, 44);
  auto run = onset_run(image, 2, 4, 48, {});
  ASSERT_TRUE(run) << run.error();
  std::vector<std::pair<uint32_t, uint8_t>> got;
  for (const OnsetRecord& r : *run) got.emplace_back(r.tick, r.voice);
  EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint8_t>>{{0, 0}, {0, 1}, {8, 1}, {16, 0}, {32, 0}, {32, 1}, {40, 1}}));
  for (const OnsetRecord& r : *run) EXPECT_EQ(r.present, 1) << r.tick;
}

TEST(OnsetRun, TheMediansPerVoiceSet) {
  Song s = default_song();
  put_note(s, 0, 0, 49);
  put_note(s, 0, 4, 53);
  put_note(s, 0, 8, 49);
  give_voice_2(s, {{4, 37}, {12, 44}});
  const engine::ImageRef image = image_of(s);
  ASSERT_TRUE(image);
  const auto gates = gate_rises(image, 16);
  auto due = [&](uint32_t tick, uint8_t voice) { return double(gates.at({tick, voice}) + kAdsrWrap) * kMsPerCycle; };
  auto table = measure_onsets(image, 2, 4, 4, 16, {});
  ASSERT_TRUE(table) << table.error();
  const OnsetTable& t = *table;
  EXPECT_FALSE(t[0]) << "no voices";
  EXPECT_FALSE(t[4]) << "voice 3 plays nothing";
  ASSERT_TRUE(t[1] && t[2] && t[3] && t[5] && t[7]);
  // Voice 1: beats 0, 4, 8: the middle one. Voice 2: beats 4 and 12: their mean.
  std::array<double, 3> v1{due(0, 0), due(4, 0), due(8, 0)};
  std::sort(v1.begin(), v1.end());
  EXPECT_NEAR(*t[1], v1[1], 0.5);
  EXPECT_NEAR(*t[2], (due(4, 1) + due(12, 1)) / 2, 0.5);
  EXPECT_EQ(t[5], t[1]) << "voice 3 adds no beat";
  EXPECT_EQ(t[3], t[7]);
  EXPECT_EQ(t[6], t[2]);
  // Voices 1 and 2: four beats (0, 4, 8, 12), beat 4 the earlier of the two voices.
  EXPECT_GT(*t[3], 33.0);
  EXPECT_LT(*t[3], 34.6);
}

TEST(OnsetRun, CancelAndRefusals) {
  Song s = default_song();
  put_note(s, 0, 0, 49);
  const engine::ImageRef image = image_of(s);
  ASSERT_TRUE(image);
  int asked = 0;
  auto stopped = onset_run(image, 2, 4, 16, [&] { return ++asked == 3; });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "stopped");
  EXPECT_EQ(asked, 3) << "asked before every frame";
  // No image at all: the live player's refusal, not a crash.
  auto none = measure_onsets(nullptr, 2, 4, 4, 16, {});
  ASSERT_FALSE(none);
  EXPECT_FALSE(none.error().empty());
  // A song with no notes on any beat: a table without medians.
  auto empty = measure_onsets(image_of(default_song()), 1, 4, 4, 16, {});
  ASSERT_TRUE(empty) << empty.error();
  for (const auto& m : *empty) EXPECT_FALSE(m);
}

TEST(OnsetRun, BeatDelayMedian) {
  auto rec = [](uint32_t tick, uint8_t voice, float delay, uint8_t present = 1) {
    OnsetRecord r;
    r.tick = tick, r.voice = voice, r.delay = delay, r.present = present;
    return r;
  };
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    std::vector<OnsetRecord> records;
    uint8_t mask;
    std::optional<double> median;
  };
  const Case cases[] = {
      {"four beats: the mean of the middle two", {rec(0, 0, 10), rec(4, 0, 30), rec(8, 0, 20), rec(12, 0, 40)}, 1, 25},
      {"an odd count: the middle one", {rec(0, 0, 10), rec(4, 0, 30), rec(8, 0, 20)}, 1, 20},
      {"one beat of two voices: the smaller", {rec(0, 0, 30), rec(0, 1, 12)}, 3, 12},
      {"a voice outside the mask is left out", {rec(0, 0, 30), rec(0, 1, 12)}, 1, 30},
      {"records not present are left out", {rec(0, 0, 30, 0), rec(4, 0, 8)}, 1, 8},
      {"a NaN never wins a beat", {rec(0, 0, nan), rec(0, 1, 14)}, 3, 14},
      {"no beats", {rec(0, 2, 5)}, 3, std::nullopt},
      {"nothing at all", {}, 7, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(beat_delay_median(c.records, c.mask), c.median) << c.what;
}

}  // namespace
}  // namespace onsets
