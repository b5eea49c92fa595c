// The main pass on hand-built songs: timelines, commands per tick, rules, instruments, tempo,
// command rows, sequence bytes, capacity, switches and the reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

#include "sidcore/files/default_song.h"
#include "sidcore/pack3/builders/fuse.h"
#include "sidcore/pack3/bind/hostidx.h"
#include "sidcore/pack3/pack.h"
#include "sidcore/pack3/pass/pass.h"
#include "sidcore/pack3/pass/pass_state.h"
#include "sidcore/pack3/pass/pass_testing.h"
#include "sidcore/pack3/pass/roundtrip_testing.h"
#include "sidcore/song/song_testing.h"

namespace pack3 {
namespace {

using song_testing::clip;

// A song with the given patterns and no clips, tempo 6.
Song blank(std::initializer_list<uint32_t> steps) { return song_testing::song_with_patterns(steps); }

void set_step(Song& s, std::size_t pat, std::size_t k, uint8_t note, uint8_t flags = 0,
              uint8_t instr = 0, uint8_t vel = 0) {
  auto& p = s.pool[pat];
  p[k * 4] = note;
  p[k * 4 + 1] = flags;
  p[k * 4 + 2] = instr;
  p[k * 4 + 3] = vel;
}

// Adds the lane to the song; its number.
uint16_t add_lane(Song& s, Lane l) {
  s.lanes.push_back(std::move(l));
  return static_cast<uint16_t>(s.lanes.size() - 1);
}

// One clip on voice 1 of a 4-step pattern: instrument 1's note on step 0, instrument 2's on step 2.
Song two_instruments_song() {
  Song s = blank({4});
  s.arrangement[0] = {clip(0, 0, 4)};
  set_step(s, 0, 0, 30, 0, 1);
  set_step(s, 0, 2, 30, 0, 2);
  return s;
}
void set_cell(Song& s, std::size_t pat, std::size_t k, uint8_t kind, uint8_t p1 = 0, uint8_t p2 = 0) {
  auto& c = s.cmds[pat];
  c[k * 3] = kind;
  c[k * 3 + 1] = p1;
  c[k * 3 + 2] = p2;
}

Result<Packed> pack_song(const Song& s, PackOptions o) { return main_pass(s, o, nullptr); }
Result<Packed> pack_song(const Song& s) { return pack_song(s, PackOptions::for_song(s)); }

std::string refusal(const Song& s) {
  auto r = pack_song(s);
  return r ? std::string("(packed)") : r.error();
}

// Decodes one voice's packed streams back into (tick, note byte) events, following the order
// list once from its start; checks every sequence ends with its 0.
std::vector<std::pair<uint32_t, uint8_t>> decode_voice(const Packed& p, std::size_t v) {
  std::vector<std::pair<uint32_t, uint8_t>> out;
  uint32_t tick = 0;
  const Bytes& ol = p.orderlists[v];
  for (std::size_t i = 0; i < ol.size(); ++i) {
    const auto e = hostidx::list_entry(p, ol, i);
    if (!e || e->kind == hostidx::ListEntry::kJump) break;
    if (e->kind == hostidx::ListEntry::kTranspose) {
      i += e->size - 1u;
      continue;
    }
    const Bytes& q = p.sequences.at(e->value);
    EXPECT_EQ(q.back(), 0);
    uint32_t dur = 0;
    for (std::size_t k = 0; k + 1 < q.size(); ++k) {
      const uint8_t b = q[k];
      if (b >= 0xC0 || (b >= 0xA0 && b <= 0xAF)) continue;
      if (b == 0xBF || b == 0xB0 || b == 0xB2 || b == 0xB3 || b == 0xB5 || b == 0xB6 || b == 0xB7) {
        ++k;
        continue;
      }
      if (b == 0xB1 || b == 0xB4) continue;
      if (b >= 0x80 && b <= 0x9F) {
        dur = (b & 0x0F) + 1u;
        continue;
      }
      EXPECT_NE(dur, 0u) << "an event without a duration";
      out.emplace_back(tick, b);
      tick += dur;
    }
  }
  return out;
}

// The song's own events of a voice (the steps that start one), as the decoder gives them.
void expect_round_trip(const Song& s, const Packed& p) {
  PassState st(s, PackOptions::for_song(s));
  ASSERT_TRUE(phase_timelines(st));
  phase_rules(st);
  ASSERT_TRUE(phase_placements(st));
  for (std::size_t v = 0; v < 3; ++v) {
    std::map<uint32_t, uint8_t> want;
    for (const Placement& pl : st.voices[v].placements)
      for (std::size_t k = 0; k < pl.steps_count(); ++k) {
        const uint8_t n = pl.steps[k * 4];
        const uint32_t t = pl.start + static_cast<uint32_t>(k);
        if (n >= 1 && n <= 95) want[t] = static_cast<uint8_t>(n + (pl.steps[k * 4 + 1] & 0x40 ? 0 : 0));
        if (n == 96) want[t] = 0x7F;
      }
    std::map<uint32_t, uint8_t> got;
    for (const auto& [t, b] : decode_voice(p, v))
      if (b != 0x7E) got[t] = b;
    EXPECT_EQ(got, want) << "voice " << v;
  }
  EXPECT_EQ(testing::host_round_trip(s, p), "");
}

TEST(PassTimelines, EmptyVoiceOverlapsGapsAndLoopPoint) {
  Song s = blank({4, 4});
  EXPECT_EQ(refusal(s), "(packed)");
  auto p = pack_song(s);
  ASSERT_TRUE(p);
  // Each voice plays one gate off: duration 1, $7f.
  for (std::size_t v = 0; v < 3; ++v) EXPECT_EQ(p->sequences.at(p->orderlists[v][2]), (Bytes{0x80, 0x7F, 0}));

  // A later-placed clip covers the one before it, so the visible spans never overlap.
  s.arrangement[0] = {clip(0, 0, 4), clip(3, 1, 4)};
  EXPECT_EQ(refusal(s), "(packed)");

  s.arrangement[0] = {clip(0, 0, 4), clip(604, 1, 4)};
  PassState st(s, PackOptions::for_song(s));
  ASSERT_TRUE(phase_timelines(st));
  ASSERT_TRUE(phase_placements(st));
  std::vector<std::size_t> lens;
  for (const Placement& pl : st.voices[0].placements) lens.push_back(pl.steps_count());
  EXPECT_EQ(lens, (std::vector<std::size_t>{4, 255, 255, 90, 4}));

  // A caller's range starting inside a clip cannot loop there.
  PackOptions o = PackOptions::for_song(s);
  o.range = std::make_pair(2u, 608u);
  EXPECT_EQ(pack_song(s, o).error(),
            "voice 1 has no orderlist entry beginning on the locator loop point, tick 2: a clip "
            "crosses it");
  o.range = std::make_pair(0u, 100u);
  EXPECT_EQ(pack_song(s, o).error(), "voice 1 plays on to tick 608, past the song's end at tick 100");
}

TEST(PassTimelines, ClipBoundaryStagger) {
  Song s = blank({100, 8});
  for (std::size_t v = 0; v < 3; ++v) s.arrangement[v] = {clip(0, 0, 100), clip(100, 1, 8)};
  set_step(s, 0, 96, 30, 0, 0);
  set_step(s, 1, 0, 32, 0, 0);
  set_step(s, 1, 4, 34, 0, 0);
  PackOptions o = PackOptions::for_song(s);
  o.clip_stagger = true;
  PassState st(s, o);
  ASSERT_TRUE(phase_timelines(st));
  ASSERT_TRUE(phase_placements(st));
  phase_stagger(st);
  EXPECT_EQ(st.voices[0].placements[1].start, 104u);
  EXPECT_EQ(st.voices[0].placements[0].steps_count(), 104u);
  EXPECT_EQ(st.voices[1].placements[1].start, 100u);
  ASSERT_EQ(st.notes.size(), 1u);
  EXPECT_EQ(st.notes[0],
            "clip-boundary stagger: voice 0's boundary at tick 96 moved to tick 100 (its next "
            "sequence's first event carried over)");
}

TEST(PassCommands, PerTickLimitAndGlobalRouting) {
  Song s = blank({4});
  s.arrangement[0] = {clip(0, 0, 4)};
  set_cell(s, 0, 0, CMD_VOL, 15);
  s.automation[0] = {{0, CMD_VOL, 14, 0}, {0, CMD_VOL, 13, 0}};
  EXPECT_EQ(refusal(s),
            "voice 1 has 3 commands at tick 0, and a voice plays two a tick at most: move one to "
            "another tick.");
  s.automation[0] = {{0, CMD_VOL, 14, 0}};
  s.automation[3] = {{0, CMD_TMP, 7, 0}};
  PassState st(s, PackOptions::for_song(s));
  ASSERT_TRUE(phase_timelines(st));
  ASSERT_TRUE(phase_placements(st));
  ASSERT_TRUE(phase_commands_per_tick(st));
  EXPECT_EQ(st.rerouted, 1u);
  EXPECT_EQ(st.auto_list[1][0].size(), 1u);
  s.automation[3] = {{0, CMD_ADS, 7, 0}};
  EXPECT_EQ(refusal(s),
            "the global automation lane's ADS at tick 0 plays on voice 1, which already has two "
            "commands there, and a voice plays two a tick at most: move one of the three to "
            "another tick.");
}

// A global event that voice 1 has no room for goes to the least loaded voice, a clip's cell
// counting on a voice without lane events of its own: voice 2's clip cell leaves voice 3 the
// lighter, and with a cell on voice 3 as well the two tie and the lower voice takes it.
TEST(PassCommands, AGlobalEventCountsTheClipCellsOfEveryVoice) {
  Song s = blank({4, 4, 4});
  for (uint8_t v = 0; v < 3; ++v) s.arrangement[v] = {clip(0, v, 4)};
  set_cell(s, 0, 0, CMD_VOL, 15);
  set_cell(s, 1, 0, CMD_VOL, 14);
  s.automation[0] = {{0, CMD_VOL, 13, 0}};
  s.automation[3] = {{0, CMD_TMP, 7, 0}};
  auto routed_to = [](const Song& song) -> std::optional<std::size_t> {
    PassState st(song, PackOptions::for_song(song));
    if (!phase_timelines(st) || !phase_placements(st) || !phase_commands_per_tick(st)) return std::nullopt;
    for (std::size_t v = 1; v < 3; ++v)
      if (st.auto_list[v].count(0)) return v;
    return std::nullopt;
  };
  EXPECT_EQ(routed_to(s), std::optional<std::size_t>(2));
  set_cell(s, 2, 0, CMD_VOL, 12);
  EXPECT_EQ(routed_to(s), std::optional<std::size_t>(1));
}

// A lane event plays in the placement that covers its tick, a clip's or a gap's, as an event
// of its own at that tick; one past the arrangement is counted among the dropped.
TEST(PassStreams, LaneEventsPlayWhereTheyStandAndPastTheEndAreDropped) {
  Song s = blank({4});
  s.arrangement[0] = {clip(8, 0, 4)};
  set_step(s, 0, 0, 30, 0, 1);
  s.automation[0] = {{2, CMD_VOL, 12, 0}, {10, CMD_VOL, 11, 0}, {20, CMD_VOL, 10, 0}};
  auto p = pack_song(s);
  ASSERT_TRUE(p) << p.error();
  std::vector<uint32_t> ticks;
  for (const auto& [tick, note] : decode_voice(*p, 0)) ticks.push_back(tick);
  for (uint32_t t : {0u, 2u, 8u, 10u})
    EXPECT_NE(std::find(ticks.begin(), ticks.end(), t), ticks.end()) << "no event at tick " << t;
  EXPECT_NE(p->stats_report.find("1 of 3 automation lane events land outside the arrangement and were dropped"),
            std::string::npos)
      << p->stats_report;
}

// Of several ticks with more than two commands, the refusal names the latest, and at that tick
// the highest voice.
TEST(PassCommands, TheOverfullRefusalNamesTheLatestTick) {
  const LaneEvent vol{0, CMD_VOL, 9, 0};
  auto at = [&](uint32_t tick) {
    LaneEvent e = vol;
    e.tick = tick;
    return e;
  };
  struct Case {
    std::array<std::vector<LaneEvent>, 3> lanes;
    const char* want;
  };
  const Case cases[] = {
      {{{{at(0), at(0), at(0), at(2), at(2), at(2), at(2)}, {}, {}}},
       "voice 1 has 4 commands at tick 2, and a voice plays two a tick at most: move one to another tick."},
      {{{{at(1), at(1), at(1)}, {at(1), at(1), at(1)}, {at(0), at(0), at(0)}}},
       "voice 2 has 3 commands at tick 1, and a voice plays two a tick at most: move one to another tick."},
  };
  for (const Case& c : cases) {
    Song s = blank({4});
    for (std::size_t v = 0; v < 3; ++v) {
      s.arrangement[v] = {clip(0, 0, 4)};
      s.automation[v] = c.lanes[v];
    }
    PackOptions o = PackOptions::for_song(s);
    auto p = pack3::pack(s, o);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error(), c.want);
  }
}

// Ticks where all three voices end a clip on a note: the busiest first (commands, then the later
// tick), those without commands listed too; the report counts them and names the worst.
TEST(PassCapacity, ThreeBoundaryTicksInTheReports) {
  Song s = blank({4, 4});
  set_step(s, 0, 3, 30, 0, 1);
  set_step(s, 1, 3, 30, 0, 1);
  set_cell(s, 1, 3, CMD_VOL, 12);
  for (std::size_t v = 0; v < 3; ++v) s.arrangement[v] = {clip(0, v == 0 ? 1 : 0, 4), clip(4, 0, 4)};
  s.automation[1] = {{3, CMD_VOL, 11, 0}};
  auto p = main_pass(s, PackOptions::for_song(s), nullptr);
  ASSERT_TRUE(p) << p.error();
  const std::string tail =
      " command(s) -- the frame shape that costs the most cycles; the clip-boundary stagger is the "
      "lever (off by default)\n";
  const std::string busiest = "  NOTE tick 3: three sequence boundaries and three note inits WITH 2" + tail;
  const std::string idle = "  NOTE tick 7: three sequence boundaries and three note inits WITH 0" + tail;
  const auto a = p->stats_report.find(busiest), b = p->stats_report.find(idle);
  ASSERT_NE(a, std::string::npos) << p->stats_report;
  ASSERT_NE(b, std::string::npos) << p->stats_report;
  EXPECT_LT(a, b);
  EXPECT_NE(p->stats_report.find("  three-boundary ticks 2 (all three voices resolve a sequence boundary), "
                               "of which three notes init 2, of which carrying commands 1 (worst 2 "
                               "commands at tick 3) (the shape the clip-boundary stagger is for)\n"),
            std::string::npos)
      << p->stats_report;
}

// The capacity report's rows: a sequence's places (its clip, voice and tick), one row a command
// row numbered from 1, and each voice's orderlist length.
TEST(PassCapacity, TheReportsRowsNameTheirPlaces) {
  Song s = blank({4});
  s.arrangement[0] = {clip(0, 0, 4), clip(8, 0, 4)};
  set_step(s, 0, 0, 30, 0, 1);
  set_cell(s, 0, 1, CMD_VOL, 9);
  CapacitySlot slot;
  auto p = main_pass(s, PackOptions::for_song(s), &slot);
  ASSERT_TRUE(p) << p.error();
  ASSERT_TRUE(slot);
  auto entry = [&](const std::string& name) -> const CapacityEntry& {
    for (const CapacityEntry& e : *slot)
      if (e.name == name) return e;
    ADD_FAILURE() << "no entry " << name;
    return slot->front();
  };
  std::vector<std::string> sequences;
  for (const auto& d : entry("sequences").details) sequences.push_back(d.text());
  EXPECT_NE(std::find(sequences.begin(), sequences.end(),
                      "sequence 0: (clip 00, voice 1, tick 0) (clip 00, voice 1, tick 8)"),
            sequences.end())
      << ::testing::PrintToString(sequences);
  const auto& commands = entry("commands").details;
  ASSERT_EQ(commands.size(), p->command_rows.size());
  EXPECT_EQ(commands.front().text().rfind("row 1: kind ", 0), 0u) << commands.front().text();
  const auto& lists = entry("orderlist").details;
  ASSERT_EQ(lists.size(), 3u);
  for (std::size_t v = 0; v < 3; ++v)
    EXPECT_EQ(lists[v].text(),
              "voice " + std::to_string(v) + ": " + std::to_string(p->orderlists[v].size()) + " bytes");
}

TEST(PassRules, PerOriginFamily) {
  struct Case {
    uint8_t origin;
    uint16_t hr_adsr;
    bool vib_offset;
    uint8_t filter_law, write_order, seed;
    bool arp_lane;
  };
  const Case cases[] = {
      {1, 0x0F00, true, 1, 1, 0, false},   // Quillbox
      {2, 0x0F00, false, 3, 2, 3, false},  // GoatTracker
      {2, 0xF0F0, false, 3, 3, 3, false},
      {3, 0x0F00, false, 2, 2, 2, true},   // SID Factory II
      {4, 0x0F00, true, 1, 1, 3, false},   // SID-Wizard: no head row
      {5, 0x0F00, false, 3, 2, 1, true},   // this program's own songs
  };
  for (const Case& c : cases) {
    Song s = blank({4});
    s.params.origin = c.origin;
    s.params.hr_adsr = c.hr_adsr;
    PassState st(s, PackOptions::for_song(s));
    ASSERT_TRUE(phase_timelines(st));
    phase_rules(st);
    EXPECT_EQ(st.vib_offset, c.vib_offset) << int(c.origin);
    EXPECT_EQ(st.filter_law, c.filter_law) << int(c.origin);
    EXPECT_EQ(st.write_order, c.write_order) << int(c.origin);
    EXPECT_EQ(st.seed, c.seed) << int(c.origin);
    EXPECT_EQ(st.arp_lane, c.arp_lane) << int(c.origin);
  }
}

TEST(PassInstruments, ChecksInOrderAndUnusedInstrumentsSkipped) {
  Song s = blank({4});
  s.arrangement[0] = {clip(0, 0, 4)};
  set_step(s, 0, 0, 30, 0, 10);
  s.instruments[11][14] = 1;  // never played: not checked
  EXPECT_EQ(refusal(s), "(packed)");
  // Each case spoils the played instrument 0A (or the note) of that song in one way.
  struct Case {
    void (*spoil)(Song&);
    const char* refusal;
  };
  const Case cases[] = {
      {[](Song& t) { t.instruments[10][7] = 1; },
       "instrument 0A has 1.7 pulse sweep bytes (6-9) in its record: the 12-bit "
       "`instr_pw12` is their only store, which `Song::from_save` derives"},
      {[](Song& t) { t.instruments[10][14] = 3; },
       "instrument 0A has 1.7 cutoff sweep bytes in its record: they are the generator's "
       "knobs (`instr_sweepgen`), which `Song::from_save` moves"},
      {[](Song& t) {
         t.instruments[10][4] = 0x12;
         t.instr_pw12[10][2] = 0x100;
       },
       "instrument 0A's pulse sweep has no curve behind it: a 1.7 sweep `Song::from_save` "
       "never promoted"},
      {[](Song& t) { t.instruments[10][16] = 0x23; },
       "instrument 0A has 1.7 vibrato bytes ($23, 0, 0) in its record: `Song::from_save` "
       "turns them into the instrument's vibrato curve unless it is too long to hold"},
      // A note that names an instrument past the song's 64 is refused, never read past the arrays.
      {[](Song& t) { set_step(t, 0, 1, 30, 0, 70); },
       "the note in clip 00 (voice 1, tick 1) plays instrument 46, and a song holds "
       "instruments 00 to 3F: pick one of those."},
  };
  for (const Case& c : cases) {
    Song t = s;
    c.spoil(t);
    EXPECT_EQ(refusal(t), c.refusal);
  }
}

TEST(PassInstruments, RecordsOrderAndFolding) {
  Song s = blank({8});
  for (std::size_t v = 0; v < 3; ++v) s.arrangement[v] = {clip(0, 0, 8)};
  set_step(s, 0, 0, 30, 0, 5);
  set_step(s, 0, 2, 30, 0, 2);
  set_step(s, 0, 4, 30, 0, 2);
  set_cell(s, 0, 4, CMD_ADS, 0x11, 0xA0);
  s.automation[0] = {{4, CMD_AD, 9, 0}};
  s.instruments[5][15] = 0x02;  // legato
  PackOptions o = PackOptions::for_song(s);
  auto plain = pack_song(s, o);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->used_instruments, (Bytes{2, 5}));
  EXPECT_EQ(plain->first_nohr, 1);
  EXPECT_EQ(plain->first_legato, 1);
  EXPECT_EQ(plain->record_map,
            "# idx instrument nohr ad sr fold -- pack3's image record map\n0 2 0 0 0 -\n1 5 1 0 0 -\n");
  o.fold = true;
  auto folded = pack_song(s, o);
  ASSERT_TRUE(folded);
  // The AD. of voice 1's lane runs before the step's ADS: ADS wins for "ad".
  EXPECT_NE(folded->record_map.find("1 2 0 17 160 ad=17,sr=160\n"), std::string::npos) << folded->record_map;
  EXPECT_LE(folded->instrument_columns.ins_ad.size(), 64u);
  expect_round_trip(s, *folded);
}

