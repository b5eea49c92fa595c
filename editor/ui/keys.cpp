// Key names, chord texts, keycaps and the SDL key codes behind them.
#include "ui/keys.h"

#include "sidcore/base/utf8.h"

#include <array>
#include <chrono>
#include <map>
#include <mutex>

namespace keys {

namespace {

// The position in this list is the key index, so the order must match the enum in keys.h:
// kNames[36] is "0", kNames[46] is "A", kNames[72] is "F1" and kNames[107] is "BrowserBack". A
// name put in or moved without the same change in the enum shifts the names after it. The compiler
// refuses too many names, but too few only leave empty views at the end. The strings also go into
// the file texts, so a changed spelling makes key_from_name miss the old one.
constexpr std::array<std::string_view, key::kCount> kNames = {
    "Down", "Left", "Right", "Up", "Escape", "Tab", "Backspace", "Enter", "Space", "Insert",
    "Delete", "Home", "End", "PageUp", "PageDown", "Copy", "Cut", "Paste", "Colon", "Comma",
    "Backslash", "Slash", "Pipe", "Questionmark", "Exclamationmark", "OpenBracket",
    "CloseBracket", "OpenCurlyBracket", "CloseCurlyBracket", "Backtick", "Minus", "Period", "Plus",
    "Equals", "Semicolon", "Quote", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C",
    "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V",
    "W", "X", "Y", "Z", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24", "F25",
    "F26", "F27", "F28", "F29", "F30", "F31", "F32", "F33", "F34", "F35", "BrowserBack",
    "BrowserForward", "BrowserRefresh", "BrowserSearch", "BrowserHome", "BrowserFavorites",
    "BrowserStop", "MediaPlayPause", "MediaTrackNext", "MediaTrackPrevious", "MediaStop",
    "AudioVolumeMute", "AudioVolumeDown", "AudioVolumeUp", "LaunchMail", "LaunchApp1",
    "LaunchApp2", "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight",
    "SuperLeft", "SuperRight", "IntlBackslash", "CapsLock", "NumLock", "ScrollLock",
    "PrintScreen", "Pause", "Menu", "Fn", "Eject", "Help", "Power", "Sleep", "Clear",
};

// The signs a key stands for, as the toolkit's name lookup also takes them.
constexpr std::array<std::pair<char, uint8_t>, 18> kSigns = {{
    {':', key::Colon}, {',', key::Comma}, {'\\', key::Backslash}, {'/', key::Slash},
    {'|', key::Pipe}, {'?', key::Questionmark}, {'!', key::Exclamationmark},
    {'[', key::OpenBracket}, {']', key::CloseBracket}, {'{', key::OpenCurlyBracket},
    {'}', key::CloseCurlyBracket}, {'`', key::Backtick}, {'-', key::Minus}, {'.', key::Period},
    {'+', key::Plus}, {'=', key::Equals}, {';', key::Semicolon}, {'\'', key::Quote},
}};

// Other names the toolkit's lookup takes for a key.
constexpr std::array<std::pair<std::string_view, uint8_t>, 7> kAliases = {{
    {"ArrowDown", key::Down}, {"ArrowLeft", key::Left}, {"ArrowRight", key::Right},
    {"ArrowUp", key::Up}, {"Esc", key::Escape}, {"Return", key::Enter}, {" ", key::Space},
}};

std::string cap_of(uint8_t k);

// Per process, not per App: the characters the system's keyboard layout prints on the keys, a
// cache of what the process cannot change (built from the window system, again after it says
// the layout changed), shared by every window.
std::mutex g_layout_mutex;
// Holds UTF-8 text and is read or changed only with g_layout_mutex held. A key without an entry
// has no known printed character, and its keycap then comes from cap_of.
std::map<uint8_t, std::string> g_layout;  // the character the layout prints on a key

}  // namespace

// The range test also covers kNone (255), which gives an empty view. The views point at string
// literals, so a caller may keep them.
std::string_view key_name(uint8_t k) { return k < key::kCount ? kNames[k] : std::string_view(); }

// Three steps, the first match wins: the file names, the aliases, then single characters. The
// comparison is exact, so "PageUp" is found and "pageup" is not; only the lone letters a to z are
// taken in lower case too. An empty name matches nothing and gives none.
std::optional<uint8_t> key_from_name(std::string_view name) {
  // Upper-case letters and digits end here, since "A" and "0" are file names themselves. The
  // single-character step below therefore needs no case for them.
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return uint8_t(i);
  for (auto [alias, k] : kAliases)
    if (alias == name) return k;
  // The size is in bytes, so a character outside ASCII, such as "Ö" with its two UTF-8 bytes,
  // never gets in here and names no key. key_cap_parts relies on that answer to tell which printed
  // characters belong to another key.
  if (name.size() == 1) {
    const char c = name[0];
    if (c >= 'a' && c <= 'z') return uint8_t(key::A + (c - 'a'));
    for (auto [sign, k] : kSigns)
      if (sign == c) return k;
  }
  // Callers must treat this as an unknown word: parse_chord_word refuses the whole chord on it,
  // while key_cap_parts takes it as leave to show the printed character.
  return std::nullopt;
}

// Writes the key by its name and never by its sign, which keeps "+" free as the separator: Ctrl
// with the plus key becomes "Ctrl+Plus", which parse_chord_word can split again. A key without a
// name, such as kNone, leaves nothing after the last "+", and that text does not read back.
std::string key_file_text(KeyChord chord) {
  std::string out;
  auto word = [&](uint8_t bit, std::string_view w) {
    if (chord.mods & bit) out.append(w).push_back('+');
  };
  // The order of these calls is the order of the words in the text, whatever the values of the
  // bits, so equal chords give equal texts.
  word(kCtrl, "Ctrl");
  word(kShift, "Shift");
  word(kAlt, "Alt");
  word(kControl, "Control");
  word(kPlace, "Place");
  out.append(key_name(chord.key));
  return out;
}

// Splits at each "+", takes the last piece as the key and the ones before it as modifiers.
// "Ctrl+Shift+Z" gives the pieces Ctrl, Shift and Z. A literal plus sign cannot stand for the key
// here: "Ctrl++" splits into Ctrl and two empty pieces, the last of which names no key, so the
// result is none.
std::optional<KeyChord> parse_chord_word(std::string_view word) {
  std::vector<std::string_view> pieces;
  for (;;) {
    std::size_t plus = word.find('+');
    // Without a further "+", plus is npos and substr takes the rest of the word. The piece is
    // stored before the loop ends, so there is at least one piece, even for an empty word, and
    // pieces.back() below is valid.
    pieces.push_back(word.substr(0, plus));
    if (plus == std::string_view::npos) break;
    word.remove_prefix(plus + 1);
  }
  // The key goes through key_from_name, so aliases and signs are read as well: "Ctrl+Esc" and
  // "Ctrl+," work, though key_file_text would write them as "Ctrl+Escape" and "Ctrl+Comma".
  auto k = key_from_name(pieces.back());
  if (!k) return std::nullopt;
  KeyChord chord{*k, 0};
  // Stops before the last piece, which is the key. The modifiers may come in a different order
  // than key_file_text writes them, and a repeated one changes nothing because the bits are or-ed.
  // One unknown word, an empty one included, refuses the whole chord.
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    const std::string_view p = pieces[i];
    if (p == "Ctrl") chord.mods |= kCtrl;
    else if (p == "Shift") chord.mods |= kShift;
    else if (p == "Alt") chord.mods |= kAlt;
    else if (p == "Place") chord.mods |= kPlace;
    else if (p == "Control") chord.mods |= kControl;
    else return std::nullopt;
  }
  return chord;
}

