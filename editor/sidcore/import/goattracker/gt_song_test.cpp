/*
 * Feeds the song reader small GoatTracker files made by SongBytes and checks the parsed song or
 * the exact refusal sentence. A test starts from the default song, which parses, changes the parts
 * it is about and calls parse, which serialises the parts and hands the bytes to parse_gt_song.
 * Orderlist expansion and swing coding are also called directly, without a file around them.
 * Refusal texts are compared whole, so rewording a message in the reader means changing it here
 * too.
 */
#include "sidcore/import/goattracker/gt_song.h"

#include <gtest/gtest.h>

#include "sidcore/import/goattracker/gt_test_song.h"

namespace {

using namespace import::gt;
using import::gt::testing::SongBytes;

// Takes the vector by value so that a test can pass a braced list. The list holds the $FF mark and
// the restart byte after it, as in the file.
GtExpanded expand(std::vector<uint8_t> list) { return expand_orderlist(list); }

morvane::Result<GtSong> parse(const SongBytes& s, uint64_t subtune = 0,
                              std::optional<uint32_t> mult = std::nullopt) {
  return parse_gt_song(s.bytes(), subtune, mult);
}

TEST(GtSongReader, RefusesCutAndForeignFiles) {
  // 100 bytes are the ident and three 32-byte text fields, so this file ends just where the
  // subtune count should stand.
  std::vector<uint8_t> header(100, 0);
  std::copy_n("GTS5", 4, header.begin());
  EXPECT_EQ(parse_gt_song(header, 0, {}).error(), "unexpected end of file");
  // Three bytes cannot hold an ident, and the answer is the cut-file message, not the foreign-file
  // one.
  EXPECT_EQ(parse_gt_song(std::vector<uint8_t>{'G', 'T', 'S'}, 0, {}).error(), "unexpected end of file");
  const std::string old =
      " is a GoatTracker 1/2 song -- only the 4-table GTS3/GTS4/GTS5 shape is supported (its "
      "speedtable is synthesised on load)";
  for (const char* id : {"GTS!", "GTS2"}) {
    SongBytes s;
    s.ident = id;
    EXPECT_EQ(parse(s).error(), id + old);
  }
  SongBytes s;
  // The explicit length 4 fixes the ident's size. The message escapes the quote and shows the
  // control byte by its number.
  s.ident = std::string("GT\"\x01", 4);
  EXPECT_EQ(parse(s).error(), "not a GoatTracker song (ident \"GT\\\"\\u{1}\")");
  // $FF is not valid UTF-8 and is shown as U+FFFD. The 6 is written \x36 because a hex escape
  // swallows following hex digits; the expected text splits its literal for the same reason.
  s.ident = "GT\xff\x36";
  EXPECT_EQ(parse(s).error(), "not a GoatTracker song (ident \"GT\xEF\xBF\xBD" "6\")");
  // U+0085 (C2 85) is a control character too, shown by its number as every message shows it.
  s.ident = "GT\xC2\x85";
  EXPECT_EQ(parse(s).error(), "not a GoatTracker song (ident \"GT\\u{85}\")");
  // Every cut of a whole song is refused the same way.
  const auto whole = SongBytes{}.bytes();
  // The tail is empty here, so even the last byte belongs to a pattern and losing it must be
  // noticed.
  for (std::size_t n = 100; n < whole.size(); ++n) {
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + n);
    EXPECT_EQ(parse_gt_song(cut, 0, {}).error(), "unexpected end of file") << n;
  }
}

TEST(GtSongReader, SubtuneAndPatternReferencesAreChecked) {
  // Subtunes are asked for from 0, so 1 is already past a song that has one.
  EXPECT_EQ(parse(SongBytes{}, 1).error(), "subtune 1 requested, song has 1");
  SongBytes s;
  // The bad reference sits in the second voice, so checking the first orderlist alone would miss
  // it.
  s.subtunes[0][1] = {0x03, 0xFF, 0x00};
  EXPECT_EQ(parse(s).error(), "orderlist references pattern 3, song has 1");
}

