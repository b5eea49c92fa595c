/*
 * Turns the text of editor.txt into settings and back. Reading splits the text into key/value
 * lines; those with a preference key go through EditorPrefs into the App's EditorTxt, the toolkit
 * and the engine, and the rest stay as text in EditorTxt::lines. Writing gathers the preferences
 * back from those three places and puts that kept text after them. View lines are built afresh
 * from the App's state and compared with the kept text, and a difference that holds for a second
 * is saved. The reading has to come before the first save, which would otherwise write over the
 * user's lines.
 */
#include "ui/editor_prefs.h"

#include "ui/note_names.h"
#include "ui/text_util.h"

#include "deckwork/controls/mods.h"
#include "deckwork/theme.h"
#include "sidcore/base/read_file.h"
#include "sidcore/engine/control.h"
#include "sidcore/store/config_dir.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace app {

namespace {

// NaN is turned away here because std::clamp would hand it on: both its comparisons are false for
// NaN. An infinity passes and is clamped to the end of the range by apply_preference.
std::optional<float> number(std::string_view s) {
  auto v = parse_typed_value(s, false);
  if (!v || std::isnan(*v)) return std::nullopt;
  return float(*v);
}

using ui_text::unsigned_of;

std::string whole(float v) {
  // Halves round away from zero, so 2.5 gives "3". A value such as -0.4 rounds to -0.0, which
  // would print as "-0"; the test against 0 replaces it with plain zero.
  const double r = std::round(double(v));
  char buf[64];  // a float's largest whole number has 39 digits
  std::snprintf(buf, sizeof buf, "%.0f", r == 0 ? 0.0 : r);
  return buf;
}

std::string sw(bool on) { return on ? "1" : "0"; }

std::string hex6(uint32_t rgb) {
  char buf[8];
  // The mask drops the top byte, so the text is exactly six digits and fits the buffer with its
  // ending NUL: 0xFF00A0B0 gives "00a0b0".
  std::snprintf(buf, sizeof buf, "%06x", unsigned(rgb & 0xFFFFFF));
  return buf;
}

bool one_of(std::string_view v, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), v) != words.end();
}

// A name the reader takes back as written: one line of UTF-8 text (a folder's name need not be
// text, and one that is not would cost the whole file at the next start). Others are not kept.
bool usable_path(const std::string& p) {
  // The length 3 is given because the set holds a NUL: built from the bare literal, the view would
  // end before it.
  return p.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos && ui_text::valid_utf8(p);
}

// A device's name as the file holds it: none for blanks only or a name the writer would not keep.
std::optional<std::string> device_name(const std::string& value) {
  // Trimming serves the test alone; the name goes back with its blanks, so " Out 1 " stays as it
  // is.
  if (ui_text::trim_unicode(value).empty() || !usable_path(value)) return std::nullopt;
  return value;
}

// A text kept on one line: its line breaks become spaces.
std::string one_line(std::string s) {
  // Each byte is replaced by itself, so "\r\n" becomes two spaces. UTF-8 text stays valid, as
  // these bytes do not occur inside a longer character.
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

}  // namespace

std::optional<std::filesystem::path> config_file(std::string_view name) {
  auto dir = config_dir();
  if (!dir) return std::nullopt;
  return *dir / std::filesystem::path(name);
}

std::optional<std::filesystem::path> editor_txt_path() { return config_file("editor.txt"); }

std::optional<EditorLine> split_editor_line(std::string_view line) {
  // Every carriage return at the end goes: one kept would be lost at the next reading.
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // The split is at the first space, so "load_dir /a b" gives the value "/a b". "zoom " is
  // accepted with an empty value, while "zoom" gives none.
  const std::size_t sp = line.find(' ');
  if (sp == std::string_view::npos || !ui_text::valid_utf8(line)) return std::nullopt;
  return EditorLine{std::string(line.substr(0, sp)), std::string(line.substr(sp + 1))};
}

std::vector<EditorLine> editor_lines_of(std::string_view text) {
  std::vector<EditorLine> out;
  // Lines that cannot be split are left out without a word; read_editor_prefs reports them in a
  // loop of its own.
  for (std::string_view line : ui_text::lines_of(text))
    if (auto l = split_editor_line(line)) out.push_back(std::move(*l));
  return out;
}