// This text is for display only and follows the current layout, so it must not be stored or
// parsed: a Place chord looks like one without Place, and a comma key shows as "," instead of its
// name. It takes g_layout_mutex through layout_char, so it must not be called with that lock held.
std::string key_text(KeyChord chord) {
  std::string out;
  for (const std::string& part : keycaps::key_cap_parts(chord.key, chord.mods)) {
    if (!out.empty()) out.push_back('+');
    out += part;
  }
  return out;
}

// ---- SDL -----------------------------------------------------------------------------------------

uint8_t key_from_keycode(SDL_Keycode c, bool shift) {
  // The range lines need consecutive codes on both sides, in SDL and in the key enum. SDLK_c is
  // two after SDLK_a, so it gives 46 + 2 = 48, the index of C.
  if (c >= SDLK_a && c <= SDLK_z) return uint8_t(key::A + (c - SDLK_a));
  if (c >= SDLK_0 && c <= SDLK_9) return uint8_t(key::Num0 + (c - SDLK_0));
  // The function keys take two ranges because SDL puts other keys' codes between F12 and F13,
  // while the key indices run on without a gap (F12 is 83, F13 is 84).
  if (c >= SDLK_F1 && c <= SDLK_F12) return uint8_t(key::F1 + (c - SDLK_F1));
  if (c >= SDLK_F13 && c <= SDLK_F24) return uint8_t(key::F13 + (c - SDLK_F13));
  // SDL orders the keypad digits 1 to 9 and then 0, so 0 has its own case below. SDLK_KP_1 gives
  // keypad(1), which is 96 + 1 = 97, the index of F26.
  if (c >= SDLK_KP_1 && c <= SDLK_KP_9) return key::keypad(uint8_t(1 + (c - SDLK_KP_1)));
  // Must run before the plain switch, which would return the unshifted key for the same codes.
  // Codes not listed fall through to it, so Shift with the comma key stays Comma. Digits have
  // already returned above, so Shift with 1 stays Num1.
  if (shift) {
    // A US keyboard types these signs with Shift.
    switch (c) {
      case SDLK_EQUALS: return key::Plus;
      case SDLK_SEMICOLON: return key::Colon;
      case SDLK_BACKSLASH: return key::Pipe;
      case SDLK_SLASH: return key::Questionmark;
      case SDLK_LEFTBRACKET: return key::OpenCurlyBracket;
      case SDLK_RIGHTBRACKET: return key::CloseCurlyBracket;
      default: break;
    }
  }
  switch (c) {
    case SDLK_DOWN: return key::Down;
    case SDLK_LEFT: return key::Left;
    case SDLK_RIGHT: return key::Right;
    case SDLK_UP: return key::Up;
    case SDLK_ESCAPE: return key::Escape;
    case SDLK_TAB: return key::Tab;
    case SDLK_BACKSPACE: return key::Backspace;
    case SDLK_RETURN: case SDLK_RETURN2: case SDLK_KP_ENTER: return key::Enter;
    case SDLK_SPACE: return key::Space;
    case SDLK_INSERT: return key::Insert;
    case SDLK_DELETE: return key::Delete;
    case SDLK_HOME: return key::Home;
    case SDLK_END: return key::End;
    case SDLK_PAGEUP: return key::PageUp;
    case SDLK_PAGEDOWN: return key::PageDown;
    case SDLK_COPY: return key::Copy;
    case SDLK_CUT: return key::Cut;
    case SDLK_PASTE: return key::Paste;
    // Some layouts have an unshifted key for this sign, and SDL then reports the sign's own code.
    // The Shift table above is not involved, so the key is Colon with or without Shift.
    case SDLK_COLON: return key::Colon;
    case SDLK_COMMA: return key::Comma;
    case SDLK_BACKSLASH: return key::Backslash;
    case SDLK_SLASH: case SDLK_KP_DIVIDE: return key::Slash;
    case SDLK_KP_VERTICALBAR: return key::Pipe;
    case SDLK_QUESTION: return key::Questionmark;
    case SDLK_EXCLAIM: return key::Exclamationmark;
    case SDLK_LEFTBRACKET: return key::OpenBracket;
    case SDLK_RIGHTBRACKET: return key::CloseBracket;
    case SDLK_KP_LEFTBRACE: return key::OpenCurlyBracket;
    case SDLK_KP_RIGHTBRACE: return key::CloseCurlyBracket;
    case SDLK_BACKQUOTE: return key::Backtick;
    case SDLK_MINUS: case SDLK_KP_MINUS: return key::Minus;
    case SDLK_PERIOD: case SDLK_KP_PERIOD: return key::Period;
    case SDLK_PLUS: case SDLK_KP_PLUS: return key::Plus;
    case SDLK_EQUALS: case SDLK_KP_EQUALS: return key::Equals;
    case SDLK_SEMICOLON: return key::Semicolon;
    case SDLK_QUOTE: return key::Quote;
    case SDLK_KP_0: return key::keypad(0);
    case SDLK_AC_BACK: return key::BrowserBack;
    case SDLK_AC_FORWARD: return key::BrowserForward;
    case SDLK_AC_REFRESH: return key::BrowserRefresh;
    case SDLK_AC_SEARCH: return key::BrowserSearch;
    case SDLK_AC_HOME: return key::BrowserHome;
    case SDLK_AC_BOOKMARKS: return key::BrowserFavorites;
    case SDLK_AC_STOP: return key::BrowserStop;
    case SDLK_AUDIOPLAY: return key::MediaPlayPause;
    case SDLK_AUDIONEXT: return key::MediaTrackNext;
    case SDLK_AUDIOPREV: return key::MediaTrackPrevious;
    case SDLK_AUDIOSTOP: return key::MediaStop;
    case SDLK_AUDIOMUTE: case SDLK_MUTE: return key::AudioVolumeMute;
    case SDLK_VOLUMEDOWN: return key::AudioVolumeDown;
    case SDLK_VOLUMEUP: return key::AudioVolumeUp;
    case SDLK_MAIL: return key::LaunchMail;
    case SDLK_COMPUTER: return key::LaunchApp1;
    case SDLK_CALCULATOR: return key::LaunchApp2;
    case SDLK_LSHIFT: return key::ShiftLeft;
    case SDLK_RSHIFT: return key::ShiftRight;
    case SDLK_LCTRL: return key::ControlLeft;
    case SDLK_RCTRL: return key::ControlRight;
    case SDLK_LALT: return key::AltLeft;
    case SDLK_RALT: return key::AltRight;
    case SDLK_LGUI: return key::SuperLeft;
    case SDLK_RGUI: return key::SuperRight;
    case SDLK_CAPSLOCK: return key::CapsLock;
    case SDLK_NUMLOCKCLEAR: return key::NumLock;
    case SDLK_SCROLLLOCK: return key::ScrollLock;
    case SDLK_PRINTSCREEN: return key::PrintScreen;
    case SDLK_PAUSE: return key::Pause;
    case SDLK_MENU: case SDLK_APPLICATION: return key::Menu;
    case SDLK_EJECT: return key::Eject;
    case SDLK_HELP: return key::Help;
    case SDLK_POWER: return key::Power;
    case SDLK_SLEEP: return key::Sleep;
    case SDLK_CLEAR: return key::Clear;
    // The press is not lost: key_event still sets the physical key from the scan code, so a key
    // typing a character without an index can be matched by its position.
    default: return key::kNone;
  }
}

