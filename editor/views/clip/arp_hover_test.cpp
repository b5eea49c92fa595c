// The ARP list's hover text on a real song: what plays each arpeggio, counted from the song's
// instruments and ARP commands.
#include "views/clip/command_lane.h"

#include "sidcore/song/song.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace clip {
namespace {

TEST(ArpCellHover, ItsLastParagraphSaysWhatInTheSongPlaysTheArpeggio) {
  Song s = Song::new_song();
  while (s.names.size() < 3) s.add_instrument();
  s.enable_instr_lane(0, 5, 1);
  const uint16_t lane = s.instr_lanes[0][5];
  ASSERT_GT(lane, 0);
  ASSERT_LT(lane, 256);
  Lane& l = s.lanes[lane];
  l.data = {0, 4, 7};
  l.start = 0, l.repeat = 0, l.end = 2, l.speed = 0x10;
  // Instruments 0 and 1 in use (a sustain level), both playing the arpeggio.
  s.instruments[0][5] = s.instruments[1][5] = 0xF8;
  s.instr_lanes[1][5] = lane;
  const auto hover = [&] {
    const std::vector<ArpListEntry> entries = arp_picker_entries(s);
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const ArpListEntry& e) { return e.number == lane; });
    return it == entries.end() ? std::string("(not listed)") : arp_cell_hover(*it);
  };
  EXPECT_TRUE(hover().ends_with("\n\nPlayed by 2 instrument(s).")) << hover();
  s.automation[0].push_back({0, CMD_ARP, uint8_t(lane), 0});
  EXPECT_TRUE(hover().ends_with("\n\nPlayed by 2 instrument(s) and 1 ARP command(s).")) << hover();
  s.instr_lanes[0][5] = 0;
  s.instr_lanes[1][5] = 0;
  EXPECT_TRUE(hover().ends_with("\n\nPlayed by 1 ARP command(s).")) << hover();
}

}  // namespace
}  // namespace clip
