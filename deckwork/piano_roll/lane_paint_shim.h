// The two lane painters the roll needs, under the widget kit's names, until the kit's land:
// the breathing glow around a rectangle and the locator band of the ruler.
#pragma once

#include "deckwork/piano_roll/piano_roll.h"

namespace deckwork {

// Three outlines grown by w/6, w/2 and 5w/6, their colours times p x 5/6, p/2 and p/6, where
// p = 0.35 + 0.35 (0.5 + 0.5 sin(2 pi time / 1.6)).
void paint_pulse(piano_roll::Canvas& c, const ImRect& r, uint8_t radius, Color32 colour, float w,
                 double time);

// The locator span from `start_x` to `end_x` in the strip `r`, brighter from `loop_x` on, in
// `good` while on and faded `bad` while off, with flags at the start and the end.
void paint_locators(piano_roll::Canvas& c, const piano_roll::RollStyle& st, const ImRect& r,
                    float left, float right, float start_x, float loop_x, float end_x, bool on);

}  // namespace deckwork