// A folded note step plays none of the commands its variant holds, its lane's as little as its
// own: the AD. and ADS leave no row in the command table, and both count as folded.
TEST(PassInstruments, AFoldedStepDropsItsLaneCommandsToo) {
  Song s = blank({8});
  s.arrangement[0] = {clip(0, 0, 8)};
  set_step(s, 0, 4, 30, 0, 2);
  set_cell(s, 0, 4, CMD_ADS, 0x11, 0xA0);
  s.automation[0] = {{4, CMD_AD, 9, 0}, {6, CMD_VOL, 12, 0}};
  PackOptions o = PackOptions::for_song(s);
  o.fold = true;
  auto p = pack3::pack(s, o);
  ASSERT_TRUE(p) << p.error();
  for (const auto& r : p->command_rows) {
    EXPECT_NE(r.handler, 10) << "an ADS row";
    EXPECT_NE(r.handler, 14) << "an AD. row";
  }
  EXPECT_TRUE(std::any_of(p->command_rows.begin(), p->command_rows.end(),
                          [](const auto& r) { return r.handler == 2; }))
      << "the VOL on a step of its own still plays";
  EXPECT_NE(p->stats_report.find("1 note steps folded (2 commands)"), std::string::npos) << p->stats_report;
}

TEST(PassInstruments, RecordTableHoldsAtMost64) {
  Song s = blank({64});
  for (std::size_t v = 0; v < 3; ++v) s.arrangement[v] = {clip(0, 0, 64)};
  for (uint8_t k = 0; k < 63; ++k) set_step(s, 0, k, 30, 0, k);
  set_step(s, 0, 63, 30, 0, 0);
  set_cell(s, 0, 63, CMD_SR, 0x44);
  PackOptions o = PackOptions::for_song(s);
  o.fold = true;
  o.command_escape = true;
  auto p = pack_song(s, o);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->instrument_columns.ins_ad.size(), 64u);
  set_cell(s, 0, 62, CMD_SR, 0x45);
  p = pack_song(s, o);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->instrument_columns.ins_ad.size(), 64u);
  EXPECT_NE(p->stats_report.find("3 foldable steps left as commands"), std::string::npos) << p->stats_report;
}

