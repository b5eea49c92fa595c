#include "ui/editor_prefs.h"

#include "ui/note_names.h"
#include "ui/text_util.h"

#include "deckwork/controls/mods.h"
#include "deckwork/theme.h"
#include "sidcore/engine/control.h"
#include "sidcore/store/config_dir.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>

namespace app {

namespace {

std::mutex g_lines_mutex;
std::string g_lines;  // EDITOR_LINES
std::mutex g_pairs_mutex;
std::vector<EditorLine> g_pairs;  // EDITOR_PAIRS

std::mutex g_prefs_mutex;
int g_theme = 0;
float g_zoom = 1.0f;
bool g_curve_relative = false;

std::optional<float> number(std::string_view s) {
  auto v = parse_typed_value(s, false);
  if (!v || std::isnan(*v)) return std::nullopt;
  return float(*v);
}

using ui_text::unsigned_of;

std::optional<int32_t> int32_of(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  auto v = unsigned_of(s, neg ? 2147483648ull : 2147483647ull);
  if (!v || (!s.empty() && s[0] == '+')) return std::nullopt;
  return neg ? int32_t(-int64_t(*v)) : int32_t(*v);
}

std::string whole(float v) {
  const double r = std::round(double(v));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", r == 0 ? 0.0 : r);
  return buf;
}

std::string sw(bool on) { return on ? "1" : "0"; }

std::string hex6(uint32_t rgb) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06x", unsigned(rgb & 0xFFFFFF));
  return buf;
}

bool one_of(std::string_view v, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), v) != words.end();
}

// The page slot of a key's digit: 1 to 9 the first nine, 0 the tenth.
std::optional<std::size_t> page_slot(std::string_view digit) {
  auto n = unsigned_of(digit, 0xFFFFFFFFull);
  if (!n || *n > 9) return std::nullopt;
  return *n == 0 ? 9 : std::size_t(*n - 1);
}

// The rest of a value after its first word (trimmed); the word itself.
std::pair<std::string_view, std::string_view> first_word(std::string_view v) {
  const std::size_t sp = v.find(' ');
  if (sp == std::string_view::npos) return {v, {}};
  return {v.substr(0, sp), ui_text::trim(v.substr(sp + 1))};
}

