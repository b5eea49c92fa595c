// The file window's state: opening, the folder history, selection and its preview, the accept
// action, sorting and filtering, and taking the readers' messages.
#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "sidcore/base/read_file.h"
#include "views/files/file_icons.h"
#include "views/files/file_window.h"

namespace browser {

namespace {

// Links are followed. The error_code overload turns a missing or unreadable path into false, where
// the other overload would throw on the UI thread.
bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}
// Anything that exists and is not a folder counts, so a device or a pipe passes as well as a
// regular file.
bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec) && !fs::is_directory(p, ec);
}

// Only the ends are cut: "  a b " gives "a b". Text that is all white space gives an empty string,
// which accept_name() treats as no name.
std::string trim(std::string_view s) {
  const auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  size_t a = 0, b = s.size();
  while (a < b && sp(s[a])) ++a;
  while (b > a && sp(s[b - 1])) --b;
  return std::string(s.substr(a, b - a));
}

std::vector<FileFilter> one(std::string label, std::vector<std::string> exts) {
  return {FileFilter{std::move(label), std::move(exts)}};
}

// Lets a big folder's entries go on a thread of their own: freeing 10,000 paths takes the UI
// thread milliseconds. Small lists, or no thread, are freed here.
void retire(std::vector<FileEntry>& entries, std::vector<std::string>& lower) {
  // The size is tested first, so a list of 511 entries never costs a thread. From 512 on, both
  // vectors have already moved into the closure when start_reader is called; if it fails, they are
  // freed here with the closure.
  if (entries.size() < 512 ||
      !start_reader("files free", [e = std::move(entries), l = std::move(lower)]() mutable {
        e.clear();
        l.clear();
      })) {
    entries.clear();
    lower.clear();
  }
  // Whichever way was taken, both vectors are empty afterwards, so callers can fill them again at
  // once.
  entries.clear();
  lower.clear();
}

}  // namespace

// ---- Requests -------------------------------------------------------------------------------

FileRequest open_song_request() {
  // The values follow the field order of FileRequest, so the last two are `save` and
  // `offer_instruments`. This is the one request here that sets the latter.
  return {std::nullopt, std::nullopt, "Open a song", "Open", one("Morvane song", {"morvane"}), false, true};
}
FileRequest import_song_request() {
  return {std::nullopt, std::nullopt, "Import a song", "Choose",
          one("Tracker songs and MIDI files", {"sng", "sf2", "swm", "mid", "midi"}), false, false};
}
// The first extension of a save filter matters beyond filtering: accept_name() appends it to a
// typed name that has no listed extension.
FileRequest save_song_request(std::optional<std::string> song_name) {
  return {std::nullopt, song_name ? *song_name : std::string("untitled.morvane"), "Save the song as", "Save",
          one("Morvane song", {"morvane"}), true, false};
}
FileRequest load_instruments_request() {
  return {std::nullopt, std::nullopt, "Load instruments", "Load",
          one("Instruments and songs", {"sidins", "morvane", "ins"}), false, false};
}
FileRequest save_instruments_request(bool all, std::string name) {
  return {std::nullopt, std::move(name), all ? "Save all instruments" : "Save the instrument", "Save",
          one("Morvane instruments", {"sidins"}), true, false};
}
FileRequest load_keys_request() {
  return {std::nullopt, std::nullopt, "Load keys", "Load", one("Morvane keys", {"sidkeys"}), false, false};
}
FileRequest save_keys_request() {
  return {std::nullopt, std::string("keys.sidkeys"), "Save the keys", "Save", one("Morvane keys", {"sidkeys"}), true,
          false};
}
FileRequest export_target_request(uint8_t kind, std::string name) {
  static const char* const kLabels[] = {"Packed PSID", "MIDI", "WAV", "FLAC"};
  static const char* const kExt[] = {"sid", "mid", "wav", "flac"};
  // A kind past the tables falls back to the first row, so 7 gives "Packed PSID" with "sid". Both
  // tables must stay in the same order and have as many rows as this bound.
  const uint8_t k = kind < 4 ? kind : 0;
  return {std::nullopt, std::move(name), "Export to", "Choose", one(kLabels[k], {kExt[k]}), true, false};
}

// ---- Recent folders -------------------------------------------------------------------------

