// Any bytes through the PSID loader, then the loaded code run for a bounded number of
// instructions from init and from play on the emulated 6502: refusals and undocumented opcodes are fine, crashes are not.
#include "sidcore/m6502/cpu6502.h"
#include "sidcore/m6502/psid.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto psid = cpu6502::load_psid(std::span<const uint8_t>(data, size));
  if (!psid) return 0;
  static auto mem = std::make_unique<cpu6502::CpuMemory>();
  mem->ram.fill(0);
  mem->log.clear();
  psid->copy_into(*mem);
  cpu6502::Cpu6502 cpu;
  for (uint16_t entry : {psid->init, psid->play}) {
    cpu.pc = entry;
    for (int i = 0; i < 20000 && cpu.pc != 0xFFFF; ++i)
      if (!cpu.step(*mem)) break;
  }
  return 0;
}
