// What the file window reads off the UI thread: folder listings with their crumb labels, the
// preview of one file, and the drives and bookmarks of the Places column; and the pure helpers
// these and the window share.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sstream>

#include "sidcore/base/read_file.h"
#include "sidcore/base/utf8.h"
#include "sidcore/docs/instrfile.h"
#include "sidcore/import/goattracker/gtins.h"
#include "views/files/file_window.h"

namespace browser {

namespace {

// Decodes one UTF-8 sequence at `i`; a byte that starts no valid sequence gives U+FFFD and moves
// one byte on.
char32_t next_char(std::string_view s, size_t& i, bool* bad = nullptr) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  // The bounds test comes first, so a sequence cut off by the end of the text counts as invalid
  // and nothing past the end is read. The caller must pass an `i` inside the text.
  auto cont = [&](size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
  if (c < 0x80) return ++i, c;
  // Lead bytes C0 and C1 could only spell ASCII in two bytes, so they are refused. C3 A9 gives 3
  // << 6 | 0x29 = 0xE9.
  if ((c & 0xE0) == 0xC0 && c >= 0xC2 && cont(i + 1)) {
    char32_t v = (c & 0x1F) << 6 | (b(i + 1) & 0x3F);
    i += 2;
    return v;
  }
  if ((c & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
    char32_t v = (c & 0x0F) << 12 | (b(i + 1) & 0x3F) << 6 | (b(i + 2) & 0x3F);
    // Overlong forms and surrogates fall through to the invalid case, which moves one byte. ED A0
    // 80 would be 0xD800 and so comes out as three U+FFFD, one for each byte.
    if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) return i += 3, v;
  }
  if ((c & 0xF8) == 0xF0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
    char32_t v = (c & 0x07) << 18 | (b(i + 1) & 0x3F) << 12 | (b(i + 2) & 0x3F) << 6 | (b(i + 3) & 0x3F);
    // The range shuts out overlong forms and values past the end of Unicode, such as F4 90 80 80,
    // which would be 0x110000.
    if (v >= 0x10000 && v <= 0x10FFFF) return i += 4, v;
  }
  ++i;
  if (bad) *bad = true;
  return 0xFFFD;
}


// Simple one-to-one lower case for ASCII, Latin-1, Latin Extended-A, basic Greek and Cyrillic,
// independent of the locale. Characters outside these ranges come back unchanged.
char32_t lower_char(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0x80) return c;
  // 0xD7 is the multiplication sign, sitting among the capitals without a lower case.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  // Here capitals are even and their small letters follow them, as 0x100 and 0x101; from 0x139 to
  // 0x148 the capitals are the odd ones, and from 0x14A they are even again.
  if (c >= 0x100 && c <= 0x137 && c % 2 == 0) return c + 1;
  if (c >= 0x139 && c <= 0x148 && c % 2 == 1) return c + 1;
  if (c >= 0x14A && c <= 0x177 && c % 2 == 0) return c + 1;
  if (c == 0x178) return 0xFF;
  if ((c == 0x179 || c == 0x17B || c == 0x17D)) return c + 1;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

// Valid text: invalid sequences replaced by U+FFFD.
std::string valid_text(std::string_view s) {
  std::string out;
  // The reserve is a first guess: an invalid byte grows to the three bytes of U+FFFD.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) morvane::append_utf8(out, next_char(s, i));
  return out;
}

bool valid_utf8(std::string_view s) {
  // The flag, not the returned character, decides: a text that really contains U+FFFD is valid.
  bool bad = false;
  for (size_t i = 0; i < s.size() && !bad;) next_char(s, i, &bad);
  return !bad;
}

// A sentence of the core set inside one of ours: without its own full stop.
std::string inner(std::string s) {
  while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
  return s;
}

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

bool is_folder(const fs::path& p) {
  // With an error code a missing or unreadable path answers false and does not throw.
  std::error_code ec;
  return fs::is_directory(p, ec);
}

std::string trim(std::string_view s) {
  const auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  size_t a = 0, b = s.size();
  while (a < b && sp(s[a])) ++a;
  while (b > a && sp(s[b - 1])) --b;
  return std::string(s.substr(a, b - a));
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  // A final newline adds no empty line: "a\r\nb\n" gives "a" and "b". Empty lines in the middle
  // are kept, and an empty text gives none.
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(at, nl - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
    at = nl + 1;
  }
  return out;
}

}  // namespace

// ---- Texts and paths ------------------------------------------------------------------------

std::string lower_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      out += c >= 'A' && c <= 'Z' ? char(c + 32) : c;
      ++i;
    } else {
      // Invalid bytes turn into U+FFFD on this path, so the result is valid UTF-8 whatever the
      // input.
      morvane::append_utf8(out, lower_char(next_char(text, i)));
    }
  }
  return out;
}

