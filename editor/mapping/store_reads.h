// Reads of the store's song that the frame and the views make through the mapping: each takes
// the song lock once (`lib::with_song`) and keeps nothing.
//
// Thread contract: UI thread; never while the caller holds the song.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "mapping/compete_texts.h"
#include "mapping/song_view.h"

namespace app {

// One picked clip as the clip copy needs it.
struct PickedClip {
  ClipRef ref = 0;
  ClipInst clip;
  Song::ClipCopy copy;
  bool operator==(const PickedClip&) const = default;
};

// The picked clips that still exist, in the order given; empty without a song.
std::vector<PickedClip> read_picked_clips(const std::vector<ClipRef>& picked);
std::vector<PickedClip> read_picked_clips_of(const Song& song, const std::vector<ClipRef>& picked);

// Skip predicates for asking about a mark already in the song, so that it never competes
// with itself.
SkipSounding skip_own_clip_command(uint8_t pattern, uint32_t step);
SkipSounding skip_own_velocity(uint8_t pattern, uint32_t step);
SkipSounding skip_own_lane_event(std::size_t lane);

// The first competitor of a lane event already on its lane (none without a song).
std::optional<std::string> first_competitor_of_lane_event(std::size_t lane, uint32_t tick, uint8_t kind, uint8_t p1);

}  // namespace app
