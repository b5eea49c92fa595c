// The timeline's clip edits in the real App that change which command cells the song plays: a
// clip dragged off a TMP it hid or out from under the clip hiding its own, a clip's edge dragged
// over a TMP its window hid, a clip deleted or cut off a TMP it hid, two clips merged into one
// that lies where the first lay. One after which the player build would refuse a song it took
// before (a song changes its tempo with TMP or its swing with SWG, not both; every tick lasts at
// least 2 frames) leaves the song as it was, records no step and says why on the status line
// (C02); the same edit where the song plays what it uncovers is taken. A split and the removal
// of a TMP event uncover nothing and are taken. The Clip list's drops onto the timeline, its
// removals from it and its cuts are held to the same rules, and a refused cut leaves the
// clipboard and the kept copy as they were.
#include "app/app_clip_testing.h"
#include "app/tempo_testing.h"

#include "views/timeline/clip_list.h"
#include "views/timeline/timeline.h"

#include "sidcore/docs/clipfile.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app::tempo_clip_edits_tests {
namespace {

using testing::Driver;
using testing::history;
using testing::kTmpBesideSwg;
using testing::refused;
using testing::song_now;

timeline::TimelineState& tl(Driver& d) { return *d.app().timeline; }

void put_cmd(Song& s, uint8_t pattern, uint32_t step, PatternCommand c) {
  testing::put_cmd(s, pattern, step, c.kind, c.p1, c.p2);
}

const auto kGlobalSwing = [](Song& s) { s.automation[3].push_back({40, CMD_SWG, 0x12, 0x20}); };

// Voice 1 plays pattern 0 (32 steps, TMP 08 at step 20) from tick 0 and, over it from tick 16 to
// 48, pattern 1: the TMP at tick 20 is not heard. The other voices are empty.
void tmp_hidden_by_a_clip(Song& s) {
  testing::two_tempo_clips(s);
  put_cmd(s, 0, 20, {CMD_TMP, 8, 0});
  s.arrangement[1].clear();
  s.arrangement[0].push_back(ClipInst{16, 0, 1, "", 0, 0});
}

// Voice 1 plays steps 0 to 15 of pattern 0 (32 steps, TMP 08 at step 20) from tick 0.
void tmp_past_the_window(Song& s) {
  testing::two_tempo_clips(s);
  put_cmd(s, 0, 20, {CMD_TMP, 8, 0});
  s.arrangement[1].clear();
  s.arrangement[0][0].len = 16;
}

// Voice 1 plays pattern 0 (32 steps) from tick 0; pattern 1 (TMP 08 at step 4) is kept off the
// timeline, a row of the Clip list. The other voices are empty.
void tmp_kept_off(Song& s) {
  testing::two_tempo_clips(s);
  put_cmd(s, 1, 4, {CMD_TMP, 8, 0});
  s.arrangement[1].clear();
  s.kept.push_back(ClipInst{0, 0, 1, "", 0, 0});
}

// The screen x of a tick on the timeline's lanes.
float x_of(Driver& d, double tick) {
  timeline::TimelineState& s = tl(d);
  return s.lane.tick_to_x(s.timeline_rect.Min.x + s.lane.header_width, tick);
}

// A press at `tick` on a clip's row dragged `ticks` to the right (left when negative).
void drag_at(Driver& d, ClipRef r, double tick, double ticks) {
  const ImRect c = testing::timeline_clip_rect(d, r);
  ASSERT_GT(c.GetWidth(), 12.0f) << "the clip is drawn on the timeline";
  const ImVec2 from(x_of(d, tick), c.GetCenter().y);
  testing::drag_between(d, from, ImVec2(from.x + float(ticks) * tl(d).lane.px_per_tick, from.y));
}

// An edge pressed 2 points inside the clip and dragged `ticks` to the right (left when negative).
void drag_edge(Driver& d, ClipRef r, bool right, double ticks) {
  const ImRect c = testing::timeline_clip_rect(d, r);
  ASSERT_GT(c.GetWidth(), 12.0f) << "the clip is drawn on the timeline";
  const ImVec2 from(right ? c.Max.x - 2 : c.Min.x + 2, c.GetCenter().y);
  testing::drag_between(d, from, ImVec2(from.x + float(ticks) * tl(d).lane.px_per_tick, from.y));
}

void pick_and_key(Driver& d, ClipRef r, SDL_Keycode k, uint16_t mods) {
  tl(d).picked_clips = {r};
  d.frame();
  d.key(k, mods);
  d.frames(2);
}

// The clip menu opened with a right-click at `tick` on the clip and its entry `label` clicked.
void menu_entry_at(Driver& d, ClipRef r, double tick, std::string_view label) {
  const ImRect c = testing::timeline_clip_rect(d, r);
  ASSERT_GT(c.GetWidth(), 12.0f) << "the clip is drawn on the timeline";
  d.click_at(ImVec2(x_of(d, tick), c.GetCenter().y), SDL_BUTTON_RIGHT);
  d.frame();
  std::optional<ImRect> entry;
  for (const auto& [l, rect] : tl(d).menu_rects)
    if (l == label) entry = rect;
  ASSERT_TRUE(entry) << label;
  d.click_at(entry->GetCenter());
  d.frames(2);
}

// Where the Clip list, opened, draws a row's pattern number.
ImVec2 list_row(Driver& d, std::string_view number) {
  d.app().open_tab(kTabClipList);
  d.frames(3);
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Text && r.text == number &&
        d.app().clip_list_rect.Contains(r.a))
      return ImVec2(r.a.x + 4, (r.a.y + r.b.y) / 2);
  ADD_FAILURE() << "the Clip list shows row " << number;
  return {};
}

