// The notes a note plays beside its written pitch: pitch programs, arpeggios and ARP commands.
#include <gtest/gtest.h>

#include "mapping/arp_notes.h"
#include "mapping/mapping_testing.h"

namespace {

using namespace mapping_testing;

std::vector<uint64_t> frames_of(std::size_t steps, uint64_t per_step) {
  std::vector<uint64_t> f;
  for (std::size_t i = 0; i <= steps; ++i) f.push_back(i * per_step);
  return f;
}

// A song whose instrument 1 plays the arpeggio 0, 4, 7 at speed 0, repeating from its start.
struct ArpSong {
  Song s = empty_song();
  uint8_t p = 0;
  uint16_t maj = 0;
  explicit ArpSong(uint32_t steps = 8) {
    s.params.arp_lane = 2;
    s.params.arp_first = 1;
    Lane l;
    l.data = {0, 4, 7};
    l.end = 2;
    s.lanes.push_back(l);
    maj = uint16_t(s.lanes.size() - 1);
    s.instr_lanes[1][uint8_t(LaneSlot::arp)] = maj;
    s.instruments[1][0] = 1;
    p = add_clip(s, 0, 0, steps);
  }
  std::vector<app::ClipNote> arps(uint64_t per_step = 6, uint32_t steps = 8) const {
    return app::arp_notes(s, 0, p, 0, steps, 0, frames_of(steps, per_step));
  }
};

// (start frame, pitch) of each arp note, at `per` frames a step.
std::vector<std::pair<double, uint32_t>> starts(const std::vector<app::ClipNote>& notes, double per) {
  std::vector<std::pair<double, uint32_t>> out;
  for (const auto& n : notes) out.push_back({std::round(n.start * per * 1000) / 1000, n.pitch});
  return out;
}

TEST(ArpNotes, NoProgramAndNoArpeggioLanePlayNothing) {
  ArpSong a;
  a.s.params.arp_lane = 1;
  set_step(a.s, a.p, 0, {40, 0, 1, 0});
  EXPECT_TRUE(a.arps().empty());
  EXPECT_TRUE(app::arp_notes(a.s, 0, a.p, 0, 8, 0, {0}).empty());
}

TEST(ArpNotes, AnArpeggioStepsFrameByFrame) {
  ArpSong a;
  set_step(a.s, a.p, 0, {40, 0, 1, 0});
  set_step(a.s, a.p, 2, {96});
  auto got = starts(a.arps(), 6);
  // Frame 0 plays no pitch; frame 1 the note itself; then +4, +7, the note, ...
  EXPECT_EQ(got, (std::vector<std::pair<double, uint32_t>>{{2, 44}, {3, 47}, {5, 44}, {6, 47}, {8, 44}, {9, 47}, {11, 44}}));
  for (const auto& n : a.arps()) {
    EXPECT_NEAR(n.length, 1.0 / 6, 1e-9);
    EXPECT_EQ(n.colour, app::instrument_colour(1));
    EXPECT_TRUE(n.label.empty());
  }
  // The first step a frame shorter: +4 on frame 1, +7 on frame 2, the note on frame 3.
  a.s.params.arp_first = 2;
  got = starts(a.arps(), 6);
  EXPECT_EQ(got[0], (std::pair<double, uint32_t>{1, 44}));
  EXPECT_EQ(got[1], (std::pair<double, uint32_t>{2, 47}));
  EXPECT_EQ(got[2], (std::pair<double, uint32_t>{4, 44}));
}

TEST(ArpNotes, ATieGoesOnAtTheNewPitch) {
  ArpSong a;
  set_step(a.s, a.p, 0, {40, 0, 1, 0});
  set_step(a.s, a.p, 1, {44, 0x80, 1, 0});
  set_step(a.s, a.p, 2, {96});
  const auto got = starts(a.arps(), 6);
  // Frame 6 falls on the tied note: the cycle goes on (+7 there) at 44.
  EXPECT_EQ(got, (std::vector<std::pair<double, uint32_t>>{{2, 44}, {3, 47}, {5, 44}, {6, 51}, {8, 48}, {9, 51}, {11, 48}}));
}

TEST(ArpNotes, AnArpPartWayRestartsTheArpeggio) {
  ArpSong a;
  set_step(a.s, a.p, 0, {40, 0, 1, 0});
  set_step(a.s, a.p, 3, {96});
  set_cell(a.s, a.p, 1, {CMD_ARP, uint8_t(a.maj), 0});
  const auto got = starts(a.arps(), 6);
  // Frame 6 restarts at offset 0 (the note itself, no bar): +4 on 7, +7 on 8.
  EXPECT_EQ(got, (std::vector<std::pair<double, uint32_t>>{
                     {2, 44}, {3, 47}, {5, 44}, {7, 44}, {8, 47}, {10, 44}, {11, 47}, {13, 44}, {14, 47}, {16, 44}, {17, 47}}));
}

TEST(ArpNotes, TheHardRestartOfTheNextNoteEndsThem) {
  struct Case {
    uint8_t gt;
    uint64_t per;
    uint64_t cut;
  };
  for (const Case& c : std::vector<Case>{{3, 6, 3}, {0, 6, 2}, {3, 2, 1}}) {
    ArpSong a;
    a.s.instr_gt[1] = c.gt;
    set_step(a.s, a.p, 0, {40, 0, 1, 0});
    set_step(a.s, a.p, 2, {52, 0, 1, 0});
    // The arp notes of the first note; its last one ends c.cut frames before the next note.
    double last_end = 0;
    for (const auto& n : a.arps(c.per))
      if (n.start < 2) last_end = std::max(last_end, n.start + n.length);
    const double bound = (2.0 * c.per - c.cut) / c.per;
    EXPECT_LE(last_end, bound + 1e-9) << int(c.gt) << " " << c.per;
    EXPECT_GE(last_end, bound - 1.0 / c.per - 1e-9) << int(c.gt) << " " << c.per;
  }
}

TEST(ArpNotes, AGateOffEndsThemWithoutACut) {
  ArpSong a;
  a.s.instr_gt[1] = 3;
  set_step(a.s, a.p, 0, {40, 0, 1, 0});
  set_step(a.s, a.p, 2, {96});
  double last_end = 0;
  for (const auto& n : a.arps()) last_end = std::max(last_end, n.start + n.length);
  EXPECT_NEAR(last_end, 2.0, 1e-9);  // frame 11 is an arp frame: +4
}

TEST(ArpNotes, GlidingNotesAndTheirTiesHaveNone) {
  ArpSong a;
  set_step(a.s, a.p, 0, {40, 0x10, 1, 0x20});
  set_step(a.s, a.p, 1, {44, 0x80, 1, 0});
  set_step(a.s, a.p, 3, {96});
  EXPECT_TRUE(a.arps().empty());
}

}  // namespace
