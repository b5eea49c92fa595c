// A TMP or SWG value edited in the real App's three editors (the Tracker's digits and step keys,
// the clip editor's command gutter, the Global lane's event popup), or a TMP or SWG placed (the
// clip editor's entry list, a command kind typed or stepped to in the Tracker, a handle dragged or
// an event added on the timeline's TMP track): an edit after which the player build would refuse a
// song it took before (a song changes its tempo with TMP or its swing with SWG, not both; every
// tick lasts 2 to 255 frames) leaves the song as it was, records no step and says why on the
// status line (C02); an edit the song can play is taken. Only what the clips play counts.
#include "app/app_clip_testing.h"
#include "app/app_lane_event_testing.h"
#include "app/tempo_testing.h"
#include "app/tracker_testing.h"

#include "views/timeline/timeline.h"
#include "views/tracker/tracker.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_tracker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace app::tempo_edits_tests {
namespace {

using testing::cmd_point;
using testing::Driver;
using testing::expect_refused;
using testing::history;
using testing::kSwgBesideTmp;
using testing::kTmpBesideSwg;
using testing::put_cmd;
using testing::put_cursor;
using testing::song_now;

// The refusal of a one-frame tick made by TMP 01 at `place`.
std::string one_frame_tmp(const std::string& place) {
  return "No TMP here: a tick must last at least 2 frames, and TMP 01 " + place +
         " makes it 1 frame. Raise that TMP to 2.";
}
std::string clip_place(uint8_t pattern, uint32_t tick) {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", pattern);
  return "in clip " + std::string(hex) + " (voice 1, tick " + std::to_string(tick) + ")";
}

// A drag of a number field by `dx` points, a few points a frame.
void drag_field(Driver& d, ImVec2 at, float dx) {
  d.frames(30);  // past the double-click time of any click before
  d.move(at);
  d.frame();
  d.button(true, at);
  d.frame();
  for (int k = 1; k <= 8; ++k) {
    d.move(ImVec2(at.x + dx * float(k) / 8, at.y));
    d.frame();
  }
  d.button(false, ImVec2(at.x + dx, at.y));
  d.frames(2);
}

// ---- The Tracker ----

void open_tracker(Driver& d) {
  d.frames(2);
  lib::edit_song("Setup", testing::two_tempo_clips);
  ASSERT_NO_FATAL_FAILURE(testing::show_tracker(d));
  d.app().tracker->show_automation = true;
  d.frames(2);
}

// The command at voice 1's step 2 (or the Global lane's event at tick 2), a key on one of its
// values. Columns: 3 and 4 the step's p1 and p2, 9 the Global lane's p1.
struct TrackerEdit {
  std::string_view what;
  std::function<void(Song&)> song;
  uint8_t column;
  SDL_Keycode key;
  std::string status;
  // A digit typed first, which leads the key's digit (none: 0).
  SDL_Keycode lead = 0;
};

TEST(AppTempoEdits, TheTrackerRefusesATempoOrSwingTheSongCouldPlayBeforeAndNotAfter) {
  const std::vector<TrackerEdit> cases = {
      {"- on TMP 02: TMP 01 makes ticks of one frame", [](Song& s) { put_cmd(s, 0, 2, CMD_TMP, 2, 0); }, 3,
       SDLK_MINUS, one_frame_tmp(clip_place(0, 2))},
      {"+ on TMP 06 while voice 2's SWG changes the swing",
       [](Song& s) {
         put_cmd(s, 0, 2, CMD_TMP, 6, 0);
         put_cmd(s, 1, 20, CMD_SWG, 0x12, 0x20);
       },
       3, SDLK_KP_PLUS, kTmpBesideSwg},
      {"+ on a flat SWG while voice 2's TMP changes the tempo",
       [](Song& s) {
         put_cmd(s, 0, 2, CMD_SWG, 0, 0);
         put_cmd(s, 1, 20, CMD_TMP, 8, 0);
       },
       3, SDLK_KP_PLUS, kSwgBesideTmp},
      {"- on the Global lane's TMP 02",
       [](Song& s) {
         s.automation[3].push_back({2, CMD_TMP, 2, 0});
       },
       9, SDLK_MINUS, one_frame_tmp("at tick 2 on the global automation lane")},
      {"+ on the Global lane's TMP 06 while voice 2's SWG changes the swing",
       [](Song& s) {
         s.automation[3].push_back({2, CMD_TMP, 6, 0});
         put_cmd(s, 1, 20, CMD_SWG, 0x12, 0x20);
       },
       9, SDLK_KP_PLUS, kTmpBesideSwg},
      {"0 then 8 typed on the Global lane's TMP 06 while voice 2's SWG changes the swing",
       [](Song& s) {
         s.automation[3].push_back({2, CMD_TMP, 6, 0});
         put_cmd(s, 1, 20, CMD_SWG, 0x12, 0x20);
       },
       9, SDLK_8, kTmpBesideSwg, SDLK_0},
  };
  Driver d;
  open_tracker(d);
  for (const TrackerEdit& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    lib::edit_song("Commands", [&](Song& s) {
      testing::two_tempo_clips(s);
      c.song(s);
    });
    put_cursor(d, 0, c.column, 2);
    expect_refused(
        d,
        [&] {
          if (c.lead) d.key(c.lead);
          d.key(c.key);
        },
        c.status);
  }

  // The same keys where the song plays the value: taken, one step each.
  lib::edit_song("Commands", [](Song& s) {
    testing::two_tempo_clips(s);
    put_cmd(s, 0, 2, CMD_TMP, 3, 0);
    s.automation[3].push_back({4, CMD_TMP, 6, 0});
  });
  put_cursor(d, 0, 3, 2);
  d.key(SDLK_MINUS);
  EXPECT_EQ(song_now().pattern_command(0, 2), (PatternCommand{CMD_TMP, 2, 0}));
  EXPECT_EQ(history().back(), "Set command value");
  put_cursor(d, 0, 9, 4);
  d.key(SDLK_KP_PLUS);
  EXPECT_EQ(song_now().automation[3], (std::vector<LaneEvent>{{4, CMD_TMP, 7, 0}}));
  EXPECT_EQ(history().back(), "Edit automation lane event");
  EXPECT_FALSE(lib::pack_error()) << *lib::pack_error();
}

// ---- The clip editor's command gutter ----

struct Opened {
  uint8_t pattern = 0;
  uint32_t offset = 0, start = 0;
};

// Voice 1's first clip with no commands anywhere in the song and no lane events, tempo 6 with no
// swing, opened from the timeline with the CMD row shown.
Opened open_clip(Driver& d) {
  d.frames(2);
  lib::edit_song("Setup", [](Song& s) {
    for (auto& c : s.cmds) std::fill(c.begin(), c.end(), 0);
    for (auto& lane : s.automation) lane.clear();
    s.params.speed = 6;
    s.params.swing = 0;
    s.params.multispeed = 1;
    s.params.multispeed_mode = 0;
  });
  d.app().settings.clip_rows = {true, true, false, false};
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  const Song s = song_now();
  const ClipInst& c = s.arrangement[0][0];
  d.frames(2);
  return {c.seq, c.offset, c.start};
}

TEST(AppTempoEdits, TheClipGutterRefusesATempoOrSwingTheSongCouldPlayBeforeAndNotAfter) {
  Driver d;
  const Opened o = open_clip(d);
  const uint32_t step = 1, at = o.offset + step;
  struct Case {
    std::string_view what;
    PatternCommand put;             // on clip step 1
    std::optional<LaneEvent> lane;  // on the Global lane
    const char* field;
    const char* typed;  // typed, or else the field dragged to the left
    std::string status;
  };
  const std::vector<Case> cases = {
      {"TMP 01 typed: ticks of one frame",
       {CMD_TMP, 6, 0},
       std::nullopt,
       "frames/tick",
       "1",
       one_frame_tmp(clip_place(o.pattern, o.start + step))},
      {"0 typed, held to TMP 01",
       {CMD_TMP, 6, 0},
       std::nullopt,
       "frames/tick",
       "0",
       one_frame_tmp(clip_place(o.pattern, o.start + step))},
      {"TMP 02 dragged down",
       {CMD_TMP, 2, 0},
       std::nullopt,
       "frames/tick",
       nullptr,
       one_frame_tmp(clip_place(o.pattern, o.start + step))},
      {"TMP 08 typed while the Global lane's SWG changes the swing",
       {CMD_TMP, 6, 0},
       LaneEvent{40, CMD_SWG, 0x12, 0x20},
       "frames/tick",
       "8",
       kTmpBesideSwg},
      {"a flat SWG given two steps while the Global lane's TMP changes the tempo",
       {CMD_SWG, 0, 0},
       LaneEvent{40, CMD_TMP, 8, 0},
       "steps",
       "2",
       kSwgBesideTmp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    lib::edit_song("Commands", [&](Song& s) {
      for (auto& lane : s.automation) lane.clear();
      if (c.lane) s.automation[3].push_back(*c.lane);
      s.cmds[o.pattern][at * 3] = c.put.kind, s.cmds[o.pattern][at * 3 + 1] = c.put.p1;
      s.cmds[o.pattern][at * 3 + 2] = c.put.p2;
    });
    d.frames(30);
    d.click_at(cmd_point(d, step));
    d.frames(2);
    const auto field = testing::header_button(d, std::string("gutter ") + c.field);
    ASSERT_TRUE(field) << "the gutter shows the command's " << c.field;
    expect_refused(
        d,
        [&] {
          if (c.typed)
            testing::type_into_field(d, *field, c.typed);
          else
            drag_field(d, field->GetCenter(), -60);
        },
        c.status);
  }

  // A tempo the song plays: taken, one step.
  lib::edit_song("Commands", [&](Song& s) {
    for (auto& lane : s.automation) lane.clear();
    s.cmds[o.pattern][at * 3] = CMD_TMP, s.cmds[o.pattern][at * 3 + 1] = 6, s.cmds[o.pattern][at * 3 + 2] = 0;
  });
  d.frames(30);
  d.click_at(cmd_point(d, step));
  d.frames(2);
  const std::size_t steps = history().size();
  testing::type_into_field(d, *testing::header_button(d, "gutter frames/tick"), "8");
  EXPECT_EQ(song_now().pattern_command(o.pattern, at), (PatternCommand{CMD_TMP, 8, 0}));
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Edit command lane");
  EXPECT_FALSE(lib::pack_error()) << *lib::pack_error();
}

// ---- The Global lane's event popup ----

// The song's commands and lane events cleared, tempo 6 with no swing, then `events` on the
// Global lane; the popup opened with a double-click on the one at tick 68.
void open_popup(Driver& d, const std::vector<LaneEvent>& events,
                const std::optional<PatternCommand>& in_clip) {
  if (d.app().timeline->event_popup) d.key(SDLK_ESCAPE);  // the last case's popup closed
  d.app().timeline->headers.lane_open[3] = false;         // its events on the lane's header row
  lib::edit_song("Events", [&](Song& s) {
    for (auto& c : s.cmds) std::fill(c.begin(), c.end(), 0);
    for (auto& lane : s.automation) lane.clear();
    s.automation[3] = events;
    s.params.speed = 6;
    s.params.swing = 0;
    s.params.multispeed = 1;
    s.params.multispeed_mode = 0;
    if (in_clip) {
      const ClipInst& c = s.arrangement[0][0];
      s.cmds[c.seq][c.offset * 3] = in_clip->kind, s.cmds[c.seq][c.offset * 3 + 1] = in_clip->p1;
      s.cmds[c.seq][c.offset * 3 + 2] = in_clip->p2;
    }
  });
  testing::open_global_event_popup(d, 68);
}

TEST(AppTempoEdits, TheGlobalLanePopupRefusesATempoOrSwingTheSongCouldPlayBeforeAndNotAfter) {
  Driver d(std::nullopt, {1920, 1440});
  d.frames(2);
  struct Case {
    std::string_view what;
    std::vector<LaneEvent> events;  // the popup's event at tick 68
    std::optional<PatternCommand> in_clip;
    const char* field;
    const char* typed;  // typed, or else the field dragged to the left
    std::string status;
  };
  const std::string at_68 = "at tick 68 on the global automation lane";
  const std::vector<Case> cases = {
      {"TMP 01 typed: ticks of one frame",
       {{68, CMD_TMP, 3, 0}},
       std::nullopt,
       "frames/tick",
       "1",
       one_frame_tmp(at_68)},
      {"TMP 02 dragged down",
       {{68, CMD_TMP, 2, 0}},
       std::nullopt,
       "frames/tick",
       nullptr,
       one_frame_tmp(at_68)},
      {"TMP 08 typed while a clip's SWG changes the swing",
       {{68, CMD_TMP, 6, 0}},
       PatternCommand{CMD_SWG, 0x12, 0x20},
       "frames/tick",
       "8",
       kTmpBesideSwg},
      {"a flat SWG given two steps while an earlier TMP changes the tempo",
       {{34, CMD_TMP, 8, 0}, {68, CMD_SWG, 0, 0}},
       std::nullopt,
       "steps",
       "2",
       kSwgBesideTmp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what));
    open_popup(d, c.events, c.in_clip);
    ASSERT_TRUE(d.app().timeline->event_popup.has_value()) << "the double-click opened the popup";
    EXPECT_EQ(d.app().timeline->event_popup->tick, 68);
    const ImVec2 field = testing::popup_field(d, c.field);
    expect_refused(
        d,
        [&] {
          if (c.typed)
            testing::type_slowly(d, field, c.typed, SDLK_RETURN, [] {});
          else
            drag_field(d, field, -60);
        },
        c.status);
  }

  // A tempo the song plays: taken, one step.
  open_popup(d, {{68, CMD_TMP, 3, 0}}, std::nullopt);
  const std::size_t steps = history().size();
  testing::type_slowly(d, testing::popup_field(d, "frames/tick"), "4", SDLK_RETURN, [] {});
  EXPECT_EQ(song_now().automation[3], (std::vector<LaneEvent>{{68, CMD_TMP, 4, 0}}));
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "Edit automation lane event");
  EXPECT_FALSE(lib::pack_error()) << *lib::pack_error();
}

