/*
 * These tests drive the settings code between three forms: the text of editor.txt, the EditorPrefs
 * and EditorViewPrefs values, and the settings in force in the toolkit and the engine. The first
 * tests work on strings alone: lines are split, parsed and written back. The later ones point the
 * config folder at a temporary directory through Env and read and save a real file there. Because
 * a reading changes process-wide settings, the fixture puts the defaults back around its tests.
 * Time is passed in as a number, so the delayed writing is tested without waiting.
 */
#include "ui/editor_prefs.h"
#include "ui/note_names.h"

#include "sidcore/base/not_files_testing.h"
#include "ui/config_folder_testing.h"
#include "ui/text_util.h"

#include "deckwork/theme.h"
#include "sidcore/engine/control.h"
#include "sidcore/store/lib_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using app::EditorLine;
using app::EditorPrefs;
using app::EditorViewPrefs;

using ui_testing::read_file;
using ui_testing::write_file;

// The environment of the config folder, set for one test and put back after it.
class Env {
 public:
  // Saves the three variables and then unsets them, so a test starts with no config folder at all
  // and sets just the one it needs. The temporary folder is made but not yet named by any
  // variable.
  Env() {
    for (const char* v : {"XDG_CONFIG_HOME", "APPDATA", "HOME"}) {
      const char* old = std::getenv(v);
      // An unset variable is kept as nullopt and not as an empty string, so that the destructor
      // can unset it again instead of leaving it set but empty.
      saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
      ::unsetenv(v);
    }
    const char* tmp = std::getenv("TMPDIR");
    base_ = fs::path(tmp && *tmp ? tmp : "/tmp") / ("morvane-prefs-" + std::to_string(::getpid()));
    // The name depends on the process id alone, so a folder left by an earlier process with the
    // same id is cleared first. Two Env objects alive at once in one process would share the
    // folder, and the second would wipe the first one's files.
    fs::remove_all(base_);
    fs::create_directories(base_);
  }
  ~Env() {
    for (auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    // The overload with an error code does not throw on a file system error; an exception leaving
    // a destructor would end the whole test run.
    std::error_code ec;
    fs::remove_all(base_, ec);
  }
  const fs::path& base() const { return base_; }

 private:
  fs::path base_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Resets before each test as well as after it, so a test neither sees settings left in force by
// others nor leaves its own behind. `txt` needs no reset, as gtest builds a new fixture object for
// each test.
class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  // The toolkit's and the engine's settings a reading put in force; the App's own are `txt`.
  static void reset() {
    app::install_shared_prefs(EditorPrefs{});
    app::set_hex_data(false);
  }
  app::EditorTxt txt;
};

TEST_F(PrefsTest, LinesSplitAtTheFirstSpace) {
  EXPECT_EQ(app::split_editor_line("zoom 1.5"), (EditorLine{"zoom", "1.5"}));
  // The value as written: a folder's name keeps its blanks; readers of words trim.
  EXPECT_EQ(app::split_editor_line("page 1  some layout  \r"), (EditorLine{"page", "1  some layout  "}));
  // Two blanks follow the key: the first is the separator and the second belongs to the value. The
  // carriage return of a CRLF ending is dropped, but the blank before it stays.
  EXPECT_EQ(app::split_editor_line("recent_dir  /music/odd name \r"), (EditorLine{"recent_dir", " /music/odd name "}));
  EXPECT_EQ(app::trimmed_value(" 1  some layout \t"), "1  some layout");
  // The bytes ff and fe are not valid UTF-8, so the whole line is refused, not just its value.
  EXPECT_EQ(app::split_editor_line("load_dir /m\xff\xfe"), std::nullopt);
  EXPECT_EQ(app::split_editor_line("nospace"), std::nullopt);
  // A key followed by its space is a line with an empty value, while a word without a space is no
  // line.
  EXPECT_EQ(app::split_editor_line("key "), (EditorLine{"key", ""}));
  // Of the three lines, "b" has no space and is dropped, which leaves two.
  EXPECT_EQ(app::editor_lines_of("a 1\r\nb\nc  3\n").size(), 2u);
}

TEST_F(PrefsTest, NumbersAreWrittenShortest) {
  EXPECT_EQ(app::format_number(1.0f), "1");
  EXPECT_EQ(app::format_number(1.5f), "1.5");
  EXPECT_EQ(app::format_number(0.5f), "0.5");
  // The float nearest 1.1 is not exactly 1.1. Shortest means the fewest digits that read back as
  // the same float, not the digits of the value widened to double.
  EXPECT_EQ(app::format_number(1.1f), "1.1");
  EXPECT_EQ(app::format_number(1.25f), "1.25");
  // Large values are written in plain digits, without an exponent.
  EXPECT_EQ(app::format_number(3e9f), "3000000000");
}

TEST_F(PrefsTest, PreferenceLinesReadAsTheTableSays) {
  struct Case {
    std::string_view text;
    EditorPrefs expect;
  };
  // Builds the expected value from the defaults, so a row names just what its line changes.
  // Comparing whole EditorPrefs then also catches a line that changes a setting it should not.
  auto with = [](auto fn) {
    EditorPrefs p;
    fn(p);
    return p;
  };
  // Numbers outside the range are moved to its nearest end (zoom 9 becomes 3, zoom 0.1 becomes
  // 0.5), while words that are not numbers, and nan, leave the default. Names of themes and modes
  // must match in case. For channels the number before the dash counts, and 0 is refused because
  // channels start at 1. When a key comes twice, the last line wins. The two texts with a NUL
  // inside carry their length, since a plain literal would end at the NUL.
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
      // A device's name is kept as written, blanks and all, as a folder's is; blanks alone are none.
      {"audio_output Speakers (USB) \n", with([](EditorPrefs& p) { p.audio_output = "Speakers (USB) "; })},
      {"audio_output   \n", with([](EditorPrefs&) {})},
      {"audio_interface ASIO4ALL v2\n", with([](EditorPrefs& p) { p.audio_interface = "ASIO4ALL v2"; })},
      {std::string_view("audio_interface Ca\0rd\n", 22), with([](EditorPrefs&) {})},
      {std::string_view("audio_output Out\0\n", 18), with([](EditorPrefs&) {})},
      {"audio_channels 3-4\n", with([](EditorPrefs& p) { p.audio_channels = 3; })},
      {"audio_channels +5-anything\n", with([](EditorPrefs& p) { p.audio_channels = 5; })},
      {"audio_channels 0-1\n", with([](EditorPrefs&) {})},
      {"audio_channels word\n", with([](EditorPrefs&) {})},
      {"zoom 2\nzoom 1.5\n", with([](EditorPrefs& p) { p.zoom = 1.5f; })},
  };
  for (const Case& c : cases) {
    const app::EditorFile f = app::parse_editor_text(c.text);
    EXPECT_EQ(f.prefs, c.expect) << c.text;
    // A preference line with a refused value still counts as a preference line. It must not turn
    // up among the view lines, or it would be written back with them.
    EXPECT_TRUE(f.view_pairs.empty()) << c.text;
  }
}

