// Global lane events on songs whose first voice plays nothing at their tick: the real main pass,
// the player assembled from its source and run on the 6502, the chip registers read from the
// writes of each frame, on the live image and on the export's compact layout.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sidcore/m6502/cpu6502.h"
#include "sidcore/pack3/image/image.h"
#include "sidcore/pack3/pass/collect.h"
#include "sidcore/pack3/pass/pass.h"
#include "sidcore/pack3/psid/layout.h"
#include "sidcore/song/song_testing.h"

namespace pack3 {
namespace {

using song_testing::clip;

constexpr uint32_t kSteps = 32;

// One 32-step pattern striking notes 30, 42 and 54 on steps 0, 8 and 16, placed at tick 0 on
// each voice in `on`; tempo 6, no swing, no locator loop.
Song song_on(std::initializer_list<std::size_t> on) {
  Song s = song_testing::song_with_patterns({kSteps});
  s.loop_on = false;
  s.params.speed = 6;
  s.params.swing = 0;
  for (auto [step, note] : {std::pair{0u, 30}, {8u, 42}, {16u, 54}}) s.pool[0][step * STEP_BYTES] = note;
  for (std::size_t v : on) s.arrangement[v] = {clip(0, 0, kSteps)};
  return s;
}

// Every SID write of each frame, init's writes counted in frame 0.
using Frames = std::vector<std::vector<cpu6502::RegWrite>>;

Frames run(const std::vector<uint8_t>& memory, uint16_t init, uint16_t play, int frames) {
  auto mem = std::make_unique<cpu6502::CpuMemory>();
  std::copy(memory.begin(), memory.end(), mem->ram.begin());
  cpu6502::Cpu6502 cpu;
  Frames out;
  EXPECT_TRUE(cpu.run_call(*mem, init));
  for (int f = 0; f < frames; ++f) {
    EXPECT_TRUE(cpu.run_call(*mem, play)) << "frame " << f;
    out.push_back(mem->log);
    mem->log.clear();
  }
  return out;
}

PlayerImage live_image(const Song& s) {
  auto img = PlayerImage::build_quiet(s, PackOptions::for_song(s), 0x0800, default_main_pass(),
                                      SourceChoice::embedded);
  if (!img) ADD_FAILURE() << img.error();
  return img ? std::move(*img) : PlayerImage{};
}

// The live image, then the compact export's layout (the PSID file's data), each run `frames` frames.
std::vector<Frames> runs(const Song& s, int frames) {
  std::vector<Frames> out;
  const PlayerImage img = live_image(s);
  out.push_back(
      run(img.memory, img.symbols.get("init").value_or(0), img.symbols.get("play").value_or(0), frames));
  auto layout = export_::compact_layout(s, {std::nullopt, 0, std::nullopt, true});
  if (!layout) {
    ADD_FAILURE() << layout.error();
    return out;
  }
  std::vector<uint8_t> memory(65536, 0);
  const uint16_t load = static_cast<uint16_t>(layout->data[0] | layout->data[1] << 8);
  std::copy(layout->data.begin() + 2, layout->data.end(), memory.begin() + load);
  out.push_back(run(memory, layout->init, layout->play, frames));
  return out;
}

// The register's value after frame `f` (none before its first write).
std::optional<uint8_t> reg_after(const Frames& fr, uint8_t reg, std::size_t f) {
  std::optional<uint8_t> v;
  for (std::size_t i = 0; i <= f && i < fr.size(); ++i)
    for (const cpu6502::RegWrite& w : fr[i])
      if (w.reg == reg) v = w.value;
  return v;
}

// The frames at which the voice's frequency (high byte) takes a new value.
std::vector<std::size_t> pitch_changes(const Frames& fr, std::size_t voice) {
  std::vector<std::size_t> out;
  std::optional<uint8_t> last;
  for (std::size_t f = 0; f < fr.size(); ++f)
    for (const cpu6502::RegWrite& w : fr[f])
      if (w.reg == voice * 7 + 1 && w.value != last) {
        if (last) out.push_back(f);
        last = w.value;
      }
  return out;
}

// A global VOL, FLT or CTO on tick 2 reaches the chip when voice 1 holds no clip, whichever
// other voice plays there: $d418's volume is p1, FLT's p1 is $d417 and its pass band $d418's
// high nibble, CTO's p1 the cutoff's high byte $d416.
TEST(GlobalLane, FilterAndVolumeEventsSoundWhenVoiceOneIsEmpty) {
  struct Case {
    const char* name;
    std::size_t voice;  // the one voice that plays
    LaneEvent event;
    uint8_t reg, mask, want;
  } cases[] = {
      {"VOL 05, voice 2 alone", 1, {2, CMD_VOL, 0x05, 0}, 0x18, 0x0F, 0x05},
      {"VOL 05, voice 3 alone", 2, {2, CMD_VOL, 0x05, 0}, 0x18, 0x0F, 0x05},
      {"FLT F1 01: resonance and routing", 1, {2, CMD_FLT, 0xF1, 0x01}, 0x17, 0xFF, 0xF1},
      {"FLT F1 01: the low pass", 1, {2, CMD_FLT, 0xF1, 0x01}, 0x18, 0x70, 0x10},
      {"CTO 80", 2, {2, CMD_CTO, 0x80, 0}, 0x16, 0xFF, 0x80},
  };
  for (const Case& c : cases) {
    Song s = song_on({c.voice});
    s.automation[3] = {c.event};
    const std::vector<Frames> heard = runs(s, 40);
    for (std::size_t i = 0; i < heard.size(); ++i) {
      const char* where = i == 0 ? "live image" : "export";
      const auto before = reg_after(heard[i], c.reg, 6);  // tick 1
      const auto after = reg_after(heard[i], c.reg, 39);  // tick 6
      ASSERT_TRUE(after) << c.name << ", " << where;
      EXPECT_EQ(*after & c.mask, c.want) << c.name << ", " << where;
      EXPECT_NE(before.value_or(0) & c.mask, c.want) << c.name << ", " << where << ": set before its tick";
    }
  }
}

// A global TMP 03 on tick 2 with voice 1 empty: voice 2's notes on steps 8 and 16 start 8 ticks
// of 3 frames apart, not 8 of the song's 6.
TEST(GlobalLane, ATempoEventSoundsWhenVoiceOneIsEmpty) {
  Song s = song_on({1});
  s.automation[3] = {{2, CMD_TMP, 3, 0}};
  for (const Frames& fr : runs(s, 120)) {
    const std::vector<std::size_t> at = pitch_changes(fr, 1);
    ASSERT_GE(at.size(), 2u);
    EXPECT_EQ(at[1] - at[0], 8u * 3u);
  }
  s.automation[3].clear();
  const std::vector<std::size_t> at = pitch_changes(runs(s, 120).front(), 1);
  ASSERT_GE(at.size(), 2u);
  EXPECT_EQ(at[1] - at[0], 8u * 6u);  // the control: the song's own tempo
}

// Where the global event lands, the song packs as with the event on that voice's own lane: on
// voice 1 while it plays and has room, as before; on the least loaded voice that plays where
// voice 1 has two commands; on a voice that plays where voice 1 has nothing.
TEST(GlobalLane, AGlobalEventPlaysAsTheOwnLaneEventOfTheVoiceThatTakesIt) {
  struct Case {
    const char* name;
    Song song;
    std::size_t takes;
  };
  auto full_first = [] {
    Song s = song_on({0, 1, 2});
    s.cmds[0][2 * CMD_BYTES] = CMD_ADS;  // a cell on tick 2 of every voice
    s.cmds[0][2 * CMD_BYTES + 1] = 0x29;
    s.automation[0] = {{2, CMD_VIB, 0x04, 0x20}};
    s.automation[1] = {{2, CMD_FX, 0, 0}};  // voice 2 holds two there as well
    return s;
  };
  auto offset_first = [] {
    Song s = song_on({1});
    s.arrangement[0] = {clip(40, 0, 8)};  // voice 1 plays from tick 40 on only: a gap at tick 2
    return s;
  };
  Case cases[] = {
      {"voice 1 plays", song_on({0, 1}), 0},         {"voice 1 full", full_first(), 2},
      {"voice 1 rests in a gap", offset_first(), 0}, {"voice 1 empty", song_on({1}), 1},
      {"voice 1 and 2 empty", song_on({2}), 2},
  };
  for (Case& c : cases) {
    const LaneEvent vol{2, CMD_VOL, 0x05, 0};
    Song global = c.song;
    global.automation[3].push_back(vol);
    Song own = c.song;
    own.automation[c.takes].push_back(vol);
    const PlayerImage a = live_image(global), b = live_image(own);
    EXPECT_TRUE(a.memory == b.memory) << c.name << ": the live images differ";
    auto pa = export_::compact_layout(global, {std::nullopt, 0, std::nullopt, true});
    auto pb = export_::compact_layout(own, {std::nullopt, 0, std::nullopt, true});
    ASSERT_TRUE(pa && pb) << c.name;
    EXPECT_TRUE(pa->data == pb->data) << c.name << ": the exports differ";
    EXPECT_TRUE(a.packed.unplayed_lane_events.empty()) << c.name;
  }
}

// An event past where every voice's timeline ends is dropped as before, and the packed song
// names it; one on a voice's own lane past that voice's end as well. A global event that voice
// 1 has no room for, where no other voice plays, is named too.
TEST(GlobalLane, EventsNoVoicePlaysAreNamed) {
  Song s = song_on({1});
  s.automation[3] = {{40, CMD_VOL, 0x05, 0}, {2, CMD_TMP, 3, 0}};
  s.automation[2] = {{5, CMD_VOL, 0x07, 0}};
  auto p = main_pass(s, PackOptions::for_song(s), nullptr);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->unplayed_lane_events, (std::vector<UnplayedLaneEvent>{{2, CMD_VOL, 5}, {3, CMD_VOL, 40}}));
  EXPECT_NE(
      p->stats_report.find("2 of 3 automation lane events land outside the arrangement and were dropped"),
      std::string::npos)
      << p->stats_report;
  const Frames fr = runs(s, 60).front();
  EXPECT_EQ(reg_after(fr, 0x18, 59).value_or(0) & 0x0F, 0x0F);

