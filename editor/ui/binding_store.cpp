// The binding store (bindings, note-key switches, mouse keys), its lookups and the held actions.
#include "ui/keys.h"

#include "deckwork/kit.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace keys {

namespace {

// The App's store while one is in force.
std::atomic<Store*> g_in_force{nullptr};

// Uses the App's store while one is set, otherwise the process-wide one. The acquire load pairs
// with the release in use_store, so what was written to a store before it was put in force is
// visible here.
Store& store() {
  if (Store* s = g_in_force.load(std::memory_order_acquire)) return *s;
  // Per process: the store the functions act on while no App has put its own in force (the
  // views' and the key layer's tests, which start it from the shipped keys with reset_store).
  static Store own;
  return own;
}

// The caller holds bindings_mutex. The first access fills the list with the shipped keys; a list
// that was set but is empty counts as filled and stays empty, so a user may remove every key.
BindingList& bindings_locked() {
  if (!store().bindings) store().bindings = shipped_bindings();
  return *store().bindings;
}

// Same lazy fill as for the bindings, but under mouse_mutex, which the caller holds.
MouseKeys& mouse_locked() {
  if (!store().mouse) store().mouse = shipped_mouse_keys();
  return *store().mouse;
}

// A set bit means the section is off. Note 15 is in section 15 / 12 = 1, so off = 2 silences it
// and off = 5 leaves it on.
bool section_on(Action note, uint8_t off) { return ((off >> note_section(note)) & 1) == 0; }

// A note key of a switched-on section holds this very chord.
bool held_by_live_note(const BindingList& list, KeyChord chord, uint8_t off) {
  for (const Binding& b : list)
    if (b.action.is_note() && b.chord == chord && section_on(b.action, off)) return true;
  return false;
}

// The chords of an action that work right now, in list order. A note key has all its chords while
// its section is on and none otherwise; any other action loses just the chords a live note key
// also holds. If S is bound to both a note and a command, S plays the note until that section is
// switched off, then it reaches the command. The caller holds bindings_mutex.
std::vector<KeyChord> live_keys_locked(const BindingList& list, Action a, uint8_t off) {
  std::vector<KeyChord> out;
  for (const Binding& b : list) {
    if (!(b.action == a)) continue;
    if (a.is_note() ? section_on(a, off) : !held_by_live_note(list, b.chord, off))
      out.push_back(b.chord);
  }
  return out;
}

// Signs that many layouts type with Shift. chord_hits lets Shift be down for them even when the
// chord doesn't name it.
bool shifted_sign(uint8_t k) {
  return k == key::Colon || k == key::Pipe || k == key::Questionmark ||
         k == key::Exclamationmark || k == key::OpenCurlyBracket ||
         k == key::CloseCurlyBracket || k == key::Plus;
}
bool top_row_digit(uint8_t k) { return k >= key::Num0 && k <= key::Num9; }
bool keypad_digit(uint8_t k) { return k >= key::F25 && k <= key::F34; }

// Position in this table is the index into MouseKeys, for both the shipped and the set modifiers,
// so the rows must keep in step with kMouseGestures and with whoever indexes by gesture.
const std::vector<MouseGesture>& gesture_table() {
  using deckwork::MouseMods;
  // The arguments run ctrl, alt, shift: mm(0, 1, 1) is Alt and Shift.
  auto mm = [](bool ctrl, bool alt, bool shift) { return MouseMods{ctrl, alt, shift}; };
  static const std::vector<MouseGesture> t = {
      {"clip_copy", "copy the notes or commands dragged", {"drag item"}, mm(0, 1, 0), 0},
      {"clip_gate", "a gate off on a step, or off again", {"click grid"}, mm(1, 0, 0), 0},
      {"clip_gate_on", "a gate on on a step, or off again", {"click grid"}, mm(1, 0, 1), 0},
      {"clip_pick", "add to the selection or take out, or band more",
       {"click item", "drag item", "drag grid"}, mm(0, 0, 1), 0},
      {"clip_scribble", "a note on every step a double-click drags over", {"double grid"},
       mm(0, 0, 1), 0},
      {"clip_free", "a bend point dragged between semitones", {"drag point"}, mm(0, 0, 1), 0},
      {"tl_link", "a linked copy of the clips dragged", {"drag clip"}, mm(0, 1, 0), 1},
      {"tl_copy", "a copy of the clips dragged", {"drag clip"}, mm(0, 1, 1), 1},
      {"tl_split", "split a clip where it is pressed", {"press clip", "click clip", "drag clip"},
       mm(1, 0, 0), 1},
      {"tl_pick", "add clips to the selection or take out, or band more",
       {"click clip", "drag clip", "drag rows"}, mm(0, 0, 1), 1},
      {"tl_zoom", "zoom to the span dragged on the ruler", {"drag ruler"}, mm(1, 0, 0), 1},
      {"tl_range", "the record range, pressed or dragged on the ruler",
       {"press ruler", "drag ruler"}, mm(0, 0, 1), 1},
      {"tl_arm", "arm a voice for recording, its header clicked", {"click header"}, mm(0, 0, 1),
       1},
  };
  return t;
}

}  // namespace

