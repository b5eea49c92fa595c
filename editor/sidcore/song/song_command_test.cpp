// Command operand ranges, acceptance, defaults and availability for all 17 kinds.
#include <gtest/gtest.h>

#include "sidcore/song/song.h"

namespace {

using Range = std::pair<uint8_t, uint8_t>;

// Differs from lane 3 of command_song only in its kind, 4 against 2. Both have one row, so the
// tests that accept one and refuse the other depend on kind alone.
Lane vib_curve() {
  Lane l;
  l.rows = {CurveSet{0}};
  l.kind = 4;
  return l;
}

// Lanes: 0 empty, 1 a three-step table, 2 a vibrato curve, 3 a pulse curve, 4 an arpeggio that
// instrument 0 plays; a speed table of two entries.
Song command_song() {
  Song s = Song::new_song();
  s.lanes.assign(5, Lane{});
  s.lanes[1].data = {1, 2, 3};
  s.lanes[2] = vib_curve();
  s.lanes[3].rows = {CurveSet{0}};
  s.lanes[3].kind = 2;
  s.lanes[4].data = {0, 4, 7};
  s.lanes[4].end = 2;
  // Drops any links new_song made, so the one set below is the only link from an instrument to a
  // lane. The ARP default of 4 and the refusal of ARP 1 both rely on that.
  s.instr_lanes = {};
  s.instruments[0][5] = 0xF8;
  s.instr_lanes[0][5] = 4;
  // Two entries make the FX p2 range 1 to 2.
  s.speeds = {{0, 1}, {0, 2}};
  return s;
}

}  // namespace

TEST(CommandRange, EveryKind) {
  // The kinds below are plain numbers, so a renumbered CMD constant shows up as a wrong range. 17
  // and 255 match no command and check the open default.
  const Song s = command_song();
  struct Case {
    uint8_t kind;
    Range p1, p2;
  };
  const Range any{0, 255};
  for (const Case& c : {Case{0, any, any}, Case{1, {1, 15}, any}, Case{2, {0, 15}, any},
                        Case{3, any, {0, 8}}, Case{4, any, any}, Case{5, any, any},
                        Case{6, any, any}, Case{7, any, any}, Case{8, {0, 4}, any},
                        Case{9, any, any}, Case{10, any, any}, Case{11, {0, 3}, {1, 2}},
                        Case{12, {1, 3}, {0, 4}}, Case{13, {0, 15}, any}, Case{14, any, any},
                        Case{15, any, any}, Case{16, {0, 4}, any}, Case{17, any, any},
                        Case{255, any, any}}) {
    // The p1 passed is 1, the table lane without rows, which is why kind 8 expects an open p2 in
    // the list above.
    EXPECT_EQ(s.command_range(c.kind, 0, 1), c.p1) << int(c.kind);
    EXPECT_EQ(s.command_range(c.kind, 1, 1), c.p2) << int(c.kind);
    // Selectors other than 0 and 1 are unbounded for each kind, even those with narrow operands.
    EXPECT_EQ(s.command_range(c.kind, 2, 1), any) << int(c.kind);
  }
  // VBC's p2 is an entry row of the curve p1 names: lane 1 is a table, so no curve bounds it.
  EXPECT_EQ(s.command_range(CMD_VBC, 1, 2), Range(0, 0));  // the vibrato curve's one row
  EXPECT_EQ(s.command_range(CMD_VBC, 1, 9), any);  // no such lane
  EXPECT_EQ(s.command_range(CMD_VBC, 1, 0), any);  // a lane with no rows
  Song longer = s;
  longer.lanes[2].rows.assign(300, CurveSet{0});
  // The last of 300 rows is 299, which one byte can't hold, so the bound stops at 255.
  EXPECT_EQ(longer.command_range(CMD_VBC, 1, 2), Range(0, 255));
  longer.lanes[2].rows.resize(4);
  // Four rows are numbered 0 to 3, and the acceptance test must agree with the range at both sides
  // of that edge.
  EXPECT_EQ(longer.command_range(CMD_VBC, 1, 2), Range(0, 3));
  EXPECT_TRUE(longer.command_valid(CMD_VBC, 2, 3));
  EXPECT_FALSE(longer.command_valid(CMD_VBC, 2, 4)) << "past the curve's last row";
}

TEST(CommandRange, SpeedTableAndLaneLimits) {
  Song s = command_song();
  s.speeds.clear();
  // An empty speed table still leaves entry 1 in range, so the default FX operands 0 and 1 stay
  // acceptable.
  EXPECT_EQ(s.command_range(CMD_FX, 1, 0), Range(1, 1));
  EXPECT_TRUE(s.command_valid(CMD_FX, 0, 1));
  s.speeds.resize(300);
  EXPECT_EQ(s.command_range(CMD_FX, 1, 0), Range(1, 255));
  s.lanes.resize(400);
  // The last of 400 lanes is 399, capped at 255 because the operand is one byte.
  EXPECT_EQ(s.command_range(CMD_RPT, 1, 0), Range(0, 255));
  s.lanes.clear();
  // With no lanes both ranges shrink to 0 alone, yet the two commands differ on that value: ARP
  // takes 0 without looking for a lane, while VBC needs a real vibrato curve. ARP 1 fails on the
  // lane bound before any arpeggio is searched.
  EXPECT_EQ(s.command_range(CMD_VBC, 0, 0), Range(0, 0));
  EXPECT_EQ(s.command_range(CMD_ARP, 0, 0), Range(0, 0));
  EXPECT_TRUE(s.command_valid(CMD_ARP, 0, 0));
  EXPECT_FALSE(s.command_valid(CMD_ARP, 1, 0));
  EXPECT_FALSE(s.command_valid(CMD_VBC, 0, 0));
}

