// The real program as a user starts it, under the display the tests run on: the recovery copy
// across a killed instance, a clean close, and Space heard on JACK's dummy server.
#include "app/app_testing.h"
#include "app/transport_testing.h"
#include "app/program_jack_testing.h"
#include "app/window_testing.h"

#include "sidcore/base/fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <sys/wait.h>

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace window_testing;

// Starts argv with the environment changed by `set`; its standard output and error go to files
// in `dir` named after `name` (the real program started once more where the display refused it).
Child start_child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& set,
                  const fs::path& dir, const std::string& name) {
  if (argv.empty() || argv[0] != MORVANE_EXE) return window_testing::spawn(argv, set, dir / (name + ".err"), dir / (name + ".out"));
  return window_testing::spawn_program(argv, set, dir / (name + ".err"), dir / (name + ".out"));
}

std::string run(const std::string& cmd) { return morvane_testing::run_command(cmd); }

bool have_display_and_xdotool() {
  return std::getenv("DISPLAY") && morvane_testing::have_tool("xdotool");
}

std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::map<std::string, std::string> program_env(const testing::TempConfig& cfg) {
  return {{"XDG_CONFIG_HOME", cfg.root().string()}, {"MORVANE_SILENT", "1"}, {"MORVANE_NO_SPLASH", "1"},
          {"MORVANE_VSYNC", ""}};
}

TEST(ProgramRecovery, AKilledInstancesUnsavedSongComesBackAtTheNextStart) {
  if (!have_display_and_xdotool()) GTEST_SKIP() << "needs an X display and xdotool";
  testing::TempConfig cfg;
  const fs::path rec = cfg.dir() / "recover";
  // An instance that holds an unsaved song named "Tune" with its copy written, killed.
  Child child = start_child({MORVANE_RECOVER_CHILD, "hold", "Tune"}, {{"XDG_CONFIG_HOME", cfg.root().string()}},
                      cfg.root(), "child");
  ASSERT_GT(child.pid, 0);
  ASSERT_TRUE(wait_for([&] { return read_file(child.out).find("ready") != std::string::npos; })) << read_file(child.err);
  kill(child.pid, SIGKILL);
  wait_status(child.pid);
  // The editor starts, reopens it as unsaved, and is killed in turn.
  Child a = start_child({MORVANE_EXE}, program_env(cfg), cfg.root(), "a");
  ASSERT_GT(a.pid, 0);
  Running a_left{a.pid};
  ASSERT_TRUE(wait_for([&] { return window_title() == "*Morvane"; }))
      << "title " << window_title() << "; " << read_file(a.err);
  // Its own folder holds the adopted copy: the left-over one is gone.
  ASSERT_TRUE(wait_for([&] {
    size_t copies = 0;
    for (const std::string& f : files_in(rec)) copies += f.ends_with(".morvane");
    return copies == 1;
  }));
  kill(a.pid, SIGKILL);
  wait_status(a.pid);
  a_left.pid = -1;
  // The next editor reopens the same song as unsaved.
  Child b = start_child({MORVANE_EXE}, program_env(cfg), cfg.root(), "b");
  ASSERT_GT(b.pid, 0);
  Running b_left{b.pid};
  EXPECT_TRUE(wait_for([&] { return window_title() == "*Morvane"; })) << read_file(b.err);
  kill(b.pid, SIGKILL);
  wait_status(b.pid);
  b_left.pid = -1;
  // What a start finds now: the song "Tune" with the recovery message.
  Child probe = start_child({MORVANE_RECOVER_CHILD, "start"}, {{"XDG_CONFIG_HOME", cfg.root().string()}}, cfg.root(), "probe");
  ASSERT_EQ(wait_status(probe.pid), 0);
  const std::string out = read_file(probe.out);
  EXPECT_NE(out.find("STATUS R01 Restored the song as it was at "), std::string::npos) << out;
  EXPECT_NE(out.find(", before Morvane closed without saving it"), std::string::npos) << out;
  EXPECT_NE(out.find("NAME Tune"), std::string::npos) << out;
}

TEST(ProgramRecovery, ACleanCloseRemovesItsRecoveryFilesAndWritesEditorTxt) {
  if (!have_display_and_xdotool()) GTEST_SKIP() << "needs an X display and xdotool";
  testing::TempConfig cfg;
  std::ofstream(cfg.dir() / "editor.txt") << "window 1300 800\nsome_later_key kept\n";
  Child c = start_child({MORVANE_EXE}, program_env(cfg), cfg.root(), "c");
  ASSERT_GT(c.pid, 0);
  Running c_left{c.pid};
  ASSERT_TRUE(wait_for([&] { return window_title() == "Morvane"; })) << read_file(c.err);
  const fs::path rec = cfg.dir() / "recover";
  EXPECT_TRUE(wait_for([&] { return !files_in(rec).empty(); })) << "the running instance holds its lock";
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(end_child(c.pid), 0) << read_file(c.err);  // the window system's close
  c_left.pid = -1;
  EXPECT_EQ(files_in(rec), std::vector<std::string>{}) << "its recovery files are gone";
  const std::string prefs = read_file(cfg.dir() / "editor.txt");
  EXPECT_NE(prefs.find("\nwindow 1300 800\n"), std::string::npos) << prefs;
  EXPECT_NE(prefs.find("some_later_key kept\n"), std::string::npos) << prefs;
  EXPECT_NE(prefs.find("page start view=daw"), std::string::npos) << prefs;
}

