// Parsed values: JSON text -> value -> saved song (and the instrument-file and clip-text
// records) -> project text -> saved song again; both roads must agree on what they read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sidcore/files/read_text.h"
#include "sidcore/files/read_value.h"
#include "sidcore/files/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = parse_json_value(text);
  if (!value) return 0;
  (void)read_instr_file_value(*value);
  (void)read_clips_value(*value);
  auto save = read_project_value(*value);
  if (!save) {
    if (save.error().empty()) __builtin_trap();
    return 0;
  }
  const std::string once = song::write_save_file(*save);
  auto back = read_project_text(once);
  if (!back || !(*back == *save)) {
    // Only the old tables the writer never writes may differ.
    if (!back) __builtin_trap();
    SaveFile a = *save;
    a.instr_vib.clear(), a.arp.clear(), a.wave.clear(), a.filt.clear(), a.pulse.clear();
    if (song::write_save_file(a) != once) __builtin_trap();
  }
  auto reparsed = parse_json_value(once);
  if (!reparsed) __builtin_trap();
  auto again = read_project_value(std::move(*reparsed));
  if (!again || song::write_save_file(*again) != once) __builtin_trap();
  return 0;
}