TEST(GtSongReader, ExpandsOrderlistsWithRepeatsAndTransposes) {
  // $D2 is a repeat with count 2: pattern 3 plays once and twice more, giving three entries.
  GtExpanded x = expand({0xD2, 0x03, 0xFF, 0x00});
  EXPECT_EQ(x.entries, (std::vector<GtOrderEntry>{{0, 3}, {0, 3}, {0, 3}}));
  EXPECT_TRUE(x.terminated);
  EXPECT_EQ(x.positions.at(0), 0u);
  // $F2 sets transpose +2 for pattern 5 and $F0 sets it back to 0 for pattern 6. Restart byte 2
  // names a position in the list, not an entry: position 2 is the $F0, which leads to entry 1.
  x = expand({0xF2, 0x05, 0xF0, 0x06, 0xFF, 0x02});
  EXPECT_EQ(x.entries, (std::vector<GtOrderEntry>{{2, 5}, {0, 6}}));
  EXPECT_EQ(x.restart, 2);
  EXPECT_EQ(x.positions.at(2), 1u);
  x = expand({0xE0, 0x01});  // no end mark
  EXPECT_FALSE(x.terminated);
  // $E0 lies 16 below the neutral $F0, hence -16. The transpose in force at the end is reported
  // even without an end mark.
  EXPECT_EQ(x.end_transpose, -16);
}

TEST(GtSongReader, WrapsFollowTheRestartPosition) {
  struct Case {
    std::vector<uint8_t> list;
    GtWrap wrap;
  };
  // A wrap is either an entry index or a reason why there is none. In the fifth case the restart
  // lands on the first pattern, after its $F2: the first pass played it at +2, but the wrap
  // arrives with the +0 set later, so no entry matches. In the last case position 2 is the end
  // mark itself and counts as past the end.
  const std::vector<Case> cases = {
      {{0xD2, 0x00, 0xFF, 0x00}, {0, {}}},
      {{0xF2, 0x00, 0xF0, 0x00, 0xFF, 0x02}, {1, {}}},
      {{0xF2, 0x00, 0x00, 0xFF, 0x02}, {1, {}}},
      {{0xF2, 0x00, 0x00, 0xFF, 0x00}, {0, {}}},
      {{0xF2, 0x00, 0xF0, 0x00, 0xFF, 0x01}, {{}, "transpose +0 at the wrap, +2 on the first pass"}},
      {{0x00, 0x00, 0xFF, 0x05}, {{}, "past the end"}},
      {{0x00, 0x00, 0xFF, 0x02}, {{}, "past the end"}},
  };
  for (const Case& c : cases) {
    SongBytes s;
    s.subtunes[0][0] = c.list;
    auto song = parse(s);
    ASSERT_TRUE(song) << song.error();
    EXPECT_EQ(song->wraps[0], c.wrap);
  }
}

TEST(GtSongReader, LoopIndexNeedsOneRestartForAllVoices) {
  SongBytes s;
  // Voices one and two restart at 2 but the third at 3, so there is no common loop point and the
  // index falls back to 0.
  s.subtunes[0] = {{0, 0, 0, 0xFF, 2}, {0, 0, 0, 0xFF, 2}, {0, 0, 0, 0, 0xFF, 3}};
  EXPECT_EQ(parse(s)->loop_index, 0u);
  s.subtunes[0][2] = {0, 0, 0, 0xFF, 2};
  EXPECT_EQ(parse(s)->loop_index, 2u);
}

TEST(GtSongReader, TempoAndSwingFromFunktempo) {
  SongBytes s;
  s.left[SPEED] = {5};
  s.right[SPEED] = {7};
  // Command $0E with data 1 names speedtable row 1, whose two columns hold the tempos 5 and 7.
  // They join the starting tempo 6 in the list, and the lowest of the three becomes the speed.
  s.patterns[0] = {{0x60, 1, 0x0E, 0x01}, {0xFF, 0, 0, 0}};
  auto song = parse(s);
  ASSERT_TRUE(song);
  EXPECT_EQ(song->tempos, (std::vector<uint32_t>{6, 5, 7}));
  EXPECT_EQ(song->speed, 5u);
  EXPECT_EQ(song->swing, 0x1001u);
  EXPECT_TRUE(song->swing_fits);
  // Without EXY the base stays 6 x multiplier, however close the FXY tempos lie.
  s.patterns[0] = {{0x60, 1, 0x0F, 0x05}, {0xFF, 0, 0, 0}};
  // The multiplier 2 given by the caller makes the base 6 x 2 = 12. The row's tempo 5 is below
  // that, so the swing does not fit.
  song = parse(s, 0, 2);
  EXPECT_EQ(song->speed, 12u);
  EXPECT_EQ(song->multiplier, 2u);
  EXPECT_FALSE(song->swing_fits);
  // A requested multiplier of 0 is taken as 1.
  EXPECT_EQ(parse(s, 0, 0)->multiplier, 1u);
}

