/*
 * Copies clips and competition answers out of the song, so that callers keep values and not a hold
 * on the song. The two store readers do their whole work inside the `lib::with_song` callback and
 * turn its null pointer into an empty result. The skip predicates tell marks apart by `origin`: 0
 * and 1 by pattern and step, 2 by lane.
 */
#include "mapping/store_reads.h"

#include "sidcore/store/lib.h"

namespace app {

std::vector<PickedClip> read_picked_clips_of(const Song& song, const std::vector<ClipRef>& picked) {
  std::vector<PickedClip> out;
  for (const ClipRef ref : picked) {
    const std::size_t v = ref_voice(ref), i = ref_index(ref);
    // The voice is checked first because it indexes `arrangement`. A stale ref is dropped, so the
    // result can be shorter than `picked`.
    if (v >= VOICES || i >= song.arrangement[v].size()) continue;
    auto copy = song.clip_copy(v, i);
    if (!copy) continue;
    out.push_back({ref, song.arrangement[v][i], std::move(*copy)});
  }
  return out;
}

std::vector<PickedClip> read_picked_clips(const std::vector<ClipRef>& picked) {
  return lib::with_song([&](const Song* song) {
    return song ? read_picked_clips_of(*song, picked) : std::vector<PickedClip>{};
  });
}

SkipSounding skip_own_clip_command(uint8_t pattern, uint32_t step) {
  return [=](const compete::CompeteItem& c) { return c.origin == 0 && c.pattern == pattern && c.step == step; };
}

SkipSounding skip_own_velocity(uint8_t pattern, uint32_t step) {
  return [=](const compete::CompeteItem& c) { return c.origin == 1 && c.pattern == pattern && c.step == step; };
}

SkipSounding skip_own_lane_event(std::size_t lane) {
  return [=](const compete::CompeteItem& c) { return c.origin == 2 && c.place == lane; };
}

std::optional<std::string> first_competitor_of_lane_event(std::size_t lane, uint32_t tick, uint8_t kind, uint8_t p1) {
  return lib::with_song([&](const Song* song) -> std::optional<std::string> {
    if (!song) return std::nullopt;
    return first_competitor(*song, CommandPlace::lane_tick(lane, tick), {false, kind, p1}, skip_own_lane_event(lane));
  });
}

}  // namespace app
