// The eight blob tables the song store keeps a view of after each pack.
#pragma once

#include <array>
#include <vector>

#include "sidcore/pack3/packed.h"

namespace lib {

// "wtab_l", "wtab_r", "ptab", "ftab", "vtab", "spd_l", "spd_r", "atab": the bytes of the first
// section of each name, empty when none has it.
std::array<std::vector<uint8_t>, 8> blob_tables(const std::vector<pack3::BlobTable>& sections);

}  // namespace lib
