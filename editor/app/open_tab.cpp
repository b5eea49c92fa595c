// Opening a middle-panel tab at a request from elsewhere: a clip opened from the clip list, a
// link of the Capacity page, the toolbar's pick.
#include "app/app.h"

namespace app {

void App::open_tab(uint8_t t, uint8_t asker) {
  if (t >= kTabCount) return;
  const bool asker_shows = asker != kNoTab && (tabs.left_tab == asker || (tabs.side_by_side && tabs.right_tab == asker));
  if (tabs.side_by_side && asker_shows) {
    // Asked from one side: beside it, where it does not show already.
    if (tabs.left_tab == t) {
      tabs.working_side = 0;
      return;
    }
    if (tabs.right_tab == t) {
      tabs.working_side = 1;
      return;
    }
    visit_page(tabs.current_page, capture_view());
    if (tabs.right_tab == asker) {
      tabs.left_tab = t;
      tabs.working_side = 0;
    } else {
      tabs.right_tab = t;
      tabs.working_side = 1;
    }
    return;
  }
  // A stored page of the DAW view that shows it, else the view on screen.
  std::optional<uint8_t> found;
  for (uint8_t slot = 0; slot < 10 && !found; ++slot) {
    const std::optional<ViewState>& p = tabs.pages[slot];
    if (p && p->view == EditorMode::Daw && (p->tab == t || (p->side_by_side && p->beside == t))) found = slot;
  }
  if (found) visit_page(*found, *tabs.pages[*found]);
  else visit_page(tabs.current_page, capture_view());
  tabs.view = EditorMode::Daw;
  if (tabs.left_tab == t) return;
  if (!tabs.side_by_side) {
    tabs.left_tab = t;
    return;
  }
  if (tabs.right_tab == t) return;
  if (tabs.left_tab == kNoTab) tabs.left_tab = t;
  else if (tabs.right_tab == kNoTab) tabs.right_tab = t;
  else if (tabs.working_side == 0) tabs.right_tab = t;
  else tabs.left_tab = t;
}

}  // namespace app