bool matches_filter(const fs::path& path, const std::vector<std::string>& extensions) {
  const std::string name = path.filename().string();
  const size_t dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension, so ".sng" does not match, while
  // "tune.SNG" matches "sng". An empty extension list matches nothing.
  if (dot == std::string::npos || dot == 0) return false;
  const std::string ext = name.substr(dot + 1);
  if (!valid_utf8(ext)) return false;
  const std::string low = lower_ascii(ext);
  return std::any_of(extensions.begin(), extensions.end(),
                     [&](const std::string& e) { return lower_ascii(e) == low; });
}

bool same_path(const fs::path& a, const fs::path& b) {
  // Component by component: "/a//b/" and "/a/b" are one folder. Walks both texts without
  // allocating, since the list compares every visible entry with the selection each frame.
  const std::string_view x = a.native(), y = b.native();
  if (x == y) return true;
  size_t i = 0, j = 0;
  const auto skip = [](std::string_view s, size_t& k) {
    while (k + 1 < s.size() && s[k] == '/' && s[k + 1] == '/') ++k;
  };
  for (;;) {
    skip(x, i);
    skip(y, j);
    // A trailing separator (not the root) ends the path like the end of the text.
    const bool xe = i == x.size() || (i + 1 == x.size() && x[i] == '/' && i > 0);
    // The j > 0 test, like its twin above, keeps a lone "/" from counting as an ended path, so the
    // root and an empty path differ.
    const bool ye = j == y.size() || (j + 1 == y.size() && y[j] == '/' && j > 0);
    // For "/a//b/" and "/a/b" the first stands at its last separator and the second at its end;
    // both have ended, so they are the same. If just one has ended, the other has a further
    // component.
    if (xe || ye) return xe && ye;
    if (x[i] != y[j]) return false;
    ++i, ++j;
  }
}

std::optional<fs::path> parent_folder(const fs::path& p) {
  // Trailing separators name no component of their own: "/a/b/"'s parent is "/a", not "/a/b".
  std::string_view text = p.native();
  while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
  const fs::path folder{std::string(text)};
  const fs::path parent = folder.parent_path();
  // A single relative name has an empty parent and the root is its own parent; both mean there is
  // no way up.
  if (parent.empty() || same_path(parent, folder)) return std::nullopt;
  return parent;
}

// For display: with invalid bytes replaced, the text may no longer name the file, so open the path
// itself.
std::string path_text(const fs::path& p) { return valid_text(p.string()); }

std::string file_name_text(const fs::path& p) {
  fs::path n = p.filename();
  // "/a/b/" has an empty filename, so the name is taken from "/a/b". The root has none either way
  // and shows as its whole path.
  if (n.empty()) n = p.parent_path().filename();
  if (n.empty()) return path_text(p);
  return valid_text(n.string());
}

std::vector<PathCrumb> path_crumbs(const fs::path& path) {
  // Each crumb carries the path from the start up to itself: "/home/music" gives "/", then "home"
  // with "/home", then "music" with "/home/music".
  std::vector<PathCrumb> out;
  fs::path so_far;
  for (const fs::path& c : path) {
    if (c.empty()) continue;  // a trailing separator
    so_far /= c;
    if (c == path.root_name()) {
      out.push_back({valid_text(c.string()), so_far});
    } else if (c == path.root_directory() && c.string() == "/") {
      // After a root name the separator joins that crumb instead of making its own, so that the
      // crumb leads to the root folder.
      if (!out.empty()) out.back().path = so_far;
      else out.push_back({"/", so_far});
    } else {
      out.push_back({valid_text(c.string()), so_far});
    }
  }
  return out;
}

