// The file window in front of the song on the real App, with the Spectrum in a window of its own
// (whose keys act in the main window): while the file window is open, the keys typed in the
// Spectrum window reach neither the song nor the transport; once it is closed they do again.
#include "app/app_testing.h"

#include "views/files/file_window.h"
#include "views/timeline/timeline.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using testing::Driver;
using testing::history;
using testing::song_now;

constexpr const char* kSpectrum = "Morvane - Spectrum";

// Ctrl+A then Delete, and Space, typed in the Spectrum window.
void keys_from_spectrum(Driver& d) {
  d.window_key(kSpectrum, SDLK_a, KMOD_LCTRL);
  d.window_key(kSpectrum, SDLK_DELETE);
  d.window_key(kSpectrum, SDLK_SPACE);
  d.frames(3);
}

TEST(AppFileWindowKeys, KeysFromAWindowOfItsOwnReachNeitherTheSongNorTheTransportWhileTheFileWindowIsOpen) {
  Driver d;
  d.host().own_windows = true;
  d.app().windows.spectrum_window = true;
  d.frames(2);
  ASSERT_NE(d.host().window(kSpectrum), nullptr) << "the Spectrum has a window of its own";
  ASSERT_GE(song_now().arrangement[0].size() + song_now().arrangement[1].size(), 1u)
      << "the start song has clips";
  // The timeline has the keys, then File > Import... opens the file window over it.
  d.click_at(d.app().timeline->timeline_rect.GetCenter());
  ASSERT_TRUE(d.click("File"));
  d.frame();
  ASSERT_TRUE(d.click("Import..."));
  d.frames(2);
  ASSERT_NE(d.app().files.file_window, nullptr) << "the file window opened";
  ASSERT_TRUE(d.frames_until([&] { return !d.app().files.file_window->listing_rx; }));
  d.frames(2);

  const Song before = song_now();
  const std::vector<std::string> steps = history();
  keys_from_spectrum(d);
  EXPECT_EQ(song_now().arrangement, before.arrangement) << "no clip deleted behind the file window";
  EXPECT_EQ(history(), steps);
  EXPECT_EQ(lib::transport_state(), lib::PlayState::stopped) << "Space started nothing";
  ASSERT_NE(d.app().files.file_window, nullptr) << "still open";

  // Escape closes it; then the same keys from the Spectrum window act on the song again.
  d.key(SDLK_ESCAPE);
  d.frames(2);
  ASSERT_EQ(d.app().files.file_window, nullptr) << "the file window closed";
  d.click_at(d.app().timeline->timeline_rect.GetCenter());
  keys_from_spectrum(d);
  ASSERT_EQ(history().size(), steps.size() + 1);
  EXPECT_EQ(history().back(), "Delete clips");
  EXPECT_EQ(lib::transport_state(), lib::PlayState::playing) << "Space plays";
  d.key(SDLK_SPACE);
  d.frames(3);
}

}  // namespace
}  // namespace app
