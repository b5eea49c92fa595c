// The instrument-file popup on the real App: a file of several instruments dropped on a slot
// lists them; pointing at one plays it over the slot without a step, a click or "All" puts them
// in as one step, Escape or a click outside closes it and the song is as it was.
#include "app/app_testing.h"
#include "app/shell_app_testing.h"
#include "app/window_testing.h"
#include "sidcore/base/temp_dir.h"

#include "deckwork/painter.h"
#include "deckwork/testing/gl_leaks.h"
#include "deckwork/theme.h"

#include "views/instrument/instrument_file_popup.h"

#include "sidcore/docs/instrfile.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <fstream>
#include <string>

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::Driver;
using testing::TempConfig;

void write_pick_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// Three instruments made from the song's first, each with a sustain and release of its own;
// the second has no name.
std::vector<InstrData> three_instruments() {
  std::vector<InstrData> saved = lib::instruments_to_save(0);
  std::vector<InstrData> out;
  const char* names[] = {"Alpha", "", "Gamma"};
  const uint8_t releases[] = {0x3A, 0x5C, 0x7E};
  for (int k = 0; k < 3; ++k) {
    InstrData d = saved.at(0);
    d.name = names[k];
    d.record.at(5) = releases[k];
    out.push_back(d);
  }
  return out;
}

// The slot's record in the song as it plays (a preview included).
std::vector<uint8_t> slot_record(std::size_t slot) {
  return lib::with_song([&](const Song* s) {
    std::optional<InstrData> got = s ? s->instrument_data(slot) : std::nullopt;
    return got ? got->record : std::vector<uint8_t>{};
  });
}

ImVec2 centre_of(const deckwork::PaintRecord* r) { return ImVec2((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2); }

struct PickFixture {
  TempConfig cfg;
  Driver d;
  std::vector<InstrData> file;
  fs::path path;
  PickFixture() {
    d.frames(2);
    file = three_instruments();
    path = cfg.root() / "three.sidins";
    write_pick_file(path, instrfile::write(file));
  }
  void drop_on(uint8_t slot) {
    d.app().transport.entry_instrument = slot;
    d.drop(path.string());
    d.frame();
  }
};

TEST(InstrumentFilePopup, ListsTheFileAndPointingPreviewsWithoutAStep) {
  PickFixture f;
  Driver& d = f.d;
  const std::string target_name = lib::with_song([](const Song* s) { return s->names.at(0); });
  const std::vector<uint8_t> before = slot_record(0);
  const uint64_t step = lib::history_step_id();
  f.drop_on(0);
  ASSERT_TRUE(d.app().files.instrument_pick) << "the popup is open";
  EXPECT_FALSE(d.app().status.has(StatusCode::F01)) << "no refusal";
  EXPECT_TRUE(d.find("three.sidins: over 00 " + target_name)) << "the title";
  EXPECT_TRUE(d.find("Hover one to hear it, click to put it there."));
  // Where the rows are (the log is the last frame's: keep the points, not the records).
  std::vector<ImVec2> rows;
  for (const char* label : {"00  Alpha", "01  (unnamed)", "02  Gamma"}) {
    const deckwork::PaintRecord* r = d.find(label);
    ASSERT_TRUE(r) << label;
    rows.push_back(centre_of(r));
  }
  ASSERT_TRUE(d.find("All 3, from 00 on"));
  EXPECT_EQ(lib::history_step_id(), step) << "opening is no step";

  // Pointing at each row in turn plays it over the slot; none is a step.
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    d.move(rows[k]);
    ASSERT_TRUE(d.frames_until([&] { return slot_record(0) == f.file[k].record; }));
    EXPECT_TRUE(lib::audition_active());
    EXPECT_EQ(lib::history_step_id(), step);
  }
  // Off the rows: the song is as it was.
  d.move(ImVec2(2, 400));
  ASSERT_TRUE(d.frames_until([] { return !lib::audition_active(); }));
  EXPECT_EQ(slot_record(0), before);
  ASSERT_TRUE(d.app().files.instrument_pick) << "still open";

  // Pointing again, then Escape: closed, the preview ended, no step.
  d.move(rows[1]);
  ASSERT_TRUE(d.frames_until([&] { return slot_record(0) == f.file[1].record; }));
  d.key(SDLK_ESCAPE);
  EXPECT_FALSE(d.app().files.instrument_pick);
  EXPECT_FALSE(lib::audition_active());
  EXPECT_EQ(slot_record(0), before);
  EXPECT_EQ(lib::history_step_id(), step);

  // A click outside closes it too.
  f.drop_on(0);
  ASSERT_TRUE(d.app().files.instrument_pick);
  d.click_at(ImVec2(4, 300));
  EXPECT_FALSE(d.app().files.instrument_pick);
  EXPECT_EQ(lib::history_step_id(), step);
}

