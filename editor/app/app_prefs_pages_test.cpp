// Preferences > Editor and Audio on the real App: each row changed with the mouse does what it
// says (the theme the frame paints with, the music numbers in hex, the engine's output settings
// and the chip's DAC leakage), editor.txt is written through editor.txt.tmp and a new App reads
// the kept settings back; the DAC leakage is not kept.
#include "app/app_testing.h"
#include "app/hosts/editor_prefs.h"

#include "mapping/texts.h"
#include "sidcore/engine/callback.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/device.h"
#include "sidcore/store/lib.h"

#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace app {
namespace {

using testing::Driver;
using testing::file_text;
using testing::TempConfig;

bool prefs_pages_has_line(const std::string& text, const std::string& line) {
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l == line) return true;
  return false;
}

// Preferences open on a section.
void prefs_pages_open(Driver& d, const char* section) {
  testing::open_preferences_section(d, section);
  d.frames(2);
}

// A choice of one of the Editor page's drop-downs: the box opened, then the option.
void prefs_pages_choose(Driver& d, const std::string& drop_down, const std::string& option) {
  d.click_at(d.app().editor_page.drawn.at(drop_down).GetCenter());
  d.frames(2);
  const auto at = d.app().editor_page.drawn.find(drop_down + ": " + option);
  ASSERT_NE(at, d.app().editor_page.drawn.end()) << drop_down << " offers " << option;
  d.click_at(at->second.GetCenter());
  d.frames(2);
}

// The toolkit's and the engine's settings back at their defaults, whatever a test changed.
void prefs_pages_reset() {
  install_shared_prefs(EditorPrefs{});
  lib::set_dac_leakage(0);
  lib::set_output_pair(false, 0);
  set_hex_data(false);
}

class AppPrefsPages : public ::testing::Test {
 protected:
  void SetUp() override { prefs_pages_reset(); }
  void TearDown() override { prefs_pages_reset(); }
};

