// The two texts every pass writes: the law report of chosen songs as whole texts, line by line
// in their fixed order, and the statistics report's figures against what the packed song holds
// and what the song itself plays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <numeric>
#include <regex>
#include <set>
#include <sstream>

#include "sidcore/files/default_song.h"
#include "sidcore/pack3/pass/pass.h"
#include "sidcore/pack3/pass/report_testing.h"
#include "sidcore/song/song_testing.h"

namespace pack3 {
namespace {

// A song with one note of instrument 1 on voice 1 (so one record packs), a gate lead authored
// on one instrument and a first waveform on two.
Song one_note_song() {
  Song s = song_testing::song_with_patterns({4});
  s.pool[0][0] = 48;
  s.pool[0][2] = 1;
  s.arrangement[0] = {song_testing::clip(0, 0)};
  s.instr_gt[5] = 3;
  s.instr_fw[7] = 0x41;
  s.instr_fw[8] = 0x11;
  return s;
}

// The text with the line that starts with `key` + " " replaced by `line`.
std::string with_line(const std::string& text, const std::string& key, const std::string& line) {
  std::istringstream in(text);
  std::string out, l;
  bool found = false;
  while (std::getline(in, l)) {
    if (l.rfind(key + " ", 0) == 0) {
      l = line;
      found = true;
    }
    out += l + "\n";
  }
  EXPECT_TRUE(found) << key;
  return out;
}

const char* const kMorvane =
    "origin 5 (Morvane)\n"
    "rules gt\n"
    "multispeed 1\n"
    "filter_law 0 -> GT: any voice seizes, the program's routing on its SETF rows (FILTER_ANY + "
    "FILT_ROW_ROUTING)\n"
    "freq_table 0 -> GoatTracker's static table\n"
    "gate_tick 0 -> the fetch frame (GT's gatetimer)\n"
    "cutoff_seed 0 -> fold\n"
    "cutoff_bits 0 -> 8: no filter curve has a fraction to publish\n"
    "filt_last 0 -> the filter block first (GT's order): a seize is walked on the next frame  "
    "(the origin's default)\n"
    "cut_start 0 -> off\n"
    "glide_law 0 -> chain\n"
    "pulse_fetch 0 -> skip\n"
    "arp_lane 0 -> on: an instrument's arpeggio lane is packed (ARP_TAB when one has a program)\n"
    "arp_first 0 -> as long as the rest: the first arpeggio row lasts its speed + 1, as the lane "
    "shows it\n"
    "arp_sticky 0 -> off: an ARP is the sounding note's\n"
    "fx_tick0 0 -> skip\n"
    "vib_centre 0 -> no Vibrato in the song\n"
    "bend_rule 0 -> frequency: every bend line one rate a call\n"
    "pitch_layer 0 -> off: a bend line takes the voice's effect slot\n"
    "write_order 0 -> ADSR_SF2  (the origin's default)\n"
    "buffered_writes 0 -> off: each register is written where the player computes it\n"
    "instr_gt authored 1, instr_fw authored 2\n"
    "pulse: 1 record(s) with no seed and no program (the width persists)\n";

const char* const kSidWizard =
    "origin 4 (SID-Wizard)\n"
    "rules quillbox\n"
    "multispeed 1\n"
    "filter_law 0 -> owner seize, sticky routing\n"
    "freq_table 1 -> SidFactory2 driver 11's table, every note moved -12 cents (tuning)\n"
    "gate_tick 0 -> the fetch frame (GT's gatetimer)\n"
    "cutoff_seed 0 -> none (no head row: row 0 on the seize frame)\n"
    "cutoff_bits 0 -> 8: $d416 alone\n"
    "filt_last 0 -> the filter block first (GT's order): a seize is walked on the next frame  "
    "(the origin's default)\n"
    "cut_start 0 -> off\n"
    "glide_law 0 -> chain\n"
    "pulse_fetch 0 -> skip\n"
    "arp_lane 0 -> off: arpeggio lanes are kept and not packed\n"
    "arp_first 0 -> as long as the rest: the first arpeggio row lasts its speed + 1, as the lane "
    "shows it\n"
    "arp_sticky 0 -> off: an ARP is the sounding note's\n"
    "fx_tick0 0 -> run: the effect steps on tick 0 (RT_SKIP 0)\n"
    "vib_centre 0 -> no Vibrato in the song\n"
    "bend_rule 0 -> frequency: every bend line one rate a call\n"
    "pitch_layer 0 -> off: a bend line takes the voice's effect slot\n"
    "write_order 0 -> Brindle  (the origin's default)\n"
    "buffered_writes 0 -> off: each register is written where the player computes it\n"
    "instr_gt authored 1, instr_fw authored 2\n"
    "pulse: 0 record(s) with no seed and no program (the width persists)\n";

// SID Factory II under low raster, with most settings given by the song.
const char* const kFactoryLowRaster =
    "origin 3 (SID Factory II)\n"
    "rules sf2\n"
    "multispeed 1\n"
    "filter_law 0 -> any voice seizes (FILTER_ANY)\n"
    "freq_table 0 -> GoatTracker's static table, every note moved +7 cents (tuning)\n"
    "gate_tick 1 -> SidFactory2's rule: a gate-off and a key-on land on the tick frame "
    "(GATE_TICK)\n"
    "cutoff_seed 0 -> hold (SF2's frame: nothing on the seize frame)\n"
    "cutoff_bits 0 -> 8: low raster\n"
    "filt_last 2 -> the filter block first (GT's order): a seize is walked on the next frame  "
    "(the song's setting)\n"
    "cut_start 1 -> off: the song's cutoff programs do not open on the instrument's Start\n"
    "glide_law 0 -> chain\n"
    "pulse_fetch 0 -> skip\n"
    "arp_lane 0 -> on: an instrument's arpeggio lane is packed (ARP_TAB when one has a program)\n"
    "arp_first 0 -> a frame shorter: the first arpeggio row lasts its speed in frames (ARP_SF2)\n"
    "arp_sticky 3 -> on: an ARP is the voice's until the next ARP (ARP_STICKY where one plays)\n"
    "fx_tick0 0 -> skip\n"
    "vib_centre 2 -> no Vibrato in the song\n"
    "bend_rule 1 -> frequency: Layered pitch has no pitch code path yet\n"
    "pitch_layer 1 -> on: 0 bend line row(s) ride on top (CMD_BENDL)\n"
    "write_order 0 -> ADSR_SF2  (the origin's default)\n"
    "buffered_writes 1 -> on, per voice: each voice's seven registers in one block once its work "
    "is done, AD SR PW F CTL (BUF_WRITES, BUF_VOICE)\n"
    "instr_gt authored 1, instr_fw authored 2\n"
    "pulse: 0 record(s) with no seed and no program (the width persists)\n";

// An origin no rule knows, with the caller forcing the seed, the filter order and the write
// order, and the song asking for the rest.
const char* const kUnsetForced =
    "origin 9 (unset: the presence rule)\n"
    "rules gt\n"
    "multispeed 1\n"
    "filter_law 2 -> any voice seizes (FILTER_ANY)\n"
    "freq_table 0 -> GoatTracker's static table\n"
    "gate_tick 0 -> the fetch frame (GT's gatetimer)\n"
    "cutoff_seed 3 -> head\n"
    "cutoff_bits 2 -> 8: no filter curve has a fraction to publish\n"
    "filt_last 0 -> the filter block first (GT's order): a seize is walked on the next frame  "
    "(the CLI's)\n"
    "cut_start 3 -> on, and no cutoff command stands on a restarting note's step\n"
    "glide_law 0 -> chain\n"
    "pulse_fetch 2 -> run: the pulse steps on the fetch frame (PULSE_ON_FETCH)\n"
    "arp_lane 1 -> off: arpeggio lanes are kept and not packed\n"
    "arp_first 2 -> a frame shorter: the first arpeggio row lasts its speed in frames (ARP_SF2)\n"
    "arp_sticky 0 -> off: an ARP is the sounding note's\n"
    "fx_tick0 2 -> run: the effect steps on tick 0 (RT_SKIP 0)\n"
    "vib_centre 0 -> no Vibrato in the song\n"
    "bend_rule 1 -> pitch: 0 command row(s) on the pitch code path (CMD_BENDP), 0 on the "
    "frequency one\n"
    "pitch_layer 0 -> off: a bend line takes the voice's effect slot\n"
    "write_order 0 -> Brindle  (the CLI's)\n"
    "buffered_writes 0 -> on: the call copies the last call's 25 registers to the chip first, "
    "$d400 up to $d418 (BUF_WRITES, BUF_UP)\n"
    "instr_gt authored 1, instr_fw authored 2\n"
    "pulse: 1 record(s) with no seed and no program (the width persists)\n";

struct LawCase {
  const char* what;
  std::function<void(Song&)> song;
  std::function<void(PackOptions&)> options;
  std::string text;
};

TEST(LawReport, WholeTextsOfChosenSongs) {
  const std::vector<LawCase> cases = {
      {"a new song of this program's own", [](Song& s) { s.params.origin = 5; }, nullptr, kMorvane},
      {"a hard restart at $F000 or more writes the gate first",
       [](Song& s) {
         s.params.origin = 5;
         s.params.hr_adsr = 0xF000;
       },
       nullptr, with_line(kMorvane, "write_order", "write_order 0 -> GATE_FIRST  (the origin's default)")},
      {"the song's own write order, and a tuning of 0 prints no tail",
       [](Song& s) {
         s.params.origin = 5;
         s.params.write_order = 1;
         s.params.freq_table = 2;
       },
       nullptr,
       with_line(with_line(kMorvane, "write_order", "write_order 1 -> Brindle  (the song's setting)"),
                 "freq_table", "freq_table 2 -> GoatTracker's static table")},
      {"the write order from the song's adsr_sf2",
       [](Song& s) {
         s.params.origin = 5;
         s.params.adsr_sf2 = 1;
       },
       [](PackOptions& o) { o.write_order_rule = 4; },
       with_line(kMorvane, "write_order", "write_order 0 -> ADSR_SF2  (the song's adsr_sf2)")},
      {"a SID-Wizard song",
       [](Song& s) {
         s.params.origin = 4;
         s.params.freq_table = 1;
         s.params.tuning = -12;
       },
       nullptr, kSidWizard},
      {"a Quillbox song under the fused glide rule",
       [](Song& s) {
         s.params.origin = 1;
         s.params.glide_law = 2;
       },
       nullptr,
       with_line(with_line(with_line(with_line(kSidWizard, "origin", "origin 1 (Quillbox)"),
                                     "freq_table", "freq_table 0 -> GoatTracker's static table"),
                           "cutoff_seed", "cutoff_seed 0 -> head"),
                 "glide_law", "glide_law 2 -> fused")},
      {"a SID Factory II song under low raster",
       [](Song& s) {
         s.params.origin = 3;
         s.params.low_raster = 1;
         s.params.tuning = 7;
         s.params.filt_last = 2;
         s.params.cut_start = 1;
         s.params.arp_sticky = 3;
         s.params.vib_centre = 2;
         s.params.bend_rule = 1;
         s.params.pitch_layer = 1;
         s.params.buffered_writes = 1;
         s.params.buffer_form = 1;
       },
       nullptr, kFactoryLowRaster},
      {"an unset origin, with the caller's overrides",
       [](Song& s) {
         s.params.origin = 9;
         s.params.multispeed = 0;
         s.params.filter_law = 2;
         s.params.cutoff_seed = 3;
         s.params.cutoff_bits = 2;
         s.params.cut_start = 3;
         s.params.pulse_fetch = 2;
         s.params.arp_lane = 1;
         s.params.arp_first = 2;
         s.params.fx_tick0 = 2;
         s.params.bend_rule = 1;
       },
       [](PackOptions& o) {
         o.cutoff_seed_rule = 7;
         o.filt_last_rule = 2;
         o.write_order_rule = 0;
         o.buffered_writes = true;
       },
       kUnsetForced},
  };
  for (const LawCase& c : cases) {
    SCOPED_TRACE(c.what);
    Song s = one_note_song();
    c.song(s);
    PackOptions o = PackOptions::for_song(s);
    if (c.options) c.options(o);
    auto p = main_pass(s, o, nullptr);
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->law_report, c.text);
  }
}

Song default_song() {
  auto save = files::default_save_file();
  EXPECT_TRUE(save) << save.error();
  return save ? Song::from_save(*save) : Song::new_song();
}

void note(Song& s, std::size_t pat, std::size_t step, uint8_t n, uint8_t flags = 0,
          uint8_t instr = 0, uint8_t vel = 0) {
  uint8_t* b = s.pool[pat].data() + step * STEP_BYTES;
  b[0] = n, b[1] = flags, b[2] = instr, b[3] = vel;
}
void command(Song& s, std::size_t pat, std::size_t step, uint8_t kind, uint8_t p1, uint8_t p2 = 0) {
  uint8_t* b = s.cmds[pat].data() + step * CMD_BYTES;
  b[0] = kind, b[1] = p1, b[2] = p2;
}

// Counted by hand from the song: voice 1 holds one note for 40 steps (chunks of 16, 16 and 8:
// three events, durations $8F and $87); voice 2 plays four events of two steps (one duration
// byte $81): a note, a glide at rate 4, an accented note under a TMP 4, a gate-off; voice 3 has
// no clip and plays one gate-off (duration $80). Tempo 6, then 4 from tick 4.
Song counted_song() {
  Song s = song_testing::song_with_patterns({40, 8});
  s.params.origin = 5;
  note(s, 0, 0, 30);
  note(s, 1, 0, 40);
  note(s, 1, 2, 42, PatternStep::GLIDE, 0, 4);
  note(s, 1, 4, 44, 0, 0, 0x40);
  note(s, 1, 6, PatternStep::NOTE_OFF);
  command(s, 1, 4, CMD_TMP, 4);
  s.arrangement[0] = {song_testing::clip(0, 0)};
  s.arrangement[1] = {song_testing::clip(0, 1)};
  return s;
}

// Three voices over two clips each on the default song's instrument: a transposed clip, a clip
// entered at an offset, a tie, glides, accents, a gate-off, and TMP, VOL, AD., SR., VIB, FX. and
// ADS commands, with automation-lane events that share a step with a clip's command.
Song busy_song() {
  Song s = default_song();
  const uint32_t steps = 32;
  s.pool.assign(4, std::vector<uint8_t>(steps * STEP_BYTES, 0));
  s.cmds.assign(4, std::vector<uint8_t>(steps * CMD_BYTES, 0));
  for (std::size_t i = 0; i < steps; i += 4) note(s, 0, i, static_cast<uint8_t>(37 + i / 2));
  note(s, 0, 30, PatternStep::NOTE_OFF);
  note(s, 0, 8, 41, 0, 0, 0x30);
  for (std::size_t i = 0; i < steps; i += 8) note(s, 1, i, static_cast<uint8_t>(25 + i));
  note(s, 1, 3, 30, PatternStep::GLIDE, 0, 4);
  note(s, 1, 12, 0, PatternStep::TIE);
  note(s, 1, 20, 50, PatternStep::GLIDE, 0, 9);
  for (std::size_t i : {0, 6, 11, 17, 24}) note(s, 2, i, static_cast<uint8_t>(49 + i / 2));
  for (std::size_t i : {0, 2, 5, 9}) note(s, 3, i, static_cast<uint8_t>(61 + i));
  command(s, 2, 6, CMD_TMP, 4);
  command(s, 2, 11, CMD_VOL, 10);
  command(s, 2, 17, CMD_AD, 0x22);
  command(s, 2, 20, CMD_SR, 0x8A);
  command(s, 2, 24, CMD_VIB, 0x88, 0x58);
  command(s, 3, 9, CMD_TMP, 6);
  command(s, 0, 4, CMD_VOL, 12);
  command(s, 1, 8, CMD_AD, 0x11);
  s.automation[0].push_back({4, CMD_AD, 0x33, 0});
  s.automation[1].push_back({8, CMD_VOL, 9, 0});
  s.arrangement[0] = {song_testing::clip(0, 0), song_testing::clip(32, 0, 0, 0, 5)};
  s.arrangement[1] = {song_testing::clip(0, 1), song_testing::clip(32, 1, 16, 8)};
  s.arrangement[2] = {song_testing::clip(0, 2), song_testing::clip(32, 3, 16)};
  s.loop_b = 64;
  return s;
}

TEST(StatsReport, CountedSongLinesFromTheSong) {
  const Song s = counted_song();
  auto p = main_pass(s, PackOptions::for_song(s), nullptr);
  ASSERT_TRUE(p) << p.error();
  const std::string& r = p->stats_report;
  EXPECT_NE(r.find("\n  stream: 8 events, 4 duration bytes, 1 glides (0 at the instrument default, "
                   "$b1), 0 automation lane events merged (0 as inserted hold events, 0 two-command "
                   "events chained as two prefixes (CMD2), 0 globals rerouted off voice 0)\n"),
            std::string::npos)
      << r;
  EXPECT_EQ(testing::line_numbers(r, "tick lengths").at(0), 4u) << r;
  EXPECT_EQ(testing::line_numbers(r, "tick lengths").at(1), 6u) << r;
  EXPECT_NE(r.find("\n  clip-boundary stagger off: 0 boundaries moved\n"), std::string::npos) << r;
  EXPECT_NE(r.find("\n  axes: HR_PARK, accent 1 prefixes, 0 clips baked"), std::string::npos) << r;
  EXPECT_EQ(r.find("command escape"), std::string::npos);
  EXPECT_EQ(r.find("GLIDE_FUSED"), std::string::npos);
  // The family's summary of the seed (gt, no setting, no override), whatever the law in force.
  EXPECT_NE(r.find("\n  rules gt: compat axes (VIB_OFFSET + RT_SKIP 0, ramp curves from the second "
                   "sample) off, SID write order ADSR_SF2, CMD_FILTER (sticky routing) off, cutoff "
                   "seed none (GoatTracker's form: row 0 on the seize frame from the running "
                   "cutoff)\n"),
            std::string::npos)
      << r;
  // Instrument 0 is the one used; its byte 3 has bit 0 clear (it may accumulate) but it has no
  // pitch program to accumulate.
  EXPECT_NE(r.find("\n  axes: WAVE_ACC off (0 of 1 used instruments accumulate, 1 more with nothing "
                   "to accumulate, 0 record(s) needed a cycle unrolled), 0 record(s) play a vibrato "
                   "curve their generator wrote\n"),
            std::string::npos)
      << r;
  // One command row (the TMP), no second page: the sizes line ends "B," before its line feed.
  EXPECT_NE(r.find(", commands 1/64 rows (x5 B), "), std::string::npos) << r;
  EXPECT_NE(r.find("/256 B,\n"), std::string::npos);
  // The same source text comes back on the first line.
  PackOptions o = PackOptions::for_song(s);
  o.source = "tune.morvane";
  o.curve_stop = false;
  auto q = main_pass(s, o, nullptr);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->stats_report.rfind("tune.morvane -> gt-skeleton format (vibpark=loop)\n", 0), 0u);
  testing::expect_figures_match(*p);
}

