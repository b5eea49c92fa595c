// Key chords and their two texts (the keycap text menus show, the file text the keys files
// store), the process-wide binding store (the user's keys, the note-key section switches, the
// mouse keys), the lookups every view asks ("was my action set off this frame?"), the held
// actions the executor hands to the views, and the keys text of keys.txt and .sidkeys files.
//
// Threads: the store is changed on the UI thread only; its lookups take the store's lock for one
// call and may run on any thread (the MIDI callback reads the bindings). The held actions and
// the frame-input operations are UI thread only.
#pragma once

#include "ui/actions.h"

#include "deckwork/controls/mods.h"
#include "deckwork/input.h"
#include "sidcore/base/result.h"

#include <SDL.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace keys {

// ---- Keys and chords ---------------------------------------------------------------------------

// The 145 key indices of a chord, in the order of their file names.
namespace key {
enum : uint8_t {
  Down = 0, Left, Right, Up, Escape, Tab, Backspace, Enter, Space, Insert, Delete, Home, End,
  PageUp, PageDown, Copy, Cut, Paste, Colon, Comma, Backslash, Slash, Pipe, Questionmark,
  Exclamationmark, OpenBracket, CloseBracket, OpenCurlyBracket, CloseCurlyBracket, Backtick,
  Minus, Period, Plus, Equals, Semicolon, Quote,
  Num0 = 36, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,  // the top row's digits
  A = 46, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  F1 = 72, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16, F17, F18, F19, F20,
  F21, F22, F23, F24, F25, F26, F27, F28, F29, F30, F31, F32, F33, F34, F35,  // F25..F34: keypad 0..9
  BrowserBack = 107, BrowserForward, BrowserRefresh, BrowserSearch, BrowserHome,
  BrowserFavorites, BrowserStop, MediaPlayPause, MediaTrackNext, MediaTrackPrevious, MediaStop,
  AudioVolumeMute, AudioVolumeDown, AudioVolumeUp, LaunchMail, LaunchApp1, LaunchApp2,
  ShiftLeft, ShiftRight, ControlLeft, ControlRight, AltLeft, AltRight, SuperLeft, SuperRight,
  IntlBackslash, CapsLock, NumLock, ScrollLock, PrintScreen, Pause, Menu, Fn, Eject, Help,
  Power, Sleep, Clear = 144,
};
inline constexpr uint8_t kCount = 145;
inline constexpr uint8_t kNone = 255;
// The keypad's digit keys stand as F25 (keypad 0) to F34 (keypad 9).
inline constexpr uint8_t keypad(uint8_t digit) { return uint8_t(F25 + digit); }
}  // namespace key

// The key's file name ("Down", "PageUp", "0", "F25"); empty for an index above 144.
std::string_view key_name(uint8_t key);
// A key by its file name, or by the single letter (either case) or sign the toolkit also
// takes for one ("a", ",", "+"); none otherwise.
std::optional<uint8_t> key_from_name(std::string_view name);

// The file text: the modifier words in the order Ctrl, Shift, Alt, Control, Place, then the
// key's name, joined by "+" (Ctrl+Shift+Z, Place+Comma, F25).
std::string key_file_text(KeyChord chord);
// Reads a file text back; none for a word that names no key or holds an unknown modifier.
std::optional<KeyChord> parse_chord_word(std::string_view word);
// The keycap text: key_cap_parts joined by "+" (Esc, Ctrl+Num 0, Ctrl+Shift+,).
std::string key_text(KeyChord chord);

// ---- Key presses -------------------------------------------------------------------------------

// One key press as the lookups see it.
struct KeyEvent {
  uint8_t key = key::kNone;       // the key of the character it types
  uint8_t physical = key::kNone;  // the key at its position on a US keyboard; kNone unknown
  uint8_t mods = 0;               // kCtrl, kShift, kAlt (never Place or Control)
  bool pressed = true;
  bool repeat = false;
};

// The key an SDL key code types (letters, digits, signs, named keys; keypad digits as F25 to
// F34); with Shift held a US keyboard's shifted signs (= ; \ / [ ]) read as Plus, Colon, Pipe,
// Questionmark and the curly brackets. kNone for keys the table has no index for.
uint8_t key_from_keycode(SDL_Keycode code, bool shift = false);
// The key at an SDL scan code's position on a US keyboard; kNone when none.
uint8_t key_from_scancode(SDL_Scancode code);
// The modifier bits of the GUI layer's modifier flags (Ctrl as the command key, Shift, Alt).
uint8_t mods_of(deckwork::Mods m);
KeyEvent key_event(const deckwork::KeyPress& press);
// The frame's key presses as the lookups see them, in order.
std::vector<KeyEvent> key_events(const deckwork::FrameInput& input);

// ---- The binding store -------------------------------------------------------------------------

