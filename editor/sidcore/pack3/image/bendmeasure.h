// The bend line measurement: a probe packing whose bend lines all crawl by one a call, played on
// the live player frame by frame, tells how many calls each line really gets and where it
// starts; the song is then packed again with those line timings.
//
// Thread contract: runs on its caller's thread; the trace runs a live player of its own.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/pack3/image/bend_trace.h"
#include "sidcore/pack3/image/image.h"

namespace pack3 {

// For each traced tick, the first frame that has it.
std::map<uint32_t, std::size_t> first_frames(const std::vector<TraceFrame>& trace);

// Each line's crawl steps and start, read from the trace: `bend_code` is the effect code the
// player's bend command puts in `v_fx`, `tolerance` the calls a frame that step the song.
LineTimings time_lines(const std::vector<TraceFrame>& trace, const std::vector<BendExtra>& lines,
                       uint8_t bend_code, uint32_t tolerance);

// A refusal; none (the packing with the measured timings was refused); or the options with the
// timings and the song packed again with them. `report` takes the second packing's capacity
// report when it succeeds.
using Measured = std::optional<std::pair<PackOptions, Packed>>;
morvane::Result<Measured> measure_bend_lines(const Song& song, const PackOptions& options,
                                             uint16_t player_addr, CapacitySlot* report,
                                             const MainPass& main, const FrameTrace& trace);

}  // namespace pack3