  Song full = song_on({0});
  full.cmds[0][2 * CMD_BYTES] = CMD_ADS;
  full.automation[0] = {{2, CMD_VIB, 0x04, 0x20}};
  full.automation[3] = {{2, CMD_VOL, 0x05, 0}};
  auto q = main_pass(full, PackOptions::for_song(full), nullptr);
  ASSERT_TRUE(q) << q.error();
  EXPECT_EQ(q->unplayed_lane_events, (std::vector<UnplayedLaneEvent>{{3, CMD_VOL, 2}}));
}

// The placing alone: with voice 1's timeline ended, a global event goes to the least loaded
// voice that plays on; one that only voice 1 may play stays there; with no voice playing it
// goes where it did with every voice playing on.
TEST(GlobalLane, PlacingSkipsVoicesWhoseTimelineEnded) {
  const ClipTicks none;
  struct Case {
    const char* name;
    LaneEvent event;
    VoiceEnds ends;
    std::array<std::size_t, 3> load;  // lane cells at the tick on each voice
    uint8_t voice;
  } cases[] = {
      {"voice 1 ended", {10, CMD_VOL, 5, 0}, {1, 32, 32}, {0, 0, 0}, 1},
      {"voice 1 ended, voice 2 busier", {10, CMD_TMP, 3, 0}, {1, 32, 32}, {0, 1, 0}, 2},
      {"voice 1 ended, voice 3 ended", {10, CMD_FLT, 0xF1, 1}, {1, 32, 1}, {0, 1, 0}, 1},
      {"voice 1 ends at the tick", {10, CMD_CTO, 0x80, 0}, {10, 1, 11}, {0, 0, 0}, 2},
      {"voice 1 plays on, full", {10, CMD_VOL, 5, 0}, {32, 1, 32}, {2, 0, 1}, 2},
      {"only voice 1 may play it", {10, CMD_MRK, 1, 0}, {1, 32, 32}, {0, 0, 0}, 0},
      {"no voice plays", {10, CMD_VOL, 5, 0}, {1, 1, 1}, {0, 0, 0}, 0},
      {"no voice plays, voice 1 full", {10, CMD_VOL, 5, 0}, {1, 1, 1}, {2, 1, 0}, 2},
  };
  for (const Case& c : cases) {
    LaneCells l;
    for (std::size_t v = 0; v < 3; ++v)
      if (c.load[v]) l[v][10].assign(c.load[v], PatternCommand{CMD_FX, 0, 0});
    auto v = place_global_event(c.event, l, none, c.ends);
    ASSERT_TRUE(v) << c.name << ": " << v.error();
    EXPECT_EQ(*v, c.voice) << c.name;
    EXPECT_EQ(l[*v][10].front().kind, c.event.kind) << c.name;
  }
}

}  // namespace
}  // namespace pack3
