// The voice play-along setup panel on the real App: opened by a right-click on a voice's track
// header, each row changed with the pointer or typed into, and what the change reaches: the
// header state, midi.txt, the play-along state the MIDI threads read and the note a key plays.
// Last, the panel drawn in a real window under the X display, shot to playalong_panel.png.
#include "app/app_testing.h"
#include "app/shell_app_testing.h"
#include "sidcore/base/temp_dir.h"
#include "app/midi_port_testing.h"
#include "app/window_testing.h"

#include "app/hosts/header_host.h"
#include "app/hosts/midi_host.h"
#include "app/hosts/voice_menu_host.h"

#include "views/timeline/timeline.h"

#include "deckwork/shell.h"
#include "deckwork/testing/gl_leaks.h"

#include <fstream>
#include <sstream>

namespace app {
namespace {

using testing::Driver;
using testing::file_text;
using testing::TempConfig;
using testing::TestMidiPorts;

live::LiveState panel_test_live() {
  std::lock_guard<std::mutex> g(live::shared().lock);
  return live::shared().state;
}

// A point on a voice's track header clear of its buttons.
ImVec2 panel_test_header_spot(Driver& d, std::size_t v) {
  timeline::TimelineState& s = *d.app().timeline;
  std::size_t row = 0;
  for (std::size_t i = 0; i < s.rows.size(); ++i)
    if (s.rows[i].kind == 1 && s.rows[i].id == v) row = i;
  const auto off = s.lane.row_offsets(s.lane_rows);
  const float top = s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height;
  return ImVec2(s.timeline_rect.Min.x + 6, top + off[row + 1] - 4);
}

ImRect panel_test_rect(Driver& d, const std::string& name) {
  const auto& drawn = midi_state(d.app()).voice_panel.drawn;
  auto it = drawn.find(name);
  return it == drawn.end() ? ImRect() : it->second;
}

// A click on the part `at` (0 to 1 across) of a panel control.
void panel_test_click(Driver& d, const std::string& name, float at = 0.5f) {
  const ImRect r = panel_test_rect(d, name);
  ASSERT_GT(r.GetWidth(), 0) << name << " is drawn";
  d.click_at(ImVec2(r.Min.x + r.GetWidth() * at, r.GetCenter().y));
  d.frame();
}

// Text typed into a panel field, then Enter.
void panel_test_type(Driver& d, const std::string& name, const std::string& text) {
  panel_test_click(d, name);
  d.key(SDLK_a, KMOD_LCTRL);
  d.type(text);
  d.frame();
  d.key(SDLK_RETURN);
  d.frame();
}

TEST(AppPlayAlongPanel, EachRowChangesTheVoicesPlayAlongAndWhatItsKeysPlay) {
  TempConfig cfg;
  Driver d(cfg.dir());
  TestMidiPorts ports(d.app(), {"Keys A", "Keys B"});
  lib::edit_song("Test instruments", [](Song& s) {
    while (s.names.size() < 12) s.add_instrument();
    s.names[10] = "Ten";
  });
  d.frames(3);
  ASSERT_TRUE(ports.is_open("Keys B"));
  const timeline::HeaderState& h = headers(d.app());

  // The right-click on V1's header opens its menu.
  d.click_at(panel_test_header_spot(d, 0), SDL_BUTTON_RIGHT);
  d.frame();
  ASSERT_EQ(midi_state(d.app()).voice_menu, std::optional<uint8_t>(0));
  EXPECT_NE(d.find("V1 plays along"), nullptr);
  EXPECT_EQ(d.find_all("(the toolbar's)").size(), 2u) << "instrument and octave follow the toolbar";

  // Instrument: hexadecimal typed, with a name after a colon; text that is no number changes nothing.
  panel_test_type(d, "instrument", "0A: Ten");
  EXPECT_EQ(h.voice_instr[0], std::optional<uint8_t>(10));
  EXPECT_NE(d.find("Ten"), nullptr) << "the instrument's name beside the field";
  panel_test_type(d, "instrument", "zz");
  EXPECT_EQ(h.voice_instr[0], std::optional<uint8_t>(10));
  EXPECT_EQ(panel_test_live().instrument[0], 10) << "published to the play-along";

  // Octave: the field's + step makes it the voice's own, one above the toolbar's.
  const uint8_t toolbar_oct = d.app().transport.entry_octave;
  const ImRect oct = panel_test_rect(d, "octave");
  d.click_at(ImVec2(oct.Max.x - oct.GetHeight() / 2, oct.GetCenter().y));
  d.frame();
  EXPECT_EQ(h.voice_oct[0], std::optional<uint8_t>(toolbar_oct + 1));
  EXPECT_EQ(panel_test_live().octave[0], toolbar_oct + 1);

  // Keys from controller 2: midi.txt says so, the play-along routes V1 to it.
  panel_test_click(d, "controller 2");
  EXPECT_EQ(midi_state(d.app()).settings.controllers[1].voices, 1);
  EXPECT_EQ(file_text(cfg.dir() / "midi.txt"), "bend_range 2\nstick_vib 136 88\ncontroller Keys B\nvoices 1\n");
  EXPECT_EQ(panel_test_live().key_source[0].kind, 2);
  EXPECT_EQ(panel_test_live().key_source[0].controller, 1);

  // Key range learn: the two keys do not sound, and give V1 Keys B's keys from C-3 to C-5.
  panel_test_click(d, "learn");
  EXPECT_EQ(midi_state(d.app()).range_learn.voice, std::optional<uint8_t>(0));
  EXPECT_TRUE(panel_test_live().hold_back);
  ASSERT_TRUE(ports.send("Keys B", {0x90, 72, 90}));
  ASSERT_TRUE(ports.send("Keys B", {0x80, 72, 0}));
  d.frames(2);
  EXPECT_TRUE(panel_test_live().held.empty()) << "the learning key does not sound";
  ASSERT_TRUE(ports.send("Keys B", {0x90, 48, 90}));
  ASSERT_TRUE(ports.send("Keys B", {0x80, 48, 0}));
  d.frames(2);
  EXPECT_TRUE(midi_state(d.app()).range_learn.idle());
  EXPECT_EQ(midi_state(d.app()).settings.controllers[1].keys[0], (std::pair<uint8_t, uint8_t>{48, 72}));
  EXPECT_EQ(file_text(cfg.dir() / "midi.txt"),
            "bend_range 2\nstick_vib 136 88\ncontroller Keys B\nvoices 1\nkeys 1 48 72\n");
  EXPECT_EQ(panel_test_live().key_range[0], (std::pair<uint8_t, uint8_t>{48, 72}));
  EXPECT_FALSE(panel_test_live().hold_back);
  // The lowest key typed above the highest: stored swapped.
  panel_test_type(d, "low", "C-6");
  EXPECT_EQ(midi_state(d.app()).settings.controllers[1].keys[0], (std::pair<uint8_t, uint8_t>{72, 84}));

  // A key of Keys B in the range plays V1 with the voice's own instrument.
  ASSERT_TRUE(ports.send("Keys B", {0x90, 76, 100}));
  EXPECT_TRUE(d.frames_until([] { return panel_test_live().last_instrument[0] == 10; }, 3000))
      << "the key plays instrument 0A on V1";
  EXPECT_TRUE(d.frames_until([] { return (lib::sid_registers_now()[4] & 1) != 0; }, 3000)) << "V1 gated on the chip";
  ASSERT_TRUE(ports.send("Keys B", {0x80, 76, 0}));
  d.frames(2);

  // Arp off: Order and Speed are shown and change nothing.
  panel_test_click(d, "order", 0.5f);
  EXPECT_EQ(h.arp_order[0], 0);
  // Arp on, then Order "Down" and a faster step.
  panel_test_click(d, "arp", 0.75f);
  EXPECT_EQ(h.arp_voices & 1, 1);
  EXPECT_EQ(panel_test_live().arp_mask & 1, 1);
  panel_test_click(d, "order", 0.5f);
  EXPECT_EQ(h.arp_order[0], 1);
  EXPECT_EQ(panel_test_live().arp_order[0], 1);
  EXPECT_NE(d.find("frame a step"), nullptr) << "1 frame a step";
  const ImRect speed = panel_test_rect(d, "speed");
  d.click_at(ImVec2(speed.Max.x - speed.GetHeight() / 2, speed.GetCenter().y));
  d.frame();
  EXPECT_EQ(h.arp_speed[0], 1);
  EXPECT_EQ(panel_test_live().arp_speed[0], 1);
  EXPECT_NE(d.find("frames a step"), nullptr);

  // Back to Any: every mask clear; the x's give the toolbar's instrument and octave back.
  panel_test_click(d, "any");
  EXPECT_EQ(midi_state(d.app()).settings.controllers[1].voices, 0);
  EXPECT_EQ(panel_test_live().key_source[0].kind, 0);
  panel_test_click(d, "instrument_x");
  EXPECT_FALSE(h.voice_instr[0]);
  panel_test_click(d, "octave_x");
  EXPECT_FALSE(h.voice_oct[0]);
  panel_test_click(d, "arp", 0.25f);
  EXPECT_EQ(h.arp_voices & 1, 0);

  // Learn MIDI for Arp: the callout points at V1's A, and a controller's button binds arp_v1.
  const auto& learn = midi_state(d.app()).learn.drawn;
  ASSERT_TRUE(learn.count("Learn MIDI for Arp"));
  d.click_at(learn.at("Learn MIDI for Arp"));
  d.frames(2);
  EXPECT_EQ(d.app().listen.midi_learn_target, (keys::Action{keys::kind::Arp, 0}));
  EXPECT_NE(d.find("Waiting for MIDI: V1 arpeggio"), nullptr);
  EXPECT_EQ(d.find("MIDI learn: move a control"), nullptr) << "V1's header is on screen";
  EXPECT_TRUE(learn.count("callout"));
  ASSERT_TRUE(ports.send("Keys A", {0xB0, 64, 127}));
  d.frames(2);
  EXPECT_EQ(midi_state(d.app()).settings.controllers[0].bindings,
            (std::vector<keys::MidiBinding>{{0, 0, 64, {keys::kind::Arp, 0}}}));
  EXPECT_NE(file_text(cfg.dir() / "midi.txt").find("controller Keys A\ncc 0 64 arp_v1\n"), std::string::npos);
  // The button then switches V1's Arp; its release (value 0) does nothing.
  ASSERT_TRUE(ports.send("Keys A", {0xB0, 64, 127}));
  ASSERT_TRUE(ports.send("Keys A", {0xB0, 64, 0}));
  d.frames(2);
  EXPECT_EQ(h.arp_voices & 1, 1);
  EXPECT_EQ(panel_test_live().arp_mask & 1, 1);
}

TEST(PlayAlongPanelScreenshot, V2sMenuWithAControllerAndAWaitingLearn) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the tests run under xvfb-run)";
  if (!morvane_testing::have_tool("import")) GTEST_SKIP() << "ImageMagick import is not installed";
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  TempConfig cfg;
  testing::ShellApp app("Morvane - Play-along", ImVec2(1400, 900), cfg.dir());
  ASSERT_TRUE(app.error().empty()) << app.error();
  auto frames = [&](int n) { app.frames(n); };
  TestMidiPorts ports(app.app(), {"Keys A", "Keys B 20:0"});
  frames(3);
  MidiState& m = midi_state(app.app());
  m.settings.controllers.at(1).voices = 2;
  m.settings.controllers.at(1).keys[1] = {36, 59};
  headers(app.app()).voice_instr[1] = 0;
  headers(app.app()).arp_voices = 2;
  open_voice_menu(app.app(), 1);
  frames(6);
  ASSERT_TRUE(m.voice_panel.drawn.count("learn")) << "the panel is drawn";
  const std::filesystem::path dir = morvane_testing::picture_dir();
  EXPECT_TRUE(window_testing::screenshot(dir / "playalong_panel.png"));
  // The callout beside the toolbar's Oct box while its learn waits.
  start_midi_learn(app.app(), {keys::kind::Octave, 0});
  frames(6);
  EXPECT_TRUE(m.learn.drawn.count("callout"));
  EXPECT_TRUE(window_testing::screenshot(dir / "midi_learn_callout.png"));
  cancel_midi_learn(app.app());
  frames(1);
  // Preferences > MIDI with the controllers' badges.
  m.voice_menu.reset();
  app->windows.prefs_page = 2;
  m.page.picker_open = true;
  frames(6);
  EXPECT_TRUE(window_testing::screenshot(dir / "midi_page.png"));
  app->windows.prefs_page = 255;
  frames(1);
}

}  // namespace
}  // namespace app
