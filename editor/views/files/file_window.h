// The program's own file window: a modal dialog over the main window that picks every file the
// program opens, imports, saves or exports to. Its whole state is one `FileWindow`, owned by
// whoever opened it (the App for the File menu, the export window for its target).
//
// The owner's part (all on the UI thread):
//   open:   w = browser::FileWindow::open(browser::open_song_request(), recent_dirs, song_folder,
//                                         {files_size, files_sort, files_down});
//   frame:  FileOutcome out = browser::file_window_update(*w, theme, now_seconds);
//           called once a frame at the top level (outside any toolkit window), with the frame's
//           keys left to it: the owner dispatches no shortcuts of its own while a window is open.
//   drops:  a path dropped while the window is open goes to w->offer_path(path) (false: the
//           owner reports the drop itself).
//   result: Nothing: the window stays open. Picked(path): act on it by the purpose the window
//           was opened for. LoadInstruments(path): take that song's instruments. Cancelled:
//           nothing. On any outcome but Nothing, drop the window, copy w->kept() into the
//           settings (`files_size`, `files_sort`, `files_down`), and on Picked or
//           LoadInstruments note the file's folder with browser::note_recent_folder (kept as
//           `recent_dir` lines, at most 8; browser::recent_from_settings reads them back).
//   exit:   browser::wait_for_readers() before the program's statics go.
//
// Listing a folder, reading a preview and looking for drives and bookmarks run on named,
// detached reader threads ("files list", "files preview", "files places"), each with a copy of
// its input and a channel of its own; the update takes their messages without waiting.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "deckwork/svg/svg_icon.h"
#include "deckwork/theme.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/store/file_preview.h"
#include "views/files/channel.h"