// Puts the text size back however a case ends.
class InstrumentFilePopupTextSize : public ::testing::Test {
 protected:
  void TearDown() override { deckwork::set_ui_scale(1.0f); }
};

// The popup's title and rows are 13-point text, its hint 11-point, each times the text size once.
TEST_F(InstrumentFilePopupTextSize, ItsTextsGrowOnceWithTheTextSize) {
  for (const float scale : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE("text " + std::to_string(scale));
    PickFixture f;
    Driver& d = f.d;
    deckwork::set_ui_scale(scale);
    d.frames(2);
    const std::string target_name = lib::with_song([](const Song* s) { return s->names.at(0); });
    f.drop_on(0);
    d.frames(2);
    ASSERT_TRUE(d.app().files.instrument_pick) << "the popup is open";
    const struct {
      std::string text;
      float size;
    } cases[] = {{"three.sidins: over 00 " + target_name, 13},
                 {"Hover one to hear it, click to put it there.", 11},
                 {"00  Alpha", 13},
                 {"01  (unnamed)", 13},
                 {"All 3, from 00 on", 13}};
    for (const auto& c : cases) {
      const deckwork::PaintRecord* r = d.find(c.text);
      ASSERT_TRUE(r) << c.text;
      EXPECT_NEAR(r->width, c.size * scale, 0.01f) << c.text;
    }
    d.key(SDLK_ESCAPE);
  }
}

TEST(InstrumentFilePopup, AClickOrAllPutsThemInAsOneStep) {
  PickFixture f;
  Driver& d = f.d;
  const auto [labels0, cursor0] = lib::history_labels();
  f.drop_on(1);
  ASSERT_TRUE(d.app().files.instrument_pick);
  ASSERT_TRUE(d.click("02  Gamma"));
  EXPECT_FALSE(d.app().files.instrument_pick) << "closed by the pick";
  auto [labels, cursor] = lib::history_labels();
  ASSERT_EQ(cursor, cursor0 + 1) << "one step";
  EXPECT_EQ(labels[cursor], "Load instrument");
  EXPECT_EQ(slot_record(1), f.file[2].record);
  EXPECT_EQ(lib::instruments_to_save(1).at(0).name, "Gamma");
  EXPECT_FALSE(lib::audition_active());

  // "All" over slot 2: the three go into 2, 3 and 4, adding slots past the list's end.
  f.drop_on(2);
  ASSERT_TRUE(d.click("All 3, from 02 on"));
  EXPECT_FALSE(d.app().files.instrument_pick);
  std::tie(labels, cursor) = lib::history_labels();
  ASSERT_EQ(cursor, cursor0 + 2);
  EXPECT_EQ(labels[cursor], "Load instruments");
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(slot_record(2 + k), f.file[k].record) << k;
  EXPECT_EQ(slot_record(1), f.file[2].record) << "the slot before is untouched";
  d.key(SDLK_z, KMOD_LCTRL);
  EXPECT_EQ(lib::history_labels().second, cursor0 + 1) << "undone in one step";
  d.key(SDLK_z, KMOD_LCTRL);
}

// "All" is refused past instrument 63: over $3E three would end at $40; over $3D they fit.
TEST(InstrumentFilePopup, AllIsDisabledPastTheLastInstrument) {
  PickFixture f;
  Driver& d = f.d;
  const uint64_t step = lib::history_step_id();
  f.drop_on(0x3E);
  ASSERT_TRUE(d.app().files.instrument_pick);
  ASSERT_TRUE(d.find("three.sidins: over 3E ")) << "past the song's instruments: no name";
  ASSERT_TRUE(d.click("All 3, from 3E on"));
  EXPECT_TRUE(d.app().files.instrument_pick) << "a disabled button does nothing";
  EXPECT_EQ(lib::history_step_id(), step);
  d.key(SDLK_ESCAPE);
  EXPECT_FALSE(d.app().files.instrument_pick);
  EXPECT_EQ(instrument_file_all_label(3, 0x3D), "All 3, from 3D on");
  EXPECT_EQ(instrument_file_row_label(1, ""), "01  (unnamed)");
}