// Scan codes name positions and do not change with the layout or with Shift, so there is no shift
// argument and shifted signs such as Colon, Pipe and Questionmark never come out. Plus comes only
// from the keypad.
uint8_t key_from_scancode(SDL_Scancode s) {
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return uint8_t(key::A + (s - SDL_SCANCODE_A));
  // SDL counts the top row as 1 to 9 and then 0, unlike the key enum, which starts at Num0; 0 is
  // therefore a case of its own. SDL_SCANCODE_3 gives 37 + 2 = 39, which is Num3.
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return uint8_t(key::Num1 + (s - SDL_SCANCODE_1));
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return uint8_t(key::F1 + (s - SDL_SCANCODE_F1));
  if (s >= SDL_SCANCODE_F13 && s <= SDL_SCANCODE_F24)
    return uint8_t(key::F13 + (s - SDL_SCANCODE_F13));
  if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9)
    return key::keypad(uint8_t(1 + (s - SDL_SCANCODE_KP_1)));
  switch (s) {
    case SDL_SCANCODE_0: return key::Num0;
    case SDL_SCANCODE_KP_0: return key::keypad(0);
    case SDL_SCANCODE_DOWN: return key::Down;
    case SDL_SCANCODE_LEFT: return key::Left;
    case SDL_SCANCODE_RIGHT: return key::Right;
    case SDL_SCANCODE_UP: return key::Up;
    case SDL_SCANCODE_ESCAPE: return key::Escape;
    case SDL_SCANCODE_TAB: return key::Tab;
    case SDL_SCANCODE_BACKSPACE: return key::Backspace;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_RETURN2: case SDL_SCANCODE_KP_ENTER: return key::Enter;
    case SDL_SCANCODE_SPACE: return key::Space;
    case SDL_SCANCODE_INSERT: return key::Insert;
    case SDL_SCANCODE_DELETE: return key::Delete;
    case SDL_SCANCODE_HOME: return key::Home;
    case SDL_SCANCODE_END: return key::End;
    case SDL_SCANCODE_PAGEUP: return key::PageUp;
    case SDL_SCANCODE_PAGEDOWN: return key::PageDown;
    case SDL_SCANCODE_COPY: return key::Copy;
    case SDL_SCANCODE_CUT: return key::Cut;
    case SDL_SCANCODE_PASTE: return key::Paste;
    case SDL_SCANCODE_COMMA: return key::Comma;
    // NONUSHASH is the key that ISO keyboards have in place of the US backslash key, so both share
    // one index. The extra ISO key beside the left Shift is NONUSBACKSLASH, which stays apart as
    // IntlBackslash.
    case SDL_SCANCODE_BACKSLASH: case SDL_SCANCODE_NONUSHASH: return key::Backslash;
    case SDL_SCANCODE_SLASH: case SDL_SCANCODE_KP_DIVIDE: return key::Slash;
    case SDL_SCANCODE_LEFTBRACKET: return key::OpenBracket;
    case SDL_SCANCODE_RIGHTBRACKET: return key::CloseBracket;
    case SDL_SCANCODE_GRAVE: return key::Backtick;
    case SDL_SCANCODE_MINUS: case SDL_SCANCODE_KP_MINUS: return key::Minus;
    case SDL_SCANCODE_PERIOD: case SDL_SCANCODE_KP_PERIOD: return key::Period;
    case SDL_SCANCODE_KP_PLUS: return key::Plus;
    case SDL_SCANCODE_EQUALS: case SDL_SCANCODE_KP_EQUALS: return key::Equals;
    case SDL_SCANCODE_SEMICOLON: return key::Semicolon;
    case SDL_SCANCODE_APOSTROPHE: return key::Quote;
    case SDL_SCANCODE_NONUSBACKSLASH: return key::IntlBackslash;
    case SDL_SCANCODE_AC_BACK: return key::BrowserBack;
    case SDL_SCANCODE_AC_FORWARD: return key::BrowserForward;
    case SDL_SCANCODE_AC_REFRESH: return key::BrowserRefresh;
    case SDL_SCANCODE_AC_SEARCH: return key::BrowserSearch;
    case SDL_SCANCODE_AC_HOME: return key::BrowserHome;
    case SDL_SCANCODE_AC_BOOKMARKS: return key::BrowserFavorites;
    case SDL_SCANCODE_AC_STOP: return key::BrowserStop;
    case SDL_SCANCODE_AUDIOPLAY: return key::MediaPlayPause;
    case SDL_SCANCODE_AUDIONEXT: return key::MediaTrackNext;
    case SDL_SCANCODE_AUDIOPREV: return key::MediaTrackPrevious;
    case SDL_SCANCODE_AUDIOSTOP: return key::MediaStop;
    case SDL_SCANCODE_AUDIOMUTE: case SDL_SCANCODE_MUTE: return key::AudioVolumeMute;
    case SDL_SCANCODE_VOLUMEDOWN: return key::AudioVolumeDown;
    case SDL_SCANCODE_VOLUMEUP: return key::AudioVolumeUp;
    case SDL_SCANCODE_MAIL: return key::LaunchMail;
    case SDL_SCANCODE_COMPUTER: return key::LaunchApp1;
    case SDL_SCANCODE_CALCULATOR: return key::LaunchApp2;
    case SDL_SCANCODE_LSHIFT: return key::ShiftLeft;
    case SDL_SCANCODE_RSHIFT: return key::ShiftRight;
    case SDL_SCANCODE_LCTRL: return key::ControlLeft;
    case SDL_SCANCODE_RCTRL: return key::ControlRight;
    case SDL_SCANCODE_LALT: return key::AltLeft;
    case SDL_SCANCODE_RALT: return key::AltRight;
    case SDL_SCANCODE_LGUI: return key::SuperLeft;
    case SDL_SCANCODE_RGUI: return key::SuperRight;
    case SDL_SCANCODE_CAPSLOCK: return key::CapsLock;
    case SDL_SCANCODE_NUMLOCKCLEAR: return key::NumLock;
    case SDL_SCANCODE_SCROLLLOCK: return key::ScrollLock;
    case SDL_SCANCODE_PRINTSCREEN: return key::PrintScreen;
    case SDL_SCANCODE_PAUSE: return key::Pause;
    case SDL_SCANCODE_MENU: case SDL_SCANCODE_APPLICATION: return key::Menu;
    case SDL_SCANCODE_EJECT: return key::Eject;
    case SDL_SCANCODE_HELP: return key::Help;
    case SDL_SCANCODE_POWER: return key::Power;
    case SDL_SCANCODE_SLEEP: return key::Sleep;
    case SDL_SCANCODE_CLEAR: return key::Clear;
    default: return key::kNone;
  }
}

