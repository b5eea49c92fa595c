// The Open window's list on the real App over a folder of 60 songs and 60 folders: it shows many
// rows, and the entry picked by the arrow keys (also when a key comes in the frame right after
// another), by typing its name or by going up from a folder is scrolled into view.
#include "app/app_testing.h"

#include "views/files/file_window.h"

#include <gtest/gtest.h>

#include <SDL_keycode.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::Driver;
using testing::TempConfig;
using testing::TempFolder;

std::string numbered(const char* stem, int i, const char* end) {
  char b[32];
  std::snprintf(b, sizeof b, "%s %02d%s", stem, i, end);
  return b;
}

// The list's rows' area (its top and bottom) as the last frame drew it; none when it drew none.
std::optional<std::pair<float, float>> list_area(Driver& d) {
  for (const ImGuiWindow* win : d.ui().context()->Windows)
    if (std::string(win->Name).find("/files_list/") != std::string::npos && win->Active)
      return std::pair(win->InnerRect.Min.y, win->InnerRect.Max.y);
  return std::nullopt;
}

// Whether the last frame drew the row of this name (a folder's with a "/" after it) whole
// within the list.
bool row_shown(Driver& d, const std::string& text) {
  const std::optional<std::pair<float, float>> area = list_area(d);
  if (!area) return false;
  for (const deckwork::PaintRecord* r : d.find_all(text))
    if (r->a.y >= area->first - 0.5f && r->b.y <= area->second + 0.5f) return true;
  return false;
}

// The rows the list shows whole.
int rows_shown(Driver& d, const char* stem, const char* end) {
  int n = 0;
  for (int i = 0; i < 60; ++i) n += row_shown(d, numbered(stem, i, end));
  return n;
}

// The text of the row at position i of the list: the 60 folders first, then the 60 songs.
std::string row_text(int i) { return i < 60 ? numbered("dir", i, "/") : numbered("song", i - 60, ".morvane"); }

// Key `a` pressed in one frame and `b` in the next, as under a quick hand or a key's repeat.
void two_frames_in_a_row(Driver& d, SDL_Keycode a, SDL_Keycode b) {
  d.push_key_event(true, a);
  d.frame();
  d.push_key_event(false, a);
  d.push_key_event(true, b);
  d.frame();
  d.push_key_event(false, b);
}

struct Pick {
  const char* what;
  std::function<void(Driver&)> pick;  // from the folder's first frames on
  std::string row;                    // the row that is to be picked and shown
};

TEST(AppFileWindowList, ThePickedEntryIsScrolledIntoView) {
  TempFolder tmp("file-list");
  ASSERT_FALSE(tmp.path.empty());
  for (int i = 0; i < 60; ++i) std::ofstream(tmp.path / numbered("song", i, ".morvane")) << "{}";
  for (int i = 0; i < 60; ++i) fs::create_directories(tmp.path / numbered("dir", i, ""));

  const Pick picks[] = {
      {"Down past the last row shown, then Home in the next frame",
       [](Driver& d) {
         d.key(SDLK_HOME);
         for (int i = 0; i < 30 && row_shown(d, row_text(i + 1)); ++i) d.key(SDLK_DOWN);
         two_frames_in_a_row(d, SDLK_DOWN, SDLK_HOME);
       },
       "dir 00/"},
      {"Up past the first row shown, then End in the next frame",
       [](Driver& d) {
         d.key(SDLK_END);
         for (int i = 119; i > 90 && row_shown(d, row_text(i - 1)); --i) d.key(SDLK_UP);
         two_frames_in_a_row(d, SDLK_UP, SDLK_END);
       },
       "song 59.morvane"},
      {"the name typed", [](Driver& d) { testing::type_keys(d, "song 45"); }, "song 45.morvane"},
      {"up from a folder",
       [](Driver& d) {
         d.app().files.file_window->navigate(d.app().files.file_window->folder / "dir 50");
         ASSERT_TRUE(d.frames_until([&] { return !d.app().files.file_window->listing_rx; }));
         d.frames(2);
         d.key(SDLK_BACKSPACE);
         ASSERT_TRUE(d.frames_until([&] { return !d.app().files.file_window->listing_rx; }));
       },
       "dir 50/"},
  };
  for (const Pick& p : picks) {
    SCOPED_TRACE(p.what);
    TempConfig config;
    Driver d(config.dir(), {1920, 1440});
    d.frames(3);
    d.key(SDLK_o, KMOD_LCTRL);
    d.frames(2);
    ASSERT_NE(d.app().files.file_window, nullptr);
    d.app().files.file_window->navigate(tmp.path);
    ASSERT_TRUE(d.frames_until([&] { return !d.app().files.file_window->listing_rx; }));
    d.frames(2);
    // The list takes the height the window leaves it: at 820 x 520 points, a dozen rows.
    EXPECT_GE(rows_shown(d, "dir", "/"), 11);
    p.pick(d);
    d.frames(3);
    const std::optional<fs::path>& picked = d.app().files.file_window->selected;
    ASSERT_TRUE(picked);
    const std::string name = picked->filename().string();
    ASSERT_EQ(name, p.row.ends_with("/") ? p.row.substr(0, p.row.size() - 1) : p.row);
    EXPECT_TRUE(row_shown(d, p.row)) << p.row << " is in view";
  }
}

}  // namespace
}  // namespace app
