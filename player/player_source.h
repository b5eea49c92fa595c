// The embedded 6502 player source, player3.flat.s, as the build carried it in.
#pragma once

#include <string_view>

namespace player {

// The whole source text; valid for the life of the program.
std::string_view player3_source() noexcept;

}  // namespace player