void note_recent_folder(std::vector<fs::path>& recent, const fs::path& folder) {
  // Removing equal folders before the insert keeps each folder once: A, B, C with B noted becomes
  // B, A, C. `folder` must not refer to an element of `recent`, since the erase moves elements
  // while it is still being compared.
  std::erase_if(recent, [&](const fs::path& p) { return same_path(p, folder); });
  recent.insert(recent.begin(), folder);
  if (recent.size() > kRecentFolders) recent.resize(kRecentFolders);
}

std::vector<fs::path> recent_from_settings(const std::vector<std::string>& values) {
  std::vector<fs::path> out;
  for (const std::string& v : values) {
    // The limit counts the folders kept, not the values read, so empty values do not use up a
    // place.
    if (out.size() == kRecentFolders) break;
    if (!v.empty()) out.emplace_back(v);
  }
  return out;
}

// ---- Opening --------------------------------------------------------------------------------

FileWindow FileWindow::open(FileRequest request, std::vector<fs::path> recent, std::optional<fs::path> song_folder,
                            Kept kept) {
  FileWindow w;
  const std::optional<fs::path> home = home_folder();
  std::optional<fs::path> start;
  // The first candidate that is an existing folder wins: the request's own, the song's, the latest
  // recent one, then home. Only the front of `recent` is tried. A deleted folder is passed over
  // here, so the window does not open on it.
  for (const std::optional<fs::path>& c :
       {request.start_folder, song_folder, recent.empty() ? std::optional<fs::path>() : recent.front(), home})
    if (c && is_folder(*c)) {
      start = *c;
      break;
    }
  if (!start) {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    // The last resort is the working directory, and the root if even that cannot be read, so
    // `start` holds a value from here on.
    start = !ec && is_folder(cwd) ? cwd : fs::path("/");
  }
  w.name = request.initial_name.value_or("");
  if (home) {
    w.places.push_back({"Home", *home});
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const fs::path dirs_file = xdg ? fs::path(xdg) / "user-dirs.dirs" : *home / ".config" / "user-dirs.dirs";
    std::vector<std::pair<std::string, fs::path>> dirs;
    // Through the one file reader: a folder or a pipe in its place is no list, and never waited on.
    if (auto text = morvane::read_user_file(dirs_file)) {
      std::istringstream in(*text);
      std::string line;
      while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (auto kv = parse_user_dirs_line(*home, line)) dirs.push_back(std::move(*kv));
      }
    }
    static const std::pair<const char*, const char*> kDirs[] = {{"Desktop", "XDG_DESKTOP_DIR"},
                                                                {"Documents", "XDG_DOCUMENTS_DIR"},
                                                                {"Music", "XDG_MUSIC_DIR"},
                                                                {"Downloads", "XDG_DOWNLOAD_DIR"}};
    for (const auto& [label, key] : kDirs) {
      std::optional<fs::path> cand;
      auto it = std::find_if(dirs.begin(), dirs.end(), [&](const auto& kv) { return kv.first == key; });
      // An entry in the user's list takes precedence over the guesses under home. If that entry
      // names a folder that does not exist, the place is left out and the guesses are not tried.
      if (it != dirs.end()) cand = it->second;
      else if (is_folder(*home / label)) cand = *home / label;
      else if (is_folder(*home / "OneDrive" / label)) cand = *home / "OneDrive" / label;
      // user-dirs sets a directory to the home folder itself to say that it is not used, and such
      // an entry would only repeat Home.
      if (cand && is_folder(*cand) && !same_path(*cand, *home)) w.places.push_back({label, *cand});
    }
    if (song_folder) w.places.push_back({"This song's folder", *song_folder});
  }
  w.recent = std::move(recent);
  // The reader thread owns the sending end and the window the receiving end. If the thread does
  // not start, the receiver is dropped, or poll_readers() would go on reporting a reader that will
  // never answer.
  auto [tx, rx] = Channel<PlacesMessage>::make();
  w.places_rx.emplace(std::move(rx));
  if (!start_reader("files places", [tx = std::move(tx)]() mutable { places_reader(std::move(tx)); }))
    w.places_rx.reset();
  w.icons = window_icons();
  // The request is moved only here, after its start folder and initial name have been read above.
  w.request = std::move(request);
  w.size = kept.size;
  // The key comes from stored settings, so a value outside 0 to 2 falls back to sorting by name.
  w.sort_key = kept.sort_key <= 2 ? kept.sort_key : 0;
  w.sort_desc = kept.sort_desc;
  // `folder` has to be set before the listing's message is taken, because poll_readers() discards
  // a listing whose folder differs from it.
  w.folder = *start;
  w.start_listing(w.folder);
  return w;
}

