// The keys text (keys.txt, .sidkeys files) and the keys steps of the undo history.
#include "ui/keys.h"

#include "ui/editor_prefs.h"
#include "ui/text_util.h"

#include "sidcore/base/read_file.h"
#include "sidcore/store/lib.h"

#include <iterator>
#include <system_error>

namespace keys {

namespace {

// The first of these in a note ends its before part, so a before text must not hold one itself.
constexpr char kNoteSep = '\x1f';  // between the before and after parts of a keys note

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string line_no(std::size_t i) { return "line " + std::to_string(i + 1) + ": "; }

// The binding lines of a text applied on top of the shipped list; what was skipped is noted.
BindingList parse_bindings_noting(std::string_view text, std::vector<std::string>* skipped) {
  // An action that no line names keeps its shipped keys, so a text needs to hold only what
  // differs.
  BindingList list = shipped_bindings();
  const std::vector<std::string_view> lines = ui_text::lines_of(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string_view> words = ui_text::words_of(lines[i]);
    if (words.empty()) continue;
    const ActionDef* d = action_def_by_id(words[0]);
    if (!d) {
      // The lines of the other two readers pass without a note here. The header is compared as a
      // whole trimmed line because it has two words and words[0] is just the first.
      const bool known = words[0] == "notes_off" || words[0] == "mouse" ||
                         ui_text::trim(lines[i]) == kKeysHeader;
      if (!known && skipped) skipped->push_back(line_no(i) + quoted(words[0]) + " names no action");
      continue;
    }
    if (!d->fixed.takes_keys()) {
      if (skipped) skipped->push_back(line_no(i) + quoted(words[0]) + " takes no keys");
      continue;
    }
    // A line replaces the action's keys and does not add to them. "play F5" and then "play F6"
    // leave F6 alone, and an id with no readable key after it leaves the action with no keys.
    std::erase_if(list, [&](const Binding& b) { return b.action == d->action; });
    for (std::size_t w = 1; w < words.size(); ++w) {
      if (words[w] == "none") continue;
      if (auto c = parse_chord_word(words[w])) list.push_back({d->action, *c});
      else if (skipped) skipped->push_back(line_no(i) + quoted(words[w]) + " is no key");
    }
  }
  // New bindings were put at the end. store_equals compares whole lists, order included, so the
  // list must go back to table order whatever the order of the lines.
  KeyBindings::sort_by_table(list);
  return list;
}

// Overlays the mouse lines on the shipped mouse keys. The result is indexed like mouse_gestures(),
// and a later line for the same gesture wins.
MouseKeys parse_mouse_noting(std::string_view text, std::vector<std::string>* skipped) {
  MouseKeys keys = shipped_mouse_keys();
  const std::vector<std::string_view> lines = ui_text::lines_of(text);
  const auto gestures = mouse_gestures();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].starts_with("mouse ")) continue;
    const std::vector<std::string_view> words = ui_text::words_of(lines[i]);
    std::optional<std::size_t> g;
    if (words.size() > 1)
      for (std::size_t k = 0; k < gestures.size(); ++k)
        if (gestures[k].id == words[1]) g = k;
    if (!g) {
      if (skipped)
        skipped->push_back(line_no(i) + quoted(words.size() > 1 ? words[1] : "") +
                           " names no mouse gesture");
      continue;
    }
    // A missing third word and one that does not parse end alike: the gesture keeps what it had,
    // and the note quotes the word, or "" when there is none.
    std::optional<deckwork::MouseMods> m;
    if (words.size() > 2) m = deckwork::MouseMods::parse(words[2]);
    if (!m) {
      if (skipped)
        skipped->push_back(line_no(i) + quoted(words.size() > 2 ? words[2] : "") +
                           " are no mouse keys");
      continue;
    }
    keys[*g] = *m;
  }
  return keys;
}

// Whether the file at `path` holds what the keys in force may lack: it is a file that cannot be
// read, is not UTF-8, or has lines or words the readers skip. Writing keys.txt over it would
// lose that for good. Nothing there, or a folder or pipe (which a write never replaces): no.
bool holds_unread_keys(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  // Reads the disk afresh, so the answer is about the file as it is now and not as it was at the
  // start.
  auto text = morvane::read_user_file(path);
  if (!text || !ui_text::valid_utf8(*text)) return true;
  return !read_keys_text(*text).skipped.empty();
}