// The store is not owned here; it must outlive its time in force. Null brings back the
// process-wide store.
void use_store(Store* store) { g_in_force.store(store, std::memory_order_release); }

// Clears the pointer only if this store is still the one in force. When B has already replaced A,
// leaving A changes nothing and B stays. The const_cast serves the comparison alone; nothing is
// written through the pointer.
void leave_store(const Store* store) {
  Store* expected = const_cast<Store*>(store);
  g_in_force.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

// ---- The lists ---------------------------------------------------------------------------------

void KeyBindings::sort_by_table(BindingList& list) {
  // Stability keeps the chords of one action in their given order, which matters because the first
  // live one is the one shown as its shortcut. Positions end at 191, so 192 sorts unknown actions
  // behind every row.
  std::stable_sort(list.begin(), list.end(), [](const Binding& a, const Binding& b) {
    // An action no row matches goes last.
    const std::size_t pa = table_position(a.action).value_or(kActionRows);
    const std::size_t pb = table_position(b.action).value_or(kActionRows);
    return pa < pb;
  });
}

// Drops every copy of this exact pair; the same chord on another action stays.
void KeyBindings::remove_key(BindingList& list, Action a, KeyChord chord) {
  std::erase_if(list, [&](const Binding& b) { return b.action == a && b.chord == chord; });
}

// Built once, in table order with each row's chords in order: play gives Space, then F2.
// set_bindings sorts into the same order, which lets keys_are_shipped compare whole lists.
const BindingList& shipped_bindings() {
  static const BindingList list = [] {
    BindingList l;
    for (const ActionDef& d : action_rows())
      for (KeyChord c : d.shipped) l.push_back({d.action, c});
    return l;
  }();
  return list;
}

// Hands out a copy made under the lock, so the caller can read it while others change the store.
BindingList bindings() {
  std::lock_guard lock(store().bindings_mutex);
  return bindings_locked();
}

void set_bindings(BindingList list) {
  // Sorting needs only the constant table, so it is done before the lock is taken.
  KeyBindings::sort_by_table(list);
  std::lock_guard lock(store().bindings_mutex);
  store().bindings = std::move(list);
}

// The callback runs with bindings_mutex held, so it should work on the list it gets and not call
// functions here that take that lock. Nothing is sorted afterwards: a callback that adds bindings
// has to keep table order itself, for instance with KeyBindings::sort_by_table.
void with_bindings(const std::function<void(BindingList&)>& fn) {
  std::lock_guard lock(store().bindings_mutex);
  fn(bindings_locked());
}

uint8_t notes_off() { return store().notes_off.load(std::memory_order_acquire); }
// Keeps just the three section bits.
void set_notes_off(uint8_t bits) { store().notes_off.store(bits & 7, std::memory_order_release); }
// Returns the new bits: fetch_xor yields the old value, so the bit is flipped once more for the
// result. Section 1 with nothing off flips bit 2 and returns 2. The change is one atomic step, so
// two flips at once both count.
uint8_t flip_note_section(uint8_t section) {
  const uint8_t bit = uint8_t(1u << (section % 3));
  return uint8_t(store().notes_off.fetch_xor(bit, std::memory_order_acq_rel) ^ bit);
}
bool note_section_on(Action note, uint8_t off) { return section_on(note, off); }

std::span<const MouseGesture> mouse_gestures() { return gesture_table(); }

MouseKeys shipped_mouse_keys() {
  MouseKeys k{};
  for (std::size_t i = 0; i < kMouseGestures; ++i) k[i] = gesture_table()[i].shipped;
  return k;
}

MouseKeys mouse_bindings() {
  std::lock_guard lock(store().mouse_mutex);
  return mouse_locked();
}

void set_mouse_bindings(const MouseKeys& keys) {
  std::lock_guard lock(store().mouse_mutex);
  store().mouse = keys;
}

// An index past the table is ignored. The lazy fill in mouse_locked gives the other gestures their
// shipped modifiers before this one is changed.
void set_mouse_binding(std::size_t gesture, deckwork::MouseMods mods) {
  if (gesture >= kMouseGestures) return;
  std::lock_guard lock(store().mouse_mutex);
  mouse_locked()[gesture] = mods;
}

deckwork::MouseMods mouse_gesture(std::string_view id) {
  const auto& t = gesture_table();
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i].id == id) {
      std::lock_guard lock(store().mouse_mutex);
      return mouse_locked()[i];
    }
  // An unknown id answers Shift alone.
  return deckwork::MouseMods{false, false, true};
}

