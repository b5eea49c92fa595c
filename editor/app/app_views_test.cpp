// The finished views hosted in the real App, driven through the input queue: the help window.
#include "app/app_testing.h"
#include "views/tracker/tracker.h"
#include "app/hosts/keys_bridge.h"

#include "views/files/file_window.h"
#include "views/help/help_window.h"
#include "views/pages/export_window.h"
#include "views/pages/import_page.h"
#include "views/timeline/timeline.h"
#include "views/toolbar/toolbar.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "ui/keys.h"

#include "deckwork/theme.h"

#include "sidcore/base/fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <sstream>

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::Driver;
using testing::TempConfig;

constexpr const char* kHelp = "Morvane - Help";

std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

ImVec2 centre(const deckwork::PaintRecord& r) { return ImVec2((r.a.x + r.b.x) / 2, (r.a.y + r.b.y) / 2); }

// The texts the help window drew inside `area` (its own points), optionally of one colour.
std::vector<const deckwork::PaintRecord*> help_texts(const Driver& d, std::string_view text, const ImRect& area,
                                                     std::optional<deckwork::Color32> colour = {}) {
  std::vector<const deckwork::PaintRecord*> out;
  for (const deckwork::PaintRecord* r : d.find_all(text))
    if (area.Contains(centre(*r)) && (!colour || r->colour == *colour)) out.push_back(r);
  return out;
}

TEST(AppHelp, TheHelpKeyOpensTheManualWhereASearchALinkAndTheSongSettingsLead) {
  TempConfig config;
  Driver d(config.dir());
  d.frame();
  ASSERT_EQ(d.host().window(kHelp), nullptr);
  d.key(SDLK_F12);
  ASSERT_TRUE(d.app().windows.help_shown);
  ASSERT_NE(d.host().window(kHelp), nullptr) << "a window of its own";
  EXPECT_EQ(d.host().window_sizes[kHelp].x, 1000);
  d.frames(2);
  help::HelpState& s = *d.app().windows.help;
  const help::BodyLayout& drawn = help::last_body_layout(s);
  // The 21 pages in the list.
  ASSERT_EQ(help::pages().size(), 21u);
  for (const help::HelpPage& p : help::pages())
    EXPECT_FALSE(help_texts(d, p.title, drawn.nav).empty()) << p.title;

  // A search: the help key put the keyboard into the search field.
  d.type("rasterlines", kHelp);
  d.frames(2);
  EXPECT_TRUE(s.search.active);
  EXPECT_FALSE(d.find_all("One place has \"rasterlines\".").empty());
  ASSERT_EQ(drawn.hits.size(), 1u);
  d.window_click(kHelp, drawn.hits[0].GetCenter());
  EXPECT_EQ(s.page, help::kToolbarPage);

  // A link: the Overview's link to the Import page.
  d.window_click(kHelp, drawn.page_rows[help::kOverviewPage].GetCenter());
  d.frame();
  ASSERT_EQ(s.page, help::kOverviewPage);
  const auto links = help_texts(d, "Import", drawn.content, deckwork::THEMES[0].theme.accent_hi);
  ASSERT_FALSE(links.empty());
  d.window_click(kHelp, centre(*links[0]));
  EXPECT_EQ(s.page, help::kImportPage);

  // With Follow context on, the Song settings page in front turns the help to its section.
  ASSERT_TRUE(s.follow);
  d.app().requests.tab = kTabSettings;
  d.frames(2);
  EXPECT_EQ(s.page, help::kSettingsPage);
  EXPECT_FALSE(help_texts(d, "Song settings", drawn.content, deckwork::THEMES[0].theme.text_strong).empty());

  // The close button closes it; the help key opens a new window at the same page.
  d.host().close_buttons.insert(kHelp);
  d.frames(2);
  EXPECT_FALSE(d.app().windows.help_shown);
  EXPECT_EQ(d.host().window(kHelp), nullptr);
  d.key(SDLK_F12);
  EXPECT_EQ(d.host().windows_opened, 2);
  EXPECT_EQ(s.page, help::kSettingsPage);

  // Follow context switched off in the window is kept in editor.txt.
  d.frames(2);
  d.window_click(kHelp, drawn.follow_switch.GetCenter());
  EXPECT_FALSE(s.follow);
  d.app().on_exit();
  EXPECT_NE(read_file(config.dir() / "editor.txt").find("help_follow 0\n"), std::string::npos);
}

