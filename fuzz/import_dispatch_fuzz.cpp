// The import dispatch on any bytes: the probe (for the subtune the options name) and the import
// agree on refusing a file the reader refuses, and whatever imports reads back through the
// project reader by both roads, then opens as a song.
#include <cstddef>
#include <cstdint>
#include <span>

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
  auto save = read_project_value(result->project);
  std::string text;
  json::write_compact(text, result->project);
  auto from_text = open_project_text(text);
  if (save.has_value() != from_text.has_value()) __builtin_trap();
  if (!save) return 0;
  if (!(*save == *from_text)) __builtin_trap();
  const std::string once = song::write_save_file(*save);
  auto back = read_project_text(once);
  if (!back || song::write_save_file(*back) != once) __builtin_trap();
  (void)Song::from_save(std::move(*save));
  return 0;
}