TEST(PassCutoff, CommandMovesAfterRestartingNote) {
  Song s = blank({4, 4});
  s.params.cut_start = 1;
  s.params.origin = 5;  // seed fold, filter law 3
  s.arrangement[0] = {clip(0, 0, 4)};
  s.arrangement[1] = {clip(0, 1, 4)};
  set_cell(s, 0, 0, CMD_CTO, 200);
  set_step(s, 1, 0, 30, 0, 1);
  s.instruments[1][15] = 0x20;
  s.instruments[1][13] = 40;
  s.instr_lanes[1][3] = static_cast<uint16_t>(s.lanes.size());
  Lane l;
  l.rows = {CurveSet{40 * 16}, CurveSet{80 * 16}, CurveSet{120 * 16}};
  s.lanes.push_back(l);
  PassState st(s, PackOptions::for_song(s));
  ASSERT_TRUE(phase_timelines(st));
  phase_rules(st);
  ASSERT_TRUE(phase_placements(st));
  ASSERT_TRUE(phase_instrument_set(st));
  ASSERT_TRUE(phase_commands_per_tick(st));
  phase_cutoff_moves(st);
  EXPECT_TRUE(st.moved_cells.count({0, 0}));
  ASSERT_EQ(st.auto_list[1][0].size(), 1u);
  ASSERT_EQ(st.note_wraps.size(), 1u);
  EXPECT_EQ(st.note_wraps[0].wrapping, 120);
  EXPECT_EQ(st.note_wraps[0].result, 24);
  auto p = pack_song(s);
  ASSERT_TRUE(p) << p.error();
  bool start_row = false;
  for (const auto& r : p->command_rows) start_row |= r.handler == 32 && r.p1 == 200 && r.p2 == 160;
  EXPECT_TRUE(start_row);
}

