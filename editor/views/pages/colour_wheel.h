// The colour wheel of the voice colour picker: a hue and saturation square and a value bar,
// each taking clicks and drags. UI thread.
#pragma once

#include "deckwork/controls/section.h"
#include "deckwork/interact.h"
#include "deckwork/theme.h"

namespace pages {

// Hue and saturation from a point's offset from the wheel's centre (y runs down).
deckwork::Hsv wheel_pick(deckwork::Hsv c, float dx, float dy, float side);
// Value from a point's height on the bar: the top full value, the bottom black.
deckwork::Hsv bar_pick(deckwork::Hsv c, float y, float top, float height);
// The square of `side` points and the 14-point bar beside it; the square's response.
deckwork::Response colour_wheel(float side, deckwork::Hsv& colour, const deckwork::Theme& theme);

}  // namespace pages
