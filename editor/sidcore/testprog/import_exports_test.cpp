// What an import accepts exports: a converted song packs into the player, or the import says what
// it changed to make it pack. No export refusal of an imported song speaks the packer's terms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/import/goattracker/gt_test_song.h"
#include "sidcore/import/import_test_util.h"
#include "sidcore/import/swm_test_song.h"
#include "sidcore/pack3/psid/psid_writer.h"

namespace {

using import::gt::testing::SongBytes;

// A GoatTracker instrument whose vibrato names a speed-table row past the table's end.
TEST(ImportExports, AVibratoPastTheSpeedTableExportsOrIsReported) {
  for (uint8_t rows : {0, 1}) {
    SongBytes b;
    // ad, sr, wave, pulse, filter, vibrato row, vibrato delay, gate timer, first wave
    b.instruments = {{0x09, 0x00, 0x01, 0x00, 0x00, uint8_t(rows + 1), 4, 2, 0x09}};
    b.left[3] = std::vector<uint8_t>(rows, 0x02);
    b.right[3] = std::vector<uint8_t>(rows, 0x10);
    auto r = import::import_song(b.bytes(), {});
    ASSERT_TRUE(r) << r.error();
    auto save = read_project_value(r->project);
    ASSERT_TRUE(save) << save.error();
    const Song song = Song::from_save(std::move(*save));
    auto sid = pack3::export_::build_sid(song, "tune");
    EXPECT_TRUE(sid) << int(rows) << " rows: " << (sid ? "" : sid.error());
    bool said = false;
    for (const Note& n : r->lost) said |= n.what.find("vibrato") != std::string::npos;
    for (const Note& n : r->changed) said |= n.what.find("vibrato") != std::string::npos;
    EXPECT_TRUE(said) << int(rows) << " rows: the import says nothing of the vibrato it could not keep";
  }
}

// A SID-Wizard instrument whose filter program changes its cutoff every other frame, 70 times:
// more than the player's filter table holds as one program.
TEST(ImportExports, AFilterProgramPastThePlayersTableExportsAndIsReported) {
  import::swm::testing::SwmBytes b;
  b.bodies = {import::swm::testing::zigzag_filter_body(70)};
  b.note(25, 1);
  b.note(27, 1);
  auto r = import::import_song(b.bytes(), {});
  ASSERT_TRUE(r) << r.error();
  auto save = read_project_value(r->project);
  ASSERT_TRUE(save) << save.error();
  const Song song = Song::from_save(std::move(*save));
  auto sid = pack3::export_::build_sid(song, "tune");
  EXPECT_TRUE(sid) << (sid ? "" : sid.error());
  bool said = false;
  for (const Note& n : r->changed) said |= n.what.find("filter programs") != std::string::npos;
  EXPECT_TRUE(said) << "the import says nothing of the filter program it shortened";
}

}  // namespace