std::optional<std::pair<float, float>> two_numbers(std::string_view v) {
  const std::size_t sp = v.find(' ');
  if (sp == std::string_view::npos) return std::nullopt;
  auto a = number(v.substr(0, sp));
  auto b = number(ui_text::trim(v.substr(sp + 1)));
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

bool usable_path(const std::string& p) { return p.find_first_of("\r\n") == std::string::npos; }

// A text kept on one line: its line breaks become spaces.
std::string one_line(std::string s) {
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
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::size_t sp = line.find(' ');
  if (sp == std::string_view::npos) return std::nullopt;
  return EditorLine{std::string(line.substr(0, sp)),
                    std::string(ui_text::trim_unicode(line.substr(sp + 1)))};
}

std::vector<EditorLine> editor_lines_of(std::string_view text) {
  std::vector<EditorLine> out;
  for (std::string_view line : ui_text::lines_of(text))
    if (auto l = split_editor_line(line)) out.push_back(std::move(*l));
  return out;
}

std::string format_number(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  std::string s(buf, p);
  if (s == "-0") s = "0";
  return s;
}

// ---- Preference lines ---------------------------------------------------------------------------

bool is_preference_key(std::string_view key) {
  return one_of(key, {"theme", "text_scale", "zoom", "curve_drag", "low_latency", "audio_driver",
                      "audio_output", "audio_interface", "audio_channels"});
}

void apply_preference(EditorPrefs& p, const EditorLine& line) {
  const std::string_view k = line.key, v = line.value;
  if (k == "theme") {
    p.theme = deckwork::theme_index_for(v, p.theme);
  } else if (k == "text_scale") {
    if (auto n = number(v)) p.text_scale = std::clamp(*n, 1.0f, 2.0f);
  } else if (k == "zoom") {
    if (auto n = number(v)) p.zoom = std::clamp(*n, 0.5f, 3.0f);
  } else if (k == "curve_drag") {
    p.curve_relative = v == "relative";
  } else if (k == "low_latency") {
    p.low_latency = v == "on";
  } else if (k == "audio_driver") {
    p.interface_driver = v == "interface";
  } else if (k == "audio_output") {
    p.audio_output = v.empty() ? std::nullopt : std::optional<std::string>(v);
  } else if (k == "audio_interface") {
    p.audio_interface = v.empty() ? std::nullopt : std::optional<std::string>(v);
  } else if (k == "audio_channels") {
    auto first = unsigned_of(ui_text::trim(v.substr(0, v.find('-'))), 0xFFFF);
    p.audio_channels = first && *first >= 1 ? std::optional<uint16_t>(uint16_t(*first)) : std::nullopt;
  }
}

std::string preference_lines(const EditorPrefs& p) {
  const int theme = p.theme >= 0 && std::size_t(p.theme) < deckwork::THEMES.size() ? p.theme : 0;
  std::string s;
  s += "theme " + std::string(deckwork::THEMES[std::size_t(theme)].name) + "\n";
  s += "text_scale " + format_number(p.text_scale) + "\n";
  s += "zoom " + format_number(p.zoom) + "\n";
  s += std::string("curve_drag ") + (p.curve_relative ? "relative" : "absolute") + "\n";
  s += std::string("low_latency ") + (p.low_latency ? "on" : "off") + "\n";
  if (p.interface_driver) s += "audio_driver interface\n";
  // A name with a line break would end its line early and smuggle in another setting: such a
  // name is not kept.
  if (p.audio_output && usable_path(*p.audio_output)) s += "audio_output " + *p.audio_output + "\n";
  if (p.audio_interface && usable_path(*p.audio_interface))
    s += "audio_interface " + *p.audio_interface + "\n";
  if (p.audio_channels && *p.audio_channels >= 1)
    s += "audio_channels " + std::to_string(*p.audio_channels) + "-" +
         std::to_string(unsigned(*p.audio_channels) + 1) + "\n";
  return s;
}

EditorFile parse_editor_text(std::string_view text, const EditorPrefs& start) {
  EditorFile f;
  f.prefs = start;
  for (EditorLine& l : editor_lines_of(text)) {
    if (is_preference_key(l.key)) {
      apply_preference(f.prefs, l);
    } else {
      f.view_lines += l.key + " " + l.value + "\n";
      f.view_pairs.push_back(std::move(l));
    }
  }
  return f;
}

int theme_index() {
  std::lock_guard lock(g_prefs_mutex);
  return g_theme;
}
void set_theme_index(int index) {
  std::lock_guard lock(g_prefs_mutex);
  g_theme = index >= 0 && std::size_t(index) < deckwork::THEMES.size() ? index : 0;
}
float zoom_factor() {
  std::lock_guard lock(g_prefs_mutex);
  return g_zoom;
}
void set_zoom_factor(float zoom) {
  std::lock_guard lock(g_prefs_mutex);
  g_zoom = std::isnan(zoom) ? 1.0f : std::clamp(zoom, 0.5f, 3.0f);
}
bool curve_drag_relative() {
  std::lock_guard lock(g_prefs_mutex);
  return g_curve_relative;
}
void set_curve_drag_relative(bool relative) {
  std::lock_guard lock(g_prefs_mutex);
  g_curve_relative = relative;
}

EditorPrefs current_prefs() {
  EditorPrefs p;
  p.theme = theme_index();
  p.text_scale = deckwork::ui_scale();
  p.zoom = zoom_factor();
  p.curve_relative = curve_drag_relative();
  p.low_latency = lib::low_latency();
  p.interface_driver = lib::interface_driver_on();
  p.audio_output = lib::output_device();
  p.audio_interface = lib::interface_name();
  // The engine counts the pair's first channel from 0, the file from 1.
  if (auto pair = lib::output_pair(); pair && *pair < 0xFFFF) p.audio_channels = uint16_t(*pair + 1);
  return p;
}

void install_prefs(const EditorPrefs& p) {
  set_theme_index(p.theme);
  deckwork::set_ui_scale(p.text_scale);
  set_zoom_factor(p.zoom);
  set_curve_drag_relative(p.curve_relative);
  lib::set_low_latency(p.low_latency);
  lib::set_interface_driver(p.interface_driver ? 1 : 0);
  lib::set_output_device(p.audio_output);
  lib::set_interface_name(p.audio_interface);
  if (p.audio_channels && *p.audio_channels >= 1) lib::set_output_pair(true, uint16_t(*p.audio_channels - 1));
  else lib::set_output_pair(false, 0);
}

bool read_editor_prefs() {
  // Without a file there are no view lines: none of an earlier reading are kept as written.
  {
    std::lock_guard lock(g_pairs_mutex);
    g_pairs.clear();
  }
  set_editor_lines({});
  auto path = editor_txt_path();
  if (!path) return false;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !ui_text::valid_utf8(text)) return false;
  // A line with no value cannot be read: it is dropped (the next write leaves it out), said once.
  size_t number = 0;
  for (std::string_view line : ui_text::lines_of(text)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!ui_text::trim(line).empty() && !split_editor_line(line))
      std::fprintf(stderr, "editor.txt: line %zu skipped: \"%.*s\" has no value\n", number,
                   int(std::min<size_t>(line.size(), 60)), line.data());
  }
  EditorFile f = parse_editor_text(text, current_prefs());
  install_prefs(f.prefs);
  {
    std::lock_guard lock(g_pairs_mutex);
    g_pairs = std::move(f.view_pairs);
  }
  set_editor_lines(std::move(f.view_lines));
  return true;
}