TEST_F(PrefsTest, PreferenceLinesWriteInTheirOrder) {
  EditorPrefs p;
  // With the defaults, the driver, device and channel lines are left out; the other five are
  // written even at their default values.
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
  // The setting holds the first channel of a pair, counted from 1, so 3 is written as "3-4" and
  // read back as 3.
  p.audio_channels = 3;
  const std::string text = app::preference_lines(p);
  EXPECT_EQ(text,
            "theme Navy\ntext_scale 1.5\nzoom 0.5\ncurve_drag relative\nlow_latency on\n"
            "audio_driver interface\naudio_output Out\naudio_interface Card\naudio_channels 3-4\n");
  EXPECT_EQ(app::parse_editor_text(text).prefs, p);
}

TEST_F(PrefsTest, ANameWithALineBreakCannotAddASetting) {
  EditorPrefs p;
  // Written as it is, this name would put "zoom 3" on a line of its own, and the next reading
  // would take it as a setting. The writer leaves out the whole audio line instead.
  p.audio_output = "Speakers\nzoom 3";
  p.audio_interface = "Card\r";
  const std::string text = app::preference_lines(p);
  EXPECT_EQ(text.find("zoom 3"), std::string::npos);
  EXPECT_EQ(text.find("audio_"), std::string::npos);
  EditorViewPrefs v;
  v.pages[2] = "layout";
  // Page names are treated differently from device names: the break becomes a blank and the name
  // is kept. The page in slot 2 needs a layout as well, since names are written for stored pages
  // alone, and its line carries the number 3.
  v.page_names[2] = "Mix\nsnap 0";
  v.start_page = "a\nb";
  const std::string lines = app::editor_view_lines(v);
  EXPECT_NE(lines.find("pagename 3 Mix snap 0\n"), std::string::npos);
  EXPECT_NE(lines.find("page start a b\n"), std::string::npos);
  // The leading newline matters: "snap 0" does occur at the end of the pagename line, but it must
  // not begin a line.
  EXPECT_EQ(lines.find("\nsnap 0\n"), std::string::npos);
  EXPECT_TRUE(lines.starts_with("snap 1\n"));
}

