// The preview is the export, on imported songs: each GoatTracker fixture song that packs and
// exports, played through the audio callback, gives frame for frame the SID writes of its
// exported PSID file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fixture_songs_testing.h"
#include "sidcore/engine/callback_testing.h"
#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/pack3/psid/idle_testing.h"
#include "sidcore/pack3/psid/psid_writer.h"

namespace {

namespace fs = std::filesystem;

TEST(PreviewIsTheExport, GoatTrackerSongsThroughTheCallbackWriteWhatTheirPsidWrites) {
  GOATTRACKER_SONGS_OR_SKIP(songs);
  std::size_t compared = 0;
  for (const auto& [name_s, song] : songs) {
    const char* name = name_s.c_str();
    SCOPED_TRACE(name);
    auto built = pack3::PlayerImage::build_quiet(song, pack3::PackOptions::for_song(song), 0x0800);
    if (!built) continue;  // a song the packer refuses has no preview and no export
    auto sid = pack3::export_::build_sid(song, name);
    if (!sid) {  // an export refused with its sentence has nothing to compare
      std::printf("%s: the export refuses: %s\n", name, sid.error().c_str());
      EXPECT_EQ(sid.error().find('\n'), std::string::npos);
      continue;
    }
    std::printf("%s: compared\n", name);
    auto image = std::make_shared<const pack3::PlayerImage>(std::move(*built));
    auto live = engine::testing::play_through_callback(image, song.end_tick(), 100, 20'000);
    ASSERT_TRUE(live.error.empty()) << live.error;
    auto exported = engine::testing::run_psid(sid->sid, live.frames.size());
    ASSERT_TRUE(exported.error.empty()) << exported.error;
    EXPECT_EQ(live.init, pack3::testing::init_as_heard(exported.init, exported.frames));
    ASSERT_EQ(live.frames.size(), exported.frames.size());
    // (the preview's writes as the file's player hears them: the export leaves out the voices
    // that only rest, whose registers the preview writes with 0)
    const auto heard = pack3::testing::as_run_hears(live.frames, exported.frames);
    for (std::size_t f = 0; f < live.frames.size(); ++f)
      ASSERT_EQ(heard[f], exported.frames[f]) << "frame " << f;
    ++compared;
  }
  EXPECT_GT(compared, 0u) << "no fixture song packed";
}

}  // namespace
