// The App's view and its tabs: the DAW or Tracker view, the middle panel's tabs and sides, the
// view toggles a page carries, the ten stored pages and the page history, where the user worked
// last.
#pragma once

#include "app/view_state.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace deckwork { struct Theme; }

namespace app {

struct App;
class WindowHost;

struct TabsPart {
  EditorMode view = EditorMode::Daw;
  uint8_t left_tab = kNoTab, right_tab = kNoTab;
  bool side_by_side = false;
  uint8_t working_side = 0;  // 0 left, 1 right
  float divide = 0.5f;
  std::array<ImRect, 2> side_rects{};
  ViewState layout;  // the view toggles and panel state a page carries beyond the tabs
  std::array<std::optional<ViewState>, 10> pages = shipped_pages();
  std::array<std::string, 10> page_names;
  uint8_t current_page = 10;
  ViewState start_view;
  std::vector<std::pair<uint8_t, ViewState>> view_history;
  size_t view_history_pos = 0;
  // Fill the window: the switch, and the tabs in front when it was turned on from the timeline
  // (254 first when the page under the timeline fills).
  bool fill_page = false;
  std::array<uint8_t, 2> fill_target{254, kNoTab};
  uint8_t focus_region = 0;  // where the last press landed: 0 the timeline, else the panels below
  bool timeline_clicked = false;  // the timeline was clicked since the tabs in front last changed
  std::array<uint8_t, 2> tabs_seen{kNoTab, kNoTab};  // the tabs in front last frame
};

// The tabs in front: the left one, and the right one while side by side.
inline std::array<uint8_t, 2> tabs_in_front(const TabsPart& t) {
  return {t.left_tab, t.side_by_side ? t.right_tab : kNoTab};
}

// What fills the window while the switch is on in the DAW view: the timeline when it was turned
// on from there with the same tabs in front as now, else the page under it.
inline bool timeline_fills(const TabsPart& t) {
  return t.fill_target[0] != 254 && t.fill_target == tabs_in_front(t);
}

// The tab strip and the middle panel in `area`, below the timeline.
void tabs_frame(App& app, const ImRect& area, WindowHost& host, const deckwork::Theme& theme);

}  // namespace app
