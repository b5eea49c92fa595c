// The actions that only the executor carries out, driven through the real App: the play-clip
// key, the clip and locator jumps with their keys and the transport's clip buttons, the marker
// jumps, and the locator and record-range points.
#include "app/app_testing.h"
#include "app/frame_parts.h"
#include "app/transport_testing.h"

#include "views/timeline/timeline.h"
#include "views/toolbar/toolbar.h"

#include "sidcore/engine/control.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using testing::Driver;
namespace kind = keys::kind;

using testing::song_now;
std::string last_label() {
  const auto labels = lib::history_labels().first;
  return labels.empty() ? std::string() : labels.back();
}
std::optional<StatusCode> status_code(Driver& d) {
  const auto& m = d.app().status.message();
  return m ? std::optional<StatusCode>(m->code) : std::nullopt;
}

void run(Driver& d, keys::Action a) {
  d.app().requests.run(a);
  d.frame();
}

TEST(ActionRoute, F3PlaysTheClipUnderThePlayheadRoundAndRoundAndSaysK02WithoutOne) {
  Driver d;
  d.frames(2);
  const auto starts = testing::two_clips_back_to_back(d);
  const Song s = song_now();
  const uint32_t end = s.clip_end(s.arrangement[0][1]);
  d.app().transport.playhead = starts[1] + 1;
  d.key(SDLK_F3);
  EXPECT_EQ(lib::transport_state(), lib::PlayState::playing);
  EXPECT_EQ(lib::CONTROL.clip_loop.load(), 1) << "the engine loops the clip";
  EXPECT_EQ(lib::CONTROL.loop_start.load(), starts[1]);
  EXPECT_EQ(lib::CONTROL.loop_end.load(), end);
  EXPECT_NE(status_code(d), StatusCode::K02);
  lib::stop();
  d.frames(2);

  // Past every clip, nothing picked: K02 with its sentence, and nothing plays.
  d.app().timeline->picked_clips.clear();
  d.app().transport.playhead = end + 100;
  d.key(SDLK_F3);
  EXPECT_EQ(status_code(d), StatusCode::K02);
  EXPECT_EQ(d.app().status.message()->text,
            "No clip to play: open one, pick one on the timeline, or put the playhead on one");
  EXPECT_NE(lib::transport_state(), lib::PlayState::playing);
}

TEST(ActionRoute, CtrlLeftRightAndTheTransportsClipButtonsStepBetweenClipStarts) {
  Driver d;
  d.frames(2);
  const auto starts = testing::two_clips_back_to_back(d);
  d.app().transport.playhead = 0;
  d.key(SDLK_RIGHT, KMOD_LCTRL);
  EXPECT_EQ(d.app().transport.playhead, double(starts[1]));
  EXPECT_EQ(lib::TRANSPORT_SHARED.resume_pos.load(), starts[1]) << "the engine seeks there";
  d.key(SDLK_LEFT, KMOD_LCTRL);
  EXPECT_EQ(d.app().transport.playhead, 0.0);
  // The transport row's buttons do what the keys do.
  const std::optional<ImRect> next = testing::button_with_tip(d, "To the end of the clip");
  const std::optional<ImRect> back = testing::button_with_tip(d, "To the start of the clip");
  ASSERT_TRUE(next && back);
  testing::press(d, *next);
  EXPECT_EQ(d.app().transport.playhead, double(starts[1]));
  testing::press(d, *back);
  EXPECT_EQ(d.app().transport.playhead, 0.0);
  // In the Tracker view they stay where they are.
  d.app().tabs.view = EditorMode::Tracker;
  d.key(SDLK_RIGHT, KMOD_LCTRL);
  EXPECT_EQ(d.app().transport.playhead, 0.0);
}

TEST(ActionRoute, CtrlUpAndDownGoToTheLocatorPointsAndKeepThePlayheadInView) {
  Driver d;
  d.frames(2);
  const lib::Locators before = lib::locators();
  lib::set_locators(8, 16, 4000, before.loop_on);
  d.frames(2);
  d.key(SDLK_DOWN, KMOD_LCTRL);
  EXPECT_EQ(d.app().transport.playhead, 4000.0);
  // The timeline scrolled so that the tick stands a quarter of the shown width in.
  const deckwork::ClipLane& l = d.app().timeline->lane;
  const double shown = double(d.app().timeline->timeline_rect.GetWidth() - l.header_width - l.side_width) / l.px_per_tick;
  EXPECT_NEAR(l.scroll_tick, std::max(0.0, 4000 - 0.25 * shown), 1e-6);
  d.key(SDLK_UP, KMOD_LCTRL);
  EXPECT_EQ(d.app().transport.playhead, 8.0);
  lib::set_locators(before.loop_a, before.loop_r, before.loop_b, before.loop_on);
}