// Whether the last frame showed a tooltip (the toolkit draws its text itself, outside the log).
bool pick_tooltip_shown(Driver& d) {
  for (ImGuiWindow* w : d.ui().context()->Windows)
    if ((w->Flags & ImGuiWindowFlags_Tooltip) && w->Active && !w->Hidden) return true;
  return false;
}

const deckwork::Theme& pick_theme(Driver& d) { return deckwork::THEMES[std::size_t(d.app().theme_index())].theme; }

// A press outside the popup only closes it: the Edit menu under the pointer stays shut, and the
// next press on it opens it as ever.
TEST(InstrumentFilePopup, AClickOutsideClosesItAndReachesNothingUnderIt) {
  PickFixture f;
  Driver& d = f.d;
  const uint64_t step = lib::history_step_id();
  const std::vector<uint8_t> before = slot_record(0);
  f.drop_on(0);
  ASSERT_TRUE(d.app().files.instrument_pick);
  d.move(centre_of(d.find("01  (unnamed)")));
  ASSERT_TRUE(d.frames_until([&] { return slot_record(0) == f.file[1].record; })) << "a preview runs";
  ASSERT_TRUE(d.click("Edit"));
  d.frames(2);
  EXPECT_FALSE(d.app().files.instrument_pick) << "closed";
  EXPECT_EQ(d.app().windows.menu.open, -1) << "the menu under the press stayed shut";
  EXPECT_FALSE(lib::audition_active());
  EXPECT_EQ(slot_record(0), before) << "the preview ended";
  EXPECT_EQ(lib::history_step_id(), step);
  // A right press outside closes it as well.
  f.drop_on(0);
  ASSERT_TRUE(d.app().files.instrument_pick);
  d.click_at(centre_of(d.find("Edit")), SDL_BUTTON_RIGHT);
  EXPECT_FALSE(d.app().files.instrument_pick);
  EXPECT_EQ(d.app().windows.menu.open, -1);
  // With the popup gone the same press opens the menu.
  ASSERT_TRUE(d.click("Edit"));
  EXPECT_NE(d.app().windows.menu.open, -1) << "the menu takes a press again";
  d.key(SDLK_ESCAPE);
  EXPECT_EQ(d.app().windows.menu.open, -1);
}

// Over a slot past the end of the song's list no file instrument can go: every row is drawn
// dimmed, has its hover text when pointed at, and a click on it does nothing.
TEST(InstrumentFilePopup, RowsThatCannotGoOverTheTargetAreDimmedAndTakeNoClick) {
  PickFixture f;
  Driver& d = f.d;
  const std::size_t count = lib::with_song([](const Song* s) { return s->names.size(); });
  ASSERT_LT(count, 0x3Eu);
  const uint64_t step = lib::history_step_id();
  f.drop_on(0x3E);
  ASSERT_TRUE(d.app().files.instrument_pick);
  for (const char* label : {"00  Alpha", "01  (unnamed)", "02  Gamma"}) {
    SCOPED_TRACE(label);
    const deckwork::PaintRecord* r = d.find(label);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->colour, pick_theme(d).text_dim) << "dimmed";
    const ImVec2 at = centre_of(r);
    d.move(at);
    d.frames(2);
    EXPECT_TRUE(pick_tooltip_shown(d)) << "the hover text";
    EXPECT_FALSE(lib::audition_active()) << "no preview";
    d.click_at(at);
    d.frame();
    EXPECT_TRUE(d.app().files.instrument_pick) << "still open";
    EXPECT_EQ(lib::history_step_id(), step) << "no step";
  }
  EXPECT_EQ(lib::with_song([](const Song* s) { return s->names.size(); }), count);
  // Over a slot of the list the same rows are drawn in the text colour.
  d.key(SDLK_ESCAPE);
  f.drop_on(0);
  const deckwork::PaintRecord* r = d.find("00  Alpha");
  ASSERT_TRUE(r);
  EXPECT_NE(r->colour, pick_theme(d).text_dim);
  d.key(SDLK_ESCAPE);
}

