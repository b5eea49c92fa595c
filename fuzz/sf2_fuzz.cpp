// SID Factory II files: bytes -> the reader -> the import. The reader takes its addresses from
// the file; it must refuse with a sentence rather than read outside it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "roundtrip.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/import/sf2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  auto file = import::sf2::parse_sf2_blocks(bytes);
  if (!file) {
    if (file.error().empty()) __builtin_trap();
  } else {
    for (uint8_t s : file->used_sequences)
      if (s >= file->sequence_count || !file->sequences.count(s)) __builtin_trap();
    if (file->speed == 0) __builtin_trap();
  }
  auto result = import::import_song(bytes, {});
  if (!result) {
    if (result.error().empty()) __builtin_trap();
    return 0;
  }
  fuzzcheck::imported_project(result->project, true);  // the import's own project always reads
  return 0;
}
