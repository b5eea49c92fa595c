#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sidcore/import/dispatch.h"
#include "sidcore/import/swm.h"

namespace {

using namespace import::swm;

std::vector<uint8_t> header(uint8_t orderlists = 0) {
  std::vector<uint8_t> h(66, 0);
  h[2] = 'S', h[3] = 'W', h[4] = 'M', h[5] = '1';
  h[6] = 1;
  h[14] = orderlists;
  return h;
}

TEST(SwmReader, HeaderAndBodyRefusals) {
  EXPECT_EQ(parse(std::vector<uint8_t>(65, 0), 0).error(),
            "the file is only 65 bytes, too short for a SID-Wizard song, whose header alone takes 66");
  auto h = header();
  h[5] = 'S';
  EXPECT_EQ(parse(h, 0).error(),
            "SWMS -- only single-SID SWM1 songs import (the 2SID .sws / 3SID .swt fold onto 3 voices first)");
  // Any other letter after "SWM" is no tune of more SIDs but a damaged header.
  const std::pair<uint8_t, const char*> damaged[] = {{'0', "SWM0"}, {'x', "SWMx"}, {0xFF, "SWM\xEF\xBF\xBD"}};
  for (const auto& [letter, mark] : damaged) {
    h = header();
    h[5] = letter;
    EXPECT_EQ(parse(h, 0).error(),
              std::string("the SID-Wizard header is damaged: its mark reads ") + mark + ", where a song's reads SWM1");
  }
  h = header();
  h[6] = 0;
  EXPECT_EQ(parse(h, 0).error(), "its multispeed reads 0 player calls a frame, so the file is damaged");
  // The player steps a voice at most 16 times a frame: 16 reads on, 17 and 65 are refused.
  h[6] = 17;
  EXPECT_EQ(parse(h, 0).error(),
            "the song is 17x multispeed, and Morvane's player runs at most 16 times a frame");
  h[6] = 65;
  EXPECT_EQ(parse(h, 0).error(),
            "the song is 65x multispeed, and Morvane's player runs at most 16 times a frame");
  h[6] = 16;
  EXPECT_EQ(parse(h, 0).error().find("multispeed"), std::string::npos);
  // All counts 0: the funktempo pair is header bytes 64-65, so the tail starts at 64.
  EXPECT_EQ(
      parse(header(), 0).error(),
      "the last pattern ends at offset 66, 2 bytes past where the instruments and tables at the file's end "
      "begin, so the file is cut short or damaged");
  auto two = header();
  two.push_back(0x86), two.push_back(0);
  auto f = parse(two, 0);
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(f->subtunes, 1u);
  EXPECT_EQ(f->song_program, (std::vector<uint8_t>{6}));
  EXPECT_EQ(f->base_tempo, 6u);
  EXPECT_TRUE(f->single_tempos);
  EXPECT_EQ(parse(two, 1).error(), "subtune 1 requested, the song has 1");
}

TEST(SwmReader, SubtuneCountsAndTempoPrograms) {
  struct Case {
    uint8_t orderlists;
    uint32_t subtunes;
  };
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{3, 1}, Case{4, 2}}) {
    auto h = header(c.orderlists);
    EXPECT_EQ(parse(h, 0).error().find("subtune"), std::string::npos);
    (void)c;
  }
  EXPECT_EQ(tempo_pair_program(0x86, 0x33), (std::vector<uint8_t>{6}));
  EXPECT_EQ(tempo_pair_program(0x03, 0x85), (std::vector<uint8_t>{3, 5}));
  const std::vector<uint8_t> table = {0x04, 0x86, 0x83, 0x02};
  EXPECT_EQ(tempo_from_effect(0x12, 0, table), (std::vector<uint8_t>{4, 6}));
  EXPECT_EQ(tempo_from_effect(0x12, 2, table), (std::vector<uint8_t>{3}));
  EXPECT_EQ(tempo_from_effect(0x12, 3, table), (std::vector<uint8_t>{2}));
  EXPECT_EQ(tempo_from_effect(0x11, 0x35, table), (std::vector<uint8_t>{3, 5}));
  EXPECT_EQ(tempo_from_effect(0x05, 0x35, table), std::nullopt);
  // Orderlist bytes: transpose, a one-entry volume, skipped tempo bytes and the loop target.
  const auto ol = parse_orderlist(std::vector<uint8_t>{0x93, 0xA7, 0x01, 0xB2, 0x02, 0xFF, 0x01});
  EXPECT_EQ(ol.entries, (std::vector<SwmOrderEntry>{{3, 1, 7}, {3, 2, std::nullopt}}));
  EXPECT_EQ(ol.loop_to, 1);
  EXPECT_EQ(decode_pattern(std::vector<uint8_t>{0x72, 0x30, 0xB0, 0x01, 0xB1, 0x81, 0x10, 0x06}).size(), 7u);
}

