// The packer's refusals through its main pass, whole sentences: each names the earliest place
// (by tick) of the command it is about, whatever order the clips' patterns come in.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "sidcore/pack3/pack.h"
#include "sidcore/song/song.h"

namespace pack3 {
namespace {

struct Cmd {
  uint32_t step;
  uint8_t kind, p1, p2;
};

// A song with no clips; clips are added with the song's own clip operation.
Song empty_song() {
  Song s = Song::new_song();
  for (auto& v : s.arrangement) v.clear();
  s.pool.clear();
  s.cmds.clear();
  s.params.speed = 6;
  s.params.swing = 0;
  return s;
}

// Places a clip of `steps` steps (a C-4 on its first step) with the given command cells.
void add(Song& s, std::size_t voice, uint32_t start, uint32_t steps, std::vector<Cmd> cmds) {
  std::vector<uint8_t> notes(std::size_t{steps} * STEP_BYTES, 0);
  notes[0] = 49;
  notes[2] = 1;
  std::vector<uint8_t> cells(std::size_t{steps} * CMD_BYTES, 0);
  for (const Cmd& c : cmds) {
    cells[c.step * 3] = c.kind;
    cells[c.step * 3 + 1] = c.p1;
    cells[c.step * 3 + 2] = c.p2;
  }
  s.add_clip(voice, start, std::move(notes), std::move(cells), 0, "");
}

std::string refusal(const Song& s, PackOptions o) {
  auto r = pack3::pack(s, o);
  return r ? std::string("(packed)") : r.error();
}
std::string refusal(const Song& s) { return refusal(s, PackOptions::for_song(s)); }

// Pattern 00 plays late on voice 1; pattern 01 plays from tick 0 on voice 2.
TEST(RefusalPlace, TempoAndSwingNameTheEarliestOfEach) {
  Song s = empty_song();
  add(s, 0, 50, 8, {{0, CMD_TMP, 7, 0}, {1, CMD_SWG, 0x08, 0x20}});
  add(s, 1, 0, 8, {{0, CMD_TMP, 8, 0}, {1, CMD_SWG, 0x10, 0x20}});
  EXPECT_EQ(refusal(s),
            "a song can change its tempo with TMP or its swing with SWG, not both, and this one "
            "has TMP 08 in clip 01 (voice 2, tick 0) and a SWG in clip 01 (voice 2, tick 1). "
            "Remove the TMPs or the SWGs.");
}

// A TMP at the song's own Tempo changes nothing: the sentence names the TMP that does.
TEST(RefusalPlace, TempoAndSwingSkipATmpOfTheSongsTempo) {
  Song s = empty_song();
  add(s, 0, 0, 8, {{0, CMD_TMP, 6, 0}, {2, CMD_SWG, 0x08, 0x20}});
  s.automation[3] = {{4, CMD_TMP, 9, 0}};
  EXPECT_EQ(refusal(s),
            "a song can change its tempo with TMP or its swing with SWG, not both, and this one "
            "has TMP 09 at tick 4 on the global automation lane and a SWG in clip 00 (voice 1, "
            "tick 2). Remove the TMPs or the SWGs.");
}

TEST(RefusalPlace, ShortTickNamesTheEarliestTmp) {
  Song s = empty_song();
  add(s, 0, 40, 8, {{0, CMD_TMP, 1, 0}});
  add(s, 2, 3, 8, {{1, CMD_TMP, 1, 5}});
  EXPECT_EQ(refusal(s),
            "a tick must last at least 2 frames, and TMP 01 in clip 01 (voice 3, tick 4) makes "
            "it 1 frame. Raise that TMP to 2.");
}

TEST(RefusalPlace, ShortTickOfTheSongsOwnTempoAndSwing) {
  Song s = empty_song();
  s.params.speed = 1;
  s.params.swing = 0x2008;  // two steps: adds 0, then 1
  add(s, 0, 0, 8, {});
  EXPECT_EQ(refusal(s),
            "a tick must last at least 2 frames, and the song's Tempo of 1 makes it 1 frame on "
            "step 1 of its Swing, which adds nothing. Raise the Tempo in Song settings to 2, or "
            "have every step of its Swing add at least 1 frame.");
}

TEST(RefusalPlace, FusedGlideBendNamesTheEarliestBend) {
  Song s = empty_song();
  add(s, 0, 50, 8, {{0, CMD_BND, 1, 0}});
  add(s, 1, 0, 8, {{1, CMD_BND, 2, 0}});
  PackOptions o = PackOptions::for_song(s);
  o.fuse_force = true;
  o.vib_offset_rule = 1;
  EXPECT_EQ(refusal(s, o),
            "the fused glide rule can't play pitch bends, and the song has one in clip 01 "
            "(voice 2, tick 1): remove its bends, or pick another Glide rule.");
}

TEST(RefusalPlace, FusedGlideTempoChangeNamesTheEarliest) {
  Song s = empty_song();
  add(s, 0, 50, 8, {{0, CMD_SWG, 0x08, 0x20}});
  add(s, 1, 0, 8, {{3, CMD_TMP, 6, 0}});
  PackOptions o = PackOptions::for_song(s);
  o.fuse_force = true;
  o.vib_offset_rule = 1;
  EXPECT_EQ(refusal(s, o),
            "the fused glide rule needs a tick length that never changes, and the song has a TMP "
            "in clip 01 (voice 2, tick 3): remove its TMP and SWG commands, or pick another "
            "Glide rule.");
}

TEST(RefusalPlace, FusedGlideLateNote) {
  Song s = empty_song();
  add(s, 0, 0, 8, {});
  std::vector<uint8_t> late(4 * STEP_BYTES, 0);
  late[0] = 33;
  late[1] = 0x04;  // 2 frames late
  late[2] = 1;
  s.add_clip(1, 4, std::move(late), std::vector<uint8_t>(4 * CMD_BYTES, 0), 0, "");
  PackOptions o = PackOptions::for_song(s);
  o.fuse_force = true;
  o.vib_offset_rule = 1;
  EXPECT_EQ(refusal(s, o),
            "a late note can't play under the fused glide rule, which times its slides from the "
            "notes' own steps, and the note in clip 01 (voice 2, tick 4) is 2 frames late: put "
            "it on its step, or pick another Glide rule.");
}

// An instrument's Vibrato out of range, as a file can hold it: whole sentences, each check.
TEST(RefusalPlace, InstrumentVibratoOutOfRange) {
  const struct {
    std::array<uint8_t, 3> vibrato;  // rate (bit 7: the depth follows the note), depth, delay
    const char* sentence;
  } cases[] = {
      {{0x01, 0x20, 0}, "a leg of 1 frame (the Vibrato takes 2 to 127)"},
      {{0x84, 0x90, 0}, "a following depth of 144 (the Vibrato takes 0 to 127)"},
      {{0x04, 0x20, 200}, "a delay of 200 frames (the Vibrato takes 0 to 127)"},
  };
  for (const auto& c : cases) {
    Song s = empty_song();
    add(s, 0, 0, 8, {});
    s.instr_vibrato[1] = c.vibrato;
    EXPECT_EQ(refusal(s), std::string("instrument 01: a vibrato with ") + c.sentence);
  }
}

// The ARP's place is that of the earliest ARP of the lane, whatever its second value.
TEST(RefusalPlace, ArpOfAMissingLaneNamesTheEarliestArpOfThatLane) {
  Song s = empty_song();
  s.params.arp_lane = 2;
  add(s, 0, 10, 8, {{0, CMD_ARP, 40, 1}});
  add(s, 1, 0, 8, {{2, CMD_ARP, 40, 0}});
  EXPECT_EQ(refusal(s),
            "the ARP in clip 01 (voice 2, tick 2) refers to lane 40, which holds no arpeggio: "
            "pick one of the song's arpeggios.");
}

// An arpeggio whose loop ends past its rows (as a file can hold it): the program reader's
// sentence, from an instrument's arpeggio and from an ARP command alike.
TEST(RefusalPlace, ArpeggioWindowOutsideItsRows) {
  Song s = empty_song();
  s.params.arp_lane = 2;
  s.write_chord_lane(1, 5, {0, 4, 7});
  const uint16_t lane = s.instr_lanes[1][5];
  ASSERT_LT(lane, s.lanes.size());
  s.lanes[lane].end = 5;
  s.lanes[lane].repeat = 0;
  s.lanes[lane].start = 0;
  const std::string sentence = "arp lane window 0..5 repeat 0 outside 3 rows";
  add(s, 0, 0, 8, {});
  EXPECT_EQ(refusal(s), sentence);
  Song by_command = s;
  by_command.instr_lanes[1][5] = 0;
  by_command.arrangement[0].clear();
  add(by_command, 0, 0, 8, {{2, CMD_ARP, static_cast<uint8_t>(lane), 0}});
  EXPECT_EQ(refusal(by_command), sentence);
}

}  // namespace
}  // namespace pack3
