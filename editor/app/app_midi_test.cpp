// Playing in from a MIDI keyboard on the real App: a JACK server of the test's own (its dummy
// backend) and a JACK client whose MIDI output port Morvane's input listens to; the notes are
// read back from the chip's registers on the engine's clock, the settings from midi.txt after a
// restart. Skipped, saying why, only where jackd cannot start.
#include "app/app_testing.h"
#include "app/hosts/midi_host.h"
#include "app/instrument_testing.h"

#include "deckwork/controls/knob.h"

#include "app/app_midi_jack_testing.h"
#include "app/midi_port_testing.h"
#include "live/live_state.h"
#include "midi/jack_midi_testing.h"

#include "sidcore/engine/callback.h"
#include "sidcore/store/view_readouts.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace app {
namespace {

using namespace std::chrono_literals;
using testing::Driver;
using testing::file_text;
using testing::TempConfig;

// The engine's own clock renders 1536 frames at 48 kHz a buffer; the server's period is 256.
constexpr auto kMidiEngineBuffer = std::chrono::microseconds(1536 * 1'000'000 / 48'000);
constexpr auto kMidiJackPeriod = std::chrono::microseconds(256 * 1'000'000 / 48'000);

// The frequency register value the chip's documentation gives for a note (1 = C-0, equal
// temperament on A-4 = 440 Hz, PAL clock 985248 Hz).
double midi_test_freq_reg(int note) {
  return 440.0 * std::pow(2.0, (note - 58) / 12.0) * 16777216.0 / 985248.0;
}
uint16_t midi_test_voice_freq(const std::array<uint8_t, 25>& r, int v) {
  return uint16_t(r[7 * v] | (r[7 * v + 1] << 8));
}
bool midi_test_gate(const std::array<uint8_t, 25>& r, int v) { return r[7 * v + 4] & 1; }

// How long the registers took to satisfy `ok`, without a frame of the App meanwhile; none.
std::optional<std::chrono::microseconds> midi_test_regs_within(
    const std::function<bool(const std::array<uint8_t, 25>&)>& ok, std::chrono::milliseconds limit = 1000ms) {
  const auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - t0 < limit) {
    if (ok(lib::sid_registers_now()))
      return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    std::this_thread::sleep_for(1ms);
  }
  return std::nullopt;
}


class AppMidi : public testing::JackMidiAppTest {
 protected:
  // The note the play-along voice sounds for a MIDI key: max(key + 12 O, 60) - 59 at the octave.
  static int sounded_note(const App& a, int key) { return std::max(key + 12 * a.transport.entry_octave, 60) - 59; }

  // A key down and up again from the sender, each within a buffer of the engine (and the server's
  // period the message waits for), with no frame of the App in between.
  void key_sounds_and_releases(Driver& d, midi_testing::MidiSender& keys, std::vector<uint8_t> off) {
    ASSERT_TRUE(midi_test_regs_within([](auto& r) { return !midi_test_gate(r, 0); }, 2000ms)) << "V1 gated before";
    const auto bound = 2 * kMidiEngineBuffer + 2 * kMidiJackPeriod + 30ms;
    keys.send({0x90, 60, 100});
    const auto struck = midi_test_regs_within([](auto& r) { return midi_test_gate(r, 0); });
    ASSERT_TRUE(struck) << "no gate on V1";
    EXPECT_LE(*struck, bound);
    const auto r = lib::sid_registers_now();
    EXPECT_NEAR(midi_test_voice_freq(r, 0), midi_test_freq_reg(sounded_note(d.app(), 60)), 3.0);
    EXPECT_FALSE(midi_test_gate(r, 1));
    EXPECT_FALSE(midi_test_gate(r, 2));
    keys.send(std::move(off));
    const auto released = midi_test_regs_within([](auto& r) { return !midi_test_gate(r, 0); });
    ASSERT_TRUE(released) << "V1 still gated after the key went up";
    EXPECT_LE(*released, bound);
  }

};

TEST_F(AppMidi, NoteOnStrikesThePlayAlongVoiceWithinABufferAndNoteOffReleasesIt) {
  TempConfig cfg;
  midi_testing::MidiSender keys("keys");
  ASSERT_TRUE(keys.ok());
  Driver d(cfg.dir());
  ASSERT_TRUE(d.frames_until([&] { return testing::midi_port_open(d.app(), "keys:out"); })) << "the port was not opened";
  d.frames_for(300);  // the play-along voices handed to the keys, their instrument prepared
  // Note Off, then a Note On of velocity 0, which is the same.
  for (std::vector<uint8_t> off : {std::vector<uint8_t>{0x80, 60, 64}, std::vector<uint8_t>{0x90, 60, 0}}) {
    SCOPED_TRACE(int(off[0]));
    key_sounds_and_releases(d, keys, off);
    d.frames_for(100);
  }
  // While the song plays, a keyboard doing nothing takes no voice from it.
  EXPECT_EQ(engine::CALLBACK_REQUESTS.keys_voices.load(), 1) << "V1 is the keys' while the song stands";
  d.app().play_pause();
  ASSERT_TRUE(d.frames_until([] { return lib::transport_state() == lib::PlayState::playing; }));
  d.frames(2);
  EXPECT_EQ(engine::CALLBACK_REQUESTS.keys_voices.load(), 0) << "the song's V1 plays";
  lib::stop();
  ASSERT_TRUE(d.frames_until([] { return lib::transport_state() == lib::PlayState::stopped; }));
  d.frames_for(200);
  // Messages the play-along ignores, and short ones, change nothing and break nothing.
  for (std::vector<uint8_t> m : {std::vector<uint8_t>{0xB0, 7}, {0xA0, 60, 3}, {0xC0, 5}, {0xF8}, {0x3C, 0x40}})
    keys.send(m);
  d.frames_for(150);
  EXPECT_FALSE(midi_test_gate(lib::sid_registers_now(), 0));

  // The MIDI page of Preferences lists the port.
  d.key(SDLK_p, KMOD_LCTRL);
  ASSERT_NE(d.app().windows.prefs_page, 255) << "Preferences open";
  ASSERT_TRUE(d.click_leftmost("MIDI"));
  d.frame();
  EXPECT_EQ(d.app().windows.prefs_page, 2);
  EXPECT_NE(d.find("keys:out"), nullptr) << "the picker shows the port";
  EXPECT_NE(d.find("Keys play notes"), nullptr);
  EXPECT_NE(d.find(pages::kNoBindings), nullptr);
  // Keys play notes switched off while a key is held: the note stops, and midi.txt says so.
  keys.send({0x90, 60, 100});
  ASSERT_TRUE(d.frames_until([] { return midi_test_gate(lib::sid_registers_now(), 0); })) << "the key did not sound";
  ASSERT_TRUE(d.app().midi->page.drawn.count("notes"));
  d.click_at(d.app().midi->page.drawn.at("notes"));
  EXPECT_FALSE(d.app().midi->settings.controllers[0].notes);
  EXPECT_TRUE(midi_test_regs_within([](auto& r) { return !midi_test_gate(r, 0); })) << "the held key still sounds";
  EXPECT_EQ(file_text(cfg.dir() / "midi.txt"), "bend_range 2\nstick_vib 136 88\ncontroller keys:out\nnotes off\n");
  keys.send({0x80, 60, 0});
  keys.send({0x90, 62, 100});  // with its keys off, a key plays nothing
  d.frames_for(200);
  EXPECT_FALSE(midi_test_gate(lib::sid_registers_now(), 0));
  keys.send({0x80, 62, 0});
  d.click_at(d.app().midi->page.drawn.at("notes"));
  EXPECT_TRUE(d.app().midi->settings.controllers[0].notes);
  EXPECT_EQ(file_text(cfg.dir() / "midi.txt"), "bend_range 2\nstick_vib 136 88\n") << "back at its defaults";
  d.app().windows.prefs_page = 255;
  d.frame();
}

TEST_F(AppMidi, AllNotesOffAndAllSoundOffReleaseTheKeysHeldOnTheirChannel) {
  TempConfig cfg;
  midi_testing::MidiSender keys("keys");
  ASSERT_TRUE(keys.ok());
  Driver d(cfg.dir());
  ASSERT_TRUE(d.frames_until([&] { return testing::midi_port_open(d.app(), "keys:out"); }))
      << "the port was not opened";
  d.frames_for(300);
  const auto gate = [] { return midi_test_gate(lib::sid_registers_now(), 0); };
  const auto midi_held = [] {
    std::lock_guard<std::mutex> g(live::shared().lock);
    return live::shared().state.held.size();
  };
  struct Case {
    const char* what;
    uint8_t controller;
  } cases[] = {{"All Notes Off", 123}, {"All Sound Off", 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A key held on channel 2 (its note-off never comes): the same message on channel 1 leaves it.
    keys.send({0x91, 60, 100});
    ASSERT_TRUE(d.frames_until(gate)) << "the key did not sound";
    keys.send({0xB0, c.controller, 0});
    d.frames_for(150);
    EXPECT_TRUE(gate()) << "another channel's message let the key go";
    EXPECT_EQ(midi_held(), 1u);
    // On its own channel it goes up: the voice releases as with a note-off.
    keys.send({0xB1, c.controller, 0});
    EXPECT_TRUE(d.frames_until([&] { return !gate(); }, 1000)) << "V1 still sounds";
    EXPECT_EQ(midi_held(), 0u);
    d.frames_for(100);
  }
}

TEST_F(AppMidi, MidiTxtSkipsWhatItCannotReadAndTheListenChoiceHoldsAfterARestart) {
  TempConfig cfg;
  const std::filesystem::path txt = cfg.dir() / "midi.txt";
  {
    std::ofstream out(txt, std::ios::binary);
    out << "bend_range 99\r\n"
           "nonsense here\n"
           "listen off\n"               // before any controller: no one's
           "controller keys:out\n"
           "listen off\n"
           "keys 2 60 40\n"             // low above high
           "keys 4 0 10\n"              // no voice 4
           "keys 2 40 60\n"
           "cc 0 7 no_such_action\n"
           "stick_vib -1 3\n";
  }
  midi_testing::MidiSender keys("keys");
  ASSERT_TRUE(keys.ok());
  {
    Driver d(cfg.dir());
    d.frames(3);
    ASSERT_TRUE(d.app().midi);
    const live::MidiSettings& s = d.app().midi->settings;
    EXPECT_EQ(s.bend_range, 24);
    EXPECT_EQ(d.app().transport.piano.bend_range, 24) << "the wheel bends by the file's range";
    ASSERT_EQ(s.controllers.size(), 1u);
    EXPECT_FALSE(s.controllers[0].listen);
    EXPECT_EQ(s.controllers[0].keys[1], (std::pair<uint8_t, uint8_t>{40, 60}));
    EXPECT_EQ(s.controllers[0].keys[0], (std::pair<uint8_t, uint8_t>{0, 127}));
    EXPECT_TRUE(s.controllers[0].bindings.empty());
    d.frames_for(1200);  // a second look at the ports
    EXPECT_FALSE(testing::midi_port_open(d.app(), "keys:out")) << "Listen off leaves the port closed";

    // Preferences > MIDI: the controller shows as off; its Listen switch opens it at once.
    d.key(SDLK_p, KMOD_LCTRL);
    ASSERT_TRUE(d.click_leftmost("MIDI"));
    d.frame();
    EXPECT_NE(d.find("keys:out (off)"), nullptr);
    ASSERT_TRUE(d.app().midi->page.drawn.count("listen"));
    d.click_at(d.app().midi->page.drawn.at("listen"));
    EXPECT_TRUE(d.app().midi->settings.controllers[0].listen);
    EXPECT_TRUE(testing::midi_port_open(d.app(), "keys:out"));
    d.frame();
    EXPECT_NE(d.find("keys:out"), nullptr);
    EXPECT_EQ(file_text(txt), "bend_range 24\nstick_vib 136 88\ncontroller keys:out\nkeys 2 40 60\n");
    d.app().windows.prefs_page = 255;
    d.frame();
  }
  // After a restart the choice holds: the port opens and its keys play.
  Driver d(cfg.dir());
  ASSERT_TRUE(d.frames_until([&] { return testing::midi_port_open(d.app(), "keys:out"); })) << "not opened after the restart";
  EXPECT_TRUE(d.app().midi->settings.controllers[0].listen);
  d.frames_for(300);
  key_sounds_and_releases(d, keys, {0x80, 60, 0});
}

TEST_F(AppMidi, APortThatGoesAwaySaysSoAndOpensAgainWhenItReturns) {
  TempConfig cfg;
  auto keys = std::make_unique<midi_testing::MidiSender>("keys");
  ASSERT_TRUE(keys->ok());
  Driver d(cfg.dir());
  ASSERT_TRUE(d.frames_until([&] { return testing::midi_port_open(d.app(), "keys:out"); }));
  keys->send({0x90, 62, 90});  // a key held when the keyboard goes
  ASSERT_TRUE(d.frames_until([&] { return midi_test_gate(lib::sid_registers_now(), 0); }));
  keys.reset();
  const std::string said = "MIDI input keys:out went away; it opens again when it comes back";
  ASSERT_TRUE(d.frames_until([&] {
    const auto& m = d.app().status.message();
    return m && m->text == said;
  })) << "no status line";
  EXPECT_FALSE(testing::midi_port_open(d.app(), "keys:out"));
  EXPECT_TRUE(midi_test_regs_within([](auto& r) { return !midi_test_gate(r, 0); }))
      << "the held key was let go with its port";
  ASSERT_EQ(d.app().midi->settings.controllers.size(), 1u) << "the controller keeps its record";
  d.key(SDLK_p, KMOD_LCTRL);
  ASSERT_TRUE(d.click_leftmost("MIDI"));
  d.frame();
  EXPECT_NE(d.find("keys:out (not plugged in)"), nullptr);
  d.app().windows.prefs_page = 255;
  d.frame();

  midi_testing::MidiSender back("keys");
  ASSERT_TRUE(back.ok());
  ASSERT_TRUE(d.frames_until([&] { return testing::midi_port_open(d.app(), "keys:out"); })) << "not opened again";
  EXPECT_FALSE(d.app().status.message() && d.app().status.message()->text == said) << "the line went with it";
  EXPECT_EQ(d.app().midi->settings.controllers.size(), 1u) << "the same controller took its port back";
  d.frames_for(300);
  key_sounds_and_releases(d, back, {0x80, 60, 0});
}

TEST_F(AppMidi, ThePitchWheelBendsTheSoundingVoiceByTheBendRange) {
  TempConfig cfg;
  midi_testing::MidiSender keys("keys");
  ASSERT_TRUE(keys.ok());
  Driver d(cfg.dir());
  ASSERT_TRUE(d.frames_until([&] { return testing::midi_port_open(d.app(), "keys:out"); }));
  d.frames_for(300);
  const int note = sounded_note(d.app(), 60);
  keys.send({0x90, 60, 100});
  ASSERT_TRUE(midi_test_regs_within([](auto& r) { return midi_test_gate(r, 0); }));
  // Fully up is 8191/8192 of the range (2 semitones); the centre is the note itself.
  const double up = midi_test_freq_reg(note) * std::pow(2.0, 2.0 * 8191.0 / 8192.0 / 12.0);
  keys.send({0xE0, 0x7F, 0x7F});
  EXPECT_TRUE(midi_test_regs_within([&](auto& r) { return std::abs(midi_test_voice_freq(r, 0) - up) < up * 0.003; }))
      << midi_test_voice_freq(lib::sid_registers_now(), 0) << " for " << up;
  keys.send({0xE0, 0x00, 0x40});
  const double centre = midi_test_freq_reg(note);
  EXPECT_TRUE(midi_test_regs_within([&](auto& r) { return std::abs(midi_test_voice_freq(r, 0) - centre) < 3.0; }))
      << midi_test_voice_freq(lib::sid_registers_now(), 0) << " for " << centre;
  keys.send({0x80, 60, 0});
  EXPECT_TRUE(midi_test_regs_within([](auto& r) { return !midi_test_gate(r, 0); }));
}

TEST_F(AppMidi, AKnobLearnedInMidiTxtTurnsTheAttackAndTheModWheelTheStick) {
  TempConfig cfg;
  {
    std::ofstream out(cfg.dir() / "midi.txt", std::ios::binary);
    out << "cc 0 74 env_attack\n";  // any controller's
  }
  midi_testing::MidiSender keys("keys");
  ASSERT_TRUE(keys.ok());
  Driver d(cfg.dir());
  ASSERT_TRUE(d.frames_until([&] { return testing::midi_port_open(d.app(), "keys:out"); }));
  d.app().transport.entry_instrument = 0;
  const std::size_t steps = testing::history().size();
  keys.send({0xB0, 74, 127});
  ASSERT_TRUE(d.frames_until([] { return (testing::song_now().instruments[0][4] >> 4) == 15; })) << "attack not 15";
  keys.send({0xB0, 74, 5});
  ASSERT_TRUE(d.frames_until([] { return (testing::song_now().instruments[0][4] >> 4) == 1; })) << "attack not 1";
  ASSERT_TRUE(d.frames_until([&] { return testing::history().size() == steps + 1; }));
  EXPECT_EQ(testing::history().back(), "ADSR (MIDI)");
  keys.send({0xB1, 74, 127});  // another channel: not the learned control
  d.frames_for(200);
  EXPECT_EQ(testing::song_now().instruments[0][4] >> 4, 1);
  keys.send({0xB0, 1, 100});
  ASSERT_TRUE(d.frames_until([] { return lib::CONTROL.stick_on.load() != 0; })) << "the stick did not switch on";
  keys.send({0xB0, 1, 0});
  ASSERT_TRUE(d.frames_until([] { return lib::CONTROL.stick_on.load() == 0; }));
}

// Quick sweeps of a learned knob, one message every 10 ms and then all in one period of the
// server: once the last message has come in, the next two frames take it, and the sweeps are one
// undo step.
TEST_F(AppMidi, AKnobSweptQuicklyTakesTheLastValueAtOnceAndIsOneUndoStep) {
  TempConfig cfg;
  {
    std::ofstream out(cfg.dir() / "midi.txt", std::ios::binary);
    out << "cc 1 21 env_attack\n";
  }
  midi_testing::MidiSender keys("keys");
  ASSERT_TRUE(keys.ok());
  Driver d(cfg.dir());
  ASSERT_TRUE(d.frames_until([&] { return testing::midi_port_open(d.app(), "keys:out"); }));
  d.app().transport.entry_instrument = 0;
  lib::edit_song("Attack 0", [](Song& s) { s.instruments[0][4] = 0x09; });
  const std::size_t steps = testing::history().size();
  const auto attack = [] { return testing::song_now().instruments[0][4] >> 4; };
  for (int v = 0; v <= 124; v += 4) {
    keys.send({0xB1, 21, uint8_t(v)});
    d.frames_for(10);
  }
  EXPECT_EQ(testing::history().size(), steps) << "still turning: no step yet";
  // The last value: waiting in the queue, then taken by the next frames.
  live::MidiQueue& q = *midi_state(d.app()).queue;
  const auto queued = [&q](uint8_t last) {
    std::lock_guard<std::mutex> g(q.lock);
    return !q.events.empty() && q.events.back().data2 == last;
  };
  keys.send({0xB1, 21, 127});
  ASSERT_TRUE(midi_testing::wait_until([&] { return queued(127); }, 2000ms))
      << "the last message did not come in";
  d.frames(2);
  EXPECT_EQ(attack(), 15);
  // The knob turned back down faster still: the whole sweep in one period of the server.
  for (int v = 123; v >= 3; v -= 4) keys.send({0xB1, 21, uint8_t(v)});
  keys.send({0xB1, 21, 0});
  ASSERT_TRUE(midi_testing::wait_until([&] { return queued(0); }, 2000ms))
      << "the last message did not come in";
  d.frames(2);
  EXPECT_EQ(attack(), 0);
  EXPECT_EQ(testing::song_now().instruments[0][4] & 15, 9) << "the decay stays";
  ASSERT_TRUE(d.frames_until([&] { return testing::history().size() > steps; }, 2000));
  d.frames_for(700);
  ASSERT_EQ(testing::history().size(), steps + 1);
  EXPECT_EQ(testing::history().back(), "ADSR (MIDI)");
}

// The ENVELOPE panel's knob face above its label; none when the label was not painted.
std::optional<ImVec2> jack_learn_knob(const Driver& d, std::string_view label) {
  const auto all = d.find_all(label);
  if (all.empty()) return std::nullopt;
  const float hl = 5 + deckwork::knob::label_size(46);
  return ImVec2((all[0]->a.x + all[0]->b.x) / 2, (all[0]->a.y + all[0]->b.y) / 2 - hl / 2 - 23);
}

uint8_t jack_learn_attack() { return testing::song_now().instruments[0][4] >> 4; }

TEST_F(AppMidi, ACcLearnedOntoTheAttackKnobFromAJackPortTurnsItAndHoldsInMidiTxtAfterARestart) {
  TempConfig cfg;
  midi_testing::MidiSender keys("keys");
  ASSERT_TRUE(keys.ok());
  const keys::Action attack{keys::kind::EnvAttack, 0};
  {
    Driver d(cfg.dir(), {1920, 1440});
    ASSERT_TRUE(d.frames_until([&] { return testing::midi_port_open(d.app(), "keys:out"); })) << "the port was not opened";
    lib::edit_song("Test instruments", [](Song& s) {
      while (s.names.size() < 2) s.add_instrument();
      s.instruments[0][4] = 0x09;  // attack 0, decay 9
    });
    testing::open_page(d, 0);
    const auto knob = jack_learn_knob(d, "Attack");
    ASSERT_TRUE(knob) << "the Attack knob is on screen";
    d.click_at(*knob, SDL_BUTTON_RIGHT);
    d.frame();
    const auto& drawn = midi_state(d.app()).learn.drawn;
    ASSERT_TRUE(drawn.count("Learn MIDI")) << "the knob's menu offers Learn MIDI";
    d.click_at(drawn.at("Learn MIDI"));
    ASSERT_EQ(d.app().listen.midi_learn_target, attack);
    // CC 74 on channel 1 from the keyboard's port completes the learn.
    keys.send({0xB0, 74, 64});
    ASSERT_TRUE(d.frames_until([&] { return d.app().listen.midi_learn_target.is_none(); })) << "the learn still waits";
    const auto& cs = midi_state(d.app()).settings.controllers;
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0].bindings, (std::vector<keys::MidiBinding>{{0, 0, 74, attack}}));
    EXPECT_EQ(file_text(cfg.dir() / "midi.txt"),
              "bend_range 2\nstick_vib 136 88\ncontroller keys:out\ncc 0 74 env_attack\n");
    // The knob's values turn the Attack over its range (0-127 onto 0-15).
    keys.send({0xB0, 74, 127});
    ASSERT_TRUE(d.frames_until([] { return jack_learn_attack() == 15; })) << "attack not 15";
    keys.send({0xB0, 74, 5});
    ASSERT_TRUE(d.frames_until([] { return jack_learn_attack() == 1; })) << "attack not 1";
    EXPECT_EQ(testing::song_now().instruments[0][4] & 15, 9) << "the decay stays";
    ASSERT_TRUE(d.frames_until([] { return testing::last_step() == "ADSR (MIDI)"; }));
  }
  // After a restart the binding is read back from midi.txt and the knob turns the Attack again.
  Driver d(cfg.dir(), {1920, 1440});
  ASSERT_TRUE(d.frames_until([&] { return testing::midi_port_open(d.app(), "keys:out"); })) << "not opened after the restart";
  const auto& cs = midi_state(d.app()).settings.controllers;
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(cs[0].bindings, (std::vector<keys::MidiBinding>{{0, 0, 74, attack}}));
  lib::edit_song("Attack 0", [](Song& s) { s.instruments[0][4] = 0x09; });
  d.app().transport.entry_instrument = 0;
  keys.send({0xB0, 74, 127});
  ASSERT_TRUE(d.frames_until([] { return jack_learn_attack() == 15; })) << "the binding did not hold";
}

}  // namespace
}  // namespace app

