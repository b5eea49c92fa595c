/*
 * Measures the embedded text as the distance between its two bounding symbols, so no terminator is
 * needed.
 */
#include "player/player_source.h"

extern "C" const char morvane_player3_source[];
extern "C" const char morvane_player3_source_end[];

namespace player {

std::string_view player3_source() noexcept {
  return {morvane_player3_source,
          static_cast<size_t>(morvane_player3_source_end - morvane_player3_source)};
}

}  // namespace player
