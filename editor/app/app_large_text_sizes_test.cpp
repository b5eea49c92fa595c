// Sizes that follow the text size once, in the real App at 100 %, 150 % and 200 %: the button
// groups of the Export window, the Preferences and the New song window, the caption of the clip
// editor's command entry list, and the titles and labels the Capacity tab and the Preferences
// paint.
#include "app/app_clip_testing.h"
#include "app/app_testing.h"
#include "app/hosts/editor_prefs.h"
#include "app/view_state.h"
#include "app/windows/new_song_dialog.h"
#include "mapping/clip_ref.h"

#include "views/clip/clip_editor.h"
#include "views/pages/export_window.h"
#include "views/timeline/timeline.h"

#include "deckwork/painter.h"
#include "deckwork/piano_roll/piano_roll.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app::large_text_sizes_test {
namespace {

using app::testing::Driver;

constexpr float kScales[] = {1.0f, 1.5f, 2.0f};

class LargeTextSizes : public testing::ShippedPrefsTest {};

// The sizes of the painted texts that read `text`.
std::vector<float> text_sizes(Driver& d, std::string_view text) {
  std::vector<float> out;
  for (const deckwork::PaintRecord* r : d.find_all(text)) out.push_back(r->width);
  return out;
}

// The outline of the button group that holds the painted label `text`: the smallest stroked
// rectangle around it.
std::optional<ImRect> group_around(Driver& d, std::string_view text) {
  const deckwork::PaintRecord* label = d.find(text);
  if (!label) return std::nullopt;
  const ImVec2 c((label->a.x + label->b.x) / 2, (label->a.y + label->b.y) / 2);
  std::optional<ImRect> best;
  for (const deckwork::PaintRecord& r : d.log().items) {
    const ImRect box(r.a, r.b);
    if (r.kind == deckwork::PaintRecord::Kind::Stroke && box.Contains(c) &&
        (!best || box.GetArea() < best->GetArea()))
      best = box;
  }
  return best;
}

bool has_size(const std::vector<float>& sizes, float size) {
  return std::any_of(sizes.begin(), sizes.end(), [&](float s) { return std::abs(s - size) < 1e-3f; });
}

// A button group of the pages and the New song window is 24 points high times the text size.
TEST_F(LargeTextSizes, ButtonGroupsAre24PointsTimesTheTextSize) {
  for (const float scale : kScales) {
    SCOPED_TRACE("text " + std::to_string(scale));
    {
      Driver d(std::nullopt, {1920, 1440});
      d.frame();
      deckwork::set_ui_scale(scale);
      d.app().settings.export_kind = uint8_t(pages::ExportTarget::Audio);
      d.app().files.export_window_requested = true;
      d.frames(3);
      const pages::ExportWindow* w = d.app().files.export_window.get();
      ASSERT_NE(w, nullptr);
      for (const char* label : {"target", "Together"}) {
        SCOPED_TRACE(label);
        std::optional<ImRect> at;
        for (const auto& [l, r] : w->drawn.controls)
          if (l == label) at = r;
        ASSERT_TRUE(at);
        EXPECT_NEAR(at->GetHeight(), 24 * scale, 0.01f);
      }
    }
    {
      Driver d(std::nullopt, {1920, 1440});
      d.frames(2);
      deckwork::set_ui_scale(scale);
      d.key(SDLK_p, KMOD_LCTRL);
      d.frames(2);
      ASSERT_TRUE(d.click_leftmost("Editor"));
      d.frames(2);
      const auto& drawn = d.app().editor_page.drawn;
      for (const char* id : {"clock", "fft_tilt"}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(drawn.contains(id));
        EXPECT_NEAR(drawn.at(id).GetHeight(), 24 * scale, 0.01f);
      }
    }
    {
      // The New song window's Time signature and Resolution.
      Driver d(std::nullopt, {1920, 1440});
      d.frames(2);
      deckwork::set_ui_scale(scale);
      d.app().windows.new_song_dialog = new_song_dialog_defaults();
      d.frames(3);
      for (const char* label : {"12/8", "1/32"}) {
        SCOPED_TRACE(label);
        const std::optional<ImRect> group = group_around(d, label);
        ASSERT_TRUE(group);
        EXPECT_NEAR(group->GetHeight(), 24 * scale, 0.01f);
      }
    }
    deckwork::set_ui_scale(1.0f);
  }
}

// The Capacity tab's title is 14 points, its lists 12 and the Preferences' Help label 11, times
// the text size.
TEST_F(LargeTextSizes, PageTitlesAndLabelsAreTheirPointsTimesTheTextSize) {
  for (const float scale : kScales) {
    SCOPED_TRACE("text " + std::to_string(scale));
    Driver d(std::nullopt, {1920, 1440});
    d.frames(2);
    deckwork::set_ui_scale(scale);
    d.app().open_tab(kTabCapacity);
    d.frames(3);
    const std::vector<float> title = text_sizes(d, "Capacity");
    EXPECT_TRUE(has_size(title, 14 * scale)) << "the tab's title";
    if (scale > 1) {
      EXPECT_FALSE(has_size(title, 14 * scale * scale)) << "the title grows once";
    }
    // The sequences list names the clips that use sequence 1 at 12 points.
    const std::vector<float> clip = text_sizes(d, "V1 00");
    EXPECT_TRUE(has_size(clip, 12 * scale)) << "a sequence's clip";
    if (scale > 1) {
      EXPECT_FALSE(has_size(clip, 12 * scale * scale)) << "the list grows once";
    }
    d.key(SDLK_p, KMOD_LCTRL);
    d.frames(3);
    const std::vector<float> help = text_sizes(d, "Help");
    EXPECT_TRUE(has_size(help, 11 * scale)) << "the Help switch's label";
    if (scale > 1) {
      EXPECT_FALSE(has_size(help, 11 * scale * scale)) << "the label grows once";
    }
    deckwork::set_ui_scale(1.0f);
  }
}

// The caption over a lane's entry list is 11-point text: its line grows with the text size,
// once.
TEST_F(LargeTextSizes, TheCommandEntryCaptionGrowsOnceWithTheText) {
  std::optional<float> at_100;
  for (const float scale : kScales) {
    SCOPED_TRACE("text " + std::to_string(scale));
    Driver d(std::nullopt, {1920, 1440});
    d.frames(2);
    d.app().settings.clip_rows = {true, true, false, false};
    d.frames(2);
    testing::open_from_timeline(d, clip_ref(0, 0));
    d.frames(2);
    deckwork::set_ui_scale(scale);
    d.frames(3);
    // An empty step of the Voice lane row, the second shown lane row.
    const piano_roll::PianoRoll& roll = testing::editor(d).roll;
    const float row_h = roll.lane_rect.GetHeight() / float(std::max<uint64_t>(roll.lane_rows, 1));
    const ImVec2 slot(roll.grid_rect.Min.x + float((2.5 - roll.scroll_tick) * roll.px_per_tick),
                      roll.lane_rect.Min.y + row_h * 1.5f);
    testing::double_click_at(d, slot);
    d.frames(2);
    ASSERT_TRUE(testing::editor(d).lane.entry) << "the entry list is open";
    std::optional<ImRect> caption;
    for (const auto& [t, r] : testing::editor(d).menu_rects)
      if (t == "On voice 1's automation lane") caption = r;
    ASSERT_TRUE(caption);
    if (!at_100) at_100 = caption->GetHeight();
    EXPECT_NEAR(caption->GetHeight(), *at_100 * scale, 1.0f);
    deckwork::set_ui_scale(1.0f);
  }
}

}  // namespace
}  // namespace app::large_text_sizes_test
