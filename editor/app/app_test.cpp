// The real App, frame by frame through the GUI layer's input queue: what a user sees and does at
// start, with the transport, saving, undo and redo, the menus, and dropped files.
#include "app/app_testing.h"
#include "app/hosts/file_host.h"
#include "app/hosts/keys_bridge.h"

#include "views/files/file_window.h"
#include "views/timeline/timeline.h"

#include "sidcore/base/fixtures.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/supervisor.h"
#include "sidcore/publish/publish.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::Driver;

const bool kEngineExit = testing::add_engine_exit();
using testing::TempConfig;

std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> labels() { return lib::history_labels().first; }

// The project writer's text of the song as the store holds it now.
std::string project_text_now() {
  return lib::with_song([](const Song* s) {
    return s ? lib::song_json(*s, lib::ui_state(), lib::import_record()) : std::string();
  });
}

// Writes the default song, renamed, as a project file with the project writer.
fs::path write_song(const fs::path& dir, const std::string& name) {
  const fs::path p = dir / name;
  Song s = lib::default_song();
  std::ofstream(p, std::ios::binary) << lib::song_json(s, std::nullopt, std::nullopt);
  return p;
}

// The file window asked for: waiting as a request, or open for it (the frame opens it).
std::optional<FileRequest> file_asked(Driver& d) {
  if (d.app().files.file_window) return d.app().files.file_window_for.kind;
  if (d.app().files.file_request) return d.app().files.file_request->kind;
  return std::nullopt;
}

// Changes the song once as an edit does: one labelled step.
void edit_once(const std::string& label) {
  lib::edit_song(label, [](Song& s) { s.params.swing = uint16_t(s.params.swing + 1); });
}

TEST(AppStart, FirstFrameShowsTheFrameWithTheDefaultSongAndTheEngineRuns) {
  Driver d;
  const uint64_t buffers = engine::SUPERVISOR.clocked_buffers.load();
  d.frame();
  for (const char* menu : {"File", "Edit", "View", "Help"}) EXPECT_NE(d.find(menu), nullptr) << menu;
  // The status bar: the strip along the foot, filled across the whole width.
  bool bar = false;
  for (const deckwork::PaintRecord* r : d.log().of(deckwork::PaintRecord::Kind::Fill))
    if (r->a.x == 0 && r->b.x == 1600 && r->b.y == 1000 && r->a.y >= 1000 - 21 && r->a.y < 1000) bar = true;
  EXPECT_TRUE(bar) << "no status bar along the foot";
  EXPECT_EQ(labels(), std::vector<std::string>{"Open"});
  EXPECT_EQ(lib::history_labels().second, 0u);
  EXPECT_FALSE(lib::has_unsaved_changes());
  EXPECT_EQ(d.host().title, "Morvane");
  // The engine runs on its own clock (MORVANE_SILENT): asked to play, its buffers come.
  lib::start_playback();
  for (int i = 0; i < 30 && engine::SUPERVISOR.clocked_buffers.load() <= buffers; ++i) d.frames_for(100);
  EXPECT_GT(engine::SUPERVISOR.clocked_buffers.load(), buffers);
  lib::stop();
}

TEST(AppTransport, SpacePlaysAndPausesAndThePositionHolds) {
  Driver d;
  d.frame();
  const auto in_state = [](lib::PlayState want) { return [want] { return lib::transport_state() == want; }; };
  d.key(SDLK_SPACE);
  d.frames_until(in_state(lib::PlayState::playing));
  ASSERT_EQ(lib::transport_state(), lib::PlayState::playing);
  const uint32_t a = lib::TRANSPORT_SHARED.play_pos.load();
  d.frames_for(400);
  d.frames_until([&] { return lib::TRANSPORT_SHARED.play_pos.load() > a && d.app().transport.playhead > 0.0; });
  const uint32_t b = lib::TRANSPORT_SHARED.play_pos.load();
  EXPECT_GT(b, a) << "the engine's play position advances while playing";
  EXPECT_GT(d.app().transport.playhead, 0.0);
  d.key(SDLK_SPACE);
  d.frames_until(in_state(lib::PlayState::paused));
  EXPECT_EQ(lib::transport_state(), lib::PlayState::paused);
  d.frames_for(150);  // a buffer under way when the pause came is heard out
  const uint32_t c = lib::TRANSPORT_SHARED.play_pos.load();
  d.frames_for(300);
  EXPECT_EQ(lib::TRANSPORT_SHARED.play_pos.load(), c) << "paused, the position holds";
  // Space again resumes where it paused.
  d.key(SDLK_SPACE);
  d.frames_until(in_state(lib::PlayState::playing));
  EXPECT_EQ(lib::transport_state(), lib::PlayState::playing);
  EXPECT_GE(lib::TRANSPORT_SHARED.play_pos.load(), c);
}