// ---- The ways to place a TMP or SWG ----

// A shown row of the clip editor's command lane (0 the top one) at a clip step.
ImVec2 lane_row_point(Driver& d, double step, int row) {
  const piano_roll::PianoRoll& roll = testing::editor(d).roll;
  const ImRect& lane = roll.lane_rect;
  const float row_h = lane.GetHeight() / float(std::max<uint64_t>(roll.lane_rows, 1));
  return ImVec2(roll.grid_rect.Min.x + float((step + 0.5 - roll.scroll_tick) * roll.px_per_tick),
                lane.Min.y + row_h * (float(row) + 0.5f));
}

// The clip editor open on voice 1's first clip (no commands, no lane events) with the Global
// lane's SWG changing the swing and TMP 08 the last tempo given (as typing 8 into a TMP's field
// leaves it), the CMD row (shown row 0) and the Global lane row (1) shown.
void clip_list_setup(Driver& d) {
  open_clip(d);
  lib::edit_song("Swing", [](Song& s) { s.automation[3].push_back({40, CMD_SWG, 0x12, 0x20}); });
  d.app().last_command_values[CMD_TMP] = {8, 0};
  d.app().settings.clip_rows = {true, false, false, true};
  d.frames(30);
}
// The entry list opened with a double-click on clip step 2 of shown row `row`, TMP picked.
void pick_tmp_from_list(Driver& d, int row) {
  testing::double_click_at(d, lane_row_point(d, 2, row));
  d.frames(2);
  ASSERT_TRUE(testing::editor(d).lane.entry) << "the double-click opened the entry list";
  std::optional<ImRect> tmp;
  for (const auto& [t, r] : testing::editor(d).menu_rects)
    if (t == "TMP  Tempo") tmp = r;
  ASSERT_TRUE(tmp) << "the list offers TMP";
  d.click_at(tmp->GetCenter());
  d.frames(2);
}