// ---- Folder changes -------------------------------------------------------------------------

void FileWindow::start_listing(const fs::path& p) {
  auto [tx, rx] = Channel<FolderListing>::make();
  // Replacing the receiver abandons a listing still under way: its message can no longer reach
  // this window.
  listing_rx.emplace(std::move(rx));
  // The thread works on copies of the sort order, as the user may change it on the UI thread
  // meanwhile. The order comes back in the message, and poll_readers() compares it with the
  // current one.
  const uint8_t key = sort_key;
  const bool desc = sort_desc;
  if (!start_reader("files list", [tx = std::move(tx), p, key, desc]() mutable { list_folder(std::move(tx), p, key, desc); })) {
    listing_rx.reset();
    entries.clear();
    error = "no thread could be started to read it";
  }
}

// Shared last step of each folder change. It touches neither `folder` nor the history, so the
// caller sets those first. What belonged to the old folder is dropped: selection, preview, search,
// messages and the pending replace question.
void FileWindow::enter_folder(const fs::path& p) {
  // The old folder's entries go at once: until the new listing is in, the list reads "Reading...".
  retire(entries, lower_names);
  // Raised as soon as the entries go, so that visible_entries() does not hand out positions into
  // the emptied list.
  ++generation;
  list_scroll = 0;
  selected.reset();
  preview = NoPreview{};
  preview_rx.reset();
  replace_path.reset();
  status.reset();
  typed_path.reset();
  path_waits = false;
  search.reset();
  // When opening, the name stood for a file in the old folder. When saving, it is what the user
  // wants to call the file, so it survives browsing.
  if (!request.save) name.clear();
  start_listing(p);
}

void FileWindow::navigate(const fs::path& p) {
  if (same_path(p, folder)) return;
  // Going somewhere new ends the forward branch, as in a web browser. go_back() and go_forward()
  // therefore call enter_folder() directly, since this method would clear the list they step
  // through.
  back.push_back(folder);
  folder = p;
  forward.clear();
  enter_folder(p);
}

void FileWindow::go_back() {
  if (back.empty()) return;
  // With A in `back` and B open, this leaves `back` empty, B in `forward` and A open. go_forward()
  // is the exact mirror.
  forward.push_back(folder);
  folder = back.back();
  back.pop_back();
  enter_folder(folder);
}

void FileWindow::go_forward() {
  if (forward.empty()) return;
  back.push_back(folder);
  folder = forward.back();
  forward.pop_back();
  enter_folder(folder);
}

void FileWindow::go_up() {
  // A copy, because navigate() overwrites `folder`.
  const fs::path from = folder;
  const std::optional<fs::path> parent = parent_folder(from);
  if (!parent) return;
  navigate(*parent);
  // Set after navigate(), which clears the selection. The folder just left is then highlighted in
  // its parent once the listing arrives: going up from /a/b shows /a with b selected.
  selected = from;
  reveal_selection = true;
}

// ---- Selection and accepting ----------------------------------------------------------------

void FileWindow::select_entry(const FileEntry& e) {
  selected = e.path;
  replace_path.reset();
  // Sound follows the selection only when something is already playing. Selecting the playing file
  // again leaves it alone, another morvane file takes over, and a folder or any other file stops
  // playback.
  const lib::FilePreviewState playing = lib::file_preview_state();
  if (playing.path && !same_path(fs::path(*playing.path), e.path)) {
    if (!e.is_dir && matches_filter(e.path, {"morvane"})) lib::start_file_preview({path_text(e.path), 0});
    else lib::stop_file_preview();
  }
  // A folder leaves the name and the preview as they were, so passing over one does not lose a
  // typed save name.
  if (e.is_dir) return;
  // A new name: the sentence of the last refused accept no longer applies.
  if (name != e.name) status.reset();
  name = e.name;
  // A preview that is being read or is already shown is not read again for the same file. The
  // check comes after the name is set, so clicking the file still restores its name over an edited
  // one.
  if (!std::holds_alternative<NoPreview>(preview) && same_path(preview_path, e.path)) return;
  preview_path = e.path;
  preview = PreviewReading{};
  auto [tx, rx] = Channel<PreviewMessage>::make();
  preview_rx.emplace(std::move(rx));
  const fs::path p = e.path;
  if (!start_reader("files preview", [tx = std::move(tx), p]() mutable { read_preview(std::move(tx), p); })) {
    preview_rx.reset();
    preview = PreviewSentence{"It cannot be read: no thread could be started to read it."};
  }
}