std::string trimmed_value(std::string_view value) { return std::string(ui_text::trim_unicode(value)); }

std::string format_number(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  // to_chars ignores the locale, so the decimal sign is a point whatever the user's language, and
  // the fixed format keeps exponents out: 0.1f gives "0.1".
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  std::string s(buf, p);
  if (s == "-0") s = "0";
  return s;
}

// ---- Preference lines ---------------------------------------------------------------------------

bool is_preference_key(std::string_view key) {
  // This list decides where a line goes. A key listed here but missing from preference_lines is
  // lost at the next write; one written there but not listed here is also kept as a view line and
  // so comes out twice.
  return one_of(key, {"theme", "text_scale", "zoom", "curve_drag", "low_latency", "audio_driver",
                      "audio_output", "audio_interface", "audio_channels"});
}

void apply_preference(EditorPrefs& p, const EditorLine& line) {
  const std::string value = trimmed_value(line.value);
  const std::string_view k = line.key, v = value;
  if (k == "theme") {
    p.theme = deckwork::theme_index_for(v, p.theme);
  } else if (k == "text_scale") {
    // Text that is no number leaves the scale as it was; a number outside the range moves to the
    // nearer end, so "5" gives 2.
    if (auto n = number(v)) p.text_scale = std::clamp(*n, 1.0f, 2.0f);
  } else if (k == "zoom") {
    if (auto n = number(v)) p.zoom = std::clamp(*n, 0.5f, 3.0f);
  } else if (k == "curve_drag") {
    // Any other word, not just "absolute", turns this off. The two on/off settings below work the
    // same way.
    p.curve_relative = v == "relative";
  } else if (k == "low_latency") {
    p.low_latency = v == "on";
  } else if (k == "audio_driver") {
    p.interface_driver = v == "interface";
  } else if (k == "audio_output") {
    // A device's name as written, blanks kept, as a folder's is; one the writer would not keep
    // (a NUL byte in it) or only blanks is no device's: it is read as none.
    p.audio_output = device_name(line.value);
  } else if (k == "audio_interface") {
    p.audio_interface = device_name(line.value);
  } else if (k == "audio_channels") {
    // Only the part before the dash counts: "3-4" gives 3, and "3" alone gives the same, since a
    // missing dash takes the whole value. Zero or text that is no number clears the setting and so
    // selects all channels.
    auto first = unsigned_of(ui_text::trim(v.substr(0, v.find('-'))), 0xFFFF);
    p.audio_channels = first && *first >= 1 ? std::optional<uint16_t>(uint16_t(*first)) : std::nullopt;
  }
}

std::string preference_lines(const EditorPrefs& p) {
  // An index outside the table is written as the first theme, so the lookup below stays within
  // THEMES.
  const int theme = p.theme >= 0 && std::size_t(p.theme) < deckwork::THEMES.size() ? p.theme : 0;
  std::string s;
  s += "theme " + std::string(deckwork::THEMES[std::size_t(theme)].name) + "\n";
  s += "text_scale " + format_number(p.text_scale) + "\n";
  s += "zoom " + format_number(p.zoom) + "\n";
  s += std::string("curve_drag ") + (p.curve_relative ? "relative" : "absolute") + "\n";
  s += std::string("low_latency ") + (p.low_latency ? "on" : "off") + "\n";
  // From here on a line is written only when there is something to say. At reading, a missing line
  // leaves the value that parse_editor_text was started with.
  if (p.interface_driver) s += "audio_driver interface\n";
  // A name with a line break would end its line early and smuggle in another setting: such a
  // name is not kept.
  if (p.audio_output && device_name(*p.audio_output)) s += "audio_output " + *p.audio_output + "\n";
  if (p.audio_interface && device_name(*p.audio_interface))
    s += "audio_interface " + *p.audio_interface + "\n";
  // The file shows the pair, though only its first channel is stored: 3 is written as "3-4".
  if (p.audio_channels && *p.audio_channels >= 1)
    s += "audio_channels " + std::to_string(*p.audio_channels) + "-" +
         std::to_string(unsigned(*p.audio_channels) + 1) + "\n";
  return s;
}

