// The preview is the export: the default song played through the audio callback gives, frame
// for frame, the SID writes of its exported PSID file run as a SID player runs it.
#include <gtest/gtest.h>

#include "sidcore/engine/callback_testing.h"
#include "sidcore/files/default_song.h"
#include "sidcore/pack3/psid/idle_testing.h"
#include "sidcore/pack3/pass/options.h"
#include "sidcore/pack3/psid/psid_writer.h"

namespace engine {
namespace {

using PlayRun = testing::Run;

std::size_t write_count(const PlayRun& r) {
  std::size_t n = 0;
  for (const auto& f : r.frames) n += f.size();
  return n;
}

// Both runs of one song: the callback's frames from the image the editor plays, with and
// without the live-input hooks, and the exported PSID's.
void expect_preview_is_export(const Song& song, const char* name) {
  SCOPED_TRACE(name);
  const uint32_t end = song.end_tick();
  ASSERT_GT(end, 0u);
  auto sid = pack3::export_::build_sid(song, name);
  ASSERT_TRUE(sid) << sid.error();
  for (bool live_input : {false, true}) {
    SCOPED_TRACE(live_input ? "live input on" : "live input off");
    pack3::PackOptions o = pack3::PackOptions::for_song(song, "");
    pack3::apply_build_fields(o, {}, live_input, false, {}, false, false);
    auto built = pack3::PlayerImage::build_quiet(song, o, 0x0800);
    ASSERT_TRUE(built) << built.error();
    auto image = std::make_shared<const pack3::PlayerImage>(std::move(*built));
    PlayRun live = testing::play_through_callback(image, end, 200, 40'000);
    ASSERT_TRUE(live.error.empty()) << live.error;
    ASSERT_LT(live.frames.size(), 40'000u) << "the song never reached its end tick " << end;
    PlayRun exported = testing::run_psid(sid->sid, live.frames.size());
    ASSERT_TRUE(exported.error.empty()) << exported.error;
    EXPECT_EQ(live.init, pack3::testing::init_as_heard(exported.init, exported.frames));
    ASSERT_EQ(live.frames.size(), exported.frames.size());
    // (the preview's writes as the file's player hears them: the export leaves out the voices
    // that only rest, whose registers the preview writes with 0)
    const auto heard = pack3::testing::as_run_hears(live.frames, exported.frames);
    for (std::size_t f = 0; f < live.frames.size(); ++f)
      ASSERT_EQ(heard[f], exported.frames[f]) << "frame " << f;
    EXPECT_GT(write_count(live), live.frames.size());
  }
}

TEST(PreviewIsTheExport, ASongThroughTheCallbackWritesWhatItsPsidWrites) {
  auto save = files::default_save_file();
  ASSERT_TRUE(save) << save.error();
  expect_preview_is_export(Song::from_save(std::move(*save)), "the default song");
  // A song whose notes really play: its gates open and close.
  const Song tune = testing::melody_song();
  expect_preview_is_export(tune, "a three-voice tune");
  auto image = testing::song_image(tune);
  ASSERT_TRUE(image);
  PlayRun live = testing::play_through_callback(image, tune.end_tick(), 0, 40'000);
  std::size_t gates = 0;
  for (const auto& f : live.frames)
    for (const auto& [reg, value] : f)
      if ((reg == 4 || reg == 11 || reg == 18) && (value & 1)) ++gates;
  EXPECT_GT(gates, 40u);
}

}  // namespace
}  // namespace engine
