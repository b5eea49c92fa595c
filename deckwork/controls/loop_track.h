// The loop track of programs and curves: a line dim from the start to the loop point and
// green from there to the end, with round handles. Lengths in plain points.
#pragma once

#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <array>
#include <optional>

namespace deckwork {

enum class TrackHandle : uint8_t { Start = 0, Loop = 1, End = 2 };

inline constexpr float kTrackHandleRadius = 5.5f;
inline constexpr float kTrackHandleReach = 8.0f;

// The handles clamped into the track; the loop handle keeps 13 points right of the start.
std::array<float, 3> place_track_handles(float start_x, float loop_x, float end_x, float left,
                                         float right);
// The nearest handle within reach, in the order loop, end, start on a tie.
std::optional<TrackHandle> hit_track_handle(float x, const std::array<float, 3>& handles);
void paint_value_track(const Painter& p, const Theme& theme, float y, float start_x, float loop_x,
                       float end_x);
void paint_value_marks(const Painter& p, float x, float y, Color32 dot, const Theme& theme,
                       bool active);

}  // namespace deckwork