// A filter program that changes its cutoff every frame, up and down: one row a frame, more
// than the player's filter table holds. The refusal says which table, whose program and the
// limit, as a musician reads them.
TEST(PassCapacity, AFilterProgramPastTheTableNamesItsInstrument) {
  Song s = blank({4});
  s.arrangement[0] = {clip(0, 0, 4)};
  set_step(s, 0, 0, 30, 0, 1);
  s.names = {"", "sweep"};
  s.instruments[1][15] = 0x20;
  s.instruments[1][13] = 40;
  Lane l;
  for (int i = 0; i < 200; ++i) l.data.push_back(uint8_t(i % 2 ? 60 : 90));
  l.ctl.assign(l.data.size(), 0x11);
  l.start = 0, l.end = 199, l.repeat = 199, l.len = 200;
  s.instr_lanes[1][3] = static_cast<uint16_t>(s.lanes.size());
  s.lanes.push_back(l);
  PackOptions o = PackOptions::for_song(s);
  auto p = pack3::pack(s, o);
  ASSERT_FALSE(p);
  const std::regex want(
      "the song's filter programs need ([0-9]+) bytes, and the player's filter table holds 255 "
      "\\(1 program: \\1 bytes\\); the program of instrument 01 \\(\"sweep\"\\), at bytes 1-\\1, "
      "runs past its end: shorten its filter lane\\.");
  EXPECT_TRUE(std::regex_match(p.error(), want)) << p.error();
  // Half the frames fit.
  l.data.resize(100), l.ctl.resize(100);
  l.end = l.repeat = 99, l.len = 100;
  s.lanes.back() = l;
  o = PackOptions::for_song(s);
  auto q = pack3::pack(s, o);
  EXPECT_TRUE(q) << q.error();
}

TEST(PassTempo, TicksSwingAndRefusals) {
  Song s = blank({4});
  s.params.speed = 1;
  EXPECT_EQ(refusal(s),
            "a tick must last at least 2 frames, and the song's Tempo of 1 makes it 1 frame. "
            "Raise the Tempo in Song settings to 2.");
  s.params.speed = 4;
  s.params.swing = 0x2000 | (2 << 3);
  auto p = pack_song(s);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->swing_tabs, (Bytes{3, 5, 0, 0}));
  EXPECT_EQ(p->swing0_len, 2);
  EXPECT_EQ(p->hr_g, 2);
  // The player counts 2 to 255 frames a tick; a longer one is refused, not wrapped.
  s.params.speed = 255;
  s.params.swing = 0x2000 | (1 << 3);
  EXPECT_EQ(refusal(s),
            "a tick can last at most 255 frames, and the song's Tempo of 255 makes it 256 "
            "frames on step 2 of its Swing, which adds 1 frame. Lower the Tempo in Song "
            "settings to 254.");
  s.params.swing = 0;
  s.params.speed = 6;
  s.arrangement[0] = {clip(0, 0, 4)};
  set_cell(s, 0, 0, CMD_TMP, 7);
  set_cell(s, 0, 1, CMD_SWG, 0x08, 0x20);
  set_cell(s, 0, 2, CMD_SWG, 0x10, 0x20);
  EXPECT_EQ(refusal(s).rfind("a song can change its tempo with TMP or its swing with SWG, not both, "
                             "and this one has ", 0),
            0u);
}

// A tempo program is four copies of its tick byte: a swing row may leave the swing position at
// up to 3 when a tempo row switches to it. The compact export of a song without swing (its own
// and every SWG row's word below $1000) keeps the position at 0, so each program is one byte.
TEST(PassTempo, TheCompactExportWritesEachTempoProgramOnceWithoutSwing) {
  struct Case {
    const char* name;
    uint16_t swing;  // the song's own (without it, a TMP row of 7 on step 1)
    bool compact;
    Bytes tabs;
  };
  const Case cases[] = {
      {"the preview", 0, false, {5, 5, 5, 5, 6, 6, 6, 6}},
      {"the compact export", 0, true, {5, 6}},
      // (its second step 1 frame longer)
      {"a swing of the song's own", 0x2000 | (1 << 3), true, {5, 6, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Song s = blank({4});
    s.params.speed = 6;
    s.params.swing = c.swing;
    s.arrangement[0] = {clip(0, 0, 4)};
    if (c.swing == 0) set_cell(s, 0, 1, CMD_TMP, 7);
    PackOptions o = PackOptions::for_song(s);
    o.compact = c.compact;
    auto p = pack_song(s, o);
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->swing_tabs, c.tabs);
    EXPECT_EQ(p->swing0, 0);
  }
}

TEST(PassTempo, GateLeadsAndRoom) {
  Song s = blank({4});
  s.params.speed = 3;
  PackOptions o = PackOptions::for_song(s);
  o.gate_stagger = true;
  auto p = pack_song(s, o);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->g_v, (std::array<uint8_t, 3>{2, 2, 2}));
  s.params.speed = 6;
  p = pack_song(s, o);
  EXPECT_EQ(p->g_v, (std::array<uint8_t, 3>{2, 3, 4}));
  EXPECT_EQ(p->delay_room, 1u);
  s.params.speed = 2;
  p = pack_song(s);
  EXPECT_EQ(p->hr_g, 1);
}

TEST(PassRows, AllSeventeenKindsInOneTable) {
  Song s = blank({17});
  s.arrangement[0] = {clip(0, 0, 17)};
  s.params.origin = 5;  // the arpeggio lane is packed
  s.speeds = {{0x01, 0x20}};
  const auto [vl, al] = testing::add_command_lanes(s);
  Lane pulse;
  pulse.rows = {CurveSet{0x800}};
  const auto pl = static_cast<uint8_t>(s.lanes.size());
  s.lanes.push_back(pulse);
  const Cell cells[] = {{CMD_TMP, 7, 0},  {CMD_VOL, 12, 0}, {CMD_FLT, 1, 8},   {CMD_MRK, 3, 0},
                        {CMD_SWG, 0, 0},  {CMD_ADS, 1, 2},  {CMD_CTO, 0x1E, 0}, {CMD_VBC, vl, 0},
                        {CMD_AD, 5, 0},   {CMD_SR, 6, 0},   {CMD_FX, 1, 1},    {CMD_RPT, 2, pl},
                        {CMD_FRT, 0x17, 0}, {CMD_VIB, 2, 0x40}, {CMD_FX, 0, 9},  {CMD_ARP, al, 0},
                        {CMD_RPT, 3, 0}};
  for (std::size_t k = 0; k < 17; ++k) set_cell(s, 0, k, cells[k][0], cells[k][1], cells[k][2]);
  PackOptions o = PackOptions::for_song(s);
  o.cutoff_step = 4;
  auto p = pack_song(s, o);
  ASSERT_TRUE(p) << p.error();
  std::vector<std::array<uint32_t, 3>> rows;
  for (const auto& r : p->command_rows) rows.push_back({r.handler, r.p1, r.p2});
  ASSERT_EQ(rows.size(), 17u);
  EXPECT_EQ(rows[0], (std::array<uint32_t, 3>{1, 4, 1}));  // the TMP's own swing program
  EXPECT_EQ(rows[2], (std::array<uint32_t, 3>{3, 1, 0x80}));
  EXPECT_EQ(rows[3], (std::array<uint32_t, 3>{5, 3, 0}));
  EXPECT_EQ(rows[6], (std::array<uint32_t, 3>{12, 0x20, 0}));
  EXPECT_EQ(rows[10], (std::array<uint32_t, 3>{16, 2, 1}));
  EXPECT_EQ(rows[12], (std::array<uint32_t, 3>{21, 7, 0}));
  EXPECT_EQ(rows[13], (std::array<uint32_t, 3>{23, 0, 0x40}));
  EXPECT_EQ(rows[14], (std::array<uint32_t, 3>{20, 0, 0}));
  EXPECT_EQ(rows[15][0], 29u);  // an ARP where no note starts
  EXPECT_EQ(rows[16], (std::array<uint32_t, 3>{19, 0, 0}));
  EXPECT_EQ(p->spd_l, (Bytes{0x01}));
  EXPECT_EQ(p->spd_r, (Bytes{0x20}));
  // Identical commands share a row; the row table grows only with new ones.
  for (std::size_t k = 0; k < 17; ++k) set_cell(s, 0, k, CMD_TMP, 6);
  EXPECT_EQ(pack_song(s)->command_rows.size(), 1u);
}