EditorFile parse_editor_text(std::string_view text, const EditorPrefs& start) {
  EditorFile f;
  f.prefs = start;
  // Lines apply in file order, so of two lines with the same preference key the later one counts.
  for (EditorLine& l : editor_lines_of(text)) {
    if (is_preference_key(l.key)) {
      apply_preference(f.prefs, l);
    } else {
      // The text is made before the pair is moved from. Each line is rebuilt with a single "\n",
      // so carriage returns or a missing last line feed do not make it differ from freshly built
      // view lines.
      f.view_lines += l.key + " " + l.value + "\n";
      f.view_pairs.push_back(std::move(l));
    }
  }
  return f;
}

void EditorTxt::set_theme(int index) {
  prefs.theme = index >= 0 && std::size_t(index) < deckwork::THEMES.size() ? index : 0;
}
// NaN is tested first because std::clamp would let it through into the stored zoom.
void EditorTxt::set_zoom(float zoom) { prefs.zoom = std::isnan(zoom) ? 1.0f : std::clamp(zoom, 0.5f, 3.0f); }

// The text scale and audio fields of txt.prefs may be stale, so compare or save this result rather
// than txt.prefs. A pair starting at 65535 in the engine's count is left out, as adding 1 would
// wrap to 0 in 16 bits.
EditorPrefs current_prefs(const EditorTxt& txt) {
  EditorPrefs p;
  p.theme = txt.prefs.theme;
  p.text_scale = deckwork::ui_scale();
  p.zoom = txt.prefs.zoom;
  p.curve_relative = txt.prefs.curve_relative;
  p.low_latency = lib::low_latency();
  p.interface_driver = lib::interface_driver_on();
  p.audio_output = lib::output_device();
  p.audio_interface = lib::interface_name();
  // The engine counts the pair's first channel from 0, the file from 1.
  if (auto pair = lib::output_pair(); pair && *pair < 0xFFFF) p.audio_channels = uint16_t(*pair + 1);
  return p;
}

void install_prefs(EditorTxt& txt, const EditorPrefs& p) {
  // The setters bring the theme and zoom into range, so `p` need not have been checked before.
  txt.set_theme(p.theme);
  txt.set_zoom(p.zoom);
  txt.prefs.curve_relative = p.curve_relative;
  install_shared_prefs(p);
}

void install_shared_prefs(const EditorPrefs& p) {
  deckwork::set_ui_scale(p.text_scale);
  lib::set_low_latency(p.low_latency);
  lib::set_interface_driver(p.interface_driver ? 1 : 0);
  // An empty option is passed on too, so installing settings without a device replaces an earlier
  // choice instead of keeping it.
  lib::set_output_device(p.audio_output);
  lib::set_interface_name(p.audio_interface);
  // Back to the engine's count from 0: 3 in the file is 2 here. The test for at least 1 keeps 0
  // from wrapping to 65535.
  if (p.audio_channels && *p.audio_channels >= 1) lib::set_output_pair(true, uint16_t(*p.audio_channels - 1));
  else lib::set_output_pair(false, 0);
}