// Never gives kPlace or kControl: those bits come from a written chord, not from a press, so a
// chord holding either cannot be matched by comparing these bits alone.
uint8_t mods_of(deckwork::Mods m) {
  return uint8_t((m.command() ? kCtrl : 0) | (m.shift ? kShift : 0) | (m.alt ? kAlt : 0));
}

// The key and the position are worked out separately and can differ. On a German layout the key at
// the US Y position types z, so key is Z and physical is Y. Either may be kNone while the other is
// known.
KeyEvent key_event(const deckwork::KeyPress& p) {
  KeyEvent e;
  e.key = key_from_keycode(p.key, p.mods.shift);
  e.physical = key_from_scancode(p.scancode);
  e.mods = mods_of(p.mods);
  e.pressed = true;
  e.repeat = p.repeat;
  return e;
}

// Gives one event for each press, including repeats and presses whose keys are both kNone, so
// event i belongs to input.presses[i].
std::vector<KeyEvent> key_events(const deckwork::FrameInput& input) {
  std::vector<KeyEvent> out;
  out.reserve(input.presses.size());
  for (const deckwork::KeyPress& p : input.presses) out.push_back(key_event(p));
  return out;
}

namespace {

// The cap that does not depend on the layout. The special caps come first, then the sign, then the
// keypad digits, and the file name is the last resort: Comma gives ",", PageUp gives "Page Up",
// and F35 keeps its name. An index out of range gives an empty string.
std::string cap_of(uint8_t k) {
  switch (k) {
    case key::Down: return "Down";
    case key::Left: return "Left";
    case key::Right: return "Right";
    case key::Up: return "Up";
    case key::Escape: return "Esc";
    case key::PageUp: return "Page Up";
    case key::PageDown: return "Page Down";
    default: break;
  }
  for (auto [sign, sk] : kSigns)
    if (sk == k) return std::string(1, sign);
  // These indices stand for the keypad, so their file names F25 to F34 would mislead in a menu.
  // F27 is 98, and 98 - 96 gives "Num 2".
  if (k >= key::F25 && k <= key::F34) return "Num " + std::to_string(k - key::F25);
  return std::string(key_name(k));
}

// The sign keys whose cap follows the layout even without Place.
bool layout_sign(uint8_t k) {
  // Letters, digits and shifted signs such as Colon, Pipe and Plus are left out, so without Place
  // key_cap_parts gives them their fixed cap whatever the layout prints.
  switch (k) {
    case key::Comma: case key::Backslash: case key::Slash: case key::OpenBracket:
    case key::CloseBracket: case key::Backtick: case key::Minus: case key::Period:
    case key::Equals: case key::Semicolon: case key::Quote:
      return true;
    default:
      return false;
  }
}

}  // namespace

}  // namespace keys

