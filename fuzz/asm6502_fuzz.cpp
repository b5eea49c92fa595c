// Any text through the whole assembler driver: an error is fine, a crash or a hang is not.
#include "sidcore/m6502/asm6502.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<asm6502::SymbolBinding> bindings = {
      {"ZP", 0xFC}, {"BLOB_ADDR", 0x1000}, {"init", 0x2000}, {"CMDS", 1}};
  static const std::vector<std::string> zero_page = {"ZP"};
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> assertions;
  auto out = asm6502::assemble(text, bindings, zero_page, size % 2 ? &assertions : nullptr);
  if (out && out->bytes.size() < 2) __builtin_trap();  // success always carries the load address
  return 0;
}
