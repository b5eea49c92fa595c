// The Import tab drawn frame by frame in a headless toolkit context: a fixture song picked, its
// options set with clicks, Import pressed; judged by the report lines against what the program's
// own `morvane --import` prints for the file, the song the store then holds and plays, and what
// the MIDI options change in it.
#include "import_page.h"

#include <fstream>
#include <sstream>

#include "sidcore/base/fixtures.h"
#include "sidcore/render/analysis/midi_song.h"
#include "sidcore/render/export_plan.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_testing.h"
#include "sidcore/store/preview_build.h"

#include "deckwork/headless.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

namespace pages {
namespace {

namespace fs = std::filesystem;
using morvane_testing::run_command;

const deckwork::Theme& grey() { return deckwork::THEMES[0].theme; }
// The shared fixtures: MORVANE_FIXTURES in the environment when set, else beside the checkout.
fs::path fixtures_root() {
  const char* env = std::getenv("MORVANE_FIXTURES");
  return env && *env ? fs::path(env) : fs::path(MORVANE_FIXTURES);
}
fs::path fixture(const std::string& sub) { return fixtures_root() / sub; }
std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

struct TempDir {
  fs::path path;
  TempDir() {
    const char* t = std::getenv("TMPDIR");
    std::string tmpl = (fs::path(t && *t ? t : "/tmp") / "morvane_import_XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The report lines `morvane --import` prints: "  LOST: x" and "  CHANGED: x", in order.
std::pair<std::vector<std::string>, std::vector<std::string>> program_report(const fs::path& song, const fs::path& out) {
  int st = 0;
  const std::string text = run_command(std::string(MORVANE_PROGRAM) + " --import " + q(song) + " " + q(out), &st);
  EXPECT_EQ(st, 0) << text;
  std::vector<std::string> lost, changed;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (l.starts_with("  LOST: ")) lost.push_back(l.substr(8));
    if (l.starts_with("  CHANGED: ")) changed.push_back(l.substr(11));
  }
  return {lost, changed};
}

class ImportPageTest : public lib_testing::StoreTest {
 protected:
  deckwork::Headless h;
  TempDir dir;
  ImportPageState st;
  app::Requests requests;
  ImVec2 size{1400, 1100};

  void SetUp() override {
    StoreTest::SetUp();
    start("before");
  }
  void frame() {
    if (h.fonts().needs_rebuild()) h.fonts().rebuild();
    h.ui().begin_frame(size, 1.0f, 1.0f / 60.0f);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(size);
    ImGui::Begin("middle", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    draw_import_tab(st, grey(), requests);
    ImGui::End();
    h.ui().end_frame();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  const ImRect* control(std::string_view label) {
    for (auto& [l, r] : st.controls)
      if (l == label) return &r;
    return nullptr;
  }
  void click(std::string_view label, float at = 0.5f) {
    frames(2);
    const ImRect* r = control(label);
    ASSERT_TRUE(r) << label;
    const ImVec2 p(r->Min.x + (r->Max.x - r->Min.x) * at, (r->Min.y + r->Max.y) / 2);
    h.move(p.x, p.y);
    frame();
    h.button(true, p.x, p.y);
    frame();
    h.button(false, p.x, p.y);
    frame();
  }
  bool drew(std::string_view text) const {
    return std::find(st.lines.begin(), st.lines.end(), text) != st.lines.end();
  }
  // The lines under a heading of the report, up to the next heading or the end.
  std::vector<std::string> under(std::string_view heading) const {
    std::vector<std::string> out;
    auto it = std::find(st.lines.begin(), st.lines.end(), heading);
    if (it == st.lines.end()) return out;
    for (++it; it != st.lines.end() && !it->ends_with(":"); ++it) out.push_back(*it);
    return out;
  }
};

TEST_F(ImportPageTest, GoatTrackerReportIsTheProgramsAndTheSongPlays) {
  const fs::path song = fixture("goattracker/consultant.sng");
  MORVANE_NEED_FIXTURE_PATH(song, "a GoatTracker song");
  frames(1);
  EXPECT_TRUE(control("Choose a song..."));
  import_song_file(st, song, 0, std::nullopt);
  frames(2);
  EXPECT_TRUE(drew("consultant.sng"));
  EXPECT_TRUE(drew("A GoatTracker song."));
  click("Import");
  ASSERT_FALSE(st.pending) << (st.pending && st.pending->refusal ? *st.pending->refusal : "");
  ASSERT_TRUE(lib::import_record());
  frames(2);
  EXPECT_TRUE(drew("consultant.sng"));
  const auto [lost, changed] = program_report(song, dir.path / "out.morvane");
  EXPECT_EQ(under("Did not come across:"), lost);
  EXPECT_EQ(under("Came across differently:"), changed);
  EXPECT_FALSE(lost.empty() && changed.empty()) << "the fixture's report is expected to note something";
  EXPECT_TRUE(drew("The song has not changed since."));
  EXPECT_TRUE(control("Import again..."));
  // The song plays: the preview's own build takes it and a player of its image starts.
  std::optional<Song> now = lib::with_song([](const Song* s) { return std::optional<Song>(*s); });
  ASSERT_TRUE(now);
  EXPECT_EQ(lib::build_error_for(*now), std::nullopt);
  auto player = render::player_for_song(*now);
  EXPECT_TRUE(player) << (player ? "" : player.error());
  EXPECT_FALSE(now->arrangement[0].empty());
  // The export's texts are the ones the program's own import writes: name, author, copyright.
  std::ifstream cli_file(dir.path / "out.morvane");
  std::stringstream cli_text;
  cli_text << cli_file.rdbuf();
  const Json cli = Json::parse(cli_text.str(), nullptr, false);
  ASSERT_TRUE(cli.is_object() && cli.contains("export")) << cli_text.str().substr(0, 200);
  EXPECT_EQ(now->export_.title, cli["export"].value("title", std::string()));
  EXPECT_EQ(now->export_.author, cli["export"].value("author", std::string()));
  EXPECT_EQ(now->export_.released, cli["export"].value("released", std::string()));
  EXPECT_FALSE(now->export_.released.empty());
  // "Choose another song..." asks for the file window of an import.
  click("Choose another song...");
  ASSERT_TRUE(requests.file);
  EXPECT_EQ(requests.file->kind, app::FileRequest::Import);
}

TEST_F(ImportPageTest, UnsavedChangesKeepTheImportWaiting) {
  const fs::path song = fixture("goattracker/consultant.sng");
  MORVANE_NEED_FIXTURE_PATH(song, "a GoatTracker song");
  lib::edit_song("an edit", [](Song& s) { s.names[0] = "edited"; });
  ASSERT_TRUE(lib::has_unsaved_changes());
  import_song_file(st, song, 0, std::nullopt);
  click("Import");
  EXPECT_TRUE(st.waiting_open);
  EXPECT_EQ(lib_testing::current_name(), "edited");
  ASSERT_TRUE(open_waiting_import(st));
  EXPECT_FALSE(st.pending);
  EXPECT_TRUE(lib::import_record());
}

TEST_F(ImportPageTest, TheMidiOptionsChangeWhatTheImportMakes) {
  const fs::path song = fixture("midi/waltz-3-4.mid");
  MORVANE_NEED_FIXTURE_PATH(song, "a MIDI file");
  import_song_file(st, song, 0, std::nullopt);
  frames(2);
  ASSERT_TRUE(st.pending && st.pending->info);
  ASSERT_TRUE(st.pending->info->midi);
  const auto parts = st.pending->info->midi->parts.size();
  ASSERT_GE(parts, 1u);
  EXPECT_TRUE(drew("A MIDI song."));
  ASSERT_TRUE(st.pending->midi.voices[0]);
  const std::size_t first = *st.pending->midi.voices[0];

  // As the defaults make it.
  click("Import");
  ASSERT_FALSE(st.pending);
  Song by_default = lib::with_song([](const Song* s) { return *s; });
  EXPECT_FALSE(by_default.arrangement[0].empty());
  const auto report = lib::import_record();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->format, "MIDI");

  // Again, V1 taken off its part and the grid at 1/32: voice 1 plays nothing, the steps are finer.
  import_song_file(st, song, 0, std::nullopt);
  click("V1 part " + std::to_string(first));
  EXPECT_FALSE(st.pending->midi.voices[0]);
  click("grid value", 0.9f);
  EXPECT_EQ(st.pending->midi.grid, 8u);
  click("Import");
  ASSERT_FALSE(st.pending);
  Song changed = lib::with_song([](const Song* s) { return *s; });
  EXPECT_TRUE(changed.arrangement[0].empty());
  EXPECT_NE(changed.params.beat_ticks, by_default.params.beat_ticks);

  // The options are remembered for the same file with the same parts.
  import_song_file(st, song, 0, std::nullopt);
  EXPECT_EQ(st.pending->midi.grid, 8u);
  EXPECT_FALSE(st.pending->midi.voices[0]);
}

// A song sent out as MIDI by the export and imported back keeps its name: the export names the
// file's first track after the song's title, and the import takes that name as the title.
TEST_F(ImportPageTest, ASongsOwnMidiExportComesBackWithItsTitle) {
  const fs::path song = fixture("goattracker/consultant.sng");
  MORVANE_NEED_FIXTURE_PATH(song, "a GoatTracker song");
  import_song_file(st, song, 0, std::nullopt);
  click("Import");
  ASSERT_FALSE(st.pending);
  const Song gt = lib::with_song([](const Song* s) { return *s; });
  ASSERT_FALSE(gt.export_.title.empty());
  const auto [start, end] = gt.export_range();
  auto bytes = midifile::export_midi(gt, start, end, "consultant", gt.export_.midi);
  ASSERT_TRUE(bytes) << bytes.error();
  const fs::path mid = dir.path / "consultant.mid";
  std::ofstream(mid, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
  import_song_file(st, mid, 0, std::nullopt);
  frames(2);
  EXPECT_TRUE(drew("A MIDI song."));
  click("Import");
  ASSERT_FALSE(st.pending) << (st.pending && st.pending->refusal ? *st.pending->refusal : "");
  ASSERT_EQ(lib::import_record()->format, "MIDI");
  EXPECT_EQ(lib::with_song([](const Song* s) { return s->export_.title; }), gt.export_.title);
}

// A file that changes its tempo plays at one tempo throughout, in whole frames a step: the page
// gives that tempo before the import and the report after it. LilyPond's BWV 775 holds 88 BPM
// longest, in 3/8: steps of 9 and 8 frames at PAL's 3007.47 frames a minute, 3007.47 / 34 = 88.46.
TEST_F(ImportPageTest, AFileThatChangesItsTempoSaysTheTempoTheSongPlays) {
  const fs::path song = fixture("midi/BWV_775.mid");
  MORVANE_NEED_FIXTURE_PATH(song, "a MIDI file whose tempo changes");
  import_song_file(st, song, 0, std::nullopt);
  frames(2);
  ASSERT_TRUE(st.pending && st.pending->info && st.pending->info->midi);
  const auto changes = std::to_string(st.pending->info->midi->tempo_changes);
  EXPECT_TRUE(
      drew("It changes its tempo " + changes +
           " times: the song plays at 88.46 BPM throughout, as near as whole frames a step come to 88.00 "
           "BPM, the tempo it holds longest."));
  click("Import");
  ASSERT_FALSE(st.pending);
  frames(2);
  EXPECT_EQ(
      under("Came across differently:").front(),
      "The file changes its tempo " + changes +
          " times; the song plays at 88.46 BPM throughout, as near as whole frames a step come to the file's "
          "88.00 BPM");
}

TEST_F(ImportPageTest, AFileThatIsNotASongSaysWhyAndOffersNoImport) {
  const fs::path junk = dir.path / "junk.sng";
  std::ofstream(junk) << "not a song at all";
  import_song_file(st, junk, 0, std::nullopt);
  frames(2);
  ASSERT_FALSE(st.lines.size() < 2);
  EXPECT_TRUE(st.lines[1].starts_with("Morvane cannot import this song: ")) << st.lines[1];
  EXPECT_FALSE(control("Import"));
  EXPECT_EQ(lib_testing::current_name(), "before");
}

TEST(ImportTexts, NoteNamesAndTimes) {
  EXPECT_EQ(midi_note_name(60), "C-4");
  EXPECT_EQ(midi_note_name(0), "C-0");
  EXPECT_EQ(midi_note_name(25), "C#1");
  const std::string t = format_import_time(std::chrono::system_clock::from_time_t(0));
  // "1970-01-01 01:00:00 +01:00": the offset written with its colon.
  ASSERT_EQ(t.size(), 26u) << t;
  EXPECT_EQ(t[10], ' ');
  EXPECT_EQ(t[23], ':');
  Record r;
  r.file = "a.sng";
  r.format = "GoatTracker";
  r.multispeed = 2;
  r.imported = t;
  r.lost.push_back({"x", 0});
  const Json j = record_to_json(r);
  EXPECT_EQ(j["file"], "a.sng");
  EXPECT_EQ(j["lost"][0]["what"], "x");
  EXPECT_FALSE(j.contains("changed"));
}

}  // namespace
}  // namespace pages
