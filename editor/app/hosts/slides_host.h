// The main window's slides worker: where the song's slides really go, measured by playing a copy
// of the song on a worker thread of its own once per change of the song (never while a pointer
// button is held; a republish that leaves the song as it was keeps the measurement), taken over
// in a later frame, and handed to the timeline's miniatures and the clip editor. The worker's
// end wakes the frame loop (an event in the window system's queue), so an idle window takes the
// result over without polling.
//
// Thread contract: the functions run on the UI thread. The worker owns its song copy and shares
// only its cancel flag and its channel with the UI thread; the UI never waits on it.
#pragma once

#include "app/app.h"
#include "mapping/bend_lines.h"

#include <vector>

namespace slides { struct SlideLines; }

namespace app {

// Once a frame, before the views: starts a measurement for a new song generation whose song
// differs from the one measured (raising the cancel flag of one still running), and takes over a
// result that has arrived.
void slides_frame(App& a);
// The latest measurement when it was made for the current song and none is running; else null
// (a slide then waits: B02).
const slides::SlideLines* current_slides(const App& a);
// The latest measurement whatever song it was made for (the bend lines draw it meanwhile).
const slides::SlideLines* latest_slides(const App& a);
// The hollow dots of the latest measurement's slides (worked out once per measurement).
const std::vector<SlideDot>* latest_slide_dots(const App& a);

}  // namespace app
