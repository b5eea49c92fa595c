// Who takes the clipboard keys in the Tracker view on the real App while the instrument page
// shows below it: a press in the Tracker takes them from the page, a press on the page gives
// them to it alone, and Shift+Insert stays the Tracker's row key whichever was pressed last.
#include "app/instrument_testing.h"

#include "views/tracker/tracker.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_instr_panel.h"

#include <gtest/gtest.h>

namespace app::tracker_focus_tests {
namespace {

using testing::Driver;
using testing::history;
using testing::instrument_row;
using testing::song_now;

std::array<uint8_t, 4> step_bytes(uint32_t step) {
  const auto s = song_now().pattern_step(0, step);
  return s ? std::array<uint8_t, 4>{s->note, s->flags, s->instr, s->vel} : std::array<uint8_t, 4>{};
}

// Voice 1 plays one 32-step pattern from tick 0 whose first four steps hold C-2, D-2, E-2 and
// F-2 on instrument 00; instruments 00 "lead" and 01 "saw" differ in their attack and decay.
void lead_and_saw() {
  lib::edit_song("Setup", [](Song& s) {
    while (s.names.size() < 2) s.add_instrument();
    s.names[0] = "lead", s.names[1] = "saw";
    s.instruments[0][4] = 0x06, s.instruments[1][4] = 0x3C;
    testing::one_pattern_on_voice_1(s);
    const uint8_t notes[] = {25, 27, 29, 30};
    for (std::size_t k = 0; k < 4; ++k) s.pool[0][k * STEP_BYTES] = notes[k];
  });
}

// Tracker view, the instrument page open below it, a clipboard of the test's own.
struct TrackerAndPage {
  Driver d{std::nullopt, {1920, 1440}};
  std::string clipboard;

  TrackerAndPage() {
    d.frames(2);
    lead_and_saw();
    d.ui().kit().set_clipboard = [this](const std::string& t) { clipboard = t; };
    d.ui().kit().get_clipboard = [this] { return clipboard; };
    d.frame();
    EXPECT_TRUE(d.click("Tracker"));
    testing::open_page(d, 0);
  }
  // A click on instrument n's row of the list, which opens it.
  void open_in_list(uint8_t n) {
    const std::optional<ImRect> r = instrument_row(d, n);
    ASSERT_TRUE(r) << "no row " << int(n);
    d.click_at(ImVec2(r->Min.x + 80, r->GetCenter().y));
    ASSERT_EQ(d.app().transport.open_instrument, n);
  }
  // A click on voice 1's note cell of `row` (the playhead stays on row 0).
  void click_note(uint32_t row) {
    const tracker::Geometry g = d.app().tracker->geo;
    d.click_at(ImVec2(g.x0 + 9 * g.ch + 8, g.yf + float(int64_t(row) - g.focus[0]) * g.rh));
    ASSERT_EQ(d.app().tracker->cursor, (tracker::Cursor{0, 0, row}));
  }
};

TEST(TrackerKeysFocus, APressInTheTrackerTakesCopyAndPasteFromTheOpenInstrument) {
  TrackerAndPage t;
  Driver& d = t.d;
  ASSERT_EQ(d.app().tabs.view, EditorMode::Tracker);
  t.open_in_list(0);
  t.click_note(0);
  for (int i = 0; i < 3; ++i) d.key(SDLK_DOWN, KMOD_SHIFT);
  d.key(SDLK_c, KMOD_LCTRL);
  EXPECT_EQ(t.clipboard,
            "MORVANE-PAT;V=4;N=1;C=0;19,00,00,00,00,00,00;1B,00,00,00,00,00,00;1D,00,00,00,00,00,00;"
            "1E,00,00,00,00,00,00")
      << "the block's rows, not the open instrument";

  t.open_in_list(1);
  const std::array<uint8_t, 19> saw = lib::instrument_record(1);
  const std::size_t steps = history().size();
  t.click_note(8);
  d.key(SDLK_v, KMOD_LCTRL);
  ASSERT_EQ(history().size(), steps + 1) << "one step";
  EXPECT_EQ(history().back(), "Paste pattern");
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(step_bytes(8 + k), step_bytes(k)) << k;
  EXPECT_EQ(lib::instrument_record(1), saw) << "the open instrument is as it was";
  EXPECT_EQ(lib::instrument_names()[1], "saw");
}

TEST(TrackerKeysFocus, ShiftInsertOnlyInsertsARowWhileThePageHasTheKeys) {
  TrackerAndPage t;
  Driver& d = t.d;
  t.click_note(1);
  // The page has the keys: its copy of "lead" on the clipboard, then "saw" opened.
  t.open_in_list(0);
  d.key(SDLK_c, KMOD_LCTRL);
  ASSERT_NE(t.clipboard.find("\"sidins\""), std::string::npos) << t.clipboard;
  t.open_in_list(1);
  const std::array<uint8_t, 19> saw = lib::instrument_record(1);
  const std::size_t steps = history().size();
  d.key(SDLK_INSERT, KMOD_LSHIFT);
  ASSERT_EQ(history().size(), steps + 1) << "one step";
  EXPECT_EQ(history().back(), "Shift rows");
  EXPECT_EQ(step_bytes(1), (std::array<uint8_t, 4>{})) << "the row at the cursor cleared";
  EXPECT_EQ(step_bytes(2)[0], 27) << "D-2 one row down";
  EXPECT_EQ(lib::instrument_record(1), saw);
  EXPECT_EQ(lib::instrument_names()[1], "saw");
}

TEST(TrackerKeysFocus, CtrlVAfterAPressOnThePagePastesTheInstrumentOnly) {
  TrackerAndPage t;
  Driver& d = t.d;
  // The Tracker keeps its own copy of a block, which it pastes where the clipboard holds no
  // block text.
  t.click_note(0);
  for (int i = 0; i < 3; ++i) d.key(SDLK_DOWN, KMOD_SHIFT);
  d.key(SDLK_c, KMOD_LCTRL);
  ASSERT_EQ(t.clipboard.rfind("MORVANE-PAT;", 0), 0u) << t.clipboard;
  t.click_note(8);
  // Then the page pressed last: "lead" copied there and pasted over "saw".
  t.open_in_list(0);
  const std::array<uint8_t, 19> lead = lib::instrument_record(0);
  d.key(SDLK_c, KMOD_LCTRL);
  ASSERT_NE(t.clipboard.find("\"sidins\""), std::string::npos) << t.clipboard;
  t.open_in_list(1);
  ASSERT_NE(lib::instrument_record(1), lead);
  const std::size_t steps = history().size();
  d.key(SDLK_v, KMOD_LCTRL);
  ASSERT_EQ(history().size(), steps + 1) << "one step";
  EXPECT_EQ(history().back(), "Paste instrument");
  EXPECT_EQ(lib::instrument_record(1), lead);
  for (uint32_t k = 0; k < 4; ++k)
    EXPECT_EQ(step_bytes(8 + k), (std::array<uint8_t, 4>{})) << "row " << 8 + k;
  EXPECT_EQ(d.app().tracker->cursor, (tracker::Cursor{0, 0, 8}));
}

}  // namespace
}  // namespace app::tracker_focus_tests
