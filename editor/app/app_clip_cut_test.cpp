// Cutting notes in the clip editor, by Ctrl+X and by the note menu's Cut: one step named for
// the cut, the note and its gate off gone, nothing left picked, and the cut note on the editor's
// clipboard for Ctrl+V; undo gives the pattern back.
#include "app/app_clip_testing.h"

#include "mapping/clip_ref.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace app::clip_cut_test {
namespace {

using testing::Driver;
using testing::editor;

constexpr uint8_t kC3 = 37, kE3 = 41;

// Voice 1's one clip, on a pattern of 32 steps, holding C-3 on step 2 (instrument 1, ended by a
// gate off on 5) and E-3 on step 8 (instrument 2, ended on 10), opened from the timeline.
void open_with_two_notes(Driver& d) {
  d.frames(2);
  lib::edit_song("Notes", [](Song& s) {
    testing::one_pattern_on_voice_1(s);
    uint8_t* p = s.pool[0].data();
    p[4 * 2] = kC3, p[4 * 2 + 2] = 1, p[4 * 5] = PatternStep::NOTE_OFF;
    p[4 * 8] = kE3, p[4 * 8 + 2] = 2, p[4 * 10] = PatternStep::NOTE_OFF;
  });
  d.frames(2);
  testing::open_from_timeline(d, clip_ref(0, 0));
  d.frames(2);
}

ImVec2 note_centre(Driver& d, uint64_t id) {
  for (const piano_roll::IdRect& r : editor(d).roll.note_rects)
    if (r.id == id) return r.rect.GetCenter();
  ADD_FAILURE() << "note " << id << " is drawn";
  return {};
}

std::optional<ImRect> menu_entry(Driver& d, std::string_view label) {
  for (const auto& [l, r] : editor(d).menu_rects)
    if (l == label) return r;
  return std::nullopt;
}

TEST(AppClipCut, CtrlXAndTheMenusCutAreOneCutStepThatLeavesNothingPicked) {
  for (const bool by_menu : {false, true}) {
    SCOPED_TRACE(by_menu ? "the note menu's Cut" : "Ctrl+X");
    Driver d;
    open_with_two_notes(d);
    const Song before = testing::song_now();
    const ClipInst& c = before.arrangement[0][0];
    const std::size_t steps = testing::history().size();
    const auto word = [&](uint32_t k) {
      return testing::step_bytes(testing::song_now(), c.seq, c.offset + k);
    };
    d.click_at(note_centre(d, 2));
    d.frames(30);
    ASSERT_EQ(editor(d).roll.picked_notes, (std::vector<uint64_t>{2}));
    if (by_menu) {
      d.click_at(note_centre(d, 2), SDL_BUTTON_RIGHT);
      d.frames(2);
      const auto cut = menu_entry(d, "Cut");
      ASSERT_TRUE(cut) << "the note menu is open";
      d.click_at(cut->GetCenter());
    } else {
      d.key(SDLK_x, KMOD_LCTRL);
    }
    d.frames(2);
    ASSERT_EQ(testing::history().size(), steps + 1) << "one step";
    EXPECT_EQ(testing::history().back(), "Cut notes");
    EXPECT_EQ(word(2), (std::array<uint8_t, 4>{}));
    EXPECT_EQ(word(5), (std::array<uint8_t, 4>{})) << "its gate off goes too";
    EXPECT_EQ(word(8), (std::array<uint8_t, 4>{kE3, 0, 2, 0}));
    EXPECT_TRUE(editor(d).roll.picked_notes.empty()) << "the cut note is no longer picked";
    // Ctrl+V at a clicked empty cell pastes the cut note there, at that cell's pitch.
    d.frames(30);
    d.click_at(testing::cell_point(d, 12, kC3 + 2));
    d.frames(30);
    d.key(SDLK_v, KMOD_LCTRL);
    d.frames(2);
    EXPECT_EQ(testing::history().back(), "Paste notes");
    EXPECT_EQ(word(12), (std::array<uint8_t, 4>{kC3 + 2, 0, 1, 0}));
    EXPECT_EQ(word(15), (std::array<uint8_t, 4>{PatternStep::NOTE_OFF, 0, 0, 0}))
        << "with the length it was cut with";
    ASSERT_TRUE(lib::undo());
    ASSERT_TRUE(lib::undo());
    EXPECT_EQ(testing::song_now().pool[c.seq], before.pool[c.seq]) << "undo gives the pattern back";
  }
}

}  // namespace
}  // namespace app::clip_cut_test
