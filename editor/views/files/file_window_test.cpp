// The file window on real parts: real folders and files in a temporary folder, the real readers
// on their threads, the store's song summary and file-preview player, the importers' probe of
// the shared fixture songs, and the window driven frame by frame through the toolkit's input
// queue, judged by what it paints and what it hands back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "sidcore/base/fixtures.h"
#include "sidcore/base/not_files_testing.h"
#include "sidcore/engine/callback.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "views/files/file_window_testing.h"

#include <imgui_internal.h>

namespace fs = std::filesystem;
using browser::FileOutcome;
using browser::FileWindow;
using files_testing::Driver;
using files_testing::eventually;

namespace {

constexpr double kFrameSeconds = 19'656 / 985'248.6111111111;

class FilesWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    lib::reset_store();
    lib::reset_engine_side();
    lib::install_image_backend();
    lib::mark_ui_thread();
    engine::OUTPUT_STATE.output_rate = 48'000;
    engine::CALLBACK_REQUESTS.file_preview = 0;
    const char* tmp = std::getenv("TMPDIR");
    dir = fs::path(tmp && *tmp ? tmp : "/tmp") /
          ("morvane_files_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    lib::stop_file_preview();
    EXPECT_TRUE(eventually([] { return lib::file_preview_threads() == 0; }));
    EXPECT_TRUE(eventually([] { return browser::readers_running().load() == 0; }));
    engine::CALLBACK_REQUESTS.file_preview = 0;
    int16_t s = 0;
    while (engine::FILE_PREVIEW_QUEUE.pop(s)) {
    }
    lib::reset_file_preview();
    lib::set_image_backend(nullptr);
    lib::reset_engine_side();
    lib::reset_store();
    std::error_code ec;
    fs::permissions(dir / "locked", fs::perms::owner_all, ec);
    fs::remove_all(dir, ec);
  }
  fs::path write(const fs::path& rel, const std::string& bytes) {
    const fs::path p = dir / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // A song with notes on voice 1 and one speed for every tick, written by the project writer.
  static Song tune() {
    Song s = lib::default_song();
    for (std::size_t i = 0; i + STEP_BYTES <= s.pool[0].size(); i += 4 * STEP_BYTES) {
      s.pool[0][i] = 48;
      s.pool[0][i + 2] = 0;
    }
    s.export_.title = "Night Drive";
    s.export_.author = "A. Composer";
    s.export_.released = "2026";
    s.params.speed = 6;
    s.params.swing = 0;
    s.params.multispeed = 1;
    s.params.multispeed_mode = 0;
    s.speeds.clear();
    return s;
  }
  fs::path song_file(const fs::path& rel, const Song& s) {
    const fs::path p = dir / rel;
    fs::create_directories(p.parent_path());
    auto ok = lib::write_via_tmp(p, lib::song_json(s, std::nullopt, std::nullopt));
    EXPECT_TRUE(ok) << ok.error();
    return p;
  }
  static FileWindow window(browser::FileRequest r, const fs::path& start) {
    r.start_folder = start;
    return FileWindow::open(std::move(r), {}, std::nullopt, {});
  }
  // Ctrl+L, the folder typed over the path shown, Enter.
  static void type_path(Driver& d, const std::string& path) {
    d.key(SDL_SCANCODE_L, SDLK_l, KMOD_LCTRL);
    d.frame();
    d.key(SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL);
    d.type(path);
    d.frame();
    d.key(SDL_SCANCODE_RETURN, SDLK_RETURN);
  }
  fs::path dir;
};

std::string gt_text(const std::string& bytes, size_t at) {
  std::string s = bytes.substr(at, 32);
  return s.substr(0, s.find('\0'));
}

// ---- The roads a user takes ------------------------------------------------------------------

TEST_F(FilesWindow, ATypedFolderListsItsSongAndThePreviewShowsAndPlaysIt) {
  const Song s = tune();
  const fs::path song = song_file("songs/night.morvane", s);
  write("songs/notes.txt", "not a song");
  fs::create_directories(dir / "elsewhere");
  Driver d(window(browser::open_song_request(), dir / "elsewhere"));
  d.settle();
  type_path(d, (dir / "songs").string());
  d.settle();
  EXPECT_TRUE(browser::same_path(d.w.folder, dir / "songs"));
  ASSERT_TRUE(d.shows("night.morvane")) << d.texts();
  // The open request shows Morvane songs only.
  EXPECT_FALSE(d.shows("notes.txt"));

  ASSERT_TRUE(d.click("night.morvane"));
  d.settle();
  EXPECT_TRUE(d.shows("Night Drive")) << d.texts();
  EXPECT_TRUE(d.shows("A. Composer"));
  EXPECT_TRUE(d.shows("2026"));
  // 4 ticks a beat of 6 frames each; the length is the song's ticks at 6 frames a tick.
  const double seconds = s.end_tick() * 6 * kFrameSeconds;
  const long whole = std::lround(seconds);
  char length[64];
  std::snprintf(length, sizeof length, "%ld:%02ld at %.1f BPM", whole / 60, whole % 60,
                60.0 / (24 * kFrameSeconds));
  EXPECT_TRUE(d.shows(length)) << "want " << length << "; painted " << d.texts();
  const size_t n = s.names.size();
  EXPECT_TRUE(d.shows(std::to_string(n) + (n == 1 ? " instrument" : " instruments"))) << d.texts();
  EXPECT_TRUE(d.shows("Load instruments from this song..."));

  // Play: the store's preview player plays this file on its own thread, into the engine's ring.
  ASSERT_TRUE(d.click("Play"));
  const lib::FilePreviewState st = lib::file_preview_state();
  ASSERT_TRUE(st.path);
  EXPECT_TRUE(browser::same_path(fs::path(*st.path), song));
  EXPECT_TRUE(eventually([] { return engine::FILE_PREVIEW_QUEUE.size() > 0; }));
  EXPECT_EQ(engine::CALLBACK_REQUESTS.file_preview.load(), 1);
  d.frame();
  EXPECT_TRUE(d.shows("Stop"));
  ASSERT_TRUE(d.click("Stop"));
  EXPECT_FALSE(lib::file_preview_state().path);
  d.frame();
  EXPECT_TRUE(d.shows("Play"));

  // Open hands back the path; the store's song is untouched by the window.
  ASSERT_TRUE(d.click("Open"));
  EXPECT_EQ(d.out, FileOutcome::picked(song));
}

TEST_F(FilesWindow, AGoatTrackerFixtureIsProbedAndChosen) {
  const fs::path folder = fs::path(MORVANE_FIXTURES) / "goattracker";
  MORVANE_NEED_FIXTURE_PATH(folder / "consultant.sng", "the GoatTracker fixture songs");
  std::ifstream in(folder / "consultant.sng", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(bytes.substr(0, 4), "GTS5");
  Driver d(window(browser::import_song_request(), dir));
  d.settle();
  type_path(d, folder.string());
  d.settle();
  ASSERT_TRUE(d.shows("consultant.sng")) << d.texts();
  EXPECT_TRUE(d.shows("Tracker songs and MIDI files"));
  EXPECT_FALSE(d.shows("sfx_gun.ins"));  // not a kind the import offers
  ASSERT_TRUE(d.click("consultant.sng"));
  d.settle();
  // The GoatTracker header: the song's name, its author, then the number of subtunes.
  EXPECT_TRUE(d.shows(gt_text(bytes, 4))) << d.texts();
  EXPECT_TRUE(d.shows(gt_text(bytes, 36)));
  const int subtunes = static_cast<unsigned char>(bytes[100]);
  EXPECT_TRUE(d.shows(subtunes > 1 ? "A GoatTracker song, " + std::to_string(subtunes) + " subtunes"
                                   : std::string("A GoatTracker song")))
      << d.texts();
  // No player for a song that is not a project.
  EXPECT_FALSE(d.shows("Play"));
  ASSERT_TRUE(d.double_click("consultant.sng"));
  EXPECT_EQ(d.out, FileOutcome::picked(folder / "consultant.sng"));
}

TEST_F(FilesWindow, EveryRefusalGivesItsLineAndChangesNothing) {
  write("files/notes.txt", "plain words");
  write("files/broken.morvane", "{ this is not a project");
  write("files/bad.sng", "GTS9 nothing else");
  write("files/latin.morvane", std::string("\xff\xfe not text"));
  const bool root = ::geteuid() == 0;
  if (!root) {
    fs::create_directories(dir / "locked");
    fs::permissions(dir / "locked", fs::perms::none);
  }
  auto store_song = [] { return lib::with_song([](const Song* s) { return s ? lib::song_json(*s, std::nullopt, std::nullopt) : std::string(); }); };
  const std::string before = store_song();

  Driver d(window(browser::open_song_request(), dir / "files"));
  d.settle();
  // A typed name that does not exist.
  type_path(d, (dir / "nowhere").string());
  d.settle();
  EXPECT_TRUE(d.shows("There is no folder or file " + (dir / "nowhere").string() + ".")) << d.texts();
  // A path through symbolic links that lead to each other is said to be a loop.
  fs::create_symlink(dir / "loop-b", dir / "loop-a");
  fs::create_symlink(dir / "loop-a", dir / "loop-b");
  for (const fs::path& typed : {dir / "loop-a", dir / "loop-a" / "song.morvane"}) {
    type_path(d, typed.string());
    d.settle();
    EXPECT_TRUE(d.shows(typed.string() + ": its symbolic links lead round in a loop to no folder or file.")) << d.texts();
  }
  EXPECT_TRUE(browser::same_path(d.w.folder, dir / "files"));
  EXPECT_TRUE(d.w.back.empty());
  // A folder that cannot be read (one that is gone when no permission stops root).
  const fs::path unreadable = root ? dir / "gone" : dir / "locked";
  d.w.navigate(unreadable);
  d.settle();
  const std::string why = root ? std::strerror(ENOENT) : std::strerror(EACCES);
  EXPECT_TRUE(d.shows("This folder cannot be read: " + why + ".")) << d.texts();
  d.w.go_back();
  d.settle();
  // Files that are not songs, seen through All files.
  ASSERT_TRUE(d.click("All files"));
  d.settle();
  struct Case {
    const char* file;
    std::string line;
  };
  const Case cases[] = {
      {"notes.txt", "Morvane does not look into this kind of file."},
      {"broken.morvane", "Not a song Morvane can open: "},
      {"latin.morvane", "Not a song Morvane can open: the file is not valid UTF-8 text."},
      {"bad.sng", std::string("Not a song Morvane can import: ") + import::kNotImportable + "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(d.click(c.file));
    d.settle();
    // The sentence's lines, in the warning's colour, one after another.
    std::string sentence;
    for (const deckwork::PaintRecord* r : d.log->of(deckwork::PaintRecord::Kind::Text))
      if (r->colour == files_testing::theme().warn) sentence += (sentence.empty() ? "" : " ") + r->text;
    EXPECT_EQ(sentence.rfind(c.line, 0), 0u) << sentence << "\n" << d.texts();
    EXPECT_FALSE(d.shows("Play"));
    EXPECT_EQ(d.out.kind, FileOutcome::Kind::Nothing);
  }
  // A name typed into the name field that names nothing here.
  d.w.name = "absent.morvane";
  d.frame();
  ASSERT_TRUE(d.click("Open"));
  EXPECT_EQ(d.out.kind, FileOutcome::Kind::Nothing);
  EXPECT_TRUE(d.shows("There is no file called absent.morvane here.")) << d.texts();
  EXPECT_FALSE(lib::file_preview_state().path);
  EXPECT_EQ(store_song(), before);
}

// A typed path: a relative one starts from the folder the window shows (not the program's
// working folder), and what is there but no file (a FIFO, a device) is named, never opened.
TEST_F(FilesWindow, TypedPathsStartFromTheShownFolderAndOnlyFilesOpen) {
  write("files/sub/tune.morvane", "{}");
  write("tune.morvane", "{}");  // beside the shown folder: a relative name must not find this one
  ASSERT_TRUE(morvane_testing::make_not_a_file(dir / "files" / "pipe.morvane", morvane_testing::NotAFile::Fifo));
  Driver d(window(browser::open_song_request(), dir / "files"));
  d.settle();
  type_path(d, "sub/tune.morvane");
  d.settle();
  EXPECT_EQ(d.out, FileOutcome::picked(dir / "files" / "sub" / "tune.morvane"));
  d.out = FileOutcome{};
  type_path(d, "sub");
  d.settle();
  EXPECT_TRUE(browser::same_path(d.w.folder, dir / "files" / "sub"));
  d.w.go_back();
  d.settle();
  for (const char* typed : {"pipe.morvane", "/dev/zero"}) {
    type_path(d, typed);
    d.settle();
    EXPECT_EQ(d.out.kind, FileOutcome::Kind::Nothing) << typed;
  }
  EXPECT_EQ(d.w.status, "/dev/zero: it is a device, not a file.");
  type_path(d, "pipe.morvane");
  d.settle();
  EXPECT_EQ(d.w.status, "pipe.morvane: it is a pipe, not a file.");
  // Picked in the list, the FIFO's preview says what it is: the reader never waits on it.
  ASSERT_TRUE(d.click("pipe.morvane")) << d.texts();
  d.settle();
  EXPECT_TRUE(d.shows("It cannot be read: it is a pipe, not a file.")) << d.texts();
}

TEST_F(FilesWindow, HeadingsSortByNameSizeAndModified) {
  const auto at = fs::file_time_type::clock::now();
  struct F {
    const char* name;
    size_t size;
    int age_hours;
  };
  const F files[] = {{"b.morvane", 300, 1}, {"A.morvane", 100, 3}, {"c.morvane", 200, 2}};
  for (const F& f : files) {
    const fs::path p = write(fs::path("s") / f.name, std::string(f.size, 'x'));
    fs::last_write_time(p, at - std::chrono::hours(f.age_hours));
  }
  fs::create_directories(dir / "s" / "zfolder");
  Driver d(window(browser::open_song_request(), dir / "s"));
  d.settle();
  auto order = [&] {
    std::vector<std::pair<float, std::string>> ys;
    for (const char* n : {"A.morvane", "b.morvane", "c.morvane", "zfolder/"}) ys.push_back({d.y_of(n), n});
    std::sort(ys.begin(), ys.end());
    std::string out;
    for (auto& [y, n] : ys) out += n + std::string(" ");
    return out;
  };
  EXPECT_EQ(order(), "zfolder/ A.morvane b.morvane c.morvane ");
  ASSERT_TRUE(d.click("Size"));
  d.frame();
  EXPECT_EQ(order(), "zfolder/ A.morvane c.morvane b.morvane ");
  ASSERT_TRUE(d.click("Size"));
  d.frame();
  EXPECT_EQ(order(), "zfolder/ b.morvane c.morvane A.morvane ");
  ASSERT_TRUE(d.click("Modified"));  // newest first
  d.frame();
  EXPECT_EQ(order(), "zfolder/ b.morvane c.morvane A.morvane ");
  ASSERT_TRUE(d.click("Modified"));
  d.frame();
  EXPECT_EQ(order(), "zfolder/ A.morvane c.morvane b.morvane ");
  EXPECT_EQ(d.w.kept().sort_key, 2);
  EXPECT_FALSE(d.w.kept().sort_desc);
  ASSERT_TRUE(d.click("Name"));
  d.frame();
  EXPECT_EQ(order(), "zfolder/ A.morvane b.morvane c.morvane ");
  EXPECT_TRUE(d.shows("300 B"));
}

TEST_F(FilesWindow, SortRulesHoldFoldersFirstAndTies) {
  FileWindow w;
  const auto t0 = fs::file_time_type::clock::now();
  auto e = [&](std::string n, uint64_t size, std::optional<int> age, bool dir = false) {
    return browser::FileEntry{n, fs::path("/x") / n, size, age ? std::optional(t0 - std::chrono::hours(*age)) : std::nullopt, dir};
  };
  auto names = [&] {
    std::string s;
    for (auto& x : w.entries) s += x.name + " ";
    return s;
  };
  w.entries = {e("b", 5, 1), e("A", 5, 2), e("Dir", 0, 1, true), e("c", 1, std::nullopt), e("Éa", 9, 3), e("ab", 1, 4)};
  struct Case {
    uint8_t key;
    bool desc;
    const char* want;
  };
  const Case cases[] = {
      {0, false, "Dir A ab b c Éa "},  // lower case compared byte by byte: é sorts after ASCII
      {0, true, "Dir Éa c b ab A "},
      {1, false, "Dir ab c A b Éa "},  // equal sizes by name
      {1, true, "Dir Éa b A c ab "},   // folders stay first; ties by name reversed
      {2, false, "Dir c ab Éa A b "},  // no time counts as oldest
      {2, true, "Dir b A Éa ab c "},
  };
  for (const Case& c : cases) {
    w.sort_key = c.key;
    w.sort_desc = c.desc;
    w.sort_entries();
    EXPECT_EQ(names(), c.want) << int(c.key) << " " << c.desc;
  }
}

TEST_F(FilesWindow, NamesThatShareALongStartSortByTheirWholeText) {
  std::vector<browser::FileEntry> e;
  for (const char* n : {"Track number 0001 b", "track number 0001 a", "Track number 0001", "Track number 00010", "Track"})
    e.push_back({n, fs::path("/x") / n, 1, std::nullopt, false});
  std::vector<std::string> lower;
  browser::sort_listing(e, lower, 0, false);
  std::string names;
  for (auto& x : e) names += x.name + "|";
  // Byte by byte in lower case: a prefix first, and " " (0x20) before "0" (0x30).
  EXPECT_EQ(names, "Track|Track number 0001|track number 0001 a|Track number 0001 b|Track number 00010|");
  ASSERT_EQ(lower.size(), e.size());
  EXPECT_EQ(lower[3], "track number 0001 b");
}

TEST_F(FilesWindow, FiltersHiddenFilesAndTheKindSelector) {
  for (const char* n : {"a.sidins", "b.morvane", "c.ins", "d.txt", ".hidden.sidins"}) write(fs::path("k") / n, "x");
  fs::create_directories(dir / "k" / ".cache");
  fs::create_directories(dir / "k" / "sub");
  Driver d(window(browser::load_instruments_request(), dir / "k"));
  d.settle();
  for (const char* n : {"a.sidins", "b.morvane", "c.ins", "sub/"}) EXPECT_TRUE(d.shows(n)) << n << " " << d.texts();
  for (const char* n : {"d.txt", ".hidden.sidins", ".cache/"}) EXPECT_FALSE(d.shows(n)) << n;
  ASSERT_TRUE(d.click("Hidden files"));
  d.frame();
  EXPECT_TRUE(d.shows(".hidden.sidins"));
  EXPECT_TRUE(d.shows(".cache/"));
  EXPECT_FALSE(d.shows("d.txt"));
  ASSERT_TRUE(d.click("All files"));
  d.frame();
  EXPECT_TRUE(d.shows("d.txt"));
  // A folder with nothing of the kind shown says so once its listing is in.
  fs::create_directories(dir / "empty");
  write("empty/x.txt", "x");
  Driver e(window(browser::open_song_request(), dir / "empty"));
  e.frame();
  EXPECT_TRUE(e.shows("Reading...") || !e.w.listing_rx);
  e.settle();
  EXPECT_TRUE(e.shows("Nothing here of the kind shown.")) << e.texts();
  // A one-filter save request offers no selector.
  Driver s(window(browser::save_keys_request(), dir / "empty"));
  s.settle();
  EXPECT_FALSE(s.shows("All files"));
  EXPECT_FALSE(s.shows("Morvane keys"));
}

TEST_F(FilesWindow, PathsCompareComponentByComponent) {
  struct Case {
    const char *a, *b;
    bool same;
  };
  const Case cases[] = {{"/a/b", "/a/b", true},  {"/a/b/", "/a/b", true}, {"/a//b", "/a/b", true},
                        {"/", "/", true},        {"/a", "/", false},      {"/a/b", "/a/bc", false},
                        {"/a/bc", "/a/b", false}, {"a/b", "/a/b", false},  {"/a/./b", "/a/b", false},
                        {"", "", true},          {"/a", "", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(browser::same_path(c.a, c.b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(browser::same_path(c.b, c.a), c.same) << c.b << " " << c.a;
  }
}

TEST_F(FilesWindow, MatchesFilterAndTypeToFindRules) {
  using browser::matches_filter;
  EXPECT_TRUE(matches_filter("/a/tune.SNG", {"sng"}));
  EXPECT_TRUE(matches_filter("/a/x.tar.morvane", {"morvane"}));
  EXPECT_FALSE(matches_filter("/a/.morvane", {"morvane"}));  // a leading dot is no extension
  EXPECT_FALSE(matches_filter("/a/morvane", {"morvane"}));
  EXPECT_FALSE(matches_filter("/a/x.morvane.txt", {"morvane"}));
  FileWindow w;
  for (const char* n : {"Cab", "abc", "xAbx"}) w.entries.push_back({n, fs::path("/") / n, 0, std::nullopt, false});
  const std::vector<size_t> all = {0, 1, 2};
  EXPECT_EQ(w.find_matches(all, "ab"), std::vector<size_t>({1}));
  EXPECT_EQ(w.find_matches(all, "AB"), std::vector<size_t>({1}));
  EXPECT_EQ(w.find_matches({0, 2}, "b"), std::vector<size_t>({0, 1}));
  EXPECT_TRUE(w.find_matches(all, "").empty());
  EXPECT_TRUE(w.find_matches(all, "q").empty());
}

TEST_F(FilesWindow, KeysMoveFindAndEscape) {
  for (const char* n : {"alpha.morvane", "beta.morvane", "gamma.morvane"}) song_file(fs::path("keys") / n, tune());
  fs::create_directories(dir / "keys" / "inner");
  Driver d(window(browser::open_song_request(), dir / "keys"));
  d.settle();
  d.key(SDL_SCANCODE_DOWN, SDLK_DOWN);
  ASSERT_TRUE(d.w.selected);
  EXPECT_EQ(d.w.selected->filename(), "inner");
  d.key(SDL_SCANCODE_END, SDLK_END);
  EXPECT_EQ(d.w.selected->filename(), "gamma.morvane");
  EXPECT_EQ(d.w.name, "gamma.morvane");
  d.key(SDL_SCANCODE_HOME, SDLK_HOME);
  EXPECT_EQ(d.w.selected->filename(), "inner");
  // Typing with nothing focused opens the search, selects the first name that starts with it.
  d.type("b");
  d.frame();
  ASSERT_TRUE(d.w.search);
  EXPECT_EQ(*d.w.search, "b");
  EXPECT_EQ(d.w.selected->filename(), "beta.morvane");
  d.frame();
  d.frame();
  // Escape closes the search; a second Escape cancels the window.
  d.key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  EXPECT_FALSE(d.w.search);
  EXPECT_EQ(d.out.kind, FileOutcome::Kind::Nothing);
  d.frame();
  d.key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  EXPECT_EQ(d.out, FileOutcome::cancelled());
}

TEST_F(FilesWindow, UpAndDownInTheSearchBoxStepThroughItsMatches) {
  for (const char* n : {"ta1.morvane", "tb.morvane", "ta2.morvane", "ta3.morvane"}) song_file(fs::path("m") / n, tune());
  Driver d(window(browser::open_song_request(), dir / "m"));
  d.settle();
  d.type("t");
  d.frame();
  d.frame();
  d.type("a");  // now typed into the search box, which has the keyboard focus
  d.frame();
  ASSERT_TRUE(d.w.search);
  EXPECT_EQ(*d.w.search, "ta");
  EXPECT_EQ(d.w.selected->filename(), "ta1.morvane");
  d.key(SDL_SCANCODE_DOWN, SDLK_DOWN);
  EXPECT_EQ(d.w.selected->filename(), "ta2.morvane");
  d.key(SDL_SCANCODE_DOWN, SDLK_DOWN);
  d.key(SDL_SCANCODE_DOWN, SDLK_DOWN);  // no match after the last: no move
  EXPECT_EQ(d.w.selected->filename(), "ta3.morvane");
  d.key(SDL_SCANCODE_UP, SDLK_UP);
  EXPECT_EQ(d.w.selected->filename(), "ta2.morvane");
  EXPECT_EQ(d.w.search, "ta");
  d.key(SDL_SCANCODE_RETURN, SDLK_RETURN);  // activates the selection: the song is picked
  EXPECT_EQ(d.out, FileOutcome::picked(dir / "m" / "ta2.morvane"));
}

TEST_F(FilesWindow, TheSearchClosesAfterFiveSeconds) {
  song_file("s/alpha.morvane", tune());
  Driver d(window(browser::open_song_request(), dir / "s"));
  d.settle();
  d.type("al");
  d.frame();
  ASSERT_TRUE(d.w.search);
  d.now += 4.9;
  d.frame();
  EXPECT_TRUE(d.w.search);
  d.now += 0.2;
  d.frame();
  EXPECT_FALSE(d.w.search);
}

TEST_F(FilesWindow, EnterOnAFolderGoesInAndBackspaceComesOut) {
  fs::create_directories(dir / "top" / "inner");
  song_file("top/inner/x.morvane", tune());
  Driver d(window(browser::open_song_request(), dir / "top"));
  d.settle();
  d.key(SDL_SCANCODE_DOWN, SDLK_DOWN);
  d.key(SDL_SCANCODE_RETURN, SDLK_RETURN);
  d.settle();
  EXPECT_TRUE(browser::same_path(d.w.folder, dir / "top" / "inner"));
  EXPECT_TRUE(d.shows("x.morvane"));
  d.key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
  d.settle();
  EXPECT_TRUE(browser::same_path(d.w.folder, dir / "top"));
  ASSERT_TRUE(d.w.selected);
  EXPECT_TRUE(browser::same_path(*d.w.selected, dir / "top" / "inner"));  // the list lands on it
  d.key(SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LALT);
  d.settle();
  EXPECT_TRUE(browser::same_path(d.w.folder, dir / "top" / "inner"));
  d.key(SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_LALT);
  d.settle();
  EXPECT_TRUE(browser::same_path(d.w.folder, dir / "top"));
}

// A folder typed with separators at its end is the same folder: the Up arrow is there to click
// and takes the window to the folder above, landing on the one it came out of.
TEST_F(FilesWindow, AFolderTypedWithATrailingSlashCanGoUp) {
  fs::create_directories(dir / "top" / "inner");
  for (const std::string tail : {"/", "//"}) {
    Driver d(window(browser::open_song_request(), dir));
    d.settle();
    type_path(d, (dir / "top" / "inner").string() + tail);
    d.settle();
    ASSERT_TRUE(browser::same_path(d.w.folder, dir / "top" / "inner")) << tail;
    // The Up arrow is the last of the three arrows left of the path's crumbs; greyed while it
    // cannot be clicked.
    const deckwork::PaintRecord* root = d.text("/");
    ASSERT_NE(root, nullptr) << d.texts();
    const float y = (root->a.y + root->b.y) * 0.5f;
    const deckwork::PaintRecord* arrow = nullptr;
    for (const deckwork::PaintRecord* r : d.log->of(deckwork::PaintRecord::Kind::Polyline))
      if (r->a.y < y + 10 && r->b.y > y - 10 && r->b.x <= root->a.x && (!arrow || r->a.x > arrow->a.x))
        arrow = r;
    ASSERT_NE(arrow, nullptr) << tail;
    EXPECT_EQ(arrow->colour.to_imgui() >> IM_COL32_A_SHIFT, 0xFFu) << tail << ": the Up arrow is greyed";
    d.click_at(ImVec2((arrow->a.x + arrow->b.x) * 0.5f, (arrow->a.y + arrow->b.y) * 0.5f));
    d.settle();
    EXPECT_TRUE(browser::same_path(d.w.folder, dir / "top")) << tail << " " << d.w.folder;
    ASSERT_TRUE(d.w.selected) << tail;
    EXPECT_TRUE(browser::same_path(*d.w.selected, dir / "top" / "inner")) << tail;
  }
  struct Case {
    const char* path;
    const char* parent;  // empty: none
  };
  const Case cases[] = {{"/a/b/", "/a"}, {"/a/b//", "/a"}, {"/a/b", "/a"}, {"/a/", "/"},
                        {"/", ""},       {"//", ""},       {"a", ""},      {"a/b/", "a"}};
  for (const Case& c : cases) {
    const std::optional<fs::path> got = browser::parent_folder(c.path);
    if (!*c.parent) {
      EXPECT_FALSE(got) << c.path << " gave " << got.value_or("");
    } else {
      ASSERT_TRUE(got) << c.path;
      EXPECT_EQ(got->native(), c.parent) << c.path;
    }
  }
}

TEST_F(FilesWindow, FolderHistory) {
  for (const char* f : {"a", "b", "c"}) fs::create_directories(dir / f);
  FileWindow w = window(browser::open_song_request(), dir / "a");
  w.navigate(dir / "a");  // the folder shown: nothing happens
  EXPECT_TRUE(w.back.empty());
  w.navigate(dir / "b");
  w.navigate(dir / "c");
  w.go_back();
  EXPECT_TRUE(browser::same_path(w.folder, dir / "b"));
  ASSERT_EQ(w.forward.size(), 1u);
  w.go_forward();
  EXPECT_TRUE(browser::same_path(w.folder, dir / "c"));
  EXPECT_EQ(w.back.size(), 2u);
  w.go_back();
  w.navigate(dir / "a");
  EXPECT_TRUE(w.forward.empty());
}

TEST_F(FilesWindow, SavingAddsTheKindsExtensionAndAsksBeforeReplacing) {
  fs::create_directories(dir / "out");
  Driver d(window(browser::save_song_request(std::nullopt), dir / "out"));
  d.settle();
  EXPECT_EQ(d.w.name, "untitled.morvane");
  EXPECT_TRUE(d.shows("Save as"));
  struct Case {
    const char* typed;
    const char* written;
  };
  for (const Case& c : {Case{"song", "song.morvane"}, Case{"song.txt", "song.txt.morvane"}, Case{"song.MORVANE", "song.MORVANE"}}) {
    d.w.name = c.typed;
    const auto p = d.w.accept_name();
    ASSERT_TRUE(p) << c.typed;
    EXPECT_EQ(*p, dir / "out" / c.written);
  }
  write("out/kept.morvane", "old");
  // The name field has the keyboard focus from the first frame: the name is typed over.
  d.key(SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL);
  d.type("kept");
  d.frame();
  EXPECT_EQ(d.w.name, "kept");
  ASSERT_TRUE(d.click("Save"));
  EXPECT_EQ(d.out.kind, FileOutcome::Kind::Nothing);
  EXPECT_TRUE(d.shows("kept.morvane is there already. Replace it?")) << d.texts();
  ASSERT_TRUE(d.click("Keep it"));
  EXPECT_FALSE(d.w.replace_path);
  ASSERT_TRUE(d.click("Save"));
  ASSERT_TRUE(d.click("Replace"));
  EXPECT_EQ(d.out, FileOutcome::picked(dir / "out" / "kept.morvane"));
  d.w.name = "nofolder/x";
  EXPECT_FALSE(d.w.accept_name());
  EXPECT_EQ(d.w.status, "There is no folder for nofolder/x.");
}

// The toolkit keeps the caret and scroll of the last edited text field by its id, and every file
// window's name field has the same id: a long path typed into one window's narrow field must not
// leave the next window's name scrolled out of its field.
TEST_F(FilesWindow, ANewWindowsNameFieldShowsItsNameFromTheFirstFrame) {
  fs::create_directories(dir / "in");
  Driver d(window(browser::import_song_request(), dir / "in"));
  d.settle();
  // The bottom row's label (the list's column head reads "Name" too).
  const deckwork::PaintRecord* label = nullptr;
  for (const deckwork::PaintRecord* r : d.log->of(deckwork::PaintRecord::Kind::Text))
    if (r->text == "Name" && (!label || r->a.y > label->a.y)) label = r;
  ASSERT_TRUE(label) << d.texts();
  d.click_at(ImVec2(label->b.x + 40, (label->a.y + label->b.y) * 0.5f));
  const std::string typed = (dir / "in" / "a-long-folder-name" / "and-a-long-song-name.sng").string();
  d.type(typed);
  d.frame();
  ASSERT_EQ(d.w.name, typed);
  ImGuiContext& g = *d.h.ui().context();
  ASSERT_GT(g.InputTextState.ScrollX, 0.0f) << "the long name scrolls the narrow field";
  d.key(SDL_SCANCODE_RETURN, SDLK_RETURN);
  d.frame();
  d.key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  ASSERT_EQ(d.out, FileOutcome::cancelled());

  d.out = {};
  d.w = window(browser::save_song_request(std::nullopt), dir / "in");
  d.frame();
  d.frame();
  EXPECT_NE(g.ActiveId, 0u);
  EXPECT_EQ(g.InputTextState.ID, g.ActiveId) << "the name field has the keyboard";
  EXPECT_EQ(g.InputTextState.ScrollX, 0.0f) << "untitled.morvane stands at the field's start, in sight";
  d.type("tune");
  d.frame();
  EXPECT_EQ(d.w.name, "tune") << "typing replaces the name shown";
}

// A refused save gives the name field the keyboard back, so the name is mended where it stands
// (not typed into the list's type-to-find); the refusal's line goes as soon as the name changes,
// by typing or by picking a file.
TEST_F(FilesWindow, ARefusedSaveKeepsTheNameFieldAndItsLineGoesWithTheName) {
  write("out/consultant.morvane", "old");
  Driver d(window(browser::save_song_request(std::nullopt), dir / "out"));
  d.settle();
  d.type("nowhere/x");
  d.frame();
  ASSERT_EQ(d.w.name, "nowhere/x");
  d.key(SDL_SCANCODE_RETURN, SDLK_RETURN);
  EXPECT_TRUE(d.shows("There is no folder for nowhere/x.")) << d.texts();
  d.type(".y");
  d.frame();
  d.frame();
  EXPECT_FALSE(d.w.search) << "the typing went to the list";
  EXPECT_EQ(d.w.name, "nowhere/x.y");
  EXPECT_FALSE(d.shows("There is no folder for nowhere/x.")) << d.texts();
  // Typed while the field has it again: at the end of the name.
  d.type("z");
  d.frame();
  EXPECT_EQ(d.w.name, "nowhere/x.yz");
  d.key(SDL_SCANCODE_RETURN, SDLK_RETURN);
  EXPECT_TRUE(d.shows("There is no folder for nowhere/x.yz.")) << d.texts();
  EXPECT_EQ(d.out.kind, FileOutcome::Kind::Nothing);
  // A file picked from the list names it: the line goes, and after "Keep it" it stays gone.
  ASSERT_TRUE(d.click("consultant.morvane"));
  EXPECT_EQ(d.w.name, "consultant.morvane");
  EXPECT_FALSE(d.shows("There is no folder for nowhere/x.yz.")) << d.texts();
  ASSERT_TRUE(d.click("Save"));
  EXPECT_TRUE(d.shows("consultant.morvane is there already. Replace it?")) << d.texts();
  ASSERT_TRUE(d.click("Keep it"));
  EXPECT_FALSE(d.shows("There is no folder for nowhere/x.yz.")) << d.texts();
  EXPECT_EQ(d.out.kind, FileOutcome::Kind::Nothing);
}

// The search box takes the keyboard a frame after the first letter opens it: letters typed in
// that frame join the search instead of starting it over.
TEST_F(FilesWindow, QuickTypingLandsWholeInTheSearch) {
  for (const char* n : {"on.morvane", "consultant.morvane"}) song_file(fs::path("q") / n, tune());
  Driver d(window(browser::open_song_request(), dir / "q"));
  d.settle();
  for (const char* letter : {"c", "o", "n"}) {
    d.type(letter);
    d.frame();
  }
  d.frame();
  ASSERT_TRUE(d.w.search);
  EXPECT_EQ(*d.w.search, "con");
  ASSERT_TRUE(d.w.selected);
  EXPECT_EQ(d.w.selected->filename(), "consultant.morvane");
}

TEST_F(FilesWindow, ADroppedPathIsTakenByKind) {
  write("d/tune.morvane", "x");
  write("d/notes.txt", "x");
  FileWindow open = window(browser::open_song_request(), dir);
  EXPECT_TRUE(open.offer_path(dir / "d" / "tune.morvane"));
  EXPECT_FALSE(open.offer_path(dir / "d" / "notes.txt"));
  Driver d(std::move(open));
  d.frame();
  EXPECT_EQ(d.out, FileOutcome::picked(dir / "d" / "tune.morvane"));
  FileWindow save = window(browser::save_song_request(std::nullopt), dir);
  EXPECT_FALSE(save.offer_path(dir / "d" / "tune.morvane"));
  EXPECT_TRUE(save.offer_path(dir / "d"));
  EXPECT_TRUE(browser::same_path(save.folder, dir / "d"));
}

TEST_F(FilesWindow, SelectingAnotherSongSwitchesThePlayerAndAFolderStopsIt) {
  const fs::path one = song_file("p/one.morvane", tune());
  const fs::path two = song_file("p/two.morvane", tune());
  fs::create_directories(dir / "p" / "sub");
  Driver d(window(browser::open_song_request(), dir / "p"));
  d.settle();
  lib::start_file_preview({one.string(), 0});
  ASSERT_TRUE(d.click("two.morvane"));
  auto st = lib::file_preview_state();
  ASSERT_TRUE(st.path);
  EXPECT_EQ(*st.path, two.string());
  ASSERT_TRUE(d.click("sub/"));
  EXPECT_FALSE(lib::file_preview_state().path);
}

TEST_F(FilesWindow, ANewFolderIsMadeTrimmedAndEntered) {
  fs::create_directories(dir / "n" / "taken");
  Driver d(window(browser::open_song_request(), dir / "n"));
  d.settle();
  d.w.new_folder = std::string();
  d.frame();
  d.frame();
  d.type("  fresh  ");
  d.frame();
  d.key(SDL_SCANCODE_RETURN, SDLK_RETURN);
  d.settle();
  EXPECT_TRUE(fs::is_directory(dir / "n" / "fresh"));
  EXPECT_TRUE(browser::same_path(d.w.folder, dir / "n" / "fresh"));
  EXPECT_TRUE(d.shows("Nothing here of the kind shown.")) << d.texts();
  d.w.go_back();
  d.settle();
  d.w.new_folder = std::string();
  d.frame();
  d.frame();
  d.type("taken");
  d.frame();
  d.key(SDL_SCANCODE_RETURN, SDLK_RETURN);
  EXPECT_EQ(d.w.status, "No new folder taken: " + std::error_code(EEXIST, std::generic_category()).message() + ".");
  EXPECT_TRUE(browser::same_path(d.w.folder, dir / "n"));
}

TEST_F(FilesWindow, AnInstrumentFilePreviewsItsInstruments) {
  const fs::path folder = fs::path(MORVANE_FIXTURES) / "goattracker";
  MORVANE_NEED_FIXTURE_PATH(folder / "sfx_gun.ins", "the GoatTracker fixture instruments");
  Driver d(window(browser::load_instruments_request(), folder));
  d.settle();
  ASSERT_TRUE(d.click("sfx_gun.ins"));
  d.settle();
  EXPECT_TRUE(d.shows("1 instrument")) << d.texts();
  bool row = false;
  for (const deckwork::PaintRecord* r : d.log->of(deckwork::PaintRecord::Kind::Text)) row |= r->text.rfind("00 ", 0) == 0;
  EXPECT_TRUE(row) << d.texts();
  EXPECT_FALSE(d.shows("Play"));
  ASSERT_TRUE(d.click("Load"));
  EXPECT_EQ(d.out, FileOutcome::picked(folder / "sfx_gun.ins"));
}

TEST_F(FilesWindow, TheKindFollowsTheNameWhenSaving) {
  browser::FileRequest r = browser::save_song_request(std::string("tune.morvane"));
  r.filters.push_back({"Morvane instruments", {"sidins"}});
  fs::create_directories(dir / "k");
  Driver d(window(std::move(r), dir / "k"));
  d.settle();
  EXPECT_EQ(d.w.filter, 0u);
  ASSERT_TRUE(d.click("Morvane instruments"));
  EXPECT_EQ(d.w.filter, 1u);
  EXPECT_EQ(d.w.name, "tune.sidins");
  EXPECT_FALSE(d.shows("All files"));
}

TEST_F(FilesWindow, TheGripResizesTwiceThePointersMove) {
  Driver d(window(browser::open_song_request(), dir));
  d.settle();
  const float m = 16;
  const ImVec2 size(820, 520);
  const ImVec2 pos((d.display.x - size.x) / 2, (d.display.y - size.y) / 2);
  const ImVec2 corner(pos.x + size.x - 0.4f * m, pos.y + size.y - 0.4f * m);
  const ImVec2 p(corner.x - 4, corner.y - 4);
  d.h.move(p.x, p.y);
  d.frame();
  d.h.button(true, p.x, p.y);
  d.frame();
  d.h.move(p.x + 10, p.y + 10);
  d.frame();
  d.h.button(false, p.x + 10, p.y + 10);
  d.frame();
  ASSERT_TRUE(d.w.size);
  EXPECT_FLOAT_EQ(d.w.size->first, 840);
  EXPECT_FLOAT_EQ(d.w.size->second, 540);
  EXPECT_EQ(d.w.kept().size, d.w.size);
}

TEST_F(FilesWindow, ATypedPathOpensAFileOrNamesOneToSave) {
  const fs::path song = song_file("t/inner/song.morvane", tune());
  fs::create_directories(dir / "t" / "other");
  {
    Driver d(window(browser::open_song_request(), dir / "t" / "other"));
    d.settle();
    type_path(d, song.string());
    EXPECT_EQ(d.out, FileOutcome::picked(song));
  }
  {
    Driver d(window(browser::save_song_request(std::nullopt), dir / "t" / "other"));
    d.settle();
    type_path(d, (dir / "t" / "inner" / "new.morvane").string());
    d.settle();
    EXPECT_EQ(d.out.kind, FileOutcome::Kind::Nothing);
    EXPECT_TRUE(browser::same_path(d.w.folder, dir / "t" / "inner"));
    EXPECT_EQ(d.w.name, "new.morvane");
    EXPECT_TRUE(d.shows("song.morvane"));
  }
}

TEST_F(FilesWindow, OnlyTheNewestFoldersListingIsShown) {
  for (int i = 0; i < 300; ++i) write(fs::path("big") / ("f" + std::to_string(i) + ".morvane"), "x");
  song_file("small/only.morvane", tune());
  Driver d(window(browser::open_song_request(), dir));
  d.settle();
  d.w.navigate(dir / "big");
  d.w.navigate(dir / "small");
  EXPECT_TRUE(d.w.entries.empty());  // the old folder's entries go at once
  d.frame();
  d.settle();
  ASSERT_EQ(d.w.entries.size(), 1u);
  EXPECT_EQ(d.w.entries[0].name, "only.morvane");
}

TEST_F(FilesWindow, ADoubleClickedFolderIsEnteredAndAClickClosesTheSearch) {
  fs::create_directories(dir / "f" / "deeper");
  song_file("f/apple.morvane", tune());
  song_file("f/berry.morvane", tune());
  Driver d(window(browser::open_song_request(), dir / "f"));
  d.settle();
  d.type("ber");
  d.frame();
  ASSERT_TRUE(d.w.search);
  d.frame();
  EXPECT_EQ(d.w.search, "ber");
  EXPECT_EQ(d.w.selected->filename(), "berry.morvane");
  ASSERT_TRUE(d.click("apple.morvane"));
  EXPECT_FALSE(d.w.search);
  EXPECT_EQ(d.w.name, "apple.morvane");
  ASSERT_TRUE(d.double_click("deeper/"));
  EXPECT_EQ(d.out.kind, FileOutcome::Kind::Nothing);
  d.settle();
  EXPECT_TRUE(browser::same_path(d.w.folder, dir / "f" / "deeper"));
  EXPECT_EQ(d.w.name, "");  // an open window forgets the name with the folder
}

TEST_F(FilesWindow, ASongsInstrumentsCanBeTakenFromItsPreview) {
  const fs::path song = song_file("i/kit.morvane", tune());
  Driver d(window(browser::open_song_request(), dir / "i"));
  d.settle();
  ASSERT_TRUE(d.click("kit.morvane"));
  d.settle();
  ASSERT_TRUE(d.click("Load instruments from this song..."));
  EXPECT_EQ(d.out, (FileOutcome{FileOutcome::Kind::LoadInstruments, song}));
  // Windows that do not offer it, and save windows, show neither that button nor Play.
  Driver s(window(browser::save_song_request(std::nullopt), dir / "i"));
  s.settle();
  ASSERT_TRUE(s.click("kit.morvane"));
  s.settle();
  EXPECT_TRUE(s.shows("THE FILE")) << s.texts();
  EXPECT_FALSE(s.shows("Play"));
  EXPECT_FALSE(s.shows("Load instruments from this song..."));
  EXPECT_TRUE(browser::wait_for_readers());
}

// ---- Places, recent folders, drives ----------------------------------------------------------

TEST_F(FilesWindow, RecentFoldersAreKeptAtMostEightAndShown) {
  std::vector<fs::path> recent;
  for (int i = 0; i < 10; ++i) {
    fs::create_directories(dir / ("r" + std::to_string(i)));
    browser::note_recent_folder(recent, dir / ("r" + std::to_string(i)));
  }
  ASSERT_EQ(recent.size(), 8u);
  EXPECT_EQ(recent.front(), dir / "r9");
  EXPECT_EQ(recent.back(), dir / "r2");
  browser::note_recent_folder(recent, dir / "r5/");
  EXPECT_EQ(recent.size(), 8u);
  EXPECT_EQ(recent.front(), dir / "r5/");
  EXPECT_EQ(std::count_if(recent.begin(), recent.end(), [&](auto& p) { return browser::same_path(p, dir / "r5"); }), 1);
  std::vector<std::string> lines;
  for (int i = 0; i < 12; ++i) lines.push_back(i == 3 ? "" : (dir / ("r" + std::to_string(i % 10))).string());
  EXPECT_EQ(browser::recent_from_settings(lines).size(), 8u);
  // The window starts in the most recent folder and lists them under RECENT.
  Driver d(FileWindow::open(browser::open_song_request(), recent, std::nullopt, {}));
  d.settle();
  EXPECT_TRUE(browser::same_path(d.w.folder, dir / "r5"));
  EXPECT_TRUE(d.shows("RECENT"));
  for (const fs::path& p : recent) EXPECT_TRUE(d.shows(browser::file_name_text(p))) << p;
  ASSERT_TRUE(d.click("r9"));
  d.settle();
  EXPECT_TRUE(browser::same_path(d.w.folder, dir / "r9"));
}

struct EnvGuard {
  std::string name;
  std::optional<std::string> old;
  EnvGuard(std::string n, const std::string& v) : name(std::move(n)) {
    if (const char* o = std::getenv(name.c_str())) old = o;
    ::setenv(name.c_str(), v.c_str(), 1);
  }
  ~EnvGuard() {
    if (old) ::setenv(name.c_str(), old->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
};

TEST_F(FilesWindow, PlacesComeFromHomeUserDirsAndBookmarks) {
  const fs::path home = dir / "home";
  for (const char* f : {"Desktop", "Music", "OneDrive/Documents", "My Songs", ".config/gtk-3.0"}) fs::create_directories(home / f);
  write("home/.config/user-dirs.dirs",
        "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\nXDG_DOWNLOAD_DIR=\"$HOME\"\n");
  write("home/.config/gtk-3.0/bookmarks", "file://" + (home / "My%20Songs").string() + " Songs\nsftp://host/x\nfile://" +
                                              home.string() + "\nfile://" + (home / "missing").string() + "\n");
  EnvGuard h("HOME", home.string());
  EnvGuard x("XDG_CONFIG_HOME", (home / ".config").string());
  Driver d(FileWindow::open(browser::open_song_request(), {}, dir, {}));
  d.settle();
  std::vector<std::string> labels;
  for (const browser::PlaceEntry& e : d.w.places) labels.push_back(e.label);
  // Music names a missing folder: no entry; Downloads is home itself: none; Documents falls to OneDrive.
  EXPECT_EQ(labels, (std::vector<std::string>{"Home", "Desktop", "Documents", "This song's folder", "Songs"}));
  EXPECT_EQ(d.w.places[2].folder, home / "OneDrive" / "Documents");
  EXPECT_EQ(d.w.places[4].folder, home / "My Songs");
  EXPECT_TRUE(d.shows("PLACES"));
  EXPECT_TRUE(d.shows("Songs"));
  ASSERT_TRUE(d.click("Desktop"));
  d.settle();
  EXPECT_TRUE(browser::same_path(d.w.folder, home / "Desktop"));
}

// A FIFO where the user-dirs list or the bookmarks should be is no list: the window opens at
// once with the places it finds otherwise, and no reader waits on the pipe.
TEST_F(FilesWindow, AFifoInPlaceOfTheUserDirsOrBookmarksIsNoList) {
  const fs::path home = dir / "home";
  fs::create_directories(home / "Desktop");
  fs::create_directories(home / ".config" / "gtk-3.0");
  ASSERT_TRUE(morvane_testing::make_not_a_file(home / ".config" / "user-dirs.dirs", morvane_testing::NotAFile::Fifo));
  ASSERT_TRUE(morvane_testing::make_not_a_file(home / ".config" / "gtk-3.0" / "bookmarks", morvane_testing::NotAFile::Fifo));
  EnvGuard h("HOME", home.string());
  EnvGuard x("XDG_CONFIG_HOME", (home / ".config").string());
  Driver d(FileWindow::open(browser::open_song_request(), {}, std::nullopt, {}));
  d.settle();
  EXPECT_FALSE(d.w.places_rx) << "the Places reader ended";
  std::vector<std::string> labels;
  for (const browser::PlaceEntry& e : d.w.places) labels.push_back(e.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Home", "Desktop"}));
}

TEST_F(FilesWindow, LineReadersOfUserDirsBookmarksAndMounts) {
  const fs::path home = dir;
  auto kv = browser::parse_user_dirs_line(home, "  XDG_MUSIC_DIR = \"$HOME//Music\" ");
  ASSERT_TRUE(kv);
  EXPECT_EQ(kv->first, "XDG_MUSIC_DIR");
  EXPECT_EQ(kv->second, home / "Music");
  EXPECT_EQ(browser::parse_user_dirs_line(home, "XDG_X=\"/abs/path\"")->second, fs::path("/abs/path"));
  EXPECT_FALSE(browser::parse_user_dirs_line(home, "# no equals sign"));
  fs::create_directories(dir / "My Songs");
  auto b = browser::parse_bookmark_line("file://" + dir.string() + "/My%20Songs");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->label, "My Songs");
  EXPECT_FALSE(browser::parse_bookmark_line("sftp://host/x Remote"));
  // Drives: where block devices are mounted, with the kernel's escapes undone.
  fs::create_directories(dir / "media" / "USB STICK");
  const std::string esc = (dir / "media").string() + "/USB\\040STICK";
  const std::string mounts = "proc /proc proc rw 0 0\n/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 " + esc +
                             " vfat rw 0 0\ntmpfs " + dir.string() + " tmpfs rw 0 0\n/dev/sda2 /boot ext4 rw 0 0\n"
                             "/dev/sda1 /etc/hosts ext4 rw 0 0\n";
  const std::vector<browser::PlaceEntry> drives = browser::mounted_drives(mounts);
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0], (browser::PlaceEntry{"/", "/"}));
  EXPECT_EQ(drives[1], (browser::PlaceEntry{"USB STICK", dir / "media" / "USB STICK"}));
}

// ---- Crumbs and texts ------------------------------------------------------------------------

TEST_F(FilesWindow, CrumbsAndTheirShortLabels) {
  const std::vector<browser::PathCrumb> c = browser::path_crumbs("/home/ann/Music");
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0], (browser::PathCrumb{"/", "/"}));
  EXPECT_EQ(c[3], (browser::PathCrumb{"Music", "/home/ann/Music"}));
  EXPECT_EQ(browser::short_label("Music", {"Documents", "Music"}), "M");
  EXPECT_EQ(browser::short_label("Music", {"Documents", "Music", "Maps"}), "Mu");
  EXPECT_EQ(browser::short_label("Music", {"Music", "Musicals"}), "Music");
  EXPECT_EQ(browser::short_label("Music", {}), "M");
  // Five crumbs over real folders: 0, 1 and the last whole, the middle ones among their siblings.
  for (const char* f : {"Alpha/Music/End", "Alpha/Maps", "Amber"}) fs::create_directories(dir / "root" / f);
  const fs::path deep = dir / "root" / "Alpha" / "Music" / "End";
  std::vector<browser::PathCrumb> crumbs = browser::path_crumbs(deep);
  const size_t n = crumbs.size();
  const std::vector<std::string> labels = browser::crumb_labels(crumbs);
  ASSERT_EQ(labels.size(), n);
  EXPECT_EQ(labels[0], "/");
  EXPECT_EQ(labels[n - 1], "End");
  EXPECT_EQ(labels[n - 2], "Mu");  // beside Maps
  EXPECT_EQ(labels[n - 3], "Al");  // beside Amber
}

TEST_F(FilesWindow, SizesLengthsAndTimesAsTheListWritesThem) {
  const std::pair<uint64_t, const char*> sizes[] = {{1023, "1023 B"},  {1024, "1 KB"},      {1025, "2 KB"},
                                                    {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {1572864, "1.5 MB"}};
  for (auto [n, want] : sizes) EXPECT_EQ(browser::size_text(n), want) << n;
  const std::pair<double, const char*> lengths[] = {{187.4, "3:07"}, {59.6, "1:00"}, {3599.5, "60:00"}, {720, "12:00"}, {-3, "0:00"}};
  for (auto [s, want] : lengths) EXPECT_EQ(browser::length_text(s), want) << s;
  EXPECT_EQ(browser::length_text(std::nan("")), "0:00");
  // The local time of a file, against date(1) as the judge.
  const fs::path p = write("t.txt", "x");
  const std::string want = morvane_testing::run_command("date -r '" + p.string() + "' '+%Y-%m-%d %H:%M'");
  EXPECT_EQ(browser::time_text(fs::last_write_time(p)) + "\n", want);
  EXPECT_EQ(browser::lower_text("ÄÖÜ ΣΑ ДЖ Abc"), "äöü σα дж abc");
}

TEST_F(FilesWindow, TheInfoColumnAndPlacesFollowTheWidth) {
  song_file("w/a.morvane", tune());
  struct Case {
    float width;
    bool places, info;
  };
  // The window is the display less its margins; its body is 32 narrower still.
  for (const Case& c : {Case{1920, true, true}, Case{560 + 80 + 32, true, false}}) {
    Driver d(window(browser::open_song_request(), dir / "w"));
    d.display = ImVec2(c.width + 32 + 48, 1440);
    d.w.size = std::make_pair(c.width, 900.0f);
    d.settle();
    ASSERT_TRUE(d.click("a.morvane"));
    d.settle();
    EXPECT_EQ(d.shows("PLACES"), c.places) << c.width;
    EXPECT_EQ(d.shows("THE FILE"), c.info) << c.width;
  }
}

// The replace question in a narrow window puts its buttons below and shows the whole question
// under the pointer only where the name in it was cut: a name that holds "..." itself and fits
// is not taken for a cut one.
TEST_F(FilesWindow, TheReplaceQuestionShowsWholeUnderThePointerOnlyWhenItsNameWasCut) {
  fs::create_directories(dir / "r");
  const auto tooltip_shown = [](Driver& d) {
    for (const ImGuiWindow* win : d.h.ui().context()->Windows)
      if ((win->Flags & ImGuiWindowFlags_Tooltip) && win->Active && !win->Hidden) return true;
    return false;
  };
  struct Case {
    std::string name;
    bool cut;
  };
  const Case cases[] = {{"a...b, then a name of a good length here.morvane", false},
                        {std::string(120, 'n') + ".morvane", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Driver d(window(browser::save_song_request(std::nullopt), dir / "r"));
    d.display = ImVec2(560 + 32 + 48, 1440);
    d.w.size = std::make_pair(560.0f, 900.0f);
    d.settle();
    d.w.replace_path = dir / "r" / c.name;
    d.frame();
    // The question's line that starts with the name, or with what shows of it.
    const deckwork::PaintRecord* first = nullptr;
    for (const deckwork::PaintRecord* r : d.log->of(deckwork::PaintRecord::Kind::Text))
      if (r->text.rfind(c.name.substr(0, 1), 0) == 0 && r->text.find("...") != std::string::npos) first = r;
    ASSERT_TRUE(first) << d.texts();
    EXPECT_EQ(first->text.rfind(c.name, 0) == 0, !c.cut) << first->text;
    const deckwork::PaintRecord* keep = d.text("Keep it");
    ASSERT_TRUE(keep) << d.texts();
    ASSERT_GT(keep->a.y, first->b.y) << "the buttons stand below the question";
    d.h.move((first->a.x + first->b.x) / 2, (first->a.y + first->b.y) / 2);
    d.frame();
    d.frame();
    EXPECT_EQ(tooltip_shown(d), c.cut);
  }
}

}  // namespace
