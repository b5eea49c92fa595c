// Listening a key onto an action: the capture scan, the key edits and the per-frame finisher.
#include "ui/key_capture.h"

#include <algorithm>

namespace keys {

namespace {

// Compares a range, so the codes from ShiftLeft to SuperRight must stay in one unbroken run.
bool is_modifier_key(uint8_t k) { return k >= key::ShiftLeft && k <= key::SuperRight; }
bool is_letter(uint8_t k) { return k >= key::A && k <= key::Z; }
bool top_row_digit(uint8_t k) { return k >= key::Num0 && k <= key::Num9; }
// Signs that capture_key_press stores without Shift, since the sign itself already tells what was
// typed.
bool shifted_sign(uint8_t k) {
  return k == key::Colon || k == key::Pipe || k == key::Questionmark ||
         k == key::Exclamationmark || k == key::OpenCurlyBracket ||
         k == key::CloseCurlyBracket || k == key::Plus;
}
// The keys a note row binds by their US position.
bool position_key(uint8_t k) {
  switch (k) {
    case key::Comma: case key::Backslash: case key::Slash: case key::OpenBracket:
    case key::CloseBracket: case key::Backtick: case key::Minus: case key::Period:
    case key::Equals: case key::Semicolon: case key::Quote:
      return true;
    default:
      return is_letter(k);
  }
}

// Bindings of other actions with one of `chords` that this action collides with: read in a
// common view and of the same class (note keys or not).
bool collides(const Binding& b, Action a, std::span<const KeyChord> chords) {
  // An action's own keys never collide with it. restore_action_keys therefore has to remove them
  // by a test of its own.
  if (b.action == a) return false;
  if (b.action.is_note() != a.is_note()) return false;
  if (std::find(chords.begin(), chords.end(), b.chord) == chords.end()) return false;
  return share_a_view(b.action, a);
}

}  // namespace

// Note actions listen for keys alone. For the others the MIDI target is set to the same action,
// and apply_key_capture later compares the two to see whether MIDI learning is still on this
// action.
void start_listening(ListenState& s, Action a) {
  s.action = a;
  if (a.is_note()) {
    s.mode = kListenKey;
    s.midi_learn_target = Action::none();
  } else {
    s.mode = kListenKeyOrMidi;
    s.midi_learn_target = a;
  }
}

// Clears the MIDI target just in the mode that set it, so ending a key-only listening leaves a
// target set since then alone. `action` keeps its value; the mode alone says whether listening is
// on.
void stop_listening(ListenState& s) {
  if (s.mode == kListenKeyOrMidi) s.midi_learn_target = Action::none();
  s.mode = kNotListening;
}

// Takes the first usable press of the frame and then empties the presses, clipboard and text, even
// when nothing was captured, so that later readers do not also play or type the keys. Repeats and
// lone modifiers are passed over, which lets a user hold Ctrl until the real key comes.
Capture capture_key_press(deckwork::FrameInput& input, bool position_capture, ImGuiIO* io) {
  Capture out;
  for (const deckwork::KeyPress& p : input.presses) {
    if (p.repeat) continue;
    const KeyEvent e = key_event(p);
    if (e.key == key::kNone && e.physical == key::kNone) continue;
    if (is_modifier_key(e.key)) continue;
    // Esc cancels only without Ctrl, Shift and Alt; with one of them it is captured as a chord
    // like other keys.
    if (e.key == key::Escape && (e.mods & (kCtrl | kShift | kAlt)) == 0) {
      out.kind = Capture::Kind::Esc;
      break;
    }
    KeyChord c{e.key, e.mods};
    // For note rows, a key that types no letter is stored by its place on a US keyboard and marked
    // with kPlace. A key that types a letter keeps that letter, even where the layout has moved
    // it.
    if (e.physical != key::kNone && position_capture && !is_letter(e.key) &&
        position_key(e.physical)) {
      c.key = e.physical;
      c.mods |= kPlace;
    } else if (e.physical != key::kNone && top_row_digit(e.physical) && !top_row_digit(e.key)) {
      // On a French layout the top-row 1 key types "&" without Shift; it is stored as the digit 1.
      c.key = e.physical;
    }
    if (c.key == key::kNone) continue;  // a key the table has no index for
    if (shifted_sign(c.key)) c.mods &= uint8_t(~kShift);
    out.kind = Capture::Kind::Chord;
    out.chord = c;
    break;
  }
  input.presses.clear();
  input.clipboard.clear();
  input.text.clear();
  if (io) io->InputQueueCharacters.resize(0);
  return out;
}

// Binds the chord and takes it from the actions it collides with, which are returned for the
// status message. If the action already has the chord, the list stays as it is and the result is
// empty.
std::vector<Action> add_action_key(Action a, KeyChord chord) {
  std::vector<Action> moved;
  with_bindings([&](BindingList& list) {
    for (const Binding& b : list)
      if (b.action == a && b.chord == chord) return;
    const KeyChord one[] = {chord};
    // The losing actions must be noted before erase_if removes their bindings.
    for (const Binding& b : list)
      if (collides(b, a, one)) moved.push_back(b.action);
    std::erase_if(list, [&](const Binding& b) { return collides(b, a, one); });
    list.push_back({a, chord});
    KeyBindings::sort_by_table(list);
  });
  return moved;
}

// Replaces the action's keys with its shipped ones and takes those from colliding actions. An
// action that loses two chords is returned twice. An unknown action changes nothing.
std::vector<Action> restore_action_keys(Action a) {
  const ActionDef* d = action_def(a);
  if (!d) return {};
  std::vector<Action> moved;
  with_bindings([&](BindingList& list) {
    for (const Binding& b : list)
      if (collides(b, a, d->shipped)) moved.push_back(b.action);
    std::erase_if(list, [&](const Binding& b) { return b.action == a || collides(b, a, d->shipped); });
    for (KeyChord c : d->shipped) list.push_back({a, c});
    KeyBindings::sort_by_table(list);
  });
  return moved;
}

void remove_key_locked(Action a, KeyChord chord) {
  with_bindings([&](BindingList& list) { KeyBindings::remove_key(list, a, chord); });
}

std::string key_moved_text(Action got, std::span<const Action> moved, KeyChord chord) {
  if (moved.empty()) return {};
  std::string s = key_text(chord) + " moved to " + action_title(got) + " from " +
                  action_title(moved.front());
  // Names the first action and counts the rest: with three moved, the text ends in "and from 2
  // more".
  if (moved.size() > 1) s += ", and from " + std::to_string(moved.size() - 1) + " more";
  return s;
}

}  // namespace keys

