// The Tracker's scopes band: three voice scope boxes across the head of the voice columns and
// the scope mode switch. UI thread only; the samples come from the engine's scope thread.
#pragma once

#include "views/tracker/tracker.h"

namespace tracker {

// The band in the head of `g`'s area; the mode switch's right edge at `switch_right`. A click on
// a box asks for that voice's mute to flip, a pick on the switch for the new mode.
void draw_scopes_band(TrackerState& s, const TrackerContext& ctx, const Geometry& g, float switch_right,
                      TrackerRequests& out, const deckwork::Theme& theme);

}  // namespace tracker