TEST_F(PrefsTest, OtherLinesAreKeptAsViewLinesInFileOrder) {
  const app::EditorFile f =
      app::parse_editor_text("snap 0\nzoom 2\nbanana split\r\nnospace\nscope_w   400  \n");
  EXPECT_EQ(f.prefs.zoom, 2.0f);
  // The zoom line went into the preferences and "nospace" is no line, so three remain. The
  // carriage return is gone, but the blanks around 400 are kept as written.
  EXPECT_EQ(f.view_lines, "snap 0\nbanana split\nscope_w   400  \n");
  ASSERT_EQ(f.view_pairs.size(), 3u);
  EXPECT_EQ(f.view_pairs[1], (EditorLine{"banana", "split"}));
}

// Cuts the text at its newlines and returns views into it, so the text must outlive the result. A
// newline at the very end adds no empty last line, while an empty line in the middle is kept:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> ui_text_lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    out.push_back(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
  }
  return out;
}

// The writer's lines; reading them back is the App's (its tests carry the round trip).
TEST_F(PrefsTest, ViewLinesAreWrittenAsTheReaderTakesThem) {
  EditorViewPrefs v;
  // Sizes are written as rounded whole numbers: 1280.4 becomes 1280, and the 333.6 below becomes
  // 334.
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
  // The line break makes this folder unwritable, so no save_dir line is expected, whereas a page
  // name with a break is repaired.
  v.save_dir = "/bad\npath";
  v.recent_dirs = {"/a", "/b"};
  v.files_size = {900, 700};
  v.transport_window = true;
  v.help_follow = false;
  v.pages[0] = "layout one";
  v.page_names[0] = "Write";
  // A name for a page without a stored layout; the check for "pagename 2" below expects it to be
  // left out.
  v.page_names[1] = "no page, no name";
  v.start_page = "layout now";
  const std::string text = app::editor_view_lines(v);
  EXPECT_NE(text.find("window 1280 800\n"), std::string::npos);
  EXPECT_NE(text.find("scope_w 334\n"), std::string::npos);
  EXPECT_NE(text.find("voice_colors 1e90ff ff8800 00aa55\n"), std::string::npos);
  EXPECT_EQ(text.find("save_dir"), std::string::npos);
  EXPECT_NE(text.find("pages stored\npage 1 layout one\npage 2 empty\n"), std::string::npos);
  // Slot 9, the last of the ten, is written as page 0, following the order of the digit keys from
  // 1 to 9 and then 0.
  EXPECT_NE(text.find("page 0 empty\npage start layout now\npagename 1 Write\n"), std::string::npos);
  EXPECT_EQ(text.find("pagename 2"), std::string::npos);

  // A folder whose name is no text, or breaks its line, is not written: it would cost the line.
  v.load_dir = std::string("/music/\xff\xfeodd");
  // The byte c3 opens a two-byte UTF-8 character whose second byte is lacking, so that folder is
  // left out. The last folder begins and ends with a blank, and both must survive.
  v.recent_dirs = {"/a", std::string("/b\xc3"), " /blanks kept "};
  v.files_size = {3e38f, 1e30f};
  const std::string odd = app::editor_view_lines(v);
  EXPECT_EQ(odd.find("load_dir"), std::string::npos);
  // Searching for these lines in one piece shows that nothing was written between them for the
  // refused folder. The two blanks after the second key are the separator and the folder's own
  // first blank.
  EXPECT_NE(odd.find("recent_dir /a\nrecent_dir  /blanks kept \nfiles_sort"), std::string::npos) << odd;
  // A number keeps every digit (a float's largest whole number has 39).
  EXPECT_NE(odd.find("files_size 300000000549775575777803994281145270272 1000000015047466219876688855040\n"),
            std::string::npos) << odd;
  // Runs the reader's own line splitter over the writer's output, so a line the next start would
  // drop fails here.
  for (std::string_view line : ui_text_lines(odd)) EXPECT_TRUE(app::split_editor_line(line)) << line;

  EditorViewPrefs defaults;
  const std::string d = app::editor_view_lines(defaults);
  EXPECT_EQ(d.find("transport_window"), std::string::npos);
  EXPECT_EQ(d.find("help_follow"), std::string::npos);
  // The first line has no newline before it, so a window line has to be looked for both at the
  // start and after a newline. Without a known window size none is written.
  EXPECT_FALSE(d.starts_with("window "));
  EXPECT_EQ(d.find("\nwindow "), std::string::npos);
  EXPECT_NE(d.find("lanes_w 0\n"), std::string::npos);
}

