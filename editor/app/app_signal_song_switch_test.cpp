// The signal path when another song comes in, on the real App: the old song's capture goes, and
// the strip shows its empty state until the new song plays.
#include "app/app_testing.h"
#include "app/signal_path_testing.h"
#include "app/windows/signal_host.h"
#include "views/pages/import_page.h"

#include "sidcore/base/fixtures.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/engine/scope_replay.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace app {
namespace signal_song_switch_test {
namespace {

using testing::Driver;
using testing::kSignalTitle;

constexpr const char* kEmpty = "no capture yet -- press play, or hold audition";

// Opens View > Signal Path in a window of its own and captures a held Z on voice 1.
void capture_a_note(Driver& d) {
  ASSERT_TRUE(testing::pick_signal_path(d));
  d.frame();
  ASSERT_NE(d.host().window(kSignalTitle), nullptr);
  const SignalHost& h = *d.app().signal_host;
  d.push_key_event(true, SDLK_z);
  ASSERT_TRUE(d.frames_until([&] { return d.find("instr $00 -> voice 1") && h.window.frames > 8; }))
      << "the held Z is captured";
  d.push_key_event(false, SDLK_z);
  // The note's release is captured too: wait until nothing more sounds.
  uint64_t before = 0;
  ASSERT_TRUE(d.frames_until([&] {
    const uint64_t now = lib::replay_trace_span().second;
    const bool still = now == before && now > 0;
    before = now;
    if (!still) d.frames_for(200);
    return still;
  }));
  ASSERT_EQ(d.find(kEmpty), nullptr);
}

enum class Replace { Import, NewSong };

TEST(SignalPathSongSwitch, AnotherSongLeavesTheStripEmptyUntilItPlays) {
  const std::filesystem::path song = std::filesystem::path(MORVANE_FIXTURES) / "goattracker/consultant.sng";
  for (const Replace how : {Replace::Import, Replace::NewSong}) {
    SCOPED_TRACE(how == Replace::Import ? "import" : "new song");
    if (how == Replace::Import) MORVANE_NEED_FIXTURE_PATH(song, "a GoatTracker song");
    Driver d;
    testing::SignalPathReset reset;
    capture_a_note(d);
    if (how == Replace::Import) {
      d.drop(song.string());
      ASSERT_TRUE(testing::waiting_import(d));
      d.app().requests.song = SongRequest::OpenImport;
    } else {
      PendingRequest r;
      r.kind = SongRequest::NewSong;
      d.app().open_or_new_song(r, nullptr);
    }
    d.frames(4);
    d.frames_for(300);
    EXPECT_EQ(lib::replay_trace_span().second, 0u) << "nothing of the old song's capture is left";
    EXPECT_NE(d.find(kEmpty), nullptr) << "the strip says it has no capture yet";
    EXPECT_FALSE(d.app().signal_host->view.park) << "the song source is live";
  }
}

}  // namespace
}  // namespace signal_song_switch_test
}  // namespace app
