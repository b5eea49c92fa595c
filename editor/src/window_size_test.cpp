#include "window_size.h"

#include "config_path.h"

#include "sidcore/base/not_files_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace app {
namespace {

using Size = std::optional<std::pair<float, float>>;

TEST(WindowSize, FirstWindowLineDecides) {
  struct Case { const char* text; Size want; };
  const Case cases[] = {
      {"window 1200 800\n", std::pair{1200.0f, 800.0f}},
      {"window 300 300", std::pair{700.0f, 420.0f}},
      {"window 150 900\n", std::nullopt},
      {"window 900 199.5\n", std::nullopt},
      {"windows 1200 800\n", std::nullopt},
      {"window\nwindow 1000 900\n", std::pair{1000.0f, 900.0f}},  // too short: skipped
      {"window \nwindow 1000 900\n", std::nullopt},  // decides, gives nothing
      {"window x 800\nwindow 1000 900\n", std::nullopt},  // only the first is read
      {"window 1000 900\nwindow 1200 800\n", std::pair{1000.0f, 900.0f}},
      {"theme Navy\r\nwindow 1300.5 1000 extra\r\n", std::pair{1300.5f, 1000.0f}},
      {"window 1200\n", std::nullopt},
      {"window nan 800\n", std::nullopt},
      {"window 1200px 800\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_window_size(c.text), c.want) << c.text;
}

TEST(WindowSize, TheDefaultWindowFitsTheWorkAreaItOpensIn) {
  struct Case {
    ScreenRect area;
    std::optional<ScreenRect> want;
  };
  const Case cases[] = {
      {{0, 0, 3840, 2160}, ScreenRect{960, 360, 1920, 1440}},    // room to spare: the default, centred
      {{0, 0, 2560, 1440}, ScreenRect{320, 0, 1920, 1440}},      // just as tall
      {{0, 0, 1920, 1200}, ScreenRect{0, 0, 1920, 1200}},        // a 1200-line screen: no line off the top
      {{0, 27, 1920, 1053}, ScreenRect{0, 27, 1920, 1053}},      // below a top panel
      {{0, 0, 1366, 728}, ScreenRect{0, 0, 1366, 728}},          // a small laptop above a task bar
      {{1920, 0, 1280, 1024}, ScreenRect{1920, 0, 1280, 1024}},  // a primary screen right of another
      {{70, 0, 1850, 1600}, ScreenRect{70, 80, 1850, 1440}},     // narrower only, beside a side bar
      {{0, 0, 640, 400}, ScreenRect{0, 0, 700, 420}},            // smaller than the minimum: at its corner
      {{100, 50, 800, 300}, ScreenRect{100, 50, 800, 420}},
      {{0, 0, 0, 0}, std::nullopt},  // no work area known
      {{0, 0, 1920, -1}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fit_default_window(c.area), c.want)
        << c.area.x << "," << c.area.y << " " << c.area.w << "x" << c.area.h;
}

class ConfigFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("morvane-ws-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(dir_ / "morvane");
    const char* old = std::getenv("XDG_CONFIG_HOME");
    if (old) old_ = old;
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (old_) setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  std::optional<std::string> old_;
};

TEST_F(ConfigFolder, ReadsEditorTxtFromTheConfigFolder) {
  EXPECT_EQ(config_path("editor.txt"), dir_ / "morvane" / "editor.txt");
  EXPECT_EQ(load_window_size(), std::nullopt);  // no file yet
  std::ofstream(dir_ / "morvane" / "editor.txt") << "text_scale 1.25\nwindow 1200 800\n";
  EXPECT_EQ(load_window_size(), (Size{std::pair{1200.0f, 800.0f}}));
}

// A folder, a FIFO or a device where editor.txt should be: the window opens at its default size.
TEST_F(ConfigFolder, WhatIsNoFileInEditorTxtsPlaceGivesNoSize) {
  for (morvane_testing::NotAFile k : morvane_testing::kNotFiles) {
    const auto p = dir_ / "morvane" / "editor.txt";
    std::filesystem::remove_all(p);
    ASSERT_TRUE(morvane_testing::make_not_a_file(p, k));
    EXPECT_EQ(load_window_size(), std::nullopt) << morvane_testing::not_a_file_name(k);
  }
}

TEST(ConfigPath, FallsBackToAppDataThenHome) {
  const char* x = std::getenv("XDG_CONFIG_HOME");
  const char* a = std::getenv("APPDATA");
  const char* h = std::getenv("HOME");
  std::optional<std::string> ox = x ? std::optional<std::string>(x) : std::nullopt;
  std::optional<std::string> oa = a ? std::optional<std::string>(a) : std::nullopt;
  std::optional<std::string> oh = h ? std::optional<std::string>(h) : std::nullopt;
  // Set but empty counts as unset, as the XDG base directory rules say.
  setenv("XDG_CONFIG_HOME", "", 1);
  setenv("APPDATA", "/appdata", 1);
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(config_path("editor.txt"), std::filesystem::path("/appdata/morvane/editor.txt"));
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(config_path("editor.txt"), std::filesystem::path("/appdata/morvane/editor.txt"));
  unsetenv("APPDATA");
  EXPECT_EQ(config_path("editor.txt"), std::filesystem::path("/home/u/.config/morvane/editor.txt"));
  unsetenv("HOME");
  EXPECT_EQ(config_path("editor.txt"), std::nullopt);
  EXPECT_EQ(load_window_size(), std::nullopt);
  auto restore = [](const char* k, const std::optional<std::string>& v) {
    if (v) setenv(k, v->c_str(), 1);
    else unsetenv(k);
  };
  restore("XDG_CONFIG_HOME", ox);
  restore("APPDATA", oa);
  restore("HOME", oh);
}

}  // namespace
}  // namespace app
