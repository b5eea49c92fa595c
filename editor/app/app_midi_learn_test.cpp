// MIDI learn on the real App: a right-click on a knob, "Learn MIDI", a controller's knob moved
// (its message sent through the port's own callback), the binding in midi.txt and read back
// after a restart, and the knob then turning the control.
#include "app/app_testing.h"
#include "app/instrument_testing.h"
#include "app/midi_port_testing.h"

#include "app/hosts/header_host.h"
#include "app/hosts/learn_host.h"
#include "app/hosts/midi_host.h"

#include "views/timeline/timeline.h"

#include "deckwork/controls/knob.h"

#include "live/midi_learn.h"

#include <fstream>
#include <sstream>

namespace app {
namespace {

using testing::Driver;
using testing::file_text;
using testing::TempConfig;
using testing::TestMidiPorts;

// The ENVELOPE panel's knob face above its label.
ImVec2 learn_test_knob(const Driver& d, std::string_view label) {
  const auto all = d.find_all(label);
  if (all.empty()) return {};
  const float hl = 5 + deckwork::knob::label_size(46);
  return ImVec2((all[0]->a.x + all[0]->b.x) / 2, (all[0]->a.y + all[0]->b.y) / 2 - hl / 2 - 23);
}

// The learn menu's button with this text, as last drawn; an empty rectangle when none.
ImRect learn_test_item(Driver& d, const std::string& text) {
  const auto& drawn = midi_state(d.app()).learn.drawn;
  auto it = drawn.find(text);
  return it == drawn.end() ? ImRect() : it->second;
}

uint8_t learn_test_attack() { return lib::instrument_record(0)[4] >> 4; }

void learn_test_song() {
  lib::edit_song("Test instruments", [](Song& s) {
    while (s.names.size() < 2) s.add_instrument();
    s.instruments[0][4] = 0x09;  // attack 0, decay 9
  });
}

TEST(AppMidiLearn, AKnobLearnedOntoAttackTurnsItAndTheBindingHoldsAfterARestart) {
  TempConfig cfg;
  const keys::Action attack{keys::kind::EnvAttack, 0};
  {
    Driver d(cfg.dir(), {1920, 1440});
    TestMidiPorts ports(d.app(), {"Test Keys"});
    learn_test_song();
    testing::open_page(d, 0);
    ASSERT_TRUE(ports.is_open("Test Keys")) << "the App opened the port";
    const ImVec2 knob = learn_test_knob(d, "Attack");
    ASSERT_GT(knob.x, 0) << "the Attack knob is on screen";

    // Right-click: the knob's learn menu.
    d.click_at(knob, SDL_BUTTON_RIGHT);
    d.frame();
    const ImRect learn = learn_test_item(d, "Learn MIDI");
    ASSERT_GT(learn.GetWidth(), 0) << "the menu offers Learn MIDI";
    EXPECT_EQ(d.find("Listening to no MIDI input (MIDI, Controller)"), nullptr) << "an input is open";
    d.click_at(learn);
    EXPECT_EQ(d.app().listen.midi_learn_target, attack);
    d.frame();
    EXPECT_NE(d.find("Waiting for MIDI: Envelope Attack"), nullptr) << "the callout names the control";
    EXPECT_NE(d.find(live::kMoveHint), nullptr);
    EXPECT_EQ(d.find("MIDI learn: move a control"), nullptr) << "the control is on screen: no toolbar note";

    // A key does not complete a knob's learn; a controller's knob does.
    ASSERT_TRUE(ports.send("Test Keys", {0x90, 60, 100}));
    d.frames(2);
    ASSERT_TRUE(ports.send("Test Keys", {0x80, 60, 0}));
    d.frames(2);
    EXPECT_EQ(d.app().listen.midi_learn_target, attack) << "still waiting after a key";
    ASSERT_TRUE(ports.send("Test Keys", {0xB1, 21, 64}));
    d.frames(2);
    EXPECT_TRUE(d.app().listen.midi_learn_target.is_none()) << "the knob completed the learn";
    EXPECT_EQ(d.find("Waiting for MIDI: Envelope Attack"), nullptr) << "the callout is gone";
    const auto& cs = midi_state(d.app()).settings.controllers;
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0].bindings, (std::vector<keys::MidiBinding>{{0, 1, 21, attack}}));
    EXPECT_EQ(file_text(cfg.dir() / "midi.txt"),
              "bend_range 2\nstick_vib 136 88\ncontroller Test Keys\ncc 1 21 env_attack\n");
    for (const auto& f : std::filesystem::directory_iterator(cfg.dir()))
      EXPECT_EQ(f.path().string().find(".tmp"), std::string::npos) << "no temporary left: " << f.path();

