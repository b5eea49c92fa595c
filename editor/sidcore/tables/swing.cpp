/*
 * Converts between the packed swing word and lists of tick lengths. All the unpacking goes through
 * step_count and field, and swing_code builds the word they read. The unpackers differ in how they
 * treat sums too big for a byte.
 */
#include "sidcore/tables/swing.h"

namespace pack3 {
namespace {
unsigned step_count(uint16_t swing) {
  const unsigned n = swing >> 12;
  return n > 4 ? 4 : n;
}
unsigned field(uint16_t swing, unsigned k) { return (swing >> (3 * k)) & 7u; }
}  // namespace

std::vector<uint32_t> swing_lengths(uint8_t speed, uint16_t swing) {
  const unsigned n = step_count(swing);
  if (n == 0) return {speed};
  std::vector<uint32_t> out;
  // Wraps into 1 to 256: speed 0 with field 0 gives 256, and speed 254 with field 3 gives 1.
  for (unsigned k = 0; k < n; ++k) out.push_back(((field(swing, k) + speed - 1u) & 0xFFu) + 1u);
  return out;
}

std::optional<uint16_t> swing_code(const std::vector<uint32_t>& lengths, uint32_t base) {
  if (lengths.empty() || lengths.size() > 4) return std::nullopt;
  uint32_t code = uint32_t(lengths.size()) << 12;
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    // The lower bound is tested first because the subtraction is unsigned. Lengths 8 and 6 over
    // base 6 give 0x2002.
    if (lengths[k] < base || lengths[k] - base > 7) return std::nullopt;
    code |= (lengths[k] - base) << (3 * k);
  }
  return uint16_t(code);
}

SwingSteps swing_steps(uint8_t tempo, uint16_t swing) {
  SwingSteps s;
  if (swing < 0x1000) {
    s.minus1.fill(uint8_t(tempo - 1u));
    s.count = 1;
    return s;
  }
  s.count = uint8_t(step_count(swing));
  for (unsigned k = 0; k < s.count; ++k) s.minus1[k] = uint8_t(tempo - 1u + field(swing, k));
  return s;
}

std::vector<uint32_t> true_tick_lengths(uint8_t tempo, uint16_t swing) {
  const unsigned n = swing < 0x1000 ? 0 : step_count(swing);
  if (n == 0) return {tempo};
  std::vector<uint32_t> out;
  for (unsigned k = 0; k < n; ++k) out.push_back(tempo + field(swing, k));
  return out;
}

}  // namespace pack3
