// The packer's developer switches (PKX_*, FUSE_DEBUG): read from the environment once per run,
// named in the law report when set. They exist for the developer; a user's song never sets them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pack3 {

struct DevSwitches {
  std::optional<std::string> trim, filt_stop, instr_by_use, bake, fuse_debug, flat, compact,
      blob_pad, state;
};

// The switches as the environment held them at the first call.
const DevSwitches& dev_switches();

// One line per switch that is set, for the law report: "  developer switch PKX_TRIM=...".
std::vector<std::string> dev_switch_lines(const DevSwitches& s);

// The part of blob table `name` that a PKX_TRIM value keeps, as (start, length): entries
// NAME=START:LEN or NAME=LEN, comma-separated; the walk ends at an entry without "=". An entry
// whose numbers do not read is passed over.
std::optional<std::pair<uint32_t, uint32_t>> trim_in(std::string_view value, std::string_view name);
// The same for the switch as set for this run.
std::optional<std::pair<uint32_t, uint32_t>> trim_for(std::string_view name);

}  // namespace pack3
