// The App's MIDI inputs (midi_host.cpp): midi.txt read on the first frame and written after
// every change, the ports listed once a second and opened by their controllers' Listen switch,
// the queue of what the ports received drained once a frame, and the MIDI page of Preferences.
// UI thread only; the ports' threads only reach the play-along state and the queue.
#pragma once

#include "app/app.h"
#include "app/hosts/learn_host.h"

#include "live/kontrol.h"
#include "live/midi_input.h"
#include "live/midi_learn.h"
#include "live/midi_settings.h"
#include "live/play_along.h"

#include "views/pages/midi_page.h"
#include "views/timeline/voice_setup.h"

#include "deckwork/theme.h"

#include <functional>
#include <optional>
#include <utility>
#include <memory>
#include <string>
#include <vector>

namespace app {

struct MidiState {
  live::MidiSettings settings;
  bool read = false;  // midi.txt was read (the first frame)
  // The ports: the device (made by the first refresh), what is open, the names of the last look.
  std::unique_ptr<live::MidiDevice> device;
  struct Open {
    std::shared_ptr<const std::string> name;
    std::unique_ptr<live::MidiDevice::Connection> connection;
  };
  std::vector<Open> open;
  std::vector<std::string> known_ports;
  std::shared_ptr<live::MidiQueue> queue = std::make_shared<live::MidiQueue>();
  std::vector<std::string> played_ports;  // sent something since they were plugged in
  std::size_t page_controller = 0;
  double last_port_check = -1e9;
  std::vector<std::string> gone;  // open ports that went away, opened again when they return
  pages::MidiPageState page;
  // The knobs' song change still to be recorded as an undo step, and when it was last turned.
  std::optional<std::pair<std::string, double>> knob_step;
  bool stick_on = false;  // the vibrato stick's state (the mod wheel's switch)
  MidiLearnView learn;               // the MIDI learn's menus and callout
  live::RangeLearn range_learn;      // a voice's key range taken from the next two keys
  // The voice play-along menu: the voice it is open for, and the panel's state.
  std::optional<uint8_t> voice_menu;
  bool voice_menu_opening = false;
  VoiceSetupState voice_panel;
  // The KONTROL keyboard's pressed buttons, from the reader started on the first frame.
  std::shared_ptr<live::KontrolButtonQueue> kontrol;
};

// The App's MIDI state, made on first use.
MidiState& midi_state(App& a);
// Once a frame before the play-along's input pass: midi.txt on the first frame, the ports
// looked at once a second, the queued events dispatched.
void midi_input_frame(App& a);
// Once a frame: starts the KONTROL reader the first time, then runs the transport action of each
// button pressed on the keyboard since the last frame, in order.
void poll_kontrol(App& a);
// Brings the controllers and the open ports up to date with the ports present now.
void refresh_midi_inputs(App& a);
// Writes midi.txt (under a temporary name moved into place); nothing is said when it fails.
void save_midi_settings(App& a);
// The controllers as the play-along's setup carries them, and the computer's voices; MIDI keys
// held back while a learn of a button or a key range waits.
void midi_setup(const App& a, live::PlayAlongSetup& s);
// Whether a key of a MIDI keyboard is held (the play-along voices stay the keys' a while after).
bool midi_keys_held(const App& a);
// Whether the song stands while a port whose keys play notes is open: the play-along voices are
// the keys' meanwhile, so a first key sounds within a buffer (and none is taken while it plays).
bool midi_keys_ready(const App& a);
// A learned knob's value 0-127 on its control, in the control's own range (kinds 0-8 of the
// action table: the Vibrato and Envelope knobs, the toolbar's Oct and Instr); song changes are
// quiet until the knob has been still for half a second.
void apply_midi_knobs(App& a, uint8_t kind, uint8_t param, uint8_t value, double now);
// The mod wheel with nothing learned onto it: on from 4, off again only below 2. A switch the
// engine takes during a take is kept by the take, moved at `at` (now when none).
void set_vibrato_stick(App& a, uint8_t value, std::optional<live::Moment> at = std::nullopt);
// The MIDI page's body in the Preferences window; `rows` gets its rows for the help beside it.
void draw_midi_section(App& a, const ImRect& rect, const deckwork::Theme& t, pages::SettingsRows* rows = nullptr);

}  // namespace app
