// Clip edits of the timeline and the Clip list in the real App that the song has no room for: a new
// clip, a paste and a merge near the end of the longest song the player holds or in a song full of patterns
// are refused with the song's sentence, leaving the song and the history as they were; where
// there is room the same gesture is one step. A merge of several clips takes one new pattern.
#include "app/app_testing.h"

#include "sidcore/song/song_limits.h"
#include "views/timeline/timeline.h"
#include "views/toolbar/toolbar.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app::timeline_review_refusals_test {
namespace {

using testing::Driver;
using testing::history;
using testing::song_now;

timeline::TimelineState& tl(Driver& d) { return *d.app().timeline; }

float x_of(Driver& d, double tick) { return tl(d).lane.tick_to_x(timeline::lanes_top_left(tl(d)).x, tick); }
// The middle of a voice's track row as drawn.
float voice_row_y(Driver& d, std::size_t voice) {
  const timeline::TimelineState& s = tl(d);
  const auto off = timeline::drawn_row_offsets(s);
  for (std::size_t i = 0; i < s.rows.size(); ++i)
    if (s.rows[i].kind == 1 && s.rows[i].id == voice)
      return timeline::lanes_top_left(s).y + (off[i] + off[i + 1]) / 2;
  return 0;
}

// Patterns kept off the timeline until the song holds `n`.
void fill_patterns(std::size_t n) {
  lib::edit_song("Fill", [n](Song& s) {
    while (s.pattern_count() < n) (void)s.keep_copy(s.arrangement[0][0]);
  });
}

// Voice 1 plays its first clip (16 steps) `n` times back to back from tick 0 (linked copies), the other
// voices nothing.
void clips_back_to_back(std::size_t n) {
  lib::edit_song("Set up", [n](Song& s) {
    s.arrangement[1].clear();
    s.arrangement[2].clear();
    s.arrangement[0].resize(1);
    s.arrangement[0][0].start = 0;
    for (std::size_t k = 1; k < n; ++k) {
      ClipInst c = s.arrangement[0][0];
      c.start = s.clip_end(s.arrangement[0].back());
      s.arrangement[0].push_back(c);
    }
  });
}

// A double-click on voice 2's track at `tick`, the view scrolled to show it.
void double_click_voice_2(Driver& d, uint32_t tick) {
  tl(d).lane.scroll_tick = tick > 16 ? tick - 16 : 0;
  d.frames(2);
  testing::double_click_at(d, ImVec2(x_of(d, tick) + 0.5f, voice_row_y(d, 1)));
  d.frames(2);
}

// Voice 1's first clip copied (a click on it, Ctrl+C), then "Paste here" from the menu of a
// right-click on voice 2's track at `tick`.
void paste_on_voice_2(Driver& d, uint32_t tick) {
  d.click_at(ImVec2(x_of(d, 2), voice_row_y(d, 0)));
  ASSERT_EQ(tl(d).picked_clips, (std::vector<uint64_t>{clip_ref(0, 0)}));
  d.key(SDLK_c, KMOD_LCTRL);
  ASSERT_FALSE(tl(d).kept_copy_text.empty());
  tl(d).lane.scroll_tick = tick > 16 ? tick - 16 : 0;
  d.frames(2);
  d.click_at(ImVec2(x_of(d, tick) + 0.5f, voice_row_y(d, 1)), SDL_BUTTON_RIGHT);
  d.frame();
  for (const auto& [label, r] : tl(d).menu_rects)
    if (label == "Paste here") {
      d.click_at(r.GetCenter());
      d.frames(2);
      return;
    }
  ADD_FAILURE() << "no Paste here in the menu";
}

// In the Clip list: row 00 copied and pasted from its menu (a right-click on it).
void paste_in_clip_list(Driver& d) {
  d.app().open_tab(kTabClipList, kNoTab);
  d.frames(2);
  const auto entry = [&](const char* label) {
    std::optional<ImRect> row;
    for (const deckwork::PaintRecord* r : d.find_all("00"))
      if (d.app().clip_list_rect.Contains(ImRect(r->a, r->b))) row = ImRect(r->a, r->b);
    ASSERT_TRUE(row) << "the list shows row 00";
    d.click_at(row->GetCenter(), SDL_BUTTON_RIGHT);
    d.frame();
    const std::optional<ImRect> at = d.clip_list_menu_entry(label);
    ASSERT_TRUE(at) << label;
    d.click_at(at->GetCenter());
    d.frames(2);
  };
  entry("Copy");
  entry("Paste");
}

// The toolbar's Merge with voice 1's clips all picked.
void merge_voice_1(Driver& d) {
  std::vector<uint64_t> all;
  for (std::size_t i = 0; i < song_now().arrangement[0].size(); ++i) all.push_back(clip_ref(0, i));
  tl(d).picked_clips = all;
  d.frames(2);
  const std::optional<ImRect> merge = d.app().toolbar->control("merge");
  ASSERT_TRUE(merge) << "Merge shows for the picked clips";
  d.click_at(*merge);
  d.frames(2);
}

const std::string kLongest = "the longest song the player holds ends at tick 65,025";

TEST(AppTimelineRoom, ANewClipAPasteOrAMergeTheSongHasNoRoomForIsRefusedWithItsSentence) {
  struct Case {
    const char* what;
    std::function<void()> setup;
    std::function<void(Driver&)> gesture;
    const char* step;       // the step made where there is room
    StatusCode code;        // the refusal's code, where there is none
    std::string refusal;    // the start of its sentence, empty where there is room
    std::string also = {};  // and a part of it
  };
  // Ticks on the grid: 65,008 and 65,024 (the longest song ends at 65,025).
  const uint32_t end = song::MAX_SONG_TICKS;
  const Case cases[] = {
      {"a new clip ending on the last tick", [] {}, [&](Driver& d) { double_click_voice_2(d, end - 17); },
       "New clip", StatusCode::A02, ""},
      {"a new clip past the last tick", [] {}, [&](Driver& d) { double_click_voice_2(d, end - 1); },
       "New clip", StatusCode::A02, "No clip made: voice 2's clip at tick 65,024 would play to tick 65,040",
       kLongest},
      {"a new clip with room for one more pattern", [] { fill_patterns(MAX_PATTERNS - 1); },
       [](Driver& d) { double_click_voice_2(d, 64); }, "New clip", StatusCode::A02, ""},
      {"a new clip in a song of 256 patterns", [] { fill_patterns(MAX_PATTERNS); },
       [](Driver& d) { double_click_voice_2(d, 64); }, "New clip", StatusCode::A02,
       "No clip made: a song holds 256 clip patterns."},
      {"a paste ending on the last tick", [] {}, [&](Driver& d) { paste_on_voice_2(d, end - 17); },
       "Paste clip", StatusCode::A03, ""},
      {"a paste past the last tick", [] {}, [&](Driver& d) { paste_on_voice_2(d, end - 1); }, "Paste clip",
       StatusCode::A03,
       "Nothing pasted: a clip would play to tick 65040, past the longest song the player holds"},
      {"a paste in the clip list with room for it", [] { fill_patterns(MAX_PATTERNS - 1); },
       paste_in_clip_list, "Paste clip", StatusCode::A03, ""},
      {"a paste in the clip list of a song of 256 patterns", [] { fill_patterns(MAX_PATTERNS); },
       paste_in_clip_list, "Paste clip", StatusCode::A03,
       "Nothing pasted: the song has room for the notes of 0 more clip(s) and the paste needs 1."},
      {"a merge of three clips with room for two more patterns",
       [] {
         clips_back_to_back(3);
         fill_patterns(MAX_PATTERNS - 2);
       },
       merge_voice_1, "Merge clips", StatusCode::A02, ""},
      {"a merge of three clips with room for one more pattern",
       [] {
         clips_back_to_back(3);
         fill_patterns(MAX_PATTERNS - 1);
       },
       merge_voice_1, "Merge clips", StatusCode::A02, "Clips not merged: a song holds 256 clip patterns."},
      {"a merge of two clips in a song of 256 patterns",
       [] {
         clips_back_to_back(2);
         fill_patterns(MAX_PATTERNS);
       },
       merge_voice_1, "Merge clips", StatusCode::A02, "Clips not merged: a song holds 256 clip patterns."},
  };
  // Each case on its own App; an assertion ends its case only.
  const auto run = [&](const Case& c) {
    Driver d;
    d.frames(2);
    ASSERT_EQ(song_now().clip_length(song_now().arrangement[0][0]), 16u)
        << "voice 1's first clip is 16 steps";
    c.setup();
    d.frames(2);
    d.app().status.clear();
    const Song before = song_now();
    const std::vector<std::string> steps = history();
    c.gesture(d);
    const Song after = song_now();
    const auto shown = d.app().status.message();
    if (c.refusal.empty()) {
      ASSERT_EQ(history().size(), steps.size() + 1);
      EXPECT_EQ(history().back(), c.step);
      EXPECT_FALSE(after == before) << "the song changed";
      EXPECT_TRUE(!shown || (shown->code != StatusCode::A02 && shown->code != StatusCode::A03))
          << shown->text;
      for (std::size_t v = 0; v < 3; ++v)
        for (const ClipInst& clip : after.arrangement[v])
          EXPECT_LE(after.clip_end(clip), end) << "voice " << v + 1;
      return;
    }
    EXPECT_EQ(history(), steps) << "no step";
    EXPECT_EQ(after.arrangement, before.arrangement);
    EXPECT_EQ(after.kept, before.kept);
    EXPECT_EQ(after.pattern_count(), before.pattern_count());
    ASSERT_TRUE(shown) << "the status line says why";
    EXPECT_EQ(shown->code, c.code);
    EXPECT_TRUE(shown->text.starts_with(c.refusal)) << shown->text;
    EXPECT_NE(shown->text.find(c.also), std::string::npos) << shown->text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run(c);
  }
}

// Four clips of voice 1 merged with the toolbar's Merge: one clip playing the four one after
// another, on one new pattern (the merges between leave none behind), and Undo gives the four
// back.
TEST(AppTimelineRoom, FourClipsMergeIntoOneClipOnOneNewPattern) {
  Driver d;
  d.frames(2);
  clips_back_to_back(4);
  lib::edit_song("Notes", [](Song& s) {
    std::vector<uint8_t>& steps = s.pool[s.arrangement[0][0].seq];
    for (std::size_t k = 0; k * STEP_BYTES < steps.size(); k += 2) steps[k * STEP_BYTES] = uint8_t(37 + k);
  });
  d.frames(2);
  const Song before = song_now();
  const Song::Window window = before.clip_window(before.arrangement[0][0]);
  ASSERT_EQ(window.steps.size(), 16u * STEP_BYTES);
  ASSERT_NE(std::count(window.steps.begin(), window.steps.end(), 0), long(window.steps.size()))
      << "it holds notes";
  merge_voice_1(d);
  ASSERT_EQ(history().back(), "Merge clips");
  const Song after = song_now();
  ASSERT_EQ(after.arrangement[0].size(), 1u);
  const ClipInst& merged = after.arrangement[0][0];
  EXPECT_EQ(merged.start, 0u);
  EXPECT_EQ(after.pattern_count(), before.pattern_count() + 1) << "one new pattern";
  EXPECT_EQ(merged.seq, before.pattern_count());
  Song::Window four;
  for (int k = 0; k < 4; ++k) {
    four.steps.insert(four.steps.end(), window.steps.begin(), window.steps.end());
    four.cells.insert(four.cells.end(), window.cells.begin(), window.cells.end());
  }
  EXPECT_EQ(after.clip_window(merged), four) << "the four clips' steps and commands one after another";
  d.key(SDLK_z, KMOD_LCTRL);
  d.frames(2);
  EXPECT_EQ(song_now().arrangement, before.arrangement);
  EXPECT_EQ(song_now().pattern_count(), before.pattern_count());
}

}  // namespace
}  // namespace app::timeline_review_refusals_test