TEST(AppSave, CtrlSWritesTheProjectTextAndTheMarkGoes) {
  TempConfig cfg;
  Driver d;
  const fs::path song = write_song(cfg.root(), "tune.morvane");
  d.drop(song.string());
  d.frame();
  EXPECT_EQ(d.host().title, "Morvane - tune.morvane");
  edit_once("Draw note");
  d.frame();
  EXPECT_EQ(d.host().title, "*Morvane - tune.morvane");
  d.key(SDLK_s, KMOD_LCTRL);
  d.frame();
  EXPECT_TRUE(read_file(song) == project_text_now());
  EXPECT_FALSE(fs::exists(song.string() + ".tmp"));
  EXPECT_FALSE(lib::has_unsaved_changes());
  EXPECT_EQ(d.host().title, "Morvane - tune.morvane");
  EXPECT_FALSE(d.app().status);
}

// A song opened through a symbolic link is saved into the link's file: the link stays a link,
// and a file only its owner may read (mode 600) stays so.
TEST(AppSave, CtrlSThroughALinkWritesItsFileAndKeepsTheFilesMode) {
  TempConfig cfg;
  Driver d;
  fs::create_directories(cfg.root() / "real");
  const fs::path target = write_song(cfg.root() / "real", "tune.morvane");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  const fs::path link = cfg.root() / "link.morvane";
  fs::create_symlink("real/tune.morvane", link);
  d.drop(link.string());
  d.frame();
  edit_once("Draw note");
  d.key(SDLK_s, KMOD_LCTRL);
  d.frame();
  EXPECT_FALSE(d.app().status);
  EXPECT_FALSE(lib::has_unsaved_changes());
  ASSERT_TRUE(fs::is_symlink(link)) << "the link is still a link";
  EXPECT_EQ(fs::read_symlink(link), fs::path("real/tune.morvane"));
  EXPECT_TRUE(read_file(target) == project_text_now()) << "the song went into the link's file";
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
  EXPECT_FALSE(fs::exists(link.string() + ".tmp"));
}

TEST(AppSave, AFolderThatCannotBeWrittenGivesF07AndKeepsTheSongUnsaved) {
  if (::geteuid() == 0) GTEST_SKIP() << "the super-user writes into any folder";
  TempConfig cfg;
  Driver d;
  const fs::path dir = cfg.root() / "locked";
  fs::create_directories(dir);
  const fs::path song = write_song(dir, "tune.morvane");
  d.drop(song.string());
  edit_once("Draw note");
  ::chmod(dir.c_str(), 0555);
  d.key(SDLK_s, KMOD_LCTRL);
  ::chmod(dir.c_str(), 0755);
  ASSERT_TRUE(d.app().status.message());
  EXPECT_EQ(d.app().status.message()->code, StatusCode::F07);
  EXPECT_EQ(d.app().status.message()->text.rfind(song.string() + ": ", 0), 0u) << d.app().status.message()->text;
  EXPECT_TRUE(lib::has_unsaved_changes());
  d.frame();
  EXPECT_EQ(d.host().title, "*Morvane - tune.morvane");
}

TEST(AppSave, SaveIntoAFolderThatIsGoneGivesF07) {
  TempConfig cfg;
  Driver d;
  d.frame();
  edit_once("Draw note");
  d.app().files.song_path = cfg.root() / "no such folder" / "tune.morvane";
  d.key(SDLK_s, KMOD_LCTRL);
  ASSERT_TRUE(d.app().status.has(StatusCode::F07));
  EXPECT_TRUE(lib::has_unsaved_changes());
  EXPECT_FALSE(fs::exists(cfg.root() / "no such folder"));
}

