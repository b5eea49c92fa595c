// What the Inspector inspects follows where the musician last pressed in the real App: instruments
// picked in the instrument list after a click there, a change in it reaching all of them as one
// step; the clip editor's notes after a click on the roll.
#include "app/app_clip_testing.h"
#include "app/instrument_testing.h"

#include "sidcore/store/lib.h"
#include "ui/keys.h"

#include <gtest/gtest.h>

namespace app {
namespace inspector_focus_in_app {

using testing::Driver;
using testing::history;
using testing::song_now;

// Control goes down a frame ahead of the click and is let go only afterwards, so that the click is
// handled with the modifier held and adds to the picks instead of replacing them.
void ctrl_click(Driver& d, ImVec2 at) {
  d.push_key_event(true, SDLK_LCTRL, KMOD_LCTRL);
  d.frame();
  d.click_at(at);
  d.push_key_event(false, SDLK_LCTRL, 0);
  d.frame();
}

// Picks instruments 0 and 2, finds the attack field through the paint log, drags it with the
// mouse, then checks the song and the history. Instrument 1 lies between the picked ones and shows
// that the edit follows the picks, not a range.
TEST(InspectorFocus, InstrumentsPickedInTheListShowTheirRowsAndAnAttackDragReachesBothAsOneStep) {
  Driver d(std::nullopt, {1920, 1440});
  lib::edit_song("Instruments", [](Song& s) {
    while (s.names.size() < 3) s.add_instrument();
    s.names[0] = "Bass", s.names[1] = "Lead", s.names[2] = "Pad";
    // Byte 4 holds attack in its high nibble and decay in the low one, so 0x22 starts every attack
    // at 2, well below the 15 the drag must reach.
    for (std::size_t i = 0; i < 3; ++i) s.instruments[i][4] = 0x22;
  });
  testing::open_page(d, 0);
  const ImRect r0 = *testing::instrument_row(d, 0), r2 = *testing::instrument_row(d, 2);
  d.click_at(ImVec2(r0.Min.x + 80, r0.GetCenter().y));
  ctrl_click(d, ImVec2(r2.Min.x + 80, r2.GetCenter().y));
  // One bit per instrument: 1 for instrument 0 plus 4 for instrument 2 makes 5.
  ASSERT_EQ(d.app().instrument_page->picked, 5u) << "instruments 0 and 2 picked";
  d.app().requests.run(keys::Action{keys::kind::Inspector, 0});
  d.frames(3);
  ASSERT_TRUE(d.app().windows.inspector_open);
  EXPECT_NE(d.find("2 instruments: 00 Bass, 02 Pad"), nullptr) << "the title names the picked instruments";
  const deckwork::PaintRecord* attack = d.find("attack");
  ASSERT_NE(attack, nullptr) << "the Envelope rows";
  // The attack field, right of its label: dragged across to the top of its range.
  const deckwork::PaintRecord* field = nullptr;
  // The value has no name to search for, so it is found by place: text starting within 200 points
  // right of the label and less than 4 points off its height. There is no break, so the last match
  // drawn wins.
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Text && r.a.x > attack->b.x && r.a.x < attack->b.x + 200 &&
        std::abs(r.a.y - attack->a.y) < 4 && r.text != "attack")
      field = &r;
  ASSERT_NE(field, nullptr);
  const ImVec2 at((field->a.x + field->b.x) / 2, (field->a.y + field->b.y) / 2);
  // Counted after the set-up edit and before the button goes down, so that the difference at the
  // end is the drag's alone.
  const std::size_t steps = history().size();
  d.move(at);
  d.frame();
  d.button(true, at);
  d.frame();
  // Four moves of 50 points, each with its own frame, so that the field sees a drag in progress
  // and not a single jump. The release comes at the same 200 points where the last move ended.
  for (int k = 1; k <= 4; ++k) {
    d.move(ImVec2(at.x + 50.0f * float(k), at.y));
    d.frame();
  }
  d.button(false, ImVec2(at.x + 200, at.y));
  d.frames(2);
  const Song s = song_now();
  EXPECT_EQ(s.instruments[0][4] >> 4, 15);
  EXPECT_EQ(s.instruments[2][4] >> 4, 15);
  EXPECT_EQ(s.instruments[1][4], 0x22) << "the instrument not picked keeps its envelope";
  // However many values the drag passed through, it may leave only one entry.
  ASSERT_EQ(history().size(), steps + 1);
  EXPECT_EQ(history().back(), "ADSR");
}

// First makes the Inspector show an instrument from the list, then opens a clip and clicks a note.
// The earlier title check matters: it proves that the last click changed what is inspected.
TEST(InspectorFocus, AClickOnTheRollInspectsThePickedNotesAgain) {
  Driver d(std::nullopt, {1920, 1440});
  d.frames(2);
  lib::edit_song("Set up", [](Song& s) {
    const ClipInst& c = s.arrangement[0][0];
    std::vector<uint8_t>& p = s.pool[c.seq];
    // A step takes 4 bytes, the first being the note, so index 4 * (c.offset + 2) is the clip's
    // step 2. The note off on step 5 ends the note there, and the click below looks for the
    // rectangle with id 2.
    p[4 * (c.offset + 2)] = 37, p[4 * (c.offset + 5)] = PatternStep::NOTE_OFF;
  });
  testing::open_page(d, 0);
  d.click_at(testing::instrument_row(d, 0)->GetCenter());
  d.app().requests.run(keys::Action{keys::kind::Inspector, 0});
  d.frames(3);
  EXPECT_NE(d.find("Instrument 00"), nullptr) << "the open instrument, from the list";
  testing::open_from_timeline(d, clip_ref(0, 0));
  for (const piano_roll::IdRect& r : d.app().clip_editor->roll.note_rects)
    if (r.id == 2) d.click_at(r.rect.GetCenter());
  d.frames(2);
  EXPECT_NE(d.find("1 note"), nullptr) << "the note picked in the clip editor";
}

}  // namespace inspector_focus_in_app
}  // namespace app
