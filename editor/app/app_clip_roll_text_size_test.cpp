// The clip editor's note grid and command lane at large text sizes in the real App: the lane's
// row captions, a mark's name and operand, a note's label and the key names grow once with the
// text size, as the rows and marks holding them do.
#include "app/app_clip_testing.h"
#include "app/app_testing.h"
#include "mapping/clip_notes.h"
#include "mapping/clip_ref.h"

#include "views/clip/clip_editor.h"

#include "deckwork/painter.h"
#include "deckwork/piano_roll/piano_roll.h"
#include "deckwork/theme.h"
#include "sidcore/song/song_types.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace app::clip_roll_text_size_test {
namespace {

using testing::Driver;
using testing::editor;
using testing::song_now;

// The font sizes of the texts the last frame drew with their top-left corner inside `r`, by text
// (the last drawn wins), and a listing of them for failure messages.
std::map<std::string, float> sizes_in(Driver& d, const ImRect& r) {
  std::map<std::string, float> out;
  for (const deckwork::PaintRecord* p : d.log().of(deckwork::PaintRecord::Kind::Text))
    if (r.Contains(p->a)) out[p->text] = p->width;
  return out;
}
std::string listing(const std::map<std::string, float>& m) {
  std::ostringstream o;
  for (const auto& [t, s] : m) o << " \"" << t << "\"=" << s;
  return o.str();
}

// Puts the text size back however a case ends.
class AppClipRollTextSize : public ::testing::Test {
 protected:
  void TearDown() override { deckwork::set_ui_scale(1.0f); }
};

TEST_F(AppClipRollTextSize, TheLanesCaptionsMarksAndTheNoteLabelsGrowOnceWithTheTextSize) {
  constexpr uint8_t kC3 = 37;
  for (const float scale : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE("text " + std::to_string(scale));
    Driver d(std::nullopt, {1920, 1440});
    d.frames(2);
    lib::edit_song("Notes", [](Song& s) {
      const ClipInst& c = s.arrangement[0][0];
      std::vector<uint8_t>& p = s.pool[c.seq];
      std::fill(p.begin(), p.end(), 0);
      std::fill(s.cmds[c.seq].begin(), s.cmds[c.seq].end(), 0);
      for (auto& lane : s.automation) lane.clear();
      p[4 * c.offset] = kC3, p[4 * c.offset + 2] = 1, p[4 * (c.offset + 12)] = PatternStep::NOTE_OFF;
    });
    const Song before = song_now();
    const ClipInst& c = before.arrangement[0][0];
    lib::set_step_command(c.seq, c.offset + 8, CMD_TMP, 6, 0);
    d.app().settings.clip_rows = {true, true, false, false};  // the CMD and Voice lane rows
    d.frames(2);
    testing::open_from_timeline(d, clip_ref(0, 0));
    deckwork::set_ui_scale(scale);
    piano_roll::PianoRoll& roll = editor(d).roll;
    roll.row_height = 40;  // rows that hold the full-size label at every text size
    roll.top_pitch = float(kC3) + 4;
    roll.scroll_tick = 0;
    d.frames(4);
    ASSERT_EQ(roll.row_height, 40) << "the view keeps the zoom";

    // The lane: captions in the 8.5-point proportional font, the mark's name in the 9-point and
    // its operand in the 9.5-point monospace font, each times the text size.
    const std::map<std::string, float> lane = sizes_in(d, roll.lane_rect);
    const std::string seen = listing(lane);
    ASSERT_TRUE(lane.count("CMD")) << seen;
    EXPECT_NEAR(lane.at("CMD"), 8.5f * scale, 0.01f) << seen;
    ASSERT_TRUE(lane.count("Voice lane")) << seen;
    EXPECT_NEAR(lane.at("Voice lane"), 8.5f * scale, 0.01f) << seen;
    ASSERT_TRUE(lane.count("TMP")) << seen;
    EXPECT_NEAR(lane.at("TMP"), 9 * scale, 0.01f) << seen;
    ASSERT_TRUE(lane.count("6")) << seen;
    EXPECT_NEAR(lane.at("6"), 9.5f * scale, 0.01f) << seen;
    // The operand's name (cut to its cell's room) in the 8.5-point proportional font, the remove
    // button's "x" in the 8.5-point monospace font.
    const auto name = std::find_if(lane.begin(), lane.end(), [](const auto& e) {
      return !e.first.empty() && std::string_view("frames/tick").starts_with(e.first);
    });
    ASSERT_NE(name, lane.end()) << seen;
    EXPECT_NEAR(name->second, 8.5f * scale, 0.01f) << seen;
    ASSERT_TRUE(lane.count("x")) << seen;
    EXPECT_NEAR(lane.at("x"), 8.5f * scale, 0.01f) << seen;

    // The grid: the note's label in the 11-point monospace font times the text size, which the
    // 37-point bar holds; the keys' C name likewise.
    const std::map<std::string, float> grid = sizes_in(d, roll.grid_rect);
    const std::string label = note_label(song_now(), kC3, 1);
    ASSERT_TRUE(grid.count(label)) << "the note's label is drawn:" << listing(grid);
    EXPECT_NEAR(grid.at(label), 11 * scale, 0.01f);
    const deckwork::PaintRecord* key = d.find("C3");
    ASSERT_TRUE(key) << "the C key's name is drawn";
    EXPECT_NEAR(key->width, 11 * scale, 0.01f);
    // The ruler's first bar number, over the grid, in the 10-point monospace font.
    const deckwork::PaintRecord* bar = nullptr;
    for (const deckwork::PaintRecord* p : d.log().of(deckwork::PaintRecord::Kind::Text))
      if (p->text == "1" && p->a.x >= roll.grid_rect.Min.x && p->a.x < roll.grid_rect.Max.x &&
          p->b.y <= roll.grid_rect.Min.y + 1 && p->a.y >= roll.grid_rect.Min.y - 40 * scale)
        bar = p;
    ASSERT_TRUE(bar) << "the ruler numbers bar 1";
    EXPECT_NEAR(bar->width, 10 * scale, 0.01f);

    // The hovered mark's tooltip line, in the 10-point monospace font.
    std::optional<ImRect> mark;
    for (const piano_roll::IdRect& r : roll.mark_rects) mark = r.rect;
    ASSERT_TRUE(mark) << "the TMP mark is drawn";
    d.move(mark->GetCenter());
    d.frames(3);
    const deckwork::PaintRecord* tip = nullptr;
    for (const deckwork::PaintRecord* p : d.log().of(deckwork::PaintRecord::Kind::Text))
      if (p->text.starts_with("TMP  ")) tip = p;
    ASSERT_TRUE(tip) << "the mark's tooltip line shows";
    EXPECT_NEAR(tip->width, 10 * scale, 0.01f);
  }
}

// The gutter's curve button of a VBC without a curve says "none" in the 9-point proportional
// font times the text size.
TEST_F(AppClipRollTextSize, AVbcWithoutACurveSaysNoneOnceScaled) {
  for (const float scale : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE("text " + std::to_string(scale));
    Driver d(std::nullopt, {1920, 1440});
    d.frames(2);
    lib::edit_song("Notes", [](Song& s) {
      const ClipInst& c = s.arrangement[0][0];
      std::fill(s.cmds[c.seq].begin(), s.cmds[c.seq].end(), 0);
      for (auto& lane : s.automation) lane.clear();
    });
    const Song before = song_now();
    const ClipInst& c = before.arrangement[0][0];
    lib::set_step_command(c.seq, c.offset + 1, CMD_VBC, 0, 0);
    d.app().settings.clip_rows = {true, true, false, false};
    d.frames(2);
    testing::open_from_timeline(d, clip_ref(0, 0));
    deckwork::set_ui_scale(scale);
    d.frames(3);
    const piano_roll::PianoRoll& roll = editor(d).roll;
    const float row_h = roll.lane_rect.GetHeight() / float(std::max<uint64_t>(roll.lane_rows, 1));
    d.click_at(ImVec2(roll.grid_rect.Min.x + float((1.5 - roll.scroll_tick) * roll.px_per_tick),
                      roll.lane_rect.Min.y + row_h / 2));
    d.frames(3);
    const std::optional<ImRect> button = testing::header_button(d, "gutter curve");
    ASSERT_TRUE(button) << "the gutter shows the VBC's curve as a button";
    const deckwork::PaintRecord* none = nullptr;
    for (const deckwork::PaintRecord* p : d.log().of(deckwork::PaintRecord::Kind::Text))
      if (p->text == "none" && button->Contains(p->a)) none = p;
    ASSERT_TRUE(none) << "the button says there is no curve";
    EXPECT_NEAR(none->width, 9 * scale, 0.01f);
  }
}

}  // namespace
}  // namespace app::clip_roll_text_size_test
