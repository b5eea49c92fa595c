// The play-along's input pass once a frame: the App's settings as the setup, the computer's note
// keys played on the play-along voices, and their release when the keys go elsewhere.
#include "app/frame_parts.h"
#include "app/hosts/chord_learn.h"
#include "app/hosts/header_host.h"
#include "app/hosts/live_host.h"
#include "app/hosts/midi_host.h"
#include "app/parts/take_part.h"
#include "app/windows/signal_host.h"

#include "views/timeline/timeline.h"

#include "live/input_frame.h"
#include "live/note_keys.h"
#include "live/play_along.h"

#include "ui/keys.h"

#include "sidcore/pack3/pass/options.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include "deckwork/kit.h"

namespace app {

live::PlayAlongSetup play_along_setup(App& a) {
  const timeline::HeaderState& h = headers(a);
  live::PlayAlongSetup s;
  s.octave = a.transport.entry_octave;
  s.instrument = a.transport.entry_instrument;
  s.voice_instrument = h.voice_instr;
  s.voice_octave = h.voice_oct;
  // The set the headers worked out carries the Tracker's cursor voice while no voice is R-armed.
  s.play_along_voices = h.record_armed ? h.keys_voices : h.play_along_voices;
  s.rec_armed = h.record_armed;
  s.take_voices = take_voices(a);
  s.legato = h.legato_voices;
  s.arp_mask = h.arp_voices;
  s.arp_order = h.arp_order;
  s.arp_speed = h.arp_speed;
  s.strike_window_ms = a.settings.arp_window;
  // An Arp voice's take logs its chords only where the song plays an Arpeggio lane.
  s.arp_lane = lib::with_song([](const Song* song) { return !song || pack3::rule_on_for_song(*song); });
  s.bend_range = a.transport.piano.bend_range;
  s.strip_held = a.transport.piano.bend_held;
  midi_setup(a, s);
  if (chord_learning(a)) s.play_along_voices = 0, s.rec_armed = 0;  // the keys write a chord, they play nothing
  return s;
}

namespace {

// The voices the live keys take now: the play-along's while keys play (and for a release's tail
// after), else the R-armed ones, and beside them every host's hold that has not ended. Handed to
// the engine when they changed (never before anything asked for voices).
void send_keys_voices(App& a, const live::PlayAlongSetup& setup) {
  bool hold = a.frame_time < a.transport.keys_hold_until || midi_keys_ready(a);
  uint8_t voices = 0;
  for (const KeysVoicesHold& h : a.transport.keys_holds)
    if (a.frame_time < h.until) voices |= h.voices & 7, hold = true;
  voices |= hold ? setup.play_mask() : setup.rec_armed;
  if (voices != a.transport.keys_voices_sent && (hold || a.transport.keys_voices_sent != 0xFF)) {
    lib::set_keys_voices(voices);
    a.transport.keys_voices_sent = voices;
  }
}

}  // namespace

void hold_keys_voices(App& a, KeysHolder holder, uint8_t voices, double until) {
  if (holder >= kKeysHolders) return;
  a.transport.keys_holds[holder] = KeysVoicesHold{uint8_t(voices & 7), until};
  send_keys_voices(a, play_along_setup(a));
}

void live_input_frame(App& a) {
  if (!a.transport.live_input) a.transport.live_input = std::make_unique<live::LiveInput>();
  play_along_step(a);
  const live::PlayAlongSetup setup = play_along_setup(a);
  // The play-along voices are handed to the live keys only while computer keys play (and for
  // a release's tail after): taken for good they would silence the song's own voices there.
  bool note_pressed = false;
  for (const deckwork::KeyPress& k : deckwork::kit().input.presses) {
    const keys::KeyEvent e = keys::key_event(k);
    if (!k.repeat && keys::note_of_key(keys::KeyChord{e.key, e.mods})) note_pressed = true;
  }
  // Any key held (the computer's, the drawn piano's, a MIDI keyboard's) keeps them.
  bool keys_held = false;
  {
    std::lock_guard<std::mutex> g(live::shared().lock);
    keys_held = !live::shared().state.held.empty();
  }
  if (note_pressed || keys_held || !a.transport.live_input->computer.empty() || midi_keys_held(a)) a.transport.keys_hold_until = a.frame_time + 0.8;
  send_keys_voices(a, setup);
  // The keys play notes only where nothing else takes them: no text field, no modal, not the
  // Preferences, the file window or the Tracker (whose keys enter notes).
  const bool elsewhere =
      a.windows.prefs_page <= 3 || a.files.file_window || a.files.pending_request || a.windows.about_open;
  if (elsewhere && !a.transport.live_input->computer.empty()) {
    live::release_computer_keys(*a.transport.live_input, live::shared(), setup);
    chord_learn_frame(a);
    return;
  }
  const bool play_keys = !elsewhere && !a.text_focus && a.tabs.view == EditorMode::Daw;
  const live::InputFrame f =
      live::handle_input_frame(*a.transport.live_input, live::shared(), setup, deckwork::kit().input,
                               ImGui::GetIO().KeysDown, play_keys);
  if (f.last_note) note_played(a, *f.last_note);
  chord_learn_frame(a);
}

void follow_held_keys(App& a) {
  live::follow_held_keys(live::shared(), play_along_setup(a));
}

}  // namespace app
