// The play-along's input pass once a frame: the App's settings as the setup, the computer's note
// keys played on the play-along voices, and their release when the keys go elsewhere.
#include "app/frame_parts.h"
#include "app/hosts/live_host.h"
#include "app/hosts/midi_host.h"

#include "live/input_frame.h"
#include "live/note_keys.h"
#include "live/play_along.h"

#include "ui/keys.h"

#include "sidcore/store/lib_engine.h"

#include "deckwork/kit.h"

namespace app {

namespace {

live::PlayAlongSetup setup_of(const App& a) {
  live::PlayAlongSetup s;
  s.octave = a.entry_octave;
  s.instrument = a.entry_instrument;
  s.voice_instrument = a.voice_instrument;
  s.play_along_voices = a.play_along_voices;
  s.rec_armed = a.armed_voices;
  s.legato = a.legato_voices;
  s.strike_window_ms = a.settings.arp_window;
  s.bend_range = a.piano.bend_range;
  s.strip_held = a.piano.bend_held;
  midi_setup(a, s);
  return s;
}

}  // namespace

void live_input_frame(App& a) {
  if (!a.live_input) a.live_input = std::make_unique<live::LiveInput>();
  const live::PlayAlongSetup setup = setup_of(a);
  // The play-along voices are handed to the live keys only while computer keys play (and for
  // a release's tail after): taken for good they would silence the song's own voices there.
  bool note_pressed = false;
  for (const deckwork::KeyPress& k : deckwork::kit().input.presses) {
    const keys::KeyEvent e = keys::key_event(k);
    if (!k.repeat && keys::note_of_key(keys::KeyChord{e.key, e.mods})) note_pressed = true;
  }
  if (note_pressed || !a.live_input->computer.empty() || midi_keys_held(a)) a.keys_hold_until = a.frame_time + 0.8;
  const bool hold = a.frame_time < a.keys_hold_until || midi_keys_ready(a);
  const uint8_t voices = hold ? setup.play_mask() : a.armed_voices;
  if (voices != a.keys_voices_sent && (hold || a.keys_voices_sent != 0xFF)) {
    lib::set_keys_voices(voices);
    a.keys_voices_sent = voices;
  }
  // The keys play notes only where nothing else takes them: no text field, no modal, not the
  // Keys page, the file window or the Tracker (whose keys enter notes).
  const bool elsewhere = a.prefs_page == 3 || a.file_window || a.pending_request || a.about_open;
  if (elsewhere && !a.live_input->computer.empty()) {
    live::release_computer_keys(*a.live_input, live::shared(), setup);
    return;
  }
  const bool play_keys = !elsewhere && !a.text_focus && a.view == EditorMode::Daw;
  (void)live::handle_input_frame(*a.live_input, live::shared(), setup, deckwork::kit().input, ImGui::GetIO().KeysDown,
                                 play_keys);
}

void follow_held_keys(App& a) {
  live::follow_held_keys(live::shared(), setup_of(a));
}

}  // namespace app
