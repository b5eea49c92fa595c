// The packer's main pass: one song and its options in, the complete `Packed` record out, or
// the one sentence that refuses the song. `pack3::pack` runs it (and retries it with the
// command escape and coarser cutoff steps when the command table overflows).
#pragma once

#include <optional>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/pack3/packed.h"
#include "sidcore/song/song.h"

namespace pack3 {

// The caller's slot for the capacity report: filled by every pass that reaches the report, so a
// song refused for a full table still shows its tables. The report moves into the slot, and the
// packed song then holds none.
using CapacitySlot = std::optional<std::vector<CapacityEntry>>;

// Walks the song once and writes every table the player reads. The song and the options are
// read only; `capacity` may be null.
morvane::Result<Packed> main_pass(const Song& song, const PackOptions& options,
                                  CapacitySlot* capacity);

}  // namespace pack3
