// The clip editor's lane text (and the Tracker block text it also takes): any bytes read as marks
// or as nothing; marks that read write a text that reads back to the same marks, and that text is
// the writer's again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "views/clip/command_lane.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto marks = clip::read_lane_clip_text(text);
  if (!marks) return 0;
  const std::string once = clip::write_lane_clip_text(*marks);
  const auto back = clip::read_lane_clip_text(once);
  if (!back || !(*back == *marks)) __builtin_trap();
  if (clip::write_lane_clip_text(*back) != once) __builtin_trap();
  return 0;
}