TEST(AppHistory, KeysAndTheEditMenuWalkTheHistory) {
  Driver d;
  d.frame();
  edit_once("draw note");
  edit_once("move clips");
  d.frame();
  ASSERT_EQ(labels(), (std::vector<std::string>{"Open", "draw note", "move clips"}));
  d.key(SDLK_z, KMOD_LCTRL);
  EXPECT_EQ(lib::history_labels().second, 1u);
  // The Edit menu names the steps it would move over, first letter capitalised.
  ASSERT_TRUE(d.click("Edit"));
  EXPECT_NE(d.find("Undo Draw note"), nullptr);
  EXPECT_NE(d.find("Redo Move clips"), nullptr);
  EXPECT_NE(d.find("Flip to Move clips"), nullptr);
  EXPECT_NE(d.find("Ctrl+Z"), nullptr) << "the entry shows its key";
  ASSERT_TRUE(d.click("Redo Move clips"));
  d.frame();
  EXPECT_EQ(lib::history_labels().second, 2u);
  EXPECT_EQ(d.find("Undo Move clips"), nullptr) << "the menu closed";
  d.key(SDLK_z, KMOD_LCTRL);
  d.key(SDLK_z, KMOD_LCTRL);
  EXPECT_EQ(lib::history_labels().second, 0u);
  d.key(SDLK_y, KMOD_LCTRL);
  EXPECT_EQ(lib::history_labels().second, 1u);
  d.key(SDLK_z, KMOD_LCTRL | KMOD_LSHIFT);
  EXPECT_EQ(lib::history_labels().second, 2u);
  ASSERT_TRUE(d.click("Edit"));
  ASSERT_TRUE(d.click("Undo Move clips"));
  d.frame();
  EXPECT_EQ(lib::history_labels().second, 1u);
  // At the first step Undo reads "Undo" alone and does nothing.
  d.key(SDLK_z, KMOD_LCTRL);
  ASSERT_TRUE(d.click("Edit"));
  ASSERT_NE(d.find("Undo"), nullptr);
  ASSERT_TRUE(d.click("Undo"));
  d.frame();
  EXPECT_EQ(lib::history_labels().second, 0u);
}

TEST(AppHistory, TheSelectionOfAStepComesBackWithUndoAndRedo) {
  Driver d;
  App& a = d.app();
  d.frame();
  a.selection.clip = uint64_t(1) << 32;  // voice 2, clip 0
  a.selection.picks[0] = {7};
  d.frame();
  edit_once("Move notes");
  a.selection.picks[0] = {8};
  d.frame();
  d.frame();
  d.key(SDLK_z, KMOD_LCTRL);
  EXPECT_EQ(a.selection.picks[0], std::vector<uint64_t>{7});
  d.key(SDLK_y, KMOD_LCTRL);
  EXPECT_EQ(a.selection.picks[0], std::vector<uint64_t>{8});
  std::optional<NoteSelection> slot;
  EXPECT_FALSE(a.history_step_kind(4, 0, slot)) << "a move of kind 4 asks for nothing";
  EXPECT_FALSE(a.history_step(HistoryMove::JumpTo, 1, slot)) << "the step already at the cursor";
}