struct Binding {
  Action action;
  KeyChord chord;
  friend constexpr bool operator==(Binding, Binding) = default;  // action by the Action rule
};
using BindingList = std::vector<Binding>;

struct KeyBindings {
  // Stable sort by the table position of each binding's action (an action's chords keep order).
  static void sort_by_table(BindingList& list);
  // Removes every binding of `a` with `chord`, keeping the others in order.
  static void remove_key(BindingList& list, Action a, KeyChord chord);
};

// One binding for each shipped chord of each row, in table order.
const BindingList& shipped_bindings();

// A copy of the user's bindings.
BindingList bindings();
// Replaces the bindings (sorted by table first).
void set_bindings(BindingList list);
// Runs fn on the bindings under their lock (fn must not call the store's lookups).
void with_bindings(const std::function<void(BindingList&)>& fn);

// Bit n set: note-key section n is switched off (0 "Oct - 1", 1 "Oct", 2 "Oct + 1").
uint8_t notes_off();
void set_notes_off(uint8_t bits);
// Flips one section's bit; gives the bits after the flip.
uint8_t flip_note_section(uint8_t section);
// Whether a note action's section is switched on.
bool note_section_on(Action note, uint8_t notes_off_bits);

// The 13 mouse gestures and their modifiers.
struct MouseGesture {
  std::string_view id;
  std::string_view text;
  std::vector<std::string_view> words;  // "drag item", "click grid", ...
  deckwork::MouseMods shipped;
  uint8_t view = 0;  // 0 the clip editor, 1 the timeline
};
inline constexpr std::size_t kMouseGestures = 13;
using MouseKeys = std::array<deckwork::MouseMods, kMouseGestures>;
std::span<const MouseGesture> mouse_gestures();
MouseKeys shipped_mouse_keys();
MouseKeys mouse_bindings();
void set_mouse_bindings(const MouseKeys& keys);
void set_mouse_binding(std::size_t gesture, deckwork::MouseMods mods);
// The modifiers of the gesture with this id; the shipped Shift for an unknown id.
deckwork::MouseMods mouse_gesture(std::string_view id);

// Puts the bindings, the note-key switches and the mouse keys back as they ship, and lets go
// of the held actions (tests).
void reset_store();

// What the store holds: the bindings, the note-key sections switched off, the mouse keys and the
// held actions, each under its own lock. Each App owns one and puts it in force while it lives;
// the functions of this header act on the store in force, or, while no App has one in force (a
// view's tests), on a store of their own.
struct Store {
  std::mutex bindings_mutex;
  std::optional<BindingList> bindings;  // built on first use
  std::atomic<uint8_t> notes_off{0};
  std::mutex mouse_mutex;
  std::optional<MouseKeys> mouse;
  std::mutex held_mutex;
  std::vector<Action> held;
};
// Puts `store` in force (none: the functions' own store again). UI thread, with no lookups
// running on other threads.
void use_store(Store* store);
// Puts no store in force if `store` is the one in force (its owner is going away).
void leave_store(const Store* store);

// ---- Lookups -----------------------------------------------------------------------------------

// The chords that set the action off now, in binding order: a chord a switched-on note key also
// holds is left out for other actions; a note key counts only while its section is on.
std::vector<KeyChord> keys_of(Action a);
// Every chord bound to the action, whatever the note-key switches say.
std::vector<KeyChord> bound_keys(Action a);
// A binding of this action with this chord sets it off now.
bool binding_takes_effect(Action a, KeyChord chord);
// The first note-key binding with this chord whose section is on; Action::none() otherwise.
Action note_key_holding(KeyChord chord);
// The action's bindings are exactly its shipped chords in shipped order.
bool action_keys_are_shipped(Action a);
// Every section on and the bindings equal the shipped list.
bool keys_are_shipped();
// The shipped bindings back and every section on; the mouse keys stay.
void restore_shipped_keys();

// Whether a press sets the chord off (Shift does not matter to shifted signs, Ctrl not to
// keypad digits; a Place chord and top-row digits go by position).
bool chord_hits(KeyChord chord, const KeyEvent& press);
// A press among the events hits one of the action's live keys (repeats only when allowed).
bool action_triggered(std::span<const KeyEvent> events, Action a, bool allow_repeat = false);
bool action_triggered(const deckwork::FrameInput& input, Action a, bool allow_repeat = false);
// The first action of the list that the press sets off (note keys win their chords while their
// section is on); none when no action does.
std::optional<Action> action_for_key(const KeyEvent& press, std::span<const Action> actions);
std::optional<Action> action_for_key(uint8_t key, std::optional<uint8_t> physical, uint8_t mods,
                                     std::span<const Action> actions);
// The keycap text of the action's first live key, else of its row's fixed key; none without.
std::optional<std::string> shortcut_text(Action a);

