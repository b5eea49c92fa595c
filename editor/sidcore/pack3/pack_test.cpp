/*
 * Checks the retry ladder of `pack` mostly against a scripted main pass, whose row demand and
 * refusal text each test picks, and once against the packer's own pass. The scripted pass records
 * the escape and cutoff step of every attempt, and `run` gathers the result, the log lines and the
 * options as `pack` left them. The later tests check how song settings become pack options and
 * rules, and the small helpers for arpeggio programs and texts.
 */
#include "sidcore/pack3/pack.h"
#include "sidcore/pack3/pass/options.h"
#include "sidcore/pack3/pass/pass.h"
#include "sidcore/pack3/pass/refusals.h"
#include "sidcore/song/song_testing.h"

#include <gtest/gtest.h>

namespace {

using pack3::CapacitySlot;
using pack3::PackOptions;
using pack3::Packed;

// A stand-in main pass: the song needs `rows` command rows, and every doubling of the cutoff
// step merges `saved` of them; it refuses as the real pass does when they overflow the table.
struct StandIn {
  explicit StandIn(uint32_t r, uint32_t s = 0, std::string o = {})
      : rows(r), saved(s), other(std::move(o)) {}
  uint32_t rows = 0;
  uint32_t saved = 0;
  std::string other;  // a refusal about something else
  bool reworded = false;                         // the overflow told in other words, of the same kind
  std::vector<std::pair<bool, uint32_t>> calls;  // (escape, step) per attempt