namespace browser {

namespace fs = std::filesystem;

// One kind of file a request offers; extensions in lower case, without the dot.
struct FileFilter {
  std::string label;
  std::vector<std::string> extensions;
};

// What the owner opens the window with; copied into the window and kept unchanged.
struct FileRequest {
  std::optional<fs::path> start_folder;
  std::optional<std::string> initial_name;
  std::string title;
  std::string accept_label;
  std::vector<FileFilter> filters;  // at least one
  bool save = false;
  bool offer_instruments = false;
};

// The requests the program makes.
FileRequest open_song_request();
FileRequest import_song_request();
// `song_name`: the open song's file name, else "untitled.morvane".
FileRequest save_song_request(std::optional<std::string> song_name);
FileRequest load_instruments_request();
// `all`: "Save all instruments", else "Save the instrument"; `name` ends ".sidins".
FileRequest save_instruments_request(bool all, std::string name);
FileRequest load_keys_request();
FileRequest save_keys_request();
// `kind`: 0 "Packed PSID", 1 "MIDI", 2 "WAV", 3 "FLAC"; `name` carries that extension.
FileRequest export_target_request(uint8_t kind, std::string name);

using FileTime = fs::file_time_type;

struct FileEntry {
  std::string name;  // characters that are not valid text replaced
  fs::path path;
  uint64_t size = 0;  // 0 for folders and for entries whose details cannot be read
  std::optional<FileTime> modified;
  bool is_dir = false;  // links followed
  bool operator==(const FileEntry&) const = default;
};

// The preview slot.
struct NoPreview {};
struct PreviewReading {};
struct InstrumentNames {
  std::vector<std::string> names;
};
struct PreviewSentence {
  std::string text;
};
using FilePreview = std::variant<NoPreview, PreviewReading, lib::SongFileSummary, import::ImportInfo,
                                 InstrumentNames, PreviewSentence>;

struct FileOutcome {
  enum class Kind : uint8_t { Nothing, Picked, LoadInstruments, Cancelled };
  Kind kind = Kind::Nothing;
  fs::path path;
  static FileOutcome picked(fs::path p) { return {Kind::Picked, std::move(p)}; }
  static FileOutcome cancelled() { return {Kind::Cancelled, {}}; }
  bool operator==(const FileOutcome&) const = default;
};

struct PlaceEntry {
  std::string label;
  fs::path folder;
  bool operator==(const PlaceEntry&) const = default;
};

struct PathCrumb {
  std::string label;
  fs::path path;
  bool operator==(const PathCrumb&) const = default;
};

// The folder lister's message: the entries or the failure sentence, the folder asked for and the
// label of each of its crumbs.
struct FolderListing {
  std::variant<std::vector<FileEntry>, std::string> result;
  fs::path folder;
  std::vector<std::string> labels;
  // The entries come sorted by this order, their names in lower case beside them, so that a big
  // folder's arrival costs the UI thread no sorting.
  uint8_t sort_key = 0;
  bool sort_desc = false;
  std::vector<std::string> lower_names;
};

struct PreviewMessage {
  fs::path path;
  FilePreview preview;
};

// The drives found, then the bookmarks found.
struct PlacesMessage {
  std::vector<PlaceEntry> drives;
  std::vector<PlaceEntry> bookmarks;
};

struct Listed {
  fs::path folder;
  std::vector<std::string> labels;
};

// The window's icons, in this order.
enum Icon : uint8_t { IconBack, IconForward, IconUp, IconNewFolder, IconFolder, IconSong, IconInstrument, kIcons };

struct FileWindow {
  std::optional<Channel<FolderListing>::Receiver> listing_rx;
  std::optional<Channel<PreviewMessage>::Receiver> preview_rx;
  std::optional<Channel<PlacesMessage>::Receiver> places_rx;
  fs::path preview_path;
  FilePreview preview = NoPreview{};
  fs::path folder;
  std::vector<fs::path> back, forward;
  std::vector<FileEntry> entries;  // in the sort order
  std::vector<std::string> lower_names;  // the entries' names in lower case, beside them (type-to-find)
  uint64_t generation = 0;  // counts every change of `entries`: a list of positions into them is
                            // good for the generation it was made in
  std::string name;
  std::vector<PlaceEntry> places, drives;
  std::vector<fs::path> recent;  // most recent first, as the owner had them at opening
  std::vector<deckwork::SvgIcon> icons;
  FileRequest request;
  std::optional<std::string> error;
  std::optional<fs::path> selected;
  std::optional<fs::path> replace_path;
  std::optional<std::string> new_folder;
  std::optional<std::string> typed_path;
  // The path box was opened by typing and does not hold the keyboard yet: what is typed
  // meanwhile goes into it, and its caret stays at the end until it holds the keyboard.
  bool path_waits = false;
  std::optional<Listed> listed;
  std::optional<std::string> search;
  double search_time = 0;
  bool search_focus = false;
  // The id the search box had when last drawn (to tell whether it holds the keyboard focus), and
  // the frames left in which its caret is put at the end.
  uint32_t search_id = 0;  // an ImGuiID
  int search_caret_end_frames = 0;
  // The name field is to take the keyboard back (after an accept it refused), with its caret at
  // the end for the frames left.
  bool name_focus = false;
  int name_caret_end_frames = 0;
  // The name field did not fit after the kind selector and sits on a line of its own below.
  bool name_row_below = false;
  // Where the name field was drawn last frame (left, top, right, bottom), for tests.
  std::array<float, 4> name_field{};
  std::optional<std::string> status;
  std::optional<fs::path> picked;
  // The list's scroll (points down from its first row) as the last frame drew it, and how many
  // frames more the list tries to bring the selection into view (a list the toolkit has not
  // yet measured cannot scroll in its first frame).
  float list_scroll = 0;
  int reveal_tries = 0;
  std::optional<std::pair<float, float>> size;
  bool sort_desc = false;
  uint8_t sort_key = 0;  // 0 name, 1 size, 2 modified
  size_t filter = 0;     // index into the request's filters; one past the last is All files
  bool show_hidden = false, reveal_selection = false, first_frame = true, resort = false;
  // What visible_entries() last gave and what it was made from.
  struct VisibleCache {
    bool made = false;
    uint64_t generation = 0;
    size_t filter = 0;
    bool show_hidden = false;
    std::vector<size_t> list;
  };
  mutable VisibleCache visible_cache;

  // The settings the owner keeps between windows.
  struct Kept {
    std::optional<std::pair<float, float>> size;
    uint8_t sort_key = 0;
    bool sort_desc = false;
  };

  // UI thread: builds the window for a request: start folder, Places, a copy of the recent
  // folders, the Places reader and the first listing.
  static FileWindow open(FileRequest request, std::vector<fs::path> recent,
                         std::optional<fs::path> song_folder, Kept kept);

  // Folder changes.
  void navigate(const fs::path& p);
  void go_back();
  void go_forward();
  void go_up();
  void enter_folder(const fs::path& p);
  void start_listing(const fs::path& p);

