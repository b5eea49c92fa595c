// The Live clips tab: per voice a strip of the clips around the voice's own position, drawn
// with their notes, the position on a fixed line in the middle; the clips slide past it as the
// voices play. The zoom comes from the song (twice the longest clip fits across).
#pragma once

#include "mapping/clip_notes.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <string>
#include <vector>

namespace deckwork { struct Theme; }

namespace app {

struct App;

// One clip of a voice's window: its label, notes (starts relative to the clip), start tick,
// length, colour, and whether the voice's position lies inside it.
struct ClipWindowItem {
  std::string label;
  std::vector<ClipNote> notes;
  double start = 0;
  double length = 0;
  Rgba colour;
  bool playing = false;
};

// The clips of each voice that reach into [position - before, position + after]; three empty
// lists without a song.
std::array<std::vector<ClipWindowItem>, 3> live_clip_windows(const std::array<double, 3>& positions, double before,
                                                             double after);

// Points per tick for a lane: twice the longest clip across, held within 8 to 48.
float live_clips_scale(float lane_width, double longest_clip);

// Draws the tab in `r`; only its close button changes the App.
void live_clips_tab(App& a, const ImRect& r, const deckwork::Theme& t);

}  // namespace app