// Returns a path only when it can be handed to the owner as it is. Otherwise it has entered a
// folder, set `status`, or put the path in `replace_path` as a question; an empty name does
// nothing.
std::optional<fs::path> FileWindow::accept_name() {
  const std::string trimmed = trim(name);
  if (trimmed.empty()) return std::nullopt;
  fs::path path = folder / fs::path(trimmed);  // an absolute name replaces the folder
  if (is_folder(path)) {
    navigate(path);
    // The typed text named the folder just entered, and enter_folder() keeps the name when saving,
    // so the suggested name is put back.
    if (request.save) name = request.initial_name.value_or("");
    return std::nullopt;
  }
  if (request.save) {
    if (!all_files() && !request.filters[filter].extensions.empty()) {
      // An extension of any offered filter is accepted, not just the chosen one's. With only
      // "morvane" offered, "take" becomes "take.morvane" and "take.wav" becomes
      // "take.wav.morvane".
      const bool listed = std::any_of(request.filters.begin(), request.filters.end(),
                                      [&](const FileFilter& f) { return matches_filter(path, f.extensions); });
      if (!listed) path += "." + request.filters[filter].extensions.front();
    }
    if (!is_folder(path.parent_path())) {
      status = "There is no folder for " + trimmed + ".";
      return std::nullopt;
    }
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing and raises the replace question.
    if (!fs::exists(fs::symlink_status(path, ec))) return path;
    // The second accept of the same path is the user's yes. If the name was edited in between, the
    // paths differ and the question is asked anew for the new one.
    if (replace_path && *replace_path == path) return path;
    replace_path = path;
    return std::nullopt;
  }
  if (is_file(path)) return path;
  status = "There is no file called " + trimmed + " here.";
  return std::nullopt;
}

std::optional<FileOutcome> FileWindow::activate(const FileEntry& e) {
  if (e.is_dir) {
    navigate(e.path);
    return std::nullopt;
  }
  // Selecting fills in the name that accept_name() then reads, so the order matters. It also
  // clears `replace_path`, so when saving, activating an existing file asks the replace question
  // each time and never answers it.
  select_entry(e);
  if (auto p = accept_name()) return FileOutcome::picked(*p);
  return std::nullopt;
}

// A folder is entered in either mode. A file is taken only when opening, and only if it matches
// one of the request's filters, whichever is chosen. It is left in `picked` rather than returned.
bool FileWindow::offer_path(const fs::path& p) {
  if (is_folder(p)) {
    navigate(p);
    return true;
  }
  if (request.save) return false;
  for (const FileFilter& f : request.filters)
    if (matches_filter(p, f.extensions)) {
      picked = p;
      return true;
    }
  return false;
}

void FileWindow::set_filter(size_t index) {
  filter = index;
  // Only a save name follows the filter. All files, or a filter without extensions, has nothing to
  // change it to.
  if (!request.save || all_files() || request.filters[filter].extensions.empty()) return;
  const std::string n = name;
  const bool listed = std::any_of(request.filters.begin(), request.filters.end(),
                                  [&](const FileFilter& f) { return matches_filter(fs::path(n), f.extensions); });
  if (!listed) return;
  // The name matched a listed extension, so it has a dot. Only the part after the last one is
  // replaced: "mix.v2.wav" with FLAC chosen becomes "mix.v2.flac".
  name = n.substr(0, n.rfind('.') + 1) + request.filters[filter].extensions.front();
}

// ---- Sorting, filtering, finding ------------------------------------------------------------

const std::vector<size_t>& FileWindow::visible_entries() const {
  VisibleCache& c = visible_cache;
  // Anything that changes which entries are shown must be part of this comparison, or the list
  // goes stale. The returned reference points into the cache, so its contents change at the next
  // call that finds a difference.
  if (c.made && c.generation == generation && c.filter == filter && c.show_hidden == show_hidden) return c.list;
  c = VisibleCache{true, generation, filter, show_hidden, {}};
  std::vector<size_t>& out = c.list;
  out.reserve(entries.size());
  const std::vector<std::string>* exts = all_files() ? nullptr : &request.filters[filter].extensions;
  for (size_t i = 0; i < entries.size(); ++i) {
    const FileEntry& e = entries[i];
    if (!show_hidden && !e.name.empty() && e.name[0] == '.') continue;
    // Folders pass each kind filter, as the user must be able to walk through them to reach the
    // files.
    if (e.is_dir || !exts || matches_filter(e.path, *exts)) out.push_back(i);
  }
  return c.list;
}

