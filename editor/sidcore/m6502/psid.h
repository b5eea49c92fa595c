// Reads the header fields of a PSID or RSID file needed to run its code on the emulated 6502.
#pragma once

#include "sidcore/base/result.h"
#include "sidcore/m6502/cpu6502.h"

#include <cstdint>
#include <span>
#include <vector>

namespace cpu6502 {

struct PsidFile {
  std::vector<uint8_t> data;  // the C64 bytes, without an embedded load address
  uint16_t load = 0;
  uint16_t init = 0;
  uint16_t play = 0;

  // Copies the data into memory from `load` on, wrapping at $FFFF.
  void copy_into(CpuMemory& mem) const { mem.load(load, data); }
};

// The data and the load, init and play addresses; a broken header is refused with a sentence.
morvane::Result<PsidFile> load_psid(std::span<const uint8_t> file);

}  // namespace cpu6502