TEST(ProgramAudio, SpacePlaysTheSongOnJackAndSpaceAgainFallsSilent) {
  if (!have_display_and_xdotool()) GTEST_SKIP() << "needs an X display and xdotool";
  MORVANE_NEED_TOOL("jackd");
  ::signal(SIGPIPE, SIG_IGN);  // a client whose server went away is told so, not ended
  testing::TempConfig cfg;
  std::ofstream(cfg.dir() / "editor.txt") << "audio_driver interface\n";
  JackServer jack("morvane-app-" + std::to_string(::getpid()));
  ASSERT_TRUE(jack.started());
  auto env = program_env(cfg);
  env["MORVANE_SILENT"] = "";
  env["JACK_DEFAULT_SERVER"] = jack.name();
  env["JACK_NO_START_SERVER"] = "1";
  Child m = start_child({MORVANE_EXE}, env, cfg.root(), "m");
  ASSERT_GT(m.pid, 0);
  Running m_left{m.pid};
  ASSERT_TRUE(wait_for([&] { return window_title() == "Morvane"; })) << read_file(m.err);
  ASSERT_TRUE(wait_for([&] { return jack.ended() || read_file(m.err).find("audio: ") != std::string::npos; }, 60s))
      << read_file(m.err) << jack.log();
  std::unique_ptr<JackListener> listener;
  ASSERT_TRUE(jack.ended() || wait_for([&] {
    listener = std::make_unique<JackListener>(jack.name());
    return jack.ended() || listener->ok();
  }, 10s)) << "the dummy server did not start: " << jack.log();
  const bool connected = wait_for([&] { return jack.ended() || listener->connect_program() > 0; }, 20s);
  if (jack.ended()) {
    kill(m.pid, SIGKILL);
    wait_status(m.pid);
    m_left.pid = -1;
    GTEST_SKIP() << "the JACK dummy server ended when the program connected to it: " << read_file(m.err);
  }
  ASSERT_TRUE(connected) << read_file(m.err);
  const double before = listener->rms_over(500ms);
  std::string wid = run("xdotool search --name Morvane | head -1");
  wid = wid.substr(0, wid.find('\n'));
  // No window manager runs on the test's display: the window takes the focus itself.
  const std::string space = "xdotool windowfocus --sync " + wid + " key space >/dev/null 2>&1";
  // The default song's clips hold no notes: what the ports carry just after Space is the chip's
  // output coming up as the player's start turns its volume up, a step that dies away within
  // about half a second; a second Space soon after fades it out where it would still be heard.
  (void)std::system(space.c_str());
  const double playing = listener->rms_once_above(0.01, 2s);
  (void)std::system(space.c_str());
  std::this_thread::sleep_for(150ms);
  const double paused = listener->rms_over(300ms);
  end_child(m.pid);
  m_left.pid = -1;
  EXPECT_LT(before, 1e-4) << "silent before Space";
  EXPECT_GT(playing, 0.01) << "the song plays: " << read_file(m.err);
  EXPECT_LT(paused, 3e-4) << "after Space again it falls silent";
}