TEST(StatsReport, FiguresAgreeWithThePackedBytes) {
  struct Named {
    const char* name;
    Song song;
  };
  const std::vector<Named> songs = {{"the default song", default_song()},
                                    {"one note", one_note_song()},
                                    {"counted", counted_song()},
                                    {"busy", busy_song()}};
  for (const Named& n : songs) {
    SCOPED_TRACE(n.name);
    auto p = main_pass(n.song, PackOptions::for_song(n.song), nullptr);
    ASSERT_TRUE(p) << p.error();
    testing::expect_figures_match(*p);
  }
}

// 65 distinct command rows need the escape: the report's escape line counts the one row past
// the 64 and its one escaped prefix; 256 rows pass even the escape's cap of 255.
TEST(StatsReport, CommandEscapeLineAndTheRowCap) {
  auto rows_song = [](uint32_t n) {
    Song s = song_testing::song_with_patterns({n});
    s.params.origin = 5;
    s.arrangement[0] = {song_testing::clip(0, 0)};
    for (uint32_t k = 0; k < n; ++k) command(s, 0, k, CMD_AD, static_cast<uint8_t>(k));
    return s;
  };
  const Song s = rows_song(65);
  PackOptions o = PackOptions::for_song(s);
  o.command_escape = true;
  auto p = main_pass(s, o, nullptr);
  ASSERT_TRUE(p) << p.error();
  EXPECT_NE(p->stats_report.find("\n  command escape ON: 1 rows past the 64 direct ones ($bf nn), "
                                 "1 escaped prefixes in the streams\n"),
            std::string::npos)
      << p->stats_report;
  testing::expect_figures_match(*p);
  const Song big = rows_song(256);
  PackOptions ob = PackOptions::for_song(big);
  ob.command_escape = true;
  CapacitySlot slot;
  auto q = main_pass(big, ob, &slot);
  ASSERT_FALSE(q);
  EXPECT_EQ(q.error(), "256 command rows > 255");
  ob.command_escape = false;
  EXPECT_EQ(main_pass(big, ob, nullptr).error(), "256 command rows > 64");
}