std::optional<size_t> FileWindow::position_of(const std::vector<size_t>& visible, const fs::path& path) const {
  // The file name first, which tells nearly every entry apart without walking the folder's part.
  const std::string tail = path.filename().native();
  for (size_t i = 0; i < visible.size(); ++i) {
    const std::string_view p = entries[visible[i]].path.native();
    // A cheap test that can only rule out: looking for "b", an entry "/a/bb" passes it and is then
    // refused by same_path(). A path ending in a slash has no file name, so its entries all go to
    // the full comparison.
    if (!tail.empty() && !p.ends_with(tail)) continue;
    if (same_path(entries[visible[i]].path, path)) return i;
  }
  return std::nullopt;
}

std::vector<size_t> FileWindow::find_matches(const std::vector<size_t>& visible, std::string_view text) const {
  const std::string t = lower_text(text);
  std::vector<size_t> out;
  if (t.empty()) return out;
  // `lower_names` is usable only while it runs beside `entries`. When the sizes differ, the names
  // are lowered here for this one call, since a const method leaves the member as it is.
  const bool cached = lower_names.size() == entries.size();
  std::vector<std::string> made;
  if (!cached) {
    made.reserve(entries.size());
    for (const FileEntry& e : entries) made.push_back(lower_text(e.name));
  }
  const std::vector<std::string>& names = cached ? lower_names : made;
  for (size_t i = 0; i < visible.size(); ++i)
    if (visible[i] < names.size() && names[visible[i]].starts_with(t)) out.push_back(i);
  if (!out.empty()) return out;
  // Names that merely contain the text are a fallback and never mix with the others: "ba" finds
  // "bass" alone if it is there, and "tuba" only when no name starts with "ba".
  for (size_t i = 0; i < visible.size(); ++i)
    if (visible[i] < names.size() && names[visible[i]].find(t) != std::string::npos) out.push_back(i);
  return out;
}

// Sorts small keys instead of the entries, then moves each entry and its lower-case name once into
// the new order, so that the two vectors stay side by side.
void sort_listing(std::vector<FileEntry>& entries, std::vector<std::string>& lower, uint8_t key, bool desc) {
  if (lower.size() != entries.size()) {
    lower.clear();
    lower.reserve(entries.size());
    for (const FileEntry& e : entries) lower.push_back(lower_text(e.name));
  }
  // Keys side by side, the name's first 16 bytes as two numbers: most comparisons touch no
  // entry, even among names that share a start ("Track 01", "Track 02").
  struct Key {
    uint64_t value;      // size, or modified time (ticks from the clock's start), or 0
    uint64_t prefix[2];  // the lower-case name's first 16 bytes, big end first
    uint32_t index;
    bool dir, timed;
  };
  std::vector<Key> keys(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const FileEntry& e = entries[i];
    Key& k = keys[i];
    k.index = uint32_t(i);
    k.dir = e.is_dir;
    k.timed = e.modified.has_value();
    // Flipping the top bit makes signed ticks compare correctly as unsigned numbers: -1 becomes
    // 0x7FFFFFFFFFFFFFFF and 0 becomes 0x8000000000000000, so times before the clock's start stay
    // the older ones.
    k.value = key == 1 ? e.size : key == 2 && e.modified ? uint64_t(e.modified->time_since_epoch().count()) ^ (1ull << 63) : 0;
    const std::string& n = lower[i];
    for (size_t h = 0; h < 2; ++h) {
      k.prefix[h] = 0;
      // The first character lands in the highest byte, so comparing numbers equals comparing text:
      // "ab" gives 0x6162000000000000. Short names are padded with zeros and come before longer
      // ones that begin the same. The cast to unsigned keeps UTF-8 bytes above the ASCII ones, as
      // string comparison does.
      for (size_t b = h * 8; b < h * 8 + 8; ++b)
        k.prefix[h] = k.prefix[h] << 8 | (b < n.size() ? static_cast<unsigned char>(n[b]) : 0);
    }
  }
  std::stable_sort(keys.begin(), keys.end(), [&](const Key& x, const Key& y) {
    // Decided before `desc` is applied, so folders stay on top in both directions.
    if (x.dir != y.dir) return x.dir;
    int c = 0;
    if (key == 2 && x.timed != y.timed) c = x.timed ? 1 : -1;  // no time: older than any
    else if (key != 0 && x.value != y.value) c = x.value < y.value ? -1 : 1;
    if (c == 0 && x.prefix[0] != y.prefix[0]) c = x.prefix[0] < y.prefix[0] ? -1 : 1;
    if (c == 0 && x.prefix[1] != y.prefix[1]) c = x.prefix[1] < y.prefix[1] ? -1 : 1;
    // Reached only when the first 16 bytes agree. Names equal in lower case, such as "A" and "a",
    // compare as equal, and the stable sort keeps them in their incoming order.
    if (c == 0) c = lower[x.index].compare(lower[y.index]);
    return desc ? c > 0 : c < 0;
  });
  std::vector<uint32_t> order(entries.size());
  for (size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].index;
  std::vector<FileEntry> sorted;
  std::vector<std::string> sorted_lower;
  sorted.reserve(entries.size());
  sorted_lower.reserve(entries.size());
  // Each index occurs once in `order`, so no entry is read after it has been moved from.
  for (uint32_t i : order) {
    sorted.push_back(std::move(entries[i]));
    sorted_lower.push_back(std::move(lower[i]));
  }
  entries = std::move(sorted);
  lower = std::move(sorted_lower);
}

