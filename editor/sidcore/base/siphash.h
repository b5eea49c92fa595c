// SipHash-1-3 with both keys 0 (one round a word, three to finish): the 64-bit digest the
// measurement caches key their entries by, as CPython's hash of bytes gives with PYTHONHASHSEED=0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace morvane {

namespace siphash_detail {

inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

inline void round(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
  v0 += v1, v1 = rotl(v1, 13), v1 ^= v0, v0 = rotl(v0, 32);
  v2 += v3, v3 = rotl(v3, 16), v3 ^= v2;
  v0 += v3, v3 = rotl(v3, 21), v3 ^= v0;
  v2 += v1, v1 = rotl(v1, 17), v1 ^= v2, v2 = rotl(v2, 32);
}

}  // namespace siphash_detail

inline uint64_t siphash13(std::span<const uint8_t> m) {
  using siphash_detail::round;
  uint64_t v0 = 0x736f6d6570736575ull, v1 = 0x646f72616e646f6dull, v2 = 0x6c7967656e657261ull,
           v3 = 0x7465646279746573ull;
  const std::size_t whole = m.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    uint64_t w = 0;
    for (std::size_t j = 0; j < 8; ++j) w |= uint64_t{m[i + j]} << (8 * j);
    v3 ^= w;
    round(v0, v1, v2, v3);
    v0 ^= w;
  }
  uint64_t last = uint64_t(m.size() & 0xFF) << 56;
  for (std::size_t j = 0; whole + j < m.size(); ++j) last |= uint64_t{m[whole + j]} << (8 * j);
  v3 ^= last;
  round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xFF;
  for (int i = 0; i < 3; ++i) round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace morvane
