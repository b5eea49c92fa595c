// editor.txt's view keys through the real App: the lines the App writes read back onto a fresh
// App as the same settings, over random settings with folder names of every kind; a name the
// reader could not take (not UTF-8 text, or breaking its line) is never written.
#include "app/hosts/editor_prefs.h"

#include "app/app_testing.h"
#include "sidcore/engine/metro.h"

#include "ui/text_util.h"

#include <gtest/gtest.h>

#include <random>

namespace app {
namespace {

using testing::Driver;

// A folder's name of random bytes: letters, blanks at either end, a slash, UTF-8 and bytes that
// are no UTF-8, now and then a line break.
std::string random_name(std::mt19937& rng) {
  static const std::vector<std::string> parts = {"a", "Zq", " ", "  ", "/", "\t", "\xc3\xa9", "\xe2\x82\xac",
                                                 "\xff", "\xc3", "\xfe\xfe", "\n", "\r", "music", "0"};
  std::string s;
  const unsigned n = rng() % 7;
  for (unsigned i = 0; i < n; ++i) s += parts[rng() % parts.size()];
  return s;
}

bool takes(const std::string& name) {
  return name.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos && ui_text::valid_utf8(name);
}

void randomize(App& a, std::mt19937& rng) {
  ViewSettings& s = a.settings;
  auto flip = [&] { return rng() % 2 == 1; };
  auto in = [&](unsigned lo, unsigned hi) { return lo + rng() % (hi - lo + 1); };
  s.snap = flip(), s.anchor = flip();
  s.wave_h = float(in(40, 400)), s.scope_w = float(in(120, 720)), s.table_w = float(in(160, 640));
  s.lanes_w = flip() ? std::optional<float>(float(in(1, 4000))) : std::nullopt;
  s.cmd_keep = flip();
  s.clip_arp = flip(), s.clip_shadows = flip() && !s.clip_arp, s.clip_hear = flip(), s.clip_drums = flip();
  s.clip_follow = flip();
  for (bool& r : s.clip_rows) r = flip();
  s.fft_tilt = uint8_t(in(0, 4)), s.fft_smooth = uint8_t(in(0, 3));
  s.fft_floor = -int32_t(in(18, 120)), s.fft_top = s.fft_floor + int32_t(in(6, 10));
  s.scope_mode = uint8_t(in(0, 3)), s.output_view = uint8_t(in(0, 4)), s.spectrum_view = uint8_t(in(1, 4));
  s.arp_view = uint8_t(in(0, 2)), s.arp_names = flip(), s.arp_window = uint16_t(in(0, 250));
  s.vbc_rows = flip(), s.clock_bars = flip(), s.raster_bars = flip(), s.tracker_auto = flip();
  s.tracker_table = flip(), s.settings_help = flip(), s.help_follow = flip(), s.hex_data = flip();
  s.export_kind = uint8_t(in(0, 2));
  s.load_dir = flip() ? std::optional<std::filesystem::path>(random_name(rng)) : std::nullopt;
  s.save_dir = flip() ? std::optional<std::filesystem::path>(random_name(rng)) : std::nullopt;
  s.recent_dirs.clear();
  for (unsigned i = in(0, 8); i > 0; --i) s.recent_dirs.emplace_back(random_name(rng));
  s.files_sort = uint8_t(in(0, 2)), s.files_down = flip();
  s.files_size = flip() ? std::optional<std::pair<float, float>>({float(in(0, 100000)), float(in(0, 100000))})
                        : std::nullopt;
  for (auto& c : s.voice_colours) c = deckwork::Color32{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 255};
  engine::set_click(uint8_t(rng()), uint8_t(rng()));  // the click the Metronome rows set
  a.windows.transport_detached = flip();
}

TEST(EditorTxtViewKeys, WhatTheAppWritesReadsBackAsTheSameSettings) {
  Driver d;
  d.frame();
  App& a = d.app();
  const ViewSettings fresh = a.settings;
  const bool fresh_detached = a.windows.transport_detached;
  std::mt19937 rng(61);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    randomize(a, rng);
    EditorViewPrefs want = view_prefs_of(a, std::nullopt);
    const std::string text = editor_view_lines(want);
    if (want.load_dir && !takes(*want.load_dir)) want.load_dir.reset();
    if (want.save_dir && !takes(*want.save_dir)) want.save_dir.reset();
    std::erase_if(want.recent_dirs, [](const std::string& n) { return !takes(n); });
    // Every line written is one the reader takes.
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    ASSERT_EQ(editor_lines_of(text).size(), lines) << text;
    // Onto the App as it starts.
    a.settings = fresh;
    a.windows.transport_detached = fresh_detached;
    apply_view_settings(a, pairs_of(editor_lines_of(text)));
    const EditorViewPrefs back = view_prefs_of(a, std::nullopt);
    ASSERT_EQ(back, want) << text;
    EXPECT_EQ(editor_view_lines(back), editor_view_lines(want));
  }
  a.settings = fresh;
  a.windows.transport_detached = fresh_detached;
  engine::METRO.reset();
}

}  // namespace
}  // namespace app
