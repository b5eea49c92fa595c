// The final feature switches of the main pass, one table of songs: each case names the switches
// it settles and their state; then the two refusals of the stage.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "sidcore/pack3/pass/pass.h"
#include "sidcore/song/song_testing.h"

namespace pack3 {
namespace {

using song_testing::clip;

// Voice 1 plays note 49 with instrument 1 on tick 0; `cell` goes on tick 1 when given.
Song plain_song(uint8_t origin) {
  // One pattern of four steps. The clip below plays it on voice 1 from tick 0, so step k of the
  // pattern sounds on tick k.
  Song s = song_testing::song_with_patterns({4});
  s.params.origin = origin;
  s.arrangement[0] = {clip(0, 0, 4)};
  // A step takes four pool bytes: note, flags, instrument, velocity. Offsets 0 and 2 are therefore
  // the note and instrument of step 0.
  s.pool[0][0] = 49;
  s.pool[0][2] = 1;
  s.speeds = {{0x01, 0x20}};  // the speed entry FX. rows name
  return s;
}
void put_cell(Song& s, uint8_t kind, uint8_t p1, uint8_t p2 = 0) {
  // A step takes three command bytes (kind and two parameters), so offset 3 is step 1. The command
  // stands a tick after the note and does not share its step.
  s.cmds[0][3] = kind;
  s.cmds[0][4] = p1;
  s.cmds[0][5] = p2;
}
// Instrument 1 starts a cutoff program (its record's armed-cutoff entry is set).
void arm_cutoff(Song& s) {
  // The bit is or-ed in, which leaves the record's other flag bits as they were.
  s.instruments[1][15] |= 0x20;
  s.instruments[1][13] = 40;
  Lane l;
  // The curve counts in sixteenths of the record's cutoff unit: the first Set, 40 * 16 = 640, is
  // the 40 written to byte 13 above.
  l.rows = {CurveSet{40 * 16}, CurveSet{80 * 16}};
  s.lanes.push_back(l);
  // The slot holds the lane's index, so it is taken after the push: size less 1 is the lane just
  // added. Slot 3 is the cutoff program, slot 2 the pulse program.
  s.instr_lanes[1][3] = static_cast<uint16_t>(s.lanes.size() - 1);
}

// Instrument 1 starts a pulse sweep (its record's pulse bit set).
void arm_pulse(Song& s) {
  s.instruments[1][15] |= 0x10;
  Lane l;
  // Sets the width to $800, then adds 16 a frame for 32 frames: 2048 + 512 = 2560, or $A00.
  l.rows = {CurveSet{0x800}, CurveRamp{16, 32}};
  s.lanes.push_back(l);
  s.instr_lanes[1][2] = static_cast<uint16_t>(s.lanes.size() - 1);
}
Song pulse_song(uint8_t origin) {
  Song s = plain_song(origin);
  arm_pulse(s);
  return s;
}

using Flag = uint8_t AxisFlags::*;
// One expected switch. The member pointer lets a table row pick a field of AxisFlags, and the name
// is carried beside it because a member pointer has no readable form for the failure message.
struct Want {
  const char* name;
  Flag flag;
  bool on;
};

// Each case builds its song, takes the options from it, adjusts them if asked, runs the whole main
// pass and compares the switches it lists. A switch that a case does not list is not checked
// there, so a new rule needs its own entry.
TEST(PassFinalSwitches, OneTableOfSongs) {
  const struct {
    const char* what;
    // A function and not a Song, so each case starts from a fresh song and cannot see another's
    // changes.
    std::function<Song()> song;
    // May be empty, written {} in the table: the options then stay as the song gives them.
    std::function<void(PackOptions&)> options;
    std::vector<Want> want;
  } cases[] = {
      {"GoatTracker family", [] { return plain_song(2); }, {},
       {{"FX_ON_FETCH", &AxisFlags::FX_ON_FETCH, true},
        {"PULSE_SKIP_TICK", &AxisFlags::PULSE_SKIP_TICK, true},
        {"PULSE_SKIP_SEQ", &AxisFlags::PULSE_SKIP_SEQ, false},
        {"HR_KEEP_FX", &AxisFlags::HR_KEEP_FX, true},
        {"GATE_TICK", &AxisFlags::GATE_TICK, false}}},
      // GoatTracker holds the pulse a frame where a voice moves on to its next pattern.
      {"GoatTracker family with a pulse program",
       [] { return pulse_song(2); }, {},
       {{"PULSE_SKIP_SEQ", &AxisFlags::PULSE_SKIP_SEQ, true},
        {"PULSE_SKIP_TICK", &AxisFlags::PULSE_SKIP_TICK, true}}},
      {"SID Factory II family with a pulse program",
       [] { return pulse_song(3); }, {},
       {{"PULSE_SKIP_SEQ", &AxisFlags::PULSE_SKIP_SEQ, false},
        {"HR_KEEP_FX", &AxisFlags::HR_KEEP_FX, false}}},
      {"GoatTracker family, low raster",
       [] {
         Song s = plain_song(2);
         // Low raster turns all three switches round against the first case, and PULSE_SKIP_SEQ
         // comes on although this song has no pulse program.
         s.params.low_raster = 1;
         return s;
       },
       {},
       {{"FX_ON_FETCH", &AxisFlags::FX_ON_FETCH, false},
        {"PULSE_SKIP_TICK", &AxisFlags::PULSE_SKIP_TICK, false},
        {"PULSE_SKIP_SEQ", &AxisFlags::PULSE_SKIP_SEQ, true}}},
      {"SID Factory II family with a Vibrato row, a cutoff program and a hard-restart window",
       [] {
         Song s = plain_song(3);
         s.params.hr_window = 2;
         // A leg of 2 frames, the shortest a VIB row takes, with a depth of $40.
         put_cell(s, CMD_VIB, 2, 0x40);
         arm_cutoff(s);
         return s;
       },
       {},
       {{"GATE_TICK", &AxisFlags::GATE_TICK, true},
        {"HR_PULSE_HOLD", &AxisFlags::HR_PULSE_HOLD, true},
        {"FX_LATE", &AxisFlags::FX_LATE, true},
        {"FILT_LAST", &AxisFlags::FILT_LAST, true},
        {"FILTER", &AxisFlags::FILTER, true},
        {"FX_VIB", &AxisFlags::FX_VIB, true},
        {"VIB_CENTRE", &AxisFlags::VIB_CENTRE, true},
        {"HR_PARK", &AxisFlags::HR_PARK, false}}},
      {"the same under low raster",
       [] {
         Song s = plain_song(3);
         s.params.hr_window = 2;
         // The one difference from the case before. FILTER stays on because the cutoff program is
         // still there; the switches about when things run go off.
         s.params.low_raster = 1;
         put_cell(s, CMD_VIB, 2, 0x40);
         arm_cutoff(s);
         return s;
       },
       {},
       {{"GATE_TICK", &AxisFlags::GATE_TICK, false},
        {"HR_PULSE_HOLD", &AxisFlags::HR_PULSE_HOLD, false},
        {"NOHR_PULSE_HOLD", &AxisFlags::NOHR_PULSE_HOLD, false},
        {"FX_LATE", &AxisFlags::FX_LATE, false},
        {"FILT_LAST", &AxisFlags::FILT_LAST, false},
        {"FILTER", &AxisFlags::FILTER, true}}},
      {"the song's filt_last 2 keeps FILT_LAST off",
       [] {
         Song s = plain_song(3);
         s.params.filt_last = 2;
         // The song needs a cutoff program here: the earlier case with one has FILT_LAST on, so
         // the off state can be put down to the setting.
         arm_cutoff(s);
         return s;
       },
       {}, {{"FILT_LAST", &AxisFlags::FILT_LAST, false}}},
      {"a GoatTracker song's Vibrato is not centred",
       [] {
         Song s = plain_song(2);
         // The same row as in the SID Factory II case, where VIB_CENTRE is on, so the origin makes
         // the difference.
         put_cell(s, CMD_VIB, 2, 0x40);
         return s;
       },
       {},
       {{"FX_VIB", &AxisFlags::FX_VIB, true}, {"VIB_CENTRE", &AxisFlags::VIB_CENTRE, false}}},
      {"filter law 3 under low raster",
       [] {
         Song s = plain_song(2);
         // Law 3 is also what origin 2 gets by default; here the song asks for it by number.
         s.params.filter_law = 3;
         s.params.low_raster = 1;
         return s;
       },
       {},
       {{"FILTER_ANY", &AxisFlags::FILTER_ANY, true},
        {"FILT_ROW_ROUTING", &AxisFlags::FILT_ROW_ROUTING, false}}},
      {"filter law 3",
       [] {
         Song s = plain_song(2);
         s.params.filter_law = 3;
         return s;
       },
       {},
       {{"FILTER_ANY", &AxisFlags::FILTER_ANY, true},
        {"FILT_ROW_ROUTING", &AxisFlags::FILT_ROW_ROUTING, true}}},
      {"a tone portamento row plays a glide",
       [] {
         Song s = plain_song(2);
         // Kind 3 is the tone portamento, and the 1 names the first speed entry, counted from 1.
         // Kind 1 in the next case uses the same entry but settles FX_PORTA instead of GLIDE.
         put_cell(s, CMD_FX, 3, 1);
         return s;
       },
       {}, {{"GLIDE", &AxisFlags::GLIDE, true}, {"FX_PORTA", &AxisFlags::FX_PORTA, false}}},
      {"a portamento row",
       [] {
         Song s = plain_song(2);
         put_cell(s, CMD_FX, 1, 1);
         return s;
       },
       {}, {{"FX_PORTA", &AxisFlags::FX_PORTA, true}, {"GLIDE", &AxisFlags::GLIDE, false}}},
      {"a TMP row swings; a plain song does not",
       [] {
         Song s = plain_song(2);
         // A tempo row is packed as a change to another swing program, so SWING is needed even
         // though the song has no SWG row.
         put_cell(s, CMD_TMP, 7);
         return s;
       },
       {}, {{"SWING", &AxisFlags::SWING, true}}},
      {"plain", [] { return plain_song(2); }, {},
       {{"SWING", &AxisFlags::SWING, false},
        {"TIE", &AxisFlags::TIE, false},
        {"BUF_WRITES", &AxisFlags::BUF_WRITES, false},
        {"HR_PARK", &AxisFlags::HR_PARK, true},
        {"CMD2", &AxisFlags::CMD2, false},
        {"GLIDE_FUSED", &AxisFlags::GLIDE_FUSED, false}}},
      {"a tied note plays a tie",
       [] {
         Song s = plain_song(2);
         s.pool[0][4] = 52;  // step 1: a note tied to step 0's
         s.pool[0][5] = PatternStep::TIE;
         return s;
       },
       {}, {{"TIE", &AxisFlags::TIE, true}}},
      {"the options' forced tie", [] { return plain_song(2); },
       [](PackOptions& o) { o.force_tie = 1; }, {{"TIE", &AxisFlags::TIE, true}}},
      {"buffered writes per voice", [] { return plain_song(2); },
       [](PackOptions& o) {
         o.buffered_writes = true;
         // Picks the form that buffers voice by voice; the next case leaves it out and loses
         // BUF_VOICE while BUF_WRITES stays on.
         o.buffer_form = true;
       },
       {{"BUF_WRITES", &AxisFlags::BUF_WRITES, true}, {"BUF_VOICE", &AxisFlags::BUF_VOICE, true}}},
      {"buffered writes at once", [] { return plain_song(2); },
       [](PackOptions& o) { o.buffered_writes = true; },
       {{"BUF_WRITES", &AxisFlags::BUF_WRITES, true}, {"BUF_VOICE", &AxisFlags::BUF_VOICE, false}}},
      {"sticky ARP with only the live arpeggio rows",
       [] {
         Song s = plain_song(2);
         // The song asks for sticky arpeggios but has no ARP row. The live rows bring in the
         // arpeggio table without making it sticky.
         s.params.arp_sticky = 1;
         return s;
       },
       [](PackOptions& o) { o.live_arp = true; },
       {{"ARP_STICKY", &AxisFlags::ARP_STICKY, false}, {"ARP_TAB", &AxisFlags::ARP_TAB, true}}},
  };
  for (const auto& c : cases) {
    const Song s = c.song();
    // Taken from the finished song: settings such as low raster reach the pass through the
    // options, so options made earlier would miss them.
    PackOptions o = PackOptions::for_song(s);
    // Calling an empty std::function throws, hence the test.
    if (c.options) c.options(o);
    auto p = main_pass(s, o, nullptr);
    // A refused song has no switches to read, so this ends the test, later cases included. The
    // comparisons below use EXPECT and report every mismatch of a case.
    ASSERT_TRUE(p) << c.what << ": " << p.error();
    for (const Want& w : c.want) EXPECT_EQ(p->axes.*w.flag != 0, w.on) << c.what << ": " << w.name;
  }
}

// The vibrato skip needs GoatTracker's instrument vibrato on the fetch frame: under the Quillbox
// rules (VIB_OFFSET on) it is always refused. The skip's row is a developer switch's.
TEST(PassFinalSwitches, TheVibratoSkipRefusal) {
  Song s = plain_song(1);
  // FX. rows normally take kinds 0 to 3, so kind 8 gets as far as this refusal only with the
  // developer switch set.
  put_cell(s, CMD_FX, 8, 1);
  ::setenv("PKX_VSKIP", "1", 1);
  // The variable has to be set while the pass runs. It is cleared before the assertions, since a
  // failed ASSERT returns at once and would leave it set for later tests in the process.
  auto p = main_pass(s, PackOptions::for_song(s), nullptr);
  ::unsetenv("PKX_VSKIP");
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error(),
            "CMD_FX kind 8 (the vibrato skip) needs GT's instrument vibrato on the fetch-frame "
            "order: FX_VIB and FX_ON_FETCH, without VIB_SF2, VIB_OFFSET or FX_LATE");
}

// The developer's by-use order ("1" exactly) puts the instrument that starts the most runs of
// notes first; unset, the records keep the order they were made in. Read afresh on every pass.
TEST(PassFinalSwitches, TheByUseRecordOrder) {
  Song s = song_testing::song_with_patterns({4});
  s.arrangement[0] = {clip(0, 0, 4)};
  // Instrument 2 starts two runs of notes, instrument 1 one.
  const uint8_t instr[3] = {2, 1, 2};
  // Steps 0, 1 and 2 get notes 49, 50 and 51 with instruments 2, 1 and 2. Each change of
  // instrument starts a new run.
  for (std::size_t k = 0; k < 3; ++k) {
    s.pool[0][k * 4] = uint8_t(49 + k);
    s.pool[0][k * 4 + 2] = instr[k];
  }
  // The two attack/decay bytes differ so that the first packed record shows which instrument it
  // came from.
  s.instruments[1][4] = 0x11;  // attack/decay
  s.instruments[2][4] = 0x22;
  struct Case {
    // Null means the variable is unset.
    const char* value;
    uint8_t first_ad;
  };
  // The order matters: the last case repeats the first after "1" has been used, so a value
  // remembered from an earlier pass would show. "yes" checks that other text counts as unset.
  for (const Case c : {Case{nullptr, 0x11}, Case{"1", 0x22}, Case{"yes", 0x11}, Case{nullptr, 0x11}}) {
    // The unset cases clear the variable too, as the test process may have inherited one from its
    // environment.
    if (c.value)
      ::setenv("PKX_INSTR_BY_USE", c.value, 1);
    else
      ::unsetenv("PKX_INSTR_BY_USE");
    auto p = main_pass(s, PackOptions::for_song(s), nullptr);
    ::unsetenv("PKX_INSTR_BY_USE");
    ASSERT_TRUE(p) << p.error();
    // Both instruments are played, so there are two records; this also guards the index below.
    ASSERT_EQ(p->instrument_columns.ins_ad.size(), 2u);
    EXPECT_EQ(p->instrument_columns.ins_ad[0], c.first_ad) << (c.value ? c.value : "unset");
  }
}

}  // namespace
}  // namespace pack3
