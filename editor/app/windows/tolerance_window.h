// The Tolerance window of the clip editor: while two or more bend dots of a take (dots fitted
// to a kept pitch-wheel recording) are picked, a small window by the last picked dot holds the
// tolerance in cents; changing it fits the dots between the first and the last picked dot again
// to the recording, quietly, and one undo step "Tolerance" is recorded when the pointer is up.
//
// Thread contract: UI thread; the song reads and the refit go through the song store.
#pragma once

#include "app/app.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace app {

// What the window's body shares with its host each frame.
struct ToleranceShared {
  float tolerance = 10.0f;  // cents, changed in place by the drag
  uint64_t dots = 0;        // the dots from the first to the last picked one
  bool changed = false;     // out: the value changed this frame
  ImRect field;             // out: the value field's rectangle
};

// Where the window goes: its top left, or its bottom left when it stands above the dot.
struct TolerancePlace {
  ImVec2 at;
  bool above = false;
};

// The window as the host keeps it between frames (none while it does not show).
struct ToleranceState {
  double anchor_step = 0;  // the dot picked last, on the roll's step axis
  float anchor_pitch = 0;
  float tolerance = 10.0f;
  uint8_t pattern = 0;
  bool changed = false;  // refitted, no undo step recorded yet
  std::optional<ImRect> rect;  // the window as the last frame drew it; none while out of view
  ImRect field;               // its value field
  // This frame's reads from the clip editor, drawn at the frame's end.
  std::optional<TolerancePlace> place;  // none when it does not show
  uint64_t first = 0;           // the open clip's first pattern step
  std::vector<uint64_t> ids;    // the picked own dots
  uint64_t dots = 0;            // the dots from the first to the last picked one
};

// The picked dots' span: found when two or more stand on BND cells.
struct BendSpan {
  bool found = false;
  uint64_t lowest = 0, highest = 0;  // pattern steps
  bool tolerance_present = false;
  float tolerance = 0;
};

// The ids of the user's own dots (below 2^40), in order.
std::vector<uint64_t> own_bend_dot_ids(std::span<const uint64_t> ids);
// The own dots' span in the pattern; none without a song.
std::optional<BendSpan> bend_point_span(std::span<const uint64_t> ids, uint64_t first, uint8_t pattern);
// The BND cells on pattern steps lowest..highest; none without a song.
std::optional<uint64_t> bend_points_in_span(uint64_t lowest, uint64_t highest, uint8_t pattern);
// Fits the dots between the first and the last picked one again at the tolerance, as a quiet
// change of the song; the ids of the dots it leaves.
std::vector<uint64_t> refit_bend_points_quietly(uint8_t pattern, uint64_t first, const std::vector<uint64_t>& ids,
                                                float tolerance);

// The window's three lines: the title, the value field, the count of dots.
void draw_tolerance_body(ToleranceShared& shared, const deckwork::Theme& t);
// The body in a frame at least `width` - 16 wide.
void draw_tolerance_frame(float width, ToleranceShared& shared, const deckwork::Theme& t);

// Once a frame after the clip editor's page: whether and where the window shows for the picks
// (a step still pending is recorded when they no longer qualify).
void tolerance_window_frame(App& a);
// At the frame's end, above the main window: draws the window, refits on a change and records the
// step once no pointer button is down.
void tolerance_window_frame_end(App& a, const deckwork::Theme& t);

}  // namespace app