// Every File, Edit, View and Help entry that has a key acts as its key does.
TEST(AppMenus, EveryEntryThatActsRunsTheSameActionAsItsKey) {
  struct Case {
    const char* menu;
    const char* entry;
    SDL_Keycode key;
    uint16_t mod;
    std::function<void(Driver&)> setup;
    std::function<bool(Driver&)> effect;
  };
  auto undo_setup = [](Driver& d) { edit_once("step"); d.frame(); };
  auto undo_effect = [](Driver&) { return lib::history_labels().second == 0; };
  auto redo_setup = [](Driver& d) { edit_once("step"); lib::undo(); d.frame(); };
  auto redo_effect = [](Driver&) { return lib::history_labels().second == 1; };
  auto none = [](Driver&) {};
  const std::vector<Case> cases = {
      {"Edit", "Undo Step", SDLK_z, KMOD_LCTRL, undo_setup, undo_effect},
      {"Edit", "Redo Step", SDLK_y, KMOD_LCTRL, redo_setup, redo_effect},
      {"Edit", "Flip to Step", SDLK_b, KMOD_LCTRL, redo_setup, redo_effect},
      {"Edit", "History", SDLK_z, KMOD_LCTRL | KMOD_LALT, none, [](Driver& d) { return d.app().windows.history_shown; }},
      {"Edit", "Preferences...", SDLK_p, KMOD_LCTRL, none, [](Driver& d) { return d.app().windows.prefs_page != 255; }},
      {"Edit", "Paste", SDLK_v, KMOD_LCTRL,
       [](Driver& d) {
         // The first clip copied and picked, the playhead past the song: a paste lands there.
         d.app().timeline->picked_clips = {clip_ref(0, 0)};
         const std::string copied = timeline::copy_clips(*d.app().timeline, false);
         d.ui().kit().get_clipboard = [copied] { return copied; };
         d.app().transport.playhead = 4096;
         d.frame();
       },
       [](Driver&) { return lib::history_labels().first.back().starts_with("Paste clip"); }},
      {"View", "Inspector", SDLK_i, KMOD_LCTRL, none, [](Driver& d) { return d.app().windows.inspector_open; }},
      {"View", "Instrument: Waveform", SDLK_1, KMOD_LCTRL, none,
       [](Driver& d) { return d.app().tabs.left_tab == kTabInstrument && d.app().tabs.current_page == 0; }},
      {"View", "Clip editor", SDLK_2, KMOD_LCTRL, none,
       [](Driver& d) { return d.app().tabs.left_tab == kTabClip && d.app().tabs.current_page == 1; }},
      {"View", "Live clips", SDLK_3, KMOD_LCTRL, none,
       [](Driver& d) { return d.app().tabs.left_tab == kTabLive && d.app().tabs.current_page == 2; }},
      {"Help", "Help", SDLK_F12, 0, none, [](Driver& d) { return d.app().windows.help_shown; }},
      {"File", "New Project", SDLK_n, KMOD_LCTRL, none, [](Driver& d) { return d.app().windows.new_song_dialog.has_value(); }},
      {"File", "Open", SDLK_o, KMOD_LCTRL, none,
       [](Driver& d) { return file_asked(d) == FileRequest::Open; }},
      {"File", "Save As", SDLK_s, KMOD_LCTRL | KMOD_LSHIFT, none,
       [](Driver& d) { return file_asked(d) == FileRequest::SaveAs; }},
      {"File", "Quit", SDLK_q, KMOD_LCTRL, none, [](Driver& d) {
         d.frame();  // the window closes in the frame after the exit is agreed
         return d.host().closed;
       }},
      {"File", "Save", SDLK_s, KMOD_LCTRL,
       [](Driver& d) {
         d.app().files.song_path = fs::temp_directory_path() / ("morvane-menu-" + std::to_string(::getpid()) + ".morvane");
         edit_once("step");
         d.frame();
       },
       [](Driver& d) {
         const bool saved = !lib::has_unsaved_changes() && fs::exists(*d.app().files.song_path);
         fs::remove(*d.app().files.song_path);
         return saved;
       }},
  };
  for (const Case& c : cases) {
    for (int by_key = 0; by_key < 2; ++by_key) {
      Driver d;
      d.frame();
      c.setup(d);
      if (by_key) {
        d.key(c.key, c.mod);
        d.frame();
      } else {
        ASSERT_TRUE(d.click(c.menu)) << c.menu;
        ASSERT_TRUE(d.click(c.entry)) << c.entry;
        d.frame();
        EXPECT_EQ(d.app().windows.menu.open, -1) << c.entry << ": the menu closes after acting";
      }
      EXPECT_TRUE(c.effect(d)) << c.entry << (by_key ? " by its key" : " from the menu");
    }
  }
}

TEST(AppMenus, EntriesShowTheKeyTextOfTheirAction) {
  Driver d;
  d.frame();
  ASSERT_TRUE(d.click("View"));
  EXPECT_NE(d.find("Ctrl+1"), nullptr);
  EXPECT_NE(d.find("Shortcuts page..."), nullptr);
  EXPECT_NE(d.find("Restore default pages"), nullptr);
  d.key(SDLK_ESCAPE);
  EXPECT_EQ(d.app().windows.menu.open, -1);
  ASSERT_TRUE(d.click("File"));
  for (const char* e : {"New Project", "New Instance", "Open", "Import...", "Save", "Save As", "Export...",
                        "Load instruments...", "Save all instruments...", "Quit"})
    EXPECT_NE(d.find(e), nullptr) << e;
  // Each File entry with a key shows it right of its label, on the entry's own line.
  for (const auto& [entry, key] : std::vector<std::pair<const char*, const char*>>{
           {"New Project", "Ctrl+N"}, {"New Instance", "Ctrl+Shift+N"}, {"Open", "Ctrl+O"}, {"Save", "Ctrl+S"},
           {"Save As", "Ctrl+Shift+S"}, {"Quit", "Ctrl+Q"}}) {
    const deckwork::PaintRecord* label = d.find(entry);
    const deckwork::PaintRecord* shown = d.find(key);
    ASSERT_TRUE(label && shown) << entry << " " << key;
    EXPECT_GT(shown->a.x, label->b.x) << key << " right of " << entry;
    EXPECT_NEAR((shown->a.y + shown->b.y) / 2, (label->a.y + label->b.y) / 2, 2.0f) << key << " beside " << entry;
  }
  ASSERT_TRUE(d.click("Save As"));
  EXPECT_EQ(file_asked(d), FileRequest::SaveAs);
}