TEST_F(AppPrefsPages, EditorRowsApplyAtOnceAreWrittenToEditorTxtAndReadBackByANewApp) {
  TempConfig cfg;
  const auto file = cfg.dir() / "editor.txt";
  {
    Driver d(cfg.dir());
    d.frames(2);
    prefs_pages_open(d, "Editor");
    EXPECT_EQ(d.app().windows.prefs_page, 0);
    EXPECT_NE(d.find("Arp strike window"), nullptr);
    // Theme: the frame paints with Navy from the next frame, and the file has it at once.
    prefs_pages_choose(d, "theme", "Navy");
    EXPECT_EQ(d.app().theme_index(), 1);
    EXPECT_NE(d.find("Navy"), nullptr) << "the drop-down shows the theme's name";
    ASSERT_TRUE(std::filesystem::exists(file)) << "written at once";
    EXPECT_FALSE(std::filesystem::exists(cfg.dir() / "editor.txt.tmp")) << "written under .tmp and moved";
    EXPECT_TRUE(prefs_pages_has_line(file_text(file), "theme Navy")) << file_text(file);
    // Text size 150%: the widget kit's scale.
    prefs_pages_choose(d, "text_scale", "150%");
    EXPECT_FLOAT_EQ(deckwork::ui_scale(), 1.5f);
    EXPECT_NE(d.find("150%"), nullptr) << "the drop-down shows the scale";
    EXPECT_TRUE(prefs_pages_has_line(file_text(file), "text_scale 1.5")) << file_text(file);
    // Zoom: "+" twice from 100% is 120%, "-" once 110%; "Reset" gives 100% back.
    for (const char* b : {"zoom_up", "zoom_up", "zoom_down"}) {
      d.click_at(d.app().editor_page.drawn.at(b));
      d.frames(2);
    }
    EXPECT_FLOAT_EQ(d.app().editor_txt.prefs.zoom, 1.1f);
    EXPECT_TRUE(prefs_pages_has_line(file_text(file), "zoom 1.1")) << file_text(file);
    // Clock: the toolbar clock's setting.
    ASSERT_TRUE(d.click("Bars"));
    d.frames(2);
    EXPECT_TRUE(d.app().settings.clock_bars);
    // Music data in hex: the flag every view reads.
    d.click_at(d.app().editor_page.drawn.at("hex_data"));
    d.frames(2);
    EXPECT_TRUE(d.app().settings.hex_data);
    EXPECT_TRUE(hex_data());
    // FFT tilt +3, smoothing 1/12.
    ASSERT_TRUE(d.click("+3"));
    d.frames(2);
    ASSERT_TRUE(d.click("1/12"));
    d.frames(2);
    EXPECT_EQ(d.app().settings.fft_tilt, 2);
    EXPECT_EQ(d.app().settings.fft_smooth, 1);
    // Name recorded arps off by its text.
    d.click_at(d.app().editor_page.drawn.at("arp_names"));
    d.frames(2);
    EXPECT_FALSE(d.app().settings.arp_names);
    // Voice colours: V2 picked by its swatch; its hex field takes six digits with or without "#",
    // in either case, and leaves the colour on five; Reset gives the default back.
    const deckwork::Color32 v2_default = d.app().settings.voice_colours[1];
    EXPECT_EQ(v2_default, deckwork::Color32::hex(0xfacc42)) << "hsl(45, 0.95, 0.62) by the standard conversion";
    d.click_at(d.app().editor_page.drawn.at("voice_swatch2"));
    d.frames(2);
    EXPECT_EQ(d.app().editor_page.wheel_voice, 1);
    struct Typed {
      const char* text;
      uint32_t want;
    };
    for (const Typed& c : {Typed{"#12AB9f", 0x12ab9f}, Typed{"00ff80", 0x00ff80}, Typed{"abcde", 0x00ff80}}) {
      SCOPED_TRACE(c.text);
      d.click_at(d.app().editor_page.drawn.at("voice_hex2"));
      d.frame();
      d.key(SDLK_a, KMOD_LCTRL);
      d.key(SDLK_BACKSPACE);
      d.type(c.text);
      d.frames(2);
      EXPECT_EQ(d.app().settings.voice_colours[1], deckwork::Color32::hex(c.want));
      d.key(SDLK_RETURN);
      d.frames(2);
    }
    d.click_at(d.app().editor_page.drawn.at("voice_reset"));
    d.frames(2);
    EXPECT_EQ(d.app().settings.voice_colours[1], v2_default);
    d.click_at(d.app().editor_page.drawn.at("voice_hex3"));
    d.frame();
    d.key(SDLK_a, KMOD_LCTRL);
    d.key(SDLK_BACKSPACE);
    d.type("102030");
    d.key(SDLK_RETURN);
    d.frames(2);
    EXPECT_EQ(d.app().settings.voice_colours[2], deckwork::Color32::hex(0x102030));
    // The view lines follow a second after they stop changing.
    ASSERT_TRUE(d.frames_until([&] { return prefs_pages_has_line(file_text(file), "clock_bars 1"); }))
        << file_text(file);
  }
  // Another run: the theme, text size, zoom and view rows as left; the file as written.
  prefs_pages_reset();
  const std::string text = file_text(file);
  for (const char* line : {"theme Navy", "text_scale 1.5", "zoom 1.1", "clock_bars 1", "hex_data 1", "fft_tilt +3",
                           "fft_smooth 1/12", "arp_names 0"})
    EXPECT_TRUE(prefs_pages_has_line(text, line)) << line << "\n" << text;
  Driver again(cfg.dir());
  again.frames(2);
  EXPECT_EQ(again.app().theme_index(), 1);
  EXPECT_FLOAT_EQ(deckwork::ui_scale(), 1.5f);
  EXPECT_FLOAT_EQ(again.app().editor_txt.prefs.zoom, 1.1f);
  EXPECT_TRUE(again.app().settings.clock_bars);
  EXPECT_TRUE(again.app().settings.hex_data);
  EXPECT_TRUE(hex_data());
  EXPECT_EQ(again.app().settings.fft_tilt, 2);
  EXPECT_EQ(again.app().settings.fft_smooth, 1);
  EXPECT_FALSE(again.app().settings.arp_names);
  EXPECT_EQ(again.app().settings.voice_colours[2], deckwork::Color32::hex(0x102030));
}

// The theme, the zoom and the view lines are the App's own: an App made after one that changed
// them starts from the defaults (a settings folder's file is what carries them on).
TEST_F(AppPrefsPages, AnAppMadeAfterAnotherStartsWithTheDefaultThemeAndZoom) {
  TempConfig cfg;
  {
    Driver d(cfg.dir());
    d.frames(2);
    prefs_pages_open(d, "Editor");
    prefs_pages_choose(d, "theme", "Navy");
    d.click_at(d.app().editor_page.drawn.at("zoom_up"));
    d.frames(2);
    ASSERT_EQ(d.app().theme_index(), 1);
    ASSERT_FLOAT_EQ(d.app().editor_txt.prefs.zoom, 1.1f);
  }
  Driver fresh;
  fresh.frames(2);
  EXPECT_EQ(fresh.app().theme_index(), 0);
  EXPECT_FLOAT_EQ(fresh.app().editor_txt.prefs.zoom, 1.0f);
  EXPECT_EQ(fresh.app().editor_txt.lines, "");
  fresh.key(SDLK_p, KMOD_LCTRL);
  fresh.frames(2);
  ASSERT_TRUE(fresh.click("Editor"));
  fresh.frames(2);
  EXPECT_EQ(fresh.find("110%"), nullptr) << "the Editor page shows the fresh App's zoom";
}

