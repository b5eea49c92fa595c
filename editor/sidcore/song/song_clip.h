// Free helpers of the clip and pattern operations: take-wheel ranges and window copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sidcore/song/song_types.h"

namespace song {

using Wheels = std::vector<std::shared_ptr<const TakeWheel>>;

// The part of pattern p's wheel between two positions (minus and plus infinity for open ends),
// shifted: the bend in force at `from` opens it. Null when the pattern has no wheel or the
// part holds no point.
std::shared_ptr<const TakeWheel> wheel_range(const Wheels& wheels, std::size_t pattern,
                                             double from, double to, double shift);

// Copies a window's steps and cells into a pattern under construction at step `at`, as far as
// the destination reaches; with bake, notes 1..95 without 0x40 take the transpose when the
// result stays within 1..95.
void copy_window_into(bool bake, std::vector<uint8_t>& dst_steps, std::vector<uint8_t>& dst_cells,
                      std::span<const uint8_t> src_steps, std::span<const uint8_t> src_cells,
                      std::size_t at, int8_t transpose);

}  // namespace song