// The live rows are the song's own rows where it has them: one VIB row of a kind, and the
// FX. 0 row shared too; new rows only for what the song lacks.
TEST(PassRows, LiveRowsShareTheSongsRows) {
  Song s = blank({8});
  s.arrangement[0] = {clip(0, 0)};
  set_step(s, 0, 0, 49, 0, 1);
  set_cell(s, 0, 1, CMD_VIB, 0x88, 0x58);
  set_cell(s, 0, 2, CMD_FX, 0, 0);
  PackOptions o = PackOptions::for_song(s);
  o.live_rows = std::make_pair(uint8_t(0x88), uint8_t(0x58));
  auto p = pack_song(s, o);
  ASSERT_TRUE(p) << p.error();
  std::size_t vib_rows = 0, off_rows = 0;
  for (const auto& r : p->command_rows) {
    vib_rows += r.handler == 23;
    off_rows += r.handler == 20;
  }
  EXPECT_EQ(vib_rows, 1u);
  EXPECT_EQ(off_rows, 1u);
  ASSERT_TRUE(p->live_rows);
  const auto& vib = p->command_rows.at(p->live_rows->first - 1u);
  EXPECT_EQ(vib.handler, 23);
  EXPECT_EQ(vib.p1, 0x86u);  // the rate 8 less 2, following the note
  EXPECT_EQ(vib.p2, 0x58u);
  EXPECT_EQ(p->command_rows.at(p->live_rows->second - 1u).handler, 20);
  // A stick the song does not play gets rows of its own.
  o.live_rows = std::make_pair(uint8_t(0x05), uint8_t(0x20));
  auto q = pack_song(s, o);
  ASSERT_TRUE(q) << q.error();
  ASSERT_TRUE(q->live_rows);
  EXPECT_EQ(q->command_rows.size(), p->command_rows.size() + 1);
  EXPECT_EQ(q->command_rows.at(q->live_rows->first - 1u).p1, 3u);
  EXPECT_EQ(q->command_rows.at(q->live_rows->first - 1u).p2, 0x20u);
}

TEST(PassRows, Refusals) {
  struct Case {
    Cell cell;
    std::string sentence;
  };
  const Case cases[] = {
      {{CMD_FX, 2, 0},
       "the FX. in clip 00 (voice 1, tick 0) refers to speed-table entry 0, and the song's speed "
       "table is empty: add one with + entry in an instrument's Speed table panel."},
      {{CMD_FX, 5, 0},
       "the FX. in clip 00 (voice 1, tick 0) has kind 5, and FX. takes kinds 0 to 3 (a vibrato is a VIB)."},
      {{CMD_RPT, 1, 0},
       "the RPT in clip 00 (voice 1, tick 0) stops the wave program, and a wave program can't "
       "stop: point it at one of the song's wave programs."},
      {{CMD_RPT, 4, 0},
       "the RPT in clip 00 (voice 1, tick 0) has kind 4, and an RPT's is 1 wave, 2 pulse or 3 filter."},
      {{CMD_VIB, 1, 0},
       "the VIB in clip 00 (voice 1, tick 0) has a leg of 1 frame (the Vibrato takes 2 to 127)."},
      {{CMD_VIB, 0x82, 0x90},
       "the VIB in clip 00 (voice 1, tick 0) has a following depth of 144 (the Vibrato takes 0 to 127)."},
      {{CMD_VBC, 200, 0},
       "the VBC in clip 00 (voice 1, tick 0) points at lane 200, which the song doesn't have: set its curve."},
      {{40, 1, 2},
       "a command of type 40 in clip 00 (voice 1, tick 0) is one this version of Morvane doesn't know."},
  };
  for (const Case& c : cases) {
    Song s = blank({4});
    s.arrangement[0] = {clip(0, 0, 4)};
    set_cell(s, 0, 0, c.cell[0], c.cell[1], c.cell[2]);
    EXPECT_EQ(refusal(s), c.sentence);
  }
}

TEST(PassRows, SixtyFiveRowsNeedTheEscape) {
  Song s = blank({65});
  s.arrangement[0] = {clip(0, 0, 65)};
  for (uint8_t k = 0; k < 65; ++k) set_cell(s, 0, k, CMD_VOL, k);
  CapacitySlot slot;
  auto r = main_pass(s, PackOptions::for_song(s), &slot);
  EXPECT_EQ(r.error(), "65 command rows > 64");
  ASSERT_TRUE(slot);
  EXPECT_EQ((*slot)[1].name, "commands");
  EXPECT_EQ((*slot)[1].used, 65u);
  PackOptions o = PackOptions::for_song(s);
  o.command_escape = true;
  auto p = pack_song(s, o);
  ASSERT_TRUE(p) << p.error();
  EXPECT_TRUE(p->axes.CMD_ESC);
  // Row 65 is written as $bf and its number.
  const Bytes& q = p->sequences.at(p->orderlists[0][2]);
  const uint8_t escape[] = {0xBF, 65};
  EXPECT_NE(std::search(q.begin(), q.end(), std::begin(escape), std::end(escape)), q.end());
}

TEST(PassSequences, LongEventsDurationsAndTransposes) {
  Song s = blank({40, 8});
  s.arrangement[0] = {clip(0, 0, 40, 0, 2), clip(40, 1, 8, 0, 2)};
  set_step(s, 0, 0, 30);
  set_step(s, 1, 0, 31);
  set_step(s, 1, 4, 32);
  auto p = pack_song(s);
  ASSERT_TRUE(p) << p.error();
  // A 40-step event: $8f n $7e $87 $7e, after the instrument byte.
  const Bytes& a = p->sequences.at(p->orderlists[0][2]);
  EXPECT_EQ(a, (Bytes{0xA0, 0x8F, 30, 0x7E, 0x87, 0x7E, 0}));
  // Two notes of one duration write the duration once.
  const Bytes& b = p->sequences.at(p->orderlists[0][3]);
  EXPECT_EQ(b, (Bytes{0xA0, 0x83, 31, 32, 0}));
  // The transpose stands once in the order list, and the loop goes past it.
  EXPECT_EQ(p->orderlists[0], (Bytes{0xFE, 2, 0, 1, 0xFF, 2}));
  expect_round_trip(s, *p);
}

// init starts every voice with transpose 0: the compact export writes no pair for it, unless the
// loop comes back to the list's start with another transpose in force; the preview keeps it.
// The compact export writes a transpose as one byte above the sequence numbers (the two clips'
// and the other voices' rest: from 3 on), under the first bias that lifts every transpose there
// (0 and 2: bias 3). Every voice loops to its list's start there, so that each of its jumps is
// $ff alone.
TEST(PassSequences, TheCompactExportWritesNoPairForTheStartingTranspose) {
  struct Case {
    const char* name;
    uint8_t first, second;  // the two clips' transposes
    Bytes preview, compact;
    std::optional<std::pair<uint8_t, uint8_t>> form;  // the compact one's (N, bias)
  };
  const Case cases[] = {
      // the loop goes past the pair, to the first sequence, with 0 in force
      {"no transpose", 0, 0, {0xFE, 0, 0, 1, 0xFF, 2}, {0, 1, 0xFF}, std::nullopt},
      {"the first clip transposed", 2, 0, {0xFE, 2, 0, 0xFE, 0, 1, 0xFF, 0}, {5, 0, 3, 1, 0xFF},
       std::pair<uint8_t, uint8_t>{3, 3}},
      // the loop from the +2 clip needs the transpose back to 0
      {"the last clip transposed", 0, 2, {0xFE, 0, 0, 0xFE, 2, 1, 0xFF, 0}, {3, 0, 5, 1, 0xFF},
       std::pair<uint8_t, uint8_t>{3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Song s = blank({8, 8});
    s.arrangement[0] = {clip(0, 0, 8, 0, c.first), clip(8, 1, 8, 0, c.second)};
    set_step(s, 0, 0, 30);
    set_step(s, 1, 0, 31);
    PackOptions o = PackOptions::for_song(s);
    auto preview = pack_song(s, o);
    ASSERT_TRUE(preview) << preview.error();
    o.compact = true;
    auto compact = pack_song(s, o);
    ASSERT_TRUE(compact) << compact.error();
    EXPECT_EQ(preview->orderlists[0], c.preview);
    EXPECT_EQ(compact->orderlists[0], c.compact);
    EXPECT_EQ(compact->ol_short, c.form);
    EXPECT_EQ(preview->ol_short, std::nullopt);
    EXPECT_TRUE(compact->ol_loop0);
    EXPECT_FALSE(preview->ol_loop0);
    for (std::size_t v = 1; v < 3; ++v) EXPECT_EQ(compact->orderlists[v].back(), 0xFF) << v;
    EXPECT_EQ(compact->axes.TRANSPOSE, c.first != 0 || c.second != 0);
    expect_round_trip(s, *compact);
  }
}

TEST(PassSequences, BakedNotesAndHighestNote) {
  Song s = blank({4});
  s.arrangement[0] = {clip(0, 0, 4, 0, 20)};
  set_step(s, 0, 0, 30);
  set_step(s, 0, 1, 95, 0x40);  // not transposed: the clip's transpose is baked into the rest
  auto p = pack_song(s);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->sequences.at(p->orderlists[0][2]), (Bytes{0xA0, 0x80, 50, 0x82, 95, 0}));
  // The 96-note table ends at B-7: a baked note past it is refused, not read as padding.
  set_step(s, 0, 0, 80);
  EXPECT_EQ(refusal(s),
            "the clip's transpose of +20 takes the G-6 in clip 00 (voice 1, tick 0) past B-7, the "
            "highest: transpose the clip less, or move the note.");
  s.params.freq_table = 1;  // the 125-note table reaches D-9
  EXPECT_EQ(refusal(s), "(packed)");
  s.arrangement[0] = {clip(0, 0, 4, 0, 0xFF)};
  set_step(s, 0, 0, 1);
  EXPECT_EQ(refusal(s),
            "the clip's transpose of -1 takes the C-0 in clip 00 (voice 1, tick 0) below C-0, the "
            "lowest: transpose the clip less, or move the note.");
}

TEST(PassSequences, GlidesTiesAccentsAndLateNotes) {
  Song s = blank({8});
  s.arrangement[0] = {clip(0, 0, 8)};
  set_step(s, 0, 0, 30, 0, 0, 0x40);          // accent
  set_step(s, 0, 1, 31, 0x10, 0, 5);          // glide at rate 5
  set_step(s, 0, 2, 32, 0x80);                // tie
  set_step(s, 0, 3, 33, 0x04);                // 2 frames late
  auto p = pack_song(s);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->sequences.at(p->orderlists[0][2]),
            (Bytes{0xA0, 0xB3, 0x40, 0x80, 30, 0xB2, 1, 31, 0x90, 32, 0xB7, 2, 0x84, 33, 0}));
  EXPECT_TRUE(p->axes.NDL && p->axes.ACCENT && p->axes.GLIDE);
  set_step(s, 0, 3, 33, 0x0C);  // 6 frames late
  EXPECT_EQ(refusal(s),
            "the note in clip 00 (voice 1, tick 3) is 6 frames late, and the shortest tick (6 "
            "frames) and the longest Gate lead (2 frames) leave room for 3 frames: put the note "
            "nearer its step.");
}