std::size_t record_of(const Packed& p, uint8_t instrument) {
  for (std::size_t k = 0; k < p.images.records.size(); ++k)
    if (p.images.records[k].instrument == instrument) return k;
  ADD_FAILURE() << "no record of instrument " << int(instrument);
  return 0;
}

// Each instrument column from the instrument's own bytes: envelope from record bytes 4 and 5,
// the first waveform, the vibrato generator (rate - 2, the delay with the follow flag in bit 7,
// the depth), the gate lead capped below the shortest tick with the routing bit, and the pulse
// program made up from a start width (none for a width of 0 under the GoatTracker rules).
TEST(PassColumns, EveryColumnFromTheInstrumentsBytes) {
  Song s = song_testing::song_with_patterns({8, 8});
  s.params.origin = 5;
  note(s, 0, 0, 40, 0, 1);
  note(s, 1, 0, 52, 0, 2);
  s.arrangement[0] = {song_testing::clip(0, 0)};
  s.arrangement[1] = {song_testing::clip(0, 1)};
  s.instruments[1][4] = 0x29;
  s.instruments[1][5] = 0x8A;
  s.instruments[1][15] |= 0x80;  // routes its voice through the filter
  s.instr_fw[1] = 0x21;
  s.instr_vibrato[1] = {0x85, 40, 7};  // follows, a leg of 5 frames, depth 40, delay 7
  s.instr_gt[1] = 9;                    // more than the 6-frame tick leaves: capped at 5
  s.instruments[2][4] = 0x00;
  s.instruments[2][5] = 0xF0;
  s.instr_pw12[2][3] = 0x800;
  auto p = main_pass(s, PackOptions::for_song(s), nullptr);
  ASSERT_TRUE(p) << p.error();
  const InstrumentColumns& c = p->instrument_columns;
  const std::size_t a = record_of(*p, 1), b = record_of(*p, 2);
  ASSERT_EQ(c.ins_ad.size(), 2u);
  for (const Bytes* col : {&c.ins_sr, &c.ins_gt, &c.ins_fx, &c.ins_vparam, &c.ins_vdelay, &c.ins_fw,
                           &c.ins_pulse, &c.ins_filt, &c.ins_wave})
    EXPECT_EQ(col->size(), 2u);
  EXPECT_EQ(c.ins_ad[a], 0x29);
  EXPECT_EQ(c.ins_sr[a], 0x8A);
  EXPECT_EQ(c.ins_ad[b], 0x00);
  EXPECT_EQ(c.ins_sr[b], 0xF0);
  EXPECT_EQ(c.ins_fw[a], 0x21);
  EXPECT_EQ(c.ins_fx[a], 1);
  EXPECT_EQ(c.ins_vparam[a], 3);
  EXPECT_EQ(c.ins_vdelay[a], 0x87);
  EXPECT_EQ(c.ins_fx[b], 0);
  EXPECT_EQ(c.ins_vparam[b], 0);
  EXPECT_EQ(c.ins_vdelay[b], 0);
  ASSERT_TRUE(c.ins_vdepth);
  EXPECT_EQ(c.ins_vdepth->at(a), 40);
  EXPECT_EQ(c.ins_vdepth->at(b), 0);
  EXPECT_EQ(c.ins_gt[a], 0x80 | 5);
  EXPECT_EQ(c.ins_gt[b], 0);
  EXPECT_EQ(c.ins_pulse[a], 0);
  EXPECT_EQ(c.ins_pulse[b], 1);
  EXPECT_FALSE(p->ptab.empty());
  EXPECT_EQ(c.ins_filt[a], 0);
  EXPECT_EQ(c.ins_filt[b], 0);
  EXPECT_TRUE(p->axes.INS_ROUTE);
  testing::expect_figures_match(*p);
  // Under the Quillbox rules even a width of 0 gets a program made up.
  s.params.origin = 1;
  auto q = main_pass(s, PackOptions::for_song(s), nullptr);
  ASSERT_TRUE(q) << q.error();
  EXPECT_NE(q->instrument_columns.ins_pulse[record_of(*q, 1)], 0);
}

