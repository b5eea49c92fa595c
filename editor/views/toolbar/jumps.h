// Playhead jumps to markers, clip edges and the locator points, the reference a run of quick
// presses walks on from, the timeline scroll that keeps the playhead in view, the heard
// position the locator and record-range actions put a point at, and playing one clip round and
// round. The App's executor calls these for the actions clip_back, clip_next, loop_start,
// loop_end, marker_prev, marker_next, marker_1..9, set_start..set_end, rec_start, rec_end and
// play_clip.
//
// Threads: UI thread (the store and engine reads); the rules on their arguments are pure.
#pragma once

#include "ui/requests.h"

#include "sidcore/engine/engine_readouts.h"
#include "sidcore/song/song.h"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace toolbar {

// The last jump: its target tick and the UI time it was made.
using LastJump = std::optional<std::pair<uint32_t, double>>;

// Where a jump measures from: after a jump less than 1 s ago while playing, a backward jump
// from the last target and a forward one from the later of it and the playhead; otherwise the
// playhead, less one beat for a backward jump while playing.
double jump_reference(bool backward, double playhead, const LastJump& last, bool playing, double ui_time,
                      uint32_t ticks_per_beat);

// The marker jumps over the markers' ticks in list order.
std::optional<uint32_t> marker_before(std::span<const uint32_t> ticks, double reference);
std::optional<uint32_t> marker_after(std::span<const uint32_t> ticks, double reference);
std::optional<uint32_t> marker_at(std::span<const uint32_t> ticks, uint8_t index);
// The song's marker ticks in list order; empty without a song.
std::vector<uint32_t> marker_ticks();

// A placed clip's start and end (a clip of length 0 runs to its pattern's end less its offset).
struct ClipSpan {
  uint32_t start = 0, end = 0;
  bool operator==(const ClipSpan&) const = default;
};
ClipSpan clip_span(const Song& song, const ClipInst& clip);
// The picked clips (voice << 32 | index) from the earliest start to the latest end; none when
// none of them is found.
std::optional<ClipSpan> picked_clip_spans(const Song& song, std::span<const uint64_t> picked);

// jump 0 clip_back, 1 clip_next on the voice; with the clip editor's keys, `open_clip` is the
// open clip's index on the voice. None when nothing is found or the voice is past V3.
std::optional<uint32_t> clip_edge_target(const Song& song, std::size_t voice, std::optional<std::size_t> open_clip,
                                         uint8_t jump, double reference);

// The timeline's scroll (left edge, ticks) that keeps `tick` in view: unchanged while it lies
// within the left edge and 0.9 of the width, else a quarter of the width in from the left.
double keep_in_view(double scroll, double tick, float rect_width, float margins, double pixels_per_tick);

// The position a locator or record-range action puts its point at: while the song plays and no
// count-in runs, where the song was heard at the event's moment; else the playhead; snapped to
// the grid step while snap is on.
uint32_t heard_place(double playhead, lib::Instant event, bool snap, uint32_t grid_step);

// play_clip: with a span whose start lies before its end, Record off (in `record` and the
// engine), the playhead at the start and the engine looping the span from there; otherwise the
// status K02 and nothing else. Whether it played.
bool play_clip_loop(std::optional<ClipSpan> span, bool& record, double& playhead, app::Requests& requests);

}  // namespace toolbar
