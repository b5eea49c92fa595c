// The compact export's filter-start variants: an instrument whose record differs from another's
// only in where its filter program starts (as a GoatTracker set-filter-pointer on a note makes
// one) plays as that record, each of its notes a filter-program command row with its start,
// which the note start runs after setting the record's own. On a voice whose note start reads
// no filter start the two records play alike, and the variant is its base as it stands. Songs
// alternating two such instruments note by note, on the real assembler, CPU and chip: the
// export plays frame for frame what the preview plays and what the notes say, the same writes
// as the export without the form, in fewer bytes.
#include "player/check/random_song_testing.h"
#include "player/check/sid_call_testing.h"
#include "player/check/song_run_testing.h"
#include "player/check/start_variants_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace player::testing {
namespace {

struct FilterAlternation {
  std::size_t voice = 0;      // the voice playing instruments 0 and 1 by turns
  uint8_t filter_law = 0;     // the song's filter rule (0 its default: the filter voice's own)
  bool tie = false;           // every fourth note of instrument 1 tied
};

// `notes` notes two steps apart on the alternation's voice, by turns instrument 0 (a filter
// program rising from $400) and instrument 1 (the same instrument with a program falling from
// $c00); a tie keeps the program running and so cannot take the command row. The other voice
// plays instrument 2, of another envelope and no filter, with an attack/decay command now and
// then (as the songs that carry such variants hold commands already).
Song filter_alternation(uint32_t notes, const FilterAlternation& a) {
  Song s = Song::new_blank();
  s.params.speed = 6;
  s.params.filter_law = a.filter_law;
  s.add_instrument();
  s.add_instrument();
  EXPECT_TRUE(s.install_curve_rows(0, 3, {CurveSet{0x400}, CurveRamp{48, 30}, CurveRamp{-48, 30}}, 1));
  s.instruments[0][15] |= 0x20;  // the filter slot on
  s.instruments[1] = s.instruments[0];
  s.instr_gt[1] = s.instr_gt[0];
  EXPECT_TRUE(s.install_curve_rows(1, 3, {CurveSet{0xC00}, CurveRamp{-64, 20}}, 1));
  s.instruments[2][4] = 0x2A;
  const uint32_t n = notes * 2;
  const std::size_t other = a.voice == 0 ? 1 : 0;
  for (std::size_t v = 0; v < 2; ++v) {
    std::vector<uint8_t> steps(n * STEP_BYTES, 0), cells(n * CMD_BYTES, 0);
    const bool alternating = v == (a.voice == 0 ? 0 : 1);
    for (uint32_t k = 0; k < notes; ++k) {
      uint8_t* step = &steps[k * 2 * STEP_BYTES];
      step[0] = static_cast<uint8_t>(40 + k % 5 - 12 * v);
      step[2] = static_cast<uint8_t>(alternating ? k % 2 : 2);
      if (alternating && a.tie && k % 4 == 3) step[1] = 0x80;
      if (!alternating && k % 8 == 5)
        std::copy_n(std::array<uint8_t, 3>{CMD_AD, 0x19, 0}.begin(), 3, &cells[k * 2 * CMD_BYTES]);
    }
    EXPECT_TRUE(s.add_clip(alternating ? a.voice : other, 0, steps, cells, 0, ""));
  }
  s.loop_b = n;
  return s;
}

bool carries_handler(const pack3::Packed& p, uint8_t handler) {
  return std::any_of(p.command_rows.begin(), p.command_rows.end(),
                     [&](const pack3::PlayerCommandRow& r) { return r.handler == handler; });
}

TEST(FilterStartVariants, AVariantPlaysAsItsBaseRecordWithItsStartInFewerBytes) {
  struct Case {
    const char* what;
    FilterAlternation alternation;
    bool shared;  // the variant's record drops out
    bool row;     // its notes carry the filter program's command row
  };
  const Case cases[] = {
      {"on the filter voice", {0, 0, false}, true, true},
      {"on another voice under the any-voice rule", {1, 2, false}, true, true},
      {"on another voice under GoatTracker's rule", {1, 3, false}, true, true},
      {"on a voice whose note start reads no filter start", {1, 1, false}, true, false},
      {"a tied note of the variant", {0, 0, true}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Song song = filter_alternation(48, c.alternation);
    const Verdict v = check_song(song, 600);
    ASSERT_TRUE(v.accepted) << v.refusal;
    for (const std::string& f : v.faults) ADD_FAILURE() << f;
    auto with = start_forms_export(song, true, true), without = start_forms_export(song, true, false);
    ASSERT_TRUE(with) << with.error();
    ASSERT_TRUE(without) << without.error();
    EXPECT_EQ(without->image.packed.filter_start_variants, 0u);
    EXPECT_FALSE(carries_handler(without->image.packed, 19)) << "the song has no filter-program command";
    if (!c.shared) {
      EXPECT_EQ(with->image.packed.filter_start_variants, 0u);
      continue;
    }
    const pack3::Packed& p = with->image.packed;
    EXPECT_EQ(p.filter_start_variants, 1u);
    EXPECT_EQ(carries_handler(p, 19), c.row) << "the variant's start is a filter-program command row";
    const SongRun a = expect_one_record_fewer_playing_alike(*with, *without);
    std::size_t cutoffs = 0;
    for (const auto& frame : a.frames)
      cutoffs += static_cast<std::size_t>(
          std::count_if(frame.begin(), frame.end(), [](const cpu6502::RegWrite& w) { return w.reg == 0x16; }));
    // (where a note start reads the programs, both programs sound, each from its own start)
    if (c.row) {
      EXPECT_GT(cutoffs, 100u);
    }
  }
}

}  // namespace
}  // namespace player::testing
