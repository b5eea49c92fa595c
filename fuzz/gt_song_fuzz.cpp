// GoatTracker songs: bytes -> conversion -> project value -> saved song -> project text ->
// saved song again. A refusal is fine; a value the conversion builds must read back the same
// way by both roads, unless the reader refuses it with a sentence.
#include <cstddef>
#include <cstdint>
#include <span>

#include "roundtrip.h"
#include "sidcore/files/json_write.h"
#include "sidcore/files/read_text.h"
#include "sidcore/files/read_value.h"
#include "sidcore/files/writer.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/import/goattracker/gtins.h"
#include "sidcore/song/song.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  (void)import::probe_file(bytes);
  (void)import::read_gt_instrument(std::string_view(reinterpret_cast<const char*>(data), size));
  import::ImportOptions options;
  options.filter_stop = size > 0 && (data[size - 1] & 1);
  auto result = import::import_song(bytes, options);
  if (!result) {
    if (result.error().empty()) __builtin_trap();
    return 0;
  }
  fuzzcheck::imported_project(result->project, false);
  return 0;
}