// Unlike restore_shipped_keys, this also resets the mouse keys and drops the held actions. Each
// part takes its own lock in turn, so no two are held together.
void reset_store() {
  {
    std::lock_guard lock(store().bindings_mutex);
    store().bindings = shipped_bindings();
  }
  set_notes_off(0);
  set_mouse_bindings(shipped_mouse_keys());
  clear_held();
}

// ---- Lookups -----------------------------------------------------------------------------------

std::vector<KeyChord> keys_of(Action a) {
  // The switches are read once, so all chords are judged against the same sections.
  const uint8_t off = notes_off();
  std::lock_guard lock(store().bindings_mutex);
  return live_keys_locked(bindings_locked(), a, off);
}

// Every chord set for the action, including those that a switched-off section or a live note key
// keeps from working; keys_of leaves those out.
std::vector<KeyChord> bound_keys(Action a) {
  std::vector<KeyChord> out;
  std::lock_guard lock(store().bindings_mutex);
  for (const Binding& b : bindings_locked())
    if (b.action == a) out.push_back(b.chord);
  return out;
}

// Tells whether the chord would work for the action, not whether it is bound to it. A note key
// depends on its section alone.
bool binding_takes_effect(Action a, KeyChord chord) {
  const uint8_t off = notes_off();
  if (a.is_note()) return section_on(a, off);
  std::lock_guard lock(store().bindings_mutex);
  return !held_by_live_note(bindings_locked(), chord, off);
}

Action note_key_holding(KeyChord chord) {
  const uint8_t off = notes_off();
  std::lock_guard lock(store().bindings_mutex);
  for (const Binding& b : bindings_locked())
    if (b.action.is_note() && b.chord == chord && section_on(b.action, off)) return b.action;
  return Action::none();
}

// Order counts: F2 before Space is not the shipped state of play. An action without a row passes
// only when nothing is bound to it.
bool action_keys_are_shipped(Action a) {
  const ActionDef* d = action_def(a);
  const std::vector<KeyChord> bound = bound_keys(a);
  if (!d) return bound.empty();
  return bound == d->shipped;
}

bool keys_are_shipped() {
  if (notes_off() != 0) return false;
  std::lock_guard lock(store().bindings_mutex);
  return bindings_locked() == shipped_bindings();
}

void restore_shipped_keys() {
  {
    std::lock_guard lock(store().bindings_mutex);
    store().bindings = shipped_bindings();
  }
  set_notes_off(0);
}

// Modifiers must agree first, then the key. A chord with kControl never matches, as that bit is
// masked out of the press but kept in the chord.
bool chord_hits(KeyChord chord, const KeyEvent& press) {
  const uint8_t m = press.mods & (kCtrl | kShift | kAlt);
  const uint8_t c = chord.mods & uint8_t(~kPlace);
  // Besides an exact match, a shifted sign forgives an extra Shift and a keypad digit an extra
  // Ctrl, unless the chord names that modifier itself. Plus pressed with Shift has m = 2 and c =
  // 0; without the Shift bit m is 0 too, so it hits.
  const bool mods_agree =
      m == c ||
      (shifted_sign(chord.key) && !(c & kShift) && uint8_t(m & ~kShift) == c) ||
      (keypad_digit(chord.key) && !(c & kCtrl) && uint8_t(m & ~kCtrl) == c);
  if (!mods_agree) return false;
  if (chord.mods & kPlace) {
    // A place chord goes by where the key sits, and by the key itself when the position is
    // unknown.
    const uint8_t at = press.physical != key::kNone ? press.physical : press.key;
    return at == chord.key;
  }
  // Top-row digits also match by position, for layouts such as the French one where that key types
  // another sign without Shift.
  return press.key == chord.key || (top_row_digit(chord.key) && press.physical == chord.key);
}

