// Imported songs through the real packer: every GoatTracker and MIDI fixture song packs, its
// packed streams decode back through the host index to the song's own events, ticks and
// instruments, and it exports as a SID file with its manifest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sidcore/files/default_song.h"
#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/import/midi.h"
#include "sidcore/pack3/pack.h"
#include "sidcore/pack3/psid/psid_writer.h"
#include "sidcore/pack3/pass/roundtrip_testing.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

bool fixtures_present(const fs::path& dir) {
  if (fs::exists(dir)) return true;
  if (std::getenv("CI")) ADD_FAILURE() << "the fixtures are missing: " << dir;
  return false;
}

// Packs the song, checks the host index round trip and exports it.
void pack_and_export(const Song& song, const std::string& name) {
  pack3::PackOptions o = pack3::PackOptions::for_song(song);
  auto packed = pack3::pack(song, o);
  ASSERT_TRUE(packed) << packed.error();
  EXPECT_EQ(pack3::testing::host_round_trip(song, *packed), "");
  auto sid = pack3::export_::build_sid(song, name);
  ASSERT_TRUE(sid) << sid.error();
  EXPECT_EQ(std::string(sid->sid.begin(), sid->sid.begin() + 4), "PSID");
  EXPECT_FALSE(sid->manifest.empty());
}

TEST(PackImports, TheDefaultSongRoundTrips) {
  auto save = files::default_save_file();
  ASSERT_TRUE(save) << save.error();
  pack_and_export(Song::from_save(std::move(*save)), "default");
}

TEST(PackImports, GoatTrackerSongsRoundTripAndExport) {
  const fs::path dir = fs::path(MORVANE_FIXTURES) / "goattracker";
  if (!fixtures_present(dir)) GTEST_SKIP() << "the fixtures folder " << dir << " is absent";
  for (const char* name : {"consultant.sng", "everlasting.sng", "tempo2test.sng", "wavecmdtest.sng"}) {
    SCOPED_TRACE(name);
    const auto bytes = read_bytes(dir / name);
    ASSERT_FALSE(bytes.empty());
    auto imported = import::import_song(bytes, {});
    ASSERT_TRUE(imported) << imported.error();
    auto save = read_project_value(std::move(imported->project));
    ASSERT_TRUE(save) << save.error();
    pack_and_export(Song::from_save(std::move(*save)), name);
  }
}

// Several of these loop to a first bar that opens on a rest, and change instrument before the
// loop comes round: the host index must settle them.
TEST(PackImports, MidiFilesImportPackAndExport) {
  const fs::path dir = fs::path(MORVANE_FIXTURES) / "midi";
  if (!fixtures_present(dir)) GTEST_SKIP() << "the fixtures folder " << dir << " is absent";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".mid") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 12u);
  for (const fs::path& path : files) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const auto bytes = read_bytes(path);
    auto imported = import::midi::import_midi(bytes, {});
    ASSERT_TRUE(imported) << imported.error();
    auto save = read_project_value(std::move(imported->project));
    ASSERT_TRUE(save) << save.error();
    pack_and_export(Song::from_save(std::move(*save)), name);
  }
}

}  // namespace
