/*
 * Each clean-up runs the song model's own method inside one labelled edit and carries its answer
 * out through a local captured by reference. edit_song runs the change before it returns, so the
 * local is filled in time. Without a song the answer stays empty or 0.
 */
#include "sidcore/store/lib_cleanups.h"

#include <algorithm>

#include "sidcore/store/lib.h"

namespace lib {

std::vector<std::optional<uint8_t>> clean_clip_patterns(std::span<const uint8_t> keep) {
  std::vector<std::optional<uint8_t>> map;
  const std::vector<uint8_t> kept(keep.begin(), keep.end());
  edit_song("Clean up clip patterns", [&](Song& s) { map = s.clean_patterns(kept); });
  return map;
}

std::vector<uint8_t> clean_instruments(std::span<const uint8_t> exceptions) {
  std::vector<uint8_t> removed;
  const std::vector<uint8_t> keep(exceptions.begin(), exceptions.end());
  edit_song("Clean up instruments", [&](Song& s) {
    std::vector<uint8_t> list;
    // `keep` wins over unused: with 3, 5 and 7 unused and 5 kept, 3 and 7 go.
    for (uint8_t i : s.unused_instruments())
      if (std::find(keep.begin(), keep.end(), i) == keep.end()) list.push_back(i);
    removed = s.remove_instruments(list);
  });
  return removed;
}

std::vector<std::optional<uint16_t>> clean_programs() {
  std::vector<std::optional<uint16_t>> map;
  edit_song("Clean up programs", [&](Song& s) { map = s.clean_programs(); });
  return map;
}

std::size_t clean_speed_table() {
  std::size_t n = 0;
  edit_song("Clean up the speed table", [&](Song& s) { n = s.clean_speeds(); });
  return n;
}

}  // namespace lib