// A note struck on the clip's step 0, alone in the clip: right-clicked, Add command... from its
// menu, and TMP picked from the entry list that opens for it.
void note_setup(Driver& d) {
  clip_list_setup(d);
  lib::edit_song("Note", [](Song& s) {
    const ClipInst& c = s.arrangement[0][0];
    std::vector<uint8_t>& p = s.pool[c.seq];
    std::fill(p.begin(), p.end(), 0);
    p[4 * c.offset] = 37;
  });
  d.frames(30);
}
void add_tmp_to_note(Driver& d) {
  const auto& notes = testing::editor(d).roll.note_rects;
  ASSERT_EQ(notes.size(), 1u) << "the one note is drawn";
  d.click_at(notes[0].rect.GetCenter(), SDL_BUTTON_RIGHT);
  d.frames(2);
  const auto entry = [&](std::string_view text) -> std::optional<ImRect> {
    for (const auto& [t, r] : testing::editor(d).menu_rects)
      if (t == text) return r;
    return std::nullopt;
  };
  const auto add = entry("Add command...");
  ASSERT_TRUE(add) << "the note menu offers Add command...";
  d.click_at(add->GetCenter());
  d.frames(2);
  ASSERT_TRUE(testing::editor(d).lane.entry) << "the entry list opened for the note";
  const auto tmp = entry("TMP  Tempo");
  ASSERT_TRUE(tmp) << "the list offers TMP";
  d.click_at(tmp->GetCenter());
  d.frames(2);
}

