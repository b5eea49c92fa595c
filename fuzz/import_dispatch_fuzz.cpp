// The import dispatch on any bytes: the probe (for the subtune the options name) and the import
// agree on refusing a file the reader refuses, and whatever imports reads back through the
// project reader by both roads, then opens as a song.
#include <cstddef>
#include <cstdint>
#include <span>

#include "roundtrip.h"
#include "sidcore/files/json_write.h"
#include "sidcore/files/read_text.h"
#include "sidcore/files/read_value.h"
#include "sidcore/files/writer.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/song/song.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  import::ImportOptions options;
  options.subtune = size > 0 ? data[size - 1] & 3 : 0;
  auto info = import::probe_file(bytes, options.subtune);
  if (!info && info.error().empty()) __builtin_trap();
  auto result = import::import_song(bytes, options);
  if (!result) {
    if (result.error().empty()) __builtin_trap();
    return 0;
  }
  if (!info) __builtin_trap();  // an importable file is never refused by its probe
  fuzzcheck::imported_project(result->project, false);
  return 0;
}