// Only looks: the events stay in place, so several actions can react to one press. Releases never
// count, and repeats only when allowed.
bool action_triggered(std::span<const KeyEvent> events, Action a, bool allow_repeat) {
  const std::vector<KeyChord> live = keys_of(a);
  if (live.empty()) return false;
  for (const KeyEvent& e : events) {
    if (!e.pressed || (e.repeat && !allow_repeat)) continue;
    for (KeyChord c : live)
      if (chord_hits(c, e)) return true;
  }
  return false;
}

bool action_triggered(const deckwork::FrameInput& input, Action a, bool allow_repeat) {
  const std::vector<KeyChord> live = keys_of(a);
  if (live.empty()) return false;
  for (const deckwork::KeyPress& p : input.presses) {
    const KeyEvent e = key_event(p);
    if (e.repeat && !allow_repeat) continue;
    for (KeyChord c : live)
      if (chord_hits(c, e)) return true;
  }
  return false;
}

std::optional<Action> action_for_key(const KeyEvent& press, std::span<const Action> actions) {
  const uint8_t off = notes_off();
  std::lock_guard lock(store().bindings_mutex);
  const BindingList& list = bindings_locked();
  // The order of the caller's actions decides, not the order of the bindings: the first one with a
  // working chord wins.
  for (Action a : actions) {
    for (const Binding& b : list) {
      if (!(b.action == a) || !chord_hits(b.chord, press)) continue;
      const bool counts =
          a.is_note() ? section_on(a, off) : !held_by_live_note(list, b.chord, off);
      if (counts) return a;
    }
  }
  return std::nullopt;
}

std::optional<Action> action_for_key(uint8_t k, std::optional<uint8_t> physical, uint8_t mods,
                                     std::span<const Action> actions) {
  KeyEvent e;
  e.key = k;
  // With no physical key given, place chords fall back to the key itself.
  e.physical = physical.value_or(key::kNone);
  e.mods = mods;
  return action_for_key(e, actions);
}

std::optional<std::string> shortcut_text(Action a) {
  // A live key set by the user comes first, then the row's fixed key. Copy ships no chords, so its
  // text comes from the fixed Ctrl+C. None means there is nothing to show.
  const std::vector<KeyChord> live = keys_of(a);
  if (!live.empty()) return key_text(live.front());
  for (const ActionDef& d : action_rows())
    if (d.action == a)
      if (auto c = fixed_chord_of(d)) return key_text(*c);
  return std::nullopt;
}

// ---- Held actions ------------------------------------------------------------------------------

bool action_active(Action a) {
  std::lock_guard lock(store().held_mutex);
  return std::find(store().held.begin(), store().held.end(), a) != store().held.end();
}

// Takes the action from both sources, held actions and key presses, so that code running later in
// the frame doesn't see it again. Both are cleared before the answer is formed; a held action
// doesn't leave its key press behind.
bool consume_action(deckwork::FrameInput& input, Action a, bool allow_repeat) {
  const std::vector<KeyChord> live = keys_of(a);
  bool held = false;
  {
    std::lock_guard lock(store().held_mutex);
    held = std::find(store().held.begin(), store().held.end(), a) != store().held.end();
    std::erase(store().held, a);
  }
  bool pressed = false;
  if (!live.empty()) {
    std::erase_if(input.presses, [&](const deckwork::KeyPress& p) {
      const KeyEvent e = key_event(p);
      for (KeyChord c : live)
        if (chord_hits(c, e)) {
          // A repeat that isn't allowed doesn't trigger the action but is still removed, so
          // holding the key doesn't leak repeats to other readers.
          if (!e.repeat || allow_repeat) pressed = true;
          return true;
        }
      return false;
    });
  }
  return held || pressed;
}

bool consume_action(Action a, bool allow_repeat) {
  return consume_action(deckwork::kit().input, a, allow_repeat);
}

// Moves the held actions found in the set to the caller and leaves the others. An action pushed
// twice comes out twice, whereas consume_action removes all its copies and reports one hit.
std::vector<Action> take_held(std::span<const Action> set) {
  std::vector<Action> out;
  std::lock_guard lock(store().held_mutex);
  std::erase_if(store().held, [&](Action h) {
    if (std::find(set.begin(), set.end(), h) == set.end()) return false;
    out.push_back(h);
    return true;
  });
  return out;
}

// Stays held until consume_action, take_held or clear_held removes it; action_active only looks.
void push_held(Action a) {
  std::lock_guard lock(store().held_mutex);
  store().held.push_back(a);
}

void clear_held() {
  std::lock_guard lock(store().held_mutex);
  store().held.clear();
}

}  // namespace keys