// The line saying where the keys.txt the start could not take whole goes before the next write.
std::string set_aside_line(const std::filesystem::path& path) {
  // This only foretells the name; the move itself is done by save_keys_txt.
  return "keys.txt is set aside as " + morvane::set_aside_name(path).filename().string() +
         " before the keys are next written";
}

std::optional<std::string> read_text_file(const std::filesystem::path& path, std::string* error) {
  auto text = morvane::read_user_file(path);
  if (!text) {
    if (error) *error = text.error();
    return std::nullopt;
  }
  return std::move(*text);
}

}  // namespace

// Lines follow the order of the action table, so equal keys give equal text in whatever order they
// were set.
std::string keys_text_of(const BindingList& list, uint8_t off, const MouseKeys& mouse) {
  std::string out;
  for (const ActionDef& d : action_rows()) {
    if (!d.fixed.takes_keys()) continue;
    std::vector<KeyChord> chords;
    for (const Binding& b : list)
      if (b.action == d.action) chords.push_back(b.chord);
    // Order counts: play ships with Space F2, so F2 Space differs and is written.
    if (chords == d.shipped) continue;
    out += d.id;
    // An action with no keys needs its own line, as one without a line would read back with its
    // shipped keys.
    if (chords.empty()) out += " none";
    for (KeyChord c : chords) out += " " + key_file_text(c);
    out += '\n';
  }
  // One bit for each octave word: 5 is 1 + 4 and gives "notes_off oct-1 oct+1". Higher bits are
  // not written.
  if (off & 7) {
    out += "notes_off";
    if (off & 1) out += " oct-1";
    if (off & 2) out += " oct";
    if (off & 4) out += " oct+1";
    out += '\n';
  }
  const auto gestures = mouse_gestures();
  for (std::size_t i = 0; i < gestures.size(); ++i)
    if (!(mouse[i] == gestures[i].shipped))
      out += "mouse " + std::string(gestures[i].id) + " " + mouse[i].to_text() + "\n";
  return out;
}

std::string write_keys_text() {
  // The bindings' lock is taken (and let go) before the mouse keys', as everywhere.
  const BindingList list = bindings();
  // The list was fetched in a statement of its own because C++ does not fix the order in which
  // arguments are evaluated.
  return keys_text_of(list, notes_off(), mouse_bindings());
}

BindingList parse_bindings(std::string_view text) { return parse_bindings_noting(text, nullptr); }

// Bits add up over lines, unlike key lines where the last one wins: "oct" on one and "oct-1" on
// another give 3. Unknown words are passed over without a note.
uint8_t read_notes_off(std::string_view text) {
  uint8_t bits = 0;
  for (std::string_view line : ui_text::lines_of(text)) {
    if (!line.starts_with("notes_off ")) continue;
    for (std::string_view w : ui_text::words_of(line.substr(10))) {
      if (w == "oct-1") bits |= 1;
      else if (w == "oct") bits |= 2;
      else if (w == "oct+1") bits |= 4;
    }
  }
  return bits;
}

MouseKeys parse_mouse_lines(std::string_view text) { return parse_mouse_noting(text, nullptr); }

// Notes come in two runs, those on bindings first and those on mouse lines after them, so their
// line numbers need not rise throughout.
KeysText read_keys_text(std::string_view text) {
  KeysText k;
  k.bindings = parse_bindings_noting(text, &k.skipped);
  k.notes_off = read_notes_off(text);
  k.mouse = parse_mouse_noting(text, &k.skipped);
  return k;
}

// Only the result leaves the callback, so the mouse keys are asked for after it has returned, in
// the lock order write_keys_text keeps.
bool store_equals(const KeysText& k) {
  bool same = false;
  with_bindings([&](BindingList& list) { same = list == k.bindings; });
  return same && k.notes_off == notes_off() && k.mouse == mouse_bindings();
}

void install(const KeysText& k) {
  set_bindings(k.bindings);
  set_notes_off(k.notes_off);
  set_mouse_bindings(k.mouse);
}

