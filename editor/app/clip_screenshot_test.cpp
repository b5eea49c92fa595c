// The clip editor with a named clip, a tie, a late note and a picked note, drawn by the real App
// in a real window under the X display, shot to clip.png in the test program's picture folder
// (under TMPDIR) for a person to look at.
#include "app/app_testing.h"
#include "app/hosts/clip_host.h"
#include "app/hosts/learn_host.h"
#include "app/hosts/midi_host.h"
#include "app/hosts/slides_host.h"
#include "app/shell_app_testing.h"
#include "app/window_testing.h"
#include "sidcore/base/temp_dir.h"

#include "deckwork/shell.h"
#include "deckwork/testing/gl_leaks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace app {
namespace {

TEST(ClipScreenshot, TheClipEditorWithANamedClipAndAPickedNote) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the tests run under xvfb-run)";
  if (!morvane_testing::have_tool("import")) GTEST_SKIP() << "ImageMagick import is not installed";
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  testing::ShellApp app("Morvane - Clip editor", ImVec2(1200, 900));
  ASSERT_TRUE(app.error().empty()) << app.error();
  lib::edit_song("Notes", [](Song& s) {
    ClipInst& c = s.arrangement[0][0];
    c.name = "Bassline";
    std::vector<uint8_t>& p = s.pool[c.seq];
    std::fill(p.begin() + 4 * c.offset, p.begin() + 4 * (c.offset + 16), 0);
    const uint8_t notes[][5] = {{0, 37, 0, 1, 0}, {4, 41, 0x80, 1, 0}, {8, 44, 0x04, 1, 0}, {12, 49, 0, 1, 0}};
    for (const auto& n : notes) std::copy_n(n + 1, 4, &p[4 * (c.offset + n[0])]);
    p[4 * (c.offset + 14)] = PatternStep::NOTE_OFF;
  });
  app.frames(2);
  open_clip(app.app(), clip_ref(0, 0));
  app->tabs.focus_region = 1;
  app.frames(3);
  app->selection.picks[0] = {8};
  app.frames(6);
  EXPECT_TRUE(window_testing::screenshot(morvane_testing::picture_dir() / "clip.png"));
}

// Voice 2's notes under the open clip drawn as shadow notes, the clip's notes with the loudness
// they play at, and the header's Follow playback button waiting for MIDI, with the callout beside
// it: clip_learn.png.
TEST(ClipScreenshot, TheClipEditorWithShadowNotesAndFollowWaitingForMidi) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the tests run under xvfb-run)";
  if (!morvane_testing::have_tool("import")) GTEST_SKIP() << "ImageMagick import is not installed";
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  testing::ShellApp app("Morvane - Clip editor", ImVec2(1200, 900));
  ASSERT_TRUE(app.error().empty()) << app.error();
  lib::edit_song("Notes", [](Song& s) {
    ClipInst& mine = s.arrangement[0][0];
    ClipInst& other = s.arrangement[1][0];
    other.start = mine.start;
    for (ClipInst* c : {&mine, &other}) {
      std::vector<uint8_t>& p = s.pool[c->seq];
      std::fill(p.begin() + 4 * c->offset, p.begin() + 4 * (c->offset + 16), 0);
    }
    const uint8_t mine_notes[][2] = {{0, 37}, {4, 41}, {8, 44}, {12, 41}};
    const uint8_t other_notes[][2] = {{2, 49}, {6, 53}, {10, 56}, {14, 61}};
    for (const auto& n : mine_notes) s.pool[mine.seq][4 * (mine.offset + n[0])] = n[1];
    for (const auto& n : other_notes) s.pool[other.seq][4 * (other.offset + n[0])] = n[1];
  });
  app.frames(2);
  app->settings.clip_shadows = true;
  app->settings.clip_arp = false;
  open_clip(app.app(), clip_ref(0, 0));
  app.frames(3);
  // The notes drawn as loud as they play: the slides measurement's levels.
  for (int i = 0; i < 600 && !current_slides(app.app()); ++i) {
    app.frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(current_slides(app.app()), nullptr) << "the song is measured";
  start_midi_learn(app.app(), keys::Action{keys::kind::ClipFollow, 0});
  app.frames(6);
  EXPECT_TRUE(midi_state(app.app()).learn.control) << "the Follow button is the control waiting";
  const ImRect callout = midi_state(app.app()).learn.drawn["callout"];
  EXPECT_LE(callout.Max.x, 1200.0f) << "the callout stays inside the window";
  EXPECT_TRUE(window_testing::screenshot(morvane_testing::picture_dir() / "clip_learn.png"));
  cancel_midi_learn(app.app());
}

}  // namespace
}  // namespace app
