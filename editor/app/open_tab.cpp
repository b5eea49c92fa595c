// Opening a middle-panel tab at a request from elsewhere: a clip opened from the clip list, a
// link of the Capacity page, the toolbar's pick.
#include "app/app.h"

namespace app {

void App::open_tab(uint8_t t, uint8_t asker) {
  if (t >= kTabCount) return;
  const bool asker_shows = asker != kNoTab && (left_tab == asker || (side_by_side && right_tab == asker));
  if (side_by_side && asker_shows) {
    // Asked from one side: beside it, where it does not show already.
    if (left_tab == t) {
      working_side = 0;
      return;
    }
    if (right_tab == t) {
      working_side = 1;
      return;
    }
    visit_page(current_page, capture_view());
    if (right_tab == asker) {
      left_tab = t;
      working_side = 0;
    } else {
      right_tab = t;
      working_side = 1;
    }
    return;
  }
  // A stored page of the DAW view that shows it, else the view on screen.
  std::optional<uint8_t> found;
  for (uint8_t slot = 0; slot < 10 && !found; ++slot) {
    const std::optional<ViewState>& p = pages[slot];
    if (p && p->view == EditorMode::Daw && (p->tab == t || (p->side_by_side && p->beside == t))) found = slot;
  }
  if (found) visit_page(*found, *pages[*found]);
  else visit_page(current_page, capture_view());
  view = EditorMode::Daw;
  if (left_tab == t) return;
  if (!side_by_side) {
    left_tab = t;
    return;
  }
  if (right_tab == t) return;
  if (left_tab == kNoTab) left_tab = t;
  else if (right_tab == kNoTab) right_tab = t;
  else if (working_side == 0) right_tab = t;
  else left_tab = t;
}

}  // namespace app