std::string short_label(std::string_view label, const std::vector<std::string>& names) {
  // Without names to compare against, the label shrinks to its first character, which may be
  // several bytes long.
  if (names.empty()) {
    size_t i = 0;
    if (label.empty()) return {};
    next_char(label, i);
    return std::string(label.substr(0, i));
  }
  // Grows the prefix by whole characters until no other name begins with it: "music" beside
  // "movies" and "mail" clashes at "m" and is settled at "mu". If another name continues the whole
  // label, as "srcs" does "src", the label is returned uncut.
  for (size_t i = 0; i < label.size();) {
    next_char(label, i);
    const std::string_view prefix = label.substr(0, i);
    const bool clash = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
      return n != label && std::string_view(n).substr(0, prefix.size()) == prefix;
    });
    if (!clash) return std::string(prefix);
  }
  return std::string(label);
}

std::vector<std::string> subfolder_names(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  // A folder that cannot be opened gives an empty list, and an error midway ends the list with the
  // names found so far. Links to folders count as folders.
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (it->is_directory(e2)) out.push_back(valid_text(it->path().filename().string()));
  }
  return out;
}

std::vector<std::string> crumb_labels(const std::vector<PathCrumb>& crumbs) {
  std::vector<std::string> out;
  const size_t n = crumbs.size();
  for (size_t i = 0; i < n; ++i) {
    // The first two crumbs and the last stay whole; those between are shortened against the
    // folders beside them. That costs one directory read per shortened crumb, so this does not
    // belong on the UI thread.
    if (i < 2 || i + 1 == n) {
      out.push_back(crumbs[i].label);
      continue;
    }
    const fs::path parent = crumbs[i].path.parent_path();
    // If the parent cannot be read, the names are empty and the crumb falls back to one character.
    std::vector<std::string> names = parent.empty() ? std::vector<std::string>{} : subfolder_names(parent);
    out.push_back(short_label(crumbs[i].label, names));
  }
  return out;
}

std::string size_text(uint64_t bytes) {
  char buf[48];
  // Kilobytes round up and megabytes round to one decimal: 1025 bytes show as 2 KB, 1572864 as 1.5
  // MB.
  if (bytes < 1024) std::snprintf(buf, sizeof buf, "%llu B", static_cast<unsigned long long>(bytes));
  else if (bytes < 1'048'576)
    std::snprintf(buf, sizeof buf, "%llu KB", static_cast<unsigned long long>((bytes + 1023) / 1024));
  else std::snprintf(buf, sizeof buf, "%.1f MB", double(bytes) / 1'048'576.0);
  return buf;
}

std::string time_text(FileTime t) {
  const auto sys = std::chrono::file_clock::to_sys(t);
  const std::time_t tt = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys));
  std::tm tm{};
  // localtime_r fills the caller's own struct, so calls on several threads do not share a buffer.
  // A time it cannot convert gives an empty text.
  if (!localtime_r(&tt, &tm)) return {};
  char buf[32];
  return std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm) ? std::string(buf) : std::string();
}

std::string length_text(double seconds) {
  // NaN and negative lengths count as 0. Minutes are not carried into hours: 83.6 gives 1:24 and
  // 3725 gives 62:05.
  double r = std::isnan(seconds) || seconds < 0 ? 0 : std::round(seconds);
  // The cap also catches infinity; converting a double outside the integer's range would be
  // undefined.
  if (r > 1e15) r = 1e15;
  const auto s = static_cast<uint64_t>(r);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                static_cast<unsigned long long>(s % 60));
  return buf;
}

// ---- Places ---------------------------------------------------------------------------------

std::optional<fs::path> home_folder() {
  const char* home = std::getenv("HOME");
  // The second variable is asked only when HOME is unset; a HOME that names no folder gives no
  // result.
  if (!home) home = std::getenv("USERPROFILE");
  if (!home) return std::nullopt;
  fs::path p(home);
  if (!is_folder(p)) return std::nullopt;
  return p;
}