// The Tracker on two_tempo_clips with `put` added; the cursor at (voice 1, `column`, row 2).
void tracker_setup(Driver& d, const std::function<void(Song&)>& put, uint8_t column) {
  open_tracker(d);
  lib::edit_song("Commands", [&](Song& s) {
    testing::two_tempo_clips(s);
    put(s);
  });
  put_cursor(d, 0, column, 2);
}

// The timeline with the Global lane open on its TMP track, which holds TMP 06 at tick 24; snapping
// off, 8 points a tick.
timeline::TimelineState& timeline_setup(Driver& d) {
  d.frames(2);
  d.app().settings.snap = false;
  lib::edit_song("Tempo", [](Song& s) {
    for (auto& c : s.cmds) std::fill(c.begin(), c.end(), 0);
    for (auto& lane : s.automation) lane.clear();
    s.automation[3] = {LaneEvent{24, CMD_TMP, 6, 0}};
    s.params.speed = 6;
    s.params.swing = 0;
    s.params.multispeed = 1;
    s.params.multispeed_mode = 0;
  });
  timeline::TimelineState& s = *d.app().timeline;
  s.headers.lane_open[3] = true;
  s.lane.px_per_tick = 8;
  s.lane.scroll_tick = 0;
  s.seen_generation = UINT32_MAX;
  d.frames(30);
  return s;
}
ImVec2 lanes_origin(const timeline::TimelineState& s) {
  return ImVec2(s.timeline_rect.Min.x + s.lane.header_width,
                s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height);
}
float tick_x(const timeline::TimelineState& s, double tick) {
  return s.lane.tick_to_x(lanes_origin(s).x, tick);
}
// The Global lane's TMP track as last drawn.
ImRect tmp_track(const timeline::TimelineState& s) {
  const auto off = timeline::drawn_row_offsets(s);
  const ImVec2 o = lanes_origin(s);
  for (std::size_t i = 0; i < s.rows.size(); ++i)
    if (s.rows[i] == timeline::TimelineRow{3, CMD_TMP, 3})
      return ImRect(ImVec2(o.x, o.y + off[i]),
                    ImVec2(s.timeline_rect.Max.x - s.lane.side_width, o.y + off[i + 1]));
  ADD_FAILURE() << "the Global lane shows no TMP track";
  return {};
}

