// For tests of the Global automation lane in the real App: its events as the song holds them,
// where an event is drawn on the timeline, opening its event popup as a musician does, and the
// popup's fields.
#pragma once

#include "app/app_testing.h"

#include "sidcore/song/song.h"
#include "sidcore/store/lib.h"
#include "views/timeline/timeline.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace app::testing {

// The Global lane's events as the song holds them.
inline std::vector<LaneEvent> global_lane() {
  return lib::with_song([](const Song* s) { return s->automation[3]; });
}

// Where the Global lane's event at `tick` is drawn (its header row shows the events while the
// lane is closed).
inline ImVec2 global_event_at(Driver& d, double tick) {
  timeline::TimelineState& s = *d.app().timeline;
  const ImVec2 origin(s.timeline_rect.Min.x + s.lane.header_width,
                      s.timeline_rect.Min.y + s.lane.strip_height + s.lane.ruler_height);
  const auto off = s.lane.row_offsets(s.lane_rows);
  for (std::size_t i = 0; i < s.rows.size(); ++i)
    if (s.rows[i].kind == 2 && s.rows[i].id == 3)
      return ImVec2(s.lane.tick_to_x(origin.x, tick) + 2, origin.y + (off[i] + off[i + 1]) / 2);
  ADD_FAILURE() << "the Global lane has no row";
  return {};
}

// Double-clicks the Global lane's event at `tick`, past the double-click time of any click
// before and where the lane is drawn after the last edit; whether the event popup is open after it.
inline bool open_global_event_popup(Driver& d, double tick) {
  d.frames(30);  // the layout settled after the last edit
  const ImVec2 at = global_event_at(d, tick);
  double_click_at(d, at);
  d.frames(2);
  return d.app().timeline->event_popup.has_value();
}

// The middle of a field of the open lane event popup.
inline ImVec2 popup_field(Driver& d, std::string_view label) {
  for (const auto& [l, r] : d.app().timeline->event_popup_rects)
    if (l == label) return r.GetCenter();
  ADD_FAILURE() << label << " is not drawn in the popup";
  return {};
}

}  // namespace app::testing