void FileWindow::sort_entries() {
  sort_listing(entries, lower_names, sort_key, sort_desc);
  ++generation;
}

// ---- The readers' messages ------------------------------------------------------------------

bool FileWindow::poll_readers() {
  using GotL = Channel<FolderListing>::Got;
  if (listing_rx) {
    FolderListing m;
    const GotL got = listing_rx->try_receive(m);
    // The thread ended without a message. Dropping the receiver stops the wait, or the return
    // value below would stay true.
    if (got == GotL::SenderGone) listing_rx.reset();
    if (got == GotL::Message) {
      listing_rx.reset();
      // Only a listing of the folder now open may replace the entries.
      if (same_path(m.folder, folder)) {
        retire(entries, lower_names);
        ++generation;
        if (auto* fail = std::get_if<std::string>(&m.result)) {
          error = *fail;
        } else {
          entries = std::move(std::get<std::vector<FileEntry>>(m.result));
          lower_names = std::move(m.lower_names);
          error.reset();
        }
        // The lister sorted them by the order asked for when it started; a change since sorts again.
        if (entries.size() >= 2 && (m.sort_key != sort_key || m.sort_desc != sort_desc || lower_names.size() != entries.size()))
          sort_entries();
        // Recorded for a failed listing too, so the crumb labels that came with it are kept either
        // way.
        listed = Listed{m.folder, std::move(m.labels)};
      }
    }
  }
  using GotP = Channel<PreviewMessage>::Got;
  if (preview_rx) {
    PreviewMessage m;
    const GotP got = preview_rx->try_receive(m);
    if (got == GotP::SenderGone) preview_rx.reset();
    if (got == GotP::Message) {
      preview_rx.reset();
      // The selection may have moved on while the file was being read, so a result for any other
      // path is thrown away.
      if (!std::holds_alternative<NoPreview>(preview) && m.path == preview_path) preview = std::move(m.preview);
    }
  }
  using GotS = Channel<PlacesMessage>::Got;
  if (places_rx) {
    PlacesMessage m;
    const GotS got = places_rx->try_receive(m);
    if (got == GotS::SenderGone) places_rx.reset();
    if (got == GotS::Message) {
      places_rx.reset();
      drives = std::move(m.drives);
      // Each bookmark is compared with the places as they grow, so one that repeats a built-in
      // place or an earlier bookmark is left out. The first label is the one that stays.
      for (PlaceEntry& b : m.bookmarks)
        if (std::none_of(places.begin(), places.end(), [&](const PlaceEntry& e) { return same_path(e.folder, b.folder); }))
          places.push_back(std::move(b));
    }
  }
  return listing_rx || preview_rx || places_rx;
}

}  // namespace browser