  pack3::MainPass pass() {
    // The lambda holds a pointer to this object, so the StandIn must outlive the pass. Calls add
    // up over every use of it.
    return [this](const Song&, const PackOptions& o, CapacitySlot* cap) -> morvane::Result<Packed> {
      calls.push_back({o.command_escape, o.cutoff_step});
      if (cap) *cap = std::vector<pack3::CapacityEntry>(calls.size());
      // A refusal set here comes before any row counting and does not carry the command-rows kind,
      // so the ladder must stop at once.
      if (!other.empty()) return morvane::fail(other);
      uint32_t need = rows;
      // Halving the step down to 1 counts its doublings: step 8 goes round three times, so 300
      // rows saving 20 each come to 240. The need stops at 0 rather than wrapping the unsigned
      // value.
      for (uint32_t s = o.cutoff_step; s > 1; s /= 2) need = need > saved ? need - saved : 0;
      const uint32_t cap_rows = o.command_escape ? 255 : 64;
      if (need > cap_rows && reworded)
        return morvane::fail(morvane::RefusalKind::command_rows,
                             "the command table wants " + std::to_string(need) + " rows");
      // The packer's own helper makes this refusal, so the words and the kind are those the real
      // pass would give.
      if (need > cap_rows) return morvane::fail(pack3::command_rows_refusal(need, o.command_escape));
      Packed p;
      p.source = o.source;
      return p;
    };
  }
};

struct Outcome {
  morvane::Result<Packed> result;
  std::vector<std::string> log;
  PackOptions options;
};

// The options come by value and are copied into the outcome. `pack` changes that copy, so the
// caller's own stay as they were and a test can read the final escape and step.
Outcome run(StandIn& s, PackOptions o = {}) {
  Outcome r{Packed{}, {}, o};
  CapacitySlot cap;
  r.result = pack3::pack(Song::new_song(), r.options,
                         [&](const std::string& line) { r.log.push_back(line); }, &cap, s.pass());
  return r;
}

// 70 rows exceed the cap of 64 but fit in 255, so the second attempt packs and the cutoff step is
// never touched.
TEST(PackRetries, SeventyRowsRetryOnceWithTheEscape) {
  StandIn s(70);
  Outcome r = run(s);
  ASSERT_TRUE(r.result);
  EXPECT_EQ(r.log, (std::vector<std::string>{
                       "70 command rows > 64 -- retrying with the command escape (rows 65-255 as $bf nn)"}));
  EXPECT_TRUE(r.options.command_escape);
  EXPECT_EQ(r.options.cutoff_step, 1u);
  EXPECT_EQ(s.calls.size(), 2u);
}

TEST(PackRetries, ThreeHundredRowsClimbTheLadderUntilOnePacks) {
  StandIn s(300, 20);  // 280 at step 2, 260 at 4, 240 at 8
  Outcome r = run(s);
  ASSERT_TRUE(r.result);
  // Each line quotes the refusal of the attempt before it. 300 appears twice because the escape
  // raises the cap from 64 to 255 but merges no rows.
  EXPECT_EQ(r.log, (std::vector<std::string>{
                       "300 command rows > 64 -- retrying with the command escape (rows 65-255 as $bf nn)",
                       "300 command rows > 255 -- retrying with the cutoff rows quantized to a step of 2",
                       "280 command rows > 255 -- retrying with the cutoff rows quantized to a step of 4",
                       "260 command rows > 255 -- retrying with the cutoff rows quantized to a step of 8"}));
  EXPECT_EQ(r.options.cutoff_step, 8u);
}

TEST(PackRetries, ASongAlwaysRefusedEndsAfterStep64) {
  // Nothing is saved per doubling, so every rung fails: the plain try, the escape and the six
  // steps 2 to 64 make eight attempts. The first has no log line, which leaves seven.
  StandIn s(1000);
  Outcome r = run(s);
  ASSERT_FALSE(r.result);
  EXPECT_EQ(r.result.error(), "1000 command rows > 255");
  ASSERT_EQ(r.log.size(), 7u);
  EXPECT_EQ(r.log.back(),
            "1000 command rows > 255 -- retrying with the cutoff rows quantized to a step of 64");
  EXPECT_EQ(r.options.cutoff_step, 64u);
  EXPECT_EQ(s.calls.size(), 8u);  // at most eight main passes
  EXPECT_EQ(s.calls.back(), std::make_pair(true, 64u));
}

TEST(PackRetries, OtherRefusalsAndAnEscapeAlreadyOn) {
  StandIn other(0, 0, "255 sequences > 254");
  Outcome r = run(other);
  ASSERT_FALSE(r.result);
  EXPECT_EQ(r.result.error(), "255 sequences > 254");
  EXPECT_TRUE(r.log.empty());
  EXPECT_EQ(other.calls.size(), 1u);

  // With the escape already on, the cap is 255 from the start and that rung is skipped. Step 2
  // brings 300 down to 250, which fits.
  StandIn s(300, 50);
  PackOptions o;
  o.command_escape = true;
  Outcome e = run(s, o);
  ASSERT_TRUE(e.result);
  ASSERT_EQ(e.log.size(), 1u);
  EXPECT_EQ(e.log[0], "300 command rows > 255 -- retrying with the cutoff rows quantized to a step of 2");

  // A caller that packs again with the same options starts from where the last call ended.
  StandIn again(300, 50);
  // The options arrive with the escape on and step 2, so the first attempt needs 250 rows and
  // packs without a retry.
  Outcome a = run(again, e.options);
  EXPECT_TRUE(a.result);
  EXPECT_TRUE(a.log.empty());
  // No log callback at all is fine.
  StandIn quiet(70);
  // 70 rows force a retry, so the null log is really met on the way to a line.
  PackOptions q;
  EXPECT_TRUE(pack3::pack(Song::new_song(), q, nullptr, nullptr, quiet.pass()));
}

TEST(PackRetries, TheLadderDecidesByTheRefusalsKindNotItsWords) {
  // The overflow in other words still climbs the ladder, and each retry's line repeats them.
  StandIn s(300, 20);
  s.reworded = true;
  Outcome r = run(s);
  ASSERT_TRUE(r.result);
  EXPECT_EQ(
      r.log,
      (std::vector<std::string>{
          "the command table wants 300 rows -- retrying with the command escape (rows 65-255 as $bf nn)",
          "the command table wants 300 rows -- retrying with the cutoff rows quantized to a step of 2",
          "the command table wants 280 rows -- retrying with the cutoff rows quantized to a step of 4",
          "the command table wants 260 rows -- retrying with the cutoff rows quantized to a step of 8"}));
  EXPECT_EQ(r.options.cutoff_step, 8u);
  // A refusal of another kind is final, whatever its words.
  for (const char* words : {"70 command rows > 64", "300 command rows > 255"}) {
    StandIn other(0, 0, words);
    Outcome o = run(other);
    ASSERT_FALSE(o.result) << words;
    EXPECT_EQ(o.result.error(), words);
    EXPECT_TRUE(o.log.empty()) << words;
    EXPECT_EQ(other.calls.size(), 1u) << words;
  }
}

TEST(PackRetries, ThePackersOwnPassRefusesOverflowingRowsOfTheirKind) {
  // 65 distinct command rows on the real main pass: its refusal reaches the ladder with its
  // kind, and the escape packs them.
  Song s = song_testing::song_with_patterns({65});
  s.params.origin = 5;
  s.arrangement[0] = {song_testing::clip(0, 0)};
  // Each row gets its own second byte, 0 to 64, so no two are equal and none can be merged to get
  // under the cap.
  for (uint32_t k = 0; k < 65; ++k) {
    uint8_t* b = s.cmds[0].data() + k * CMD_BYTES;
    b[0] = CMD_AD, b[1] = static_cast<uint8_t>(k), b[2] = 0;
  }
  PackOptions o = PackOptions::for_song(s);
  // The pass takes the options as const, so this direct call leaves the escape off and `pack`
  // below starts from the same state.
  auto once = pack3::main_pass(s, o, nullptr);
  ASSERT_FALSE(once);
  EXPECT_EQ(once.error(), "65 command rows > 64");
  EXPECT_EQ(once.error().kind(), morvane::RefusalKind::command_rows);
  std::vector<std::string> log;
  auto r = pack3::pack(s, o, [&](const std::string& line) { log.push_back(line); });
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(o.command_escape);
  // A single line means the escape alone was enough and no cutoff step was tried.
  EXPECT_EQ(log.size(), 1u);
}

TEST(PackOptionsForSong, ReadsTheSongsSettings) {
  Song song = Song::new_song();
  Params& p = song.params;
  // The values mix 0, 1 and 2 on purpose: a clip stagger of 2 still counts as on, while a buffer
  // form of 2 does not.
  p.pack_fold = 1, p.pack_clipstagger = 2, p.pack_gstagger = 0, p.pack_freq_gen = 1;
  p.low_raster = 1, p.buffered_writes = 0, p.buffer_form = 2, p.origin = 4;
  const PackOptions o = PackOptions::for_song(song, "{}");
  EXPECT_EQ(o.source, "{}");
  EXPECT_TRUE(o.fold && o.clip_stagger && !o.gate_stagger && o.freq_gen && o.low_raster);
  EXPECT_FALSE(o.buffered_writes);
  EXPECT_FALSE(o.buffer_form);  // only 1 empties the buffer per voice
  EXPECT_EQ(o.rules_family, 1);
  EXPECT_EQ(o.cutoff_step, 1u);
  EXPECT_FALSE(o.command_escape);
  EXPECT_TRUE(o.measure_lines);
  EXPECT_EQ(o.blob_addr, 0x1000);
  EXPECT_EQ(o.write_order_rule, 3);
  EXPECT_TRUE(o.curve_stop);
  // Indexed by origin: 1 and 4 give family 1, 3 gives family 2, and the rest, 5 to 7 included,
  // give 0.
  const uint8_t family[] = {0, 1, 0, 2, 1, 0, 0, 0};
  for (uint8_t origin = 0; origin < 8; ++origin) {
    p.origin = origin;
    EXPECT_EQ(PackOptions::for_song(song).rules_family, family[origin]) << int(origin);
  }
}

TEST(PackOptionsForSong, BuildFieldsOfTheStore) {
  PackOptions o;
  // The repeated instrument 3 is dropped and the order of first appearance is kept, so {3, 1, 3}
  // becomes {3, 1}.
  pack3::apply_build_fields(o, {3, 1, 3}, true, true, {5, 9}, true, false);
  EXPECT_EQ(o.extra_instruments, (pack3::Bytes{3, 1}));
  EXPECT_TRUE(o.live_hooks && o.live_mode && o.live_arp);
  EXPECT_EQ(o.live_rows, std::make_pair(uint8_t(5), uint8_t(9)));
  EXPECT_FALSE(o.measure_lines);
  // A second call on the same options must replace what the first one set: the live rows are
  // cleared and line measuring is back on.
  pack3::apply_build_fields(o, {}, false, false, {0, 0}, false, true);
  EXPECT_FALSE(o.live_rows);
  EXPECT_TRUE(o.measure_lines);
}

TEST(SongRules, ArpLaneArpFirstAndFilterRule) {
  Song song = Song::new_song();
  Params& p = song.params;
  // For each setting, 0 leaves the choice to the song's origin and a nonzero value overrides it.
  // The lane rule is forced on by 2 and off by 1, whatever the origin.
  for (uint8_t origin = 0; origin <= 5; ++origin) {
    p.origin = origin;
    p.arp_lane = 0;
    EXPECT_EQ(pack3::rule_on_for_song(song), origin == 3 || origin == 5) << int(origin);
    p.arp_lane = 2;
    EXPECT_TRUE(pack3::rule_on_for_song(song));
    p.arp_lane = 1;
    EXPECT_FALSE(pack3::rule_on_for_song(song));
    p.arp_first = 0;
    EXPECT_EQ(pack3::arp_first_short_for_song(song), origin == 3);
    p.arp_first = 2;
    EXPECT_TRUE(pack3::arp_first_short_for_song(song));
    p.filter_law = 0;
    // Indexed by origin, for a filter law of 0; a law of 2 is then taken as the rule itself.
    const uint8_t want[] = {1, 1, 3, 2, 1, 3};
    EXPECT_EQ(pack3::filter_rule_for_song(song), want[origin]) << int(origin);
    p.filter_law = 2;
    EXPECT_EQ(pack3::filter_rule_for_song(song), 2);
  }
}

TEST(ArpLaneProgram, WindowRowsAndJump) {
  Lane lane;
  lane.data = {10, 11, 12, 13, 14, 15, 16, 17};
  // The repeat row 1 lies before the start row 2, so the copied window opens at 1 and runs through
  // the end row 5 inclusive. The start offset is then 2 - 1 = 1, and speed 0x30 comes out as 3.
  lane.start = 2, lane.end = 5, lane.repeat = 1, lane.speed = 0x30;
  auto p = pack3::arp_lane_program(lane);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->bytes, (std::vector<uint8_t>{11, 12, 13, 14, 15, 0x7F, 0}));
  EXPECT_EQ(p->first, 1);
  EXPECT_EQ(p->start_offset, 1);
  EXPECT_EQ(p->speed, 3);

