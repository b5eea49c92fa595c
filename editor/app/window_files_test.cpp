// The real program under the test's display, driven with xdotool as a user drives it: File >
// Export... writes the .sid the probe writes for the same song, File > Import... brings a
// GoatTracker song in through the file window and the Import tab. Screenshots judge each step.
#include "app/window_testing.h"

#include "sidcore/base/fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace app::window_testing;
using morvane_testing::run_command;

// A PSID v2 header: the magic, its version, the data offset and the load, init and play
// addresses as the format documents them.
void expect_psid(const std::string& sid) {
  ASSERT_GE(sid.size(), 0x7Cu);
  EXPECT_EQ(sid.substr(0, 4), "PSID");
  const auto be16 = [&](size_t at) { return unsigned(uint8_t(sid[at])) << 8 | uint8_t(sid[at + 1]); };
  EXPECT_GE(be16(4), 2u);
  EXPECT_EQ(be16(6), 0x7Cu);
  const unsigned load = be16(8) ? be16(8) : unsigned(uint8_t(sid[0x7C])) | unsigned(uint8_t(sid[0x7D])) << 8;
  EXPECT_GE(load, 0x0200u);
  EXPECT_NE(be16(0x0A), 0u) << "an init address";
}

// Positions in the window's points at 1400 x 900 and the UI scale 1, where the frame paints
// them: the File menu and two of its rows, the file window's Name field, the Import page's
// button, the Export window's Export button and a point of voice 1's lane at bar 9.
constexpr int kFileMenu[] = {22, 11};
constexpr int kImportRow[] = {40, 104};
constexpr int kExportRow[] = {40, 170};
constexpr int kNameField[] = {995, 670};
// The Name field's row across the file window (x0, y0, x1, y1): its caret shows there once it
// has the keys.
constexpr int kNameRow[] = {300, 661, 1100, 680};
constexpr int kImportButton[] = {40, 607};
constexpr int kExportButton[] = {407, 836};
constexpr int kVoice1AtBar9[] = {714, 145};