TEST(PassPacked, DefaultSongPacksTwiceTheSame) {
  auto save = files::default_save_file();
  ASSERT_TRUE(save);
  const Song s = Song::from_save(*save);
  auto a = pack_song(s);
  ASSERT_TRUE(a) << a.error();
  auto b = pack_song(s);
  ASSERT_TRUE(b);
  EXPECT_EQ(*a, *b);
  EXPECT_TRUE(a->handler_ids.empty());
  EXPECT_EQ(a->capacity.size(), 10u);
  EXPECT_EQ(a->capacity.back().name, "records");
  EXPECT_TRUE(a->capacity.back().soft);
  expect_round_trip(s, *a);
  // A new song of this program's own: the law report's lines.
  const std::string& law = a->law_report;
  EXPECT_NE(law.find("origin 5 (Morvane)\nrules gt\nmultispeed 1\n"), std::string::npos) << law;
  EXPECT_NE(law.find("filter_law 0 -> GT: any voice seizes, the program's routing on its SETF rows "
                     "(FILTER_ANY + FILT_ROW_ROUTING)\n"),
            std::string::npos);
  EXPECT_NE(law.find("cutoff_seed 0 -> fold\n"), std::string::npos);
  EXPECT_NE(law.find("write_order 0 -> ADSR_SF2  (the origin's default)\n"), std::string::npos);
  EXPECT_NE(law.find("arp_lane 0 -> on: "), std::string::npos);
  EXPECT_NE(a->stats_report.find(" -> gt-skeleton format (vibpark=stop)\n"), std::string::npos);
  EXPECT_NE(a->stats_report.find("/256 B,\n"), std::string::npos);
  EXPECT_TRUE(a->axes.FX_ON_FETCH);
  EXPECT_TRUE(a->axes.HR_PARK);
}

TEST(PassSwitches, LowRasterAndFamilies) {
  Song s = blank({4});
  s.params.origin = 2;
  auto p = pack_song(s);
  EXPECT_TRUE(p->axes.FX_ON_FETCH && p->axes.PULSE_SKIP_TICK);
  EXPECT_FALSE(p->axes.PULSE_SKIP_SEQ);
  s.params.low_raster = 1;
  p = pack_song(s);
  EXPECT_TRUE(p->axes.PULSE_SKIP_SEQ);
  EXPECT_FALSE(p->axes.FX_ON_FETCH || p->axes.PULSE_SKIP_TICK || p->axes.FILT_ROW_ROUTING);
  EXPECT_TRUE(p->axes.FILTER_ANY);
  s.params.origin = 3;
  p = pack_song(s);
  EXPECT_FALSE(p->axes.GATE_TICK || p->axes.FILT_LAST || p->axes.FX_LATE);
  EXPECT_NE(p->law_report.find("gate_tick 1 -> SidFactory2's rule"), std::string::npos);
  EXPECT_NE(p->law_report.find("pulse_fetch 0 -> skip\n"), std::string::npos);
  s.params.filter_voice = 4;
  EXPECT_EQ(pack_song(s)->owner, 21);
}

TEST(PassMultispeed, CallsComeFromTheSchedule) {
  Song s = blank({4});
  s.params.multispeed_mode = 1;
  s.params.voice_rates = {2, 6, 1};
  auto p = pack_song(s);
  ASSERT_TRUE(p) << p.error();
  // The player's calls a frame is the schedule's, whatever the song's whole-player count says.
  EXPECT_EQ(p->ms_calls, 6);
  EXPECT_TRUE(p->axes.MULSPEED && p->axes.MS_SCHED);
  EXPECT_NE(p->law_report.find("multispeed 6 -> Instruments: the voices at 2x, 6x and 1x"), std::string::npos);
  s.params.voice_rates = {1, 1, 1};
  p = pack_song(s);
  EXPECT_EQ(p->ms_calls, 1);
  EXPECT_FALSE(p->axes.MULSPEED);
  s.params.multispeed_mode = 0;
  s.params.multispeed = 4;
  EXPECT_EQ(pack_song(s)->ms_calls, 4);
  s.params.multispeed_mode = 1;
  s.params.voice_rates = {0, 1, 1};
  EXPECT_EQ(refusal(s), "voice 1's rate is 0x: a voice's lanes step 1 to 16 times a frame");
}

// The packed note table is the song's kind: GoatTracker's static table, SID Factory II's 125
// notes past B-7, or equal temperament (A-4 at 440 Hz on the PAL clock).
TEST(PassTempo, TheNoteTableFollowsTheSongsKind) {
  auto save = files::default_save_file();
  ASSERT_TRUE(save) << save.error();
  const struct {
    uint8_t kind;
    std::size_t index;
    uint16_t value;
  } cases[] = {{0, 58, 0x1D46}, {0, 96, 0xFFFF}, {1, 97, 0x16B4}, {1, 108, 0x0E45}, {2, 58, 0x1D45}};
  for (const auto& c : cases) {
    Song s = Song::from_save(*save);
    s.params.freq_table = c.kind;
    s.params.tuning = 0;
    auto p = pack_song(s);
    ASSERT_TRUE(p) << p.error();
    ASSERT_EQ(p->freq_lo.size(), 128u);
    EXPECT_EQ(p->freq_lo[c.index] | (p->freq_hi[c.index] << 8), c.value)
        << "kind " << int(c.kind) << " entry " << c.index;
  }
}

