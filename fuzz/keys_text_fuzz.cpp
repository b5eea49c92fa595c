// The keys files (keys.txt, .sidkeys): read -> install -> write -> read -> write, the two writes
// equal; the writer's own text reads back whole, with nothing skipped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  keys::restore_shipped_keys();
  const keys::KeysText first = keys::read_keys_text(text);
  keys::install(first);
  const std::string once = keys::write_keys_text();
  const keys::KeysText second = keys::read_keys_text(once);
  if (!second.skipped.empty()) __builtin_trap();
  if (!keys::store_equals(second)) __builtin_trap();
  keys::install(second);
  if (keys::write_keys_text() != once) __builtin_trap();
  // The same through a .sidkeys file's header.
  const std::string file = std::string(keys::kKeysHeader) + "\n" + once;
  if (!keys::read_keys_file(file, "Load keys")) __builtin_trap();
  if (keys::write_keys_text() != once) __builtin_trap();
  return 0;
}