std::vector<EditorLine> take_editor_pairs() {
  std::lock_guard lock(g_pairs_mutex);
  return std::exchange(g_pairs, {});
}

std::string editor_lines() {
  std::lock_guard lock(g_lines_mutex);
  return g_lines;
}

void set_editor_lines(std::string text) {
  std::lock_guard lock(g_lines_mutex);
  g_lines = std::move(text);
}

std::string editor_prefs_text() { return preference_lines(current_prefs()) + editor_lines(); }

morvane::Result<void> save_editor_prefs() {
  auto path = editor_txt_path();
  if (!path) return {};
  std::error_code ec;
  std::filesystem::create_directories(path->parent_path(), ec);
  return lib::write_via_tmp(*path, editor_prefs_text());
}

// ---- View lines ---------------------------------------------------------------------------------

uint8_t scope_mode_index(std::string_view mode) {
  if (mode == "osc") return 0;
  if (mode == "env") return 2;
  if (mode == "fft") return 3;
  return 1;
}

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
  line("lanes_w", v.lanes_w ? whole(*v.lanes_w) : "0");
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
  if (v.transport_window) line("transport_window", "1");
  if (!v.help_follow) line("help_follow", "0");
  line("pages", "stored");
  for (std::size_t slot = 0; slot < 10; ++slot) {
    const std::string digit = std::to_string(slot == 9 ? 0 : slot + 1);
    line("page", digit + " " + (v.pages[slot] ? one_line(*v.pages[slot]) : std::string("empty")));
  }
  if (v.start_page) line("page", "start " + one_line(*v.start_page));
  s += page_name_lines(v.pages, v.page_names, 0, 10);
  return s;
}