// The compact export's pulse table takes the instruments' programs longest first, so that one
// that is another's tail (its loop landing on the same ramp) stands inside it whatever the
// records' order; the preview's table appends them in record order.
TEST(PassBuilders, TheCompactPulseTableTakesTheLongestProgramFirst) {
  Song s = two_instruments_song();
  Lane shorter, longer;
  shorter.rows = {CurveSet{0x800}, CurveRamp{16, 3}};
  shorter.repeat = 1;
  longer.rows = {CurveSet{0x400}, CurveSet{0x800}, CurveRamp{16, 3}};
  longer.repeat = 2;
  s.instr_lanes[1][2] = add_lane(s, shorter);
  s.instr_lanes[2][2] = add_lane(s, longer);
  s.instruments[1][15] |= 0x10;
  s.instruments[2][15] |= 0x10;
  struct Case {
    const char* name;
    bool compact;
    Bytes ptab, ins_pulse;  // the records of instruments 1 and 2
  };
  const Case cases[] = {
      // Set $800, ramp +16 for 3 frames, the loop to the ramp (byte 3); then the longer one's
      // Set $400 and the same, its loop to byte 8 + 4
      {"the preview", false, {0x88, 0x00, 0x03, 0x10, 0x00, 0x7F, 0x03, 0x84, 0x00, 0x88, 0x00, 0x03, 0x10, 0x00, 0x7F, 0x0C},
       {1, 8}},
      // the longer one alone, its loop to byte 1 + 4; the shorter one from its byte 3 on
      {"the compact export", true, {0x84, 0x00, 0x88, 0x00, 0x03, 0x10, 0x00, 0x7F, 0x05}, {3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackOptions o = PackOptions::for_song(s);
    o.rules_family = 0;
    o.pulse_rule = false;
    o.compact = c.compact;
    auto p = pack_song(s, o);
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->ptab, c.ptab);
    EXPECT_EQ(p->instrument_columns.ins_pulse, c.ins_pulse);
  }
}

// The program tables hold what the builders write, in the player's formats: a pulse ramp as
// frames, low and high byte of its step (126 frames a row at most), a Set as $8h ll, a loop as
// $7f and its absolute row; the wave table's rows as the player walks them.
TEST(PassBuilders, ProgramTablesInThePlayersFormats) {
  Song s = two_instruments_song();
  Lane pulse;
  pulse.rows = {CurveSet{0x800}, CurveRamp{16, 200}};
  pulse.repeat = 1;
  Lane vib;
  vib.rows = {CurveRamp{2, 4}};
  Lane wave;
  wave.data = {0x41};
  const uint16_t pl = add_lane(s, pulse), vl = add_lane(s, vib), wl = add_lane(s, wave);
  s.instr_lanes[1][2] = pl;
  s.instruments[1][15] |= 0x10;
  s.instr_lanes[2][4] = vl;
  s.instr_lanes[1][1] = s.instr_lanes[2][1] = wl;
  PackOptions o = PackOptions::for_song(s);
  o.rules_family = 0;
  o.pulse_rule = false;
  auto p = pack_song(s, o);
  ASSERT_TRUE(p) << p.error();
  // Set $800; ramp +16 over 126 then 74 frames; the loop back to the ramp at byte 2 (+1).
  EXPECT_EQ(p->ptab, (Bytes{0x88, 0x00, 0x7E, 0x10, 0x00, 0x4A, 0x10, 0x00, 0x7F, 0x03}));
  EXPECT_EQ(p->vtab, (Bytes{0x04, 0x02, 0x00, 0x7F, 0x01}));
  // One waveform row of $41, no pitch lane: a pitch-only row, then the stop. Both instruments
  // play it and share it.
  EXPECT_EQ(p->wtab_l, (Bytes{0x00, 0xFF}));
  EXPECT_EQ(p->wtab_r, (Bytes{0x80, 0x00}));
  EXPECT_EQ(p->instrument_columns.ins_wave, (Bytes{1, 1}));
  EXPECT_EQ(p->instrument_columns.ins_fx, (Bytes{0, 5}));
  EXPECT_EQ(p->instrument_columns.ins_vparam, (Bytes{0, 1}));
  EXPECT_EQ(p->instrument_columns.ins_fw, (Bytes{0x41, 0x41}));
  expect_round_trip(s, *p);

  // A VBC enters a curve at its row: the position of that row's bytes.
  Lane vib2;
  vib2.rows = {CurveRamp{1, 3}, CurveRamp{-1, 3}};
  const uint16_t v2 = add_lane(s, vib2);
  set_cell(s, 0, 1, CMD_VBC, static_cast<uint8_t>(v2), 1);
  p = pack_song(s, o);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->vtab, (Bytes{0x04, 0x02, 0x00, 0x7F, 0x01, 0x03, 0x01, 0x00, 0x03, 0xFF, 0xFF,
                            0x7F, 0x06}));

  // A pitch step of -1 adds up lap after lap: the instrument accumulates.
  Lane down;
  down.data = {0xFF};
  s.instr_lanes[2][0] = add_lane(s, down);
  p = pack_song(s, o);
  ASSERT_TRUE(p) << p.error();
  EXPECT_TRUE(p->axes.WAVE_ACC);
  // A curve whose loop row is past its rows is the builder's refusal.
  s.lanes[pl].repeat = 2;
  EXPECT_EQ(pack_song(s, o) ? std::string("(packed)") : pack_song(s, o).error(),
            "curve repeat row 2 past its 2 rows");
}

// A song looping to a first clip that holds two steps before its first note, and ends on another
// instrument: the loop entry's first event carries no instrument, and no note is played with the
// instrument carried round the loop, so the host index settles.
// The play cursor's maps come with the packed song: the shared wave program once, with a span a
// row (the pitch-only row one frame of waveform lane row 0, the stop row none), and the vibrato
// curve and the VBC's curve each once, named by their lanes.
TEST(PassBuilders, ThePackedSongMapsItsProgramsBackToTheirLanes) {
  Song s = two_instruments_song();
  Lane vib;
  vib.rows = {CurveRamp{2, 4}};
  Lane vib2;
  vib2.rows = {CurveRamp{1, 3}, CurveRamp{-1, 3}};
  Lane wave;
  wave.data = {0x41};
  const uint16_t vl = add_lane(s, vib), v2 = add_lane(s, vib2), wl = add_lane(s, wave);
  s.instr_lanes[2][4] = vl;
  s.instr_lanes[1][1] = s.instr_lanes[2][1] = wl;
  set_cell(s, 0, 1, CMD_VBC, static_cast<uint8_t>(v2), 1);
  PackOptions o = PackOptions::for_song(s);
  o.rules_family = 0;
  auto p = pack_song(s, o);
  ASSERT_TRUE(p) << p.error();
  ASSERT_EQ(p->wtab_l, (Bytes{0x00, 0xFF}));
  ASSERT_EQ(p->wave_maps.size(), 1u);
  const place::WaveRowMap& w = p->wave_maps[0];
  EXPECT_EQ(w.start_row, p->instrument_columns.ins_wave[0]);
  EXPECT_EQ(w.row_count, 2u);
  EXPECT_EQ(w.wave_lane, wl);
  EXPECT_EQ(w.pitch_lane, s.instr_lanes[1][0]);
  ASSERT_EQ(w.spans.size(), 2u);
  EXPECT_EQ(w.spans[0].second.frames, 1u);
  EXPECT_EQ(w.spans[0].second.lane_rows, (std::vector<uint16_t>{0}));
  EXPECT_EQ(w.spans[1], (std::pair<place::RowSpan, place::RowSpan>{}));
  for (const uint16_t l : {vl, v2})
    EXPECT_EQ(std::count_if(p->curve_maps.begin(), p->curve_maps.end(),
                            [&](const place::CurveRowMap& m) { return m.lane == l; }),
              1)
        << "lane " << l;
}

// A pulse curve that starts on a Ramp gets the instrument's start width as a Set in front: its
// map gives that row no lane row and the lane's rows the spans after it. An arpeggio program's
// map covers its rows from the start row, each its speed + 1 frames, the first a frame shorter
// under the SID Factory II arpeggio rule; the rows before the start are reached only by the loop.
TEST(PassBuilders, PulseAndArpeggioProgramsAreMappedBackToTheirLanes) {
  for (const uint8_t arp_first : {1, 2}) {
    SCOPED_TRACE(int(arp_first));
    Song s = blank({4});
    s.arrangement[0] = {clip(0, 0, 4)};
    set_step(s, 0, 0, 30, 0, 1);
    s.params.arp_lane = 2;
    s.params.arp_first = arp_first;
    Lane pulse;
    pulse.rows = {CurveRamp{16, 3}, CurveSet{0x400}};
    Lane arp;
    arp.data = {0, 12, 7};
    arp.start = 1, arp.end = 2, arp.repeat = 0, arp.speed = 0x10;
    const uint16_t pl = add_lane(s, pulse), al = add_lane(s, arp);
    s.instr_lanes[1][2] = pl;
    s.instruments[1][15] |= 0x10;
    s.instr_pw12[1][3] = 0x800;
    s.instr_lanes[1][5] = al;
    PackOptions o = PackOptions::for_song(s);
    o.rules_family = 1;
    auto p = pack_song(s, o);
    ASSERT_TRUE(p) << p.error();
    auto map_of = [&](uint16_t l) -> const place::CurveRowMap* {
      for (const place::CurveRowMap& m : p->curve_maps)
        if (m.lane == l) return &m;
      return nullptr;
    };
    auto span = [](std::vector<uint16_t> rows, std::vector<std::pair<uint16_t, uint16_t>> runs,
                   uint16_t at, uint16_t len, uint16_t frames) {
      return place::RowSpan{std::move(rows), std::move(runs), at, len, frames};
    };
    // Set $800 (2 bytes), Ramp +16 for 3 frames (3 bytes), Set $400 (2 bytes), the jump.
    const place::CurveRowMap* pm = map_of(pl);
    ASSERT_TRUE(pm);
    EXPECT_EQ(pm->base, p->instrument_columns.ins_pulse[0]);
    EXPECT_EQ(pm->end, 7u);
    EXPECT_EQ(pm->spans, (std::vector<place::RowSpan>{span({}, {{0, 1}}, 0, 2, 0),
                                                       span({0}, {{2, 3}}, 2, 3, 0),
                                                       span({1}, {{5, 1}}, 5, 2, 0)}));
    // Bytes 0, 12, 7, the jump marker and its row: the start row is the second.
    const place::CurveRowMap* am = map_of(al);
    ASSERT_TRUE(am);
    ASSERT_TRUE(p->instrument_columns.ins_arp);
    EXPECT_EQ(am->base + 1u, p->instrument_columns.ins_arp->at(0));
    EXPECT_EQ(am->end, 3u);
    const uint16_t first = arp_first == 2 ? 1 : 2;
    EXPECT_EQ(am->spans, (std::vector<place::RowSpan>{span({}, {}, 0, 1, 1),
                                                       span({1}, {{1, first}}, 1, 1, first),
                                                       span({2}, {{2, 2}}, 2, 1, 2)}));
  }
}

