#include "sidcore/import/sf2_convert.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "sidcore/import/dispatch.h"
#include "sidcore/import/import_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace import::sf2;
using import::testing::lines;

// The sentences this import reports, without their counts.
bool known_sentence(const std::string& line) {
  static const char* known[] = {
      "An orderlist loops back to a point past its start, which Morvane's locator loop point does not follow "
      "here: the song loops to its start",
      "T3 on a tie or a row without a note: the arpeggio starts on the note sounding, its first step a frame longer "
      "than in SID Factory II",
      "T2/T3 on a row without a note: SID Factory II starts the effect on the note sounding, Morvane on the next note",
      "commands that met another on one step: Morvane keeps one command a step, the last",
      "T8/T9 on a step that has another command: Morvane keeps one command a step, and the other one wins",
      "T1 vibratos with a leg past 127 frames play at 127, Morvane's longest",
  };
  for (const char* k : known)
    if (line == k || line.ends_with(std::string(" x ") + k)) return true;
  return false;
}

TEST(Sf2SongConversion, EveryFixtureImportsOrIsRefusedWithItsReason) {
  if (!import::testing::have_fixtures("sf2")) GTEST_SKIP() << "no SID Factory II fixtures";
  // Only driver 11 songs import; the driver byte of the others is in the fixture notes.
  const std::map<std::string, std::string> refused = {
      {"Driver_12_Test_-_The_Barber.sf2", "driver 12, only 11 supported"},
      {"JCH_-_Haploid.sf2", "driver 12, only 11 supported"},
      {"Laxity_-_The_Imaginary_Game.sf2", "driver 12, only 11 supported"},
      {"Driver_13_Test_-_Hubbard.sf2", "driver 13, only 11 supported"},
      {"Driver_14_Test_-_Medieval.sf2", "driver 14, only 11 supported"},
      {"Driver_15_Test_-_Mood.sf2", "driver 15, only 11 supported"},
      {"JCH_-_Slow_Cool.sf2", "driver 15, only 11 supported"},
      {"Driver_16_Test_-_Busy.sf2", "driver 16, only 11 supported"},
      {"svejser01.sf2", "driver 148, only 11 supported"},
  };
  const std::set<std::string> imported = {"Driver_11_Test_-_Tie_Notes.sf2", "Animal_-_Mah_Na_Mah_Na.sf2",
                                          "JCH_-_Rising_Planet.sf2"};
  std::size_t seen = 0;
  for (const auto& e : fs::directory_iterator(import::testing::fixtures() / "sf2")) {
    if (e.path().extension() != ".sf2") continue;
    ++seen;
    const auto bytes = import::testing::read_file(e.path());
    const std::string name = e.path().filename().string();
    auto r = import::import_song(bytes, {});
    if (auto it = refused.find(name); it != refused.end()) {
      ASSERT_FALSE(r) << name;
      EXPECT_EQ(r.error(), it->second);
      continue;
    }
    ASSERT_TRUE(imported.count(name)) << name;
    ASSERT_TRUE(r) << name << ": " << r.error();
    for (const auto& l : lines(r->lost)) EXPECT_TRUE(known_sentence(l)) << name << ": " << l;
    for (const auto& l : lines(r->changed)) EXPECT_TRUE(known_sentence(l)) << name << ": " << l;
    const std::size_t patterns = r->project["pool"].size();
    auto opened = import::testing::open_result(std::move(*r));
    ASSERT_TRUE(opened) << name;
    EXPECT_EQ(opened->song.pool.size(), patterns) << name;
    EXPECT_FALSE(opened->song.names.empty()) << name;
  }
  EXPECT_EQ(seen, 12u);
}

}  // namespace
