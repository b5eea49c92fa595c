// SID-Wizard files: bytes -> the reader for the subtune the last byte names -> the dispatch.
// Sizes and counts come from the file; the reader must refuse with a sentence rather than read
// outside it, and what it reads must hold together.
#include <cstddef>
#include <cstdint>
#include <span>

#include "roundtrip.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/import/swm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const uint64_t subtune = size > 0 ? data[size - 1] & 3 : 0;
  auto file = import::swm::parse(bytes, subtune);
  if (!file) {
    if (file.error().empty()) __builtin_trap();
  } else {
    if (file->patterns.size() != file->pattern_rows.size() || file->base_tempo == 0) __builtin_trap();
    for (const auto& ol : file->orderlists)
      for (const auto& e : ol.entries)
        if (e.pattern == 0 || e.pattern >= file->patterns.size()) __builtin_trap();
  }
  import::ImportOptions options;
  options.subtune = subtune;
  auto result = import::import_song(bytes, options);
  if (!result) {
    if (result.error().empty()) __builtin_trap();
    return 0;
  }
  fuzzcheck::imported_project(result->project, true);  // the import's own project always reads
  return 0;
}
