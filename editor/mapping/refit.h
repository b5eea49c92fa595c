// A take's bend dots fitted again between the first and the last picked dot, to the kept
// recording of the pitch wheel at a new tolerance.
//
// Thread contract: UI thread, inside the store's quiet edit (the caller records the step).
#pragma once

#include <cstdint>
#include <vector>

#include "sidcore/song/song.h"

namespace app {

// Gives the dots' window steps, ascending; the picked list unchanged when it cannot refit.
std::vector<uint64_t> refit_bend_dots(Song& song, uint8_t pattern, uint64_t first, const std::vector<uint64_t>& picked,
                                      float tolerance);

}  // namespace app