TEST_F(PrefsTest, NoConfigFolderReadsAndWritesNothing) {
  Env env;
  EXPECT_FALSE(app::editor_txt_path());
  EXPECT_FALSE(app::read_editor_prefs(txt));
  // Having no folder to write to counts as success, so a caller does not report it as a failed
  // save.
  EXPECT_TRUE(app::save_editor_prefs(txt));
}

TEST_F(PrefsTest, WithOnlyHomeTheFileGoesUnderDotConfig) {
  Env env;
  ::setenv("HOME", env.base().c_str(), 1);
  ASSERT_TRUE(app::editor_txt_path());
  EXPECT_EQ(*app::editor_txt_path(), env.base() / ".config" / "morvane" / "editor.txt");
  txt.lines = "snap 0\n";
  // Nothing under the temporary folder was created beforehand, so this also checks that saving
  // makes the missing directories.
  ASSERT_TRUE(app::save_editor_prefs(txt));
  const fs::path file = env.base() / ".config" / "morvane" / "editor.txt";
  EXPECT_EQ(read_file(file), "theme Grey\ntext_scale 1\nzoom 1\ncurve_drag absolute\nlow_latency off\nsnap 0\n");
  // No file with the .tmp ending may stay beside the finished one after a successful save.
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

TEST_F(PrefsTest, TheFileReadsBackAndUnknownLinesLastUntilTheViewLinesAreWritten) {
  Env env;
  ::setenv("XDG_CONFIG_HOME", env.base().c_str(), 1);
  const fs::path dir = env.base() / "morvane";
  fs::create_directories(dir);
  write_file(dir / "editor.txt",
             "theme Navy\nzoom 2\nsnap 0\nwho_knows 42\naudio_channels 3-4\ntext_scale 1.5\n");
  // The reading fills `txt` and also puts the settings in force, which the checks on the interface
  // scale and the output pair show. The returned pairs hold the view lines alone, for the caller
  // to apply.
  const auto p = app::read_editor_prefs(txt);
  ASSERT_TRUE(p);
  EXPECT_EQ(txt.prefs.theme, 1);
  EXPECT_EQ(txt.prefs.zoom, 2.0f);
  EXPECT_EQ(deckwork::ui_scale(), 1.5f);
  // Channels 3-4 in the file start at 3 counted from 1, which is 2 for the engine.
  EXPECT_EQ(lib::output_pair(), 2);  // the engine counts channels from 0
  EXPECT_EQ(txt.lines, "snap 0\nwho_knows 42\n");
  ASSERT_EQ(p->size(), 2u);
  EXPECT_EQ((*p)[1], (EditorLine{"who_knows", "42"}));

  // Written again before any view line was built: the unknown line stays.
  ASSERT_TRUE(app::save_editor_prefs(txt));
  // Preferences come out in the writer's fixed order, not the file's, and the kept view lines
  // follow unchanged. That is why text_scale, last in the input, now stands second.
  EXPECT_EQ(read_file(dir / "editor.txt"),
            "theme Navy\ntext_scale 1.5\nzoom 2\ncurve_drag absolute\nlow_latency off\n"
            "audio_channels 3-4\nsnap 0\nwho_knows 42\n");
  // Once the view lines are written from the App's state it goes.
  EditorViewPrefs v;
  v.snap = false;
  app::PendingLines pending;
  const std::string lines = app::editor_view_lines(v);
  // The first call sees new text and starts the wait; the second, a full second later with the
  // same text, writes it. Calling once would write nothing.
  app::sync_editor_lines(txt, pending, lines, 10.0);
  EXPECT_TRUE(app::sync_editor_lines(txt, pending, lines, 11.0).wrote);
  EXPECT_EQ(read_file(dir / "editor.txt").find("who_knows"), std::string::npos);
  EXPECT_NE(read_file(dir / "editor.txt").find("snap 0\n"), std::string::npos);
}

// One line that is not UTF-8 text (a folder's name, say) is skipped; the others apply.
TEST_F(PrefsTest, ALineThatIsNotUtf8IsSkippedAndTheRestApplies) {
  Env env;
  ::setenv("XDG_CONFIG_HOME", env.base().c_str(), 1);
  fs::create_directories(env.base() / "morvane");
  write_file(env.base() / "morvane" / "editor.txt", "zoom 2\nrecent_dir /m\xff\nsnap 0\ntheme Navy\n");
  EXPECT_TRUE(app::read_editor_prefs(txt));
  EXPECT_EQ(txt.prefs.zoom, 2.0f);
  EXPECT_EQ(txt.prefs.theme, 1);
  // The refused folder line is missing here too, so it is not carried along as an unknown line
  // would be.
  EXPECT_EQ(txt.lines, "snap 0\n");
}

// What stands where editor.txt should be and is no file is not read: the defaults stay, and it
// stays where it is (it holds no settings to keep).
TEST_F(PrefsTest, AFolderAFifoOrADeviceInTheFilesPlaceReadsAsNoFile) {
  for (morvane_testing::NotAFile k : morvane_testing::kNotFiles) {
    SCOPED_TRACE(morvane_testing::not_a_file_name(k));
    // Made anew for each kind, so what the last round left in the file's place is gone before the
    // next is created.
    Env env;
    ::setenv("XDG_CONFIG_HOME", env.base().c_str(), 1);
    const fs::path dir = env.base() / "morvane";
    fs::create_directories(dir);
    ASSERT_TRUE(morvane_testing::make_not_a_file(dir / "editor.txt", k));
    // symlink_status looks at the entry itself and does not follow a link, so the later comparison
    // notices if the entry was replaced.
    const fs::file_type made = fs::symlink_status(dir / "editor.txt").type();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(app::read_editor_prefs(txt));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "editor.txt: " + morvane_testing::not_a_file_reason(k) + "; the defaults stay\n");
    EXPECT_EQ(txt.prefs.zoom, 1.0f);
    EXPECT_EQ(txt.lines, "");
    EXPECT_EQ(fs::symlink_status(dir / "editor.txt").type(), made) << "left in its place";
    // Unlike a file that is too large, what stands here must not be moved to the .bad name.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "editor.txt.bad")));
  }
}

