// Small builders the song model's tests share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "sidcore/song/song.h"

namespace song_testing {

// A new song whose patterns have the given step counts, with no clips placed.
inline Song song_with_patterns(std::initializer_list<uint32_t> steps) {
  Song s = Song::new_song();
  s.pool.clear();
  s.cmds.clear();
  for (uint32_t n : steps) {
    s.pool.emplace_back(n * STEP_BYTES, 0);
    s.cmds.emplace_back(n * CMD_BYTES, 0);
  }
  for (auto& v : s.arrangement) v.clear();
  return s;
}

// A new song with `count` patterns of `steps` steps each, with no clips placed.
inline Song equal_patterns(std::size_t count, uint32_t steps = 4) {
  Song s = Song::new_song();
  s.pool.assign(count, std::vector<uint8_t>(steps * STEP_BYTES, 0));
  s.cmds.assign(count, std::vector<uint8_t>(steps * CMD_BYTES, 0));
  for (auto& v : s.arrangement) v.clear();
  return s;
}

inline ClipInst clip(uint32_t start, uint8_t seq, uint32_t len = 0, uint32_t offset = 0,
                     uint8_t transpose = 0) {
  ClipInst c;
  c.start = start;
  c.seq = seq;
  c.len = len;
  c.offset = offset;
  c.transpose = transpose;
  return c;
}

}  // namespace song_testing