namespace app {
namespace {

using testing::Driver;

uint8_t knob_test_vib(int which) { return testing::song_now().instr_vibrato[0][which]; }
uint8_t knob_test_record(int byte) { return testing::song_now().instruments[0][byte]; }
void knob_test_set_vib(std::array<uint8_t, 3> v) {
  lib::set_song_quietly([v](Song& s) { s.instr_vibrato[0] = v; });
}

// The knobs on the toolbar's instrument (0) by the rules of each control's range.
TEST(AppMidiKnobs, EachControlTakesTheValueInItsOwnRange) {
  Driver d;
  d.frames(2);
  App& a = d.app();
  a.transport.entry_instrument = 0;
  struct Case {
    const char* what;
    std::array<uint8_t, 3> start;
    uint8_t kind, value;
    int which;  // vibrato byte
    uint8_t want;
  } vib[] = {
      {"Rate 0", {20, 40, 0}, keys::kind::VibRate, 0, 0, 2},
      {"Rate 64", {20, 40, 0}, keys::kind::VibRate, 64, 0, 65},
      {"Rate 127", {20, 40, 0}, keys::kind::VibRate, 127, 0, 127},
      {"Rate 64, Depth follows the note", {0x80 | 20, 40, 0}, keys::kind::VibRate, 64, 0, 0x80 | 65},
      {"Depth 127", {20, 40, 0}, keys::kind::VibDepth, 127, 1, 255},
      {"Depth 1", {20, 40, 0}, keys::kind::VibDepth, 1, 1, 2},
      {"Depth 127 following", {0x80 | 20, 40, 0}, keys::kind::VibDepth, 127, 1, 127},
      {"Depth 1 following", {0x80 | 20, 40, 0}, keys::kind::VibDepth, 1, 1, 1},
      {"Delay 90", {20, 40, 0}, keys::kind::VibDelay, 90, 2, 90},
  };
  for (const Case& c : vib) {
    SCOPED_TRACE(c.what);
    knob_test_set_vib(c.start);
    apply_midi_knobs(a, c.kind, 0, c.value, a.frame_time);
    EXPECT_EQ(knob_test_vib(c.which), c.want);
  }
  struct Env {
    uint8_t kind, value;
    int byte, shift;
    uint8_t want;
  } env[] = {
      {keys::kind::EnvAttack, 4, 4, 4, 0}, {keys::kind::EnvAttack, 5, 4, 4, 1}, {keys::kind::EnvAttack, 127, 4, 4, 15},
      {keys::kind::EnvDecay, 64, 4, 0, 8}, {keys::kind::EnvSustain, 127, 5, 4, 15}, {keys::kind::EnvRelease, 0, 5, 0, 0},
  };
  for (const Env& c : env) {
    SCOPED_TRACE(::testing::Message() << int(c.kind) << " at " << int(c.value));
    const uint8_t other = uint8_t(knob_test_record(c.byte) & (c.shift ? 0x0F : 0xF0));
    apply_midi_knobs(a, c.kind, 0, c.value, a.frame_time);
    EXPECT_EQ((knob_test_record(c.byte) >> c.shift) & 15, c.want);
    EXPECT_EQ(knob_test_record(c.byte) & (c.shift ? 0x0F : 0xF0), other) << "the other nibble stays";
  }
  for (auto [value, want] : {std::pair<uint8_t, uint8_t>{9, 0}, {10, 1}, {127, 7}}) {
    apply_midi_knobs(a, keys::kind::Octave, 0, value, a.frame_time);
    EXPECT_EQ(a.transport.entry_octave, want) << int(value);
  }
  const unsigned last = unsigned(std::min<std::size_t>(testing::song_now().names.size() - 1, 63));
  apply_midi_knobs(a, keys::kind::Instr, 0, 127, a.frame_time);
  EXPECT_EQ(a.transport.entry_instrument, last);
  EXPECT_EQ(a.transport.open_instrument, last) << "the Instrument tab follows";
  apply_midi_knobs(a, keys::kind::Instr, 0, 0, a.frame_time);
  EXPECT_EQ(a.transport.entry_instrument, 0);
  a.transport.entry_octave = 3;
  d.frames_for(600);  // the pending step goes into the history before the next test
}

TEST(AppMidiKnobs, TurnsBecomeOneUndoStepOnceTheKnobIsStill) {
  Driver d;
  d.frames(2);
  App& a = d.app();
  a.transport.entry_instrument = 0;
  knob_test_set_vib({20, 40, 0});
  const std::size_t steps = testing::history().size();
  apply_midi_knobs(a, keys::kind::EnvAttack, 0, 127, a.frame_time);
  apply_midi_knobs(a, keys::kind::EnvAttack, 0, 120, a.frame_time);  // the same nibble: nothing
  d.frame();
  EXPECT_EQ(testing::history().size(), steps) << "still turning";
  // The Depth knob within half a second: the ADSR change is recorded at its first turn.
  apply_midi_knobs(a, keys::kind::VibDepth, 0, 127, a.frame_time);
  ASSERT_EQ(testing::history().size(), steps + 1);
  EXPECT_EQ(testing::history().back(), "ADSR (MIDI)");
  apply_midi_knobs(a, keys::kind::VibDepth, 0, 100, a.frame_time);
  d.frames_for(200);
  EXPECT_EQ(testing::history().size(), steps + 1);
  d.frames_for(500);
  ASSERT_EQ(testing::history().size(), steps + 2);
  EXPECT_EQ(testing::history().back(), "Vibrato (MIDI)");
}

TEST(AppMidiKnobs, TheModWheelSwitchesTheStickOnAtFourAndOffBelowTwo) {
  Driver d;
  d.frame();
  const bool before = lib::CONTROL.stick_on.load() != 0;
  ASSERT_FALSE(before);
  const std::pair<uint8_t, bool> moves[] = {{0, false}, {3, false}, {4, true}, {2, true}, {1, false}, {0, false}};
  for (auto [value, on] : moves) {
    set_vibrato_stick(d.app(), value);
    EXPECT_EQ(lib::CONTROL.stick_on.load() != 0, on) << int(value);
    EXPECT_EQ(d.app().transport.piano.stick, value);
  }
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// The MIDI page with no MIDI input at all (no JACK server under the name asked for, and no
// sequencer device here): its global rows still work and are written at once.
TEST(AppMidiPage, WithNoInputItSaysSoAndItsSettingsAreWrittenAtOnce) {
  const char* was = std::getenv("JACK_DEFAULT_SERVER");
  const std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
  setenv("JACK_DEFAULT_SERVER", ("morvane-none-" + std::to_string(getpid())).c_str(), 1);
  {
    testing::TempConfig cfg;
    testing::Driver d(cfg.dir());
    d.frame();
    d.key(SDLK_p, KMOD_LCTRL);
    // The manual beside the page off: it names the controller rows too.
    d.click_at(d.app().windows.prefs_help_at);
    d.frame();
    ASSERT_FALSE(d.app().settings.settings_help);
    ASSERT_TRUE(d.click_leftmost("MIDI"));
    d.frame();
    EXPECT_NE(d.find(pages::kNoMidiInput), nullptr);
    EXPECT_NE(d.find("Look again"), nullptr);
    EXPECT_EQ(d.find("Listen"), nullptr) << "no controller rows without a controller";
    EXPECT_TRUE(d.click("Look again"));
    EXPECT_NE(d.find(pages::kNoMidiInput), nullptr);
    ASSERT_TRUE(d.app().midi->page.drawn.count("take_logs"));
    d.click_at(d.app().midi->page.drawn.at("take_logs"));
    EXPECT_TRUE(d.app().midi->settings.take_logs);
    EXPECT_EQ(file_text(cfg.dir() / "midi.txt"), "bend_range 2\nstick_vib 136 88\ntake_log on\n");
    // The bend range typed past its top is held at 24.
    const ImVec2 field = d.app().midi->page.drawn.at("bend").GetCenter();
    d.move(field);
    d.frame();
    d.button(true, field);
    d.frame();
    d.button(false, field);
    d.frame();
    d.button(true, field);
    d.frame();
    d.button(false, field);
    d.frame();
    d.type("30");
    d.frame();
    d.key(SDLK_RETURN);
    d.frames(2);
    EXPECT_EQ(d.app().transport.piano.bend_range, 24);
    EXPECT_EQ(file_text(cfg.dir() / "midi.txt"), "bend_range 24\nstick_vib 136 88\ntake_log on\n");
    d.app().windows.prefs_page = 255;
    d.frame();
  }
  if (saved) setenv("JACK_DEFAULT_SERVER", saved->c_str(), 1);
  else unsetenv("JACK_DEFAULT_SERVER");
}

// The controller list dropped open, then Preferences closed with Esc: the page shows again
// with the list closed and the controller's rows under it.
TEST(AppMidiPage, TheControllerListIsClosedWhenThePageShowsAgain) {
  testing::TempConfig cfg;
  testing::Driver d(cfg.dir());
  testing::TestMidiPorts ports(d.app(), {"Test Keys"});
  d.frames(2);
  d.key(SDLK_p, KMOD_LCTRL);
  ASSERT_TRUE(d.click_leftmost("MIDI"));
  d.frame();
  ASSERT_EQ(d.app().windows.prefs_page, 2);
  ASSERT_TRUE(d.app().midi->page.drawn.count("picker"));
  d.click_at(d.app().midi->page.drawn.at("picker").GetCenter());
  d.frame();
  ASSERT_TRUE(d.app().midi->page.picker_open);
  d.key(SDLK_ESCAPE);
  d.frames(2);
  ASSERT_EQ(d.app().windows.prefs_page, 255) << "Esc closed Preferences";
  d.key(SDLK_p, KMOD_LCTRL);
  d.frame();
  ASSERT_EQ(d.app().windows.prefs_page, 2) << "Preferences open on the page last shown";
  EXPECT_FALSE(d.app().midi->page.picker_open);
  d.app().windows.prefs_page = 255;
  d.frame();
}

}  // namespace
}  // namespace app
