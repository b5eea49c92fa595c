// midi.txt: any bytes read as settings; what they read as is written and read back the same (the
// controllers left at their defaults, which the writer leaves out, aside), controller names in
// whatever bytes they hold among it, and the second text is the first.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "live/midi_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  live::MidiSettings s = live::read_midi_settings(text, {136, 88});
  const std::string once = live::midi_settings_text(s);
  const live::MidiSettings back = live::read_midi_settings(once, {1, 2});
  std::erase_if(s.controllers, [](const live::ControllerSettings& c) { return c.at_defaults(); });
  if (!(back == s)) __builtin_trap();
  if (live::midi_settings_text(back) != once) __builtin_trap();
  return 0;
}