TEST_F(AppPrefsPages, ZoomButtonsStopAtTheirEndsAndResetIsOffAtOneHundredPercent) {
  TempConfig cfg;
  Driver d(cfg.dir());
  d.frames(2);
  prefs_pages_open(d, "Editor");
  struct Case {
    float from;
    const char* button;
    float to;
  };
  for (const Case& c : {Case{0.5f, "zoom_down", 0.5f}, Case{3.0f, "zoom_up", 3.0f}, Case{1.05f, "zoom_down", 1.0f},
                        Case{1.05f, "zoom_up", 1.2f}, Case{1.0f, "zoom_reset", 1.0f}, Case{2.0f, "zoom_reset", 1.0f}}) {
    SCOPED_TRACE(std::string(c.button) + " from " + std::to_string(c.from));
    d.app().editor_txt.set_zoom(c.from);
    d.frames(2);
    d.click_at(d.app().editor_page.drawn.at(c.button));
    d.frames(2);
    EXPECT_NEAR(d.app().editor_txt.prefs.zoom, c.to, 1e-5);
  }
}

TEST_F(AppPrefsPages, AudioRowsReachTheEngineAndEditorTxtAndTheDacLeakageReachesTheChip) {
  TempConfig cfg;
  const auto file = cfg.dir() / "editor.txt";
  {
    Driver d(cfg.dir());
    d.frames(2);
    prefs_pages_open(d, "Audio");
    EXPECT_EQ(d.app().windows.prefs_page, 1);
    EXPECT_NE(d.find("Low latency"), nullptr);
    EXPECT_NE(d.find("DAC leakage"), nullptr);
    // Low latency: the engine reopens with small buffers; the file has it at once.
    ASSERT_FALSE(lib::low_latency());
    d.click_at(d.app().audio_page.drawn.at("low_latency"));
    d.frames(2);
    EXPECT_TRUE(lib::low_latency());
    EXPECT_TRUE(prefs_pages_has_line(file_text(file), "low_latency on")) << file_text(file);
    EXPECT_FALSE(std::filesystem::exists(cfg.dir() / "editor.txt.tmp"));
    // DAC leakage On: the engine's preference and what the chips it builds leak with, on the
    // 8580 too (By chip leaks on the 6581 only).
    const uint8_t model = lib::chip_model();
    EXPECT_EQ(engine::dac_leaks(model, lib::dac_leakage()), model == 1);
    ASSERT_TRUE(d.click("On"));
    d.frames(2);
    EXPECT_EQ(lib::dac_leakage(), 1);
    EXPECT_EQ(engine::OUTPUT_STATE.dac_mode.load(), 1);
    EXPECT_TRUE(engine::dac_leaks(0, engine::OUTPUT_STATE.dac_mode.load()));
    ASSERT_TRUE(d.click("Off"));
    d.frames(2);
    EXPECT_EQ(lib::dac_leakage(), 2);
    EXPECT_FALSE(engine::dac_leaks(1, engine::OUTPUT_STATE.dac_mode.load()));
    EXPECT_EQ(file_text(file).find("dac"), std::string::npos) << "the DAC leakage is not kept";
    // Interface driver: handed to the engine and kept; the Low latency switch is the driver's.
    ASSERT_TRUE(d.click("Interface driver"));
    d.frames(2);
    EXPECT_TRUE(lib::interface_driver_on());
    EXPECT_TRUE(prefs_pages_has_line(file_text(file), "audio_driver interface")) << file_text(file);
    d.click_at(d.app().audio_page.drawn.at("low_latency"));
    d.frames(2);
    EXPECT_TRUE(lib::low_latency()) << "the disabled switch leaves it";
    EXPECT_EQ(d.find("Windows audio"), nullptr) << "no Windows here";
    ASSERT_TRUE(d.click("System audio"));
    d.frames(2);
    EXPECT_FALSE(lib::interface_driver_on());
    EXPECT_FALSE(prefs_pages_has_line(file_text(file), "audio_driver interface"));
  }
  // Another run: low latency on again from the file.
  lib::set_low_latency(false);
  Driver again(cfg.dir());
  again.frames(2);
  EXPECT_TRUE(lib::low_latency());
}

}  // namespace
}  // namespace app
