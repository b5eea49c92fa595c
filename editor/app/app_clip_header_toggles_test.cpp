// The clip editor's header in the half of the middle panel beside another tab, at large text in
// a small window: the view toggles, fit buttons and close button close up, and those that still
// do not fit give way from the left, so none reaches past the band into the other half, a click
// there changes none of the editor's settings, and those kept still work.
#include "app/app_clip_testing.h"
#include "app/app_testing.h"
#include "app/hosts/clip_host.h"
#include "app/shot_app_testing.h"
#include "app/view_state.h"

#include "mapping/clip_ref.h"
#include "views/clip/clip_editor.h"

#include "deckwork/painter.h"

#include <gtest/gtest.h>

#include <string>

namespace app::clip_header_toggles_test {
namespace {

using testing::box;
using testing::Driver;

struct Size {
  ImVec2 window;
  float text;
  bool every_toggle = true;  // whether "F" to "X" all fit, closed up
};

std::string name_of(const Size& s) { return testing::size_name(s.window, s.text); }

// 800 x 600 at 200 % leaves each half 397 wide, the least window 347, where the toggles from
// "F" to "X" ask 436, or 327 closed up; at 250 % they ask 409 closed up.
const Size kSizes[] = {
    {{800, 600}, 2.0f}, {{700, 600}, 2.0f}, {{800, 600}, 2.5f, false}, {{1280, 720}, 2.0f}};

class ClipHeaderToggles : public testing::ShippedPrefsTest, public ::testing::WithParamInterface<Size> {
 protected:
  void SetUp() override {
    testing::ShippedPrefsTest::SetUp();
    deckwork::set_ui_scale(GetParam().text);
  }
};

// The clip editor open on voice 1's first clip in the right half, the Instrument page on the left.
void open_beside_the_instrument_page(Driver& d) {
  d.frames(2);
  open_clip(d.app(), clip_ref(0, 0));
  d.app().tabs.side_by_side = true;
  d.app().tabs.left_tab = kTabInstrument;
  d.app().tabs.right_tab = kTabClip;
  d.frames(4);
  ASSERT_NE(d.app().clip_editor, nullptr);
}

TEST_P(ClipHeaderToggles, BesideAnotherTabNoToggleReachesPastTheBandAndThoseKeptWork) {
  Driver d(std::nullopt, GetParam().window);
  open_beside_the_instrument_page(d);
  const ImRect band = testing::editor(d).header_rect;
  SCOPED_TRACE("the band " + box(band) + " at " + name_of(GetParam()));
  ASSERT_GT(band.GetWidth(), 0);
  for (const auto& [name, r] : testing::editor(d).header_buttons)
    EXPECT_TRUE(r.Min.x >= band.Min.x - 0.5f && r.Max.x <= band.Max.x + 0.5f) << name << " " << box(r);
  // Where "F" sits in a band wide enough: a click there, in the other half when the band is
  // narrower, leaves every view switch as it was.
  const float s = deckwork::scaled(1);
  const ImVec2 f_place(band.Max.x - 208 * s, band.GetCenter().y);
  const ViewSettings before = d.app().settings;
  if (!GetParam().every_toggle) {
    ASSERT_LT(f_place.x, band.Min.x);
    d.click_at(f_place);
    d.frames(2);
    EXPECT_EQ(d.app().settings.clip_follow, before.clip_follow) << "a click left of the band";
  }
  // The fit buttons and the close button stay at every size, the toggles where they fit, and
  // "S" flips its setting.
  for (const char* control : {"D", "A", "S", "H", "<>", "^v", "X"})
    EXPECT_TRUE(testing::header_button(d, control)) << control;
  EXPECT_EQ(bool(testing::header_button(d, "F")), GetParam().every_toggle);
  const auto shadows = testing::header_button(d, "S");
  ASSERT_TRUE(shadows);
  d.click_at(shadows->GetCenter());
  d.frames(2);
  EXPECT_NE(d.app().settings.clip_shadows, before.clip_shadows) << "\"S\" still works";
}

INSTANTIATE_TEST_SUITE_P(Sizes, ClipHeaderToggles, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<Size>& i) { return name_of(i.param); });

// The header beside the Instrument page at 800 x 600 and 200 % text, for a person to look at.
class ClipHeaderTogglesShots : public testing::ShippedPrefsTest {};
TEST_F(ClipHeaderTogglesShots, BesideTheInstrumentPage) {
  if (const auto why = testing::ShellApp::unmet()) GTEST_SKIP() << *why;
  testing::ShotApp app("Morvane - clip header beside a tab", ImVec2(800, 600), 2, 2.0f);
  ASSERT_TRUE(app.error().empty()) << app.error();
  open_clip(app.app(), clip_ref(0, 0));
  app->tabs.side_by_side = true;
  app->tabs.left_tab = kTabInstrument;
  app->tabs.right_tab = kTabClip;
  app.frames(6);
  EXPECT_TRUE(app.shoot("clip_header_beside_a_tab_800x600_200"));
}

}  // namespace
}  // namespace app::clip_header_toggles_test