TEST(AppTempoEdits, EveryWayToPlaceATmpOrSwgRefusesOneTheSongCouldPlayBeforeAndNotAfter) {
  // tracker_setup with VOL 08 on voice 1's step 2 and the command `kind` `p1` `p2` on voice 2's
  // step 20, the cursor in column 2.
  const auto vol_08_beside = [](uint8_t kind, uint8_t p1, uint8_t p2) {
    return [=](Driver& d) {
      tracker_setup(
          d,
          [=](Song& s) {
            put_cmd(s, 0, 2, CMD_VOL, 8, 0);
            put_cmd(s, 1, 20, kind, p1, p2);
          },
          2);
    };
  };
  struct Way {
    std::string_view what;
    std::function<void(Driver&)> setup, act;
    std::string status;
  };
  const std::vector<Way> ways = {
      {"the clip editor's entry list: TMP picked on a CMD step", clip_list_setup,
       [](Driver& d) { pick_tmp_from_list(d, 0); }, kTmpBesideSwg},
      {"the clip editor's entry list: TMP picked on the Global lane row", clip_list_setup,
       [](Driver& d) { pick_tmp_from_list(d, 1); }, kTmpBesideSwg},
      {"the clip editor's entry list: TMP added to a picked note", note_setup, add_tmp_to_note,
       kTmpBesideSwg},
      {"the Tracker: 1 typed over a step's VOL 08 makes TMP 08 beside voice 2's SWG",
       vol_08_beside(CMD_SWG, 0x12, 0x20), [](Driver& d) { d.key(SDLK_1); }, kTmpBesideSwg},
      {"the Tracker: 5 typed over a step's VOL 08 makes a SWG beside voice 2's TMP",
       vol_08_beside(CMD_TMP, 8, 0), [](Driver& d) { d.key(SDLK_5); }, kSwgBesideTmp},
      {"the Tracker: 1 typed over the Global lane's VOL 08 makes TMP 08 beside voice 2's SWG",
       [](Driver& d) {
         tracker_setup(
             d,
             [](Song& s) {
               s.automation[3].push_back({2, CMD_VOL, 8, 0});
               put_cmd(s, 1, 20, CMD_SWG, 0x12, 0x20);
             },
             8);
       },
       [](Driver& d) { d.key(SDLK_1); }, kTmpBesideSwg},
      {"the Tracker: - steps a step's VOL to TMP, with TMP 08 the last tempo given",
       [&](Driver& d) {
         vol_08_beside(CMD_SWG, 0x12, 0x20)(d);
         d.app().last_command_values[CMD_TMP] = {8, 0};
       },
       [](Driver& d) { d.key(SDLK_MINUS); }, kTmpBesideSwg},
      {"the timeline: TMP 06's handle dragged to the foot of the TMP track, TMP 01",
       [](Driver& d) { timeline_setup(d); },
       [](Driver& d) {
         const timeline::TimelineState& s = *d.app().timeline;
         const ImRect r = tmp_track(s);
         // TMP 6 of 1..15 sits 5/14 of the way up the band from B - 4 to T + 4.
         const float x = tick_x(s, 24), y = (r.Max.y - 4) - 5.0f / 14 * (r.GetHeight() - 8);
         const ImVec2 grab(std::floor(x) + 3, std::floor(y) + 3), to(grab.x, std::floor(r.Max.y) - 1);
         d.move(grab);
         d.frame();
         d.button(true, grab);
         d.frame();
         for (int k = 1; k <= 4; ++k) {
           d.move(ImVec2(grab.x, grab.y + (to.y - grab.y) * float(k) / 4));
           d.frame();
         }
         d.button(false, to);
         d.frames(2);
         // The drag's preview gone with it: the handle drawn at TMP 06 again.
         const auto& drawn = d.app().timeline->song_view.view.lanes[3];
         ASSERT_EQ(drawn.size(), 1u);
         EXPECT_EQ(drawn[0].p1, 6);
       },
       one_frame_tmp("at tick 24 on the global automation lane")},
      {"the timeline: a double-click at the foot of the TMP track adds TMP 01",
       [](Driver& d) { timeline_setup(d); },
       [](Driver& d) {
         const timeline::TimelineState& s = *d.app().timeline;
         const ImRect r = tmp_track(s);
         const ImVec2 at(std::floor(tick_x(s, 40)) + 1, std::floor(r.Max.y) - 1);
         testing::double_click_at(d, at);
         d.frames(2);
       },
       one_frame_tmp("at tick 40 on the global automation lane")},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(std::string(w.what));
    Driver d(std::nullopt, {1920, 1440});
    w.setup(d);
    expect_refused(
        d, [&] { w.act(d); }, w.status);
  }
}

// A tempo set beside a SWG that only a pattern no clip plays holds: the song plays both, so the
// edit is taken.
TEST(AppTempoEdits, ASwgInAPatternNoClipPlaysRefusesNoTempo) {
  Driver d;
  open_tracker(d);
  lib::edit_song("Commands", [](Song& s) {
    testing::two_tempo_clips(s);
    put_cmd(s, 0, 2, CMD_TMP, 6, 0);
    s.pool.emplace_back(32 * 4, 0);
    s.cmds.emplace_back(32 * 3, 0);
    put_cmd(s, 2, 4, CMD_SWG, 0x12, 0x20);
  });
  ASSERT_FALSE(lib::pack_error()) << *lib::pack_error();
  put_cursor(d, 0, 3, 2);
  d.app().status.clear();
  d.key(SDLK_KP_PLUS);
  EXPECT_EQ(song_now().pattern_command(0, 2), (PatternCommand{CMD_TMP, 7, 0}));
  EXPECT_EQ(history().back(), "Set command value");
  EXPECT_FALSE(d.app().status.message()) << d.app().status.message()->text;
  EXPECT_FALSE(lib::pack_error()) << *lib::pack_error();
}

}  // namespace
}  // namespace app::tempo_edits_tests