std::optional<std::vector<EditorLine>> read_editor_prefs(EditorTxt& txt) {
  // Without a file there are no view lines: none of an earlier reading are kept as written.
  txt.lines.clear();
  auto path = editor_txt_path();
  if (!path) return std::nullopt;
  auto read = morvane::read_user_file(*path);
  if (!read) {
    std::error_code ec;
    // No entry at all is the ordinary first start and passes without a message. symlink_status
    // does not follow links, so a link whose target is gone counts as present and is reported.
    if (!std::filesystem::exists(std::filesystem::symlink_status(*path, ec))) return std::nullopt;
    std::string reason = read.error();
    if (reason == morvane::too_large_reason(morvane::kMaxUserFileBytes))
      reason = "it is larger than " + std::to_string(morvane::kMaxUserFileBytes >> 20) +
               " MB, more than a settings file holds";
    // The next write would put the defaults over the user's settings: the file goes aside first
    // (a folder, pipe or device holds no settings and stays where it is).
    auto aside = morvane::set_aside(*path);
    if (aside)
      std::fprintf(stderr, "editor.txt: %s; the defaults stay, the file is kept as %s\n", reason.c_str(),
                   aside->filename().c_str());
    else
      std::fprintf(stderr, "editor.txt: %s; the defaults stay\n", reason.c_str());
    return std::nullopt;
  }
  const std::string text = std::move(*read);
  // A line with no value, or one that is not UTF-8 text, cannot be read: it is dropped (the next
  // write leaves it out), said once; the other lines apply.
  size_t number = 0;
  for (std::string_view line : ui_text::lines_of(text)) {
    // Counted before anything is skipped, blank lines included, so the number matches what a text
    // editor shows.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // This loop only reports; parse_editor_text splits the text again below and drops the same
    // lines. Blank lines pass unmentioned.
    if (ui_text::trim(line).empty() || split_editor_line(line)) continue;
    if (!ui_text::valid_utf8(line))
      std::fprintf(stderr, "editor.txt: line %zu skipped: it is not UTF-8 text\n", number);
    else
      std::fprintf(stderr, "editor.txt: line %zu skipped: \"%.*s\" has no value\n", number,
                   int(std::min<size_t>(line.size(), 60)), line.data());
  }
  // Starting from the settings in force means a key the file lacks keeps its present value.
  EditorFile f = parse_editor_text(text, current_prefs(txt));
  install_prefs(txt, f.prefs);
  txt.lines = std::move(f.view_lines);
  // The move is written out because a member of a local is not moved by a plain return; it would
  // be copied.
  return std::move(f.view_pairs);
}

std::string editor_prefs_text(const EditorTxt& txt) { return preference_lines(current_prefs(txt)) + txt.lines; }

// Having no config folder counts as success. A changed preference needs a call to this, since
// sync_editor_lines looks at the view lines alone.
morvane::Result<void> save_editor_prefs(const EditorTxt& txt) {
  auto path = editor_txt_path();
  if (!path) return {};
  std::error_code ec;
  std::filesystem::create_directories(path->parent_path(), ec);
  return lib::write_via_tmp(*path, editor_prefs_text(txt));
}

// ---- View lines ---------------------------------------------------------------------------------

uint8_t scope_mode_index(std::string_view mode) {
  if (mode == "osc") return 0;
  if (mode == "env") return 2;
  if (mode == "fft") return 3;
  // "wave" and any unknown word end up here.
  return 1;
}