namespace keycaps {

// The modifiers are added in the order key_file_text uses. The last part is the key's cap, so the
// result is never an empty list, though that part is an empty string for an index without a name.
std::vector<std::string> key_cap_parts(uint8_t k, uint8_t mods) {
  std::vector<std::string> parts;
  if (mods & keys::kCtrl) parts.emplace_back("Ctrl");
  if (mods & keys::kShift) parts.emplace_back("Shift");
  if (mods & keys::kAlt) parts.emplace_back("Alt");
  if (mods & keys::kControl) parts.emplace_back("Control");
  // layout_char takes and releases the lock and hands back a copy, so the choice below works on
  // one value even if the map is replaced meanwhile.
  std::optional<std::string> printed = layout_char(k);
  // A Place chord means a position, so the cap is what is printed there, even if that is another
  // key's character: with a French layout Place+Comma shows ";". If the layout has no entry for
  // the key, the fixed cap is used.
  if (printed && (mods & keys::kPlace)) {
    parts.push_back(*printed);
  } else if (printed && keys::layout_sign(k) && !keys::key_from_name(*printed)) {
    parts.push_back(*printed);
  } else {
    parts.push_back(keys::cap_of(k));
  }
  return parts;
}

// An empty optional removes the entry, and the cap falls back to the fixed one. An entry set here
// lasts only until refresh_layout next rebuilds, since that replaces the whole map.
void set_layout_char(uint8_t k, std::optional<std::string> printed) {
  std::lock_guard lock(keys::g_layout_mutex);
  if (printed) keys::g_layout[k] = std::move(*printed);
  else keys::g_layout.erase(k);
}

// Returns a copy because a reference into the map could dangle once the lock is released and a
// refresh swaps the map.
std::optional<std::string> layout_char(uint8_t k) {
  std::lock_guard lock(keys::g_layout_mutex);
  auto it = keys::g_layout.find(k);
  if (it == keys::g_layout.end()) return std::nullopt;
  return it->second;
}

// Leaves the build time alone, so a refresh_layout within a second of the last build keeps the map
// empty. Call layout_changed as well to have it filled at the next refresh.
void clear_layout() {
  std::lock_guard lock(keys::g_layout_mutex);
  keys::g_layout.clear();
}

// ---- The keycap layout map -----------------------------------------------------------------------

namespace {

// Each key stands here once, with the scan code that key_from_scancode maps back to it. The
// top-row digits are absent, so refresh_layout stores no character for them. Keep the 37 in step
// with the list: with fewer pairs the rest would be zeroed, and a zero key index is Down.
constexpr std::array<std::pair<uint8_t, SDL_Scancode>, 37> kLayoutKeys = {{
    {keys::key::Backtick, SDL_SCANCODE_GRAVE}, {keys::key::Minus, SDL_SCANCODE_MINUS},
    {keys::key::Equals, SDL_SCANCODE_EQUALS}, {keys::key::Q, SDL_SCANCODE_Q},
    {keys::key::W, SDL_SCANCODE_W}, {keys::key::E, SDL_SCANCODE_E},
    {keys::key::R, SDL_SCANCODE_R}, {keys::key::T, SDL_SCANCODE_T},
    {keys::key::Y, SDL_SCANCODE_Y}, {keys::key::U, SDL_SCANCODE_U},
    {keys::key::I, SDL_SCANCODE_I}, {keys::key::O, SDL_SCANCODE_O},
    {keys::key::P, SDL_SCANCODE_P}, {keys::key::OpenBracket, SDL_SCANCODE_LEFTBRACKET},
    {keys::key::CloseBracket, SDL_SCANCODE_RIGHTBRACKET}, {keys::key::A, SDL_SCANCODE_A},
    {keys::key::S, SDL_SCANCODE_S}, {keys::key::D, SDL_SCANCODE_D},
    {keys::key::F, SDL_SCANCODE_F}, {keys::key::G, SDL_SCANCODE_G},
    {keys::key::H, SDL_SCANCODE_H}, {keys::key::J, SDL_SCANCODE_J},
    {keys::key::K, SDL_SCANCODE_K}, {keys::key::L, SDL_SCANCODE_L},
    {keys::key::Semicolon, SDL_SCANCODE_SEMICOLON}, {keys::key::Quote, SDL_SCANCODE_APOSTROPHE},
    {keys::key::Backslash, SDL_SCANCODE_BACKSLASH}, {keys::key::Z, SDL_SCANCODE_Z},
    {keys::key::X, SDL_SCANCODE_X}, {keys::key::C, SDL_SCANCODE_C},
    {keys::key::V, SDL_SCANCODE_V}, {keys::key::B, SDL_SCANCODE_B},
    {keys::key::N, SDL_SCANCODE_N}, {keys::key::M, SDL_SCANCODE_M},
    {keys::key::Comma, SDL_SCANCODE_COMMA}, {keys::key::Period, SDL_SCANCODE_PERIOD},
    {keys::key::Slash, SDL_SCANCODE_SLASH},
}};

using SteadyClock = std::chrono::steady_clock;
// When the layout cache above was built, and where it is read from (the window system; a test
// gives a layout of its own): per process with the cache.
std::optional<SteadyClock::time_point> g_layout_built;  // under g_layout_mutex
// Empty means SDL is asked. No lock guards it, so it must be set and read on the UI thread alone.
Layout g_layout_source;                                // UI thread

// The no-break space (0xA0) counts as well, since its cap would look blank.
bool unicode_space(char32_t c) {
  return c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 ||
         (c >= 0x09 && c <= 0x0D);
}

// Upper case of the letters a keyboard layout prints (Latin, Greek, Cyrillic); others stay.
char32_t upper_of(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  // Latin-1 letters lie 0x20 above their capitals: ö (0xF6) gives Ö (0xD6). 0xF7 is the division
  // sign and not a letter. ß (0xDF) lies just below the range and stays as it is.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  // ÿ needs its own line: its capital lies outside Latin-1, and taking off 0x20 would give 0xDF,
  // which is ß.
  if (c == 0xFF) return 0x178;
  // In this block capital and small letter are neighbours, so the parity tells them apart, and it
  // flips between the ranges. Here the small letter is odd; from 0x139 to 0x148 and from 0x179 it
  // is even. So š (0x161) gives 0x160, while ž (0x17E) gives 0x17D. A wrong parity test would turn
  // capitals into the letter before them.
  if (c >= 0x100 && c <= 0x137 && (c & 1)) return c - 1;
  if (c >= 0x139 && c <= 0x148 && !(c & 1)) return c - 1;
  if (c >= 0x14A && c <= 0x177 && (c & 1)) return c - 1;
  if (c >= 0x179 && c <= 0x17E && !(c & 1)) return c - 1;
  // Greek α (0x3B1) gives 0x391. The final sigma 0x3C2 is left out because no character is
  // assigned at 0x3A2.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  // The second Cyrillic row lies 0x50 above its capitals, not 0x20: ё (0x451) gives Ё (0x401).
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

std::string utf8_of(char32_t c) {
  std::string s;
  morvane::append_utf8(s, c);
  return s;
}

}  // namespace

// The span views a constant table with static lifetime, so it stays valid for as long as the
// program runs.
std::span<const std::pair<uint8_t, SDL_Scancode>> layout_keys() { return kLayoutKeys; }

std::optional<char32_t> printable_cap(char32_t c) {
  if (c < 32 || (c >= 127 && c <= 159) || unicode_space(c)) return std::nullopt;
  // Surrogate halves are not characters on their own and have no valid UTF-8 form, which
  // refresh_layout needs for the map.
  if (c >= 0xD800 && c <= 0xDFFF) return std::nullopt;
  return upper_of(c);
}

// Asks the layout once for each table key and keeps the table's order. The layout must hold a
// function, because calling an empty std::function throws; refresh_layout puts SDL in place of an
// empty source before it comes here.
std::vector<Cap> layout_caps(const Layout& layout) {
  std::vector<Cap> out;
  for (auto [k, scan] : kLayoutKeys) {
    const SDL_Keycode code = layout(scan);
    // SDL sets the mask bit in key codes made from a scan code, for keys that type no character.
    // Without this test the bits of such a code would be read as a character.
    if (code == SDLK_UNKNOWN || (code & SDLK_SCANCODE_MASK)) continue;  // no character there
    const char32_t ch = char32_t(code) & 0xFFFF;
    if (ch >= 0xD800 && ch <= 0xDFFF) continue;
    if (auto cap = printable_cap(ch)) out.push_back({k, *cap});
  }
  return out;
}

// Cheap enough for every frame, as it mostly ends at the age test. A rebuild reads the layout
// without the lock, builds a new map aside and then swaps it in. It reads g_layout_source, so it
// belongs on the UI thread.
void refresh_layout() {
  {
    // The inner block releases the lock before the layout is asked. The mutex is not recursive, so
    // a layout function that called layout_char would otherwise lock up, and readers would have to
    // wait for the whole build.
    std::lock_guard lock(keys::g_layout_mutex);
    // With no build time the map is always rebuilt. With one, a build at 10.0 s makes a call at
    // 10.9 s return here, and a call at 11.0 s builds again. The steady clock keeps this right
    // when the system time is set.
    if (g_layout_built && SteadyClock::now() - *g_layout_built < std::chrono::seconds(1)) return;
  }
  const Layout source = g_layout_source ? g_layout_source
                                        : Layout([](SDL_Scancode s) { return SDL_GetKeyFromScancode(s); });
  const std::vector<Cap> caps = layout_caps(source);
  std::map<uint8_t, std::string> map;
  for (const Cap& c : caps) map.emplace(c.key, utf8_of(c.ch));
  std::lock_guard lock(keys::g_layout_mutex);
  // The whole map is replaced under the lock, so a reader sees the old layout or the new one and
  // never a mix. Keys that no longer print anything lose their entry this way.
  keys::g_layout = std::move(map);
  g_layout_built = SteadyClock::now();
}

// Only forgets the build time. The old characters stay in the map, so keycaps keep showing them
// until the next refresh_layout.
void layout_changed() {
  std::lock_guard lock(keys::g_layout_mutex);
  g_layout_built.reset();
}

// The lock is not held here because layout_changed takes it itself. The new source has no effect
// on the caps until refresh_layout runs.
void set_layout_source(Layout layout) {
  g_layout_source = std::move(layout);
  layout_changed();
}

}  // namespace keycaps
