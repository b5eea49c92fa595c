// The file window in a real window under the X display, drawn over the shared GoatTracker
// fixture folder with a song's preview open, and shot for a person to look at.
#include <gtest/gtest.h>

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

TEST(FilesWindowScreen, TheWindowOverAFixtureFolder) {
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
  w.filter = w.request.filters.size();  // All files
  const deckwork::Theme& t = deckwork::THEMES[0].theme;
  auto frame = [&] {
    (*shell)->pump_events();
    (*shell)->begin_frame();
    deckwork::apply_theme((*shell)->ui().context(), t);
    (*shell)->set_clear_color(t.bg);
    const browser::FileOutcome out = browser::file_window_update(w, t, double(SDL_GetTicks()) / 1000);
    (*shell)->force_present();
    (*shell)->end_frame();
    return out;
  };
  bool selected = false;
  ASSERT_TRUE(files_testing::eventually([&] {
    EXPECT_EQ(frame().kind, browser::FileOutcome::Kind::Nothing);
    if (!w.listing_rx && !selected) {
      for (const browser::FileEntry& e : w.entries)
        if (e.name == "consultant.sng") w.select_entry(e), selected = true;
    }
    return selected && !w.listing_rx && !w.preview_rx && !w.places_rx;
  }));
  for (int i = 0; i < 6; ++i) frame();
  ASSERT_TRUE(std::holds_alternative<import::ImportInfo>(w.preview));
  const std::string file = std::string(MORVANE_BINARY_DIR) + "/files_window.png";
  ASSERT_EQ(std::system(("import -window root png:" + file + " 2>/dev/null").c_str()), 0);
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  auto img = deckwork::decode_png(bytes);
  ASSERT_TRUE(img) << img.error();
  EXPECT_GE(img->width, 1900);
  lib::set_image_backend(nullptr);
}

}  // namespace