// ---- Held actions (UI thread) ------------------------------------------------------------------

// Whether the action is among this frame's held actions.
bool action_active(Action a);
// Held, or one of its live keys pressed: takes both out (every hitting press leaves the input,
// repeats too; a repeat sets the action off only when allowed).
bool consume_action(deckwork::FrameInput& input, Action a, bool allow_repeat = false);
// The same on the current toolkit context's frame input.
bool consume_action(Action a, bool allow_repeat = false);
// The held entries in the set, in list order; they leave the list.
std::vector<Action> take_held(std::span<const Action> set);
void push_held(Action a);
void clear_held();

// ---- The keys text -----------------------------------------------------------------------------

// What a keys text holds, read on top of the shipped keys, and the lines and words it skipped.
struct KeysText {
  BindingList bindings;
  uint8_t notes_off = 0;
  MouseKeys mouse{};
  std::vector<std::string> skipped;  // "line 3: ...": what could not be read and why
};

inline constexpr std::string_view kKeysHeader = "Morvane keys";

// The body for these keys: the changed rows' lines, the notes_off line, the changed mouse lines.
std::string keys_text_of(const BindingList& list, uint8_t notes_off, const MouseKeys& mouse);
// The body for the store as it is now.
std::string write_keys_text();
// The shipped list with the text's binding lines applied, sorted by table.
BindingList parse_bindings(std::string_view text);
uint8_t read_notes_off(std::string_view text);
MouseKeys parse_mouse_lines(std::string_view text);
// All three readers at once, with what each skipped.
KeysText read_keys_text(std::string_view text);
// Whether the store holds exactly these keys.
bool store_equals(const KeysText& k);
// Puts the keys into the store (no history step, nothing written).
void install(const KeysText& k);

// Installs a .sidkeys text as one history step under `label`; refuses a text whose first
// non-blank line is not the header. Gives whether anything changed.
morvane::Result<bool> read_keys_file(std::string_view text, std::string_view label);

// keys.txt in the config folder; none without a config folder.
std::optional<std::filesystem::path> keys_txt_path();
// Writes the body to keys.txt (through keys.txt.tmp); a failure is given, callers may ignore it.
morvane::Result<void> save_keys_txt();
// Installs keys.txt at start (no history step). Gives what it skipped, for a log line; an
// absent config folder or file leaves the shipped keys.
std::vector<std::string> load_keys_txt();

// ---- History ------------------------------------------------------------------------------------

// Records one change of the store as a history step: its note is `before`, U+001F and the
// keys text now; then keys.txt is written.
void record_keys_change(std::string label, std::string_view before);
// Installs the keys of the history step in front when they differ from the store's (and
// writes keys.txt then). The frame calls it when lib::history_moves() changed.
void sync_from_history();

}  // namespace keys

namespace keycaps {

// The keycap parts of a chord: "Ctrl", "Shift", "Alt", "Control" for the set modifiers (never
// Place), then the key's cap.
std::vector<std::string> key_cap_parts(uint8_t key, uint8_t mods);
// The character the current keyboard layout prints on a key, kept by the layout map; the
// program's window layer fills it (an empty map means a US keyboard's fixed signs).
void set_layout_char(uint8_t key, std::optional<std::string> printed);
std::optional<std::string> layout_char(uint8_t key);
void clear_layout();

// ---- The keycap layout map -----------------------------------------------------------------------

// A keyboard layout: the key code it types at a scan code (the window system's layout is
// SDL_GetKeyFromScancode).
using Layout = std::function<SDL_Keycode(SDL_Scancode)>;
// One printed key: the key index at a US position and the character the layout prints there.
struct Cap {
  uint8_t key = 0;
  char32_t ch = 0;
  friend constexpr bool operator==(Cap, Cap) = default;
};
// The 37 character keys of a US keyboard (Backtick ... Slash) with their scan codes.
std::span<const std::pair<uint8_t, SDL_Scancode>> layout_keys();
// The printed characters of the 37 keys under a layout; keys that print nothing are absent.
std::vector<Cap> layout_caps(const Layout& layout);
// What a keycap shows for a character: none for control codes, the space and other white
// space; otherwise its upper case when that is one character (ö gives Ö, ß stays).
std::optional<char32_t> printable_cap(char32_t code);
// The frame calls it once at its start: rebuilds the map from the window system's layout when
// it was never built, a second has passed, or layout_changed was called since.
void refresh_layout();
// The window layer saw the layout change (SDL_KEYMAPCHANGED): the next refresh rebuilds.
void layout_changed();
// The layout refresh_layout reads (tests give another); an empty one restores the window
// system's. Forces a rebuild on the next refresh.
void set_layout_source(Layout layout);

}  // namespace keycaps