// The result is compared with the kept text, so equal state must give equal text. Rounding sizes
// to whole numbers helps: a width going from 300.2 to 300.4 causes no write.
std::string editor_view_lines(const EditorViewPrefs& v) {
  std::string s;
  auto line = [&](std::string_view key, const std::string& value) {
    s.append(key).append(" ").append(value).append("\n");
  };
  if (v.window) line("window", whole(v.window->first) + " " + whole(v.window->second));
  line("snap", sw(v.snap));
  line("anchor", sw(v.anchor));
  line("scope_w", whole(v.scope_w));
  line("wave_h", whole(v.wave_h));
  line("table_w", whole(v.table_w));
  // Automatic width is written as 0.
  line("lanes_w", v.lanes_w ? whole(*v.lanes_w) : "0");
  // Only the low four bits are kept: 19 is written as 3.
  line("clip_rows", std::to_string(v.clip_rows & 15));
  line("clip_hear", sw(v.clip_hear));
  line("clip_shadows", sw(v.clip_shadows));
  line("clip_arp", sw(v.clip_arp));
  line("clip_drums", sw(v.clip_drums));
  line("clip_follow", sw(v.clip_follow));
  line("cmd_keep", sw(v.cmd_keep));
  line("voice_colors", hex6(v.voice_colors[0]) + " " + hex6(v.voice_colors[1]) + " " +
                           hex6(v.voice_colors[2]));
  line("output_view", v.output_view);
  line("spectrum_view", v.spectrum_view);
  line("fft_tilt", v.fft_tilt);
  line("fft_smooth", v.fft_smooth);
  line("fft_range", std::to_string(v.fft_from) + " " + std::to_string(v.fft_to));
  line("scope_mode", v.scope_mode);
  line("raster_bars", sw(v.raster_bars));
  line("clock_bars", sw(v.clock_bars));
  line("hex_data", sw(v.hex_data));
  line("tracker_table", sw(v.tracker_table));
  line("tracker_auto", sw(v.tracker_auto));
  line("arp_view", v.arp_view);
  line("vbc_view", v.vbc_view);
  line("metronome_note", std::to_string(v.metronome_note));
  line("metronome_volume", std::to_string(v.metronome_volume));
  line("arp_window", std::to_string(v.arp_window));
  line("arp_names", sw(v.arp_names));
  line("settings_help", sw(v.settings_help));
  if (v.load_dir && usable_path(*v.load_dir)) line("load_dir", *v.load_dir);
  if (v.save_dir && usable_path(*v.save_dir)) line("save_dir", *v.save_dir);
  for (const std::string& d : v.recent_dirs)
    if (usable_path(d)) line("recent_dir", d);
  line("files_sort", v.files_sort);
  line("files_down", sw(v.files_down));
  if (v.files_size) line("files_size", whole(v.files_size->first) + " " + whole(v.files_size->second));
  line("export_kind", v.export_kind);
  // This line and the next appear only when the setting differs from its default in
  // EditorViewPrefs.
  if (v.transport_window) line("transport_window", "1");
  if (!v.help_follow) line("help_follow", "0");
  line("pages", "stored");
  for (std::size_t slot = 0; slot < 10; ++slot) {
    // Slots follow the keyboard's row of digits: slot 0 is key 1, and slot 9 is key 0.
    const std::string digit = std::to_string(slot == 9 ? 0 : slot + 1);
    // A line break inside a layout text would end the line early and leave the rest to be read as
    // a line of its own, hence one_line.
    line("page", digit + " " + (v.pages[slot] ? one_line(*v.pages[slot]) : std::string("empty")));
  }
  if (v.start_page) line("page", "start " + one_line(*v.start_page));
  s += page_name_lines(v.pages, v.page_names, 0, 10);
  return s;
}

std::string page_name_lines(const std::array<std::optional<std::string>, 10>& pages,
                            const std::array<std::string, 10>& names, std::size_t first, std::size_t end) {
  std::string s;
  // The second bound keeps the index inside both arrays when `end` is more than 10.
  for (std::size_t slot = first; slot < end && slot < 10; ++slot) {
    // A name that is not UTF-8 is left out because split_editor_line would refuse its line at the
    // next reading.
    if (!pages[slot] || names[slot].empty() || !ui_text::valid_utf8(names[slot])) continue;
    s += "pagename " + std::to_string(slot == 9 ? 0 : slot + 1) + " " + one_line(names[slot]) + "\n";
  }
  return s;
}

std::string voice_list_text(uint8_t mask, int32_t first, int32_t end) {
  std::string s;
  for (int64_t n = first; n < end; ++n)
    if (mask >> (((n % 8) + 8) % 8) & 1) s += " " + std::to_string(n + 1);
  return s;
}

// With new text first seen at 10.0, a call at 10.4 asks for a frame in 0.6 seconds, and one at
// 11.0 writes. Different text at 10.4 would start the second again, so dragging a divider does not
// write on every frame.
SyncResult sync_editor_lines(EditorTxt& txt, PendingLines& pending, std::string_view text, double now) {
  SyncResult r;
  // State that went back to what is kept cancels the wait, so nothing is written for it.
  if (txt.lines == text) {
    pending.text.reset();
    return r;
  }
  if (pending.text && pending.text->first == text) {
    const double since = now - pending.text->second;
    if (since >= 1.0) {
      // The kept text is replaced before saving because save_editor_prefs takes the view lines
      // from txt.lines.
      txt.lines = std::string(text);
      (void)save_editor_prefs(txt);
      pending.text.reset();
      r.wrote = true;
    } else {
      r.repaint_after = 1.0 - since;
    }
    return r;
  }
  pending.text = {std::string(text), now};
  // The frame is asked for so that the wait can end even if nothing else causes a repaint.
  r.repaint_after = 1.0;
  return r;
}

}  // namespace app
