#include "sidcore/import/dispatch.h"

#include <gtest/gtest.h>

#include <string>

#include "sidcore/import/gt_test_song.h"

namespace {

using import::ImportFormat;

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

TEST(ImportDispatch, SniffsEveryMark) {
  struct Case {
    std::string bytes;
    ImportFormat want;
  };
  const std::vector<Case> cases = {
      {"MThd\x00", ImportFormat::Midi},
      {"xxSWM", ImportFormat::Unknown},
      {"xxSWM1", ImportFormat::SidWizard},
      {"GTSWM1", ImportFormat::SidWizard},
      {"GTS!", ImportFormat::GoatTracker},
      {"GTS2", ImportFormat::GoatTracker},
      {"GTS5", ImportFormat::GoatTracker},
      {"GTS6", ImportFormat::Unknown},
      {"GTS1", ImportFormat::Unknown},
      {std::string("\x00\x00\x37\x13", 4), ImportFormat::SidFactory2},
      {"MTh", ImportFormat::Unknown},
      {"", ImportFormat::Unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(import::sniff_format(bytes_of(c.bytes)), c.want) << c.bytes;
  EXPECT_STREQ(import::format_name(ImportFormat::SidFactory2), "SID Factory II");
  EXPECT_STREQ(import::format_name(ImportFormat::Unknown), "unknown");
}

TEST(ImportDispatch, RefusalsPassUnchanged) {
  EXPECT_EQ(import::import_song(bytes_of("abc"), {}).error(), import::kNotImportable);
  EXPECT_EQ(import::probe_file(bytes_of("hello world")).error(), import::kNotImportable);
  const std::string old = "GTS2 is a GoatTracker 1/2 song";
  EXPECT_TRUE(import::import_song(bytes_of("GTS2xxxx"), {}).error().starts_with(old));
  EXPECT_TRUE(import::probe_file(bytes_of("GTS2xxxx")).error().starts_with(old));
  EXPECT_EQ(import::probe_file(bytes_of("GTS5")).error(), "unexpected end of file");
}

TEST(ImportDispatch, ProbesAGoatTrackerSong) {
  import::gt::testing::SongBytes s;
  s.title = "Tune  ";
  s.author = "Me";
  s.tail = {0x1F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0};
  auto info = import::probe_file(s.bytes());
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->title, "Tune");
  EXPECT_EQ(info->author, "Me");
  EXPECT_EQ(info->multiplier, std::nullopt);  // a multiplier extension of 0
  EXPECT_EQ(info->subtunes, 1u);
  EXPECT_EQ(info->format, ImportFormat::GoatTracker);
  s.tail[10] = 2;
  EXPECT_EQ(import::probe_file(s.bytes())->multiplier, 2u);
  auto song = import::import_song(s.bytes(), {});
  ASSERT_TRUE(song) << song.error();
  EXPECT_EQ(song->project["params"]["multispeed"], 2);
}

}  // namespace

namespace {

TEST(ImportDispatch, ProbesTheSubtuneThatWillBeImported) {
  // Subtune 0 plays pattern 5, which the song does not have; subtune 1 plays pattern 0.
  import::gt::testing::SongBytes s;
  s.subtunes = {{{0x05, 0xFF, 0x00}, {0x05, 0xFF, 0x00}, {0x05, 0xFF, 0x00}},
                {{0x00, 0xFF, 0x00}, {0x00, 0xFF, 0x00}, {0x00, 0xFF, 0x00}}};
  const auto bytes = s.bytes();
  import::ImportOptions second;
  second.subtune = 1;
  ASSERT_TRUE(import::import_song(bytes, second));
  auto info = import::probe_file(bytes, 1);
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->subtunes, 2u);
  EXPECT_FALSE(import::probe_file(bytes, 0));
  EXPECT_FALSE(import::import_song(bytes, {}));
}

TEST(ImportDispatch, MidiAndSidFactoryFilesGoToTheirReaders) {
  // "MThd" cut short is refused by the MIDI reader; $1337 with no room by the SF2 reader.
  EXPECT_TRUE(import::import_song(bytes_of("MThd"), {}).error().starts_with("not a MIDI file Morvane reads: "));
  EXPECT_EQ(import::probe_file(bytes_of(std::string("\x00\x10\x37", 3))).error(), import::kNotImportable);
  EXPECT_TRUE(import::probe_file(bytes_of(std::string("\x00\x10\x37\x13", 4))).error().starts_with("the SID Factory II file is damaged"));
}

}  // namespace
