#include "sidcore/import/dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "sidcore/base/fixtures.h"
#include "sidcore/files/writer.h"
#include "sidcore/import/goattracker/gt_test_song.h"
#include "sidcore/import/import_test_util.h"
#include "sidcore/song/song.h"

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

// A Morvane project handed to the import (the Import page's probe, the import itself) is told as
// one already, even a damaged one; JSON text of another kind is no importable file.
TEST(ImportDispatch, AMorvaneProjectIsToldAsOne) {
  const std::string saved = song::write_save_file(Song().to_save());
  const std::pair<std::string, bool> cases[] = {
      {saved, true},
      {"\xEF\xBB\xBF\n  " + saved, true},
      {saved.substr(0, saved.find("\"arrangement\"") + 20),
       true},  // damaged: it still is one, opening says why
      {"{\"arrangement\":[[]],\"instruments\":[]}", true},
      {"{\"name\": \"a JSON file of something else\"}", false},
      {"[\"arrangement\", \"instruments\"]", false},
  };
  for (const auto& [text, project] : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    const std::string want = project ? import::kAlreadyMorvane : import::kNotImportable;
    EXPECT_EQ(import::is_morvane_project(bytes_of(text)), project);
    EXPECT_EQ(import::probe_file(bytes_of(text)).error(), want);
    EXPECT_EQ(import::import_song(bytes_of(text), {}).error(), want);
  }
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

namespace {

// A song longer than the player holds (tick 255 x 255) is cut at import, with counted report
// lines, so that opening it mends nothing and the next save keeps what the import said.
TEST(ImportDispatch, ASongPastTheLongestThePlayerHoldsIsCutWithCountedLines) {
  import::gt::testing::SongBytes b;
  // One pattern of 128 rows, a tick a row; voice 1 plays it 16 times ($DF) 40 times over:
  // 640 entries reach tick 81,920.
  std::vector<import::gt::testing::Row> rows(128, {0xBD, 0, 0, 0});
  rows[0] = {0x60, 1, 0, 0};
  for (std::size_t i = 1; i < rows.size(); i += 2) rows[i] = {uint8_t(0x60 + i % 12), 1, 0, 0};
  rows.push_back({0xFF, 0, 0, 0});
  b.patterns = {rows};
  std::vector<uint8_t> list;
  for (int i = 0; i < 40; ++i) list.insert(list.end(), {0xDF, 0x00});
  list.push_back(0xFF);
  list.push_back(0x00);
  b.subtunes = {{list, {0x00, 0xFF, 0x00}, {0x00, 0xFF, 0x00}}};
  auto r = import::import_song(b.bytes(), {});
  ASSERT_TRUE(r) << r.error();
  auto opened = import::testing::open_result(*r);
  ASSERT_TRUE(opened);
  std::vector<std::string> mended;
  const Song song = Song::from_save(opened->save, mended);
  EXPECT_EQ(mended, std::vector<std::string>{});
  EXPECT_EQ(song.end_tick(), 255u * 255u);
  const std::vector<std::string> changed = import::testing::lines(r->changed);
  const std::vector<std::string> lost = import::testing::lines(r->lost);
  auto has = [](const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  };
  // 65,025 / 128 = 508.0: entry 508 (from tick 65,024) is cut, entries 509 to 639 (131) start
  // past the end.
  EXPECT_TRUE(has(changed, "1 x clips running past tick 65,025, the longest song the player holds: cut there"))
      << ::testing::PrintToString(changed);
  EXPECT_TRUE(has(lost, "131 x clips starting past tick 65,025, the longest song the player holds: dropped"))
      << ::testing::PrintToString(lost);
}

}  // namespace
