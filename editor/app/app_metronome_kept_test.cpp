// The metronome's note and volume belong to this computer: typed on Song settings > Recording
// options, editor.txt has them after the program ends, and the next start clicks with them.
#include "app/app.h"
#include "app/app_testing.h"
#include "app/view_state.h"
#include "sidcore/engine/metro.h"
#include "views/pages/settings_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

namespace app {
namespace {

using testing::Driver;
using testing::TempConfig;
using testing::type_slowly;

// The engine's click as a fresh program has it (note 58, level 50), put back at the end: the
// click is process-wide and every later App of the test program hears it.
struct FreshClick {
  FreshClick() { engine::METRO.reset(); }
  ~FreshClick() { engine::METRO.reset(); }
};

std::pair<int, int> click_now() {
  return {engine::METRO.click_note.load(), engine::METRO.click_level.load()};
}

// The line of editor.txt that starts with `key` and a blank, or empty.
std::string line_of(const std::string& text, const std::string& key) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, key.size() + 1, key + " ") == 0) return text.substr(at, end - at);
    at = end + 1;
  }
  return {};
}

TEST(MetronomeKept, TheNoteAndVolumeTypedOnSongSettingsAreReadBackAtTheNextStart) {
  const FreshClick fresh;
  TempConfig cfg;
  {
    Driver d(cfg.dir(), {1920, 2800});  // tall enough for the Recording options
    d.app().open_tab(kTabSettings);
    d.frames(3);
    ASSERT_NE(d.app().song_settings, nullptr);
    const auto control = [&](std::string_view label) -> ImVec2 {
      for (const auto& [l, r] : d.app().song_settings->controls)
        if (l == label) return r.GetCenter();
      ADD_FAILURE() << label << " is not drawn";
      return {};
    };
    const std::size_t steps = testing::history().size();
    type_slowly(d, control("Metronome volume"), "80", SDLK_RETURN, [] {});
    type_slowly(d, control("Metronome note"), "C-3", SDLK_RETURN, [] {});
    ASSERT_EQ(click_now(), std::pair(37, 80)) << "the engine clicks at C-3 (1 is C-0), 80 %";
    EXPECT_EQ(testing::history().size(), steps) << "no undo step: the song is unchanged";
    d.app().on_exit();
    const std::string txt = testing::file_text(cfg.dir() / "editor.txt");
    EXPECT_EQ(line_of(txt, "metronome_note"), "metronome_note 37") << txt;
    EXPECT_EQ(line_of(txt, "metronome_volume"), "metronome_volume 80") << txt;
  }
  engine::METRO.reset();  // the next program's engine starts at its own click
  ASSERT_EQ(click_now(), std::pair(58, 50));
  Driver again(cfg.dir(), {1920, 2800});
  again.app().open_tab(kTabSettings);
  again.frames(3);
  EXPECT_EQ(click_now(), std::pair(37, 80)) << "the rows show, and the click plays, what editor.txt kept";
}

}  // namespace
}  // namespace app