TEST(ActionRoute, MarkerJumpsWalkTheSongsMarkersAndAMissingOneMovesNothing) {
  Driver d;
  d.frames(2);
  lib::edit_song("Markers", [](Song& s) { s.markers = {{8, "a"}, {40, "b"}, {96, "c"}}; });
  d.frames(2);
  d.app().transport.playhead = 50;
  run(d, {kind::MarkerNext, 0});
  EXPECT_EQ(d.app().transport.playhead, 96.0);
  run(d, {kind::MarkerPrev, 0});
  EXPECT_EQ(d.app().transport.playhead, 40.0);
  run(d, {kind::MarkerPrev, 0});
  EXPECT_EQ(d.app().transport.playhead, 8.0);
  run(d, {kind::Marker, 1});  // marker 2
  EXPECT_EQ(d.app().transport.playhead, 40.0);
  run(d, {kind::Marker, 4});  // marker 5 of three
  EXPECT_EQ(d.app().transport.playhead, 40.0);
}

TEST(ActionRoute, TheLocatorAndRecordRangeActionsSetTheirPointAtThePlayheadInOneStepEach) {
  Driver d;
  d.frames(2);
  d.app().settings.snap = false;
  lib::set_record_range(std::nullopt);
  d.app().transport.playhead = 40;
  run(d, {kind::SetEnd, 0});
  EXPECT_EQ(last_label(), "Set locator end point");
  EXPECT_EQ(lib::locators().loop_b, 40u);
  EXPECT_TRUE(lib::locators().loop_on);
  d.app().transport.playhead = 24;
  run(d, {kind::SetStart, 0});
  EXPECT_EQ(last_label(), "Set locator start point");
  run(d, {kind::SetLoop, 0});
  EXPECT_EQ(last_label(), "Set locator loop point");
  EXPECT_EQ(lib::locators().loop_a, 24u);
  EXPECT_EQ(lib::locators().loop_r, 24u);
  // A record range end with none: a bar (16 ticks in the 4/4 start song of 4 a beat) before it.
  const toolbar::SongTiming t = toolbar::song_timing();
  d.app().transport.playhead = 40;
  run(d, {kind::RecEnd, 0});
  EXPECT_EQ(last_label(), "Set record range end");
  EXPECT_EQ(lib::record_range(), (std::array<uint32_t, 2>{40 - t.bar(), 40}));
  d.app().transport.playhead = 60;
  run(d, {kind::RecStart, 0});
  EXPECT_EQ(last_label(), "Set record range start");
  EXPECT_EQ(lib::record_range(), (std::array<uint32_t, 2>{60, 60 + t.bar()}));
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// The toolbar shows the App's Snap and anchor and hands back what its switches change: Edit >
// Snap to grid and the anchor action stay as they were set, frames later.
TEST(ToolbarValues, SnapToGridFromTheEditMenuAndTheAnchorActionStaySet) {
  Driver d;
  d.frames(2);
  ASSERT_TRUE(d.app().settings.snap);
  ASSERT_TRUE(d.click("Edit"));
  ASSERT_TRUE(d.click("[x] Snap to grid"));
  d.frames(3);
  EXPECT_FALSE(d.app().settings.snap);
  EXPECT_EQ(d.app().timeline->lane.snap, 0.0) << "the lane snaps no more";
  ASSERT_TRUE(d.click("Edit"));
  EXPECT_NE(d.find("[ ] Snap to grid"), nullptr);
  d.key(SDLK_ESCAPE);
  const bool anchor = d.app().settings.anchor;
  d.app().requests.run({keys::kind::Anchor, 0});
  d.frames(3);
  EXPECT_EQ(d.app().settings.anchor, !anchor);
  EXPECT_EQ(timeline_inputs(d.app()).anchor, !anchor) << "the timeline is handed the new anchor";
  // The toolbar's own Snap switch flips the App's one value.
  const std::optional<ImRect> snap = d.app().toolbar->control("snap");
  ASSERT_TRUE(snap);
  d.click_at(*snap);
  d.frames(2);
  EXPECT_TRUE(d.app().settings.snap);
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// The start-up splash closes at the first key or drop, which then does what it does without it.
TEST(Splash, AKeyOrADropClosesTheSplashAndThenActs) {
  {
    Driver d;
    d.app().windows.about_open = true;  // as the program starts
    d.frames(2);
    d.key(SDLK_SPACE);
    EXPECT_FALSE(d.app().windows.about_open);
    EXPECT_EQ(lib::transport_state(), lib::PlayState::playing) << "Space played";
    lib::stop();
  }
  {
    Driver d;
    d.app().windows.about_open = true;
    d.frames(2);
    d.drop("/nowhere/notes.txt");
    EXPECT_FALSE(d.app().windows.about_open);
    ASSERT_TRUE(d.app().status.message());
    EXPECT_EQ(d.app().status.message()->code, StatusCode::F04) << "the drop was read";
  }
  {
    // Help > About is no splash: it waits for its own close.
    Driver d;
    d.frames(2);
    ASSERT_TRUE(d.click("Help"));
    ASSERT_TRUE(d.click("About Morvane"));
    d.key(SDLK_SPACE);
    EXPECT_TRUE(d.app().windows.about_open);
    EXPECT_NE(lib::transport_state(), lib::PlayState::playing);
  }
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// Follow playback shows its icon in its square, as Snap and the anchor do, not a label cut short.
TEST(ToolbarValues, FollowPlaybackIsItsIconAtTheFullWidth) {
  Driver d(std::nullopt, ImVec2(1920, 1080));
  d.frames(3);
  const std::optional<ImRect> follow = d.app().toolbar->control("follow");
  ASSERT_TRUE(follow);
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Text && follow->Contains(ImVec2((r.a.x + r.b.x) / 2, (r.a.y + r.b.y) / 2)))
      ADD_FAILURE() << "a text in the Follow button: " << r.text;
  bool drew_in_it = false;
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind != deckwork::PaintRecord::Kind::Text && r.kind != deckwork::PaintRecord::Kind::Fill &&
        follow->Contains(ImVec2((r.a.x + r.b.x) / 2, (r.a.y + r.b.y) / 2)))
      drew_in_it = true;
  EXPECT_TRUE(drew_in_it) << "the icon's strokes";
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// The pulsing outlines of picked clips and of the Merge button ask for frames at their own rate
// through wake_at, not for every frame the display can show; with nothing picked they ask for none.
TEST(Repaint, PickedClipsAskForFramesAtThePulsesRateNotAtTheDisplays) {
  Driver d;
  d.frames(2);
  testing::two_clips_back_to_back(d);
  ASSERT_FALSE(d.app().wake_at());
  d.app().timeline->picked_clips = {clip_ref(0, 0), clip_ref(0, 1)};
  d.frames(2);
  ASSERT_TRUE(d.app().toolbar->control("merge")) << "the Merge button shows with its pulse";
  EXPECT_FALSE(d.ui().kit().repaint) << "no frame at once";
  EXPECT_FALSE(d.app().wants_repaint());
  ASSERT_TRUE(d.app().wake_at());
  EXPECT_NEAR(*d.app().wake_at() - d.app().frame_time, 1.0 / App::kPulseRate, 1e-9);
  d.app().timeline->picked_clips = {clip_ref(0, 1)};
  d.frames(2);
  ASSERT_TRUE(d.app().wake_at()) << "one picked clip pulses too";
  d.app().timeline->picked_clips.clear();
  d.frames(2);
  EXPECT_FALSE(d.app().wake_at());
}

// A single click on the toolbar's Instr field opens its list once the double-click time has
// gone by without a second click: the click asks for the frame that opens it, so the list shows
// then and not at the idle loop's next wake, half a second on, while the pointer stays still.
TEST(Repaint, AClickOnTheInstrumentFieldAsksForTheFrameItsListOpensIn) {
  Driver d;
  d.frames(2);
  ASSERT_FALSE(d.app().wake_at()) << "a window at rest asks for no frame";
  const std::optional<ImRect> field = d.app().toolbar->control("instr");
  ASSERT_TRUE(field);
  const auto list_open = [&] { return d.app().toolbar->instr_list_open; };
  d.click_at(*field);
  const double released = d.app().frame_time;
  const double double_click = toolbar::ToolbarContext{}.double_click_time;
  ASSERT_FALSE(list_open()) << "a single click waits out the double-click time";
  EXPECT_FALSE(d.ui().kit().repaint) << "no frame at once";
  const std::optional<double> wake = d.app().wake_at();
  ASSERT_TRUE(wake) << "the click asks for the frame its list opens in";
  EXPECT_GT(*wake, released);
  EXPECT_LE(*wake, released + double_click + 1e-6);
  // Frames up to the one asked for (a frame's length of slack for the clock's rounding): the
  // list opens in it.
  while (!list_open() && d.app().frame_time < *wake + 1.0 / 60) d.frame();
  EXPECT_TRUE(list_open()) << "the list opens";
  d.key(SDLK_ESCAPE);
  d.frames(2);
}

TEST(Repaint, ARefusedSongsRasterWellPulsesAFewStepsASecondNotEveryFrame) {
  Driver d;
  d.frames(2);
  testing::open_refused_song();
  ASSERT_TRUE(lib::pack_error());
  // The refusal's flash first; then the pulse alone.
  d.frames(180);
  ASSERT_TRUE(d.find("CANNOT PLAY"));
  int asked = 0;
  for (int i = 0; i < 60; ++i) {
    d.frame();
    if (d.ui().kit().repaint) ++asked;
    ASSERT_TRUE(d.app().wake_at()) << "the next step of the pulse is asked for";
    EXPECT_LE(*d.app().wake_at() - d.app().frame_time, 0.25 + 1e-9);
  }
  EXPECT_EQ(asked, 0) << "no frame is asked for at once";
}

}  // namespace
}  // namespace app
