// The kit clamps with the core's one safe clamp (bounds that cross give the upper bound).
#pragma once

#include "sidcore/base/clamp.h"

namespace deckwork {
using morvane::safe_clamp;
}  // namespace deckwork
