// The Tracker's block text: any bytes read as a block or as nothing, never ending the program; a
// block that reads writes a text that reads back to the same rows and flags, and that text is the
// writer's again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mapping/pattern_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto block = app::read_tracker_block_text(text);
  if (!block) return 0;
  if (block->rows.empty()) __builtin_trap();
  const std::string once = app::write_tracker_block_text(*block);
  const auto back = app::read_tracker_block_text(once);
  if (!back || !(*back == *block)) __builtin_trap();
  if (app::write_tracker_block_text(*back) != once) __builtin_trap();
  return 0;
}
