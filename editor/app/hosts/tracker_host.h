// The App's hosting of the Tracker view: what it hands the view each frame (the transport, the
// playhead, the toolbar's entry octave and instrument, the frame's keys and clipboard) and what
// it does with the view's requests (the playhead and a seek, the status line, the clipboard,
// the entry note's audition). UI thread only.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>

namespace deckwork { struct Theme; }

namespace app {

struct App;

// One frame of the Tracker view (and the tables column beside it) in `area`.
void tracker_frame(App& a, const ImRect& area, const deckwork::Theme& t);
// A Tracker action from the executor: while the Tracker is in front it is held for the view,
// which runs it as it draws this frame; in the DAW view it does nothing.
void tracker_action(App& a, uint8_t kind);

}  // namespace app