TEST(AppHelp, AClickedStatusCodeAndAViewsRequestOpenTheirEntries) {
  Driver d;
  d.frame();
  d.app().set_status(StatusCode::F07, "/nowhere/song.morvane: the folder cannot be written");
  d.frame();
  // A click on the status line opens the Error messages page at the code's entry.
  const deckwork::PaintRecord* line = d.find("/nowhere/song.morvane: the folder cannot be written");
  ASSERT_NE(line, nullptr);
  d.click("/nowhere/song.morvane: the folder cannot be written");
  d.frame();
  ASSERT_TRUE(d.app().windows.help_shown);
  EXPECT_EQ(d.app().windows.help->page, help::kErrorsPage);
  EXPECT_EQ(d.app().windows.help->jump.page, help::kErrorsPage);
  // A view's request opens its page.
  d.app().requests.open_help("caps.md");
  d.frames(2);
  EXPECT_EQ(d.app().windows.help->page, help::kCapsPage);
  // The Help menu's entry when it is closed again.
  d.key(SDLK_F12);
  EXPECT_FALSE(d.app().windows.help_shown);
  ASSERT_TRUE(d.click("Help"));
  ASSERT_TRUE(d.click("Help"));  // the entry under the menu's button
  d.frame();
  EXPECT_TRUE(d.app().windows.help_shown);
}

TEST(AppKeys, PreferencesKeysCapturesF10ForPlayPauseAndSpaceNoLongerPlays) {
  TempConfig config;
  Driver d(config.dir());
  d.frame();
  d.key(SDLK_p, KMOD_LCTRL);
  ASSERT_NE(d.app().windows.prefs_page, 255) << "Preferences open";
  ASSERT_TRUE(d.click_leftmost("Keys"));
  EXPECT_EQ(d.app().windows.prefs_page, 3);
  d.frame();
  const pages::KeysRowLayout* play = d.app().keys_page.row_of("play");
  ASSERT_NE(play, nullptr);
  // The x on each of its two keys (shown while the pointer is over the row) takes it off.
  for (const char* old : {"Space", "F2"}) {
    d.move(d.app().keys_page.row_of("play")->row.GetCenter());
    d.frames(2);
    play = d.app().keys_page.row_of("play");
    ASSERT_FALSE(play->xs.empty());
    const ImVec2 x = play->xs.front().second.GetCenter();
    d.click_at(x);
    EXPECT_EQ(lib::history_labels().first.back(), std::string("Key ") + old + " off: Play / Pause");
  }
  play = d.app().keys_page.row_of("play");
  const ImVec2 dot = play->dot.GetCenter();
  d.click_at(dot);
  ASSERT_TRUE(d.app().listen.listening());
  d.frame();
  EXPECT_EQ(d.app().keys_page.strip_text,
            "Listening for Play / Pause: press a key, or a key, button or knob on a MIDI controller. Esc stops.");
  d.key(SDLK_F10);
  EXPECT_FALSE(d.app().listen.listening());
  EXPECT_EQ(lib::transport_state(), lib::PlayState::stopped) << "the captured key played nothing";
  EXPECT_EQ(read_file(config.dir() / "keys.txt"), "play F10\n");
  EXPECT_EQ(lib::history_labels().first.back(), "Key F10: Play / Pause");

  // Closed again: Space no longer plays, F10 does.
  d.app().windows.prefs_page = 255;
  d.frame();
  d.key(SDLK_SPACE);
  d.frames_for(100);
  EXPECT_NE(lib::transport_state(), lib::PlayState::playing);
  d.key(SDLK_F10);
  d.frames_for(150);
  EXPECT_EQ(lib::transport_state(), lib::PlayState::playing);
  d.key(SDLK_F10);
  d.frames_for(100);
  EXPECT_NE(lib::transport_state(), lib::PlayState::playing);
}