  void select_entry(const FileEntry& e);
  // The accept action: a path to hand back, or none (with `status` or the replace question).
  std::optional<fs::path> accept_name();
  // A folder is entered, a file selected and accepted.
  std::optional<FileOutcome> activate(const FileEntry& e);
  // A path dropped on the program while the window is open; true when it is taken.
  bool offer_path(const fs::path& p);
  void set_filter(size_t index);
  bool all_files() const { return filter >= request.filters.size(); }
  // Positions into `entries` of what the list shows, in order: filtered again only when the
  // listing, the kind filter or the hidden switch changed since the last call.
  const std::vector<size_t>& visible_entries() const;
  // The position in `visible` of the entry at `path`, if it is there.
  std::optional<size_t> position_of(const std::vector<size_t>& visible, const fs::path& path) const;
  // Type-to-find: positions into `visible` whose names start with the text, else contain it.
  std::vector<size_t> find_matches(const std::vector<size_t>& visible, std::string_view text) const;
  void sort_entries();
  // Takes the readers' messages without waiting; true while any reader is still awaited.
  bool poll_readers();
  Kept kept() const { return {size, sort_key, sort_desc}; }
};

// UI thread, once a frame: polls the readers, applies the keys, draws the dialog. `now` is the
// input clock in seconds.
FileOutcome file_window_update(FileWindow& w, const deckwork::Theme& theme, double now);

// ---- Recent folders (the owner's list, kept in the settings as `recent_dir` lines) --------------

inline constexpr size_t kRecentFolders = 8;
// Puts `folder` first, drops an equal folder further down and keeps at most 8.
void note_recent_folder(std::vector<fs::path>& recent, const fs::path& folder);
// The `recent_dir` values of the settings, in order: at most 8, empty ones skipped.
std::vector<fs::path> recent_from_settings(const std::vector<std::string>& values);

// ---- Pure helpers (any thread) -------------------------------------------------------------

// The path's extension (after the last dot of the file name, a leading dot not counting) equals
// one of `extensions`, ASCII case ignored.
bool matches_filter(const fs::path& path, const std::vector<std::string>& extensions);
// Lower case for the letters of the Latin, Greek and Cyrillic scripts; other text unchanged.
std::string lower_text(std::string_view text);
// Paths equal component by component.
bool same_path(const fs::path& a, const fs::path& b);
// The folder that holds `p`, component by component ("/a/b/" and "/a/b" are both in "/a"); none
// for a root or a path of one relative component.
std::optional<fs::path> parent_folder(const fs::path& p);
std::string path_text(const fs::path& p);
// The path's last component as text, or the whole path when it has none.
std::string file_name_text(const fs::path& p);
std::vector<PathCrumb> path_crumbs(const fs::path& path);
std::string short_label(std::string_view label, const std::vector<std::string>& names);
std::vector<std::string> subfolder_names(const fs::path& folder);
std::vector<std::string> crumb_labels(const std::vector<PathCrumb>& crumbs);
// "1023 B", "2 KB", "1.5 MB".
std::string size_text(uint64_t bytes);
// Local time as "%Y-%m-%d %H:%M".
std::string time_text(FileTime t);
// "3:07"; a negative or not-a-number length counts as 0.
std::string length_text(double seconds);
// "Home" and the rest: none unless it is an existing folder.
std::optional<fs::path> home_folder();
std::optional<std::pair<std::string, fs::path>> parse_user_dirs_line(const fs::path& home, std::string_view line);
std::optional<PlaceEntry> parse_bookmark_line(std::string_view line);
// The drives of this system: the folders where a block device (/dev/...) is mounted, read from
// the text of /proc/self/mounts, in path order, "/" first; each an existing folder.
std::vector<PlaceEntry> mounted_drives(std::string_view mounts_text);

// The reader bodies, each on its own thread.
// Lists the folder, its entries sorted by `sort_key` and `sort_desc`.
void list_folder(Channel<FolderListing>::Sender tx, fs::path folder, uint8_t sort_key = 0, bool sort_desc = false);
// The window's sort order: folders first, then by the key (name, size, modified), ties by the
// lower-case names; `desc` reverses all but the folders. `lower` is filled when it does not match.
void sort_listing(std::vector<FileEntry>& entries, std::vector<std::string>& lower, uint8_t key, bool desc);
FilePreview read_preview_of(const fs::path& path);
void read_preview(Channel<PreviewMessage>::Sender tx, fs::path path);
void places_reader(Channel<PlacesMessage>::Sender tx);

}  // namespace browser
