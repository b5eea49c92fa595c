// Spectra of one voice's newest samples: a 4096-point windowed transform at 44,100 Hz turned into
// bars (a fixed 48 dB scale) and analyser points (the user's range, tilt and smoothing) on a log
// frequency axis from 40 Hz to 16 kHz. Every function is pure and may run on any thread; the
// transform tables are built once on first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace spectrum {

inline constexpr std::size_t kPoints = 4096;
inline constexpr std::size_t kBins = kPoints / 2 + 1;  // bins 0 .. 2048
inline constexpr double kRate = 44100.0;

// Any thread. The 2049 magnitudes of the newest 4096 samples (older missing ones count as silence),
// Blackman-windowed, each bin's modulus times 2 / (sum of the window): a full-scale sine reads ~1.
std::vector<float> magnitudes(const int16_t* samples, std::size_t count);

// Any thread. sqrt(re^2 + im^2) x scale for each of the given bins.
std::vector<float> bin_magnitudes(const std::vector<float>& re, const std::vector<float>& im, float scale);

// Any thread. The magnitude of bar `bar` of `bars`: the largest of its whole bins, or, for a bar
// narrower than a bin, the magnitude interpolated at its middle. 0 for a bar count of 0.
float bar_value(const std::vector<float>& mags, uint32_t bar, uint32_t bars);

// Any thread. One level 0..1 per bar: (20 log10(4 v) + 48) / 48, 0 for v <= 0.
std::vector<float> peak_levels(const std::vector<float>& mags, uint32_t bars);
std::vector<float> voice_bars(const int16_t* samples, std::size_t count, uint32_t bars);

// The analyser's steps, in the order it runs them.
// Smoothing weights (max(0, 1 - ((k - L) / h)^2))^2 for k = 0 .. 2L.
std::vector<double> band_kernel(uint32_t L, double h);
// Bin positions of 40 x 400^((i - L) / a) Hz for i = 0 .. a + 2L.
std::vector<double> band_edges(uint32_t a, uint32_t L);
// Mean power between neighbouring edges over the power list joined by straight lines; C is its
// running integral. One value fewer than there are edges.
std::vector<double> band_means(const std::vector<double>& edges, const std::vector<double>& P,
                               const std::vector<double>& C);
// One height 0..1 per band: smoothed power, tilted by `tilt` dB an octave about 1 kHz, mapped
// from [floor, ceiling] dB.
std::vector<float> band_levels(uint32_t a, uint32_t L, const std::vector<double>& weights, double weight_sum,
                               const std::vector<double>& means, float tilt, float floor, float ceiling);

// Any thread. `points` analyser levels of a voice: tilt in dB an octave, smoothing width in octaves.
std::vector<float> analyzer_levels(const int16_t* samples, std::size_t count, uint32_t points, float tilt,
                                   float width, float floor, float ceiling);

}  // namespace spectrum