// The optional lines and their edges: the fused glide line under the fused rule only, a song
// with no record shows 0 bytes of 10 columns, and a moved clip boundary is listed with its tick
// (the tick of the last note before it, as its note names it) and its note.
TEST(StatsReport, OptionalLinesAndEdges) {
  Song q = one_note_song();
  q.params.origin = 1;
  q.params.glide_law = 2;
  auto fused = main_pass(q, PackOptions::for_song(q), nullptr);
  ASSERT_TRUE(fused) << fused.error();
  EXPECT_NE(fused->stats_report.find("\n  GLIDE_FUSED: 0 glides fused into the vibrato curve, 0 "
                                     "spilled to the chain (fused.txt names them); vibrato pool "
                                     "0/255 B\n"),
            std::string::npos)
      << fused->stats_report;

  const Song none = song_testing::song_with_patterns({4});
  auto empty = main_pass(none, PackOptions::for_song(none), nullptr);
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_NE(empty->stats_report.find("\n         instrument columns 0 B (0 records/64 x 10), "),
            std::string::npos)
      << empty->stats_report;

  Song s = song_testing::song_with_patterns({100, 8});
  for (std::size_t v = 0; v < 3; ++v)
    s.arrangement[v] = {song_testing::clip(0, 0, 100), song_testing::clip(100, 1, 8)};
  note(s, 0, 96, 30);
  note(s, 1, 0, 32);
  note(s, 1, 4, 34);
  PackOptions o = PackOptions::for_song(s);
  o.clip_stagger = true;
  auto moved = main_pass(s, o, nullptr);
  ASSERT_TRUE(moved) << moved.error();
  const std::string& r = moved->stats_report;
  EXPECT_NE(r.find("\n  clip-boundary stagger ON: 1 boundaries moved (ticks 96)\n"), std::string::npos) << r;
  EXPECT_NE(r.find("\n  NOTE clip-boundary stagger: voice 0's boundary at tick 96 moved to tick 100 "
                   "(its next sequence's first event carried over)\n"),
            std::string::npos)
      << r;
  testing::expect_figures_match(*moved);
}