// Clip list row `number` dragged onto voice 1's track at `tick`.
void drop_row(Driver& d, std::string_view number, double tick) {
  const ImVec2 row = list_row(d, number);
  const ImRect c = testing::timeline_clip_rect(d, clip_ref(0, 0));
  ASSERT_GT(c.GetWidth(), 12.0f) << "voice 1's clip is drawn on the timeline";
  testing::drag_between(d, row, ImVec2(x_of(d, tick) + 1, c.GetCenter().y));
}

// Clip list row `number` clicked, then the key pressed while the list has the keys.
void list_key(Driver& d, std::string_view number, SDL_Keycode k, uint16_t mods) {
  d.click_at(list_row(d, number));
  d.frame();
  ASSERT_EQ(d.app().clip_list->picks.size(), 1u) << "the row is picked";
  d.key(k, mods);
  d.frames(2);
}

// An edit (act) of the song `song` makes. With `conflict` applied first the edit brings into
// hearing what the song then cannot play and is refused with `refusal`; an empty `refusal`: the
// edit brings nothing into hearing and is taken even then. Without the conflict it is taken as
// one step labelled `taken`; a cut (`cuts`) then puts the clip text on the clipboard.
struct Route {
  std::string_view what;
  std::function<void(Song&)> song, conflict;
  std::function<void(Driver&)> act;
  std::string refusal, taken;
  bool cuts = false;
};

std::vector<Route> routes() {
  return {
      {"a drag moves the clip that hides a TMP off it", tmp_hidden_by_a_clip, kGlobalSwing,
       [](Driver& d) { drag_at(d, clip_ref(0, 1), 32, 32); }, kTmpBesideSwg, "Move clip"},
      {"a drag moves a clip out from under the clip that hides its TMP", tmp_hidden_by_a_clip, kGlobalSwing,
       [](Driver& d) { drag_at(d, clip_ref(0, 0), 8, 48); }, kTmpBesideSwg, "Move clip"},
      {"the right edge dragged out over a TMP the window hid", tmp_past_the_window, kGlobalSwing,
       [](Driver& d) { drag_edge(d, clip_ref(0, 0), true, 8); }, kTmpBesideSwg, "Resize clip"},
      {"the left edge dragged back over a TMP 01 the window hid",
       [](Song& s) {
         testing::two_tempo_clips(s);
         put_cmd(s, 0, 2, {CMD_TMP, 8, 0});
         s.arrangement[1].clear();
         s.arrangement[0][0] = ClipInst{8, 0, 0, "", 8, 16};  // steps 8 to 23 from tick 8
       },
       [](Song& s) {
         put_cmd(s, 0, 2, {CMD_TMP, 1, 0});
       },
       [](Driver& d) { drag_edge(d, clip_ref(0, 0), false, -8); },
       "No TMP here: a tick must last at least 2 frames, and TMP 01 in clip 00 (voice 1, tick 2) makes it 1 "
       "frame. Raise that TMP to 2.",
       "Resize clip"},
      {"Delete takes away the clip that hides a TMP, its own SWG with it",
       [](Song& s) {
         tmp_hidden_by_a_clip(s);
         put_cmd(s, 1, 8, {CMD_SWG, 0x12, 0x20});
       },
       kGlobalSwing, [](Driver& d) { pick_and_key(d, clip_ref(0, 1), SDLK_DELETE, 0); }, kTmpBesideSwg,
       "Delete clip"},
      {"Ctrl+X cuts the clip that hides a TMP", tmp_hidden_by_a_clip, kGlobalSwing,
       [](Driver& d) { pick_and_key(d, clip_ref(0, 1), SDLK_x, KMOD_LCTRL); }, kTmpBesideSwg, "Cut clip",
       true},
      {"Merge with the next lifts the next clip's TMP over the clip that hid it",
       [](Song& s) {
         testing::two_tempo_clips(s);
         put_cmd(s, 0, 8, {CMD_TMP, 8, 0});
         s.arrangement[1].clear();
         // Pattern 0 from tick 16 (its TMP at tick 24), pattern 1 over it from tick 20 to 40, and
         // pattern 1's first 8 steps from tick 0, after both in the voice's list.
         s.arrangement[0] = {ClipInst{16, 0, 0, "", 0, 0}, ClipInst{20, 0, 1, "", 0, 20},
                             ClipInst{0, 0, 1, "", 0, 8}};
       },
       kGlobalSwing, [](Driver& d) { menu_entry_at(d, clip_ref(0, 2), 4, "Merge with the next"); },
       kTmpBesideSwg, "Merge clips"},
      {"Split here on a clip whose TMP another hides keeps it hidden", tmp_hidden_by_a_clip, kGlobalSwing,
       [](Driver& d) { menu_entry_at(d, clip_ref(0, 0), 8, "Split here"); }, "", "Split clip"},
      {"Delete takes a lane's TMP off while a clip hides a SWG",
       [](Song& s) {
         testing::two_tempo_clips(s);
         put_cmd(s, 0, 20, {CMD_SWG, 0x12, 0x20});
         s.arrangement[1].clear();
         s.arrangement[0].push_back(ClipInst{16, 0, 1, "", 0, 0});
       },
       [](Song& s) {
         s.automation[3].push_back({40, CMD_TMP, 8, 0});
       },
       [](Driver& d) {
         tl(d).picked_lane_events = {{3, 40}};
         d.frame();
         d.key(SDLK_DELETE);
         d.frames(2);
       },
       "", "Remove automation lane event"},
      {"a Clip list row holding a TMP dropped onto a voice", tmp_kept_off, kGlobalSwing,
       [](Driver& d) { drop_row(d, "01", 40); }, kTmpBesideSwg, "Linked copy of a clip"},
      {"Del in the Clip list takes the clip that hides a TMP off the timeline", tmp_hidden_by_a_clip,
       kGlobalSwing, [](Driver& d) { list_key(d, "01", SDLK_DELETE, 0); }, kTmpBesideSwg,
       "Remove clip from the timeline"},
      {"Ctrl+X in the Clip list cuts the clip that hides a TMP", tmp_hidden_by_a_clip, kGlobalSwing,
       [](Driver& d) { list_key(d, "01", SDLK_x, KMOD_LCTRL); }, kTmpBesideSwg,
       "Remove clip from the timeline", true},
  };
}