namespace app {

void key_moved_status(Status& status, keys::Action got, std::span<const keys::Action> moved,
                      keys::KeyChord chord) {
  if (moved.empty() || chord.key == keys::key::kNone) return;
  status.set(StatusCode::K01, keys::key_moved_text(got, moved, chord));
}

void apply_key_capture(keys::ListenState& listen, bool keys_page_shown,
                       deckwork::FrameInput& input, Status& status, ImGuiIO* io) {
  using keys::Capture;
  if (!listen.listening()) return;
  // Leaving the keys page ends the listening before input is read, so the presses of that frame go
  // on to their usual readers.
  if (!keys_page_shown) {
    keys::stop_listening(listen);
    return;
  }
  // If the MIDI target was cleared or given to another action meanwhile, this listening is over
  // and must not take a key.
  if (listen.mode == keys::kListenKeyOrMidi &&
      (listen.midi_learn_target.is_none() || !(listen.midi_learn_target == listen.action))) {
    keys::stop_listening(listen);
    return;
  }
  const Capture c = keys::capture_key_press(input, listen.action.is_note(), io);
  if (c.kind == Capture::Kind::NoKey) return;
  if (c.kind == Capture::Kind::Esc) {
    keys::stop_listening(listen);
    return;
  }
  const keys::KeyChord chord = c.chord;
  // Holds for Ctrl alone; Ctrl+Shift+C can still be bound. The press is dropped and listening goes
  // on.
  if (chord.mods == keys::kCtrl &&
      (chord.key == keys::key::C || chord.key == keys::key::X || chord.key == keys::key::V))
    return;  // the text fields' own keys stay where they are
  const keys::ActionDef* d = keys::action_def(listen.action);
  if (!d || !d->fixed.takes_keys()) return;  // a row that takes no keys listens for MIDI only
  const std::vector<keys::KeyChord> bound = keys::bound_keys(listen.action);
  // A key the action already has ends the listening without a change, a message or a recorded
  // edit.
  if (std::find(bound.begin(), bound.end(), chord) != bound.end()) {
    keys::stop_listening(listen);
    return;
  }
  // Must be taken before add_action_key, since record_keys_change is given the bindings as they
  // were before the edit.
  const std::string before = keys::write_keys_text();
  const std::vector<keys::Action> moved = keys::add_action_key(listen.action, chord);
  key_moved_status(status, listen.action, moved, chord);
  keys::record_keys_change("Key " + keys::key_text(chord) + ": " + capitalize_first(d->label),
                           before);
  keys::stop_listening(listen);
}

// Has to run before the frame's other readers of `input`, because a capture hides keys from them
// by emptying it. The held keys are cleared and the layout refreshed whether or not a row is
// listening.
void keys_frame_start(keys::ListenState& listen, bool keys_page_shown, deckwork::FrameInput& input,
                      Status& status, ImGuiIO* io) {
  apply_key_capture(listen, keys_page_shown, input, status, io);
  keys::clear_held();
  keycaps::refresh_layout();
}

}  // namespace app
