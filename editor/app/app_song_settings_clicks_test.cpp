// Clicks on the Song settings tab's two-way choices in the real App: a click takes the option
// under the pointer, so a double-click on an option is one "song settings" step and a click on
// the option already chosen changes nothing.
#include "app/app.h"
#include "app/app_testing.h"
#include "app/view_state.h"

#include "sidcore/files/records.h"
#include "sidcore/store/lib.h"
#include "views/pages/settings_page.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {
namespace {

using testing::Driver;
using testing::history;

TEST(AppSongSettingsClicks, ATwoWayChoiceTakesTheOptionClickedOnceOrTwice) {
  Driver d(std::nullopt, {1920, 2800});  // tall enough for every row of the page
  d.app().open_tab(kTabSettings);
  d.frames(3);
  ASSERT_NE(d.app().song_settings, nullptr);
  // The middle of option `j` of the two in the bar drawn for `label`.
  const auto option = [&](const std::string& label, int j) -> std::optional<ImVec2> {
    for (const auto& [l, r] : d.app().song_settings->controls)
      if (l == label) return ImVec2(r.Min.x + r.GetWidth() * (0.5f + float(j)) / 2, r.GetCenter().y);
    return std::nullopt;
  };
  const auto params = [] { return *lib::song_transport_params(); };
  const auto double_click = [&](ImVec2 at) {
    d.frames(30);  // past the double-click time of any click before
    testing::double_click_at(d, at);
    d.frame();
  };
  const auto single_click = [&](ImVec2 at) {
    d.frames(30);
    d.click_at(at);
    d.frames(2);
  };
  struct Case {
    const char* row;
    std::function<uint8_t(const Params&)> read;
    int option;  // 0 or 1
    bool twice;
    uint8_t after;
    bool step;
  };
  const auto mode = [](const Params& p) { return p.multispeed_mode; };
  const auto loop = [](const Params& p) { return p.loop_take; };
  const Case cases[] = {
      {"Multispeed", mode, 1, true, 1, true},    // "Instruments", double-clicked: one step
      {"Multispeed", mode, 1, true, 1, false},   // double-clicked again: it stays
      {"Multispeed", mode, 1, false, 1, false},  // clicked once more: it stays
      {"Multispeed", mode, 0, false, 0, true},   // "Whole player"
      {"Loop takes", loop, 1, true, 1, true},    // "One take"
      {"Loop takes", loop, 0, true, 0, true},    // "New take each lap"
      {"Loop takes", loop, 0, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " option " + std::to_string(c.option) + (c.twice ? " twice" : " once"));
    const std::optional<ImVec2> at = option(c.row, c.option);
    ASSERT_TRUE(at) << c.row << " is not drawn";
    const std::vector<std::string> before = history();
    if (c.twice)
      double_click(*at);
    else
      single_click(*at);
    EXPECT_EQ(c.read(params()), c.after);
    std::vector<std::string> expected = before;
    if (c.step) expected.push_back("song settings");
    EXPECT_EQ(history(), expected);
  }
}

}  // namespace
}  // namespace app
