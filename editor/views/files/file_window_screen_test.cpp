// The file window in a real window under the X display, drawn over the shared GoatTracker
// fixture folder with a song's preview open, and shot for a person to look at.
#include <gtest/gtest.h>
#include "sidcore/base/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "deckwork/png.h"
#include "deckwork/shell.h"
#include "deckwork/style.h"
#include "deckwork/testing/gl_leaks.h"
#include "sidcore/base/fixtures.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "views/files/file_window.h"
#include "views/files/file_window_testing.h"

namespace fs = std::filesystem;

namespace {

// Draws the window in frames until `ready` holds after its readers are done, then shoots the
// screen into the test program's picture folder under TMPDIR under `name`.
template <class Ready>
void shoot(deckwork::Shell& shell, browser::FileWindow& w, const deckwork::Theme& t, Ready&& ready,
           const std::string& name) {
  // Each call draws one whole frame and hands back what the window answered, so the wait below and
  // the extra frames after it drive the window the same way.
  auto frame = [&] {
    shell.pump_events();
    shell.begin_frame();
    deckwork::apply_theme(shell.ui().context(), t);
    shell.set_clear_color(t.bg);
    // SDL counts milliseconds and the window's clock runs in seconds: 1500 ticks become 1.5. The
    // cast comes before the division, which keeps the fraction.
    const browser::FileOutcome out = browser::file_window_update(w, t, double(SDL_GetTicks()) / 1000);
    shell.force_present();
    shell.end_frame();
    return out;
  };
  ASSERT_TRUE(files_testing::eventually([&] {
    EXPECT_EQ(frame().kind, browser::FileOutcome::Kind::Nothing);
    // ready() must come first: it may select an entry, and a preview reader started by that
    // selection is then seen by the checks after it.
    return ready() && !w.listing_rx && !w.preview_rx && !w.places_rx;
  }));
  // The last polled frame was drawn before ready() and the reader checks ran, so the screen can
  // lag behind the state they saw; these frames paint it.
  for (int i = 0; i < 6; ++i) frame();
  const std::string file = morvane_testing::picture_path(name);
  ASSERT_EQ(std::system(("import -window root png:" + file + " 2>/dev/null").c_str()), 0);
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  auto img = deckwork::decode_png(bytes);
  ASSERT_TRUE(img) << img.error();
  // The shot is of the whole root window, so its width is the display's, which must hold the 1900
  // wide shell.
  EXPECT_GE(img->width, 1900);
}

// Selects the entry of that name once the listing is in.
auto select_when_listed(browser::FileWindow& w, std::string name) {
  // The name is copied into the closure, which outlives this call, while w is held by reference
  // and must outlive the closure. `done` lasts from poll to poll, so the entry is not selected
  // afresh on later ones.
  return [&w, name, done = false]() mutable {
    if (!w.listing_rx && !done)
      for (const browser::FileEntry& e : w.entries)
        if (e.name == name) w.select_entry(e), done = true;
    return done;
  };
}

TEST(FilesWindowScreen, TheWindowOverAFixtureFolder) {
  // Declared first, so it is destroyed last, after the shell and both file windows.
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (./test.sh runs the tests under xvfb-run)";
  if (std::system("command -v import >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick import is not installed";
  const fs::path folder = fs::path(MORVANE_FIXTURES) / "goattracker";
  MORVANE_NEED_FIXTURE_PATH(folder / "consultant.sng", "the GoatTracker fixture songs");
  lib::install_image_backend();
  deckwork::ShellOptions o;
  o.size = ImVec2(1900, 1400);
  o.vsync = false;
  auto shell = deckwork::Shell::open(o);
  ASSERT_TRUE(shell) << shell.error();
  browser::FileRequest r = browser::load_instruments_request();
  r.filters.push_back({"Tracker songs", {"sng"}});
  r.start_folder = folder;
  browser::FileWindow w = browser::FileWindow::open(std::move(r), {folder, folder.parent_path()}, std::nullopt, {});
  // Filters count from 0, so the index one past the last means all of them. The count is read from
  // w.request because r was moved from.
  w.filter = w.request.filters.size();  // All files
  shoot(**shell, w, deckwork::THEMES[0].theme, select_when_listed(w, "consultant.sng"), "files_window.png");
  EXPECT_TRUE(std::holds_alternative<import::ImportInfo>(w.preview));

  // A real click through the window system (xdotool) on another song's row selects it.
  if (std::system("command -v xdotool >/dev/null 2>&1") == 0) {
    const deckwork::Theme& t = deckwork::THEMES[0].theme;
    std::optional<ImVec2> row;
    // At least three frames are drawn, and more until the row is found: found at i = 0, its place
    // is still refreshed at 1 and 2; found first at i = 7, the loop ends there.
    for (int i = 0; i < 3 || !row; ++i) {
      // A fresh log for each pass, so the row's place comes from this frame's painting alone.
      deckwork::PaintLog log;
      (*shell)->pump_events();
      (*shell)->begin_frame();
      deckwork::apply_theme((*shell)->ui().context(), t);
      browser::file_window_update(w, t, double(SDL_GetTicks()) / 1000);
      (*shell)->force_present();
      (*shell)->end_frame();
      if (const deckwork::PaintRecord* r = log.find_text("everlasting.sng"))
        row = ImVec2((r->a.x + r->b.x) * 0.5f, (r->a.y + r->b.y) * 0.5f);
      ASSERT_LT(i, 100);
    }
    // Painted places count from the window's corner but xdotool wants screen ones: a row at (400,
    // 250) in a window at (10, 20) is clicked at (410, 270).
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(SDL_GL_GetCurrentWindow(), &wx, &wy);
    const std::string cmd = "xdotool mousemove " + std::to_string(int(row->x) + wx) + " " +
                            std::to_string(int(row->y) + wy) + " click 1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The click comes back through the X server as an event, so frames must go on pumping until it
    // lands.
    ASSERT_TRUE(files_testing::eventually([&] {
      (*shell)->pump_events();
      (*shell)->begin_frame();
      browser::file_window_update(w, t, double(SDL_GetTicks()) / 1000);
      (*shell)->end_frame();
      // Waiting for the preview reader too makes sure the probe checked below is the new song's.
      return w.selected && w.selected->filename() == "everlasting.sng" && !w.preview_rx;
    }));
    EXPECT_EQ(w.name, "everlasting.sng");
    const auto* probe = std::get_if<import::ImportInfo>(&w.preview);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->format, import::ImportFormat::GoatTracker);
  }

  // A project written by the project writer, in the Navy theme, its summary in the info column.
  const char* tmp = std::getenv("TMPDIR");
  // The process id keeps runs that share a temporary folder apart; an unset or empty TMPDIR falls
  // back to /tmp.
  const fs::path dir = fs::path(tmp && *tmp ? tmp : "/tmp") / ("morvane_files_shot_" + std::to_string(::getpid()));
  fs::create_directories(dir / "Songs");
  Song song = lib::default_song();
  song.export_.title = "Night Drive";
  song.export_.author = "A. Composer";
  ASSERT_TRUE(lib::write_via_tmp(dir / "night.morvane", lib::song_json(song, std::nullopt, std::nullopt)));
  browser::FileRequest open = browser::open_song_request();
  open.start_folder = dir;
  browser::FileWindow v = browser::FileWindow::open(std::move(open), {}, std::nullopt, {});
  shoot(**shell, v, deckwork::THEMES[1].theme, select_when_listed(v, "night.morvane"), "files_window_song.png");
  EXPECT_TRUE(std::holds_alternative<lib::SongFileSummary>(v.preview));
  fs::remove_all(dir);
  lib::set_image_backend(nullptr);
}

}  // namespace
