// The exported player's init, run on the CPU as a SID player calls it (the header's init on the
// file's data loaded at its load address), fits in one frame's raster time on PAL and NTSC:
// on every fixture song that imports and on the random songs near each table's cap, the
// largest of them among them.
#include "player/check/sid_call_testing.h"

#include "sidcore/base/fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace player::testing {
namespace {

struct InitFigures {
  uint32_t measured = 0, refused = 0;
  uint32_t most = 0;  // init's cycles, the dearest song's
  std::string dearest;
  uint32_t largest_bytes = 0, largest_init = 0;
  std::string largest;
};

InitFigures measure(const std::vector<InitSong>& songs) {
  InitFigures f;
  for (const InitSong& s : songs) {
    SCOPED_TRACE(s.name);
    auto sid = compact_sid(s.song);
    if (!sid) {
      ++f.refused;
      EXPECT_TRUE(a_sentence(sid.error())) << sid.error();
      continue;
    }
    const SidCalls c = run_sid(*sid, 2);  // (init, then two frames: the state init left plays)
    EXPECT_EQ(c.error, "");
    if (!c.error.empty()) continue;
    ++f.measured;
    EXPECT_LT(c.init_cycles, kNtscFrameCycles) << "init runs past one NTSC frame";
    EXPECT_LT(c.init_cycles, kPalFrameCycles) << "init runs past one PAL frame";
    if (c.init_cycles > f.most) f.most = c.init_cycles, f.dearest = s.name;
    if (c.data_bytes > f.largest_bytes) f.largest_bytes = c.data_bytes, f.largest_init = c.init_cycles, f.largest = s.name;
  }
  std::printf("  %u songs exported (%u refused); init at most %u cycles (%s); the largest, %s, %u bytes: %u cycles\n",
              f.measured, f.refused, f.most, f.dearest.c_str(), f.largest.c_str(), f.largest_bytes, f.largest_init);
  return f;
}

TEST(ExportInit, FitsOneFrameOnEveryFixtureSongThatImports) {
  const std::filesystem::path dir(MORVANE_FIXTURES);
  MORVANE_NEED_FIXTURE_PATH(dir / "goattracker", "the GoatTracker fixtures are absent");
  std::vector<std::string> refused;
  const auto songs = fixture_init_songs(MORVANE_FIXTURES, &refused);
  for (const std::string& r : refused) std::printf("  not imported: %s\n", r.c_str());
  // every format's songs are among them
  for (const char* folder : {"goattracker/", "sf2/", "swm/"})
    EXPECT_TRUE(std::any_of(songs.begin(), songs.end(),
                            [&](const InitSong& s) { return s.name.starts_with(folder); }))
        << folder;
  // every song that imports exports too, so the largest of them is among those measured
  const InitFigures f = measure(songs);
  EXPECT_EQ(f.refused, 0u);
  EXPECT_EQ(f.measured, songs.size());
}

TEST(ExportInit, FitsOneFrameOnTheSongsNearEveryTablesCap) {
  // The songs with the most instruments, command rows, sequences, order-list entries, programs
  // and vibrato pages the builders make: every table's near-cap songs export, some of each.
  const auto songs = near_cap_init_songs();
  const InitFigures f = measure(songs);
  for (uint8_t c = 1; c < static_cast<uint8_t>(NearCap::count); ++c) {
    const std::string table = near_cap_name(static_cast<NearCap>(c));
    EXPECT_TRUE(std::any_of(songs.begin(), songs.end(), [&](const InitSong& s) {
      return s.name.starts_with(table + " seed") && compact_sid(s.song).has_value();
    })) << "no song near the cap of " << table << " exports";
  }
  EXPECT_GT(f.measured, 0u);
}

}  // namespace
}  // namespace player::testing
