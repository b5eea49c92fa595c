// The short text of the chip's filter modes, as the signal path view's filter readouts write it.
#pragma once

#include <cstdint>
#include <string>

namespace app {

// The names of the mode bits set in `mode` (the filter mode and volume register's byte) in the
// order $10 "lp", $20 "bp", $40 "hp", joined with "+"; "off" when none is set.
std::string filter_mode_names(uint8_t mode);

}  // namespace app