// An editor.txt that cannot be read (here past the size cap: a sparse file, no time spent writing
// it) is set aside under a name no earlier one holds: a second one keeps the first
// editor.txt.bad and becomes editor.txt.bad.2, and the message names the name it took.
TEST_F(PrefsTest, AnUnreadableFileIsSetAsideWithoutReplacingAnEarlierOne) {
  Env env;
  ::setenv("XDG_CONFIG_HOME", env.base().c_str(), 1);
  const fs::path dir = env.base() / "morvane";
  fs::create_directories(dir);
  // 80 shifted left by 20 bits is 80 MB (83886080 bytes), above the cap of 64 MB.
  const std::uintmax_t size = std::uintmax_t{80} << 20;
  // The two files begin with different text, so the checks after the loop can tell which of them
  // went under which name.
  const std::pair<const char*, const char*> runs[] = {{"theme Navy\n", "editor.txt.bad"},
                                                      {"zoom 2\n", "editor.txt.bad.2"}};
  for (const auto& [head, aside] : runs) {
    SCOPED_TRACE(aside);
    write_file(dir / "editor.txt", head);
    // Growing the file keeps its first bytes and fills the rest with zeros, so the text written
    // above stays at the start.
    fs::resize_file(dir / "editor.txt", size);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(app::read_editor_prefs(txt));
    EXPECT_EQ(
        ::testing::internal::GetCapturedStderr(),
        std::string("editor.txt: it is larger than 64 MB, more than a settings file holds; the defaults "
                    "stay, the file is kept as ") +
            aside + "\n");
    // The file was moved and not copied, so the name is free for the next round's write.
    EXPECT_FALSE(fs::exists(dir / "editor.txt"));
  }
  // Checked after both rounds, because only then would a second move that replaced the first file
  // show.
  for (const auto& [head, aside] : runs) {
    SCOPED_TRACE(aside);
    ASSERT_TRUE(fs::exists(dir / aside));
    EXPECT_EQ(fs::file_size(dir / aside), size);
    // Reads back just the opening bytes, enough to tell the two files apart without loading 80 MB
    // each.
    std::ifstream in(dir / aside, std::ios::binary);
    std::string start(std::string_view(head).size(), '\0');
    in.read(start.data(), std::streamsize(start.size()));
    EXPECT_EQ(start, head) << "the file that went aside under this name";
  }
  EXPECT_FALSE(fs::exists(dir / "editor.txt.bad.3"));
}

