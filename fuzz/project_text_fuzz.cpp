// Project text: read -> write -> read -> write; the two writes must be equal, and the
// writer's own output must always read back. A refusal of the input itself is fine.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sidcore/files/read_text.h"
#include "sidcore/files/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto first = read_project_text(text);
  if (!first) {
    if (first.error().text().empty()) __builtin_trap();
    return 0;
  }
  const std::string once = song::write_save_file(*first);
  auto second = read_project_text(once);
  if (!second) __builtin_trap();
  if (song::write_save_file(*second) != once) __builtin_trap();
  return 0;
}