  // Of the seven bytes, the two closing ones and the one before the start make no row, which
  // leaves four. They stand for lane rows 2 (first 1 + offset 1) to 5, and the table offset is 40
  // + 1 = 41.
  const auto rows = pack3::program_rows(40, p->bytes.size(), p->first, p->start_offset, p->speed, 2, 7);
  ASSERT_EQ(rows.rows.size(), 4u);
  EXPECT_EQ(rows.rows[0], (pack3::ArpRowEntry{2, 0, 2}));
  EXPECT_EQ(rows.rows[3], (pack3::ArpRowEntry{5, 3, 4}));
  EXPECT_EQ(rows.table_offset, 41u);
  EXPECT_EQ(rows.row_count, 4u);
  EXPECT_EQ(rows.instrument, 7);
}

// Notes count from 1, so 96 is 95 semitones up, 7 octaves and 11, hence B-7. Note 0 shares the
// name of note 1 instead of going below it. A count of 0 takes the plural.
TEST(Texts, NoteNamesAndCounts) {
  EXPECT_EQ(pack3::note_name(13), "C-1");
  EXPECT_EQ(pack3::note_name(0), "C-0");
  EXPECT_EQ(pack3::note_name(1), "C-0");
  EXPECT_EQ(pack3::note_name(96), "B-7");
  EXPECT_EQ(pack3::count_text(1), "1 frame");
  EXPECT_EQ(pack3::count_text(0), "0 frames");
  EXPECT_EQ(pack3::count_text(2, "call"), "2 calls");
}

}  // namespace