TEST(ProgramAudio, PlayClickedWhereItIsPaintedPlaysAndTheNoteKeyZSoundsUntilItsRelease) {
  if (!have_display_and_xdotool()) GTEST_SKIP() << "needs an X display and xdotool";
  MORVANE_NEED_TOOL("jackd");
  MORVANE_NEED_TOOL("import");
  ::signal(SIGPIPE, SIG_IGN);
  // Play's painted place, from the App as this test program draws it at the window's size.
  std::optional<ImRect> play;
  {
    testing::Driver d;
    play = testing::button_with_tip(d, "Play (");
  }
  ASSERT_TRUE(play);
  testing::TempConfig cfg;
  // The instrument editor open at start: the piano-keys bar along the foot.
  std::ofstream(cfg.dir() / "editor.txt") << "audio_driver interface\nwindow 1600 1000\npage start view=daw tab=instrument\n";
  JackRun r;
  start_on_jack(r, cfg.root(), "morvane-keys-" + std::to_string(::getpid()));
  if (HasFatalFailure()) return end_program(r);
  if (!r.skip.empty()) {
    end_program(r);
    GTEST_SKIP() << r.skip;
  }
  const double before = r.listener->rms_over(500ms);
  // Play, clicked where it is painted: the song's start is heard (the volume coming up; the
  // default song holds no notes); clicked again (Pause) it stops.
  const ImVec2 at = play->GetCenter();
  const std::string click = "xdotool mousemove --window " + r.wid + " " + std::to_string(int(at.x)) + " " +
                            std::to_string(int(at.y)) + " click 1 >/dev/null 2>&1";
  (void)std::system(click.c_str());
  const double playing = r.listener->rms_once_above(0.01, 2s);
  (void)std::system(click.c_str());
  // Paused: the song fades out and the ports fall silent (slower builds take longer).
  std::this_thread::sleep_for(150ms);
  double paused = 1;
  for (int i = 0; i < 10 && paused >= 3e-4; ++i) paused = r.listener->rms_over(300ms);
  (void)std::system(("xdotool mousemove --window " + r.wid + " 800 500 >/dev/null 2>&1").c_str());
  // Z held while the song stands: the note on the ports. No window manager runs on the test's
  // display: the window takes the focus itself.
  (void)std::system(("xdotool windowfocus --sync " + r.wid + " keydown z >/dev/null 2>&1").c_str());
  std::this_thread::sleep_for(150ms);
  const double held = r.listener->rms_once_above(0.005, 2s, 300ms);
  // The toolbar and the piano-keys bar while Z is held, kept for a look.
  const fs::path shots = fs::temp_directory_path() / "morvane-shots";
  fs::create_directories(shots);
  const std::string shot = (shots / "keys-held.png").string();
  const bool shot_taken = std::system(("import -window " + r.wid + " png:" + shot + " 2>/dev/null").c_str()) == 0;
  (void)std::system(("xdotool keyup --window " + r.wid + " z >/dev/null 2>&1").c_str());
  // Released: the note rings out and the ports fall silent.
  double released = 1;
  for (int i = 0; i < 20 && released >= 3e-4; ++i) released = r.listener->rms_over(200ms);
  end_program(r);
  EXPECT_LT(before, 1e-4) << "silent at start";
  EXPECT_GT(playing, 0.01) << "Play clicked at " << at.x << "," << at.y << ": the song plays";
  EXPECT_LT(paused, 3e-4) << "clicked again: it pauses";
  EXPECT_GT(held, 0.005) << "Z held: the playback ports carry the note: " << read_file(r.program.err);
  EXPECT_LT(released, 3e-4) << "Z released: silent again";
  EXPECT_TRUE(shot_taken);
  std::printf("screenshot: %s\n", shot.c_str());
}

// The recovery copy of an edited song, sent by the frame itself.
TEST(AppRecovery, AnEditSendsACopyAndSavingRemovesIt) {
  testing::TempConfig cfg;
  testing::Driver d(cfg.dir());
  const fs::path rec = cfg.dir() / "recover";
  auto copies = [&] {
    size_t n = 0;
    for (const std::string& f : files_in(rec)) n += f.ends_with(".morvane");
    return n;
  };
  d.frame();
  EXPECT_EQ(copies(), 0u);
  lib::edit_song("Draw note", [](Song& s) { s.params.swing = 3; });
  d.frame();
  EXPECT_TRUE(wait_for([&] { return copies() == 1; }, 5s));
  d.app().files.song_path = cfg.root() / "saved.morvane";
  d.key(SDLK_s, KMOD_LCTRL);
  d.frame();
  EXPECT_TRUE(wait_for([&] { return copies() == 0; }, 5s)) << "saved: the copy is removed";
  d.app().on_exit();
  EXPECT_EQ(files_in(rec), std::vector<std::string>{});
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// The App built at start reopens a killed instance's copy as unsaved, with the R01 message.
TEST(AppRecovery, ALeftOverCopyIsReopenedAsUnsavedWithItsMessage) {
  testing::TempConfig cfg;
  Child child = start_child({MORVANE_RECOVER_CHILD, "hold", "Tune"}, {{"XDG_CONFIG_HOME", cfg.root().string()}},
                      cfg.root(), "child");
  ASSERT_GT(child.pid, 0);
  ASSERT_TRUE(wait_for([&] { return read_file(child.out).find("ready") != std::string::npos; }));
  kill(child.pid, SIGKILL);
  wait_status(child.pid);
  testing::Driver d(cfg.dir());
  d.frame();
  ASSERT_TRUE(d.app().status.has(StatusCode::R01)) << (d.app().status.message() ? d.app().status.message()->text : "");
  EXPECT_EQ(d.app().status.message()->text.rfind("Restored the song as it was at ", 0), 0u);
  EXPECT_TRUE(lib::has_unsaved_changes());
  EXPECT_EQ(d.host().title, "*Morvane");
  EXPECT_EQ(lib::with_song([](const Song* s) { return s ? s->names[0] : std::string(); }), "Tune");
  // Opening another song lets the message go.
  const fs::path song = cfg.root() / "other.morvane";
  std::ofstream(song, std::ios::binary) << lib::song_json(lib::default_song(), std::nullopt, std::nullopt);
  d.drop(song.string());
  ASSERT_TRUE(d.click("Don't save"));
  ASSERT_TRUE(d.frames_until_song_read()) << "the song file is read off the UI thread";
  EXPECT_FALSE(d.app().status.has(StatusCode::R01));
  d.app().on_exit();
}

}  // namespace
}  // namespace app