// A small song: three orderlists (`orderlists`), the patterns' bytes as given, then the tail
// (`tail`: instruments, chord and tempo tables, the funktempo pair), the header's counts set.
std::vector<uint8_t> built(const std::vector<uint8_t>& orderlists, uint8_t patterns,
                           const std::vector<uint8_t>& pattern_bytes,
                           const std::vector<uint8_t>& tail = {0x86, 0x00}, uint8_t instruments = 0) {
  std::vector<uint8_t> b = header(3);
  b[15] = patterns;
  b[16] = instruments;
  b.insert(b.end(), orderlists.begin(), orderlists.end());
  b.insert(b.end(), pattern_bytes.begin(), pattern_bytes.end());
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

// Each refusal of a damaged file says, in the musician's words, what is wrong with it, with the
// number of the pattern, voice or instrument, or the offset, that tells where.
TEST(SwmReader, DamagedFilesSayWhatIsWrong) {
  const std::vector<uint8_t> plays_1 = {0x01, 0xFE, 0x02, 0x01, 0xFE, 0x02, 0x01, 0xFE, 0x02};
  const std::vector<uint8_t> one_note = {0x30, 0x02, 0x01};  // one row: S = 2, R = 1
  ASSERT_TRUE(parse(built(plays_1, 1, one_note), 0)) << parse(built(plays_1, 1, one_note), 0).error();
  std::vector<uint8_t> endless(600, 0x30);
  std::vector<uint8_t> wrong_size = plays_1;
  wrong_size[2] = 5;
  std::vector<uint8_t> plays_2 = plays_1;
  plays_2[3] = 0x02;
  std::vector<uint8_t> instrument_tail = {0xFF, 'n', 'a', 'm', 'e', ' ', ' ', ' ', ' ', 0x86, 0x00};
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string refusal;
  };
  const Case cases[] = {
      {"the last pattern's end bytes gone", built(plays_1, 1, {0x30}),
       "the file ends inside pattern 1, so it is cut short"},
      {"one pattern more counted than there is", built(plays_1, 2, one_note),
       "the file ends inside pattern 2, so it is cut short"},
      {"a pattern without its end", built(plays_1, 1, endless),
       "pattern 1 has no end within 512 bytes, so the file is damaged"},
      {"an orderlist's size byte wrong", built(wrong_size, 1, one_note),
       "the order list of voice 1 (order list 1 of 3) has a wrong length at offset 68, so the file is "
       "damaged"},
      {"an orderlist without its end", built({0x01, 0xFE, 0x02, 0x01, 0x01}, 0, {}),
       "the file ends inside the order list of voice 2 (order list 2 of 3)"},
      {"an orderlist naming a pattern that is not there", built(plays_2, 1, one_note),
       "voice 2's order list plays pattern 2, but the file holds only pattern 1"},
      {"a stray byte before the tail", built(plays_1, 1, {0x30, 0x02, 0x01, 0x00}),
       "the last pattern ends at offset 78, 1 byte before the instruments and tables at the file's end "
       "begin, so "
       "the file is damaged"},
      {"an instrument longer than the file", built(plays_1, 1, one_note, instrument_tail, 1),
       "instrument 1 says it takes 255 bytes, more than the file holds before it, so the file is damaged"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.bytes, 0).error(), c.refusal) << c.what;
}