std::optional<std::pair<std::string, fs::path>> parse_user_dirs_line(const fs::path& home, std::string_view line) {
  // Expects lines such as KEY="$HOME/Music". A line without '=' gives nothing; whether the folder
  // exists is not checked here.
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string key = trim(line.substr(0, eq));
  std::string value = trim(line.substr(eq + 1));
  while (!value.empty() && value.front() == '"') value.erase(value.begin());
  while (!value.empty() && value.back() == '"') value.pop_back();
  fs::path folder;
  if (value.rfind("$HOME", 0) == 0) {
    std::string rest = value.substr(5);
    // The leading slashes must go, because joining home with the absolute "/Music" would discard
    // home. A bare "$HOME/" leaves nothing over and means home itself.
    rest.erase(0, rest.find_first_not_of('/') == std::string::npos ? rest.size() : rest.find_first_not_of('/'));
    folder = rest.empty() ? home : home / rest;
  } else {
    folder = value;
  }
  return std::make_pair(std::move(key), std::move(folder));
}

std::optional<PlaceEntry> parse_bookmark_line(std::string_view line) {
  const size_t sp = line.find(' ');
  const std::string_view uri = line.substr(0, sp);
  if (uri.substr(0, 7) != "file://") return std::nullopt;
  std::string bytes;
  const std::string_view rest = uri.substr(7);
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < rest.size(); ++i) {
    // An escape is decoded only with two hex digits after it, %20 being 2 * 16 + 0 = 32; otherwise
    // the percent sign stays as plain text.
    if (rest[i] == '%' && i + 2 < rest.size() && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
      bytes += char(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
      i += 2;
    } else {
      bytes += rest[i];
    }
  }
  const fs::path folder(valid_text(bytes));
  // Bookmarks to folders that are gone or not mounted are dropped.
  if (!is_folder(folder)) return std::nullopt;
  std::string label = sp == std::string_view::npos ? file_name_text(folder) : std::string(line.substr(sp + 1));
  return PlaceEntry{std::move(label), folder};
}

namespace {

// Undoes the octal escapes of /proc/self/mounts ("\040" for a space).
std::string unescape_mount(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() &&
        std::all_of(s.begin() + long(i) + 1, s.begin() + long(i) + 4, [](char c) { return c >= '0' && c <= '7'; })) {
      // Three octal digits make one byte: \040 is 0 * 64 + 4 * 8 + 0 = 32, a space.
      out += char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// System folders that hold mounts no one picks a song from.
bool system_mount(const std::string& at) {
  static const char* const kSkip[] = {"/boot", "/proc", "/sys", "/dev", "/run", "/snap", "/var", "/etc", "/usr"};
  // This exception has to come before the loop, where "/run" would match it.
  if (at.rfind("/run/media/", 0) == 0) return false;
  for (const char* s : kSkip) {
    const std::string_view p(s);
    // The character after the prefix must be a separator, so "/boot/efi" is skipped but "/bootleg"
    // is not.
    if (at == p || (at.size() > p.size() && at.compare(0, p.size(), p) == 0 && at[p.size()] == '/')) return true;
  }
  return false;
}

}  // namespace

std::vector<PlaceEntry> mounted_drives(std::string_view mounts_text) {
  std::vector<PlaceEntry> out;
  std::istringstream in{std::string(mounts_text)};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string device, at;
    if (!(words >> device >> at)) continue;
    // Only mounts backed by a device path count, which leaves out entries such as proc and tmpfs.
    if (device.rfind("/dev/", 0) != 0) continue;
    // Unescaping waits until the line is split into words, since a decoded space would cut the
    // mount path in two.
    at = unescape_mount(at);
    if (system_mount(at) || !is_folder(at)) continue;
    // One folder can appear on several mount lines; the first is kept.
    if (std::any_of(out.begin(), out.end(), [&](const PlaceEntry& e) { return e.folder == fs::path(at); })) continue;
    out.push_back({at == "/" ? std::string("/") : file_name_text(at), fs::path(at)});
  }
  std::sort(out.begin(), out.end(), [](const PlaceEntry& a, const PlaceEntry& b) { return a.folder < b.folder; });
  return out;
}

void places_reader(Channel<PlacesMessage>::Sender tx) {
  // Each source is optional: one that cannot be read leaves its list empty, and the message is
  // sent in any case.
  PlacesMessage m;
  // The one file reader here too: a pipe in the bookmarks' place is refused, never waited on.
  if (auto mounts = morvane::read_user_file("/proc/self/mounts")) m.drives = mounted_drives(*mounts);
  if (auto home = home_folder())
    if (auto text = morvane::read_user_file(*home / ".config/gtk-3.0/bookmarks"))
      for (const std::string& line : lines_of(*text))
        if (auto e = parse_bookmark_line(line)) m.bookmarks.push_back(std::move(*e));
  tx.send(std::move(m));
}

