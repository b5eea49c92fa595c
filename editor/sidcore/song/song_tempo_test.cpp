// Tempo words and beats a minute, lane rates under the multispeed rule, and lane queries.
#include <gtest/gtest.h>

#include "sidcore/song/song.h"
#include "sidcore/song/song_data.h"
#include "sidcore/song/song_tempo.h"

namespace {

// Checks the groove and tempo figures, the rule that guards per-lane rates, the lane queries and
// the default test of the export settings. The word helper packs a tempo word by hand, so the
// groove cases need no Params, while curve and table build lanes holding just rows or just data,
// the difference the queries turn on. Where calls must be refused or ignored, the song is copied
// first and compared afterwards, so a stray write fails the test.
uint32_t word(uint16_t swing, uint8_t speed, uint8_t calls = 1) {
  return uint32_t{swing} | uint32_t{speed} << 16 | uint32_t{calls} << 24;
}

Lane curve(uint8_t kind, std::string name = "") {
  Lane l;
  l.rows = {CurveSet{100}};
  l.kind = kind;
  l.name = std::move(name);
  return l;
}

Lane table(std::vector<uint8_t> data) {
  Lane l;
  l.data = std::move(data);
  return l;
}

}  // namespace

TEST(Tempo, GrooveTicksAndBeatsAMinute) {
  EXPECT_DOUBLE_EQ(song::kFramesPerMinute, 60 * 985248.6111111111 / 19656);
  struct Case {
    uint16_t swing;
    uint8_t speed;
    std::vector<uint32_t> ticks;
  };
  for (const Case& c : {
           // A nonzero top hex digit of the swing sets how many steps the groove cycles through,
           // and each step adds its own three bits to the speed. At speed 6, 0x2002 gives 6 + 2
           // and then 6 + 0.
           Case{0x0000, 6, {6}},
           // No swing ($0xxx) adds nothing, as the player plays it, low bits or not.
           Case{0x0005, 6, {6}},
           Case{0x1005, 6, {11}},
           Case{0x2002, 6, {8, 6}},
           Case{0x3000 | 1 | 2 << 3 | 3 << 6, 4, {5, 6, 7}},
           Case{0x7000 | 7 << 9, 2, {2, 2, 2, 9}},  // a count of 7 counts as 4
       })
    EXPECT_EQ(song::groove_ticks(word(c.swing, c.speed)), c.ticks) << std::hex << c.swing;
  EXPECT_NEAR(song::tempo_bpm(word(0, 6), 4.0), 125.31, 0.005);
  EXPECT_DOUBLE_EQ(song::tempo_bpm(word(0, 6), 4.0), song::kFramesPerMinute / 24);
  // The groove of 8 and 6 ticks makes 28 ticks in four steps, and two calls a frame run through
  // them twice as fast.
  EXPECT_DOUBLE_EQ(song::tempo_bpm(word(0x2002, 6, 2), 4.0), 2 * song::kFramesPerMinute / 28);
}

TEST(Tempo, WordFromSettings) {
  Params p;
  p.swing = 0x2012;
  p.speed = 5;
  p.multispeed = 3;
  EXPECT_EQ(song::song_calls_per_frame(p), 3);
  EXPECT_EQ(song::tempo_word(p), 0x03052012u);
  p.multispeed_mode = 1;
  EXPECT_EQ(song::song_calls_per_frame(p), 1);
  p.multispeed_mode = 0;
  p.multispeed = 0;
  EXPECT_EQ(song::song_calls_per_frame(p), 1);
}

TEST(LaneRates, RefusalsAndTheSwitchToPerLaneRates) {
  Song s = Song::new_song();
  EXPECT_EQ(s.set_instr_rate(63, 6, 1).error(), "no lane 6 on instrument 3F");
  EXPECT_EQ(s.set_instr_rate(64, 0, 1).error(), "no lane 0 on instrument 40");
  EXPECT_EQ(s.set_instr_rate(0, 2, 17).error(), "a lane steps 1 to 16 times a frame, not 17");
  ASSERT_TRUE(s.set_instr_rate(5, 1, 4));
  EXPECT_EQ(s.instr_rates[5][0], 4);  // slots 0 and 1 share one byte
  EXPECT_EQ(s.params.multispeed_mode, 1);
  EXPECT_EQ(s.params.voice_rates, (std::array<uint8_t, 3>{1, 1, 1}));
  ASSERT_TRUE(s.set_instr_rate(5, 5, 2));
  EXPECT_EQ(s.instr_rates[5][4], 2);

  Song m = Song::new_song();
  m.params.multispeed = 3;
  // Rates other than 1 would show it if the refused call below reset them.
  m.params.voice_rates = {2, 2, 2};
  EXPECT_TRUE(m.set_instr_rate(0, 3, 0));
  const Song before = m;
  const std::string sentence =
      "the song calls the whole player 3 times a frame (Settings, Multispeed), and a lane's own "
      "rate steps under Instruments: switching would re-time the song";
  EXPECT_EQ(m.set_instr_rate(0, 3, 2).error(), sentence);
  EXPECT_EQ(m.multispeed_refusal(), sentence);
  EXPECT_EQ(m, before);
}

