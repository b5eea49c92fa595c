// The clip editor's header band at large text sizes in the real App: its texts grow once with
// the text size, as its controls do, so "Transpose" stays clear of the instrument box.
#include "app/app_clip_testing.h"
#include "app/app_testing.h"
#include "mapping/clip_ref.h"

#include "views/clip/clip_editor.h"

#include "deckwork/painter.h"
#include "deckwork/piano_roll/piano_roll.h"
#include "deckwork/theme.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace app::clip_header_text_size_test {
namespace {

using testing::Driver;
using testing::editor;

class ClipHeaderTextSize : public testing::ShippedPrefsTest {};

// Empty when the frame painted no such text, so callers assert on it before reading the corners.
std::optional<ImRect> painted(Driver& d, std::string_view text) {
  const deckwork::PaintRecord* r = d.find(text);
  if (!r) return std::nullopt;
  return ImRect(r->a, r->b);
}

// For a text record the width field holds the text size compared below, not the extent of the
// words. A text that was not painted gives 0, which fails the size checks instead of crashing.
float painted_size(Driver& d, std::string_view text) {
  const deckwork::PaintRecord* r = d.find(text);
  return r ? r->width : 0;
}

TEST_F(ClipHeaderTextSize, TheTransposeLabelStaysClearOfTheInstrumentBox) {
  for (const float scale : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE("text " + std::to_string(scale));
    Driver d(std::nullopt, {1920, 1440});
    d.frames(2);
    lib::edit_song("Notes", [](Song& s) {
      if (s.names.empty()) s.names.resize(1);
      s.names[0] = "BD+Bass";
      const ClipInst& c = s.arrangement[0][0];
      // A step is four bytes, so 4 * c.offset is the note byte of the clip's step 0. Clearing the
      // whole pattern first leaves that one note as the only one to pick.
      std::vector<uint8_t>& p = s.pool[c.seq];
      std::fill(p.begin(), p.end(), 0);
      p[4 * c.offset] = 37;
    });
    d.frames(2);
    testing::open_from_timeline(d, clip_ref(0, 0));
    d.frames(2);
    std::optional<ImRect> note;
    // A note's id is its step within the clip, so 0 is the note written above.
    for (const piano_roll::IdRect& r : editor(d).roll.note_rects)
      if (r.id == 0) note = r.rect;
    ASSERT_TRUE(note) << "the note on step 0 is drawn";
    d.click_at(note->GetCenter());
    d.frames(40);
    ASSERT_EQ(editor(d).roll.picked_notes, (std::vector<uint64_t>{0}));
    // The scale changes only once the note is picked, so the click lands on a layout at scale 1.
    // The rects below are read after the frames that lay the header out again.
    deckwork::set_ui_scale(scale);
    d.frames(4);
    const std::optional<ImRect> box = testing::header_button(d, "note_instr");
    ASSERT_TRUE(box) << "the picked note's instrument box shows";
    const std::optional<ImRect> label = painted(d, "Transpose");
    ASSERT_TRUE(label);
    const ImRect band = editor(d).header_rect;
    // 12-point text right-aligned 332 points (both times the text size) from the band's right.
    EXPECT_NEAR(painted_size(d, "Transpose"), 12 * scale, 0.01f);
    // At scale 2 the text is 24 and ends 664 left of the band's right edge; scaling applied twice
    // would give 48.
    EXPECT_NEAR(label->Max.x, band.Max.x - 332 * scale, 1.0f);
    EXPECT_LT(box->Max.x, label->Min.x) << "the label starts right of the instrument box's arrow";
    EXPECT_NEAR(painted_size(d, "Voice 1 clip 00"), 14 * scale, 0.01f);
    EXPECT_NEAR(painted_size(d, "Pitch bends"), 12 * scale, 0.01f);
    const std::optional<ImRect> name = testing::header_button(d, "clip name");
    ASSERT_TRUE(name);
    const std::optional<ImRect> clip_label = painted(d, "Voice 1 clip 00");
    ASSERT_TRUE(clip_label);
    EXPECT_LT(clip_label->Max.x, name->Min.x) << "the clip's label ends before its name field";
    // The scale is set outside the Driver and outlives it, so it goes back to 1 for the next
    // pass's setup and click.
    deckwork::set_ui_scale(1.0f);
  }
}

}  // namespace
}  // namespace app::clip_header_text_size_test
