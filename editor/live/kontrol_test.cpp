// The KONTROL reader on recorded input reports: which buttons a report presses, in what order,
// what a held or released button does, and the search's lines for what it finds.
#include "live/kontrol.h"

#include <gtest/gtest.h>

#include <map>

namespace live {
namespace {

// An input report of the keyboard (id 1, 25 bytes) with these bits set in bytes 1 and 2.
std::vector<uint8_t> kontrol_report(uint8_t byte1, uint8_t byte2, uint8_t id = 1, std::size_t size = 25) {
  std::vector<uint8_t> r(size, 0);
  r[0] = id;
  if (size > 1) r[1] = byte1;
  if (size > 2) r[2] = byte2;
  return r;
}

// Feeds the reports one by one as the reader's thread does; gives each read's batch.
std::vector<std::vector<uint8_t>> kontrol_feed(const std::vector<std::vector<uint8_t>>& reports) {
  KontrolReader r{kontrol_model(0x1860), {}};
  KontrolButtonQueue q;
  std::vector<std::vector<uint8_t>> out;
  for (const auto& rep : reports) {
    const bool queued = kontrol_read_report(r, rep, q);
    out.push_back(take_kontrol_actions(q));
    EXPECT_EQ(queued, !out.back().empty());
  }
  return out;
}

TEST(KontrolReader, EachButtonsBitGivesItsCodeAndAction) {
  struct Case {
    uint8_t byte1, byte2;
    uint8_t code, kind;
  };
  // Loop and Metro in byte 1 (0x40, 0x80); Play, Rec and Stop in byte 2 (0x02, 0x04, 0x08).
  for (const Case& c : {Case{0x40, 0, KontrolLoop, 22}, Case{0x80, 0, KontrolMetro, 21}, Case{0, 0x02, KontrolPlay, 18},
                        Case{0, 0x04, KontrolRec, 20}, Case{0, 0x08, KontrolStop, 19}}) {
    SCOPED_TRACE(int(c.code));
    const auto got = kontrol_feed({kontrol_report(c.byte1, c.byte2)});
    EXPECT_EQ(got[0], std::vector<uint8_t>{c.code});
    EXPECT_EQ(kontrol_action_kind(c.code), c.kind);
  }
  EXPECT_EQ(kontrol_action_kind(5), std::nullopt);
  // Other bits of those bytes, and other bytes, are no button.
  EXPECT_TRUE(kontrol_feed({kontrol_report(0x3F, 0xF1)})[0].empty());
  auto other = kontrol_report(0, 0);
  other[3] = 0xFF;
  other[24] = 0xFF;
  EXPECT_TRUE(kontrol_feed({other})[0].empty());
}

TEST(KontrolReader, SimultaneousPressesComeInTheMapsOrder) {
  EXPECT_EQ(kontrol_feed({kontrol_report(0, 0x02 | 0x08)})[0], (std::vector<uint8_t>{KontrolPlay, KontrolStop}));
  EXPECT_EQ(kontrol_feed({kontrol_report(0xC0, 0x0E)})[0],
            (std::vector<uint8_t>{KontrolLoop, KontrolMetro, KontrolPlay, KontrolRec, KontrolStop}));
}

TEST(KontrolReader, PressesOnlyOncePerHoldAndNothingOnRelease) {
  const auto play = kontrol_report(0, 0x02), none = kontrol_report(0, 0);
  const auto got = kontrol_feed({none, play, play, none, play, kontrol_report(0x40, 0x02)});
  EXPECT_EQ(got, (std::vector<std::vector<uint8_t>>{{}, {KontrolPlay}, {}, {}, {KontrolPlay}, {KontrolLoop}}));
  // A button held while the keyboard is opened counts on the first report.
  EXPECT_EQ(kontrol_feed({play})[0], std::vector<uint8_t>{KontrolPlay});
}

TEST(KontrolReader, OtherReportIdsAndTimeoutsNeitherQueueNorChangeThePreviousReport) {
  const auto play = kontrol_report(0, 0x02);
  // Play held, then a report of another id without it and a timed-out read: Play is still held.
  EXPECT_EQ(kontrol_feed({play, kontrol_report(0, 0, 2), {}, play}),
            (std::vector<std::vector<uint8_t>>{{KontrolPlay}, {}, {}, {}}));
  // A report of another id with buttons set presses nothing.
  EXPECT_EQ(kontrol_feed({kontrol_report(0xC0, 0x0E, 3)})[0], std::vector<uint8_t>{});
}

TEST(KontrolReader, ShortReportsReachOnlyTheBytesTheyHold) {
  // Two bytes: Loop can be set, Play cannot; then a longer report's Play is new.
  const auto got = kontrol_feed({kontrol_report(0x40, 0, 1, 2), kontrol_report(0x40, 0x02, 1, 3),
                                 kontrol_report(0, 0, 1, 1), kontrol_report(0x40, 0x02, 1, 3)});
  EXPECT_EQ(got, (std::vector<std::vector<uint8_t>>{{KontrolLoop}, {KontrolPlay}, {}, {KontrolLoop, KontrolPlay}}));
}

TEST(KontrolReader, TheQueueHandsOverEverythingOnceOldestFirst) {
  KontrolButtonQueue q;
  q.append(std::vector<uint8_t>{KontrolPlay});
  q.append(std::vector<uint8_t>{KontrolStop, KontrolLoop});
  EXPECT_EQ(take_kontrol_actions(q), (std::vector<uint8_t>{KontrolPlay, KontrolStop, KontrolLoop}));
  EXPECT_TRUE(take_kontrol_actions(q).empty());
}

TEST(KontrolSearch, OpensTheFirstSupportedKeyboardThatOpensAndSaysEachProblemOncePerRun) {
  EXPECT_EQ(kontrol_models().size(), 2u);
  EXPECT_EQ(kontrol_model(0x1860)->product_name, "KOMPLETE KONTROL M32");
  EXPECT_EQ(kontrol_model(0x1730)->product_name, "KOMPLETE KONTROL A25");
  EXPECT_EQ(kontrol_model(0x1700), nullptr);

  const std::vector<KontrolDevice> devices{
      {0x17CC, 0x1500, std::string("Komplete Audio 6")},
      {0x17CC, 0x0abc, std::nullopt},
      {0x17CC, 0x1860, std::string("KOMPLETE KONTROL M32")},  // its first interface does not open
      {0x17CC, 0x1860, std::string("KOMPLETE KONTROL M32")},
      {0x17CC, 0x1730, std::string("KOMPLETE KONTROL A25")},
      {0x17CC, 0x1500, std::string("Komplete Audio 6")},
  };
  KontrolSearch s;
  std::vector<std::size_t> tried;
  std::string said;
  std::map<std::size_t, bool> opens{{2, false}, {3, true}, {4, true}};
  auto open = [&](std::size_t i) -> std::optional<std::string> {
    tried.push_back(i);
    if (opens.at(i)) return std::nullopt;
    return std::string("Permission denied");
  };
  auto say = [&](const std::string& line) { said += line; };
  EXPECT_EQ(kontrol_search(s, devices, open, say), std::optional<std::size_t>(3));
  EXPECT_EQ(tried, (std::vector<std::size_t>{2, 3}));
  EXPECT_EQ(said,
            "kontrol: Komplete Audio 6 (17cc:1500) -- its buttons are not known yet\n"
            "kontrol: a Native Instruments device (17cc:0abc) -- its buttons are not known yet\n"
            "kontrol: KOMPLETE KONTROL M32 is there but cannot be opened (Permission denied)\n");

  // The next passes say nothing again; with the M32 gone from the list the A25 is read.
  said.clear();
  tried.clear();
  opens[3] = false;
  EXPECT_EQ(kontrol_search(s, devices, open, say), std::optional<std::size_t>(4));
  EXPECT_EQ(tried, (std::vector<std::size_t>{2, 3, 4}));
  EXPECT_EQ(said, "");
  opens[4] = false;
  EXPECT_EQ(kontrol_search(s, devices, open, say), std::nullopt);
  EXPECT_EQ(said, "kontrol: KOMPLETE KONTROL A25 is there but cannot be opened (Permission denied)\n");
}

TEST(KontrolSearch, TheReadersOwnLines) {
  const KontrolModel& m32 = *kontrol_model(0x1860);
  EXPECT_EQ(kontrol_no_access_line("hid_init failed"),
            "kontrol: no HID access (hid_init failed), so a KONTROL keyboard's buttons do nothing\n");
  EXPECT_EQ(kontrol_opened_line(m32),
            "kontrol: KOMPLETE KONTROL M32 -- its Play, Stop, Rec, Loop and Metro drive the transport\n");
  EXPECT_EQ(kontrol_let_go_line(*kontrol_model(0x1730)), "kontrol: KOMPLETE KONTROL A25 let go\n");
}

}  // namespace
}  // namespace live
