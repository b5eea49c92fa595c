// For tests: a song given as many different bend lines as it is asked for. Header only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "sidcore/song/song.h"

namespace testing_songs {

// V2 and V3 emptied and V3 given three 128-step clips of a low note bent to a different pitch on
// each of `dots` steps, played as Layered pitch: each line from one dot to the next is one more
// of the song's bend lines, all in one table. Whether every clip went in.
inline bool put_bend_lines(Song& s, uint32_t dots) {
  s.params.pitch_layer = 1;
  s.arrangement[1].clear();
  s.arrangement[2].clear();
  uint32_t placed = 0;
  bool added = true;
  for (uint32_t clip = 0; clip < 3; ++clip) {
    std::vector<uint8_t> steps(128 * 4, 0), cells(128 * 3, 0);
    steps[0] = 25, steps[2] = 1;
    for (uint32_t k = 1; k < 128 && placed < dots; ++k, ++placed) {
      // Up and down by a growing 1/32 of a semitone (the operands are semitones in 8.8 fixed
      // point): no two dots alike.
      const int semis = int(placed % 2 ? 1 : -1) * int(placed / 2 + 1) * 8;
      cells[3 * k] = CMD_BND, cells[3 * k + 1] = uint8_t(int8_t(semis >> 8)), cells[3 * k + 2] = uint8_t(semis & 0xFF);
    }
    added = s.add_clip(2, clip * 128, std::move(steps), std::move(cells), 0, "Bends").has_value() && added;
  }
  return added;
}

}  // namespace testing_songs
