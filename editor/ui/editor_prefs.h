// editor.txt: what belongs to this computer rather than to a song, one "key value" line each.
// Preference lines (theme, text size, zoom, curve drag, the audio output) are read at start into
// the App's EditorTxt (the text size into the toolkit, the audio ones into the engine) and
// written from them; every other line is a view line, kept as text (EDITOR_LINES, in the App's
// EditorTxt) and rewritten from the App's view state once it has stood still for a second. The
// file is written through editor.txt.tmp. UI thread.
#pragma once

#include "sidcore/base/result.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

// A file in the config folder (the store's config_dir()); none without a config folder.
std::optional<std::filesystem::path> config_file(std::string_view name);
std::optional<std::filesystem::path> editor_txt_path();

// One line: the key before the first space, the value after it as written (a folder's name keeps
// its blanks; a reader of a word or a number trims it with trimmed_value). None for a line with no
// space or one that is not UTF-8 text. Carriage returns before the line feed are dropped.
struct EditorLine {
  std::string key, value;
  bool operator==(const EditorLine&) const = default;
};
std::optional<EditorLine> split_editor_line(std::string_view line);
std::vector<EditorLine> editor_lines_of(std::string_view text);
// A value with white space trimmed at both ends, for the keys that read a word or a number.
std::string trimmed_value(std::string_view value);

// Numbers as the shortest decimal that reads back as the same float: 1, 1.5, 0.5.
std::string format_number(float v);

// ---- Preference lines ---------------------------------------------------------------------------

struct EditorPrefs {
  int theme = 0;                   // 0 "Grey", 1 "Navy"
  float text_scale = 1.0f;         // 1 to 2
  float zoom = 1.0f;               // 0.5 to 3
  bool curve_relative = false;     // "curve_drag relative"
  bool low_latency = false;
  bool interface_driver = false;   // "audio_driver interface"
  std::optional<std::string> audio_output;     // none: the system default
  std::optional<std::string> audio_interface;  // none: the first driver
  std::optional<uint16_t> audio_channels;      // the pair's first channel from 1; none: All
  bool operator==(const EditorPrefs&) const = default;
};

// Whether the key is one of the nine preference keys.
bool is_preference_key(std::string_view key);
// Applies one preference line to `prefs` (a bad value leaves the setting).
void apply_preference(EditorPrefs& prefs, const EditorLine& line);
// The preference lines for these settings, in file order.
std::string preference_lines(const EditorPrefs& prefs);

// What reading the file gives: the preferences on top of `start`, and the other lines in file
// order, as pairs and as text ("key value\n" each).
struct EditorFile {
  EditorPrefs prefs;
  std::vector<EditorLine> view_pairs;
  std::string view_lines;
};
EditorFile parse_editor_text(std::string_view text, const EditorPrefs& start = {});

// What an App keeps of editor.txt: its own preferences (theme, zoom, curve drag; the text scale
// is the toolkit's and the audio settings the engine's, so those fields are not read here) and
// the view lines as last written or read (EDITOR_LINES: a line this version does not know lasts
// until the view lines are written from the App's state).
struct EditorTxt {
  EditorPrefs prefs;
  std::string lines;
  void set_theme(int index);  // an index no theme has: 0
  void set_zoom(float zoom);  // kept to 0.5 to 3; NaN: 1
};

// The preferences in force: the App's theme, zoom and curve drag, the toolkit's text scale and
// the engine's audio settings.
EditorPrefs current_prefs(const EditorTxt& txt);
// Puts `prefs` in force: theme, zoom and curve drag into `txt`, the rest as install_shared_prefs.
void install_prefs(EditorTxt& txt, const EditorPrefs& prefs);
// The text scale into the toolkit and the audio settings into the engine.
void install_shared_prefs(const EditorPrefs& prefs);

// At the start of building the App: reads editor.txt (missing or unreadable: the defaults, and an
// unreadable regular file is renamed editor.txt.bad, or editor.txt.bad.2 ... when that is taken,
// so that no write puts the defaults over it; a line that is not UTF-8 text is skipped, the
// others apply), installs the preferences and keeps
// the view lines as txt.lines (EDITOR_LINES). Gives the view lines as pairs (EDITOR_PAIRS), or
// none when no file was read (txt.lines is then empty).
std::optional<std::vector<EditorLine>> read_editor_prefs(EditorTxt& txt);

