// The rows that are wider than a small window at large text (800 x 600 at 150 % and 200 %): the
// Audio page's driver and device choices, the Editor page's FFT rows and voice colours, and the
// New song dialog's BPM box stand inside the width the window shows, with no sideways scrolling,
// and a click there does its job.
#include "app/app_testing.h"
#include "app/shot_app_testing.h"
#include "app/windows/new_song_dialog.h"

#include "sidcore/engine/control.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <map>
#include <string>
#include <string_view>

namespace app::small_window_rows_test {
namespace {

using testing::Driver;
using testing::ScreenSize;
using testing::TempConfig;

class SmallWindowRows : public testing::ShippedPrefsTest {};

const ScreenSize kScreens[] = {{{800, 600}, 1.5f}, {{800, 600}, 2.0f}};

std::string where(const ScreenSize& s) { return std::to_string(int(s.text * 100 + 0.5f)) + " %"; }

// The last drawn toolkit window whose own name holds `part` (a child window's name is its
// parent's, a slash, its own and its id).
ImGuiWindow* window_named(Driver& d, std::string_view part) {
  ImGui::SetCurrentContext(d.ui().context());
  ImGuiWindow* found = nullptr;
  for (ImGuiWindow* w : GImGui->Windows) {
    const std::string_view name(w->Name);
    const size_t at = name.rfind(part);
    if (w->WasActive && at != std::string_view::npos &&
        name.find('/', at + part.size()) == std::string_view::npos &&
        (!found || w->LastFrameActive >= found->LastFrameActive))
      found = w;
  }
  return found;
}

// The width `w` shows its content in, at its present scroll, within the program's window.
std::pair<float, float> shown_across(const ImGuiWindow* w, ImVec2 screen) {
  return {std::max(w->InnerClipRect.Min.x, 0.0f), std::min(w->InnerClipRect.Max.x, screen.x)};
}

::testing::AssertionResult across_inside(const ImRect& r, const ImGuiWindow* w, ImVec2 screen,
                                         std::string_view what) {
  const auto [lo, hi] = shown_across(w, screen);
  if (r.GetWidth() >= 1 && r.Min.x >= lo - 1 && r.Max.x <= hi + 1 && w->Scroll.x == 0)
    return ::testing::AssertionSuccess();
  char buf[160];
  std::snprintf(buf, sizeof buf, " spans x %.0f..%.0f; the window shows %.0f..%.0f, scrolled %.0f", r.Min.x,
                r.Max.x, lo, hi, w->Scroll.x);
  return ::testing::AssertionFailure() << what << buf;
}

// The Preferences window opened on `section` in a new App's first frames; the toolkit window
// of its page, named `page`.
ImGuiWindow* open_section(Driver& d, const char* section, std::string_view page) {
  d.frames(3);
  testing::open_preferences_section(d, section);
  d.frames(4);
  return window_named(d, page);
}

// The Audio page: the driver's two segments and the device box inside the shown width; a click
// on "Interface driver" takes it, and the device list opened from its box takes "System default"
// over a device that is not there.
TEST_F(SmallWindowRows, TheAudioPagesDriverAndDeviceChoicesFitAndTakeAChoice) {
  for (const ScreenSize& s : kScreens) {
    SCOPED_TRACE(where(s));
    deckwork::set_ui_scale(s.text);
    TempConfig config;
    lib::set_output_device(std::string("Gone card"));
    Driver d(config.dir(), s.window);
    const ImGuiWindow* page = open_section(d, "Audio", "/prefs_audio");
    ASSERT_NE(page, nullptr);
    std::map<std::string, ImRect> drawn = d.app().audio_page.drawn;
    for (const char* name : {"driver", "audio_output", "channels", "low_latency"})
      EXPECT_TRUE(across_inside(drawn[name], page, s.window, name));

    ASSERT_TRUE(across_inside(drawn["audio_output"], page, s.window, "the device box"));
    d.click_at(drawn["audio_output"]);
    d.frames(3);
    const ImRect entry = d.app().audio_page.drawn["device: System default"];
    ASSERT_GT(entry.GetWidth(), 0) << "the device list opened";
    d.click_at(entry);
    d.frames(3);
    EXPECT_EQ(lib::output_device(), std::nullopt) << "System default taken";

    const ImRect driver = d.app().audio_page.drawn["driver"];
    ASSERT_TRUE(across_inside(driver, page, s.window, "the driver"));
    // "Interface driver", the right segment.
    d.click_at(ImVec2(driver.Max.x - driver.GetWidth() / 4, driver.GetCenter().y));
    d.frames(3);
    EXPECT_TRUE(lib::interface_driver_on()) << "Interface driver taken";
    lib::set_interface_driver(0);
  }
}

// The Editor page: the FFT rows and the voice colours inside the shown width; a click on the
// tilt's last segment takes +6, one on V3's swatch opens its colour in the wheel, and -30 typed
// into the range's from box is taken.
TEST_F(SmallWindowRows, TheEditorPagesFftRowsAndVoiceColoursFitAndWork) {
  for (const ScreenSize& s : kScreens) {
    SCOPED_TRACE(where(s));
    deckwork::set_ui_scale(s.text);
    TempConfig config;
    Driver d(config.dir(), s.window);
    const ImGuiWindow* page = open_section(d, "Editor", "/prefs_editor");
    ASSERT_NE(page, nullptr);
    std::map<std::string, ImRect> drawn = d.app().editor_page.drawn;
    for (const char* name : {"fft_tilt", "fft_smooth", "fft_from", "fft_to", "voice_wheel", "voice_swatch1",
                             "voice_swatch3", "voice_hex1", "voice_hex3", "voice_reset"})
      EXPECT_TRUE(across_inside(drawn[name], page, s.window, name));
  }
  // The clicks, each row scrolled to first where the page is taller than the window.
  for (const ScreenSize& s : kScreens) {
    SCOPED_TRACE(where(s) + ", clicked");
    deckwork::set_ui_scale(s.text);
    TempConfig config;
    Driver d(config.dir(), s.window);
    const ImGuiWindow* page = open_section(d, "Editor", "/prefs_editor");
    ASSERT_NE(page, nullptr);
    const auto scroll_to = [&](const char* name) {
      for (int k = 0; k < 4; ++k) {
        ImGuiWindow* w = window_named(d, "/prefs_editor");
        const ImRect r = d.app().editor_page.drawn[name];
        const float top = w->InnerClipRect.Min.y, bottom = std::min(w->InnerClipRect.Max.y, s.window.y);
        if (r.Min.y >= top && r.Max.y <= bottom) return;
        ImGui::SetCurrentContext(d.ui().context());
        ImGui::SetScrollY(
            w, std::clamp(w->Scroll.y + r.GetCenter().y - (top + bottom) / 2, 0.0f, w->ScrollMax.y));
        d.frames(3);
      }
    };

    scroll_to("fft_tilt");
    const ImRect tilt = d.app().editor_page.drawn["fft_tilt"];
    ASSERT_TRUE(across_inside(tilt, page, s.window, "the FFT tilt"));
    d.click_at(ImVec2(tilt.Max.x - tilt.GetWidth() / 10, tilt.GetCenter().y));
    d.frames(3);
    EXPECT_EQ(d.app().settings.fft_tilt, 4) << "+6 taken";

    scroll_to("voice_swatch3");
    const ImRect swatch = d.app().editor_page.drawn["voice_swatch3"];
    ASSERT_TRUE(across_inside(swatch, page, s.window, "V3's swatch"));
    d.click_at(swatch);
    d.frames(3);
    EXPECT_EQ(d.app().editor_page.wheel_voice, 2) << "the wheel edits V3's colour";

    scroll_to("fft_from");
    const ImRect from = d.app().editor_page.drawn["fft_from"];
    ASSERT_TRUE(across_inside(from, page, s.window, "the FFT range's from box"));
    testing::type_slowly(d, from.GetCenter(), "-30", SDLK_RETURN, [] {});
    EXPECT_EQ(d.app().settings.fft_floor, -30) << "-30 typed";
  }
}

// File > New Project: the BPM slider and its box inside the dialog's shown width; 150.5 typed into
// the box is the BPM the dialog asks for.
TEST_F(SmallWindowRows, TheNewSongDialogsBpmBoxFitsAndTakesATypedNumber) {
  for (const ScreenSize& s : kScreens) {
    SCOPED_TRACE(where(s));
    deckwork::set_ui_scale(s.text);
    Driver d(std::nullopt, s.window);
    d.frames(3);
    ASSERT_TRUE(d.click("File"));
    d.frames(2);
    ASSERT_TRUE(d.click("New Project"));
    d.frames(4);
    ASSERT_TRUE(d.app().windows.new_song_dialog);
    ImGuiWindow* body = window_named(d, "new_song/new_song_body");
    if (!body) body = window_named(d, "new_song");
    ASSERT_NE(body, nullptr);
    const ImRect box = d.app().windows.new_song_bpm_box;
    EXPECT_TRUE(across_inside(box, body, s.window, "the BPM box"));
    testing::type_slowly(d, box.GetCenter(), "150.5", SDLK_RETURN, [] {});
    ASSERT_TRUE(d.app().windows.new_song_dialog) << "the dialog stays open";
    EXPECT_NEAR(d.app().windows.new_song_dialog->bpm, 150.5, 1e-6) << "150.5 typed";
  }
}

// The Editor and Audio pages and the New song dialog at 800 x 600 and 200 %, for a person to
// look at.
TEST_F(SmallWindowRows, ScreenshotAt800x600And200Percent) {
  if (const auto why = testing::ShellApp::unmet()) GTEST_SKIP() << *why;
  testing::ShotApp app("Morvane - rows", ImVec2(800, 600), 2, 2.0f);
  ASSERT_TRUE(app.error().empty()) << app.error();
  app->windows.prefs_page = 0;
  app.frames(8);
  EXPECT_TRUE(app.shoot("rows_editor_800x600_200"));
  app->windows.prefs_page = 1;
  app.frames(8);
  EXPECT_TRUE(app.shoot("rows_audio_800x600_200"));
  app->windows.prefs_page = 255;
  app->windows.new_song_dialog = new_song_dialog_defaults();
  app.frames(8);
  EXPECT_TRUE(app.shoot("rows_new_song_800x600_200"));
  app->windows.new_song_dialog.reset();
  app.frames(1);
}

}  // namespace
}  // namespace app::small_window_rows_test
