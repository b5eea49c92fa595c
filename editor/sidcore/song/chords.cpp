// Chord names for the notes an arpeggio spells.
#include "sidcore/song/chords.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace song {

namespace {

// Names a run of offsets by rebuilding each shape's inversions and comparing them with the sorted
// offsets. The shape table is walked once for root positions, then again for first, second and
// third inversions, so a root position beats another shape's inversion: 0, 3, 7, 9 is min6, though
// it is also the first inversion of min7b5.
struct ChordShape {
  std::string_view name;
  std::vector<int> intervals;
};

// Tried in this order: the first match wins between shapes that share notes.
const std::vector<ChordShape>& chord_shapes() {
  static const std::vector<ChordShape> shapes{
      {"5", {0, 7}},           {"maj", {0, 4, 7}},       {"min", {0, 3, 7}},
      {"dim", {0, 3, 6}},      {"aug", {0, 4, 8}},       {"sus2", {0, 2, 7}},
      {"sus4", {0, 5, 7}},     {"maj6", {0, 4, 7, 9}},   {"min6", {0, 3, 7, 9}},
      {"dom7", {0, 4, 7, 10}}, {"maj7", {0, 4, 7, 11}},  {"min7", {0, 3, 7, 10}},
      {"dim7", {0, 3, 6, 9}},  {"min7b5", {0, 3, 6, 10}}, {"add9", {0, 4, 7, 14}},
      {"dom9", {0, 4, 7, 10, 14}},
  };
  return shapes;
}

// A repeated offset clears both flags. An empty or one-element run passes, so the caller checks
// the length itself.
bool strictly_monotonic(std::span<const int8_t> v) {
  bool up = true, down = true;
  for (std::size_t i = 1; i < v.size(); ++i) {
    up = up && v[i] > v[i - 1];
    down = down && v[i] < v[i - 1];
  }
  return up || down;
}

}  // namespace

std::vector<int> chord_inversion(std::span<const int> intervals, std::size_t k) {
  std::vector<int> out;
  const std::size_t n = intervals.size();
  if (k >= n) return out;
  for (std::size_t j = k; j < k + n; ++j) {
    const int raise = j >= n ? 12 : 0;
    out.push_back(intervals[j % n] + raise - intervals[k]);
  }
  return out;
}

std::optional<std::string> chord_name(std::span<const int8_t> offsets) {
  if (offsets.size() < 2 || !strictly_monotonic(offsets)) return std::nullopt;
  std::vector<int> sorted(offsets.begin(), offsets.end());
  // Sorting lets 7, 4, 0 match as 0, 4, 7. Nothing shifts the run to start at 0, so 2, 6, 9 stays
  // unnamed.
  std::sort(sorted.begin(), sorted.end());
  static constexpr std::array<std::string_view, 4> SUFFIX{"", " 1st inv", " 2nd inv", " 3rd inv"};
  for (std::size_t k = 0; k < SUFFIX.size(); ++k) {
    for (const ChordShape& shape : chord_shapes()) {
      if (k > 0 && (shape.intervals.size() <= 2 || shape.intervals.size() <= k)) continue;
      if (chord_inversion(shape.intervals, k) == sorted)
        return std::string(shape.name) + std::string(SUFFIX[k]);
    }
  }
  return std::nullopt;
}

}  // namespace song