TEST(AppPages, AnEmptyPageKeySaysSoAndBackAndForwardWalkThePages) {
  Driver d;
  d.frame();
  d.key(SDLK_5, KMOD_LCTRL);
  ASSERT_TRUE(d.app().status.has(StatusCode::P01));
  EXPECT_EQ(d.app().status.message()->text,
            "Ctrl+5 holds no page: the shortcuts page (Ctrl+Shift+P) puts what is on screen there");
  d.key(SDLK_1, KMOD_LCTRL);
  d.key(SDLK_2, KMOD_LCTRL);
  EXPECT_EQ(d.app().tabs.left_tab, kTabClip);
  d.key(SDLK_1, KMOD_LCTRL);
  d.key(SDLK_1, KMOD_LCTRL);  // the page on screen, unchanged: no new entry
  EXPECT_EQ(d.app().tabs.view_history.size(), 4u);
  d.key(SDLK_LEFT, KMOD_LALT);
  EXPECT_EQ(d.app().tabs.left_tab, kTabClip);
  d.key(SDLK_RIGHT, KMOD_LALT);
  EXPECT_EQ(d.app().tabs.left_tab, kTabInstrument);
}

TEST(AppDrops, AProjectOpensAndOtherFilesGoToImportOrAreRefused) {
  TempConfig cfg;
  Driver d;
  d.frame();
  const fs::path song = write_song(cfg.root(), "other.morvane");
  d.drop(song.string());
  d.frame();
  EXPECT_EQ(d.host().title, "Morvane - other.morvane");
  EXPECT_EQ(labels(), std::vector<std::string>{"Load"});
  EXPECT_FALSE(lib::has_unsaved_changes());
  // A file of no kind the program opens: F04 with its path, and nothing else changes.
  const fs::path text = cfg.root() / "notes.txt";
  std::ofstream(text) << "hello";
  const std::string before = project_text_now();
  d.drop(text.string());
  ASSERT_TRUE(d.app().status.has(StatusCode::F04));
  EXPECT_EQ(d.app().status.message()->text, text.string());
  EXPECT_TRUE(project_text_now() == before);
  d.drop((cfg.root() / ".sng").string());
  EXPECT_TRUE(d.app().status.has(StatusCode::F04)) << "a name that is only an extension has none";
}

// A file the Import tab can read takes the last file refusal off the status line; one it refuses
// (its sentence on the tab) leaves the refusal there.
TEST(AppDrops, AnImportableFileClearsTheLastFileRefusalAndARefusedOneLeavesIt) {
  const fs::path song = fs::path(MORVANE_FIXTURES) / "goattracker" / "consultant.sng";
  MORVANE_NEED_FIXTURE_PATH(song, "a GoatTracker song");
  TempConfig cfg;
  Driver d;
  d.frame();
  const fs::path text = cfg.root() / "notes.txt";
  std::ofstream(text) << "hello";
  const fs::path bad = cfg.root() / "bad.sng";
  std::ofstream(bad) << "hello";
  d.drop(text.string());
  ASSERT_TRUE(d.app().status.has(StatusCode::F04));
  d.drop(bad.string());
  const pages::PendingImport* waiting = testing::waiting_import(d);
  ASSERT_TRUE(waiting && !waiting->info) << "the Import tab refuses " << bad;
  EXPECT_TRUE(d.app().status.has(StatusCode::F04)) << "a refused import leaves the refusal";
  d.drop(song.string());
  waiting = testing::waiting_import(d);
  ASSERT_TRUE(waiting);
  ASSERT_TRUE(waiting->info) << waiting->info.error();
  EXPECT_FALSE(d.app().status.has(StatusCode::F04)) << "an importable file clears it";
}

