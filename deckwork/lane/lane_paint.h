// Small painters of the lanes, shared with the piano roll, the bar grid and the slider:
// a vertical gradient, the level meter, the filter mark, a pulsing glow and the locator band.
// None keeps state; lengths are plain points.
#pragma once

#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <array>
#include <cstdint>

namespace deckwork {

// Top colour along the top edge, bottom colour along the bottom, blended between.
void paint_gradient_rect(const Painter& p, const ImRect& rect, Color32 top, Color32 bottom);
void paint_level_meter(const Painter& p, const ImRect& rect, const Theme& theme, float level,
                       bool show_peak, float peak);
// Bits: 0 low-pass, 1 band-pass, 2 high-pass.
void paint_filter_mark(const Painter& p, const ImRect& rect, uint8_t mode, const Theme& theme);
void paint_pulse(const Painter& p, const ImRect& rect, uint8_t radius, Color32 colour, float width,
                 double time);
// rect: only its top and bottom are used; left/right: the visible span; start, loop, end: x.
void paint_locators(const Painter& p, const Theme& theme, const ImRect& rect, float left,
                    float right, float start, float loop, float end, bool on);

// The glow's strength at `time` seconds: 0.35..0.70, period 1.6 s.
float pulse_strength(double time);
// Each of the four channels times f, plus 0.5, clamped to 0..255 and truncated.
Color32 scale_channels(Color32 c, float f);
// The five heights of the filter mark (0 foot, 2 top) for the mode bits.
std::array<int, 5> filter_mark_levels(uint8_t mode);

}  // namespace deckwork