TEST(CommandValid, Cases) {
  const Song s = command_song();
  struct Case {
    uint8_t kind, p1, p2;
    bool ok;
  };
  // Several refusals sit one past a limit: TMP 16, FLT p2 9, FX p2 3 with two speeds, lane 5 of
  // five lanes. Others are in range but name the wrong sort of lane: RPT 2 takes lane 3, the pulse
  // curve, and refuses lane 2, the vibrato curve.
  for (const Case c : {
           Case{CMD_TMP, 0, 0, false}, Case{CMD_TMP, 1, 200, true}, Case{CMD_TMP, 16, 0, false},
           Case{CMD_VOL, 15, 0, true}, Case{CMD_VOL, 16, 0, false},
           Case{CMD_FLT, 200, 8, true}, Case{CMD_FLT, 0, 9, false},
           Case{CMD_VBC, 2, 0, true}, Case{CMD_VBC, 1, 0, false},  // a table, not a curve
           Case{CMD_VBC, 3, 0, false},                             // a pulse curve
           Case{CMD_VBC, 5, 0, false},
           Case{CMD_FX, 3, 2, true}, Case{CMD_FX, 4, 1, false}, Case{CMD_FX, 0, 0, false},
           Case{CMD_FX, 0, 3, false},
           Case{CMD_RPT, 1, 0, false},  // a wave program cannot stop
           Case{CMD_RPT, 2, 0, true}, Case{CMD_RPT, 3, 0, true}, Case{CMD_RPT, 2, 3, true},
           Case{CMD_RPT, 2, 2, false}, Case{CMD_RPT, 0, 0, false}, Case{CMD_RPT, 4, 0, false},
           Case{CMD_RPT, 3, 5, false},
           Case{CMD_FRT, 15, 99, true}, Case{CMD_FRT, 16, 0, false},
           Case{CMD_ARP, 0, 0, true}, Case{CMD_ARP, 4, 9, true},
           Case{CMD_ARP, 1, 0, false},  // no instrument plays it, nothing names it
           Case{CMD_ARP, 5, 0, false},
           Case{CMD_MRK, 255, 255, true}, Case{CMD_SWG, 255, 255, true},
           Case{CMD_ADS, 255, 255, true}, Case{CMD_CTO, 255, 255, true},
           Case{CMD_AD, 255, 255, true}, Case{CMD_SR, 255, 255, true},
           Case{CMD_VIB, 255, 255, true}, Case{CMD_BND, 255, 255, true},
           Case{CMD_NONE, 9, 9, true}, Case{17, 255, 255, true}, Case{200, 1, 2, true},
       })
    EXPECT_EQ(s.command_valid(c.kind, c.p1, c.p2), c.ok)
        << int(c.kind) << " " << int(c.p1) << " " << int(c.p2);
}

TEST(CommandDefaults, EveryKind) {
  Song s = command_song();
  // Speeds 1 and 30 lie on either side of the clamp, so both of its ends are checked.
  s.params.speed = 1;
  EXPECT_EQ(s.command_defaults(CMD_TMP), Range(2, 0));
  s.params.speed = 30;
  EXPECT_EQ(s.command_defaults(CMD_TMP), Range(15, 0));
  // Lane 2 is the song's only vibrato curve, so it is also the first one found.
  EXPECT_EQ(s.command_defaults(CMD_VBC), Range(2, 0));
  EXPECT_EQ(s.command_defaults(CMD_FX), Range(0, 1));
  EXPECT_EQ(s.command_defaults(CMD_RPT), Range(2, 0));
  EXPECT_EQ(s.command_defaults(CMD_VIB), Range(0x88, 0x58));
  EXPECT_EQ(s.command_defaults(CMD_ARP), Range(4, 0));
  // The kinds left out of 0 to 17 are 1, 8, 11, 12, 14 and 16, the ones with a case of their own
  // in command_defaults.
  for (const uint8_t k : {0, 2, 3, 4, 5, 6, 7, 9, 10, 13, 15, 17}) {
    EXPECT_EQ(s.command_defaults(k), Range(0, 0)) << int(k);
  }
  Song bare = Song::new_song();
  // Without links from instruments to lanes no arpeggio is found, so ARP takes its fallback of 0.
  bare.instr_lanes = {};
  EXPECT_EQ(bare.command_defaults(CMD_VBC), Range(0, 0));
  EXPECT_EQ(bare.command_defaults(CMD_ARP), Range(0, 0));
}

TEST(CommandUnavailable, OnlyVbcWithoutVibratoCurves) {
  Song s = command_song();
  // Lane 2 is still a vibrato curve here, so VBC passes along with the rest.
  for (uint8_t k = 0; k <= 16; ++k) EXPECT_FALSE(s.command_unavailable(k)) << int(k);
  // Changing the kind is enough to remove the song's only vibrato curve; its row stays. ARP is
  // checked afterwards to show that the refusal touches VBC alone.
  s.lanes[2].kind = 0;
  EXPECT_EQ(s.command_unavailable(CMD_VBC),
            "VBC enters one of the song's vibrato curves, and this song has none. Give an "
            "instrument one first: Curve or Generator in its VIBRATO panel.");
  EXPECT_FALSE(s.command_unavailable(CMD_ARP));
}
