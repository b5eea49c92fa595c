#pragma once
// Helpers shared by the chip's tests: an owned chip, rendering, and measurements on rendered output.

#include "csrc/sidchip/sidchip.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

namespace sidchip::test {

constexpr double kPal = 985248.6111111111;

struct ChipDeleter {
  void operator()(sid_chip* c) const { sid_destroy(c); }
};
using Chip = std::unique_ptr<sid_chip, ChipDeleter>;

// A chip set up as the program's callers do: 2 dither bits, DAC flag, model (1 = 6581), sampling.
inline Chip make_chip(int model, double rate = 48000.0, int resample = 1) {
  Chip chip(sid_create());
  sid_set_noise_bits(chip.get(), 2);
  sid_set_dac_flag(chip.get(), 1);
  sid_set_chip_model(chip.get(), model);
  if (rate > 0) sid_set_sampling(chip.get(), kPal, rate, resample);
  return chip;
}

inline void write_all(sid_chip* chip, std::initializer_list<std::pair<int, int>> regs) {
  for (const auto& [reg, value] : regs) sid_write(chip, reg, value);
}

// Renders the given number of cycles in callback-sized pieces.
inline std::vector<double> render(sid_chip* chip, long cycles) {
  std::vector<double> out;
  std::vector<int16_t> buffer(4096);
  while (cycles > 0) {
    const int n = static_cast<int>(std::min<long>(cycles, 20000));
    const int got = sid_clock(chip, n, buffer.data(), static_cast<int>(buffer.size()));
    out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    cycles -= n;
  }
  return out;
}

// Complex amplitude of frequency f (Hz) over x[begin, begin + length), Hann-windowed.
inline std::complex<double> tone(const std::vector<double>& x, double rate, double f, std::size_t begin,
                                 std::size_t length) {
  std::complex<double> sum = 0;
  double weight = 0;
  for (std::size_t n = 0; n < length; ++n) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (n + 0.5) / length);
    const double phase = -2 * std::numbers::pi * f * static_cast<double>(begin + n) / rate;
    sum += w * x[begin + n] * std::polar(1.0, phase);
    weight += w;
  }
  return sum / weight * 2.0;
}

// Times (in samples) where the signal rises through its mean, linearly interpolated; a rise counts
// only after the signal was a quarter of its RMS below the mean (hysteresis against ringing).
inline std::vector<double> rising_crossings(const std::vector<double>& x, std::size_t skip) {
  double mean = 0;
  for (std::size_t i = skip; i < x.size(); ++i) mean += x[i];
  mean /= static_cast<double>(x.size() - skip);
  double var = 0;
  for (std::size_t i = skip; i < x.size(); ++i) var += (x[i] - mean) * (x[i] - mean);
  const double h = 0.25 * std::sqrt(var / static_cast<double>(x.size() - skip));
  std::vector<double> times;
  bool armed = false;
  for (std::size_t i = skip + 1; i < x.size(); ++i) {
    if (x[i] < mean - h) armed = true;
    if (armed && x[i - 1] < mean && x[i] >= mean) {
      times.push_back(i - 1 + (mean - x[i - 1]) / (x[i] - x[i - 1]));
      armed = false;
    }
  }
  return times;
}

// Frequency of the fundamental: a first estimate from the mean crossings, refined by the phase drift
// of the fundamental between adjacent windows and then between windows far apart.
inline double measure_frequency(const std::vector<double>& x, double rate, std::size_t skip) {
  const auto times = rising_crossings(x, skip);
  if (times.size() < 3) return 0.0;
  double f = (times.size() - 1) * rate / (times.back() - times.front());
  const std::size_t usable = x.size() - skip;
  for (std::size_t window : {usable / 6, usable / 3}) {
    const std::size_t gap = usable - window;
    for (std::size_t step : {window, gap}) {
      const auto a = tone(x, rate, f, skip, window);
      const auto b = tone(x, rate, f, skip + step, window);
      f += std::arg(b / a) / (2 * std::numbers::pi * (static_cast<double>(step) / rate));
    }
  }
  return f;
}

inline double rms(const std::vector<double>& x, std::size_t skip) {
  double mean = 0;
  for (std::size_t i = skip; i < x.size(); ++i) mean += x[i];
  mean /= static_cast<double>(x.size() - skip);
  double s = 0;
  for (std::size_t i = skip; i < x.size(); ++i) s += (x[i] - mean) * (x[i] - mean);
  return std::sqrt(s / static_cast<double>(x.size() - skip));
}

inline double cents(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

}  // namespace sidchip::test
