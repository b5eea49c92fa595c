// Clip navigation by the arrow keys on the timeline: where Left, Right, Up and Down lead from
// the place (a voice and a position), found in one read of the song.
//
// Threads: UI thread (arrow_target reads the song through the store).
#pragma once

#include "sidcore/song/song.h"

#include <cstdint>
#include <optional>

namespace live {

struct ArrowAnswer {
  enum class Kind : uint8_t { Clip, Empty, Nothing };
  uint8_t voice = 0;
  double position = 0;
  Kind kind = Kind::Nothing;
  std::size_t clip = 0;  // the clip's index on the voice, for Kind::Clip
  bool operator==(const ArrowAnswer&) const = default;
};

// Vertical -1 (Up), 0 or +1 (Down) moves to the voice above or below (clamped to V1..V3) onto
// the latest-placed clip holding the place's step, or the empty spot there; otherwise Right
// (+1) goes to the first clip starting after the step and Left (-1, 0) to the last starting
// before it (clips ordered by start, ties in placing order). Nothing when no such clip.
ArrowAnswer arrow_target(const Song& song, int vertical, uint8_t voice, uint32_t step,
                         double position, int horizontal);
// The same on the current song; none with no song open.
std::optional<ArrowAnswer> arrow_target(int vertical, uint8_t voice, uint32_t step, double position,
                                        int horizontal);

}  // namespace live
