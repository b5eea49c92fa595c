/*
 * Carries the view state between the text lines of editor.txt and the App, in both directions. At
 * start, lines turned into key and value pairs go through two readers, one for the view settings
 * and one for the pages and the start view. Going out, the App's state is gathered into one
 * record, turned into text and put after the old lines whose keys are unknown here. That text is
 * handed to the sync step each frame and saved once more at exit, both only when there is a config
 * folder. Reader and writer share no table, so a word list or bit order changed on one side must
 * change on the other.
 */
#include "app/hosts/editor_prefs.h"

#include "app/app.h"
#include "mapping/texts.h"

#include "sidcore/engine/control.h"
#include "sidcore/engine/metro.h"
#include "sidcore/store/lib.h"

#include "deckwork/controls/mods.h"
#include "deckwork/kit.h"
#include "deckwork/theme.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace app {

namespace {

// The result is a view into the caller's text, so it must not outlive it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The whole trimmed text has to be a finite number: "12px", "inf" and an empty value all give
// nothing, and the caller then leaves its setting as it was.
std::optional<double> number(std::string_view s) {
  s = trim(s);
  // from_chars takes no leading plus, so one is removed first: "+1.5" reads as 1.5.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// For values that can't be negative: from_chars refuses a minus sign for an unsigned type, so "-1"
// gives nothing rather than wrapping to a huge number. A value too large for 64 bits is refused
// too.
std::optional<uint64_t> whole(std::string_view s) {
  s = trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<int64_t> signed_whole(std::string_view s) {
  s = trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// The limits are applied while the value is still a double, so a huge number such as 1e300 never
// reaches the narrowing to float; as a wave_h it becomes 400.
float clampf(double v, float lo, float hi) { return float(std::min<double>(hi, std::max<double>(lo, v))); }

// A word's place in the list is the number stored, so the order of each caller's list carries
// meaning. The match is exact: with the fft_tilt list "+3" gives 2, while "3" gives nothing.
template <size_t N>
std::optional<uint8_t> index_of(std::string_view v, const std::array<std::string_view, N>& names) {
  for (size_t i = 0; i < N; ++i)
    if (names[i] == v) return uint8_t(i);
  return std::nullopt;
}

}  // namespace

// Order and repeated keys are kept, as the readers rely on both: a later line overrides an earlier
// one, and recent_dir comes once per folder.
SettingPairs pairs_of(const std::vector<EditorLine>& lines) {
  SettingPairs out;
  for (const EditorLine& l : lines) out.emplace_back(l.key, l.value);
  return out;
}

// A key that is absent leaves its setting alone, and so does a number that can't be read or a word
// missing from an index_of list. Switches differ: whatever their value, their line sets them.
void apply_view_settings(App& app, const SettingPairs& pending) {
  ViewSettings& s = app.settings;
  for (const auto& [k, raw] : pending) {
    // Words and numbers are read trimmed; a folder's or a page's name as written.
    const std::string v = trimmed_value(raw);
    // Two readings of a switch: with the first only "1" is on, with the second only "0" is off. A
    // value such as "x" therefore turns snap off but arp_names on.
    const bool one = v == "1", zero_off = v != "0";
    if (k == "snap") s.snap = one;
    else if (k == "anchor") s.anchor = one;
    else if (k == "wave_h") { if (auto n = number(v)) s.wave_h = clampf(*n, 40, 400); }
    else if (k == "scope_w") { if (auto n = number(v)) s.scope_w = clampf(*n, 120, 720); }
    else if (k == "table_w") { if (auto n = number(v)) s.table_w = clampf(*n, 160, 640); }
    else if (k == "lanes_w") {
      // Zero or less is ignored rather than clamped, so lanes_w stays as it was; 5000 is cut to
      // 4000.
      if (auto n = number(v); n && *n > 0) s.lanes_w = float(std::min(*n, 4000.0));
    } else if (k == "cmd_keep") s.cmd_keep = one;
    else if (k == "fft_tilt") {
      if (auto i = index_of(v, std::array<std::string_view, 5>{"0", "+1.5", "+3", "+4.5", "+6"})) s.fft_tilt = *i;
    } else if (k == "clip_arp") {
      s.clip_arp = one;
      // Arp and shadows exclude each other, as with the toggles in carry_out, so arp turned on
      // clears the shadows an earlier line set.
      if (one) s.clip_shadows = false;
    } else if (k == "clip_shadows") s.clip_shadows = one;
    else if (k == "clip_hear") s.clip_hear = one;
    else if (k == "clip_drums") s.clip_drums = one;
    else if (k == "clip_rows") {
      // One bit a row, the lowest for row 0: 5 is binary 0101 and turns on rows 0 and 2. Bits
      // above the fourth are ignored. view_prefs_of packs them the same way.
      if (auto n = whole(v); n && *n <= 255)
        for (int b = 0; b < 4; ++b) s.clip_rows[size_t(b)] = (*n >> b & 1) != 0;
    } else if (k == "hex_data") s.hex_data = one;
    else if (k == "arp_view") s.arp_view = v == "keys" ? 1 : v == "guitar" ? 2 : 0;
    else if (k == "arp_keys") { if (v == "1") s.arp_view = 1; }
    else if (k == "arp_names") s.arp_names = zero_off;
    else if (k == "arp_window") { if (auto n = whole(v); n && *n <= 65535) s.arp_window = uint16_t(std::min<uint64_t>(*n, 250)); }
    else if (k == "vbc_view") s.vbc_rows = v == "rows";
    else if (k == "fft_range") {
      const size_t sp = v.find(' ');
      if (sp != std::string::npos) {
        auto a = signed_whole(std::string_view(v).substr(0, sp));
        auto b = signed_whole(std::string_view(v).substr(sp + 1));
        // Both ends are taken or neither: the floor no lower than -120, the top no higher than 12,
        // and at least 6 between them. "-90 0" passes; "-3 0" leaves the old range.
        if (a && b && *a >= -120 && *b <= 12 && *b - *a >= 6) s.fft_floor = int32_t(*a), s.fft_top = int32_t(*b);
      }
    } else if (k == "fft_smooth") {
      if (auto i = index_of(v, std::array<std::string_view, 4>{"Off", "1/12", "1/6", "1/3"})) s.fft_smooth = *i;
    } else if (k == "scope_mode") {
      if (auto i = index_of(v, std::array<std::string_view, 4>{"osc", "wave", "env", "fft"})) {
        s.scope_mode = *i;
        lib::set_scope_mode(*i);
      }
    } else if (k == "output_view") {
      if (auto i = index_of(v, std::array<std::string_view, 5>{"wave", "merged", "split", "boxes", "fft"})) s.output_view = *i;
    } else if (k == "spectrum_view") {
      // This list lacks "wave", which holds place 0 in the writer's table, hence the 1 added:
      // "merged" is found at 0 and stored as 1.
      if (auto i = index_of(v, std::array<std::string_view, 4>{"merged", "split", "boxes", "fft"})) s.spectrum_view = uint8_t(*i + 1);
    } else if (k == "clock_bars") s.clock_bars = one;
    else if (k == "raster_bars") s.raster_bars = one;
    else if (k == "clip_follow") s.clip_follow = one;
    else if (k == "tracker_auto") s.tracker_auto = one;
    else if (k == "tracker_table") s.tracker_table = one;
    else if (k == "settings_help") s.settings_help = zero_off;
    else if (k == "help_follow") s.help_follow = zero_off;
    else if (k == "transport_window") app.windows.transport_detached = one;
    else if (k == "export_kind") s.export_kind = v == "audio" ? 1 : v == "midi" ? 2 : 0;
    else if (k == "load_dir") s.load_dir = std::filesystem::path(raw);
    else if (k == "save_dir") s.save_dir = std::filesystem::path(raw);
    else if (k == "recent_dir") { if (s.recent_dirs.size() < 8) s.recent_dirs.emplace_back(raw); }
    else if (k == "files_sort") s.files_sort = v == "size" ? 1 : v == "modified" ? 2 : 0;
    else if (k == "files_down") s.files_down = one;
    else if (k == "files_size") {
      const size_t sp = v.find(' ');
      if (sp != std::string::npos) {
        auto a = number(std::string_view(v).substr(0, sp)), b = number(std::string_view(v).substr(sp + 1));
        if (a && b) s.files_size = std::pair<float, float>(float(*a), float(*b));
      }
    } else if (k == "voice_colors") {
      size_t i = 0, voice = 0;
      while (i < v.size() && voice < 3) {
        while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
        size_t j = i;
        while (j < v.size() && v[j] != ' ' && v[j] != '\t') ++j;
        if (j > i) {
          // An unreadable colour still uses up its voice, so the ones after it stay with theirs:
          // if the second word is bad, voice 1 keeps its colour and the third word goes to voice
          // 2.
          if (auto c = deckwork::parse_hex_color(std::string_view(v).substr(i, j - i))) s.voice_colours[voice] = *c;
          ++voice;
        }
        i = j;
      }
    } else if (k == "metronome_note") { if (auto n = whole(v); n && *n <= 255) s.metronome_note = uint8_t(*n); }
    else if (k == "metronome_volume") { if (auto n = whole(v); n && *n <= 255) s.metronome_volume = uint8_t(*n); }
    else if (k == "anchor") s.anchor = one;
    else if (k == "pagename") {
      // Split from the raw value, not the trimmed one, so blanks within or around the name
      // survive.
      const size_t sp = raw.find(' ');
      if (sp == std::string::npos) continue;
      auto n = whole(std::string_view(raw).substr(0, sp));
      if (!n || *n > 9) continue;
      // Pages are numbered as 1 to 9 and then 0: page 1 is slot 0, page 9 is slot 8 and page 0 is
      // slot 9.
      const size_t slot = *n == 0 ? 9 : size_t(*n - 1);
      app.tabs.page_names[slot] = raw.substr(sp + 1);
    }
  }
  // Every view that shows music numbers reads the process-wide flag.
  set_hex_data(s.hex_data);
  // The click's note and volume this computer keeps go to the engine, which the rows change.
  if (s.metronome_note || s.metronome_volume)
    engine::set_click(s.metronome_note.value_or(engine::METRO.click_note.load()),
                      s.metronome_volume.value_or(engine::METRO.click_level.load()));
}

void apply_page_settings(App& app, const SettingPairs& pending) {
  // Looked for in a pass of its own, so "pages stored" counts wherever it stands among the lines.
  // Without it the numbered pages are skipped, but the start view is still read.
  bool stored = false;
  for (const auto& [k, v] : pending)
    if (k == "pages" && trimmed_value(v) == "stored") stored = true;
  ViewState start = default_view();
  for (const auto& [k, raw] : pending) {
    if (k != "page") continue;
    const std::string v = trimmed_value(raw);
    const size_t sp = v.find(' ');
    const std::string_view word = std::string_view(v).substr(0, sp);
    // A line with no blank after its first word has an empty text. Both views point into v and
    // hold only for this turn of the loop.
    const std::string_view text = sp == std::string::npos ? std::string_view() : std::string_view(v).substr(sp + 1);
    if (word == "start") {
      start = ViewState::from_page_text(text, default_view());
      continue;
    }
    if (!stored) continue;
    auto n = whole(word);
    if (!n || *n > 9) continue;
    const size_t slot = *n == 0 ? 9 : size_t(*n - 1);
    // The page already in the slot, or the default view if it is empty, is passed along as the
    // base for reading the text.
    if (text == "empty") app.tabs.pages[slot].reset();
    else app.tabs.pages[slot] = ViewState::from_page_text(text, app.tabs.pages[slot].value_or(default_view()));
  }
  app.tabs.start_view = start;
  // Index 10 means the start view, next to the slots 0 to 9. The history begins again with that
  // single entry, so no step back leads to a view from before the load.
  app.tabs.current_page = 10;
  app.tabs.view_history = {{10, start}};
  app.tabs.view_history_pos = 0;
  app.apply_view(start);
}

std::string with_unknown_lines(const std::string& kept, const std::string& fresh) {
  // Must name every key the two readers above take. One left out would count as unknown, and its
  // old line would be carried along beside the fresh one. arp_keys is listed although the record
  // has no field of that name: its setting lives on in arp_view.
  static constexpr std::string_view known[] = {
      "window", "snap", "anchor", "wave_h", "scope_w", "table_w", "lanes_w", "cmd_keep", "fft_tilt",
      "clip_arp", "clip_shadows", "clip_hear", "clip_drums", "clip_rows", "hex_data", "arp_view",
      "arp_keys", "arp_names", "arp_window", "vbc_view", "fft_range", "fft_smooth", "scope_mode",
      "output_view", "spectrum_view", "clock_bars", "raster_bars", "clip_follow", "tracker_auto",
      "tracker_table", "settings_help", "help_follow", "transport_window", "export_kind", "load_dir",
      "save_dir", "recent_dir", "files_sort", "files_down", "files_size", "voice_colors",
      "metronome_note", "metronome_volume", "pages", "page", "pagename"};
  std::string out;
  for (const EditorLine& l : editor_lines_of(kept)) {
    if (is_preference_key(l.key)) continue;
    if (std::find(std::begin(known), std::end(known), l.key) != std::end(known)) continue;
    out += l.key + " " + l.value + "\n";
  }
  return out + fresh;
}

EditorViewPrefs view_prefs_of(const App& app, std::optional<std::pair<float, float>> window) {
  const ViewSettings& s = app.settings;
  EditorViewPrefs v;
  v.window = window;
  v.snap = s.snap;
  v.anchor = s.anchor;
  v.scope_w = s.scope_w;
  v.wave_h = s.wave_h;
  v.table_w = s.table_w;
  v.lanes_w = s.lanes_w;
  // Rows 0 and 2 on give 1 + 4 = 5, the value the clip_rows line is read back from.
  v.clip_rows = uint8_t(s.clip_rows[0] | s.clip_rows[1] << 1 | s.clip_rows[2] << 2 | s.clip_rows[3] << 3);
  v.clip_hear = s.clip_hear;
  v.clip_shadows = s.clip_shadows;
  v.clip_arp = s.clip_arp;
  v.clip_drums = s.clip_drums;
  v.clip_follow = s.clip_follow;
  v.cmd_keep = s.cmd_keep;
  for (size_t i = 0; i < 3; ++i) {
    const deckwork::Color32 c = s.voice_colours[i];
    // Packed as red, green, blue from the high byte down: 0x12, 0x34, 0x56 becomes 0x123456. Alpha
    // is dropped.
    v.voice_colors[i] = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
  }
  static constexpr std::array<const char*, 5> outputs{"wave", "merged", "split", "boxes", "fft"};
  // The index is held within the table, so an out-of-range setting is written as the last word
  // instead of reading past the end. The order must match the index_of list that reads it.
  v.output_view = outputs[std::min<size_t>(s.output_view, 4)];
  // Shares the table above but starts at 1, so a spectrum_view of 0 is written as "merged" and
  // never as "wave", which its reader doesn't know.
  v.spectrum_view = outputs[std::max<size_t>(1, std::min<size_t>(s.spectrum_view, 4))];
  static constexpr std::array<const char*, 5> tilts{"0", "+1.5", "+3", "+4.5", "+6"};
  v.fft_tilt = tilts[std::min<size_t>(s.fft_tilt, 4)];
  static constexpr std::array<const char*, 4> smooths{"Off", "1/12", "1/6", "1/3"};
  v.fft_smooth = smooths[std::min<size_t>(s.fft_smooth, 3)];
  v.fft_from = s.fft_floor;
  v.fft_to = s.fft_top;
  static constexpr std::array<const char*, 4> modes{"osc", "wave", "env", "fft"};
  v.scope_mode = modes[s.scope_mode & 3];
  v.raster_bars = s.raster_bars;
  v.clock_bars = s.clock_bars;
  v.hex_data = s.hex_data;
  v.tracker_table = s.tracker_table;
  v.tracker_auto = s.tracker_auto;
  // The reader has no case for "offsets": it takes any word but "keys" and "guitar" as 0.
  v.arp_view = s.arp_view == 1 ? "keys" : s.arp_view == 2 ? "guitar" : "offsets";
  v.vbc_view = s.vbc_rows ? "rows" : "curve";
  // The click as the engine plays it: the Metronome rows set it there.
  v.metronome_note = engine::METRO.click_note.load();
  v.metronome_volume = engine::METRO.click_level.load();
  v.arp_window = s.arp_window;
  v.arp_names = s.arp_names;
  v.settings_help = s.settings_help;
  if (s.load_dir) v.load_dir = s.load_dir->string();
  if (s.save_dir) v.save_dir = s.save_dir->string();
  for (const auto& d : s.recent_dirs) v.recent_dirs.push_back(d.string());
  v.files_sort = s.files_sort == 1 ? "size" : s.files_sort == 2 ? "modified" : "name";
  v.files_down = s.files_down;
  v.files_size = s.files_size;
  v.export_kind = s.export_kind == 1 ? "audio" : s.export_kind == 2 ? "midi" : "sid";
  v.transport_window = app.windows.transport_detached;
  v.help_follow = s.help_follow;
  for (size_t i = 0; i < 10; ++i) {
    if (app.tabs.pages[i]) v.pages[i] = app.tabs.pages[i]->to_page_text();
    v.page_names[i] = app.tabs.page_names[i];
  }
  // While the start view is showing, the live view is captured so that changes to it are kept. On
  // a numbered page the stored start view is written instead, so that page's layout doesn't
  // replace it.
  v.start_page = (app.tabs.current_page == 10 ? app.capture_view() : app.tabs.start_view).to_page_text();
  return v;
}

std::string window_state_text(const App& app) {
  std::optional<std::pair<float, float>> window;
  // With no ImGui context, or a display size of zero, the window stays unset rather than being
  // recorded as empty.
  if (ImGui::GetCurrentContext()) {
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    // DisplaySize is scaled to pixels, with 1 as the factor when none is set: a width of 1280 at
    // 1.5 pixels per point gives 1920.
    const float ppp = deckwork::kit().pixels_per_point > 0 ? deckwork::kit().pixels_per_point : 1.0f;
    if (size.x > 0 && size.y > 0) window = std::pair<float, float>(std::round(size.x * ppp), std::round(size.y * ppp));
  }
  return with_unknown_lines(app.editor_txt.lines, editor_view_lines(view_prefs_of(app, window)));
}

void window_state_step(App& app) {
  if (!app.files.config_dir) return;
  const SyncResult r = sync_editor_lines(app.editor_txt, app.windows.window_lines, window_state_text(app), app.frame_time);
  // Cleared every frame and set again only if the sync still asks for a later one, so a wake
  // already served doesn't linger. The delay is relative and is stored as a point in frame time.
  app.windows.window_lines_wake.reset();
  if (r.repaint_after) app.windows.window_lines_wake = app.frame_time + *r.repaint_after;
}

void window_state_exit(App& app) {
  if (!app.files.config_dir) return;
  app.windows.window_lines.text.reset();
  // The new text is built from the lines it then replaces, which is how the unknown ones carry
  // over.
  app.editor_txt.lines = window_state_text(app);
  (void)save_editor_prefs(app.editor_txt);
}

}  // namespace app
