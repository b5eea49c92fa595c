// Tempo on the Global automation lane in the real App: the toolbar's position readout counts the
// ticks at the tempo the song plays after a lane TMP (or a pattern's TMP command), and the lane
// event popup's refused tick records no step.
#include "app/app_lane_event_testing.h"
#include "app/app_testing.h"

#include "app/instrument_testing.h"
#include "sidcore/song/song.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_tracker.h"
#include "ui/status.h"
#include "views/timeline/timeline.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace app::lane_tempo_test {
namespace {

using testing::Driver;
using testing::global_lane;
using testing::history;
using testing::popup_field;

// The readout's two small texts as the toolbar painted them: the time to the frame and the BPM.
struct Readout {
  std::vector<std::string> clock, bpm;
};
Readout readout(const Driver& d) {
  static const std::regex clock("^[0-9]{2}:[0-9]{2}:[0-9]{2}$");
  Readout r;
  for (const deckwork::PaintRecord& p : d.log().items) {
    if (p.kind != deckwork::PaintRecord::Kind::Text) continue;
    if (std::regex_match(p.text, clock)) r.clock.push_back(p.text);
    if (p.text.size() > 4 && p.text.ends_with(" BPM")) r.bpm.push_back(p.text);
  }
  return r;
}

// Voice 1 plays one 32-tick pattern at 6 frames a tick, 4 ticks a beat in 4/4, one call a frame.
void six_frames_a_tick(Song& s) {
  testing::one_pattern_on_voice_1(s);
  s.params.speed = 6;
  s.params.swing = 0;
  s.params.multispeed = 1;
  s.params.multispeed_mode = 0;
  s.params.time_sig = {4, 4};
  s.params.beat_ticks = 4;
}

// From tick 9 on the song plays 4 frames a tick: tick t starts after 6 x 9 + 4 x (t - 9) frames.
// A PAL frame is 1 / 50.12457 s, so 66 frames (tick 12) are 1 s and 15.875 frames, "00:01:15".
// The BPM is quarter notes a minute: 3007.474 frames a minute / (frames a tick x 4 ticks a beat),
// 125.3 at 6 frames a tick and 188.0 at 4.
TEST(AppLaneTempo, ThePositionReadoutCountsTheTempoTheSongPlays) {
  Driver d(std::nullopt, {1920, 1440});
  d.app().settings.clock_bars = true;
  lib::edit_song("Song", six_frames_a_tick);
  d.frames(2);
  struct Case {
    uint32_t tick;
    const char *clock, *bpm;
  };
  const auto reads = [&](const Case& c) {
    SCOPED_TRACE("tick " + std::to_string(c.tick));
    d.app().transport.playhead = c.tick;
    d.frames(2);
    const Readout r = readout(d);
    EXPECT_EQ(r.clock, std::vector<std::string>{c.clock});
    EXPECT_EQ(r.bpm, std::vector<std::string>{c.bpm});
  };
  // Without the TMP: 72 and 96 frames. These reads also build the table the readout serves from.
  for (const Case& c : {Case{12, "00:01:21", "125.3 BPM"}, Case{16, "00:01:45", "125.3 BPM"}}) reads(c);

  const Case after[] = {
      {0, "00:00:00", "125.3 BPM"},   // before the TMP: 6 frames a tick
      {12, "00:01:15", "188.0 BPM"},  // 66 frames
      {16, "00:01:31", "188.0 BPM"},  // 82 frames
      {24, "00:02:13", "188.0 BPM"},  // 114 frames: 2 s and 13.75 frames
  };
  lib::set_lane_event("Add automation lane event", 3, 9, lib::LaneEventValue{CMD_TMP, 4, 0});
  d.frames(2);
  {
    SCOPED_TRACE("a TMP on the Global lane");
    for (const Case& c : after) reads(c);
  }
  // The same tempo from a TMP command in the pattern at step 9, the lane empty again.
  lib::set_lane_event("Remove automation lane event", 3, 9, std::nullopt);
  d.frames(2);
  reads({16, "00:01:45", "125.3 BPM"});
  lib::set_step_command(0, 9, CMD_TMP, 4, 0);
  d.frames(2);
  {
    SCOPED_TRACE("a TMP command in the pattern");
    for (const Case& c : after) reads(c);
  }
}

// Two TMPs at ticks 34 and 68: the second's tick typed as 34 is refused and the event stays at 68
// with its tempo, the popup on it, and no step is recorded. Its tempo typed after that is one step.
TEST(AppLaneTempo, ARefusedTickInTheEventPopupRecordsNothing) {
  Driver d(std::nullopt, {1920, 1440});
  d.frames(2);
  lib::edit_song("Events", [](Song& s) {
    s.automation = {};
    s.automation[3] = {LaneEvent{34, CMD_TMP, 5, 0}, LaneEvent{68, CMD_TMP, 3, 0}};
  });
  d.frames(2);
  ASSERT_TRUE(testing::open_global_event_popup(d, 68)) << "the double-click opened the popup";
  ASSERT_EQ(*d.app().timeline->event_popup, (timeline::EventPopup{3, CMD_TMP, 68}));

  const std::vector<std::string> steps = history();
  const std::vector<LaneEvent> before = global_lane();
  testing::type_slowly(d, popup_field(d, "tick"), "34", SDLK_RETURN, [] {});
  const auto& m = d.app().status.message();
  ASSERT_TRUE(m && m->code == StatusCode::L01);
  EXPECT_EQ(m->text, "Tick 34 already holds an event on this lane.");
  EXPECT_EQ(global_lane(), before) << "the event keeps its tick and its tempo";
  EXPECT_EQ(history(), steps) << "a refused tick records no step";
  ASSERT_TRUE(d.app().timeline->event_popup.has_value());
  EXPECT_EQ(d.app().timeline->event_popup->tick, 68);

  // The popup still edits the event: its frames a tick typed is one step, the tick kept.
  testing::type_slowly(d, popup_field(d, "frames/tick"), "4", SDLK_RETURN, [] {});
  EXPECT_EQ(global_lane(), (std::vector<LaneEvent>{{34, CMD_TMP, 5, 0}, {68, CMD_TMP, 4, 0}}));
  EXPECT_EQ(history().size(), steps.size() + 1);
  EXPECT_EQ(testing::last_step(), "Edit automation lane event");
}

}  // namespace
}  // namespace app::lane_tempo_test
