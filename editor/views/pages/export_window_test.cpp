// The export window drawn frame by frame in a headless toolkit context, pressed through the input
// queue, writing real files into a temporary folder; judged by the probe's own files for the same
// song, sndfile-info, flac -t, the status it hands back and what it leaves on disk.
#include "export_window.h"
#include "export_job.h"

#include <fstream>
#include <iterator>
#include <thread>

#include "sidcore/base/fixtures.h"
#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_instr_edits.h"
#include "sidcore/store/lib_testing.h"

#include "deckwork/headless.h"
#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

namespace pages {
namespace {

namespace fs = std::filesystem;
using morvane_testing::run_command;

// Drives the export window as a user would and checks what it shows, returns and writes. The
// fixture installs a song in the store that lib works on, open() makes an ExportWindow aimed at a
// temporary folder, and frame() runs one headless toolkit frame around one export_window_update.
// Clicks aim at rectangles the previous frame left in w->drawn, so a page has to be drawn before
// it can be pressed. Outcomes land in `last`, which the next frame overwrites; the rest is judged
// from the status line, the files on disk and outside programs.
const deckwork::Theme& grey() { return deckwork::THEMES[0].theme; }

// The shared fixtures: MORVANE_FIXTURES in the environment when set, else beside the checkout.
fs::path fixtures_root() {
  // The environment variable and the compile-time macro share a name. A variable set to nothing
  // counts as unset.
  const char* env = std::getenv("MORVANE_FIXTURES");
  return env && *env ? fs::path(env) : fs::path(MORVANE_FIXTURES);
}
fs::path fixture(const std::string& name) { return fixtures_root() / "goattracker" / name; }

// A file that cannot be opened reads as an empty string, so comparing two missing files would
// succeed; a test that compares files should also check that one of them holds something.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// Single quotes keep spaces and shell signs in a path literal. The path itself must hold no single
// quote.
std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

// A folder of the test's own under TMPDIR, removed at the end.
struct TempDir {
  fs::path path;
  TempDir() {
    const char* t = std::getenv("TMPDIR");
    // mkdtemp needs the six X's at the end and overwrites them in place, so the template is a
    // mutable string and not a literal.
    std::string tmpl = (fs::path(t && *t ? t : "/tmp") / "morvane_export_XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    // The overload with an error code does not throw when a removal fails, which matters inside a
    // destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The song as the probe reads an importable file: imported with the default options.
Song song_as_probe_reads(const fs::path& file) {
  const std::string text = read_all(file);
  // The span only views `text`, which therefore has to live until the import is done.
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  auto imported = import::import_song(bytes, {});
  EXPECT_TRUE(imported) << (imported ? "" : imported.error());
  auto save = read_project_value(std::move(imported->project));
  EXPECT_TRUE(save);
  return Song::from_save(std::move(*save));
}

class ExportWindowTest : public lib_testing::StoreTest {
 protected:
  deckwork::Headless h;
  // Declared before `w`, so the window is destroyed first and the folder removed after it.
  TempDir dir;
  std::optional<ExportWindow> w;
  ExportOutcome last;
  ImVec2 size{1400, 1100};

  void SetUp() override {
    StoreTest::SetUp();
    // Without the fixture no song is installed here; the tests that need none of it install a
    // small named song themselves.
    if (!fs::exists(fixture("consultant.sng"))) return;
    lib::install_new(song_as_probe_reads(fixture("consultant.sng")), "Open");
  }
  bool have_song() { return fs::exists(fixture("consultant.sng")); }

  void open(ExportTarget t, const std::string& name) {
    // A fresh window replaces the old one, so its message, pending question and measured tempo are
    // gone, while the export settings stay with the song in the store. No preset means no mute or
    // solo was on.
    w = ExportWindow::make(t, name, dir.path, std::nullopt);
  }
  void frame() {
    // Glyphs asked for by the last frame are built before the next one begins.
    if (h.fonts().needs_rebuild()) h.fonts().rebuild();
    h.ui().begin_frame(size, 1.0f, 1.0f / 60.0f);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(size);
    ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    // Each frame overwrites the outcome, so a caller has to look at it before drawing another.
    last = export_window_update(*w, grey(), size);
    ImGui::End();
    h.ui().end_frame();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void click(const ImRect& r) {
    // The middle is copied before any frame runs, because `r` usually refers into w->drawn, which
    // the frames below fill anew.
    const ImVec2 p = r.GetCenter();
    h.move(p.x, p.y);
    frame();
    // Move, press and release each get a frame of their own: the toolkit must see the pointer over
    // the button before the press, and a button acts on the release.
    h.button(true, p.x, p.y);
    frame();
    h.button(false, p.x, p.y);
    frame();
  }
  // Presses Export and waits for the outcome (frames while a job runs).
  ExportOutcome press_export() {
    frames(2);
    click(w->drawn.export_button);
    // A PSID or MIDI export is finished within the click's last frame, so its outcome is taken
    // before the loop can draw again.
    ExportOutcome out = last;
    // Gives a job at least 6000 x 5 ms, or 30 seconds, before giving up. With no job the loop does
    // not run.
    for (int i = 0; i < 6000 && w->job; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      frame();
      if (last.kind != ExportOutcome::Kind::Nothing) out = last;
    }
    return out;
  }
  // Null when the last frame drew no control of that label. The pointer leads into
  // w->drawn.controls, so copy the rectangle if it is needed after another frame.
  const ImRect* control(std::string_view label) {
    for (auto& [l, r] : w->drawn.controls)
      if (l == label) return &r;
    return nullptr;
  }
};

TEST_F(ExportWindowTest, SidAndManifestAreTheProbesBytes) {
  MORVANE_NEED_FIXTURE_PATH(fixture("consultant.sng"), "a GoatTracker song");
  open(ExportTarget::Sid, "consultant");
  frames(2);
  EXPECT_EQ(w->drawn.status_line, "Writes consultant.sid");
  // The manifest switch on the page: one "export settings" step, two files.
  ASSERT_TRUE(control("Write a manifest with it"));
  click(*control("Write a manifest with it"));
  EXPECT_EQ(lib::history_labels().first.back(), "export settings");
  ASSERT_TRUE(lib::export_settings()->manifest);
  // One more frame, so that the status line is made with the switch already on.
  frame();
  EXPECT_EQ(w->drawn.status_line, "Writes 2 files: consultant.sid, consultant.sid.json");

  ExportOutcome out = press_export();
  ASSERT_EQ(out.kind, ExportOutcome::Kind::Written) << out.sentence;
  ASSERT_EQ(out.paths.size(), 2u);

  // The probe on a project of this very song (the manifest switch included).
  const fs::path project = dir.path / "probe" / "consultant.morvane";
  // A folder of its own keeps the probe's consultant.sid from overwriting the window's file of the
  // same name.
  fs::create_directories(project.parent_path());
  // Saved after the switch was pressed, so the project carries the manifest setting and the probe
  // writes the .json as well.
  ASSERT_TRUE(lib::save_song(project));
  const fs::path sid = dir.path / "probe" / "consultant.sid";
  int st = 0;
  run_command(std::string(MORVANE_PROBE) + " psid " + q(project) + " " + q(sid), &st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(read_all(dir.path / "consultant.sid"), read_all(sid));
  EXPECT_EQ(read_all(dir.path / "consultant.sid.json"), read_all(dir.path / "probe" / "consultant.sid.json"));
  // Guards the comparisons above, which two unreadable files would also pass.
  EXPECT_FALSE(read_all(sid).empty());
}

TEST_F(ExportWindowTest, ASecondExportAsksFirstAndReplaceWrites) {
  MORVANE_NEED_FIXTURE_PATH(fixture("consultant.sng"), "a GoatTracker song");
  open(ExportTarget::Sid, "song");
  ASSERT_EQ(press_export().kind, ExportOutcome::Kind::Written);
  const auto first = fs::last_write_time(dir.path / "song.sid");
  // A new window on the same folder and name, with song.sid still there from the first export.
  open(ExportTarget::Sid, "song");
  ExportOutcome out = press_export();
  // The click only raises the question; nothing is written until Replace is pressed.
  EXPECT_EQ(out.kind, ExportOutcome::Kind::Nothing);
  frame();
  EXPECT_EQ(w->drawn.status_line, "song.sid is there already. Replace it?");
  fs::remove(dir.path / "song.sid");
  // Known contents in place of the first export show whether Replace really wrote: an identical
  // second export could not be told from the first.
  std::ofstream(dir.path / "song.sid") << "old";
  click(w->drawn.replace_button);
  EXPECT_EQ(last.kind, ExportOutcome::Kind::Written) << last.sentence;
  EXPECT_NE(read_all(dir.path / "song.sid"), "old");
  (void)first;
}

TEST_F(ExportWindowTest, MidiIsTheProbesMidi) {
  MORVANE_NEED_FIXTURE_PATH(fixture("consultant.sng"), "a GoatTracker song");
  open(ExportTarget::Midi, "consultant");
  frames(2);
  ASSERT_TRUE(control("Arpeggios"));
  ExportOutcome out = press_export();
  ASSERT_EQ(out.kind, ExportOutcome::Kind::Written) << out.sentence;
  const fs::path mid = dir.path / "probe.mid";
  int st = 0;
  // The probe reads the .sng itself here, so the bytes match only while SetUp imports the song
  // with the same default options.
  run_command(std::string(MORVANE_PROBE) + " midi " + q(fixture("consultant.sng")) + " " + q(mid), &st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(read_all(dir.path / "consultant.mid"), read_all(mid));
}

// A short stretch between the locators, with a marker, as WAV stems and as FLAC.
void short_stretch() {
  lib::edit_song("test stretch", [](Song& s) {
    s.loop_a = 0;
    s.loop_r = 0;
    // The stretch runs from 0 to 96 and the marker sits at 24, inside it, so the rendered file has
    // a marker to carry.
    s.loop_b = 96;
    s.markers.push_back({24, "Verse"});
    s.export_.audio.between_locators = true;
    s.export_.audio.tail = 0.2f;
  });
}

TEST_F(ExportWindowTest, WavStemsWithCueMarkersAndFlacPassTheTools) {
  MORVANE_NEED_FIXTURE_PATH(fixture("consultant.sng"), "a GoatTracker song");
  MORVANE_NEED_TOOL("sndfile-info");
  MORVANE_NEED_TOOL("flac");
  short_stretch();
  open(ExportTarget::Audio, "tune");
  frames(2);
  ASSERT_TRUE(control("V2"));
  click(*control("V2"));
  frame();
  // The mix takes the suffix \" - Mix\" only because a second file is written beside it; alone it
  // would be plain tune.wav.
  EXPECT_EQ(w->drawn.status_line, "Writes 2 files: tune - Mix.wav, tune - Voice 2.wav");
  ExportOutcome out = press_export();
  ASSERT_EQ(out.kind, ExportOutcome::Kind::Written) << out.sentence;
  for (const char* f : {"tune - Mix.wav", "tune - Voice 2.wav"}) {
    int st = 0;
    const std::string info = run_command("sndfile-info " + q(dir.path / f) + " 2>&1", &st);
    EXPECT_EQ(st, 0) << info;
    EXPECT_NE(info.find("cue "), std::string::npos) << info;
    EXPECT_NE(info.find("Verse"), std::string::npos) << info;
  }
  // The V2 pill was written back as one step.
  EXPECT_EQ(lib::export_settings()->audio.voices, 2);

  // The new window reads the settings back from the song, which is why Voice 2 is still among the
  // files though nobody presses V2 again.
  open(ExportTarget::Audio, "tune");
  frames(2);
  ASSERT_TRUE(control("Format"));
  click(*control("Format"));
  frame();
  EXPECT_TRUE(w->audio.flac);
  out = press_export();
  ASSERT_EQ(out.kind, ExportOutcome::Kind::Written) << out.sentence;
  for (const char* f : {"tune - Mix.flac", "tune - Voice 2.flac"}) {
    int st = 0;
    const std::string t = run_command("flac -t " + q(dir.path / f) + " 2>&1", &st);
    EXPECT_EQ(st, 0) << t;
  }
}

TEST_F(ExportWindowTest, StopLeavesNoFileUnderTheFinalName) {
  MORVANE_NEED_FIXTURE_PATH(fixture("consultant.sng"), "a GoatTracker song");
  open(ExportTarget::Audio, "whole");
  // No short stretch is set in this test, so the render covers far more and is still running when
  // Stop is pressed.
  w->audio.flac = true;
  frames(2);
  click(w->drawn.export_button);
  ASSERT_TRUE(w->job);
  frame();
  EXPECT_TRUE(w->drawn.status_line.starts_with("progress")) << w->drawn.status_line;
  click(w->drawn.export_button);  // the first button reads Stop while the job runs
  for (int i = 0; i < 4000 && w->job; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    frame();
  }
  ASSERT_FALSE(w->job);
  frame();
  // A stop asked for by the user is not a failure: the window stays open and only its message
  // tells of it.
  EXPECT_EQ(last.kind, ExportOutcome::Kind::Nothing);
  EXPECT_EQ(w->drawn.status_line, "Stopped, and nothing written.");
  // Lists whatever is in the folder, so a leftover under a temporary name fails the test too.
  for (const auto& e : fs::directory_iterator(dir.path)) ADD_FAILURE() << "left behind: " << e.path();
}

TEST_F(ExportWindowTest, AFolderThatCannotBeWrittenSaysSoAndLosesNothing) {
  MORVANE_NEED_FIXTURE_PATH(fixture("consultant.sng"), "a GoatTracker song");
  // A file where the folder should be: no user, root included, can write under it.
  const fs::path blocker = dir.path / "not_a_folder";
  std::ofstream(blocker) << "kept";
  for (ExportTarget t : {ExportTarget::Sid, ExportTarget::Midi, ExportTarget::Audio}) {
    SCOPED_TRACE(int(t));
    w = ExportWindow::make(t, "song", blocker, std::nullopt);
    // Keeps the render short. Audio comes last in the list, so the changed song does not reach the
    // other two targets.
    if (t == ExportTarget::Audio) short_stretch();
    ExportOutcome out = press_export();
    ASSERT_EQ(out.kind, ExportOutcome::Kind::Failed);
    EXPECT_EQ(out.target, t);
    // The PSID and MIDI sentences begin with the full path of the file. For audio the test asks
    // only that there is a sentence.
    if (t != ExportTarget::Audio) {
      EXPECT_TRUE(out.sentence.starts_with((blocker / "song.").string())) << out.sentence;
    }
    EXPECT_FALSE(out.sentence.empty());
    EXPECT_EQ(read_all(blocker), "kept");
  }
}

TEST_F(ExportWindowTest, ChooseAsksForTheFileWindowAndAPickedPathIsTaken) {
  MORVANE_NEED_FIXTURE_PATH(fixture("consultant.sng"), "a GoatTracker song");
  open(ExportTarget::Audio, "a/b:c.");
  w->audio.flac = true;
  frames(2);
  click(w->drawn.choose_button);
  ASSERT_TRUE(w->choose);
  EXPECT_EQ(w->choose->filter, 3) << "FLAC";
  // The slash and the colon become \"_\", the trailing full stop goes, and the extension of the
  // chosen format is added.
  EXPECT_EQ(w->choose->initial_name, "a_b_c.flac");
  EXPECT_EQ(w->choose->folder, dir.path);
  // A question left open about the old folder's files must not survive a change of folder, or
  // Replace would answer for the wrong files.
  w->pending_replace = std::vector<fs::path>{dir.path / "x"};
  w->take_picked(dir.path / "sub" / "picked.flac");
  EXPECT_EQ(w->folder, dir.path / "sub");
  EXPECT_EQ(w->name, "picked");
  EXPECT_FALSE(w->pending_replace);
}

TEST_F(ExportWindowTest, ReplaceAfterAFileWentAsksAgainForTheRest) {
  MORVANE_NEED_FIXTURE_PATH(fixture("consultant.sng"), "a GoatTracker song");
  // Set in the store before the window is made, so the window starts with two files to write.
  lib::edit_song_no_rebuild("export settings", [](Song& s) { s.export_.manifest = true; });
  open(ExportTarget::Sid, "two");
  std::ofstream(dir.path / "two.sid") << "a";
  std::ofstream(dir.path / "two.sid.json") << "b";
  press_export();
  frame();
  EXPECT_EQ(w->drawn.status_line, "2 of the files are there already. Replace them?");
  // One file goes between the question and the answer, so the list agreed to no longer matches the
  // disk. Replace must then ask about what is left instead of writing.
  fs::remove(dir.path / "two.sid");
  click(w->drawn.replace_button);
  frame();
  EXPECT_EQ(w->drawn.status_line, "two.sid.json is there already. Replace it?");
  EXPECT_EQ(read_all(dir.path / "two.sid.json"), "b");
  // Escape takes the question away and leaves the window open.
  h.key(true, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  frame();
  h.key(false, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  frame();
  EXPECT_EQ(last.kind, ExportOutcome::Kind::Nothing);
  EXPECT_FALSE(w->pending_replace);
}

TEST_F(ExportWindowTest, EscapeStopsARunningRenderAndTheWindowStays) {
  MORVANE_NEED_FIXTURE_PATH(fixture("consultant.sng"), "a GoatTracker song");
  open(ExportTarget::Audio, "esc");
  frames(2);
  click(w->drawn.export_button);
  ASSERT_TRUE(w->job);
  h.key(true, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  frame();
  h.key(false, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  for (int i = 0; i < 4000 && w->job; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    frame();
    // Checked in every frame until the job ends: while a render runs, Escape stops it and may not
    // close the window.
    ASSERT_NE(last.kind, ExportOutcome::Kind::Closed);
  }
  frame();
  EXPECT_EQ(w->drawn.status_line, "Stopped, and nothing written.");
  EXPECT_FALSE(fs::exists(dir.path / "esc.wav"));
}

// The frame count sndfile-info reads from a WAV.
long wav_frames(const fs::path& wav) {
  const std::string info = run_command("sndfile-info " + q(wav) + " 2>&1");
  const auto at = info.find("Frames");
  if (at == std::string::npos) return -1;
  // Takes the number after the first colon that follows \"Frames\"; strtol skips the blanks before
  // it and stops at the first sign that is no digit.
  return std::strtol(info.c_str() + info.find(':', at) + 1, nullptr, 10);
}

TEST_F(ExportWindowTest, AnExactBpmRetimesTheRender) {
  MORVANE_NEED_FIXTURE_PATH(fixture("consultant.sng"), "a GoatTracker song");
  MORVANE_NEED_TOOL("sndfile-info");
  short_stretch();
  // With no tail the whole file scales with the tempo, so the two lengths can be compared as a
  // plain ratio.
  lib::edit_song_no_rebuild("export settings", [](Song& s) { s.export_.audio.tail = 0; });
  open(ExportTarget::Audio, "own");
  ASSERT_EQ(press_export().kind, ExportOutcome::Kind::Written);
  ASSERT_TRUE(w->tempo) << "the Audio page measured the song's tempo";
  const ExportTempo t = *w->tempo;
  open(ExportTarget::Audio, "faster");
  frames(2);
  w->audio.bpm = float(std::min(t.highest, t.own * 1.5));
  // The change has to exceed the 5% tolerance below: at 1.1 times the tempo an unchanged length
  // would be 10% over the expected one and fail.
  ASSERT_GT(*w->audio.bpm, t.own * 1.1) << "the song can be exported faster";
  ASSERT_EQ(press_export().kind, ExportOutcome::Kind::Written) << w->message.value_or("");
  const long own = wav_frames(dir.path / "own.wav"), faster = wav_frames(dir.path / "faster.wav");
  ASSERT_GT(own, 0);
  ASSERT_GT(faster, 0);
  // Length goes inversely with tempo: a song of 120 BPM rendered at 180 should have 120/180, two
  // thirds, of the frames.
  const double want = double(own) * t.own / double(*w->audio.bpm);
  EXPECT_NEAR(double(faster), want, want * 0.05) << "own " << own << " at " << t.own << " BPM";
}

TEST(ExportNames, SafeNamesStemsAndFileNames) {
  EXPECT_EQ(safe_file_name("  .."), "");
  EXPECT_EQ(safe_file_name("a/b:c."), "a_b_c");
  // Signs are replaced before the ends are trimmed: the tab near the end has become \"_\" and
  // stays, while the outer spaces go. The six signs between y and z give six underscores.
  EXPECT_EQ(safe_file_name(" x*y?\"<>|\\z\t "), "x_y______z_");
  // Eleven names: index 0 is Lead and index 10 is Bass/Drum, which the suffixes number in
  // hexadecimal as 0A.
  const std::vector<std::string> names{"Lead", "", "", "", "", "", "", "", "", "", "Bass/Drum"};
  struct Case {
    AudioExport a;
    std::vector<std::string> suffixes;
  };
  auto audio = [](bool mix, uint8_t voices, uint64_t instruments, bool each, bool noise) {
    AudioExport a;
    a.mix = mix;
    a.voices = voices;
    a.instruments = instruments;
    a.each = each;
    a.noise_file = noise;
    return a;
  };
  // The mix alone needs no suffix. Two instruments share one file unless `each` is set, one
  // instrument is named by itself, and with nothing chosen the list is empty.
  const std::vector<Case> cases{
      {audio(true, 0, 0, false, false), {""}},
      {audio(true, 2, 0, false, false), {" - Mix", " - Voice 2"}},
      {audio(false, 0, (1u << 0) | (1u << 10), false, false), {" - Instruments"}},
      {audio(false, 0, 1u << 10, false, false), {" - 0A Bass_Drum"}},
      {audio(false, 0, (1u << 0) | (1u << 10), true, false), {" - 00 Lead", " - 0A Bass_Drum"}},
      {audio(false, 0, 0, false, true), {" - Chip noise"}},
      {audio(false, 0, 0, false, false), {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const StemSpec& s : export_stems(c.a, names)) got.push_back(s.suffix);
    EXPECT_EQ(got, c.suffixes);
  }
  std::atomic<uint32_t> progress{0};
  std::atomic<bool> stop{false};
  EXPECT_TRUE(report_progress(0.5f, progress, stop));
  EXPECT_EQ(progress.load(), 500u);
  // Fractions outside 0 to 1 are limited, so 7.0 stores 1000 and -1.0 stores 0. The last case also
  // shows that progress is stored even when the stop flag makes the call return false.
  EXPECT_TRUE(report_progress(7.0f, progress, stop));
  EXPECT_EQ(progress.load(), 1000u);
  stop = true;
  EXPECT_FALSE(report_progress(-1.0f, progress, stop));
  EXPECT_EQ(progress.load(), 0u);
}

TEST_F(ExportWindowTest, NothingToWriteLines) {
  lib::install_new(lib_testing::named_song("x"), "Open");
  // Trimming leaves a lone full stop, and removing that leaves no name at all.
  open(ExportTarget::Audio, " . ");
  frames(2);
  EXPECT_EQ(w->drawn.status_line, "Nothing to write: the file needs a name.");
  w->name = "song";
  w->audio.mix = false;
  frames(2);
  EXPECT_EQ(w->drawn.status_line, "Nothing to write: choose what the audio holds.");
  // Escape closes the window when nothing is pending.
  h.key(true, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  frame();
  EXPECT_EQ(last.kind, ExportOutcome::Kind::Closed);
}

// A pill's fill as the last frame painted it: the fill record holding the pill's middle.
std::optional<deckwork::Color32> fill_at(const deckwork::PaintLog& log, const ImRect& r) {
  // Later fills cover earlier ones, so the last record that holds the point is the colour seen.
  std::optional<deckwork::Color32> found;
  for (const deckwork::PaintRecord* p : log.of(deckwork::PaintRecord::Kind::Fill))
    if (ImRect(p->a, p->b).Contains(r.GetCenter())) found = p->colour;
  return found;
}

// A click on a voice pill shows its new state while the pointer is still on it: lit in the
// selection colour, unlit in the hover colour.
TEST_F(ExportWindowTest, AVoicePillShowsItsStateUnderThePointer) {
  lib::install_new(lib_testing::named_song("x"), "Open");
  open(ExportTarget::Audio, "song");
  frames(2);
  ASSERT_TRUE(control("V1"));
  // A copy, because the frames drawn by the clicks below renew the list the pointer leads into.
  const ImRect v1 = *control("V1");
  for (const bool lit : {true, false}) {
    SCOPED_TRACE(lit ? "lit" : "unlit");
    click(v1);
    EXPECT_EQ((w->audio.voices & 1) != 0, lit);
    // Made after the click, so it holds the paint of the one frame below, drawn with the pointer
    // still resting on the pill.
    deckwork::PaintLog log;
    frame();
    const auto fill = fill_at(log, v1);
    ASSERT_TRUE(fill) << "no fill painted under V1";
    EXPECT_EQ(*fill, lit ? grey().accent : grey().widget_hover);
  }
}

}  // namespace
}  // namespace pages
