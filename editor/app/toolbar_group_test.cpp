// The toolbar's right-hand group in the real App: the help-lens switch and the Merge button.
#include "app/app_testing.h"
#include "app/bars/toolbar_group.h"
#include "app/transport_testing.h"

#include "views/help/help_pages.h"
#include "views/timeline/timeline.h"
#include "views/toolbar/toolbar.h"

#include "sidcore/engine/metro.h"
#include "sidcore/store/lib.h"

#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace app {
namespace {

using testing::Driver;

// The place where the toolbar last drew the control with this id, or nothing when that control is
// not shown; the Merge tests rely on the empty result.
std::optional<ImRect> control(Driver& d, std::string_view id) { return d.app().toolbar->control(id); }

TEST(AppToolbarGroup, TheLensButtonAtTheRowsRightEndFlipsTheHelpLens) {
  Driver d;
  d.frames(2);
  const std::optional<ImRect> lens = control(d, "lens");
  ASSERT_TRUE(lens);
  EXPECT_FLOAT_EQ(lens->GetWidth(), 28.0f);
  const std::optional<ImRect> raster = control(d, "raster");
  // The two positions are compared only when both controls sit on the same row; with the raster
  // box absent or on another row, left and right say nothing about the drawing order.
  if (raster && raster->Min.y == lens->Min.y) {
    EXPECT_GT(lens->Min.x, raster->Max.x) << "the group is drawn last, at the right end";
  }
  EXPECT_FALSE(d.app().windows.lens_on);
  d.click_at(*lens);
  EXPECT_TRUE(d.app().windows.lens_on);
  // The rectangle read before the first click is used again, so this also needs the button to stay
  // in place while the lens is on.
  d.click_at(*lens);
  EXPECT_FALSE(d.app().windows.lens_on);
  d.key(SDLK_F12, KMOD_LSHIFT);  // the lens action's shipped key
  EXPECT_TRUE(d.app().windows.lens_on);
  EXPECT_EQ(lens_button_hover(), "Help lens (Shift+F12): point at anything to find out what it is.");
}

TEST(AppToolbarGroup, MergeShowsOnlyForMergeableClipsOfOneVoiceAndMergesInOneStep) {
  Driver d;
  d.frames(2);
  // The split at tick 8 gives voice 1 a second clip, which is what clip_ref(0, 1) names below;
  // without it no pair on one voice could be picked.
  lib::edit_song("Split clip", [](Song& s) { (void)s.split_clip(0, 0, 8); });
  d.frames(2);
  ASSERT_EQ(lib::with_song([](const Song* s) { return s->arrangement[0].size(); }), 2u);
  timeline::TimelineState& tl = *d.app().timeline;

  struct Case {
    std::vector<uint64_t> picked;
    bool shown;
  };
  // The order matters: the last case leaves both halves of voice 1's clip picked with Merge
  // showing, and the click after the loop uses that state.
  const Case cases[] = {
      {{}, false},
      {{clip_ref(0, 0)}, false},                                // one clip
      {{clip_ref(0, 0), clip_ref(1, 0)}, false},                // two voices
      {{clip_ref(0, 0), clip_ref(0, 1), clip_ref(1, 0)}, false},
      {{clip_ref(0, 0), clip_ref(0, 1)}, true},
  };
  for (const Case& c : cases) {
    tl.picked_clips = c.picked;
    d.frames(2);
    EXPECT_EQ(control(d, "merge").has_value(), c.shown) << c.picked.size() << " picked";
  }

  const std::optional<ImRect> merge = control(d, "merge");
  ASSERT_TRUE(merge);
  EXPECT_LT(merge->Max.x, control(d, "lens")->Min.x) << "Merge is drawn after the lens, to its left";
  // Counted after the split has recorded its own step, so the difference is the merge alone.
  const size_t steps = lib::history_labels().first.size();
  d.click_at(*merge);
  // An assertion that stops the test, since the next line reads the last label and needs the list
  // to have one.
  ASSERT_EQ(lib::history_labels().first.size(), steps + 1);
  EXPECT_EQ(lib::history_labels().first.back(), "Merge clips");
  EXPECT_EQ(lib::with_song([](const Song* s) { return s->arrangement[0].size(); }), 1u);
  d.frames(2);
  EXPECT_FALSE(control(d, "merge").has_value()) << "one clip is left picked";
}

// Turns the lens on, gathers the labels the toolbar registers while drawing, and resolves each
// label's help link against the manual's pages.
TEST(AppToolbarGroup, EveryToolbarLensLabelOpensAPlaceTheManualHas) {
  Driver d;
  d.frames(2);
  // Two clips on one voice are needed before Merge, and with it Merge's label, can appear.
  lib::edit_song("Split clip", [](Song& s) { (void)s.split_clip(0, 0, 8); });
  d.app().windows.lens_on = true;
  d.frames(2);
  d.app().timeline->picked_clips = {clip_ref(0, 0), clip_ref(0, 1)};  // Merge shows
  d.frames(2);
  std::set<std::string> names;
  for (const LensLabel& l : d.app().windows.lens_labels) {
    // A label without a link has nothing to resolve. It is also left out of the names, so a
    // control expected below fails there if its link goes missing.
    if (l.help.empty()) continue;
    names.insert(l.text);
    EXPECT_TRUE(help::resolve_help_link(l.help).has_value()) << l.text << " points at " << l.help;
  }
  // Keeps the loop above from passing on an empty or shortened list of labels.
  for (const char* name : {"Snap to grid", "Position", "Octave", "Raster box", "Merge"})
    EXPECT_TRUE(names.count(name)) << name << " has a lens label";
}

// The Record button's right-click menu opens its options, where Loop takes is one undo step;
// a double click on the Metronome opens its options; Escape closes either.
TEST(AppTransportPopups, RecordsMenuLeadsToLoopTakesAndTheMetronomeOpensItsOptions) {
  Driver d;
  d.frames(2);
  const std::optional<ImRect> record = testing::button_with_tip(d, "Record the armed voices");
  ASSERT_TRUE(record);
  d.move(record->GetCenter());
  d.frame();
  // The right button's press is built as an SDL event and pushed into the queue by hand, at the
  // place the pointer was already moved to.
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.x = int(record->GetCenter().x);
  e.button.y = int(record->GetCenter().y);
  d.ui().queue().push(e);
  d.frame();
  // The same event goes out again with only its type changed, so the release keeps the button and
  // the position of the press; the frame between them lets the App see the two separately.
  e.type = SDL_MOUSEBUTTONUP;
  d.ui().queue().push(e);
  d.frames(2);
  EXPECT_EQ(d.app().transport.transport_popup, App::TransportPopup::RecordMenu);
  ASSERT_TRUE(d.click("Settings"));
  d.frames(2);
  EXPECT_EQ(d.app().transport.transport_popup, App::TransportPopup::RecordOptions);
  ASSERT_NE(d.find("Loop takes"), nullptr);
  // Taken once the options are open, so only the choice of One take can add the step counted
  // below.
  const size_t steps = lib::history_labels().first.size();
  ASSERT_TRUE(d.click("One take"));
  d.frames(2);
  EXPECT_EQ(lib::song_transport_params()->loop_take, 1);
  EXPECT_EQ(lib::history_labels().first.size(), steps + 1);
  d.key(SDLK_ESCAPE);
  d.frames(2);
  EXPECT_EQ(d.app().transport.transport_popup, App::TransportPopup::None);
  EXPECT_EQ(d.find("Loop takes"), nullptr);

  // Each click of the double click may switch the metronome, so the state is compared with the one
  // before rather than with a fixed value.
  const bool on_before = metro::is_on();
  ASSERT_TRUE(testing::double_click_metronome(d)) << "the Metronome button is drawn";
  EXPECT_EQ(d.app().transport.transport_popup, App::TransportPopup::MetronomeOptions);
  EXPECT_EQ(metro::is_on(), on_before) << "the double click's two clicks leave the metronome as it was";
  d.key(SDLK_ESCAPE);
  d.frames(2);
  EXPECT_EQ(d.app().transport.transport_popup, App::TransportPopup::None);
}

TEST(AppToolbarGroup, TheMergeOutlinePulsesBetweenAFifthAndAllOfItsColour) {
  const deckwork::Color32 base = deckwork::THEMES[0].theme.widget_hover;
  // Pins the base colour that the expected numbers below are worked out from: 0x30 is 48 in each
  // channel.
  EXPECT_EQ(base, deckwork::Color32::rgb(0x30, 0x30, 0x30));
  EXPECT_EQ(deckwork::THEMES[1].theme.widget_hover, deckwork::Color32::rgb(0x24, 0x30, 0x44));
  // f = 0.6 + 0.4 sin(2 pi t / 1.2): 1 at 0.3 s, 0.2 at 0.9 s, 0.6 at 0 s.
  EXPECT_EQ(merge_outline_colour(base, 0.3), base);
  // At 0.9 s the factor is 0.2, and it scales the alpha as well as the colour: 48 * 0.2 = 9.6,
  // rounded to 10, and 255 * 0.2 = 51.
  EXPECT_EQ(merge_outline_colour(base, 0.9), deckwork::Color32::premultiplied(10, 10, 10, 51));
  // At 0 s the factor is 0.6: 48 * 0.6 = 28.8, rounded to 29, and 255 * 0.6 = 153.
  EXPECT_EQ(merge_outline_colour(base, 0.0), deckwork::Color32::premultiplied(29, 29, 29, 153));
  EXPECT_EQ(merge_outline_colour(base, 1.2 + 0.3), base) << "a period of 1.2 s";
}

}  // namespace
}  // namespace app
