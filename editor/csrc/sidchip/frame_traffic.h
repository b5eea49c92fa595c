#pragma once
// Register traffic as a player makes it: once a PAL frame (19,656 cycles) all 25 registers are
// written in order, a few cycles apart. Three voices play a tune in A minor (a pulse lead with its
// width sweeping, a sawtooth bass, a triangle arpeggio with noise drums), gated on and off with the
// notes, while the cutoff sweeps and the resonance and routing change now and then. For tests and
// benchmarks of the chip, until the player's recorded write streams take its place. Deterministic
// for a seed.

#include <cstdint>
#include <vector>

namespace sidchip::traffic {

struct RegisterWrite {
  uint32_t delay;  // cycles run before the write
  uint8_t reg, value;
};

constexpr uint32_t kFrameCycles = 19656;  // 63 cycles x 312 lines
constexpr uint32_t kWriteSpacing = 6;     // cycles between two writes of one frame

namespace detail {
inline uint32_t next(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s >> 8;
}
// PAL frequency register value of MIDI note n (A4 = 440 Hz at 985,248 Hz).
inline uint16_t note_freq(int n) {
  double f = 440.0;
  for (int k = n; k > 69; --k) f *= 1.0594630943592953;
  for (int k = n; k < 69; ++k) f /= 1.0594630943592953;
  const double reg = f * 16777216.0 / 985248.0;
  return static_cast<uint16_t>(reg > 65535.0 ? 65535.0 : reg);
}
}  // namespace detail

inline std::vector<RegisterWrite> frame_writes(uint32_t seed, int frames) {
  using detail::next;
  static const int kScale[] = {57, 59, 60, 62, 64, 65, 67, 69};  // A minor from A3
  uint32_t s = seed;
  std::vector<RegisterWrite> out;
  out.reserve(static_cast<std::size_t>(frames) * 25);
  int lead = 4, bass = 0, arp_root = 0;
  uint16_t pw = 0x400;
  int pw_dir = 24;
  uint16_t cutoff = 0x200;
  int cutoff_dir = 5;
  uint8_t res_filt = 0xA3, mode_vol = 0x1F;
  for (int f = 0; f < frames; ++f) {
    const int step = f / 6;   // a sixteenth every six frames
    const int in_step = f % 6;
    if (in_step == 0) {
      if (step % 2 == 0) lead = static_cast<int>(next(s) % 8);
      if (step % 8 == 0) bass = static_cast<int>(next(s) % 4) * 2;
      if (step % 4 == 0) arp_root = static_cast<int>(next(s) % 5);
      if (step % 16 == 0) res_filt = static_cast<uint8_t>(((next(s) % 16) << 4) | (next(s) % 2 ? 0x03 : 0x05));
      if (step % 32 == 0) mode_vol = static_cast<uint8_t>((next(s) % 3 == 0 ? 0x20 : 0x10) | 0x0F);
    }
    pw = static_cast<uint16_t>(pw + pw_dir);
    if (pw >= 0xE00 || pw <= 0x100) pw_dir = -pw_dir;
    cutoff = static_cast<uint16_t>(cutoff + cutoff_dir);
    if (cutoff >= 0x6A0 || cutoff <= 0x080) cutoff_dir = -cutoff_dir;

    const uint16_t freq[3] = {
        detail::note_freq(kScale[lead] + 12),
        detail::note_freq(kScale[bass] - 24),
        // the arpeggio cycles root, third, fifth a frame each; every fourth step is a drum hit
        step % 4 == 2 ? static_cast<uint16_t>(0x2000 + (next(s) & 0x1FFF))
                      : detail::note_freq(kScale[(arp_root + 2 * (f % 3)) % 8]),
    };
    const bool gate[3] = {in_step < 5, step % 8 != 7 || in_step < 3, in_step < 4};
    const uint8_t wave[3] = {0x40, 0x20, static_cast<uint8_t>(step % 4 == 2 ? 0x80 : 0x10)};
    const uint8_t ad[3] = {0x09, 0x0A, static_cast<uint8_t>(step % 4 == 2 ? 0x05 : 0x02)};
    const uint8_t sr[3] = {0xA9, 0xC8, 0x40};
    uint32_t delay = kFrameCycles - 24 * kWriteSpacing;
    auto put = [&](int reg, unsigned value) {
      out.push_back({delay, static_cast<uint8_t>(reg), static_cast<uint8_t>(value)});
      delay = kWriteSpacing;
    };
    for (int v = 0; v < 3; ++v) {
      const uint16_t width = v == 0 ? pw : static_cast<uint16_t>(0x800);
      put(7 * v + 0, freq[v] & 0xFFu);
      put(7 * v + 1, freq[v] >> 8);
      put(7 * v + 2, width & 0xFFu);
      put(7 * v + 3, width >> 8);
      put(7 * v + 4, wave[v] | (gate[v] ? 1u : 0u));
      put(7 * v + 5, ad[v]);
      put(7 * v + 6, sr[v]);
    }
    put(21, cutoff & 7u);
    put(22, cutoff >> 3);
    put(23, res_filt);
    put(24, mode_vol);
  }
  return out;
}

}  // namespace sidchip::traffic
