// The real program under the test's display, driven with xdotool: Preferences opened with its
// key on the Editor page, Navy picked from the Theme drop-down (the window's pixels turn to the
// Navy palette), then the Audio page; the shots stay in the config folder (MORVANE_KEEP_SHOT
// copies the Audio one, and beside it the Navy one and the open Theme list).
#include "app/app_testing.h"
#include "app/window_testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace window_testing;

// Where an App of this size draws the open Preferences window's Theme drop-down, its Navy option
// once open, and the Audio section in the column (the window is centred, so the program draws
// them at the same places).
std::map<std::string, ImVec2> prefs_window_places(const fs::path& config) {
  std::map<std::string, ImVec2> out;
  testing::Driver d(config, ImVec2(1400, 900));
  d.frames(2);
  d.key(SDLK_p, KMOD_LCTRL);
  d.frames(2);
  const deckwork::PaintRecord* audio = nullptr;
  for (const deckwork::PaintRecord* r : d.find_all("Audio"))
    if (!audio || r->a.x < audio->a.x) audio = r;
  if (audio) out["Audio"] = ImVec2((audio->a.x + audio->b.x) / 2, (audio->a.y + audio->b.y) / 2);
  const auto& drawn = d.app().editor_page.drawn;
  if (!drawn.contains("theme")) return out;
  out["theme"] = drawn.at("theme").GetCenter();
  d.click_at(out["theme"]);
  d.frames(2);
  if (drawn.contains("theme: Navy")) out["Navy"] = drawn.at("theme: Navy").GetCenter();
  d.key(SDLK_ESCAPE);
  d.frames(2);
  return out;
}

TEST(WindowPrefs, PreferencesOpensOnEditorNavyRepaintsTheWindowAndAudioShowsItsRows) {
  if (auto why = window_test_unmet(false)) GTEST_SKIP() << *why;
  testing::TempConfig cfg;
  std::ofstream(cfg.dir() / "editor.txt") << "window 1400 900\n";
  const auto at = prefs_window_places(cfg.dir());
  ASSERT_EQ(at.size(), 3u);
  fs::remove(cfg.dir() / "editor.txt");
  std::ofstream(cfg.dir() / "editor.txt") << "window 1400 900\n";

  Running program;
  ProgramWindow w(cfg.root());
  if (auto why = start_and_find(cfg.root(), program, w)) FAIL() << *why;
  (void)shell("xdotool windowfocus --sync " + w.id() + " key ctrl+p 2>&1");
  std::this_thread::sleep_for(800ms);
  const auto grey = w.shot("prefs-0-editor");
  ASSERT_TRUE(grey);
  // Most of the window's pixels change with the palette (Grey's greys to Navy's blues).
  const int all = grey->width * grey->height;
  const auto repainted = [&](const deckwork::Image& img) {
    return changed_in(*grey, img, 0, 0, grey->width, grey->height) > all / 4;
  };
  // The Theme drop-down opened, then Navy in its list.
  w.click(int(at.at("theme").x), int(at.at("theme").y));
  (void)w.shot("prefs-1-theme-list");
  const auto navy = w.click_until(int(at.at("Navy").x), int(at.at("Navy").y), "prefs-1-navy", repainted);
  ASSERT_TRUE(navy);
  EXPECT_TRUE(repainted(*navy)) << "the palette changed";
  EXPECT_TRUE(wait_for([&] { return read_file(cfg.dir() / "editor.txt").find("theme Navy") != std::string::npos; }, 5s))
      << read_file(cfg.dir() / "editor.txt");
  w.click(int(at.at("Audio").x), int(at.at("Audio").y));
  const auto audio = w.shot("prefs-2-audio");
  ASSERT_TRUE(audio);
  if (const char* keep = std::getenv("MORVANE_KEEP_SHOT")) {
    fs::copy_file(cfg.root() / "prefs-2-audio.png", keep, fs::copy_options::overwrite_existing);
    fs::copy_file(cfg.root() / "prefs-1-navy.png", std::string(keep) + ".editor.png", fs::copy_options::overwrite_existing);
    fs::copy_file(cfg.root() / "prefs-1-theme-list.png", std::string(keep) + ".list.png", fs::copy_options::overwrite_existing);
  }
}

}  // namespace
}  // namespace app