    // The knob turns the Attack over its range; the change is one step once the knob rests.
    ASSERT_TRUE(ports.send("Test Keys", {0xB1, 21, 127}));
    d.frames(2);
    EXPECT_EQ(learn_test_attack(), 15);
    EXPECT_EQ(lib::instrument_record(0)[4] & 15, 9) << "the decay stays";
    ASSERT_TRUE(ports.send("Test Keys", {0xB1, 21, 5}));
    d.frames(2);
    EXPECT_EQ(learn_test_attack(), 1) << "5 of 127 is nibble 1";
    ASSERT_TRUE(d.frames_until([] { return testing::last_step() == "ADSR (MIDI)"; }, 3000));
    // Another channel's controller 21 is not the learned knob.
    ASSERT_TRUE(ports.send("Test Keys", {0xB0, 21, 127}));
    d.frames(2);
    EXPECT_EQ(learn_test_attack(), 1);

    // Preferences: the Keys page's MIDI column and the MIDI page list the binding.
    d.app().windows.prefs_page = 3;
    d.frames(2);
    EXPECT_NE(d.find("CC 21"), nullptr) << "Envelope Attack's MIDI column";
    d.app().windows.prefs_page = 2;
    d.frames(2);
    EXPECT_NE(d.find("CC 21, channel 2 -> Envelope Attack"), nullptr);
    d.app().windows.prefs_page = 255;
    d.frames(2);

    // The menu now lists the binding on controller 1 with its Forget MIDI.
    d.click_at(knob, SDL_BUTTON_RIGHT);
    d.frame();
    EXPECT_NE(d.find("  on CC 21, channel 2"), nullptr);
    EXPECT_GT(learn_test_item(d, "Forget MIDI").GetWidth(), 0);
  }
  // A restart reads the binding back, and the knob turns the Attack again.
  Driver d(cfg.dir(), {1920, 1440});
  TestMidiPorts ports(d.app(), {"Test Keys"});
  learn_test_song();
  testing::open_page(d, 0);
  const auto& cs = midi_state(d.app()).settings.controllers;
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(cs[0].bindings, (std::vector<keys::MidiBinding>{{0, 1, 21, attack}}));
  ASSERT_TRUE(ports.send("Test Keys", {0xB1, 21, 127}));
  d.frames(2);
  EXPECT_EQ(learn_test_attack(), 15);

  // Forget MIDI removes it, from the settings and from midi.txt.
  d.click_at(learn_test_knob(d, "Attack"), SDL_BUTTON_RIGHT);
  d.frame();
  const ImRect forget = learn_test_item(d, "Forget MIDI");
  ASSERT_GT(forget.GetWidth(), 0);
  d.click_at(forget);
  EXPECT_TRUE(cs[0].bindings.empty());
  EXPECT_EQ(file_text(cfg.dir() / "midi.txt"), "bend_range 2\nstick_vib 136 88\n");
  ASSERT_TRUE(ports.send("Test Keys", {0xB1, 21, 0}));
  d.frames(2);
  EXPECT_EQ(learn_test_attack(), 15) << "the knob is no longer bound";
}

TEST(AppMidiLearn, AButtonsLearnHoldsKeysBackAndEscOrAnotherLearnEndsTheWait) {
  TempConfig cfg;
  Driver d(cfg.dir());
  TestMidiPorts ports(d.app(), {"Test Keys"});
  d.frames(3);
  const keys::Action oct_up{keys::kind::OctUp, 0}, loop{keys::kind::Loop, 0}, stop{keys::kind::Stop, 0};
  start_midi_learn(d.app(), loop);
  d.frames(2);
  EXPECT_NE(d.find("Waiting for MIDI: Loop"), nullptr);
  EXPECT_NE(d.find(live::kPressHint), nullptr);
  {
    std::lock_guard<std::mutex> g(live::shared().lock);
    EXPECT_TRUE(live::shared().state.hold_back) << "keys are held back while a button's learn waits";
  }
  // Learning Stop moves the wait; Esc ends it.
  start_midi_learn(d.app(), stop);
  d.frame();
  EXPECT_EQ(d.app().listen.midi_learn_target, stop);
  d.key(SDLK_ESCAPE);
  EXPECT_TRUE(d.app().listen.midi_learn_target.is_none());
  {
    std::lock_guard<std::mutex> g(live::shared().lock);
    EXPECT_FALSE(live::shared().state.hold_back);
  }
  // A key completes a button's learn, and the key does not sound meanwhile.
  live::ControllerSettings& c = midi_state(d.app()).settings.controllers.at(0);
  c.bindings = {{0, 0, 7, {keys::kind::Play, 0}}};
  start_midi_learn(d.app(), oct_up);
  d.frame();
  ASSERT_TRUE(ports.send("Test Keys", {0x90, 60, 100}));
  {
    std::lock_guard<std::mutex> g(live::shared().lock);
    EXPECT_TRUE(live::shared().state.held.empty()) << "the key that completes the learn does not sound";
  }
  d.frames(2);
  EXPECT_TRUE(d.app().listen.midi_learn_target.is_none());
  EXPECT_EQ(c.bindings, (std::vector<keys::MidiBinding>{{0, 0, 7, {keys::kind::Play, 0}}, {1, 0, 60, oct_up}}));
  ASSERT_TRUE(ports.send("Test Keys", {0x80, 60, 0}));
  // The toolbar's note stands in for a waiting control that is not on screen, and the callout
  // points at it.
  start_midi_learn(d.app(), {keys::kind::ClipFollow, 0});
  d.frames(3);
  EXPECT_NE(d.find("MIDI learn: move a control"), nullptr);
  EXPECT_TRUE(midi_state(d.app()).learn.drawn.count("callout"));
  cancel_midi_learn(d.app());
  d.frame();
}