// Gives an error when the header is missing, false when the file's keys are already in force, and
// true when they were installed and recorded. Actions the file does not name go back to their
// shipped keys.
morvane::Result<bool> read_keys_file(std::string_view text, std::string_view label) {
  std::optional<std::string_view> first;
  for (std::string_view line : ui_text::lines_of(text))
    if (!ui_text::trim(line).empty()) {
      first = ui_text::trim(line);
      break;
    }
  if (!first || *first != kKeysHeader)
    return morvane::fail("it is not a Morvane keys file: its first line is not \"Morvane keys\"");
  const KeysText k = read_keys_text(text);
  if (store_equals(k)) return false;
  // Must be taken before install, since it reads the keys in force; later it would equal the after
  // part and undo would change nothing.
  const std::string before = write_keys_text();
  install(k);
  record_keys_change(std::string(label), before);
  return true;
}

std::optional<std::filesystem::path> keys_txt_path() { return app::config_file("keys.txt"); }

morvane::Result<void> save_keys_txt() {
  auto path = keys_txt_path();
  // Having no config folder counts as success, with nothing written.
  if (!path) return {};
  std::error_code ec;
  std::filesystem::create_directories(path->parent_path(), ec);
  // A keys.txt the start could not take whole is moved aside, not written over; when it cannot
  // be moved, keys.txt is not written and the keys stay in memory.
  if (holds_unread_keys(*path)) {
    auto aside = morvane::set_aside(*path);
    if (!aside) return morvane::fail(path->string() + ": it could not be set aside: " + aside.error());
  }
  return lib::write_via_tmp(*path, write_keys_text());
}

std::vector<std::string> load_keys_txt() {
  auto path = keys_txt_path();
  if (!path) return {};
  std::string error;
  std::optional<std::string> text = read_text_file(*path, &error);
  std::error_code ec;
  // Nothing at the path is an ordinary start and says nothing. symlink_status does not follow
  // links, so a link to nowhere still counts as something there and is reported.
  if (!text && !std::filesystem::exists(std::filesystem::symlink_status(*path, ec))) return {};
  if (!text) {
    std::vector<std::string> said{"keys.txt: " + error + "; the shipped keys stay"};
    if (holds_unread_keys(*path)) said.push_back(set_aside_line(*path));
    return said;
  }
  // Such a file is refused whole, even where single lines could be read.
  if (!ui_text::valid_utf8(*text))
    return {"keys.txt is not UTF-8 text: the shipped keys stay", set_aside_line(*path)};
  KeysText k = read_keys_text(*text);
  install(k);
  if (!k.skipped.empty()) k.skipped.push_back(set_aside_line(*path));
  // A returned member would be copied without the move.
  return std::move(k.skipped);
}

// Call it after the keys have changed: `before` is the text from earlier, and the after part is
// read from the store here. From shipped keys to play on F5, the note is the separator followed by
// "play F5\n".
void record_keys_change(std::string label, std::string_view before) {
  std::string note(before);
  note += kNoteSep;
  note += write_keys_text();
  lib::record_keys_step(std::move(label), std::move(note));
  (void)save_keys_txt();  // a keys.txt that cannot be written leaves the keys in memory
}

// Brings the keys to what the history's current position calls for. It records no step, so undo
// and redo do not lengthen the history.
void sync_from_history() {
  auto [notes, current] = lib::history_notes();
  if (notes.empty()) return;
  std::optional<std::string> text;
  const std::size_t cur = std::min(current, notes.size() - 1);
  // Counts down without going below zero, as i is tested before it is lowered: with cur 1 the body
  // sees 1, then 0.
  for (std::size_t i = cur + 1; i-- > 0;) {
    if (!notes[i]) continue;
    const std::string& n = *notes[i];
    const std::size_t a = n.find(kNoteSep);
    if (a == std::string::npos) {
      text = std::string();
    } else {
      const std::size_t b = n.find(kNoteSep, a + 1);
      text = n.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    }
    break;
  }
  // No keys step up to here, so the before part of the first later one tells which keys were in
  // force.
  if (!text) {
    for (std::size_t i = current + 1; i < notes.size(); ++i) {
      if (!notes[i]) continue;
      text = notes[i]->substr(0, notes[i]->find(kNoteSep));
      break;
    }
  }
  if (!text) return;
  const KeysText k = read_keys_text(*text);
  // Moving between song steps usually ends here and leaves keys.txt untouched.
  if (store_equals(k)) return;
  install(k);
  (void)save_keys_txt();
}

}  // namespace keys