// "All" over a slot past the list's end is enabled (61 + 3 is 64) but the store refuses the set:
// the sentence stands under "All" in the warning colour, nothing changes and the popup stays;
// once the list reaches the slot the same button puts the three in and closes it.
TEST(InstrumentFilePopup, AStoreRefusalStaysInThePopupAndALaterPickCloses) {
  PickFixture f;
  Driver& d = f.d;
  const std::size_t count = lib::with_song([](const Song* s) { return s->names.size(); });
  ASSERT_LT(count, 0x3Du);
  const auto [labels0, cursor0] = lib::history_labels();
  f.drop_on(0x3D);
  ASSERT_TRUE(d.app().files.instrument_pick);
  ASSERT_TRUE(d.click("All 3, from 3D on"));
  d.frame();
  ASSERT_TRUE(d.app().files.instrument_pick) << "the popup stays";
  const std::string sentence = "Alpha: instrument 3D is past the end of the list";
  const deckwork::PaintRecord* shown = d.find(sentence);
  ASSERT_TRUE(shown) << "the refusal under All";
  EXPECT_EQ(shown->colour, pick_theme(d).warn);
  EXPECT_EQ(d.app().files.instrument_pick->error, sentence);
  EXPECT_EQ(lib::history_labels().second, cursor0) << "no step";
  EXPECT_EQ(lib::with_song([](const Song* s) { return s->names.size(); }), count) << "nothing added";
  EXPECT_FALSE(lib::audition_active());

  // Instruments added elsewhere up to the slot: the rows and All now go through.
  lib::edit_song("Test fill", [](Song& s) {
    while (s.names.size() < 0x3D) s.add_instrument();
  });
  d.frames(2);
  const deckwork::PaintRecord* row = d.find("00  Alpha");
  ASSERT_TRUE(row);
  EXPECT_NE(row->colour, pick_theme(d).text_dim) << "the row follows the song";
  ASSERT_TRUE(d.click("All 3, from 3D on"));
  EXPECT_FALSE(d.app().files.instrument_pick) << "closed by the pick";
  const auto [labels, cursor] = lib::history_labels();
  ASSERT_EQ(cursor, cursor0 + 2) << "the fill, then the pick";
  EXPECT_EQ(labels[cursor], "Load instruments");
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(slot_record(0x3D + k), f.file[k].record) << k;
}

// A file of one instrument goes in at once; over a slot past the list's end the store refuses it
// and the status line says so with the file's path: no popup, no step.
TEST(InstrumentFilePopup, AOneInstrumentLoadTheStoreRefusesIsOnTheStatusLine) {
  PickFixture f;
  Driver& d = f.d;
  const fs::path one = f.cfg.root() / "one.sidins";
  write_pick_file(one, instrfile::write({f.file[0]}));
  const uint64_t step = lib::history_step_id();
  d.app().transport.entry_instrument = 0x3E;
  d.drop(one.string());
  d.frame();
  EXPECT_FALSE(d.app().files.instrument_pick) << "no popup for one instrument";
  const auto shown = d.app().status.message();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->code, StatusCode::F01);
  EXPECT_EQ(shown->text, one.string() + ": instrument 3E is past the end of the list");
  EXPECT_EQ(lib::history_step_id(), step) << "the song unchanged";
}

// The popup in the real window, shot to instrument_pick.png in the picture folder for a person
// to look at.
TEST(InstrumentFilePopupScreenshot, ThePopupOverTheMainWindow) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the tests run under xvfb-run)";
  if (!morvane_testing::have_tool("import")) GTEST_SKIP() << "ImageMagick import is not installed";
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  testing::ShellApp app("Morvane - Instrument file", ImVec2(1200, 900));
  ASSERT_TRUE(app.error().empty()) << app.error();
  app.frames(2);
  instrument_pick_open(app.app(), "three.sidins", three_instruments(), 1);
  app.frames(6);
  EXPECT_TRUE(app->files.instrument_pick);
  EXPECT_TRUE(window_testing::screenshot(morvane_testing::picture_dir() / "instrument_pick.png"));
  instrument_pick_escape(app.app(), true);
  app.frames(2);
}

}  // namespace
}  // namespace app
