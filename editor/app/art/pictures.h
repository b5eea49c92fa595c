// The two pictures built into the program, as PNG files.
#pragma once

#include <span>

namespace app {

// The window icon, 256 x 256.
std::span<const unsigned char> icon_png();
// The start-up splash, 832 x 568.
std::span<const unsigned char> splash_png();

}  // namespace app
