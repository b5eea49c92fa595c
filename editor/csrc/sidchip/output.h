#pragma once
// The chip's output stage after the filter: the external RC filter pair, dither and the soft limiter.

#include <cmath>
#include <cstdint>

namespace sidchip {

// Low-pass (time constant 10 us) and high-pass (0.1 s), in fixed point at the chip clock.
class OutputFilter {
 public:
  void set_clock(double clock) {
    const double dt = 1.0 / clock;
    low_coefficient_ = static_cast<int32_t>(dt / (dt + 0.00001) * 128 + 0.5);
    high_coefficient_ = static_cast<int32_t>(dt / (dt + 10000 * 0.00001) * 131072 + 0.5);
  }
  void reset() { low_ = high_ = 0; }
  [[gnu::always_inline]] int32_t step(uint16_t f) {
    const int64_t vi = (int64_t{f} - 0x8000) * 2048;
    const int64_t new_low = low_ + (((vi - low_) * low_coefficient_) >> 7);
    const int64_t d_high = ((int64_t{low_} - high_) * high_coefficient_) >> 17;
    low_ = static_cast<int32_t>(new_low);
    high_ = static_cast<int32_t>(high_ + d_high);
    return static_cast<int32_t>((int64_t{low_} - high_) >> 11);
  }
  int32_t low() const { return low_; }
  int32_t high() const { return high_; }
  int32_t low_coefficient() const { return low_coefficient_; }
  int32_t high_coefficient() const { return high_coefficient_; }

 private:
  int32_t low_ = 0, high_ = 0;
  int32_t low_coefficient_ = 0;   // 7 fraction bits
  int32_t high_coefficient_ = 0;  // 17 fraction bits
};

namespace limiter {
// Soft clip above |28,000|: knee 4,767 upward and 4,768 downward, never past the 16-bit range.
inline int16_t clip(int64_t s) {
  if (s >= 28000) {
    const double t = std::tanh(static_cast<double>(s - 28000) * 0.00003051850947599719 * 6.873715124816448);
    return static_cast<int16_t>(static_cast<int32_t>(28000 + t * 0.1454817346720786 * 32767));
  }
  if (s <= -28000) {
    const double m = -static_cast<double>(s);
    const double t = std::tanh((m - 28000) * (1.0 / 32768) * 6.87248322147651);
    return static_cast<int16_t>(-static_cast<int32_t>(28000 + t * 0.1455078125 * 32768));
  }
  return static_cast<int16_t>(s);
}
}  // namespace limiter

// Noise of `bits` bits minus its running average, added to every finished sample.
class Dither {
 public:
  void set_bits(int bits) {
    if (bits < 1 || bits > 8) return;
    mask_ = (1u << bits) - 1;
    centre_ = 1u << (bits - 1);
  }
  // Returns r - low, the value added to a sample.
  int32_t next() {
    state_ = state_ * 1664525u + 1013904223u;
    const int32_t r = static_cast<int32_t>((state_ >> 20) & mask_) - static_cast<int32_t>(centre_);
    int32_t d = r - low_;
    if (d < 0) d += 7;
    low_ += d >> 3;
    return r - low_;
  }
  uint32_t state() const { return state_; }
  int32_t low() const { return low_; }
  uint32_t mask() const { return mask_; }
  uint32_t centre() const { return centre_; }

 private:
  uint32_t state_ = 34653463;
  int32_t low_ = 0;
  uint32_t mask_ = 31;
  uint32_t centre_ = 16;
};

}  // namespace sidchip