std::string page_name_lines(const std::array<std::optional<std::string>, 10>& pages,
                            const std::array<std::string, 10>& names, std::size_t first, std::size_t end) {
  std::string s;
  for (std::size_t slot = first; slot < end && slot < 10; ++slot) {
    if (!pages[slot] || names[slot].empty()) continue;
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

void apply_editor_view_lines(EditorViewPrefs& v, const std::vector<EditorLine>& pairs) {
  auto on = [](std::string_view x) { return x == "1"; };
  auto size = [](std::string_view x, float lo, float hi, float& out) {
    if (auto n = number(x)) out = std::clamp(*n, lo, hi);
  };
  bool pages_stored = false;
  for (const EditorLine& l : pairs) {
    const std::string_view k = l.key, x = l.value;
    if (k == "snap") v.snap = on(x);
    else if (k == "anchor") v.anchor = on(x);
    else if (k == "scope_w") size(x, 120, 720, v.scope_w);
    else if (k == "wave_h") size(x, 40, 400, v.wave_h);
    else if (k == "table_w") size(x, 160, 640, v.table_w);
    else if (k == "lanes_w") {
      auto n = number(x);
      v.lanes_w = n && *n > 0 ? std::optional<float>(std::min(*n, 4000.0f)) : std::nullopt;
    } else if (k == "clip_rows") {
      if (auto n = unsigned_of(x, 255)) v.clip_rows = uint8_t(*n & 15);
    } else if (k == "clip_hear") v.clip_hear = on(x);
    else if (k == "clip_shadows") v.clip_shadows = on(x);
    else if (k == "clip_arp") {
      v.clip_arp = on(x);
      if (v.clip_arp) v.clip_shadows = false;
    } else if (k == "clip_drums") v.clip_drums = on(x);
    else if (k == "clip_follow") v.clip_follow = on(x);
    else if (k == "cmd_keep") v.cmd_keep = on(x);
    else if (k == "voice_colors") {
      const auto words = ui_text::words_of(x);
      for (std::size_t i = 0; i < words.size() && i < 3; ++i)
        if (auto c = deckwork::parse_hex_color(words[i]))
          v.voice_colors[i] = (uint32_t(c->r) << 16) | (uint32_t(c->g) << 8) | c->b;
    } else if (k == "output_view") {
      if (one_of(x, {"wave", "merged", "split", "boxes", "fft"})) v.output_view = x;
    } else if (k == "spectrum_view") {
      if (one_of(x, {"merged", "split", "boxes", "fft"})) v.spectrum_view = x;
    } else if (k == "fft_tilt") {
      if (one_of(x, {"0", "+1.5", "+3", "+4.5", "+6"})) v.fft_tilt = x;
    } else if (k == "fft_smooth") {
      if (one_of(x, {"Off", "1/12", "1/6", "1/3"})) v.fft_smooth = x;
    } else if (k == "fft_range") {
      const std::size_t sp = x.find(' ');
      if (sp != std::string_view::npos) {
        auto from = int32_of(x.substr(0, sp));
        auto to = int32_of(x.substr(sp + 1));
        if (from && to && *from >= -120 && *to <= 12 && int64_t(*to) - *from >= 6)
          v.fft_from = *from, v.fft_to = *to;
      }
    } else if (k == "scope_mode") {
      if (one_of(x, {"osc", "wave", "env", "fft"})) v.scope_mode = x;
    } else if (k == "raster_bars") v.raster_bars = on(x);
    else if (k == "clock_bars") v.clock_bars = on(x);
    else if (k == "hex_data") {
      v.hex_data = on(x);
      set_hex_data(v.hex_data);
    } else if (k == "tracker_table") v.tracker_table = on(x);
    else if (k == "tracker_auto") v.tracker_auto = on(x);
    else if (k == "arp_view") v.arp_view = one_of(x, {"keys", "guitar"}) ? std::string(x) : "offsets";
    else if (k == "arp_keys") {
      if (x == "1") v.arp_view = "keys";
    } else if (k == "vbc_view") v.vbc_view = x == "rows" ? "rows" : "curve";
    else if (k == "metronome_note") {
      if (auto n = unsigned_of(x, 255)) v.metronome_note = uint8_t(*n);
    } else if (k == "metronome_volume") {
      if (auto n = unsigned_of(x, 255)) v.metronome_volume = uint8_t(*n);
    } else if (k == "arp_window") {
      if (auto n = unsigned_of(x, 65535)) v.arp_window = uint16_t(std::min<uint64_t>(*n, 250));
    } else if (k == "arp_names") v.arp_names = x != "0";
    else if (k == "settings_help") v.settings_help = x != "0";
    else if (k == "load_dir") v.load_dir = std::string(x);
    else if (k == "save_dir") v.save_dir = std::string(x);
    else if (k == "recent_dir") {
      if (v.recent_dirs.size() < 8) v.recent_dirs.emplace_back(x);
    } else if (k == "files_sort") v.files_sort = one_of(x, {"size", "modified"}) ? std::string(x) : "name";
    else if (k == "files_down") v.files_down = on(x);
    else if (k == "files_size") {
      if (auto wh = two_numbers(x)) v.files_size = wh;
    } else if (k == "export_kind") v.export_kind = one_of(x, {"midi", "audio"}) ? std::string(x) : "sid";
    else if (k == "transport_window") v.transport_window = on(x);
    else if (k == "help_follow") v.help_follow = x != "0";
    else if (k == "pages") {
      if (x == "stored") pages_stored = true;
    }
  }
  for (const EditorLine& l : pairs) {
    if (l.key == "page") {
      auto [word, rest] = first_word(l.value);
      if (word == "start") {
        v.start_page = std::string(rest);
      } else if (pages_stored) {
        if (auto slot = page_slot(word))
          v.pages[*slot] = rest == "empty" ? std::nullopt : std::optional<std::string>(rest);
      }
    } else if (l.key == "pagename") {
      auto [word, rest] = first_word(l.value);
      if (auto slot = page_slot(word)) v.page_names[*slot] = std::string(rest);
    }
  }
}

SyncResult sync_editor_lines(PendingLines& pending, std::string_view text, double now) {
  SyncResult r;
  {
    std::lock_guard lock(g_lines_mutex);
    if (g_lines == text) {
      pending.text.reset();
      return r;
    }
  }
  if (pending.text && pending.text->first == text) {
    const double since = now - pending.text->second;
    if (since >= 1.0) {
      set_editor_lines(std::string(text));
      (void)save_editor_prefs();
      pending.text.reset();
      r.wrote = true;
    } else {
      r.repaint_after = 1.0 - since;
    }
    return r;
  }
  pending.text = {std::string(text), now};
  r.repaint_after = 1.0;
  return r;
}

bool flush_editor_lines(PendingLines& pending) {
  if (!pending.text) return false;
  set_editor_lines(std::move(pending.text->first));
  pending.text.reset();
  (void)save_editor_prefs();
  return true;
}

}  // namespace app
