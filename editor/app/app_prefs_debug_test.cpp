// The debug flag (MV_DEBUG) on the real App: with it on, Preferences > Editor ends with the
// read-only rows "MIDI wait" and "Arp chord spread", fed by notes played in from a MIDI port and
// by chords struck on an Arp voice, and the Export page shows its Compact switch; with it off
// neither row shows, no note's wait is kept and Compact is not offered. Last, the rows drawn in a
// real window under the X display, shot to prefs_debug_rows.png.
#include "app/app_testing.h"
#include "app/midi_port_testing.h"
#include "app/shell_app_testing.h"
#include "app/window_testing.h"

#include "app/hosts/header_host.h"
#include "app/hosts/midi_host.h"

#include "live/live_state.h"
#include "sidcore/base/temp_dir.h"
#include "ui/keys.h"
#include "views/pages/editor_page.h"
#include "views/timeline/timeline.h"

#include "deckwork/testing/gl_leaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace app {
namespace {

using testing::DebugFlag;
using testing::Driver;
using testing::TempConfig;
using testing::TestMidiPorts;

// The play-along's timing lists emptied: they belong to the process, not to one App.
void forget_timings() {
  live::Shared& sh = live::shared();
  std::lock_guard<std::mutex> g(sh.lock);
  sh.state.note_waits.clear();
  sh.state.chord_spreads.clear();
}
std::vector<float> note_waits_now() {
  std::lock_guard<std::mutex> g(live::shared().lock);
  return live::shared().state.note_waits;
}
std::vector<float> chord_spreads_now() {
  std::lock_guard<std::mutex> g(live::shared().lock);
  return live::shared().state.chord_spreads;
}
live::HeldKey sounding_v1() {
  std::lock_guard<std::mutex> g(live::shared().lock);
  return live::shared().state.sounding[0];
}

void open_editor_page(Driver& d) {
  testing::open_preferences_section(d, "Editor");
  d.frames(2);
}

// The text the frame painted inside a drawn row's control, or empty.
std::string text_within(const Driver& d, const ImRect& r) {
  for (const deckwork::PaintRecord& it : d.log().items)
    if (it.kind == deckwork::PaintRecord::Kind::Text && r.Contains(ImVec2((it.a.x + it.b.x) / 2, (it.a.y + it.b.y) / 2)))
      return it.text;
  return {};
}

bool export_offers_compact(Driver& d) {
  d.app().tabs.left_tab = kTabExport;
  d.frames(3);
  EXPECT_NE(d.app().files.export_page, nullptr);
  if (!d.app().files.export_page) return false;
  const auto& rows = d.app().files.export_page->drawn_rows.rows;
  const bool compact = std::any_of(rows.begin(), rows.end(), [](const pages::SettingsRow& r) { return r.label == "Compact"; });
  d.app().tabs.left_tab = kNoTab;
  d.frames(2);
  return compact;
}

TEST(AppPrefsDebug, TheFlagShowsTheMidiWaitOfNotesPlayedInAndTheExportPagesCompactSwitch) {
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "flag on" : "flag off");
    const DebugFlag flag(on);
    forget_timings();
    TempConfig cfg;
    Driver d(cfg.dir());
    TestMidiPorts ports(d.app(), {"Keys A"});
    ASSERT_TRUE(d.frames_until([&] { return ports.is_open("Keys A"); })) << "the port was opened";
    d.frames(3);  // the play-along knows the controller and V1 takes its keys

    open_editor_page(d);
    const auto& drawn = d.app().editor_page.drawn;
    EXPECT_EQ(drawn.count("MIDI wait"), on ? 1u : 0u);
    EXPECT_EQ(drawn.count("Arp chord spread"), on ? 1u : 0u);
    if (on) {
      EXPECT_EQ(text_within(d, drawn.at("MIDI wait")), pages::kNoMidiWaitYet);
      EXPECT_EQ(text_within(d, drawn.at("Arp chord spread")), pages::kNoChordSpreadYet);
      // Below every other row of the page.
      EXPECT_GT(drawn.at("MIDI wait").Min.y, drawn.at("arp_names").Max.y);
      EXPECT_GT(drawn.at("Arp chord spread").Min.y, drawn.at("MIDI wait").Max.y);
    } else {
      EXPECT_EQ(d.find(pages::kNoMidiWaitYet), nullptr);
      EXPECT_EQ(d.find(pages::kNoChordSpreadYet), nullptr);
    }

