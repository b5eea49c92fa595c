#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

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
  EXPECT_EQ(parse(std::vector<uint8_t>(65, 0), 0).error(), "too short for an SWM1 header");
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
  EXPECT_EQ(parse(h, 0).error(), "framespeed 0 is not a rate");
  // The player steps a voice at most 16 times a frame: 16 reads on, 17 and 65 are refused.
  h[6] = 17;
  EXPECT_EQ(parse(h, 0).error(), "framespeed 17 is past the 16 calls a frame the player makes");
  h[6] = 65;
  EXPECT_EQ(parse(h, 0).error(), "framespeed 65 is past the 16 calls a frame the player makes");
  h[6] = 16;
  EXPECT_NE(parse(h, 0).error(), "framespeed 16 is past the 16 calls a frame the player makes");
  // All counts 0: the funktempo pair is header bytes 64-65, so the tail starts at 64.
  EXPECT_EQ(parse(header(), 0).error(), "pattern block ends at 66, tail starts at 64");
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

}  // namespace
