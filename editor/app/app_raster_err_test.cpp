// The toolbar's Raster box on the real App after a failed read or write: a save into a folder
// that is gone shows "ERR: F07" in the box, and a click on it opens the code's entry of the Error
// messages page and clears the message; the box shows ERR only for the codes of a failed read or
// write.
#include "app/app_testing.h"

#include "views/help/help_window.h"
#include "views/toolbar/toolbar.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using testing::Driver;
using testing::TempConfig;

ImRect raster_box(Driver& d) {
  const std::optional<ImRect> r = d.app().toolbar ? d.app().toolbar->control("raster") : std::nullopt;
  return r ? *r : ImRect();
}

// Whether a text was painted with its centre inside the Raster box.
bool in_raster_box(Driver& d, std::string_view text) {
  const ImRect box = raster_box(d);
  for (const deckwork::PaintRecord* r : d.find_all(text))
    if (box.Contains(ImVec2((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2))) return true;
  return false;
}

// The texts painted with their centre inside the Raster box. Its numbers face reads the
// player's load over the stretch last played, which an earlier test in the process may have left
// ("--/--/--" only where nothing has played yet), so the tests compare with the face they start on.
std::vector<std::string> box_texts(Driver& d) {
  const ImRect box = raster_box(d);
  std::vector<std::string> out;
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Text &&
        box.Contains(ImVec2((r.a.x + r.b.x) / 2, (r.a.y + r.b.y) / 2)))
      out.push_back(r.text);
  return out;
}

TEST(AppRasterErr, AFailedSaveShowsErrF07AndAClickOpensItsEntry) {
  TempConfig cfg;
  Driver d(std::nullopt, ImVec2(1920, 1080));
  d.frames(2);
  ASSERT_GT(raster_box(d).GetArea(), 0);
  const std::vector<std::string> numbers = box_texts(d);
  ASSERT_FALSE(numbers.empty()) << "the numbers face before anything failed";
  EXPECT_FALSE(in_raster_box(d, "ERR: F07"));
  lib::edit_song("Draw note", [](Song& s) { s.params.swing = uint16_t(s.params.swing + 1); });
  d.app().files.song_path = cfg.root() / "no such folder" / "tune.morvane";
  d.key(SDLK_s, KMOD_LCTRL);
  d.frame();
  ASSERT_TRUE(d.app().status.has(StatusCode::F07));
  EXPECT_TRUE(in_raster_box(d, "ERR: F07"));
  EXPECT_FALSE(in_raster_box(d, numbers.back())) << "the message face instead of the numbers";

  d.click_at(raster_box(d));
  d.frames(2);
  EXPECT_FALSE(d.app().status.message()) << "the click clears the message";
  ASSERT_TRUE(d.app().windows.help_shown);
  EXPECT_EQ(d.app().windows.help->page, help::kErrorsPage);
  EXPECT_EQ(d.app().windows.help->jump.page, help::kErrorsPage);
  EXPECT_FALSE(in_raster_box(d, "ERR: F07"));
  // The edit's image is built and measured off the UI thread: until then the face shows "--".
  EXPECT_TRUE(d.frames_until([&] { return box_texts(d) == numbers; }))
      << "the numbers face again: " << ::testing::PrintToString(box_texts(d));
}

// The codes of a failed file, folder or recovery copy read or write give ERR; others leave the
// numbers.
TEST(AppRasterErr, OnlyTheCodesOfAFailedReadOrWriteShowErr) {
  struct Case {
    StatusCode code;
    const char* shown;
  };
  Driver d(std::nullopt, ImVec2(1920, 1080));
  d.frames(2);
  const std::vector<std::string> numbers = box_texts(d);
  ASSERT_FALSE(numbers.empty());
  for (const Case& c : {Case{StatusCode::F06, "ERR: F06"}, Case{StatusCode::R03, "ERR: R03"},
                        Case{StatusCode::K01, nullptr}}) {
    SCOPED_TRACE(status_code_text(c.code));
    d.app().set_status(c.code, "what happened");
    d.frames(2);
    if (c.shown)
      EXPECT_TRUE(in_raster_box(d, c.shown));
    else
      EXPECT_EQ(box_texts(d), numbers) << "the numbers stay";
    d.app().status.clear();
    d.frames(2);
    EXPECT_EQ(box_texts(d), numbers);
  }
}

}  // namespace
}  // namespace app