// Seventeen instruments one after another on voice 1: records 0 to 15 are written $A0 + record,
// the seventeenth as the escape $B0 and its number; the report counts them all.
TEST(PassSequences, TheSeventeenthRecordIsEscaped) {
  Song s = song_testing::song_with_patterns({17});
  s.params.origin = 5;
  for (uint8_t k = 0; k < 17; ++k) {
    note(s, 0, k, static_cast<uint8_t>(30 + k), 0, static_cast<uint8_t>(k + 1));
    s.instruments[k + 1][4] = static_cast<uint8_t>(0x10 + k);
  }
  s.arrangement[0] = {song_testing::clip(0, 0)};
  auto p = main_pass(s, PackOptions::for_song(s), nullptr);
  ASSERT_TRUE(p) << p.error();
  EXPECT_TRUE(p->axes.INSTR_ESC);
  EXPECT_EQ(p->instrument_columns.ins_ad.size(), 17u);
  std::multiset<uint32_t> records;
  const Bytes& ol = p->orderlists[0];
  for (std::size_t i = 0; i < ol.size() && ol[i] != 0xFF; ++i) {
    if (ol[i] == 0xFE) {
      ++i;
      continue;
    }
    const Bytes& seq = p->sequences.at(ol[i]);
    for (std::size_t k = 0; k + 1 < seq.size(); ++k) {
      if (seq[k] >= 0xA0 && seq[k] <= 0xAF) records.insert(seq[k] - 0xA0u);
      if (seq[k] == 0xB0) records.insert(seq[++k]);
    }
  }
  std::multiset<uint32_t> want;
  for (uint32_t r = 0; r < 17; ++r) want.insert(r);
  EXPECT_EQ(records, want);
  testing::expect_figures_match(*p);
}

