// The instrument-file popup on the real App: a file of several instruments dropped on a slot
// lists them; pointing at one plays it over the slot without a step, a click or "All" puts them
// in as one step, Escape or a click outside closes it and the song is as it was.
#include "app/app_testing.h"
#include "app/shell_app_testing.h"
#include "app/window_testing.h"
#include "sidcore/base/temp_dir.h"

#include "deckwork/testing/gl_leaks.h"

#include "views/instrument/instrument_file_popup.h"

#include "sidcore/docs/instrfile.h"
#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <fstream>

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