TEST(AppDrops, TrackerSongsAndMidiFilesAreImported) {
  const fs::path fx = MORVANE_FIXTURES;
  const std::vector<std::pair<fs::path, const char*>> files = {
      {fx / "goattracker" / "consultant.sng", "GoatTracker"},
      {fx / "sf2" / "Driver_11_Test_-_Tie_Notes.sf2", "SID Factory II"},
      {fx / "swm" / "demo-example.swm", "SID-Wizard"},
      {fx / "midi" / "BWV_775.mid", "MIDI"},
  };
  for (const auto& [path, format] : files) {
    MORVANE_NEED_FIXTURE_PATH(path, "an import fixture");
    Driver d;
    d.frame();
    d.drop(path.string());
    const pages::PendingImport* waiting = testing::waiting_import(d);
    ASSERT_TRUE(waiting) << path;
    ASSERT_TRUE(waiting->info) << path << ": " << waiting->info.error();
    EXPECT_EQ(import::format_name(waiting->info->format), std::string(format));
    EXPECT_EQ(d.app().tabs.left_tab, kTabImport) << "the Import tab comes to the front";
    EXPECT_EQ(labels(), std::vector<std::string>{"Open"}) << "nothing replaced yet";
    d.frame();
    EXPECT_NE(d.find("Import"), nullptr);
    // The Import page's Open makes the converted song current, without a path.
    d.app().open_import();
    d.frame();
    EXPECT_EQ(labels(), std::vector<std::string>{"Load"}) << path;
    EXPECT_FALSE(d.app().files.song_path);
    EXPECT_EQ(d.host().title, "Morvane");
  }
}

