#include "sidcore/import/dispatch.h"

#include <gtest/gtest.h>

#include <string>

#include "sidcore/base/fixtures.h"
#include "sidcore/import/gt_test_song.h"
#include "sidcore/import/import_test_util.h"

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

namespace {

using import::testing::fixtures;
using import::testing::read_file;

struct OneFile {
  const char* path;  // under the fixtures folder
  const char* format;
  bool one_song;       // the format holds one song: a subtune past 0 is refused
  bool takes_multiplier;
};

const OneFile kFiles[] = {
    {"goattracker/consultant.sng", "GoatTracker", false, true},
    {"sf2/Driver_11_Test_-_Tie_Notes.sf2", "SID Factory II", true, false},
    {"swm/demo-example.swm", "SID-Wizard", false, false},
    {"midi/waltz-3-4.mid", "MIDI", true, false},
};

// A subtune a one-song file does not have is refused as the other formats refuse theirs, and a
// multiplier a format does not take is said in the report, not dropped in silence.
TEST(ImportDispatch, OptionsAFormatCannotTakeAreRefusedOrSaid) {
  MORVANE_NEED_FIXTURE_PATH(fixtures() / "sf2", "the fixtures are absent");
  for (const OneFile& f : kFiles) {
    const std::vector<uint8_t> bytes = read_file(fixtures() / f.path);
    import::ImportOptions sub;
    sub.subtune = 7;
    auto r = import::import_song(bytes, sub);
    ASSERT_FALSE(r) << f.path;
    EXPECT_TRUE(r.error().starts_with("subtune 7 requested, ")) << f.path << ": " << r.error();
    if (f.one_song) {
      EXPECT_EQ(r.error(), "subtune 7 requested, the song has 1") << f.path;
      import::ImportOptions first;
      first.subtune = 0;
      EXPECT_TRUE(import::import_song(bytes, first)) << f.path;
      auto info = import::probe_file(bytes, 7);
      EXPECT_FALSE(info) << f.path;
    }
    import::ImportOptions times2;
    times2.multiplier = 2;
    auto m = import::import_song(bytes, times2);
    ASSERT_TRUE(m) << f.path << ": " << m.error();
    const std::string said = std::string("the multiplier asked for (2) does not apply: ") + f.format +
                             " songs keep their own speed";
    bool found = false;
    for (const Note& n : m->lost) found |= n.what == said;
    EXPECT_EQ(found, !f.takes_multiplier) << f.path;
  }
}

}  // namespace
