// Listening a key onto an action: the listen state a Keys row sets, the scan that turns the
// frame's next key press into a chord (and takes the frame's keyboard input away), the edits
// that give an action keys (moving a key off the actions it collides with), and the once-a-frame
// finisher the main window runs before anything else reads keys. UI thread only.
#pragma once

#include "ui/keys.h"
#include "ui/status.h"

#include "deckwork/input.h"

#include <imgui.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace keys {

// Which row listens. mode 0: a note row listens for a key only; 1: a row listens for a key, and
// the MIDI learn is armed on the same action (midi_learn_target); 2: no row listens.
inline constexpr uint8_t kListenKey = 0, kListenKeyOrMidi = 1, kNotListening = 2;
struct ListenState {
  Action action = Action::none();
  uint8_t mode = kNotListening;
  Action midi_learn_target = Action::none();  // shared with the MIDI learn, which clears it
  bool listening() const { return mode != kNotListening; }
  bool listens_to(Action a) const { return listening() && action == a; }
};

// The row starts to listen (replacing any other): a note row for a key only, every other row
// also arms the MIDI learn on its action.
void start_listening(ListenState& s, Action a);
// Listening stops; a mode-1 listen ends its MIDI learn with it.
void stop_listening(ListenState& s);

// What the scan of one frame found.
struct Capture {
  enum class Kind : uint8_t { NoKey, Esc, Chord };
  Kind kind = Kind::NoKey;
  KeyChord chord;
};

// Scans the frame's presses for the key to bind (modifier keys and repeats pass; Esc alone is
// Esc; with position capture a sign key is taken by its US position with Place; a top-row digit
// by position; Shift is dropped from a shifted sign). Whatever it finds, the frame's key presses,
// typed text and cut/copy/paste leave the input (and the toolkit's queued characters when `io`
// is given), so the press bound does nothing else.
Capture capture_key_press(deckwork::FrameInput& input, bool position_capture,
                          ImGuiIO* io = nullptr);

// Adds the chord as the action's last key, taking it off every other action of the same class
// (both note keys or neither) read in a view this one is read in. Gives the actions it was taken
// from, one entry per binding, in binding order; empty when the action has it already.
std::vector<Action> add_action_key(Action a, KeyChord chord);
// The action's shipped keys back, taken off the actions they collide with as above.
std::vector<Action> restore_action_keys(Action a);
// Removes the chord from the action in the store.
void remove_key_locked(Action a, KeyChord chord);

// The K01 text for a key moved to `got` from the moved list ("Space moved to Stop (Transport)
// from Play / Pause (Transport)", ", and from 2 more"); empty for an empty list.
std::string key_moved_text(Action got, std::span<const Action> moved, KeyChord chord);

}  // namespace keys

namespace app {

// Shows K01 for a key moved; nothing for an empty list or no key (255).
void key_moved_status(Status& status, keys::Action got, std::span<const keys::Action> moved,
                      keys::KeyChord chord);

// Once a frame, before keys::clear_held and the input dispatcher: a listening row takes the
// frame's key press (a new key recorded as one history step, keys.txt rewritten, K01 for a key
// moved), Esc stops it, and leaving the Keys page (keys_page_shown false) or a MIDI learn that
// no longer names the action ends it. Takes the frame's keyboard input while a row listens.
void apply_key_capture(keys::ListenState& listen, bool keys_page_shown,
                       deckwork::FrameInput& input, Status& status, ImGuiIO* io = nullptr);

// The keys steps at the start of every main-window frame, in their order: the key capture
// above, then the held actions emptied (keys::clear_held), then the keycap layout map refreshed
// (keycaps::refresh_layout). The input dispatcher runs after it.
void keys_frame_start(keys::ListenState& listen, bool keys_page_shown, deckwork::FrameInput& input,
                      Status& status, ImGuiIO* io = nullptr);

}  // namespace app
