// New clip and the clean-up of clip patterns.
#include <algorithm>

#include "sidcore/song/song.h"
#include "sidcore/song/song_clip_util.h"

using song_clip::steps_of;

Result<void> Song::new_clip(std::size_t voice, uint32_t start, uint32_t steps) {
  if (voice >= VOICES || pool.size() >= MAX_PATTERNS) return {};
  // A request for 0 steps still makes a one-step pattern, and one for 300 makes 255.
  const uint32_t m = std::clamp<uint32_t>(steps, 1, 255);
  if (auto fits = song_clip::fits_song_length(voice, "", start, m); !fits) return fits;
  song_clip::even_cmds(*this);
  const uint8_t n = song_clip::append_pattern(*this, std::vector<uint8_t>(m * STEP_BYTES, 0),
                                              std::vector<uint8_t>(m * CMD_BYTES, 0));
  ClipInst clip;
  clip.start = start;
  clip.seq = n;
  arrangement[voice].push_back(std::move(clip));
  return {};
}

// Removes the unused patterns that are not in keep and returns, for each old number, the new one
// or nothing. With four patterns and only 1 removed, the map is 0, none, 1, 2.
std::vector<std::optional<uint8_t>> Song::clean_patterns(std::span<const uint8_t> keep) {
  std::vector<bool> removed(pool.size(), false);
  for (const uint8_t p : unused_patterns())
    if (std::find(keep.begin(), keep.end(), p) == keep.end()) removed[p] = true;
  std::vector<std::optional<uint8_t>> map(pool.size());
  std::size_t next = 0;
  for (std::size_t p = 0; p < pool.size(); ++p)
    if (!removed[p]) map[p] = static_cast<uint8_t>(next++);
  // Every list moves in step: a pattern's steps, cells and wheel keep one number.
  auto squeeze = [&](auto& list) {
    std::size_t w = 0;
    // removed has the pool's old size, so entries of a longer list past that point are moved down
    // too, not dropped.
    for (std::size_t p = 0; p < list.size(); ++p)
      if (p >= removed.size() || !removed[p]) {
        if (w != p) list[w] = std::move(list[p]);
        ++w;
      }
    list.resize(w);
  };
  squeeze(pool);
  squeeze(cmds);
  squeeze(wheels);
  auto renumber = [&](ClipInst& c) {
    // Removed patterns have no placed or kept clip, so the clips left unchanged here are those
    // whose number lay past the pool.
    if (c.seq < map.size() && map[c.seq]) c.seq = *map[c.seq];
  };
  for (auto& voice : arrangement) std::for_each(voice.begin(), voice.end(), renumber);
  std::for_each(kept.begin(), kept.end(), renumber);
  return map;
}
