#include "sidcore/pack3/bind/blob_tables.h"

namespace lib {

std::array<std::vector<uint8_t>, 8> blob_tables(const std::vector<pack3::BlobTable>& sections) {
  static const char* const kNames[8] = {"wtab_l", "wtab_r", "ptab",  "ftab",
                                        "vtab",   "spd_l",  "spd_r", "atab"};
  std::array<std::vector<uint8_t>, 8> out;
  for (std::size_t i = 0; i < 8; ++i)
    for (const auto& s : sections)
      if (s.name == kNames[i]) {
        out[i] = s.bytes;
        break;
      }
  return out;
}

}  // namespace lib