// A name of random bytes: letters, blanks at either end, UTF-8 and bytes that are no UTF-8, now
// and then a line break.
std::string random_setting_name(std::mt19937& rng) {
  static const std::vector<std::string> parts = {"a", "Out", " ", "  ", "/", "\t", "\xc3\xa9", "\xe2\x82\xac",
                                                 "\xff", "\xc3", "\n", "\r", "(USB)", "0"};
  std::string s;
  // Joins 0 to 5 parts, so empty names and names of blanks alone come up as well.
  for (unsigned i = rng() % 6; i > 0; --i) s += parts[rng() % parts.size()];
  return s;
}

// Whether editor.txt can hold the name: one line of UTF-8 text with more than blanks in it.
bool holds(const std::string& name) {
  // The length 3 is needed for the NUL to count as one of the characters searched for; without it
  // the set would end before the NUL.
  return name.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos && ui_text::valid_utf8(name) &&
         name.find_first_not_of(" \t") != std::string::npos;
}

// Random settings, names of every kind among them, written to editor.txt and read at the next
// start: every setting comes back as it was (a name with its blanks), a name the file cannot
// hold comes back as none, and every line written is one the reader takes.
TEST_F(PrefsTest, RandomSettingsComeBackFromTheFileAsTheyWere) {
  Env env;
  ::setenv("XDG_CONFIG_HOME", env.base().c_str(), 1);
  const fs::path file = env.base() / "morvane" / "editor.txt";
  // A fixed seed gives the same generator numbers on each run, so a failing round can be repeated.
  std::mt19937 rng(61);
  auto flip = [&] { return rng() % 2 == 1; };
  auto real = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  auto name = [&] { return flip() ? std::optional<std::string>(random_setting_name(rng)) : std::nullopt; };
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(round);
    EditorPrefs p;
    p.theme = int(rng() % deckwork::THEMES.size());
    p.text_scale = real(1, 2), p.zoom = real(0.5f, 3);
    p.curve_relative = flip(), p.low_latency = flip(), p.interface_driver = flip();
    p.audio_output = name(), p.audio_interface = name();
    if (flip()) p.audio_channels = uint16_t(1 + rng() % 64);
    EditorViewPrefs v;
    v.load_dir = name(), v.save_dir = name();
    for (unsigned i = rng() % 9; i > 0; --i) v.recent_dirs.push_back(random_setting_name(rng));
    for (size_t slot = 0; slot < 10; ++slot) {
      // About half the slots get a layout, but each gets a name, so names without a stored page
      // are covered too.
      if (flip()) v.pages[slot] = "layout " + std::to_string(slot);
      v.page_names[slot] = random_setting_name(rng);
    }
    app::EditorTxt out;
    app::install_prefs(out, p);
    // Taken from what was installed and before the reset, so it is the state the next start has to
    // bring back.
    EditorPrefs want = app::current_prefs(out);
    out.lines = app::editor_view_lines(v);
    ASSERT_TRUE(app::save_editor_prefs(out));
    const std::string text = read_file(file);
    for (std::string_view line : ui_text_lines(text)) ASSERT_TRUE(app::split_editor_line(line)) << line;
    // The next start, from other settings.
    reset();
    // A new object, read after the defaults were put back, so a value can match only if it came
    // from the file.
    app::EditorTxt in;
    ASSERT_TRUE(app::read_editor_prefs(in));
    // Device names the file cannot hold are expected to come back unset. The other settings must
    // match exactly, the random floats included.
    for (std::optional<std::string>* n : {&want.audio_output, &want.audio_interface})
      if (*n && !holds(**n)) n->reset();
    EXPECT_EQ(app::current_prefs(in), want) << text;
    EXPECT_EQ(in.lines, out.lines) << "the view lines as written";
    std::vector<std::string> recent;
    for (const app::EditorLine& l : app::editor_lines_of(in.lines)) {
      if (l.key == "load_dir") {
        // Compared just when the line is there. A folder that was not written leaves no line, and
        // then nothing is checked here.
        EXPECT_EQ(l.value, v.load_dir.value_or(""));
      } else if (l.key == "save_dir") {
        EXPECT_EQ(l.value, v.save_dir.value_or(""));
      } else if (l.key == "recent_dir") {
        recent.push_back(l.value);
      }
    }
    // This rule is looser than the one in `holds`: an empty folder name or one of blanks alone is
    // still written and read back, while such a device name counts as none.
    std::erase_if(v.recent_dirs, [](const std::string& n) {
      return n.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos || !ui_text::valid_utf8(n);
    });
    EXPECT_EQ(recent, v.recent_dirs) << "every folder the file can hold, blanks kept";
  }
}

