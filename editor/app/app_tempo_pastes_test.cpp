// A TMP or SWG pasted in the real App (the clip editor's command lane, the Tracker's block
// clipboard, the timeline's clip paste and copy after a clip): a paste after which the player
// build would refuse a song it took before (a song changes its tempo with TMP or its swing with
// SWG, not both; every tick lasts 2 to 255 frames) leaves the song as it was, records no step and
// says why on the status line (C02); the same paste where the song plays it is taken.
#include "app/app_clip_testing.h"
#include "app/tempo_testing.h"

#include "views/timeline/timeline.h"
#include "views/tracker/tracker.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace app::tempo_pastes_tests {
namespace {

using testing::cmd_point;
using testing::Driver;
using testing::editor;
using testing::history;
using testing::kSwgBesideTmp;
using testing::kTmpBesideSwg;
using testing::song_now;

// The App with its system clipboard kept in a string.
struct Board {
  std::unique_ptr<Driver> d = std::make_unique<Driver>(std::nullopt, ImVec2{1920, 1440});
  std::shared_ptr<std::string> text = std::make_shared<std::string>();
  Board() {
    d->ui().kit().set_clipboard = [t = text](const std::string& s) { *t = s; };
    d->ui().kit().get_clipboard = [t = text] { return *t; };
  }
};

void put_cmd(Song& s, uint8_t pattern, uint32_t step, PatternCommand c) {
  testing::put_cmd(s, pattern, step, c.kind, c.p1, c.p2);
}

const auto kGlobalSwing = [](Song& s) { s.automation[3].push_back({40, CMD_SWG, 0x12, 0x20}); };

// ---- The clip editor's command lane ----

void click_step(Driver& d, double step) {
  d.frames(30);  // past the double-click time of any click before
  d.click_at(cmd_point(d, step));
  d.frames(2);
}

// Voice 1's clip (pattern 0) open in the clip editor with the CMD row shown, `put` added to
// two_tempo_clips.
void open_clip(Driver& d, const std::function<void(Song&)>& put) {
  d.frames(2);
  lib::edit_song("Setup", [&](Song& s) {
    testing::two_tempo_clips(s);
    put(s);
  });
  d.app().settings.clip_rows = {true, false, false, false};
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  d.frames(2);
}

// TMP 08 at clip step 1 cut (Ctrl+X); the cursor on step 4.
void lane_tmp_cut(Board& b) {
  Driver& d = *b.d;
  open_clip(d, [](Song& s) { put_cmd(s, 0, 1, {CMD_TMP, 8, 0}); });
  click_step(d, 1);
  ASSERT_EQ(editor(d).roll.lane_cursor.tag, 1) << "the click hit the TMP";
  d.key(SDLK_x, KMOD_LCTRL);
  d.frames(2);
  ASSERT_EQ(song_now().pattern_command(0, 1), PatternCommand{}) << "the cut took the TMP";
  click_step(d, 4);
}

// ---- The Tracker ----

void open_tracker(Driver& d, const std::function<void(Song&)>& put) {
  d.frames(2);
  lib::edit_song("Setup", [&](Song& s) {
    testing::two_tempo_clips(s);
    put(s);
  });
  d.frame();
  ASSERT_TRUE(d.click("Tracker"));
  d.frames(2);
  ASSERT_TRUE(d.app().tracker);
}
void tracker_cursor(Driver& d, uint8_t voice, uint32_t row) {
  d.app().tracker->cursor = {voice, 0, row};
  d.app().transport.playhead = row;
  d.frame();
}

// ---- The timeline ----

void pick_clip(Driver& d, ClipRef r) {
  d.app().timeline->picked_clips = {r};
  d.frame();
}

// A paste (act) after `setup`; `conflict` the change after the copy that leaves no room for the
// pasted TMP or SWG (none: the pasted text holds what the song cannot play). With the conflict the
// paste is refused with `status`; without it the paste is taken as one step labelled `taken`.
struct Way {
  std::string_view what;
  std::function<void(Board&)> setup;
  std::function<void(Song&)> conflict;
  std::function<void(Driver&)> act;
  std::string status, taken;
};

std::vector<Way> ways() {
  const auto ctrl = [](SDL_Keycode k) {
    return [k](Driver& d) {
      d.key(k, KMOD_LCTRL);
      d.frames(2);
    };
  };
  return {
      {"the clip editor's lane: a TMP cut and pasted back once the Global lane's SWG changes the swing",
       lane_tmp_cut, kGlobalSwing, ctrl(SDLK_v), kTmpBesideSwg, "Paste command"},
      {"the clip editor's lane: a Tracker block's SWG pasted where the clip's TMP changes the tempo",
       [](Board& b) {
         open_clip(*b.d, [](Song& s) { put_cmd(s, 0, 1, {CMD_TMP, 8, 0}); });
         *b.text = "MORVANE-PAT;V=4;N=1;C=1;00,00,00,00,00,00,00;00,00,00,00,05,12,20";
         click_step(*b.d, 6);
       },
       nullptr, ctrl(SDLK_v), kSwgBesideTmp, ""},
      {"the clip editor's lane: lane text with a Global lane TMP 01",
       [](Board& b) {
         open_clip(*b.d, [](Song&) {});
         *b.text = "MORVANE-CMD;V=4;0,CMD,02,08,00;0,Global lane,01,01,00";
         click_step(*b.d, 3);
       },
       nullptr, ctrl(SDLK_v),
       "No TMP here: a tick must last at least 2 frames, and TMP 01 at tick 3 on the global automation lane "
       "makes it 1 frame. Raise that TMP to 2.",
       ""},
      {"the Tracker: a block with a TMP cut and pasted back once voice 2's SWG changes the swing",
       [](Board& b) {
         Driver& d = *b.d;
         open_tracker(d, [](Song& s) { put_cmd(s, 0, 2, {CMD_TMP, 8, 0}); });
         tracker_cursor(d, 0, 2);
         d.key(SDLK_RIGHT, KMOD_SHIFT);  // a block of the row's notes and command
         ASSERT_TRUE(d.app().tracker->block);
         d.key(SDLK_x, KMOD_CTRL);
         d.frames(2);
         ASSERT_EQ(song_now().pattern_command(0, 2), PatternCommand{}) << "the cut took the TMP";
         tracker_cursor(d, 0, 10);
       },
       [](Song& s) {
         put_cmd(s, 1, 20, {CMD_SWG, 0x12, 0x20});
       },
       ctrl(SDLK_v), kTmpBesideSwg, "Paste pattern"},
      {"the Tracker: a block text with TMP 01 on its second row",
       [](Board& b) {
         open_tracker(*b.d, [](Song&) {});
         *b.text = "MORVANE-PAT;V=4;N=1;C=1;00,00,00,00,02,08,00;00,00,00,00,01,01,00";
         tracker_cursor(*b.d, 0, 4);
       },
       nullptr, ctrl(SDLK_v),
       "No TMP here: a tick must last at least 2 frames, and TMP 01 in clip 00 (voice 1, tick 5) makes it 1 "
       "frame. Raise that TMP to 2.",
       ""},
      {"the timeline: a clip with a TMP cut and pasted back once the Global lane's SWG changes the swing",
       [](Board& b) {
         Driver& d = *b.d;
         d.frames(2);
         lib::edit_song("Setup", [](Song& s) {
           testing::two_tempo_clips(s);
           put_cmd(s, 0, 2, {CMD_TMP, 8, 0});
         });
         d.frames(2);
         pick_clip(d, clip_ref(0, 0));
         d.key(SDLK_x, KMOD_LCTRL);
         d.frames(2);
         ASSERT_TRUE(song_now().arrangement[0].empty()) << "the cut took the clip";
       },
       kGlobalSwing, ctrl(SDLK_v), kTmpBesideSwg, "Paste clip"},
      {"the timeline: Ctrl+D copies a clip whose TMP a later clip hides to where it is heard",
       [](Board& b) {
         Driver& d = *b.d;
         d.frames(2);
         lib::edit_song("Setup", [](Song& s) {
           testing::two_tempo_clips(s);
           put_cmd(s, 0, 20, {CMD_TMP, 8, 0});
           s.arrangement[1].clear();
           s.arrangement[0].push_back(ClipInst{16, 0, 1, "", 0, 0});  // over ticks 16 to 48
         });
         d.frames(2);
         pick_clip(d, clip_ref(0, 0));
       },
       kGlobalSwing, ctrl(SDLK_d), kTmpBesideSwg, "Copy clip"},
  };
}

TEST(AppTempoPastes, EveryPasteOfATmpOrSwgRefusesOneTheSongCouldPlayBeforeAndNotAfter) {
  for (const Way& w : ways()) {
    SCOPED_TRACE(std::string(w.what));
    Board b;
    Driver& d = *b.d;
    w.setup(b);
    if (w.conflict) lib::edit_song("Conflict", w.conflict);
    d.frames(2);
    testing::expect_refused(
        d, [&] { w.act(d); }, w.status);
  }
}

TEST(AppTempoPastes, ThePasteIsTakenWhereTheSongPlaysItsTmp) {
  for (const Way& w : ways()) {
    if (!w.conflict) continue;
    SCOPED_TRACE(std::string(w.what));
    Board b;
    Driver& d = *b.d;
    w.setup(b);
    d.app().status.clear();
    const std::size_t steps = history().size();
    w.act(d);
    ASSERT_EQ(history().size(), steps + 1) << "one step";
    EXPECT_EQ(history().back(), w.taken);
    EXPECT_FALSE(d.app().status.message()) << d.app().status.message()->text;
    EXPECT_FALSE(lib::pack_error()) << *lib::pack_error();
  }
}

}  // namespace
}  // namespace app::tempo_pastes_tests