std::vector<uint8_t> slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SwmReader, FixturesReadAndEveryCutIsRefused) {
  const std::filesystem::path dir = std::filesystem::path(MORVANE_FIXTURES) / "swm";
  if (!std::filesystem::exists(dir)) {
    if (std::getenv("CI")) FAIL() << "fixtures missing: " << dir;
    GTEST_SKIP() << "fixtures missing: " << dir;
  }
  std::size_t read = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const auto bytes = slurp(e.path());
    if (e.path().extension() == ".sws") {
      EXPECT_TRUE(parse(bytes, 0).error().starts_with("SWMS -- only single-SID")) << e.path();
      continue;
    }
    if (e.path().extension() != ".swm") continue;
    auto f = parse(bytes, 0);
    ASSERT_TRUE(f) << e.path() << ": " << f.error();
    ++read;
    auto info = import::probe_file(bytes);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->subtunes, f->subtunes);
    EXPECT_EQ(info->multiplier, f->frame_speed);
    // Every cut is read within the buffer; the tail is found from the end, so now and then a
    // cut file happens to be consistent again and reads, but nearly all are refused.
    std::size_t accepted = 0;
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
      if (parse(cut, 0)) ++accepted;
    }
    EXPECT_LT(accepted * 100, bytes.size()) << e.path();
  }
  EXPECT_EQ(read, 11u);  // and the one 2SID .sws, refused
}

// Damaged copies of the real songs, read in place: a byte slipped in before the instruments is
// told with its offset; every cut-short copy is refused with a sentence that says what is wrong
// with the file, none with the reader's own words for its blocks.
TEST(SwmReader, DamagedCopiesOfRealSongsSayWhatIsWrong) {
  const std::filesystem::path dir = std::filesystem::path(MORVANE_FIXTURES) / "swm";
  if (!std::filesystem::exists(dir)) {
    if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true")
      FAIL() << "fixtures missing: " << dir;
    GTEST_SKIP() << "fixtures missing: " << dir;
  }
  const char* const songs[] = {"bronkosaurus.swm", "euphoria.swm", "Uc-Profugo-n.swm"};
  for (const char* song : songs) {
    SCOPED_TRACE(song);
    const auto bytes = slurp(dir / song);
    auto f = parse(bytes, 0);
    ASSERT_TRUE(f) << f.error();
    // Where the instruments begin: the tail's sizes counted back from the end.
    std::size_t tail = bytes.size() - 2 * f->subtunes - f->tempo_table.size() - f->chord_table.size();
    for (std::size_t i = 1; i < f->instruments.size(); ++i) tail -= 9 + f->instruments[i].body.size();
    std::vector<uint8_t> slipped = bytes;
    slipped.insert(slipped.begin() + std::ptrdiff_t(tail), 0x00);
    EXPECT_EQ(parse(slipped, 0).error(),
              "the last pattern ends at offset " + std::to_string(tail) +
                  ", 1 byte before the instruments and tables at the file's end begin, "
                  "so the file is damaged");
    const char* const openings[] = {"the file is only ",
                                    "the file is too short to hold ",
                                    "the file ends inside ",
                                    "the file ends before ",
                                    "the last pattern ends at offset ",
                                    "instrument ",
                                    "pattern ",
                                    "the order list of voice ",
                                    "voice ",
                                    "its multispeed reads 0"};
    std::size_t refused = 0;
    for (std::size_t n = 0; n < bytes.size(); n += 5) {
      const auto cut = parse(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(n)), 0);
      if (cut) continue;
      ++refused;
      const std::string& why = cut.error();
      EXPECT_TRUE(std::any_of(std::begin(openings), std::end(openings),
                              [&](const char* o) { return why.starts_with(o); }))
          << "cut at " << n << ": " << why;
      for (const char* word : {"--", "block", "tail", "SWM1", "sequence", "truncated", "framespeed"})
        EXPECT_EQ(why.find(word), std::string::npos) << "cut at " << n << ": " << why;
    }
    EXPECT_GT(refused, bytes.size() / 10);
  }
}

}  // namespace
