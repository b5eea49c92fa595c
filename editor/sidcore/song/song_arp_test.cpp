/*
 * Checks how lanes of the shared pool are read, grouped and reused as arpeggios and wave programs.
 * Each test starts from a blank song, appends lanes by hand, then ties them to instruments or ARP
 * commands before asking for the lists. Lane numbers come from the pool size at the time of the
 * append, so the order of the appends fixes the expected order of the entries.
 */
#include "sidcore/song/song.h"

#include <gtest/gtest.h>

namespace {

// Nothing is checked here, so a test can build a lane whose end lies past its steps.
uint16_t add_arp(Song& s, std::vector<uint8_t> steps, uint8_t start, uint8_t repeat, uint8_t end,
                 const std::string& name = "", uint8_t speed = 0x10, uint8_t kind = 5) {
  Lane l;
  l.data = std::move(steps);
  l.start = start;
  l.repeat = repeat;
  l.end = end;
  l.speed = speed;
  l.name = name;
  l.kind = kind;
  l.len = static_cast<uint8_t>(l.data.size());
  s.lanes.push_back(l);
  return static_cast<uint16_t>(s.lanes.size() - 1);
}

TEST(Arpeggios, DeduplicatedByContentAndName) {
  Song s = Song::new_blank();
  s.add_instrument();
  s.add_instrument();
  const uint16_t a = add_arp(s, {0, 4, 7}, 0, 0, 2, "", 0x11);
  // 0x11 and 0x1F share the high nibble 1, which is all an arpeggio keeps of the speed, so the two
  // lanes merge.
  const uint16_t b = add_arp(s, {0, 4, 7}, 0, 0, 2, "", 0x1F);
  s.instr_lanes[0][5] = a;
  s.instr_lanes[1][5] = b;
  auto list = s.arpeggios();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].lanes, (std::vector<uint16_t>{a, b}));
  EXPECT_EQ(list[0].instruments, (std::vector<uint8_t>{0, 1}));
  s.lanes[b].name = "Major";
  EXPECT_EQ(s.arpeggios().size(), 2u);
}

TEST(Arpeggios, LibraryAndArpCommands) {
  Song s = Song::new_blank();
  const uint16_t named = add_arp(s, {0, 3}, 0, 0, 1, "Minor");
  add_arp(s, {0, 3}, 0, 0, 1, "");  // unnamed, unplayed: not listed
  // End 5 lies past the two steps, so the lane is dropped from the list despite its name.
  const uint16_t broken = add_arp(s, {0, 3}, 0, 0, 5, "Broken");
  // Kind 0 and no name: only the ARP command below gets this lane listed.
  const uint16_t commanded = add_arp(s, {0, 5}, 0, 0, 1, "", 0x10, 0);
  s.cmds[0][0] = CMD_ARP;
  s.cmds[0][1] = static_cast<uint8_t>(commanded);
  s.instr_lanes[1][5] = named;  // instrument 1 is not in use
  auto list = s.arpeggios();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].lanes, std::vector<uint16_t>{named});
  EXPECT_TRUE(list[0].instruments.empty());
  EXPECT_EQ(list[1].lanes, std::vector<uint16_t>{commanded});
  EXPECT_FALSE(s.arpeggio(broken).has_value());
  EXPECT_EQ(s.arp_uses({commanded}), 1u);
  EXPECT_TRUE(s.arpeggio_deletable({named}).has_value());
  // One pattern cell plus this automation event makes the 2 in the message.
  s.automation[3].push_back({4, CMD_ARP, static_cast<uint8_t>(commanded), 0});
  EXPECT_EQ(s.arpeggio_deletable({commanded}).error(),
            "2 ARP command(s) in the song play this arpeggio; take them out to delete it");
}

TEST(Arpeggios, ReadFromTheLowerOfStartAndRepeat) {
  Song s = Song::new_blank();
  // The lower index is 1, so the leading 9 is dropped, start 3 becomes 2 and repeat 1 becomes 0.
  const uint16_t x = add_arp(s, {9, 1, 2, 3}, 3, 1, 3);
  auto a = s.arpeggio(x);
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->steps, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(a->start, 2u);
  EXPECT_EQ(a->repeat, 0u);
  EXPECT_FALSE(s.arpeggio(0).has_value() && !s.arpeggio(0)->steps.empty());
  EXPECT_FALSE(s.arpeggio(60000).has_value());
}

TEST(Arpeggios, ForChordFindsOrAdds) {
  Song s = Song::new_blank();
  // Same steps and speed as the chord, but it repeats from 1 rather than from its start, so a new
  // lane has to be made.
  const uint16_t later = add_arp(s, {0, 4, 7, 0}, 0, 1, 3, "Later");
  const std::size_t before = s.lanes.size();
  auto made = s.arpeggio_for_chord({0, 4, 7, 0}, 1);
  ASSERT_TRUE(made.has_value());
  EXPECT_NE(*made, later);
  EXPECT_EQ(s.lanes.size(), before + 1);
  EXPECT_EQ(s.lanes[*made].speed, 0x10);
  EXPECT_EQ(s.arpeggio_for_chord({0, 4, 7, 0}, 1), made);
  EXPECT_FALSE(s.arpeggio_for_chord({}, 1).has_value());
  // With the pool at 256 lanes the next index would no longer fit in a byte, so an unmatched chord
  // gets nothing.
  s.lanes.resize(256);
  EXPECT_FALSE(s.arpeggio_for_chord({1, 2}, 1).has_value());
}

TEST(WavePrograms, FirstFrameStaysWithTheInstrument) {
  Song s = Song::new_blank();
  s.add_instrument();
  s.add_instrument();
  Lane a;
  a.data = {0x81, 0x41, 0x40};
  a.start = 0;
  a.repeat = 1;
  a.end = 2;
  Lane b = a;
  // Only the first step differs, and since repeat is 1 it is not part of the program, so a and b
  // share an entry.
  b.data[0] = 0x11;
  Lane c = a;
  // Repeating from 0 brings the first step into the program, which sets c apart.
  c.repeat = 0;
  c.end = 2;
  s.lanes.push_back(a);
  s.lanes.push_back(b);
  s.lanes.push_back(c);
  const auto n = static_cast<uint16_t>(s.lanes.size());
  s.instr_lanes[0][1] = n - 3;
  s.instr_lanes[1][1] = n - 2;
  s.instr_lanes[2][1] = n - 1;
  auto list = s.wave_programs();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].lanes, (std::vector<uint16_t>{static_cast<uint16_t>(n - 3), static_cast<uint16_t>(n - 2)}));
  EXPECT_EQ(list[1].instruments, std::vector<uint8_t>{2});
  // End 7 is past the three steps, so this lane no longer reads as a program and its entry goes.
  s.lanes[n - 1].end = 7;
  EXPECT_EQ(s.wave_programs().size(), 1u);
}

}  // namespace