TEST(PassHostIndex, ALoopEnteredOnARestSettles) {
  Song s = blank({4, 4});
  s.arrangement[0] = {clip(0, 0, 4), clip(4, 1, 4)};
  set_step(s, 0, 2, 30, 0, 1);
  set_step(s, 1, 0, 32, 0, 2);
  auto p = pack_song(s);
  ASSERT_TRUE(p) << p.error();
  const Bytes& first = p->sequences.at(p->orderlists[0][2]);
  ASSERT_EQ(first.at(1), 0x7E) << "the entry starts on a hold without an instrument";
  auto index = hostidx::build(*p);
  ASSERT_TRUE(index) << index.error();
  EXPECT_EQ(index->voices[0][0].instr_in_loop, 1);  // instrument 2's record, carried round
  expect_round_trip(s, *p);
}

// BND dots become bend events through the bend builder: the line from a note up two semitones
// is the builder's command on the note's step, as the row its kind names; a dot that starts no
// moving line is cleared and starts no event.
TEST(PassBends, DotsBecomeTheBuildersLines) {
  Song s = blank({12});
  s.params.origin = 2;  // the GoatTracker rules: a line leaves each step's first frame out
  s.arrangement[0] = {clip(0, 0, 12)};
  set_step(s, 0, 2, 49);
  set_cell(s, 0, 8, CMD_BND, 2, 0);
  set_cell(s, 0, 10, CMD_BND, 2, 0);  // holds the pitch: no line, cleared
  auto p = pack_song(s);
  ASSERT_TRUE(p) << p.error();
  // The builder's own answer for the same notes and dots.
  bend::Voices voices;
  voices[0].push_back({s.pool[0], s.cmds[0], 0, 1, 0});
  bend::FreqTable table;
  for (std::size_t i = 0; i < 128; ++i) table.push_back(p->freq_lo[i] | (p->freq_hi[i] << 8));
  auto want = bend::pack_bends(voices, table, 96, [](uint32_t) { return 6u; }, {}, nullptr);
  ASSERT_TRUE(want.commands.count({0, 2}));
  EXPECT_FALSE(want.commands.count({0, 10}));
  const bend::BendCmd& line = want.commands.at({0, 2});
  ASSERT_FALSE(p->command_rows.empty());
  const PlayerCommandRow& first = p->command_rows[0];
  auto speed = [&](uint32_t entry) {
    return entry >= 1 && entry <= p->spd_l.size()
               ? (p->spd_l[entry - 1] << 8 | p->spd_r[entry - 1])
               : -1;
  };
  if (line.kind == bend::BendCmd::Portamento) {
    EXPECT_EQ(first.handler, 16);
    EXPECT_EQ(first.p1, line.up ? 2u : 6u);
    EXPECT_EQ(speed(first.p2), line.rate);
  } else {
    ASSERT_EQ(line.kind, bend::BendCmd::Frequency);
    EXPECT_EQ(first.handler, 24);
    EXPECT_EQ(speed(first.p1), line.rate);
    EXPECT_EQ(speed(first.p2), line.target);
  }
  const bool stops = want.commands.count({0, 8}) != 0;
  ASSERT_EQ(p->command_rows.size(), stops ? 2u : 1u);
  if (stops) {
    EXPECT_EQ(p->command_rows[1].handler, 20);
  }
  auto index = hostidx::build(*p);
  ASSERT_TRUE(index) << index.error();
  const auto& ticks = index->sequences.at(index->voices[0][0].seq);
  ASSERT_EQ(ticks.size(), 12u);
  EXPECT_EQ(ticks[2].cmd1, 1);  // the line's row on the note
  EXPECT_NE(ticks[10].ticks_left + 1, ticks[10].duration) << "the cleared dot starts an event";
  expect_round_trip(s, *p);
  // A third row on the line's first step is refused.
  set_cell(s, 0, 2, CMD_VOL, 9, 0);
  s.automation[0] = {{2, CMD_AD, 5, 0}};
  EXPECT_EQ(refusal(s),
            "a pitch bend's line starts in clip 00 (voice 1, tick 2), where the voice already has "
            "two commands, and a voice plays two a tick at most: move one of them, or the bend, to "
            "another tick.");
}

// Under the fused glide rule a slide is the fuse builder's vibrato curve: its rows become the
// vibrato page's bytes and the stream names their position with $b5.
TEST(PassFusedGlides, SlidesBecomeVibratoCurves) {
  Song s = blank({8});
  s.arrangement[0] = {clip(0, 0, 8)};
  s.params.origin = 1;
  set_step(s, 0, 0, 49, 0, 1);
  set_step(s, 0, 4, 53, 0x10, 1, 40);  // a glide at rate 40
  PackOptions o = PackOptions::for_song(s);
  o.fuse_force = true;
  o.vib_offset_rule = 1;
  auto p = main_pass(s, o, nullptr);
  ASSERT_TRUE(p) << p.error();
  // The builder's own rows for the same notes, made into curve bytes.
  std::vector<uint32_t> table;
  for (std::size_t i = 0; i < 128; ++i) table.push_back(p->freq_lo[i] | (p->freq_hi[i] << 8));
  std::array<std::array<uint8_t, 19>, 64> records{};
  for (std::size_t i = 0; i < 64; ++i)
    std::copy(s.instruments[i].begin(), s.instruments[i].end(), records[i].begin());
  FuseState fs(table, records);
  fs.plain_note(0, 49, 1);
  fs.glide(24, 53, 1, 40);
  auto curve = fuse_slides(fs, 24, 4000);
  ASSERT_TRUE(curve && *curve);
  std::vector<CurveTriple> rows;
  for (const CurveRow& r : (*curve)->rows)
    rows.push_back({true, std::get<CurveRamp>(r).d, std::get<CurveRamp>(r).n});
  const curve::RowBytes rb = curve::rows_to_bytes(rows, (*curve)->loop_row, o.curve_stop);
  Bytes want = rb.bytes;
  if (rb.ending == curve::RowBytes::Ending::Hold) {
    want.push_back(0xFF);
  } else {
    want.push_back(0x7F);
    want.push_back(static_cast<uint8_t>(rb.loop_pos + 1));  // the first program: position 1
  }
  EXPECT_EQ(p->vtab, want);
  EXPECT_EQ(p->sequences.at(p->orderlists[0][2]),
            (Bytes{0xA0, 0x83, 49, 0xB5, 0x01, 53, 0}));
  EXPECT_TRUE(p->axes.GLIDE_FUSED);
  ASSERT_TRUE(p->fuse_log);
  EXPECT_NE(p->fuse_log->find("FUSED   v0 tick     4 frame    24   49 -> 53  rate  40  cursor   1"),
            std::string::npos)
      << *p->fuse_log;
  // A VBC on the sliding step is refused.
  Lane vib;
  vib.rows = {CurveRamp{1, 2}};
  s.lanes.push_back(vib);
  set_cell(s, 0, 4, CMD_VBC, static_cast<uint8_t>(s.lanes.size() - 1), 0);
  auto r = main_pass(s, o, nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "the VBC in clip 00 (voice 1, tick 4) stands on a note that slides, and under the fused "
            "glide rule a slide is part of the vibrato curve: move the VBC to a step without a "
            "slide, or pick another Glide rule.");
}

}  // namespace
}  // namespace pack3