TEST_F(PrefsTest, ViewChangesAreWrittenOnceTheyStandStillForASecond) {
  Env env;
  ::setenv("XDG_CONFIG_HOME", env.base().c_str(), 1);
  const fs::path file = env.base() / "morvane" / "editor.txt";
  app::PendingLines pending;
  // A drag: the text changes every frame, nothing is written.
  for (int i = 0; i < 30; ++i) {
    // Thirty frames at 60 per second, each with a new width. Each change starts the one-second
    // wait again, so the asked repaint stays at 1.0 and nothing is written.
    const auto r = app::sync_editor_lines(txt, pending, "scope_w " + std::to_string(300 + i) + "\n", i / 60.0);
    EXPECT_FALSE(r.wrote);
    EXPECT_EQ(r.repaint_after, 1.0);
  }
  EXPECT_FALSE(fs::exists(file));
  // The time of the last change, at i = 29. The wait is measured from here and not from the start
  // of the drag.
  const double last = 29 / 60.0;
  auto r = app::sync_editor_lines(txt, pending, "scope_w 329\n", last + 0.5);
  EXPECT_FALSE(r.wrote);
  ASSERT_TRUE(r.repaint_after);
  // Half of the second has passed, so half is left. The times are floating-point differences,
  // hence the small tolerance.
  EXPECT_NEAR(*r.repaint_after, 0.5, 1e-9);
  r = app::sync_editor_lines(txt, pending, "scope_w 329\n", last + 1.5);
  EXPECT_TRUE(r.wrote);
  EXPECT_NE(read_file(file).find("scope_w 329\n"), std::string::npos);
  EXPECT_EQ(txt.lines, "scope_w 329\n");
  // Standing still as written: nothing pending, nothing written.
  r = app::sync_editor_lines(txt, pending, "scope_w 329\n", last + 5);
  EXPECT_FALSE(r.wrote);
  EXPECT_FALSE(r.repaint_after);
  EXPECT_FALSE(pending.text);
}