// A song opened after an imported one plays from its start: the engine builds its player
// afresh rather than carry the imported song's player memory over.
TEST(AppDrops, ASongOpenedAfterAnImportedOnePlays) {
  TempConfig cfg;
  const fs::path fx = MORVANE_FIXTURES;
  for (const char* file : {"goattracker/consultant.sng", "midi/BWV_775.mid"}) {
    SCOPED_TRACE(file);
    MORVANE_NEED_FIXTURE_PATH(fx / file, "an import fixture");
    Driver d;
    d.frame();
    d.drop((fx / file).string());
    ASSERT_TRUE(testing::waiting_import(d) && testing::waiting_import(d)->info);
    d.app().open_import();
    ASSERT_EQ(labels(), std::vector<std::string>{"Load"});
    d.frames_for(200);  // the engine takes the imported song's image
    const fs::path song = write_song(cfg.root(), "tune.morvane");
    ASSERT_TRUE(d.open_song_file(song));
    ASSERT_EQ(d.app().files.song_path, song);
    d.key(SDLK_SPACE);
    ASSERT_TRUE(d.frames_until([] { return lib::transport_state() == lib::PlayState::playing; }));
    EXPECT_TRUE(d.frames_until([&] { return lib::TRANSPORT_SHARED.play_pos.load() > 0 && d.app().transport.playhead > 0.0; }))
        << "the opened song's position moves";
    lib::stop();
  }
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// Closing with unsaved changes asks; each answer does what it says.
TEST(AppClose, UnsavedChangesAskAndEachAnswerDoesWhatItSays) {
  TempConfig cfg;
  const fs::path song = write_song(cfg.root(), "tune.morvane");
  const std::string on_disk = read_file(song);
  {
    Driver d;
    d.drop(song.string());
    edit_once("Draw note");
    const std::string edited = project_text_now();
    d.host().close_asked = true;
    d.frame();
    d.frame();
    EXPECT_FALSE(d.host().closed) << "the window stays open while the question waits";
    ASSERT_NE(d.find("Save the changes to tune.morvane?"), nullptr);
    ASSERT_NE(d.find("The song has changes that are not saved. Closing the window loses them."), nullptr);
    // Keys other than Escape do not reach the song while the question shows.
    d.key(SDLK_z, KMOD_LCTRL);
    EXPECT_TRUE(project_text_now() == edited);
    // Cancel: nothing is lost, the window stays.
    ASSERT_TRUE(d.click("Cancel"));
    d.frame();
    EXPECT_FALSE(d.host().closed);
    EXPECT_EQ(d.find("Save the changes to tune.morvane?"), nullptr);
    EXPECT_TRUE(project_text_now() == edited);
    EXPECT_TRUE(lib::has_unsaved_changes());
    EXPECT_TRUE(read_file(song) == on_disk);
    // Escape answers Cancel too.
    d.host().close_asked = true;
    d.frame();
    d.key(SDLK_ESCAPE);
    EXPECT_FALSE(d.app().files.pending_request);
    EXPECT_FALSE(d.host().closed);
    // Don't save: the window closes and the file keeps what it had.
    d.host().close_asked = true;
    d.frame();
    ASSERT_TRUE(d.click("Don't save"));
    EXPECT_TRUE(d.host().closed);
    EXPECT_TRUE(read_file(song) == on_disk);
  }
  {
    Driver d;
    d.drop(song.string());
    edit_once("Draw note");
    const std::string edited = project_text_now();
    d.host().close_asked = true;
    d.frame();
    ASSERT_TRUE(d.click("Save"));
    EXPECT_TRUE(d.host().closed);
    EXPECT_TRUE(read_file(song) == edited) << "Save writes the song, then the window closes";
  }
  {
    // Opening another song asks the same way, and Cancel keeps the song.
    Driver d;
    d.drop(song.string());
    edit_once("Draw note");
    const fs::path other = write_song(cfg.root(), "other.morvane");
    d.drop(other.string());
    ASSERT_NE(d.find("The song has changes that are not saved. Opening another song replaces it."), nullptr);
    ASSERT_TRUE(d.click("Cancel"));
    d.frame();
    EXPECT_EQ(d.host().title, "*Morvane - tune.morvane");
    d.drop(other.string());
    ASSERT_TRUE(d.click("Don't save"));
    ASSERT_TRUE(d.frames_until_song_read()) << "the song file is read off the UI thread";
    d.frame();  // the file, read before the question, opens on the answer; the title follows
    EXPECT_EQ(d.host().title, "Morvane - other.morvane");
  }
}

// A song without a file: the question's Save opens Save As, and once the song is written there
// the window closes; a Save As given up keeps the window and the song.
TEST(AppClose, ANewSongsSaveFromTheQuestionClosesTheWindowOnceSavedAs) {
  for (const bool give_up : {false, true}) {
    SCOPED_TRACE(give_up ? "Save As cancelled" : "Save As picked");
    TempConfig cfg;
    Driver d;
    d.frame();
    edit_once("Draw note");
    const std::string edited = project_text_now();
    d.host().close_asked = true;
    d.frames(2);
    ASSERT_TRUE(d.click("Save"));
    d.frame();
    ASSERT_NE(d.app().files.file_window, nullptr) << "a song without a file asks where to save";
    EXPECT_EQ(d.app().files.file_window_for.kind, FileRequest::SaveAs);
    EXPECT_FALSE(d.host().closed);
    const fs::path target = cfg.root() / "fresh.morvane";
    if (give_up) {
      ASSERT_TRUE(d.click("Cancel"));
    } else {
      // The whole path typed in the location field (Ctrl+L) takes the window there with the name.
      d.key(SDLK_l, KMOD_LCTRL);
      d.frame();
      d.key(SDLK_a, KMOD_LCTRL);
      d.type(target.string());
      d.frame();
      d.key(SDLK_RETURN);
      ASSERT_TRUE(d.frames_until([&] {
        return d.app().files.file_window &&
               browser::same_path(d.app().files.file_window->folder, cfg.root()) &&
               !d.app().files.file_window->listing_rx;
      }));
      d.frames(2);
      EXPECT_EQ(d.app().files.file_window->name, target.filename().string());
      ASSERT_TRUE(d.click("Save")) << "the file window's accept button";
    }
    ASSERT_TRUE(d.frames_until([&] { return d.app().files.file_window == nullptr; }));
    d.frames(2);
    EXPECT_EQ(d.host().closed, !give_up);
    EXPECT_EQ(fs::exists(target), !give_up)
        << (d.app().files.song_path ? d.app().files.song_path->string() : "no path");
    if (!give_up)
      EXPECT_TRUE(read_file(target) == edited) << "the song is written before the window closes";
    else
      EXPECT_TRUE(lib::has_unsaved_changes());
  }
}

// New Instance starts the program's file, also after it was replaced since this one started
// (the link then reads "... (deleted)"), and this very image when no file is left at its path.
TEST(AppNewInstance, TheProgramStartedIsTheFileAtThePathOrElseTheRunningImage) {
  testing::TempFolder dir("morvane_instance_");
  ASSERT_FALSE(dir.path.empty());
  const std::string there = (dir.path / "morvane").string(), gone = (dir.path / "old-morvane").string();
  std::ofstream(there) << "program";
  const struct {
    std::string link, started;
  } cases[] = {
      {there, there},
      {there + " (deleted)", there},
      {gone + " (deleted)", "/proc/self/exe"},
      {gone, gone},
  };
  for (const auto& c : cases) EXPECT_EQ(instance_program(c.link), c.started) << c.link;
}

// File > Quit and its key (Ctrl+Q) ask the window's close question while the song has unsaved
// changes, and each answer does what it says; a saved song quits without a question.
TEST(AppClose, QuitAsksTheCloseQuestionWithUnsavedChangesAndQuitsWithout) {
  TempConfig cfg;
  const fs::path song = write_song(cfg.root(), "tune.morvane");
  const std::string on_disk = read_file(song);
  for (const bool by_key : {false, true}) {
    SCOPED_TRACE(by_key ? "Ctrl+Q" : "File > Quit");
    auto quit = [&](Driver& d) {
      if (by_key) {
        d.key(SDLK_q, KMOD_LCTRL);
      } else {
        ASSERT_TRUE(d.click("File"));
        ASSERT_TRUE(d.click("Quit"));
      }
      d.frames(2);
    };
    {
      Driver d;
      d.drop(song.string());
      edit_once("Draw note");
      const std::string edited = project_text_now();
      quit(d);
      EXPECT_FALSE(d.host().closed) << "the window stays open while the question waits";
      ASSERT_NE(d.find("Save the changes to tune.morvane?"), nullptr);
      ASSERT_NE(d.find("The song has changes that are not saved. Closing the window loses them."), nullptr);
      ASSERT_TRUE(d.click("Cancel"));
      d.frames(2);
      EXPECT_FALSE(d.host().closed);
      EXPECT_TRUE(project_text_now() == edited);
      EXPECT_TRUE(lib::has_unsaved_changes());
      quit(d);
      ASSERT_TRUE(d.click("Save"));
      d.frames(2);
      EXPECT_TRUE(d.host().closed);
      EXPECT_TRUE(read_file(song) == edited) << "Save writes the song, then the window closes";
      write_song(cfg.root(), "tune.morvane");
    }
    {
      Driver d;
      d.drop(song.string());
      edit_once("Draw note");
      quit(d);
      ASSERT_TRUE(d.click("Don't save"));
      d.frames(2);
      EXPECT_TRUE(d.host().closed);
      EXPECT_TRUE(read_file(song) == on_disk) << "the file keeps what it had";
    }
    {
      Driver d;
      d.drop(song.string());
      d.frame();
      quit(d);
      EXPECT_TRUE(d.host().closed) << "a saved song quits at once";
      EXPECT_EQ(d.find("Don't save"), nullptr);
    }
  }
}

// Without changes the window closes at once.
TEST(AppClose, ASavedSongClosesWithoutAQuestion) {
  Driver d;
  d.frame();
  d.host().close_asked = true;
  d.frame();
  EXPECT_TRUE(d.host().closed);
  EXPECT_EQ(d.find("Save"), nullptr);
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// What a view asks for through the shared request fields, the App carries out and empties.
TEST(AppRequests, TheFieldsAViewSetsAreActedOnAndEmptied) {
  Driver d;
  d.frame();
  Requests& r = d.app().requests;
  r.tab = kTabCapacity;
  r.set_status(StatusCode::C02, "two commands compete");
  r.open_file_window(FileRequest::Import);
  r.run(keys::Action{keys::kind::OctUp, 0});
  const uint8_t octave = d.app().transport.entry_octave;
  d.frame();
  EXPECT_EQ(d.app().tabs.left_tab, kTabCapacity);
  ASSERT_TRUE(d.app().status.has(StatusCode::C02));
  EXPECT_EQ(file_asked(d), FileRequest::Import);
  EXPECT_EQ(d.app().transport.entry_octave, octave + 1);
  EXPECT_FALSE(r.tab || r.status || r.file || !r.actions.empty()) << "every field emptied";
  r.page = 4;  // an empty page slot says so
  d.frame();
  EXPECT_TRUE(d.app().status.has(StatusCode::P01));
  edit_once("Draw note");
  r.history = HistoryRequest{HistoryMove::Undo, 0};
  d.frame();
  EXPECT_EQ(lib::history_labels().second, 0u);
  r.transport = TransportRequest::PlayPause;
  d.frames_for(200);
  EXPECT_EQ(lib::transport_state(), lib::PlayState::playing);
  r.transport = TransportRequest::Stop;
  d.frames_for(100);
  EXPECT_NE(lib::transport_state(), lib::PlayState::playing);
}

}  // namespace
}  // namespace app
