/*
 * Turns measured tick counts into click positions, scales samples down a straight ramp, and
 * decodes sequence and tempo bytes. The functions keep no state between calls, so a fade done in
 * several calls needs its position passed in as start. Only count_in_clicks reports failure.
 */
#include "sidcore/tables/list_helpers.h"

#include <cmath>
#include <string>

namespace lib {

morvane::Result<std::vector<Click>> count_in_clicks(std::span<const uint32_t> tick_calls,
                                                    uint32_t base, uint32_t calls_per_frame,
                                                    uint32_t ticks_per_beat,
                                                    uint32_t beats_per_bar, uint32_t first,
                                                    uint32_t step, uint32_t count) {
  if (calls_per_frame == 0) calls_per_frame = 1;
  if (ticks_per_beat == 0) ticks_per_beat = 1;
  if (beats_per_bar == 0) beats_per_bar = 1;
  std::vector<Click> out;
  // Comes before the empty check, so asking for no clicks succeeds even without measured ticks.
  if (count == 0) return out;
  if (tick_calls.empty()) return morvane::fail("the count-in has no measured ticks");
  out.reserve(count);
  for (uint32_t k = 0; k < count; ++k) {
    // Widened to 64 bits so that a large first or step cannot wrap round to an index that passes
    // the bound check.
    const uint64_t index = uint64_t(first) + uint64_t(k) * step;
    if (index >= tick_calls.size())
      return morvane::fail("the count-in needs tick " + std::to_string(index) + ", past the " +
                           std::to_string(tick_calls.size()) + " measured");
    const uint32_t t = base + tick_calls[index] - tick_calls[0];  // wraps, as counted
    // The bar test uses the tick's own index, not k: with 4 ticks a beat and 4 beats a bar, tick
    // 16 is beat 4 and starts a bar.
    out.push_back({t / calls_per_frame, uint8_t(t % calls_per_frame),
                   (index / ticks_per_beat) % beats_per_bar == 0});
  }
  return out;
}

}  // namespace lib

namespace render {

std::vector<int16_t> fade_out(std::span<const int16_t> first, std::span<const int16_t> second,
                              uint64_t start, uint64_t total) {
  std::vector<int16_t> out;
  out.reserve(first.size() + second.size());
  uint64_t k = start;
  auto fade = [&](int16_t s) {
    double f = 0.0;
    // The first sample at k = 0 keeps its full level and the one at total - 1 keeps 1/total of it:
    // four samples of 1000 give 1000, 750, 500, 250.
    if (total != 0) f = double(total - k) * double(s) / double(total);
    f = std::round(f);
    if (f < -32768.0) f = -32768.0;
    if (f > 32767.0) f = 32767.0;
    out.push_back(int16_t(f));
    ++k;
  };
  for (int16_t s : first) fade(s);
  for (int16_t s : second) fade(s);
  return out;
}

}  // namespace render

namespace import::swm {

Sequence parse_sequence(std::span<const uint8_t> bytes) {
  Sequence s;
  // The transpose holds until another byte changes it, while a prefix goes to the next pattern
  // only.
  int16_t transpose = 0;
  std::optional<uint8_t> prefix;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t b = bytes[i];
    if (b <= 0x7F) {
      s.entries.push_back({transpose, b, prefix});
      prefix.reset();
    } else if (b <= 0x9F) {
      // 0x80 to 0x9F map to -16 to 15.
      transpose = int16_t(int(b) - 0x90);
    } else if (b <= 0xAF) {
      prefix = uint8_t(b & 0x0F);
    } else if (b == 0xFE) {
      s.loop_pos = 0;
      return s;
    } else if (b == 0xFF) {
      // The byte after 0xFF is the loop position, or 0 when the data ends there. Bytes 0xB0 to
      // 0xFD match no branch and are skipped.
      s.loop_pos = i + 1 < bytes.size() ? bytes[i + 1] : 0;
      return s;
    }
  }
  return s;
}

std::vector<uint8_t> tempo_program(uint8_t first, uint8_t second) {
  // A set top bit in the first byte means a single tempo, and the second byte is then ignored.
  if (first & 0x80) return {uint8_t(first & 0x7F)};
  return {first, uint8_t(second & 0x7F)};
}

}  // namespace import::swm