// A voice's R button as the timeline laid it out.
ImRect learn_test_r_button(Driver& d, std::size_t v) {
  timeline::TimelineState& s = *d.app().timeline;
  const auto rects = s.lane.button_rects(s.timeline_rect, s.lane_rows);
  for (std::size_t i = 0; i < s.rows.size() && i < rects.size(); ++i)
    if (s.rows[i].kind == 1 && s.rows[i].id == v && rects[i]) return rects[i]->r;
  return {};
}

TEST(AppMidiLearn, AKeyLearnedOntoAVoicesRArmsThatVoice) {
  TempConfig cfg;
  Driver d(cfg.dir());
  TestMidiPorts ports(d.app(), {"Test Keys"});
  d.frames(3);
  const ImRect r = learn_test_r_button(d, 1);
  ASSERT_GT(r.GetWidth(), 0) << "V2's R is on screen";
  d.click_at(r.GetCenter(), SDL_BUTTON_RIGHT);
  d.frame();
  const ImRect learn = learn_test_item(d, "Learn MIDI");
  ASSERT_GT(learn.GetWidth(), 0) << "R's menu offers Learn MIDI";
  d.click_at(learn);
  d.frames(2);
  const keys::Action rec_arm_v2{keys::kind::RecArm, 1};
  EXPECT_EQ(d.app().listen.midi_learn_target, rec_arm_v2);
  EXPECT_NE(d.find("Waiting for MIDI: V2 record-arm"), nullptr);
  EXPECT_EQ(d.find("MIDI learn: move a control"), nullptr) << "the callout points at V2's R, not the toolbar";
  EXPECT_EQ(headers(d.app()).record_armed, 0);
  ASSERT_TRUE(ports.send("Test Keys", {0x90, 36, 100}));
  ASSERT_TRUE(ports.send("Test Keys", {0x80, 36, 0}));
  d.frames(2);
  EXPECT_EQ(midi_state(d.app()).settings.controllers.at(0).bindings,
            (std::vector<keys::MidiBinding>{{1, 0, 36, rec_arm_v2}}));
  EXPECT_EQ(headers(d.app()).record_armed, 0) << "the learning key armed nothing";
  // The key now flips V2's R; its release does nothing.
  ASSERT_TRUE(ports.send("Test Keys", {0x90, 36, 100}));
  ASSERT_TRUE(ports.send("Test Keys", {0x80, 36, 0}));
  d.frames(2);
  EXPECT_EQ(headers(d.app()).record_armed, 2);
  ASSERT_TRUE(ports.send("Test Keys", {0x90, 36, 100}));
  d.frames(2);
  EXPECT_EQ(headers(d.app()).record_armed, 0);
}

TEST(AppMidiLearn, TheTransportsLoopLearnsAControlChangeWhichThenSwitchesLoop) {
  TempConfig cfg;
  Driver d(cfg.dir());
  TestMidiPorts ports(d.app(), {"Test Keys"});
  d.frames(3);
  const keys::Action loop{keys::kind::Loop, 0};
  // Where the Loop button is: the control a waiting learn reports.
  start_midi_learn(d.app(), loop);
  d.frame();
  const std::optional<ImRect> button = midi_state(d.app()).learn.control;
  ASSERT_TRUE(button) << "the Loop button reports itself while its learn waits";
  // Its menu offers to cancel the wait, then to learn again.
  d.click_at(button->GetCenter(), SDL_BUTTON_RIGHT);
  d.frame();
  const ImRect cancel = learn_test_item(d, "Waiting for MIDI... (cancel)");
  ASSERT_GT(cancel.GetWidth(), 0);
  d.click_at(cancel);
  EXPECT_TRUE(d.app().listen.midi_learn_target.is_none());
  d.click_at(button->GetCenter(), SDL_BUTTON_RIGHT);
  d.frame();
  const ImRect learn = learn_test_item(d, "Learn MIDI");
  ASSERT_GT(learn.GetWidth(), 0);
  d.click_at(learn);
  EXPECT_EQ(d.app().listen.midi_learn_target, loop);
  const bool was = lib::loop_on();
  ASSERT_TRUE(ports.send("Test Keys", {0xB0, 30, 0}));  // any value completes the learn
  d.frames(2);
  EXPECT_EQ(midi_state(d.app()).settings.controllers.at(0).bindings, (std::vector<keys::MidiBinding>{{0, 0, 30, loop}}));
  EXPECT_EQ(lib::loop_on(), was) << "learning ran nothing";
  ASSERT_TRUE(ports.send("Test Keys", {0xB0, 30, 127}));
  ASSERT_TRUE(ports.send("Test Keys", {0xB0, 30, 0}));
  d.frames(2);
  EXPECT_NE(lib::loop_on(), was) << "the button switched Loop; its release did nothing";
  lib::set_loop(false);
}

}  // namespace
}  // namespace app