// ---- The folder lister ----------------------------------------------------------------------

void list_folder(Channel<FolderListing>::Sender tx, fs::path folder, uint8_t sort_key, bool sort_desc) {
  FolderListing m;
  m.folder = folder;
  m.sort_key = sort_key;
  m.sort_desc = sort_desc;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) {
    // The result holds either this error text or the entries, never both.
    m.result = ec.message();
  } else {
    std::vector<FileEntry> entries;
    for (; it != end; it.increment(ec)) {
      if (ec) break;
      FileEntry e;
      e.name = valid_text(it->path().filename().string());
      // The path keeps the raw bytes of the name so that it still opens the file, while the name
      // above is the cleaned text for display.
      e.path = folder / it->path().filename();
      struct stat st {};
      // stat follows links, so a link to a folder is listed as a folder. When it fails, as on a
      // dangling link, the entry stays in the list with its default fields.
      if (::stat(e.path.c_str(), &st) == 0) {
        e.is_dir = S_ISDIR(st.st_mode);
        e.size = e.is_dir ? 0 : uint64_t(st.st_size);
        const auto since = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
        const auto sys = std::chrono::sys_time<std::chrono::nanoseconds>(since);
        // The system time is converted to the file clock, which time_text later turns back.
        e.modified = std::chrono::time_point_cast<FileTime::duration>(std::chrono::file_clock::from_sys(sys));
      }
      entries.push_back(std::move(e));
    }
    // Sorting has to come before the entries are moved into the result on the next line.
    sort_listing(entries, m.lower_names, sort_key, sort_desc);
    m.result = std::move(entries);
  }
  // The crumb labels are made for a folder that failed to open too.
  m.labels = crumb_labels(path_crumbs(folder));
  tx.send(std::move(m));
}

// ---- The preview reader ---------------------------------------------------------------------

FilePreview read_preview_of(const fs::path& path) {
  static const std::vector<std::string> kKinds = {"morvane", "sng", "sf2", "swm", "mid", "midi", "sidins", "ins"};
  // The name is checked before the file is opened, so files of other kinds are not read at all.
  if (!matches_filter(path, kKinds)) return PreviewSentence{"Morvane does not look into this kind of file."};
  morvane::Result<std::string> bytes = morvane::read_user_file(path);
  if (!bytes) return PreviewSentence{"It cannot be read: " + inner(bytes.error()) + "."};
  const std::string name = path.filename().string();
  // The filter has already made sure of a dot in the name, so rfind cannot come back empty-handed.
  const std::string ext = lower_ascii(name.substr(name.rfind('.') + 1));
  if (ext == "ins" || ext == "sidins") {
    auto got = instrfile::read(*bytes, [](std::string_view b) { return import::read_gt_instrument(b); });
    if (!got) return PreviewSentence{"Not an instrument file Morvane can read: " + inner(got.error()) + "."};
    InstrumentNames out;
    for (const InstrData& i : *got) out.names.push_back(i.name);
    return out;
  }
  if (ext == "morvane") {
    // Checked first, so the summary reader is given nothing but valid UTF-8.
    if (!valid_utf8(*bytes)) return PreviewSentence{"Not a song Morvane can open: the file is not valid UTF-8 text."};
    auto summary = lib::song_file_summary(*bytes);
    if (!summary) return PreviewSentence{"Not a song Morvane can open: " + inner(summary.error()) + "."};
    return *summary;
  }
  // The remaining kinds all come here, and the probe gets the bytes without the extension. The
  // span borrows from `bytes`, which lives until the return.
  const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());
  auto probe = import::probe_file(std::span<const uint8_t>(data, bytes->size()));
  if (!probe) return PreviewSentence{"Not a song Morvane can import: " + inner(probe.error()) + "."};
  return *probe;
}

void read_preview(Channel<PreviewMessage>::Sender tx, fs::path path) {
  // The preview is made before the path is moved into the message, which carries both so that the
  // receiver can tell which file the answer is for.
  FilePreview p = read_preview_of(path);
  tx.send(PreviewMessage{std::move(path), std::move(p)});
}

}  // namespace browser