// The file's whole text for the current settings and EDITOR_LINES.
std::string editor_prefs_text(const EditorTxt& txt);
// Writes editor.txt in the config folder (creating the folder); nothing without one. The
// failure is given for a log line; callers may ignore it.
morvane::Result<void> save_editor_prefs(const EditorTxt& txt);

// ---- View lines ---------------------------------------------------------------------------------

// The view state editor.txt keeps, with the defaults a fresh App has: the App's view state as the
// writer takes it (the App's own reader, apply_view_settings, reads the lines back).
struct EditorViewPrefs {
  std::optional<std::pair<float, float>> window;  // inner size, written while known
  bool snap = true;
  bool anchor = true;
  float scope_w = 300, wave_h = 88, table_w = 360;
  std::optional<float> lanes_w;  // none: automatic
  uint8_t clip_rows = 3;
  bool clip_hear = true, clip_shadows = true, clip_arp = false, clip_drums = false,
       clip_follow = false, cmd_keep = false;
  std::array<uint32_t, 3> voice_colors{};  // 0xRRGGBB; the App fills its defaults
  std::string output_view = "wave";
  std::string spectrum_view = "merged";
  std::string fft_tilt = "0";
  std::string fft_smooth = "1/6";
  int32_t fft_from = -84, fft_to = -12;
  std::string scope_mode = "wave";  // "osc", "wave", "env", "fft"
  bool raster_bars = false, clock_bars = false, hex_data = false;
  bool tracker_table = true, tracker_auto = false;
  std::string arp_view = "offsets";
  std::string vbc_view = "curve";
  uint8_t metronome_note = 70, metronome_volume = 50;
  uint16_t arp_window = 40;
  bool arp_names = true, settings_help = true;
  std::optional<std::string> load_dir, save_dir;
  std::vector<std::string> recent_dirs;  // at most 8
  std::string files_sort = "name";
  bool files_down = false;
  std::optional<std::pair<float, float>> files_size;
  std::string export_kind = "sid";
  bool transport_window = false;
  bool help_follow = true;
  // The ten stored pages (keys 1 to 9, then 0): a page's layout text, or none for empty; the
  // App's Page::to_text / Page::from_text make and read the texts.
  std::array<std::optional<std::string>, 10> pages{};
  std::array<std::string, 10> page_names{};
  std::optional<std::string> start_page;  // the page on screen, opened at the next start
  bool operator==(const EditorViewPrefs&) const = default;
};

// The "pagename" lines of the slots first to end - 1 (keys 1 to 9, then 0) that hold a page and
// a name; empty text when none does.
std::string page_name_lines(const std::array<std::optional<std::string>, 10>& pages,
                            const std::array<std::string, 10>& names, std::size_t first, std::size_t end);
// For each n from first to end - 1 whose bit n mod 8 is set in `mask`: a space and n + 1
// (" 1 3" for voices 1 and 3 of 0 to 3); empty text when none is.
std::string voice_list_text(uint8_t mask, int32_t first, int32_t end);

// The index of scope_mode ("osc" 0, "wave" 1, "env" 2, "fft" 3) the engine takes.
uint8_t scope_mode_index(std::string_view mode);

// The view lines in file order, then the page lines, each ended by "\n".
std::string editor_view_lines(const EditorViewPrefs& v);
// The view lines waiting to be written: the text and when it was first seen differing.
struct PendingLines {
  std::optional<std::pair<std::string, double>> text;
};
struct SyncResult {
  bool wrote = false;                  // editor.txt was written this frame
  std::optional<double> repaint_after; // ask the toolkit for a frame after this many seconds
};
// Once a frame with the view lines just built and the UI clock: writes editor.txt once the same
// text has differed from EDITOR_LINES (txt.lines) for a second.
SyncResult sync_editor_lines(EditorTxt& txt, PendingLines& pending, std::string_view text, double now);

}  // namespace app