TEST(GtSongReader, ExtensionBlocksAndTrailingBytes) {
  SongBytes s;
  EXPECT_EQ(parse(s)->trailing_bytes, 0u);
  EXPECT_TRUE(parse(s)->extras.empty());
  // The reader accounts for two of these five bytes and counts the other three as trailing.
  s.tail = {0x9B, 0x00, 0x00, 0x12, 0x34};
  EXPECT_EQ(parse(s)->trailing_bytes, 3u);
  // A $1F block of 19 bytes. Multi-byte values are low byte first: $00 $0F reads as adparam $0F00.
  // The 4 at offset 10 is the multiplier, which the song takes over since the caller gave none.
  s.tail = {0x1F, 1, 0, 1, 0, 1, 0x00, 0x0F, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 0};
  auto song = parse(s);
  ASSERT_TRUE(song) << song.error();
  EXPECT_EQ(song->extras.at("adparam"), 0x0F00u);
  EXPECT_EQ(song->extras.at("multiplier"), 4u);
  EXPECT_EQ(song->multiplier, 4u);
  EXPECT_EQ(song->extras.at("optpulse"), 0u);
  // Ten bytes end the block just before its multiplier, and a cut block is an error, not trailing
  // data.
  s.tail.resize(10);
  EXPECT_EQ(parse(s).error(), "unexpected end of file");
}

TEST(GtSongReader, SixOrderlistsNeedThreeSidChannels) {
  SongBytes s;
  // Three more lists join the default three. Without a block that states the channel count, six
  // voices are refused.
  s.subtunes[0].resize(6, {0x00, 0xFF, 0x00});
  EXPECT_EQ(parse(s).error(),
            "6-channel (two-SID) song (maxsidchn absent): Morvane is one SID of three voices, and "
            "picking three of six voices would be a different arrangement, not a lossy one");
  // The 3 at offset 14 is the channel count, which lets the song through with voices 4 to 6
  // dropped.
  s.tail = {0x1F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0};
  auto song = parse(s);
  ASSERT_TRUE(song) << song.error();
  EXPECT_EQ(song->orderlist_count, 6);
  EXPECT_EQ(song->dropped_notes, 3u);  // one note row on each of channels 4 to 6
}

TEST(GtSongReader, NamesAreLatin1) {
  SongBytes s;
  s.names = {"Caf\xe9"};
  s.title = "Title";
  auto song = parse(s);
  EXPECT_EQ(song->instruments[1].name, "Caf\xC3\xA9");
  // Instruments in the file count from 1, so slot 0 is a blank entry and the first name lands in
  // slot 1.
  EXPECT_EQ(song->instruments[0], GtInstrument{});
  EXPECT_EQ(song->title, "Title");
  EXPECT_EQ(song->author, "");
}

TEST(GtSongReader, OlderVersionsGetTheLaterLayout) {
  SongBytes s;
  // Before GTS5 the top bit of the first-frame waveform belongs to the gate timer: $03/$89 becomes
  // $83/$09. Where nothing is left of the waveform, $40 is set as well: $02/$80 becomes $C2/$00.
  s.instruments = {{0, 0, 1, 1, 0, 0, 0, 0x02, 0x80}, {0, 0, 1, 0, 0, 0, 0, 0x03, 0x89}};
  s.left[PULSE] = {0x88, 0x40, 0x40, 0xFF};
  s.right[PULSE] = {0x00, 0x70, 0xC0, 0x00};
  for (const char* id : {"GTS3", "GTS4", "GTS5"}) {
    s.ident = id;
    auto song = parse(s);
    ASSERT_TRUE(song) << song.error();
    const bool old = id[3] < '5';
    EXPECT_EQ(song->instruments[1].gate_timer, old ? 0xC2 : 0x02) << id;
    EXPECT_EQ(song->instruments[1].first_wave, old ? 0x00 : 0x80) << id;
    EXPECT_EQ(song->instruments[2].gate_timer, old ? 0x83 : 0x03) << id;
    EXPECT_EQ(song->instruments[2].first_wave, old ? 0x09 : 0x89) << id;
    // Pulse speeds are doubled for GTS3 alone, signed and clamped: $70 would be 224 and stops at
    // $7F, $C0 is -64 and becomes -128 ($80). The set row and the end row keep their bytes.
    const bool doubled = id[3] < '4';
    EXPECT_EQ(song->table_right[PULSE],
              (doubled ? std::vector<uint8_t>{0x00, 0x7F, 0x80, 0x00} : s.right[PULSE])) << id;
  }
}

TEST(GtSongReader, SwingCode) {
  const uint64_t two[] = {6, 8};
  EXPECT_EQ(swing_code(two, 6), 0x2010u);
  const uint64_t one[] = {5};
  // A tempo below the base has no swing code, and neither has one 8 frames above it, as the next
  // case shows.
  EXPECT_EQ(swing_code(one, 6), std::nullopt);
  const uint64_t far[] = {14};
  EXPECT_EQ(swing_code(far, 6), std::nullopt);
}

}  // namespace
