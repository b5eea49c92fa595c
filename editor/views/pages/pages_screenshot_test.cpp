// The export window, the Import page and the Song settings page in a real window under the X
// display, each shot to a picture in a picture folder of the test program's own under TMPDIR (export_window.png, import_page.png,
// song_settings.png) for a person to look at.
#include "export_window.h"
#include "sidcore/base/temp_dir.h"
#include "import_page.h"
#include "settings_page.h"
#include "caps_page.h"
#include "audio_page.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_testing.h"
#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/pack3/pack.h"

#include "deckwork/png.h"
#include "deckwork/shell.h"
#include "deckwork/testing/gl_leaks.h"
#include "deckwork/testing/window_shot.h"
#include "deckwork/theme.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

namespace pages {
namespace {

namespace fs = std::filesystem;

fs::path fixture(const std::string& sub) {
  const char* env = std::getenv("MORVANE_FIXTURES");
  return (env && *env ? fs::path(env) : fs::path(MORVANE_FIXTURES)) / sub;
}

class PagesScreenshot : public lib_testing::StoreTest {
 protected:
  const ImVec2 size{1500, 1000};
  // Draws `body` for a few frames in a window and shoots it; the picture's pixels.
  std::optional<deckwork::Image> shoot(const std::string& name, const std::function<void()>& body) {
    deckwork::ShellOptions o;
    o.title = "Morvane - " + name;
    o.size = size;
    o.min_size = ImVec2(480, 320);
    o.vsync = false;
    auto shell = deckwork::Shell::open(o);
    EXPECT_TRUE(shell) << shell.error();
    if (!shell) return std::nullopt;
    const deckwork::Theme& theme = deckwork::THEMES[0].theme;
    for (int i = 0; i < 8; ++i) {
      (*shell)->pump_events();
      (*shell)->begin_frame();
      (*shell)->set_clear_color(theme.bg);
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(size);
      ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      body();
      ImGui::End();
      (*shell)->force_present();
      (*shell)->end_frame();
    }
    const std::string root = morvane_testing::picture_path(name + "_root.png");
    auto shot = deckwork::testing::shoot_window(int(size.x), int(size.y), root, morvane_testing::picture_path(name + ".png"));
    EXPECT_TRUE(shot) << shot.error();
    fs::remove(root);
    if (!shot) return std::nullopt;
    return std::move(*shot);
  }
  bool ready() {
    if (!std::getenv("DISPLAY")) return false;
    return std::system("command -v import >/dev/null 2>&1") == 0;
  }
};

TEST_F(PagesScreenshot, ExportWindowImportPageAndSongSettings) {
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  if (!ready()) GTEST_SKIP() << "no X display or no ImageMagick import (the tests run under xvfb-run)";
  start("song");
  lib::edit_song("names", [](Song& s) {
    s.names[0] = "Lead";
    s.names.push_back("Bass");
    s.names.push_back("Drums");
  });
  const deckwork::Theme& theme = deckwork::THEMES[0].theme;

  ExportWindow w = ExportWindow::make(ExportTarget::Audio, "My tune", fs::path("/tmp"), std::nullopt);
  w.audio.voices = 2;
  auto shot = shoot("export_window", [&] { (void)export_window_update(w, theme, size); });
  ASSERT_TRUE(shot);
  // The modal stands out from the dimmed window behind it.
  const uint8_t* corner = &shot->rgba[std::size_t(4 * shot->width + 4) * 4];
  const uint8_t* inside = &shot->rgba[std::size_t((shot->height / 2) * shot->width + shot->width / 2) * 4];
  EXPECT_NE(int(corner[0]) + corner[1] + corner[2], int(inside[0]) + inside[1] + inside[2]);
  EXPECT_EQ(w.drawn.status_line, "Writes 2 files: My tune - Mix.wav, My tune - Voice 2.wav");

  ImportPageState ist;
  app::Requests requests;
  const fs::path midi = fixture("midi/waltz-3-4.mid");
  if (fs::exists(midi)) import_song_file(ist, midi, 0, std::nullopt);
  else import_song_file(ist, fixture("none.sng"), 0, std::nullopt);
  ASSERT_TRUE(shoot("import_page", [&] { draw_import_tab(ist, theme, requests); }));
  EXPECT_FALSE(ist.lines.empty());

  SettingsPageState sst;
  ASSERT_TRUE(shoot("song_settings", [&] {
    SettingsEnv env{theme, true, 0.0, [](const HelpColumn& c) {
                      ImGui::TextUnformatted("(the help column: ");
                      ImGui::SameLine();
                      ImGui::TextUnformatted(c.manual_page.data(), c.manual_page.data() + c.manual_page.size());
                    },
                    std::nullopt};
    draw_settings_tab(sst, env, ImRect(ImVec2(0, 0), size), SettingsPage::Song);
  }));
  EXPECT_FALSE(sst.drawn_rows.rows.empty());
}


// The Capacity page of a GoatTracker song: the tables, then what fills the command rows (with
// their sortable headings) and the wave table (owners and reasons), shot as caps_commands.png
// and caps_wave.png.
TEST_F(PagesScreenshot, TheCapacityPageOfAFixtureSong) {
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  if (!ready()) GTEST_SKIP() << "no X display or no ImageMagick import (the tests run under xvfb-run)";
  std::ifstream in(fixture("goattracker/consultant.sng"), std::ios::binary);
  if (!in) GTEST_SKIP() << "the GoatTracker fixtures are absent";
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto imported = import::import_song(bytes, {});
  ASSERT_TRUE(imported) << imported.error();
  auto save = read_project_value(std::move(imported->project));
  ASSERT_TRUE(save) << save.error();
  Song song = Song::from_save(std::move(*save));
  pack3::CapacitySlot slot;
  pack3::PackOptions o = pack3::PackOptions::for_song(song);
  ASSERT_TRUE(pack3::pack(song, o, {}, &slot));
  ASSERT_TRUE(slot);
  lib::install_new(song, "Open");
  const CapacityView view{*slot, std::nullopt};
  const deckwork::Theme& theme = deckwork::THEMES[0].theme;
  for (const char* table : {"commands", "wave"}) {
    CapsPageState st;
    for (std::size_t i = 0; i < slot->size(); ++i)
      if ((*slot)[i].name == table) st.selected = i;
    ASSERT_TRUE(shoot(std::string("caps_") + table, [&] { draw_capacity_page(st, view, theme, size.x - 64); }));
    EXPECT_FALSE(st.lines.empty());
  }
}

// The Audio page with a device list that lacks the wanted device: the Device drop-down shows
// it as not plugged in, with what plays beside it; shot as audio_page.png. The box holds its
// painted entry: more than the box's own colour in it.
TEST_F(PagesScreenshot, TheAudioPageWithAMissingDevice) {
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  if (!ready()) GTEST_SKIP() << "no X display or no ImageMagick import (the tests run under xvfb-run)";
  AudioPageState st;
  st.devices = AudioDeviceList{{"Speakers", "Headphones"}, "Speakers"};
  const AudioPageEnv env{.theme = deckwork::THEMES[0].theme, .interface_driver = false, .pair = {},
                         .low_latency = false, .key_latency = 0.012, .dac_leakage = 0,
                         .output = {AudioOutputInfo::Kind::open, "Speakers", "USB Box", 48000, 2, ""},
                         .wanted_device = "USB Box", .wanted_interface = {}, .interface_drivers = {}};
  ImRect box;
  auto shot = shoot("audio_page", [&] {
    draw_audio_page(st, env, ImRect(ImVec2(20, 20), ImVec2(1480, 980)));
    box = st.drawn.at("audio_output");
  });
  ASSERT_TRUE(shot);
  std::set<uint32_t> colours;
  for (int y = int(box.Min.y) + 2; y < int(box.Max.y) - 2; ++y)
    for (int x = int(box.Min.x) + 4; x < int(box.Min.x) + 120; ++x) {
      const unsigned char* px = &shot->rgba[std::size_t(y * shot->width + x) * 4];
      colours.insert(uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2]);
    }
  EXPECT_GT(colours.size(), 4u) << "the entry's text is in the box";
}

}  // namespace
}  // namespace pages
