// The PAL C64's video frame, the clock every player call and chip run is counted in.
#pragma once

#include <cstdint>

namespace morvane {

// CPU cycles in one PAL frame: 63 cycles a raster line, 312 lines.
inline constexpr uint32_t kPalFrameCycles = 63u * 312u;

}  // namespace morvane
