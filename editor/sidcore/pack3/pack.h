// The packer's entry: one packing of a song with its options, and the two relaxations it retries
// with when the player's command table overflows.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/pack3/packed.h"
#include "sidcore/song/song.h"

namespace pack3 {

// The caller's slot for the capacity report; the last attempt that reached the report fills it.
using CapacitySlot = std::optional<std::vector<CapacityEntry>>;

// One main pass: the song read only, the options read only, the capacity slot or none.
using MainPass =
    std::function<morvane::Result<Packed>(const Song&, const PackOptions&, CapacitySlot*)>;

using PackLog = std::function<void(const std::string&)>;

// Runs `main` and, while it refuses for command rows, again with the command escape and then
// with the cutoff rows quantized to steps 2, 4, ..., 64. `options` keeps the escape and the
// step of the last attempt. `log` hears one line before each retry.
morvane::Result<Packed> pack(const Song& song, PackOptions& options, const PackLog& log,
                             CapacitySlot* capacity, const MainPass& main);
// The same with the packer's own main pass.
morvane::Result<Packed> pack(const Song& song, PackOptions& options, const PackLog& log = {},
                             CapacitySlot* capacity = nullptr);

}  // namespace pack3