// A temporary folder, removed at the end.
struct TempDir {
  fs::path dir;
  TempDir() {
    static int n = 0;
    dir = fs::temp_directory_path() / ("morvane-views-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    fs::create_directories(dir);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

TEST(AppFiles, CtrlOOpensTheFileWindowWhereATypedFolderSongPreviewsAndOpens) {
  TempDir tmp;
  Song song = lib::default_song();
  song.export_.title = "Night Drive";
  song.export_.author = "A. Composer";
  fs::create_directories(tmp.dir / "songs");
  const fs::path path = tmp.dir / "songs" / "night.morvane";
  ASSERT_TRUE(lib::write_via_tmp(path, lib::song_json(song, std::nullopt, std::nullopt)));
  std::ofstream(tmp.dir / "songs" / "notes.txt") << "not a song";

  Driver d;
  d.frame();
  d.key(SDLK_o, KMOD_LCTRL);
  ASSERT_NE(d.app().files.file_window, nullptr) << "Ctrl+O opens the file window";
  EXPECT_EQ(d.app().files.file_window_for.kind, FileRequest::Open);
  // Ctrl+L, the folder typed over the path shown, Enter.
  d.key(SDLK_l, KMOD_LCTRL);
  d.frame();
  d.key(SDLK_a, KMOD_LCTRL);
  d.type((tmp.dir / "songs").string());
  d.frame();
  d.key(SDLK_RETURN);
  ASSERT_TRUE(d.frames_until([&] { return d.find("night.morvane") != nullptr; }))
      << d.app().files.file_window->folder << " typed " << d.app().files.file_window->typed_path.value_or("(none)");
  EXPECT_EQ(d.find("notes.txt"), nullptr) << "the open request lists songs only";
  // The App ran no shortcut of its own on the typed keys: the song and the transport are as they were.
  EXPECT_EQ(lib::transport_state(), lib::PlayState::stopped);
  ASSERT_TRUE(d.click("night.morvane"));
  ASSERT_TRUE(d.frames_until([&] { return d.find("Night Drive") != nullptr; })) << "the preview shows its title";
  EXPECT_NE(d.find("A. Composer"), nullptr);
  ASSERT_TRUE(d.click("Open"));
  ASSERT_TRUE(d.frames_until_song_read()) << "the song file is read off the UI thread";
  d.frame();
  EXPECT_EQ(d.app().files.file_window, nullptr);
  EXPECT_EQ(d.host().title, "Morvane - night.morvane");
  EXPECT_EQ(lib::with_song([](const Song* s) { return s ? s->export_.title : std::string(); }), "Night Drive");
  ASSERT_FALSE(d.app().settings.recent_dirs.empty());
  EXPECT_TRUE(browser::same_path(d.app().settings.recent_dirs.front(), tmp.dir / "songs"));
}

// A relative path typed in the file window starts from the folder the window shows, not from
// the program's working folder: a folder typed so is entered, a song typed so opens.
TEST(AppFiles, ARelativeTypedPathStartsFromTheFolderTheFileWindowShows) {
  TempDir tmp;
  Song song = lib::default_song();
  song.export_.title = "Relative Tune";
  fs::create_directories(tmp.dir / "songs" / "old");
  ASSERT_TRUE(lib::write_via_tmp(tmp.dir / "songs" / "old" / "tune.morvane", lib::song_json(song, std::nullopt, std::nullopt)));
  Driver d;
  d.frame();
  d.key(SDLK_o, KMOD_LCTRL);
  ASSERT_NE(d.app().files.file_window, nullptr);
  // Ctrl+L, a path typed over the one shown, Enter.
  auto type_path = [&](const std::string& text) {
    d.key(SDLK_l, KMOD_LCTRL);
    d.frame();
    d.key(SDLK_a, KMOD_LCTRL);
    d.type(text);
    d.frame();
    d.key(SDLK_RETURN);
  };
  type_path(tmp.dir.string());
  ASSERT_TRUE(d.frames_until([&] { return d.find("songs/") != nullptr; }));
  type_path("songs");
  ASSERT_TRUE(d.frames_until([&] { return d.find("old/") != nullptr; }));
  ASSERT_NE(d.app().files.file_window, nullptr);
  EXPECT_TRUE(browser::same_path(d.app().files.file_window->folder, tmp.dir / "songs"));
  type_path("old/tune.morvane");
  ASSERT_TRUE(d.frames_until([&] { return d.app().files.file_window == nullptr; }))
      << d.app().files.file_window->status.value_or("(no status)");
  ASSERT_TRUE(d.frames_until_song_read()) << "the song file is read off the UI thread";
  EXPECT_EQ(d.host().title, "Morvane - tune.morvane");
  EXPECT_EQ(lib::with_song([](const Song* s) { return s ? s->export_.title : std::string(); }), "Relative Tune");
}

TEST(AppTimeline, TheDefaultSongsClipsShowAndADragMovesOneInOneStep) {
  Driver d;
  d.frames(2);
  ASSERT_NE(d.app().timeline, nullptr);
  timeline::TimelineState& s = *d.app().timeline;
  ASSERT_EQ(s.shown_clips.size(), 3u) << "the default song's three clips";
  EXPECT_NE(d.find("Voices"), nullptr);
  const ImRect area = s.timeline_rect;
  EXPECT_GT(area.GetHeight(), 100.0f);
  const ImVec2 lanes(area.Min.x + s.lane.header_width, area.Min.y + s.lane.strip_height + s.lane.ruler_height);
  ImRect clip;
  for (const auto& c : s.shown_clips)
    if (c.key == app::clip_ref(0, 0)) clip = s.lane.clip_rect(s.lane.row_offsets(s.lane_rows), lanes, c);
  ASSERT_GT(clip.GetWidth(), 4.0f);
  const size_t steps = lib::history_labels().first.size();
  // Dragged four beats (16 ticks) to the right.
  const ImVec2 a = clip.GetCenter(), b(a.x + 16 * s.lane.px_per_tick, a.y);
  testing::drag_between(d, a, b, SDL_BUTTON_LEFT, 4);
  ASSERT_EQ(lib::history_labels().first.size(), steps + 1);
  EXPECT_EQ(lib::history_labels().first.back(), "Move clip");
  EXPECT_EQ(lib::with_song([](const Song* x) { return x->arrangement[0][0].start; }), 16u);
  EXPECT_EQ(d.app().timeline->picked_clips, (std::vector<uint64_t>{app::clip_ref(0, 0)}));
  d.key(SDLK_z, KMOD_LCTRL);
  EXPECT_EQ(lib::with_song([](const Song* x) { return x->arrangement[0][0].start; }), 0u) << "undo puts it back";
}

TEST(AppExport, FileExportOpensTheExportWindowWhoseExportWritesThePsid) {
  TempDir tmp;
  Driver d;
  d.app().settings.save_dir = tmp.dir;
  d.app().settings.export_kind = 0;
  d.frame();
  ASSERT_TRUE(d.click("File"));
  ASSERT_TRUE(d.click("Export..."));
  d.frames(2);
  ASSERT_NE(d.app().files.export_window, nullptr);
  pages::ExportWindow& w = *d.app().files.export_window;
  EXPECT_TRUE(w.drawn.status_line.starts_with("Writes ")) << w.drawn.status_line;
  EXPECT_TRUE(w.drawn.status_line.ends_with(".sid")) << w.drawn.status_line;
  d.click_at(w.drawn.export_button);
  d.frames(2);
  EXPECT_EQ(d.app().files.export_window, nullptr) << "written: the window closes";
  std::vector<fs::path> sids;
  for (const auto& e : fs::directory_iterator(tmp.dir))
    if (e.path().extension() == ".sid") sids.push_back(e.path());
  ASSERT_EQ(sids.size(), 1u);
  // A PSID file starts with its magic and version 2 or more.
  const std::string bytes = read_file(sids[0]);
  ASSERT_GE(bytes.size(), 0x7Cu);
  EXPECT_EQ(bytes.substr(0, 4), "PSID");
  EXPECT_GE(uint8_t(bytes[5]), 2);
  EXPECT_TRUE(browser::same_path(*d.app().settings.save_dir, tmp.dir));
}

TEST(AppImport, ADroppedGoatTrackerSongWaitsOnTheImportTabAndImportOpensIt) {
  const fs::path song = fs::path(MORVANE_FIXTURES) / "goattracker" / "consultant.sng";
  MORVANE_NEED_FIXTURE_PATH(song, "a GoatTracker song");
  Driver d;
  d.frame();
  d.drop(song.string());
  d.frames(2);
  EXPECT_EQ(d.app().tabs.left_tab, kTabImport);
  ASSERT_NE(d.app().files.import_page, nullptr);
  ASSERT_TRUE(d.app().files.import_page->pending);
  const pages::ImportPageState& st = *d.app().files.import_page;
  EXPECT_NE(std::find(st.lines.begin(), st.lines.end(), "consultant.sng"), st.lines.end());
  EXPECT_NE(std::find(st.lines.begin(), st.lines.end(), "A GoatTracker song."), st.lines.end());
  std::optional<ImRect> import;
  for (const auto& [label, r] : st.controls)
    if (label == "Import") import = r;
  ASSERT_TRUE(import);
  d.click_at(*import);
  d.frames(2);
  EXPECT_FALSE(d.app().files.import_page->pending);
  ASSERT_TRUE(lib::import_record());
  EXPECT_FALSE(d.app().files.song_path) << "an imported song has no file of its own yet";
  EXPECT_EQ(d.host().title.find("consultant.sng"), std::string::npos);
}

// The Import tab's Import opens the converted song as every song is opened: an instrument the
// old song kept in its image for a note played on the keys goes with it.
TEST(AppImport, ImportOnTheTabLetsTheOldSongsKeyInstrumentsGoAsOpeningDoes) {
  const fs::path song = fs::path(MORVANE_FIXTURES) / "goattracker" / "consultant.sng";
  MORVANE_NEED_FIXTURE_PATH(song, "a GoatTracker song");
  Driver d;
  Song five = lib::default_song();
  while (five.names.size() < 5) five.add_instrument();
  lib::new_song(five);
  d.frames(2);
  ASSERT_NE(d.app().transport.entry_instrument, 4);
  const auto kept = [] { return lib::PUBLISHED.keep_instruments.get().value_or(std::vector<uint8_t>{}); };
  ASSERT_TRUE(lib::prepare_key_instrument(4)) << "instrument 4 kept for a note played on it";
  ASSERT_TRUE(std::ranges::count(kept(), 4));
  ASSERT_TRUE(d.import_dropped(song.string())) << "the Import tab and its Import";
  ASSERT_TRUE(lib::import_record()) << "the converted song is open";
  EXPECT_FALSE(d.app().files.pending_request) << "no question: the old song had no unsaved changes";
  EXPECT_FALSE(std::ranges::count(kept(), 4))
      << "the old song's key instrument is not carried into the imported song's image";
}

TEST(AppToolbar, TheRowBesideTheTransportSwitchesTheEditorModeAndSnap) {
  Driver d;
  d.frames(2);
  ASSERT_NE(d.app().toolbar, nullptr);
  const deckwork::PaintRecord* rec = d.find("Tracker");
  ASSERT_NE(rec, nullptr);
  const deckwork::PaintRecord* play = nullptr;
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Text && r.text == "Oct") play = &r;
  ASSERT_NE(play, nullptr);
  EXPECT_LT(play->b.y, d.app().timeline->timeline_rect.Min.y) << "the row stands above the timeline";
  ASSERT_TRUE(d.click("Tracker"));
  EXPECT_EQ(d.app().tabs.view, EditorMode::Tracker);
  ASSERT_TRUE(d.click("DAW"));
  EXPECT_EQ(d.app().tabs.view, EditorMode::Daw);
  const std::optional<ImRect> snap = d.app().toolbar->control("snap");
  ASSERT_TRUE(snap);
  ASSERT_TRUE(d.app().settings.snap);
  const ImVec2 at = snap->GetCenter();
  d.click_at(at);
  EXPECT_FALSE(d.app().settings.snap) << "Snap to grid off, kept for editor.txt";
}

TEST(AppPlayAlong, ANoteKeyHeldStrikesTheFirstVoiceAndItsReleaseLetsGo) {
  Driver d;
  d.frames(2);
  auto gate = [](int v) { return (lib::sid_registers_now()[7 * v + 4] & 1) != 0; };
  auto frames_until_gate = [&](int v, bool on) {
    return d.frames_until([&] { return gate(v) == on; }, 10000);
  };
  ASSERT_TRUE(frames_until_gate(0, false)) << "voice 1 gated before the key";
  d.push_key_event(true, SDLK_q);
  ASSERT_TRUE(frames_until_gate(0, true)) << "Q strikes voice 1";
  const auto r = lib::sid_registers_now();
  // Q is the piano's twelfth key: note 1 + 12 (Oct - 1) + 12, which is C-3 at the App's Oct 3 (note 37);
  // its frequency 440 Hz * 2^((note - 58) / 12) on the PAL clock of 985248 Hz.
  ASSERT_EQ(d.app().transport.entry_octave, 3);
  const double want = 440.0 * std::pow(2.0, (37 - 58) / 12.0) * 16777216.0 / 985248.0;
  EXPECT_NEAR(double(r[0] | (r[1] << 8)), want, 3.0);
  EXPECT_FALSE(gate(1));
  d.push_key_event(false, SDLK_q);
  EXPECT_TRUE(frames_until_gate(0, false)) << "the release lets go";
  // In the Tracker view the keys enter notes at the cursor, sounding on the cursor's voice
  // (here voice 2): the play-along's voice 1 stays silent.
  d.app().tabs.view = EditorMode::Tracker;
  d.frame();
  d.app().tracker->cursor.voice = 1;
  d.push_key_event(true, SDLK_q);
  d.frames_for(150);
  EXPECT_FALSE(gate(0));
  d.push_key_event(false, SDLK_q);
  d.frame();
}

}  // namespace
}  // namespace app
