#include "ui/editor_prefs.h"
#include "ui/note_names.h"

#include "deckwork/theme.h"
#include "sidcore/engine/control.h"
#include "sidcore/store/lib_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using app::EditorLine;
using app::EditorPrefs;
using app::EditorViewPrefs;

std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& p, std::string_view text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

// The environment of the config folder, set for one test and put back after it.
class Env {
 public:
  Env() {
    for (const char* v : {"XDG_CONFIG_HOME", "APPDATA", "HOME"}) {
      const char* old = std::getenv(v);
      saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
      ::unsetenv(v);
    }
    const char* tmp = std::getenv("TMPDIR");
    base_ = fs::path(tmp && *tmp ? tmp : "/tmp") / ("morvane-prefs-" + std::to_string(::getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_);
  }
  ~Env() {
    for (auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    std::error_code ec;
    fs::remove_all(base_, ec);
  }
  const fs::path& base() const { return base_; }

 private:
  fs::path base_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    app::install_prefs(EditorPrefs{});
    app::set_editor_lines("");
    (void)app::take_editor_pairs();
    app::set_hex_data(false);
  }
};

TEST_F(PrefsTest, LinesSplitAtTheFirstSpace) {
  EXPECT_EQ(app::split_editor_line("zoom 1.5"), (EditorLine{"zoom", "1.5"}));
  EXPECT_EQ(app::split_editor_line("page 1  some layout  \r"), (EditorLine{"page", "1  some layout"}));
  EXPECT_EQ(app::split_editor_line("nospace"), std::nullopt);
  EXPECT_EQ(app::split_editor_line("key "), (EditorLine{"key", ""}));
  EXPECT_EQ(app::editor_lines_of("a 1\r\nb\nc  3\n").size(), 2u);
}

TEST_F(PrefsTest, NumbersAreWrittenShortest) {
  EXPECT_EQ(app::format_number(1.0f), "1");
  EXPECT_EQ(app::format_number(1.5f), "1.5");
  EXPECT_EQ(app::format_number(0.5f), "0.5");
  EXPECT_EQ(app::format_number(1.1f), "1.1");
  EXPECT_EQ(app::format_number(1.25f), "1.25");
  EXPECT_EQ(app::format_number(3e9f), "3000000000");
}

TEST_F(PrefsTest, PreferenceLinesReadAsTheTableSays) {
  struct Case {
    const char* text;
    EditorPrefs expect;
  };
  auto with = [](auto fn) {
    EditorPrefs p;
    fn(p);
    return p;
  };
  const Case cases[] = {
      {"zoom 9\n", with([](EditorPrefs& p) { p.zoom = 3; })},
      {"zoom big\n", with([](EditorPrefs&) {})},
      {"zoom 0.1\n", with([](EditorPrefs& p) { p.zoom = 0.5f; })},
      {"text_scale 0.5\n", with([](EditorPrefs& p) { p.text_scale = 1; })},
      {"text_scale 1.25\n", with([](EditorPrefs& p) { p.text_scale = 1.25f; })},
      {"text_scale nan\n", with([](EditorPrefs&) {})},
      {"theme navy\n", with([](EditorPrefs&) {})},
      {"theme Navy\n", with([](EditorPrefs& p) { p.theme = 1; })},
      {"curve_drag relative\n", with([](EditorPrefs& p) { p.curve_relative = true; })},
      {"curve_drag Relative\n", with([](EditorPrefs&) {})},
      {"low_latency on\n", with([](EditorPrefs& p) { p.low_latency = true; })},
      {"low_latency yes\n", with([](EditorPrefs&) {})},
      {"audio_driver interface\n", with([](EditorPrefs& p) { p.interface_driver = true; })},
      {"audio_output Speakers (USB) \n", with([](EditorPrefs& p) { p.audio_output = "Speakers (USB)"; })},
      {"audio_interface ASIO4ALL v2\n", with([](EditorPrefs& p) { p.audio_interface = "ASIO4ALL v2"; })},
      {"audio_channels 3-4\n", with([](EditorPrefs& p) { p.audio_channels = 3; })},
      {"audio_channels +5-anything\n", with([](EditorPrefs& p) { p.audio_channels = 5; })},
      {"audio_channels 0-1\n", with([](EditorPrefs&) {})},
      {"audio_channels word\n", with([](EditorPrefs&) {})},
      {"zoom 2\nzoom 1.5\n", with([](EditorPrefs& p) { p.zoom = 1.5f; })},
  };
  for (const Case& c : cases) {
    const app::EditorFile f = app::parse_editor_text(c.text);
    EXPECT_EQ(f.prefs, c.expect) << c.text;
    EXPECT_TRUE(f.view_pairs.empty()) << c.text;
  }
}

TEST_F(PrefsTest, PreferenceLinesWriteInTheirOrder) {
  EditorPrefs p;
  EXPECT_EQ(app::preference_lines(p),
            "theme Grey\ntext_scale 1\nzoom 1\ncurve_drag absolute\nlow_latency off\n");
  p.theme = 1;
  p.text_scale = 1.5f;
  p.zoom = 0.5f;
  p.curve_relative = true;
  p.low_latency = true;
  p.interface_driver = true;
  p.audio_output = "Out";
  p.audio_interface = "Card";
  p.audio_channels = 3;
  const std::string text = app::preference_lines(p);
  EXPECT_EQ(text,
            "theme Navy\ntext_scale 1.5\nzoom 0.5\ncurve_drag relative\nlow_latency on\n"
            "audio_driver interface\naudio_output Out\naudio_interface Card\naudio_channels 3-4\n");
  EXPECT_EQ(app::parse_editor_text(text).prefs, p);
}

TEST_F(PrefsTest, ANameWithALineBreakCannotAddASetting) {
  EditorPrefs p;
  p.audio_output = "Speakers\nzoom 3";
  p.audio_interface = "Card\r";
  const std::string text = app::preference_lines(p);
  EXPECT_EQ(text.find("zoom 3"), std::string::npos);
  EXPECT_EQ(text.find("audio_"), std::string::npos);
  EditorViewPrefs v;
  v.pages[2] = "layout";
  v.page_names[2] = "Mix\nsnap 0";
  v.start_page = "a\nb";
  const std::string lines = app::editor_view_lines(v);
  EXPECT_NE(lines.find("pagename 3 Mix snap 0\n"), std::string::npos);
  EXPECT_NE(lines.find("page start a b\n"), std::string::npos);
  EXPECT_EQ(lines.find("\nsnap 0\n"), std::string::npos);
  EXPECT_TRUE(lines.starts_with("snap 1\n"));
}

TEST_F(PrefsTest, OtherLinesAreKeptAsViewLinesInFileOrder) {
  const app::EditorFile f =
      app::parse_editor_text("snap 0\nzoom 2\nbanana split\r\nnospace\nscope_w   400  \n");
  EXPECT_EQ(f.prefs.zoom, 2.0f);
  EXPECT_EQ(f.view_lines, "snap 0\nbanana split\nscope_w 400\n");
  ASSERT_EQ(f.view_pairs.size(), 3u);
  EXPECT_EQ(f.view_pairs[1], (EditorLine{"banana", "split"}));
}

std::vector<EditorLine> pairs(std::string_view text) { return app::parse_editor_text(text).view_pairs; }

TEST_F(PrefsTest, ViewLinesApplyAsTheTableSays) {
  EditorViewPrefs v;
  app::apply_editor_view_lines(
      v, pairs("snap 0\nanchor yes\nscope_w 9000\nwave_h 10\ntable_w abc\nlanes_w 5000\n"
               "clip_rows 250\nclip_shadows 1\nclip_arp 1\nvoice_colors #FF0000 nope 00ff00 123456\n"
               "output_view fft\nspectrum_view wave\nfft_tilt +3\nfft_smooth 1/4\n"
               "fft_range -130 0\nscope_mode env\nhex_data 1\narp_view banana\nvbc_view rows\n"
               "metronome_note 300\nmetronome_volume 20\narp_window 1000\narp_names no\n"
               "settings_help 0\nfiles_sort size\nexport_kind wav\nhelp_follow 0\n"
               "files_size 640 480\n"));
  EXPECT_FALSE(v.snap);
  EXPECT_FALSE(v.anchor);
  EXPECT_EQ(v.scope_w, 720);
  EXPECT_EQ(v.wave_h, 40);
  EXPECT_EQ(v.table_w, 360);
  EXPECT_EQ(v.lanes_w, 4000.0f);
  EXPECT_EQ(v.clip_rows, 250 & 15);
  EXPECT_TRUE(v.clip_arp);
  EXPECT_FALSE(v.clip_shadows);
  EXPECT_EQ(v.voice_colors[0], 0xFF0000u);
  EXPECT_EQ(v.voice_colors[1], 0u);  // left as it was
  EXPECT_EQ(v.voice_colors[2], 0x00FF00u);
  EXPECT_EQ(v.output_view, "fft");
  EXPECT_EQ(v.spectrum_view, "merged");
  EXPECT_EQ(v.fft_tilt, "+3");
  EXPECT_EQ(v.fft_smooth, "1/6");
  EXPECT_EQ(v.fft_from, -84);
  EXPECT_EQ(v.scope_mode, "env");
  EXPECT_EQ(app::scope_mode_index(v.scope_mode), 2);
  EXPECT_TRUE(v.hex_data);
  EXPECT_TRUE(app::hex_data());
  EXPECT_EQ(v.arp_view, "offsets");
  EXPECT_EQ(v.vbc_view, "rows");
  EXPECT_EQ(v.metronome_note, 70);
  EXPECT_EQ(v.metronome_volume, 20);
  EXPECT_EQ(v.arp_window, 250);
  EXPECT_TRUE(v.arp_names);
  EXPECT_FALSE(v.settings_help);
  EXPECT_EQ(v.files_sort, "size");
  EXPECT_EQ(v.export_kind, "sid");
  EXPECT_FALSE(v.help_follow);
  EXPECT_EQ(v.files_size, (std::pair<float, float>{640, 480}));
}

TEST_F(PrefsTest, EdgeCasesOfTheViewLines) {
  {
    EditorViewPrefs v;
    app::apply_editor_view_lines(v, pairs("fft_range -20 -18\n"));
    EXPECT_EQ(std::pair(v.fft_from, v.fft_to), std::pair(-84, -12));
    app::apply_editor_view_lines(v, pairs("fft_range -120 12\n"));
    EXPECT_EQ(std::pair(v.fft_from, v.fft_to), std::pair(-120, 12));
  }
  {
    EditorViewPrefs v;
    app::apply_editor_view_lines(v, pairs("clip_shadows 1\nclip_arp 1\n"));
    EXPECT_TRUE(v.clip_arp);
    EXPECT_FALSE(v.clip_shadows);
  }
  {
    std::string text;
    for (int i = 0; i < 11; ++i) text += "recent_dir /music/" + std::to_string(i) + "\n";
    EditorViewPrefs v;
    app::apply_editor_view_lines(v, pairs(text));
    ASSERT_EQ(v.recent_dirs.size(), 8u);
    EXPECT_EQ(v.recent_dirs[7], "/music/7");
  }
  {
    EditorViewPrefs v;
    v.pages[0] = "shipped one";
    app::apply_editor_view_lines(v, pairs("page 1 empty\npage 2 two\npage start here\n"));
    EXPECT_EQ(v.pages[0], "shipped one");  // no "pages stored": numbered lines ignored
    EXPECT_EQ(v.start_page, "here");
    app::apply_editor_view_lines(
        v, pairs("page 1 empty\npage 0 tenth layout\npage 12 x\npages stored\npagename 0 Mix\n"));
    EXPECT_EQ(v.pages[0], std::nullopt);
    EXPECT_EQ(v.pages[9], "tenth layout");
    EXPECT_EQ(v.page_names[9], "Mix");
  }
  {
    EditorViewPrefs v;
    app::apply_editor_view_lines(v, pairs("arp_keys 1\nlanes_w 0\n"));
    EXPECT_EQ(v.arp_view, "keys");
    EXPECT_EQ(v.lanes_w, std::nullopt);
  }
}

TEST_F(PrefsTest, ViewLinesRoundTrip) {
  EditorViewPrefs v;
  v.window = {1280.4f, 800};
  v.snap = false;
  v.scope_w = 333.6f;
  v.lanes_w = 512;
  v.clip_rows = 9;
  v.voice_colors = {0x1e90ff, 0xff8800, 0x00aa55};
  v.output_view = "boxes";
  v.fft_from = -100;
  v.fft_to = 0;
  v.hex_data = true;
  v.load_dir = "/home/me/songs";
  v.save_dir = "/bad\npath";
  v.recent_dirs = {"/a", "/b"};
  v.files_size = {900, 700};
  v.transport_window = true;
  v.help_follow = false;
  v.pages[0] = "layout one";
  v.page_names[0] = "Write";
  v.page_names[1] = "no page, no name";
  v.start_page = "layout now";
  const std::string text = app::editor_view_lines(v);
  EXPECT_NE(text.find("window 1280 800\n"), std::string::npos);
  EXPECT_NE(text.find("scope_w 334\n"), std::string::npos);
  EXPECT_NE(text.find("voice_colors 1e90ff ff8800 00aa55\n"), std::string::npos);
  EXPECT_EQ(text.find("save_dir"), std::string::npos);
  EXPECT_NE(text.find("pages stored\npage 1 layout one\npage 2 empty\n"), std::string::npos);
  EXPECT_NE(text.find("page 0 empty\npage start layout now\npagename 1 Write\n"), std::string::npos);
  EXPECT_EQ(text.find("pagename 2"), std::string::npos);

  EditorViewPrefs back;
  app::apply_editor_view_lines(back, pairs(text));
  EditorViewPrefs want = v;
  want.window.reset();  // read only before the window opens
  want.scope_w = 334;
  want.save_dir.reset();
  want.page_names[1].clear();
  EXPECT_EQ(back, want);
  EXPECT_EQ(app::editor_view_lines(back), [&] {
    EditorViewPrefs w = want;
    return app::editor_view_lines(w);
  }());

  EditorViewPrefs defaults;
  const std::string d = app::editor_view_lines(defaults);
  EXPECT_EQ(d.find("transport_window"), std::string::npos);
  EXPECT_EQ(d.find("help_follow"), std::string::npos);
  EXPECT_FALSE(d.starts_with("window "));
  EXPECT_EQ(d.find("\nwindow "), std::string::npos);
  EXPECT_NE(d.find("lanes_w 0\n"), std::string::npos);
}

TEST_F(PrefsTest, NoConfigFolderReadsAndWritesNothing) {
  Env env;
  EXPECT_FALSE(app::editor_txt_path());
  EXPECT_FALSE(app::read_editor_prefs());
  EXPECT_TRUE(app::save_editor_prefs());
}

TEST_F(PrefsTest, WithOnlyHomeTheFileGoesUnderDotConfig) {
  Env env;
  ::setenv("HOME", env.base().c_str(), 1);
  ASSERT_TRUE(app::editor_txt_path());
  EXPECT_EQ(*app::editor_txt_path(), env.base() / ".config" / "morvane" / "editor.txt");
  app::set_editor_lines("snap 0\n");
  ASSERT_TRUE(app::save_editor_prefs());
  const fs::path file = env.base() / ".config" / "morvane" / "editor.txt";
  EXPECT_EQ(read_file(file), "theme Grey\ntext_scale 1\nzoom 1\ncurve_drag absolute\nlow_latency off\nsnap 0\n");
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

TEST_F(PrefsTest, TheFileReadsBackAndUnknownLinesLastUntilTheViewLinesAreWritten) {
  Env env;
  ::setenv("XDG_CONFIG_HOME", env.base().c_str(), 1);
  const fs::path dir = env.base() / "morvane";
  fs::create_directories(dir);
  write_file(dir / "editor.txt",
             "theme Navy\nzoom 2\nsnap 0\nwho_knows 42\naudio_channels 3-4\ntext_scale 1.5\n");
  ASSERT_TRUE(app::read_editor_prefs());
  EXPECT_EQ(app::theme_index(), 1);
  EXPECT_EQ(app::zoom_factor(), 2.0f);
  EXPECT_EQ(deckwork::ui_scale(), 1.5f);
  EXPECT_EQ(lib::output_pair(), 2);  // the engine counts channels from 0
  EXPECT_EQ(app::editor_lines(), "snap 0\nwho_knows 42\n");
  const auto p = app::take_editor_pairs();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_TRUE(app::take_editor_pairs().empty());

  // Written again before any view line was built: the unknown line stays.
  ASSERT_TRUE(app::save_editor_prefs());
  EXPECT_EQ(read_file(dir / "editor.txt"),
            "theme Navy\ntext_scale 1.5\nzoom 2\ncurve_drag absolute\nlow_latency off\n"
            "audio_channels 3-4\nsnap 0\nwho_knows 42\n");
  // Once the view lines are written from the App's state it goes.
  EditorViewPrefs v;
  app::apply_editor_view_lines(v, p);
  app::PendingLines pending;
  const std::string lines = app::editor_view_lines(v);
  app::sync_editor_lines(pending, lines, 10.0);
  EXPECT_TRUE(app::sync_editor_lines(pending, lines, 11.0).wrote);
  EXPECT_EQ(read_file(dir / "editor.txt").find("who_knows"), std::string::npos);
  EXPECT_NE(read_file(dir / "editor.txt").find("snap 0\n"), std::string::npos);
}

TEST_F(PrefsTest, ATextThatIsNotUtf8IsNotRead) {
  Env env;
  ::setenv("XDG_CONFIG_HOME", env.base().c_str(), 1);
  fs::create_directories(env.base() / "morvane");
  write_file(env.base() / "morvane" / "editor.txt", "zoom 2\nsnap \xff\n");
  EXPECT_FALSE(app::read_editor_prefs());
  EXPECT_EQ(app::zoom_factor(), 1.0f);
}

TEST_F(PrefsTest, ViewChangesAreWrittenOnceTheyStandStillForASecond) {
  Env env;
  ::setenv("XDG_CONFIG_HOME", env.base().c_str(), 1);
  const fs::path file = env.base() / "morvane" / "editor.txt";
  app::PendingLines pending;
  // A drag: the text changes every frame, nothing is written.
  for (int i = 0; i < 30; ++i) {
    const auto r = app::sync_editor_lines(pending, "scope_w " + std::to_string(300 + i) + "\n", i / 60.0);
    EXPECT_FALSE(r.wrote);
    EXPECT_EQ(r.repaint_after, 1.0);
  }
  EXPECT_FALSE(fs::exists(file));
  const double last = 29 / 60.0;
  auto r = app::sync_editor_lines(pending, "scope_w 329\n", last + 0.5);
  EXPECT_FALSE(r.wrote);
  ASSERT_TRUE(r.repaint_after);
  EXPECT_NEAR(*r.repaint_after, 0.5, 1e-9);
  r = app::sync_editor_lines(pending, "scope_w 329\n", last + 1.5);
  EXPECT_TRUE(r.wrote);
  EXPECT_NE(read_file(file).find("scope_w 329\n"), std::string::npos);
  EXPECT_EQ(app::editor_lines(), "scope_w 329\n");
  // Standing still as written: nothing pending, nothing written.
  r = app::sync_editor_lines(pending, "scope_w 329\n", last + 5);
  EXPECT_FALSE(r.wrote);
  EXPECT_FALSE(r.repaint_after);
  EXPECT_FALSE(pending.text);
  // A change closed within the second is written at exit.
  app::sync_editor_lines(pending, "scope_w 400\n", last + 6);
  EXPECT_TRUE(app::flush_editor_lines(pending));
  EXPECT_NE(read_file(file).find("scope_w 400\n"), std::string::npos);
  EXPECT_FALSE(app::flush_editor_lines(pending));
}

TEST(PageNameLines, OnlyStoredNamedPagesInTheRangeWithTheirKeyDigits) {
  std::array<std::optional<std::string>, 10> pages{};
  std::array<std::string, 10> names{};
  EXPECT_EQ(app::page_name_lines(pages, names, 0, 10), "");
  pages[0] = "view=daw";
  names[0] = "Mix";
  pages[9] = "view=daw";
  names[9] = "Last page";
  names[4] = "Named but empty";
  pages[5] = "view=tracker";  // stored without a name
  EXPECT_EQ(app::page_name_lines(pages, names, 0, 10), "pagename 1 Mix\npagename 0 Last page\n");
  EXPECT_EQ(app::page_name_lines(pages, names, 1, 9), "");
}

TEST(VoiceListText, TheSetBitsAsNumbersFromOne) {
  struct Case {
    uint8_t mask;
    int32_t first, end;
    const char* text;
  } cases[] = {
      {0b000, 0, 3, ""},
      {0b101, 0, 3, " 1 3"},
      {0b111, 0, 3, " 1 2 3"},
      {0b111, 1, 3, " 2 3"},
      {0b001, 0, 10, " 1 9"},  // bit n mod 8
  };
  for (const Case& c : cases) EXPECT_EQ(app::voice_list_text(c.mask, c.first, c.end), c.text) << int(c.mask);
}

}  // namespace