    // Three keys down and up again on the port, the page open meanwhile.
    for (const uint8_t key : {60, 64, 67}) {
      ASSERT_TRUE(ports.send("Keys A", {0x90, key, 100}));
      EXPECT_TRUE(sounding_v1().same(live::HeldKey::midi(0, key))) << "V1 sounds key " << int(key);
      d.frame();
      ASSERT_TRUE(ports.send("Keys A", {0x80, key, 0}));
      d.frame();
    }
    d.frames(2);
    const std::vector<float> waits = note_waits_now();
    ASSERT_EQ(waits.size(), on ? 3u : 0u) << "one wait a note, only with the flag";
    for (float w : waits) EXPECT_GE(w, 0.0f);
    if (on) {
      const std::string text = text_within(d, drawn.at("MIDI wait"));
      EXPECT_EQ(text.rfind("mean ", 0), 0u) << text;
      EXPECT_NE(text.find(" ms, highest "), std::string::npos) << text;
      EXPECT_TRUE(text.ends_with(" ms over 3 notes")) << text;
    } else {
      EXPECT_EQ(drawn.count("MIDI wait"), 0u);
    }
    d.app().windows.prefs_page = 255;
    d.frame();

    EXPECT_EQ(export_offers_compact(d), on);
  }
}

TEST(AppPrefsDebug, ChordsStruckAtOnceOnAnArpVoiceShowASpreadOfNothing) {
  const DebugFlag flag(true);
  forget_timings();
  TempConfig cfg;
  Driver d(cfg.dir());
  d.frames(3);
  run_action(d.app(), keys::kind::Arp, 0, 0);
  d.frames(2);
  ASSERT_EQ(headers(d.app()).arp_voices, 1);
  // Z, C and B (C, E, G) down in one frame: the chord's first and last key come at one moment;
  // then the same chord again.
  for (int chord = 0; chord < 2; ++chord) {
    for (const SDL_Keycode k : {SDLK_z, SDLK_c, SDLK_b}) d.push_key_event(true, k);
    d.frame();
    for (const SDL_Keycode k : {SDLK_z, SDLK_c, SDLK_b}) d.push_key_event(false, k);
    d.frames(2);
  }
  EXPECT_EQ(chord_spreads_now(), (std::vector<float>{0.0f, 0.0f}));
  open_editor_page(d);
  ASSERT_EQ(d.app().editor_page.drawn.count("Arp chord spread"), 1u);
  EXPECT_EQ(text_within(d, d.app().editor_page.drawn.at("Arp chord spread")), "0 0 ms");
  EXPECT_EQ(text_within(d, d.app().editor_page.drawn.at("MIDI wait")), pages::kNoMidiWaitYet)
      << "computer keys are not MIDI notes";
  d.app().windows.prefs_page = 255;
  d.frame();
}

TEST(AppPrefsDebug, TheReadoutsTexts) {
  struct Case {
    std::vector<float> values;
    std::string wait, spread;
  };
  const Case cases[] = {
      {{}, pages::kNoMidiWaitYet, pages::kNoChordSpreadYet},
      {{2.0f}, "mean 2.0 ms, highest 2.0 ms over 1 note", "2 ms"},
      {{1.0f, 2.0f, 6.5f}, "mean 3.2 ms, highest 6.5 ms over 3 notes", "1 2 7 ms"},
      {{0.0f, 12.4f, 30.6f, 249.0f}, "mean 73.0 ms, highest 249.0 ms over 4 notes", "0 12 31 249 ms"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pages::midi_wait_text(c.values), c.wait);
    EXPECT_EQ(pages::chord_spread_text(c.values), c.spread);
  }
}

TEST(AppPrefsDebugScreenshot, TheEditorPagesTimingRows) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the tests run under xvfb-run)";
  if (!morvane_testing::have_tool("import")) GTEST_SKIP() << "ImageMagick import is not installed";
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  const DebugFlag flag(true);
  forget_timings();
  TempConfig cfg;
  testing::ShellApp app("Morvane - Preferences debug", ImVec2(1400, 1000), cfg.dir());
  ASSERT_TRUE(app.error().empty()) << app.error();
  TestMidiPorts ports(app.app(), {"Keys A"});
  app.frames(6);
  for (const uint8_t key : {60, 62, 64, 65}) {
    ASSERT_TRUE(ports.send("Keys A", {0x90, key, 100}));
    app.frames(1);
    ASSERT_TRUE(ports.send("Keys A", {0x80, key, 0}));
    app.frames(1);
  }
  ASSERT_EQ(note_waits_now().size(), 4u);
  app->settings.settings_help = false;
  app->windows.prefs_page = 0;
  app.frames(6);
  ASSERT_EQ(app->editor_page.drawn.count("MIDI wait"), 1u);
  EXPECT_TRUE(window_testing::screenshot(morvane_testing::picture_dir() / "prefs_debug_rows.png"));
  app->windows.prefs_page = 255;
  app.frames(1);
}

}  // namespace
}  // namespace app
