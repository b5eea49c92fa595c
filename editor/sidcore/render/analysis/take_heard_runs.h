// The two measurements of a heard table: the live rows, played on the song's own image with live
// events injected across the frame, and the song values, played on the two test images.
// Worker thread; each run plays its own player of the image it is given.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "sidcore/base/result.h"
#include "sidcore/engine/live_player.h"
#include "sidcore/render/analysis/take_heard_measure.h"

namespace takeheard {

using LiveRows = std::array<std::array<float, 9>, 5>;
using SongValues = std::array<float, 5>;

// The first cycle of an event at position k (0 to 8) of its frame: 2457 x k before the next call.
inline constexpr uint32_t position_cycle(uint32_t k) { return 19'656 - 2457 * k; }

// The live rows of the voice playing packed instrument `instrument` on `note` (NaN where
// nothing was heard; row 4 zeros), or the run's error text.
morvane::Result<LiveRows> measure_live(const engine::ImageRef& image, uint8_t chip_model, std::size_t voice,
                                       uint8_t instrument, uint8_t note, const std::function<bool()>& cancel);

// The song values out of test images A and B and their probe events (NaN where nothing was
// measured), or a run's error text.
morvane::Result<SongValues> measure_song(const engine::ImageRef& a, const engine::ImageRef& b, uint8_t chip_model,
                                         std::span<const ProbeEvent> events, std::span<const ProbeKind> kinds,
                                         const std::function<bool()>& cancel);

}  // namespace takeheard
