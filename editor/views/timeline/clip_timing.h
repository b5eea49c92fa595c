// Inside the timeline view: the song's tempo check of an edit that changes which clip cells the
// song plays, asked by the clip edits on the timeline and by the Clip list's drops and removals.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sidcore/base/result.h"
#include "views/timeline/timeline.h"

namespace timeline {

// Ticks [lo, hi) on a voice.
struct Reach {
  std::size_t voice = 0;
  uint32_t lo = 0, hi = 0;
};

// The first TMP or SWG in the pattern a clip plays; none when it holds neither.
std::optional<uint8_t> timing_kind_of_clip(const Song& song, const ClipInst& clip);

// The first TMP or SWG in the patterns of `clips` (the clips an edit moves, resizes or deletes),
// then of every clip of a voice that overlaps one of `reaches` (the clips the edit may uncover):
// the kind the edit is checked for, since it may bring any of those cells into hearing. None
// when they hold neither: the edit then needs no check, nor a copy of the song.
std::optional<uint8_t> timing_kind_near(const Song& song, const std::vector<ClipRef>& clips,
                                        const std::vector<Reach>& reaches);

// Where the clips lie now.
std::vector<Reach> reaches_of(const Song& song, const std::vector<ClipRef>& clips);

// A clip edit that may bring a TMP or SWG into hearing (`kind_of` the song: the kind, or none
// when the clips involved hold neither), tried on a copy of the song: refused with C02 when the
// song plays its tempos and swings before it and not after. A change the song itself refuses is
// left to the edit's own refusal.
bool timing_refused(TimelineState& s, const std::function<std::optional<uint8_t>(const Song&)>& kind_of,
                    const std::function<morvane::Result<void>(Song&)>& change);

// The picked clips cut: `copy` runs once the song's tempo rules take the cut, before the clips
// go; a refused cut (C02) runs nothing and keeps the picks.
void cut_clips(TimelineState& s, const std::function<void()>& copy);

}  // namespace timeline
