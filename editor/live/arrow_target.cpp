/*
 * Answers an arrow key by scanning one voice's clips. A vertical move looks for a clip covering
 * the step, a horizontal one walks the clips in start order. The overload without a song runs the
 * same search inside lib::with_song and returns plain values, so nothing in the answer points into
 * the song.
 */
#include "live/arrow_target.h"

#include "sidcore/store/lib.h"

#include <algorithm>
#include <numeric>

namespace live {

ArrowAnswer arrow_target(const Song& song, int vertical, uint8_t voice, uint32_t step, double position,
                         int horizontal) {
  const uint8_t from = std::min<uint8_t>(voice, 2);
  if (vertical != 0) {
    const uint8_t to = uint8_t(std::clamp(int(from) + vertical, 0, 2));
    const auto& clips = song.arrangement[to];
    for (std::size_t i = clips.size(); i-- > 0;) {
      // The end is exclusive: a clip at 16 of length 16 holds steps 16 to 31.
      const uint64_t start = clips[i].start, end = start + song.clip_length(clips[i]);
      if (start <= step && step < end) return {to, double(clips[i].start), ArrowAnswer::Kind::Clip, i};
    }
    return {to, position, ArrowAnswer::Kind::Empty, 0};
  }
  const auto& clips = song.arrangement[from];
  std::vector<std::size_t> order(clips.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Indices are sorted instead of clips, so the answer's index still fits the arrangement.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return clips[a].start < clips[b].start; });
  if (horizontal > 0) {
    for (std::size_t i : order)
      if (clips[i].start > step) return {from, double(clips[i].start), ArrowAnswer::Kind::Clip, i};
  } else {
    for (std::size_t k = order.size(); k-- > 0;)
      if (clips[order[k]].start < step) return {from, double(clips[order[k]].start), ArrowAnswer::Kind::Clip, order[k]};
  }
  return {from, position, ArrowAnswer::Kind::Nothing, 0};
}

std::optional<ArrowAnswer> arrow_target(int vertical, uint8_t voice, uint32_t step, double position,
                                        int horizontal) {
  return lib::with_song([&](const Song* s) -> std::optional<ArrowAnswer> {
    if (!s) return std::nullopt;
    return arrow_target(*s, vertical, voice, step, position, horizontal);
  });
}

}  // namespace live