TEST(LaneQueries, LabelsCurvesTargetsAndArpNames) {
  Song s = Song::new_song();
  s.lanes.resize(13);
  s.lanes[12].kind = 0;
  s.lanes[2] = curve(2);
  s.lanes[3] = curve(3, "Sweep");
  s.lanes[4] = curve(4);
  s.lanes[5] = curve(0);
  s.lanes[6] = table({0x41, 0x40});
  s.lanes[7] = table({0x20});
  s.lanes[8] = table({0x11});
  EXPECT_EQ(s.lane_label(12), "Curve 12");
  EXPECT_EQ(s.lane_label(2), "Pulse 2");
  EXPECT_EQ(s.lane_label(3), "Sweep");
  EXPECT_EQ(s.lane_label(4), "Vibrato 4");
  EXPECT_EQ(s.lane_label(13), "");
  EXPECT_EQ(s.vibrato_curves(), std::vector<uint8_t>{4});
  EXPECT_EQ(s.curves_for_slot(2), (std::vector<uint64_t>{2, 5}));

  s.names.resize(2);
  s.instruments[0][5] = 1;
  s.instr_lanes[0] = {0, 6, 0, 7, 0, 0};
  s.instr_lanes[1] = {0, 8, 0, 0, 0, 0};  // instrument 1 is not in use
  // Lane 8 is a table in slot 1 too, but only instrument 1 names it.
  EXPECT_EQ(s.repoint_targets(1), std::vector<uint8_t>{6});
  EXPECT_EQ(s.repoint_targets(2), std::vector<uint8_t>{2});
  EXPECT_EQ(s.repoint_targets(3), (std::vector<uint8_t>{3, 7}));
  // One RPT sits in an automation lane and the other in a pattern cell, so the search must cover
  // both. They name lane 5 for kind 2 and lane 8 for kind 3.
  s.automation[2].push_back({0, CMD_RPT, 2, 5});
  s.cmds[0][0] = CMD_RPT;
  s.cmds[0][1] = 3;
  s.cmds[0][2] = 8;
  EXPECT_EQ(s.repoint_targets(2), (std::vector<uint8_t>{2, 5}));
  EXPECT_EQ(s.repoint_targets(3), (std::vector<uint8_t>{3, 7, 8}));
  EXPECT_TRUE(s.repoint_targets(0).empty());

  // Lanes 13 to 299 become vibrato curves, yet the result holds bytes and so must end at 255.
  s.lanes.resize(300, curve(4));
  EXPECT_EQ(s.vibrato_curves().back(), 255);

  s.name_arpeggio(7, "Cm");
  EXPECT_EQ(s.lanes[7].kind, 5);
  EXPECT_EQ(s.lanes[7].name, "Cm");
  const Song before = s;
  s.name_arpeggio(2, "on a curve");
  s.name_arpeggio(0, "lane 0");
  s.name_arpeggio(400, "past the pool");
  EXPECT_EQ(s, before);
}

TEST(LaneQueries, HasVibrato) {
  Song s = Song::new_song();
  s.instr_vibrato[0] = {8, 0, 0};
  EXPECT_FALSE(s.has_vibrato(0));
  s.instr_vibrato[0] = {8, 3, 0};
  EXPECT_TRUE(s.has_vibrato(0));
  // With the first byte 0 the 3 beside it is ignored, and lane 0 stands for no lane.
  s.instr_vibrato[1] = {0, 3, 0};
  s.instr_lanes[1][4] = 0;
  EXPECT_FALSE(s.has_vibrato(1));
  s.lanes.push_back(table({1}));
  s.instr_lanes[1][4] = static_cast<uint16_t>(s.lanes.size() - 1);
  EXPECT_TRUE(s.has_vibrato(1));
}

TEST(AudioExport, DefaultTest) {
  AudioExport a;
  EXPECT_TRUE(song::audio_export_is_default(a));
  a.rate = 48000;
  EXPECT_FALSE(song::audio_export_is_default(a));
  // Starting again from the defaults leaves the tempo as the one changed field.
  a = {};
  a.bpm = 120.0f;
  EXPECT_FALSE(song::audio_export_is_default(a));
}