TEST(StatsReport, BusySongFromTheSong) {
  const Song s = busy_song();
  auto p = main_pass(s, PackOptions::for_song(s), nullptr);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(*p, *main_pass(s, PackOptions::for_song(s), nullptr)) << "packing twice";
  const std::string& r = p->stats_report;
  // Two glides at a rate on voice 2's first clip (the second clip enters at step 8, after the
  // first glide but with the second), three accents of voice 1's pattern played twice... the
  // figures counted by hand: glides 2 + 1 (the offset clip holds step 20's), accents 2.
  const auto stream = testing::line_numbers(r, "stream:");
  ASSERT_EQ(stream.size(), 11u) << r;
  EXPECT_EQ(stream[2], 3u) << r;
  EXPECT_EQ(testing::line_numbers(r, "axes: HR_").at(0), 2u) << r;
  // Two automation events merged, each onto a step that has its own command: two chains.
  EXPECT_EQ(stream[5], 2u) << r;
  EXPECT_EQ(stream[7], 2u) << r;
  // Tempo 6, 4 after voice 3's TMP 4 and 6 again: two lengths.
  const auto ticks = testing::line_numbers(r, "tick lengths");
  ASSERT_GE(ticks.size(), 2u);
  EXPECT_EQ(ticks[0], 4u);
  EXPECT_EQ(ticks[1], 6u);
}

}  // namespace
}  // namespace pack3
