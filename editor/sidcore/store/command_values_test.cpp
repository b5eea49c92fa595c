#include "sidcore/store/command_values.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sidcore/pack3/pack.h"
#include "sidcore/song/song_testing.h"

namespace {

// Voice 1 plays pattern 0 from tick 0, its step 2 holding the command; a speed table of two
// entries; tempo 6 with no swing.
Song command_song(uint8_t kind, uint8_t p1, uint8_t p2) {
  Song s = song_testing::equal_patterns(1, 16);
  for (auto& lane : s.automation) lane.clear();
  s.arrangement[0].push_back(song_testing::clip(0, 0));
  s.params.speed = 6;
  s.params.swing = 0;
  s.speeds = {{0, 0x20}, {0, 0x40}};
  s.cmds[0][2 * 3] = kind, s.cmds[0][2 * 3 + 1] = p1, s.cmds[0][2 * 3 + 2] = p2;
  return s;
}

// A command's values are refused where the player build refuses them, with the build's reason,
// and a command the test passes is one the build plays (the real packer on the song).
TEST(CommandValueRefusal, RefusesWhatThePlayerBuildRefusesWithItsReason) {
  struct Case {
    const char* what;
    uint8_t kind, p1, p2;
    std::optional<std::string> refused;
    // Where the build refuses it too, the words of its sentence (none: the refusal's own).
    std::optional<std::string> build = std::nullopt;
  };
  const std::vector<Case> cases = {
      {"a VIB leg of 0 frames", CMD_VIB, 0x00, 0x20, "a leg of 0 frames (the Vibrato takes 2 to 127)"},
      {"a VIB leg of 1 frame that follows the note", CMD_VIB, 0x81, 0x20,
       "a leg of 1 frame (the Vibrato takes 2 to 127)"},
      {"a VIB leg of 2 frames", CMD_VIB, 0x02, 0x20, std::nullopt},
      {"a following VIB depth of 127", CMD_VIB, 0x84, 0x7F, std::nullopt},
      {"a following VIB depth of 128", CMD_VIB, 0x84, 0x80,
       "a following depth of 128 (the Vibrato takes 0 to 127)"},
      {"a VIB depth of 255 of its own", CMD_VIB, 0x7F, 0xFF, std::nullopt},
      {"FX. kind 4", CMD_FX, 4, 1, "kind 4, and FX. takes kinds 0 to 3 (a vibrato is a VIB)"},
      {"FX. speed-table entry 3 of 2", CMD_FX, 1, 3,
       "speed-table entry 3, and the song's speed table holds 2"},
      {"FX. speed-table entry 2 of 2", CMD_FX, 1, 2, std::nullopt},
      {"RPT that stops the wave program", CMD_RPT, 1, 0,
       "it stops the wave program, and a wave program can't stop",
       "stops the wave program, and a wave program can't stop"},
      {"RPT kind 4", CMD_RPT, 4, 0, "kind 4, and an RPT's is 1 wave, 2 pulse or 3 filter"},
      {"RPT that stops the pulse program", CMD_RPT, 2, 0, std::nullopt},
      {"VOL 16", CMD_VOL, 16, 0, "a volume of 16 (VOL takes 0 to 15)"},
      {"VOL 15", CMD_VOL, 15, 0, std::nullopt},
      {"FLT mode 9", CMD_FLT, 0xF1, 9, "a filter mode of 9 (FLT takes 0 to 8)"},
      {"TMP 16", CMD_TMP, 16, 0, "a tempo of 16 (TMP takes 1 to 15)"},
      {"ADS of any bytes", CMD_ADS, 0xFF, 0xFF, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Song s = command_song(c.kind, c.p1, c.p2);
    EXPECT_EQ(lib::command_value_refusal(s, c.kind, c.p1, c.p2), c.refused);
    pack3::PackOptions options;
    const auto packed = pack3::pack(s, options);
    if (!c.refused) {
      EXPECT_TRUE(packed.has_value()) << "the build plays it: " << packed.error();
      continue;
    }
    if (!packed) {
      EXPECT_NE(packed.error().find(c.build.value_or(*c.refused)), std::string::npos) << packed.error();
    }
  }
}

// A new command starts on the values last given to its kind where the build plays them.
TEST(CommandValueRefusal, ANewCommandStartsOnTheLastValuesTheBuildPlays) {
  const Song s = command_song(CMD_ADS, 0, 0);
  lib::LastCommandValues last{{CMD_VIB, {0x84, 0x40}}, {CMD_FX, {1, 3}}};
  EXPECT_EQ(lib::new_command_values(s, &last, CMD_VIB), (std::pair<uint8_t, uint8_t>{0x84, 0x40}));
  EXPECT_EQ(lib::new_command_values(s, &last, CMD_FX), s.command_defaults(CMD_FX)) << "entry 3 of 2";
  last[CMD_VIB] = {0x84, 0x80};
  EXPECT_EQ(lib::new_command_values(s, &last, CMD_VIB), (std::pair<uint8_t, uint8_t>{0x88, 0x58}))
      << "a following depth of 128";
  EXPECT_EQ(lib::new_command_values(s, nullptr, CMD_RPT), (std::pair<uint8_t, uint8_t>{2, 0}));
}

}  // namespace