TEST(WindowFiles, AnExportWritesTheProbesSidAndAnImportBringsTheSongIn) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (./test.sh runs the tests under xvfb-run)";
  if (!morvane_testing::have_tool("xdotool") || !morvane_testing::have_tool("import"))
    GTEST_SKIP() << "needs xdotool and ImageMagick's import";
  const fs::path song = fs::path(MORVANE_FIXTURES) / "goattracker" / "consultant.sng";
  MORVANE_NEED_FIXTURE_PATH(song, "a GoatTracker song");
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = (fs::path(tmp && *tmp ? tmp : "/tmp") / "morvane_window_files_XXXXXX").string();
  const fs::path dir = ::mkdtemp(tmpl.data());
  const fs::path out = dir / "out";
  fs::create_directories(dir / "morvane");
  fs::create_directories(out);
  // The export's folder is the one editor.txt names, never the fixture's own.
  std::ofstream(dir / "morvane" / "editor.txt") << "window 1400 900\nsave_dir " << out.string() << "\n";
  const pid_t pid = spawn({MORVANE_EXE},
                          {{"XDG_CONFIG_HOME", dir.string()}, {"HOME", dir.string()}, {"MORVANE_SILENT", "1"},
                           {"MORVANE_NO_SPLASH", "1"}, {"MORVANE_VSYNC", ""}},
                          dir / "err.txt")
                        .pid;
  ASSERT_GT(pid, 0);
  ProgramWindow w(dir);
  ASSERT_TRUE(wait_for([&] { return w.find() && w.title() == "Morvane"; }, 20s, 100ms)) << read_file(dir / "err.txt");
  // The window's first frames come late on a loaded machine: its size and its picture once it has drawn.
  (void)settled_shot([&] { return w.find() ? w.shot("1-start") : std::nullopt; });
  if (w.width() != 1400 || w.height() != 900) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    GTEST_SKIP() << "the window is " << w.width() << " x " << w.height() << ", not 1400 x 900";
  }
  const auto start = settled_shot([&] { return w.shot("1-start"); });
  ASSERT_TRUE(start);

  // The File menu drops down over the timeline's left edge.
  auto menu_open = [&](const deckwork::Image& i) { return changed_in(*start, i, 0, 30, 160, 230) > 2000; };
  // The import: File > Import..., the fixture's path typed into the file window, then Import.
  ASSERT_TRUE(w.click_until(kFileMenu[0], kFileMenu[1], "2-file-menu", menu_open));
  const auto picker = w.click_until(kImportRow[0], kImportRow[1], "2-file-window", [&](const deckwork::Image& i) {
    return changed_in(*start, i, 300, 200, 1100, 700) > 100000;
  });
  ASSERT_TRUE(picker);
  EXPECT_GT(changed_in(*start, *picker, 300, 200, 1100, 700), 100000) << "the file window covers the middle";
  // The path is typed once the Name field has the keys: its caret shows in its row.
  const auto name_focused = w.click_until(kNameField[0], kNameField[1], "2-name-field", [&](const deckwork::Image& i) {
    return changed_in(*picker, i, kNameRow[0], kNameRow[1], kNameRow[2], kNameRow[3]) > 4;
  });
  ASSERT_TRUE(name_focused && changed_in(*picker, *name_focused, kNameRow[0], kNameRow[1], kNameRow[2], kNameRow[3]) > 4)
      << "the Name field takes the keys";
  w.type(song.string());
  w.key("Return");
  std::optional<deckwork::Image> waiting;
  (void)wait_for([&] {
    waiting = w.shot("3-import-tab");
    return waiting && pixel(*waiting, 700, 600) != pixel(*start, 700, 600);
  }, 15s, 250ms);
  ASSERT_TRUE(waiting);
  // The song waits on the Import tab: the splash below the tabs gave way to the page.
  EXPECT_NE(pixel(*waiting, 700, 600), pixel(*start, 700, 600));
  // The default song's clips end at bar 2; the imported one's run on over bar 9.
  const auto imported = w.click_until(kImportButton[0], kImportButton[1], "4-imported", [](const deckwork::Image& i) {
    return brightest(pixel(i, kVoice1AtBar9[0], kVoice1AtBar9[1])) > 0x60;
  });
  ASSERT_TRUE(imported);
  const uint32_t before = pixel(*start, kVoice1AtBar9[0], kVoice1AtBar9[1]);
  const uint32_t after = pixel(*imported, kVoice1AtBar9[0], kVoice1AtBar9[1]);
  EXPECT_LT(brightest(before), 0x30) << "an empty lane at bar 9 before";
  EXPECT_GT(brightest(after), 0x60) << "a clip's header at bar 9 after";
  EXPECT_EQ(w.title(), "Morvane") << "an imported song has no file of its own yet";

  // The export: File > Export..., then Export, into the folder editor.txt gives.
  auto menu_over = [&](const deckwork::Image& i) { return changed_in(*imported, i, 0, 30, 160, 230) > 2000; };
  ASSERT_TRUE(w.click_until(kFileMenu[0], kFileMenu[1], "5-file-menu", menu_over));
  const auto window = w.click_until(kExportRow[0], kExportRow[1], "6-export-window", [&](const deckwork::Image& i) {
    return changed_in(*imported, i, 380, 60, 1000, 800) > 100000;
  });
  ASSERT_TRUE(window);
  const fs::path sid = out / "The Consultant.sid";
  for (int attempt = 0; attempt < 3 && !fs::exists(sid); ++attempt) {
    w.click(kExportButton[0], kExportButton[1]);
    wait_for([&] { return fs::exists(sid); }, 5s, 100ms);
  }
  EXPECT_TRUE(fs::exists(sid)) << "no " << sid;
  ASSERT_TRUE(settled_shot([&] { return w.shot("7-exported"); }));
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(dir / "err.txt");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(out)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"The Consultant.sid"}) << "no partial file beside it";
  // What the probe writes for the same song.
  const fs::path probe = dir / "probe.sid";
  int st = 0;
  const std::string said = run_command(std::string(MORVANE_PROBE) + " psid " + quoted(song.string()) + " " +
                                           quoted(probe.string()) + " 2>&1",
                                       &st);
  ASSERT_EQ(st, 0) << said;
  const std::string written = read_file(sid);
  expect_psid(written);
  EXPECT_EQ(written, read_file(probe)) << "the program's export and the probe's differ";
  if (!HasFailure()) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  } else {
    std::cerr << "screenshots kept in " << dir << "\n";
  }
}

}  // namespace