TEST(PageNameLines, OnlyStoredNamedPagesInTheRangeWithTheirKeyDigits) {
  std::array<std::optional<std::string>, 10> pages{};
  std::array<std::string, 10> names{};
  EXPECT_EQ(app::page_name_lines(pages, names, 0, 10), "");
  pages[0] = "view=daw";
  names[0] = "Mix";
  pages[9] = "view=daw";
  names[9] = "Last page";
  // Has a name but no stored layout, the opposite of slot 5 below; neither gets a line.
  names[4] = "Named but empty";
  pages[5] = "view=tracker";  // stored without a name
  EXPECT_EQ(app::page_name_lines(pages, names, 0, 10), "pagename 1 Mix\npagename 0 Last page\n");
  // The range leaves out its end, so 1 to 9 covers slots 1 to 8. The two pages with both a layout
  // and a name, slots 0 and 9, fall outside it.
  EXPECT_EQ(app::page_name_lines(pages, names, 1, 9), "");
}

TEST(VoiceListText, TheSetBitsAsNumbersFromOne) {
  struct Case {
    uint8_t mask;
    // `first` and `end` count from 0 and `end` is left out, while the text counts from 1: mask
    // 0b111 from 1 to 3 gives " 2 3". Past eight voices the mask repeats, so index 8 reads bit 0
    // again and prints 9.
    int32_t first, end;
    const char* text;
  } cases[] = {
      {0b000, 0, 3, ""},
      {0b101, 0, 3, " 1 3"},
      {0b111, 0, 3, " 1 2 3"},
      {0b111, 1, 3, " 2 3"},
      {0b001, 0, 10, " 1 9"},  // bit n mod 8
  };
  // The cast makes a failure print the mask as a number; a uint8_t would be streamed as a
  // character.
  for (const Case& c : cases) EXPECT_EQ(app::voice_list_text(c.mask, c.first, c.end), c.text) << int(c.mask);
}

}  // namespace