// The system clipboard as the test's own string.
void own_clipboard(Driver& d, std::string& board) {
  d.ui().kit().set_clipboard = [&board](const std::string& t) { board = t; };
  d.ui().kit().get_clipboard = [&board] { return board; };
}

void set_up(Driver& d, const Route& r, bool conflict) {
  d.frames(2);
  lib::edit_song("Setup", [&](Song& s) {
    r.song(s);
    if (conflict) r.conflict(s);
  });
  d.frames(2);
  ASSERT_FALSE(lib::pack_error()) << *lib::pack_error();
  d.app().status.clear();
}

TEST(AppTempoClipEdits, AnEditThatUncoversATmpOrSwgTheSongCannotPlayIsRefusedWhole) {
  for (const Route& r : routes()) {
    if (r.refusal.empty()) continue;
    SCOPED_TRACE(std::string(r.what));
    Driver d(std::nullopt, ImVec2{1920, 1440});
    std::string board = "text copied in another program";
    own_clipboard(d, board);
    set_up(d, r, true);
    const Song before = song_now();
    const std::size_t steps = history().size();
    const std::string kept = tl(d).kept_copy_text;
    r.act(d);
    refused(d, before, steps, r.refusal);
    EXPECT_EQ(board, "text copied in another program") << "the clipboard as it was";
    EXPECT_EQ(tl(d).kept_copy_text, kept) << "the kept copy as it was";
  }
}

TEST(AppTempoClipEdits, TheEditIsTakenWhereTheSongPlaysWhatItUncovers) {
  for (const Route& r : routes()) {
    SCOPED_TRACE(std::string(r.what));
    Driver d(std::nullopt, ImVec2{1920, 1440});
    std::string board = "text copied in another program";
    own_clipboard(d, board);
    set_up(d, r, r.refusal.empty());
    const Song before = song_now();
    const std::size_t steps = history().size();
    r.act(d);
    ASSERT_EQ(history().size(), steps + 1) << "one step";
    EXPECT_EQ(history().back(), r.taken);
    EXPECT_NE(song_now(), before);
    if (r.cuts) {
      const auto read = clipfile::read_clips(board);
      EXPECT_TRUE(read && *read) << "the cut clip's text on the clipboard: " << board;
      EXPECT_EQ(tl(d).kept_copy_text, board) << "and kept as the last copy";
    }
    EXPECT_FALSE(d.app().status.message()) << d.app().status.message()->text;
    EXPECT_FALSE(lib::pack_error()) << *lib::pack_error();
  }
}

}  // namespace
}  // namespace app::tempo_clip_edits_tests
