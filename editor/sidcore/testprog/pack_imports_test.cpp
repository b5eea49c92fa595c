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
#include "sidcore/pack3/image/image.h"
#include "sidcore/pack3/pass/options.h"
#include "sidcore/pack3/pass/roundtrip_testing.h"
#include "fixture_songs_testing.h"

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

// 64-bit FNV-1a of a byte string.
uint64_t packed_bytes_sum(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

// What the packer makes of each GoatTracker fixture, pinned as sums of its bytes: the 64 KB image
// the editor plays (the plain options, and with the live-input options it takes while the
// transport stands) and the exported SID file. The sums are the packer's output as it stood
// before its search over large blobs was made faster: a change here changes what the editor plays
// or writes, not only how fast it packs.
TEST(PackImports, GoatTrackerSongsPackToTheirPinnedBytes) {
  struct Pinned {
    const char* name;
    uint64_t image, live, sid;
  };
  const Pinned pinned[] = {
      {"consultant.sng", 0x131e0aee2f732393ull, 0x8816a7457625ae40ull, 0x21064aea73378bd3ull},
      {"everlasting.sng", 0x303422e2793c23f7ull, 0x1517bcb7d8cd7ea7ull, 0x4bae0622498c0ae1ull},
      {"tempo2test.sng", 0xf00e6ac5cc3c1c4cull, 0xfbae7ed23938b00cull, 0x0eb0b76b09d1e42full},
      {"wavecmdtest.sng", 0xb3d6aa5c38c12ae0ull, 0xc4d7e4c229c99c4aull, 0xa4eabf769b67e919ull},
  };
  GOATTRACKER_SONGS_OR_SKIP(songs);
  ASSERT_EQ(songs.size(), std::size(pinned));
  for (std::size_t i = 0; i < songs.size(); ++i) {
    const Song& song = songs[i].song;
    SCOPED_TRACE(songs[i].name);
    ASSERT_EQ(songs[i].name, pinned[i].name);
    pack3::PackOptions plain = pack3::PackOptions::for_song(song, "");
    pack3::PackOptions live = plain;
    pack3::apply_build_fields(live, {}, true, false, {0, 0}, true, false);
    uint64_t sums[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      auto img = pack3::PlayerImage::build_quiet(song, k == 0 ? plain : live, 0x0800,
                                                 pack3::default_main_pass(), pack3::SourceChoice::embedded);
      ASSERT_TRUE(img) << img.error();
      sums[k] = packed_bytes_sum(img->memory);
    }
    auto sid = pack3::export_::build_sid(song, songs[i].name);
    ASSERT_TRUE(sid) << sid.error();
    EXPECT_EQ(sums[0], pinned[i].image);
    EXPECT_EQ(sums[1], pinned[i].live);
    EXPECT_EQ(packed_bytes_sum(sid->sid), pinned[i].sid);
  }
}

}  // namespace
