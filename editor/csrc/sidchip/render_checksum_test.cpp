// Renders fixed register scripts on both models and compares checksums of everything the chip puts
// out (samples, taps, reader values) with those of the plain reference model on the same script, so
// that a change to the inner loops that alters a single bit of output shows up here. The reference's
// own checksums are pinned to recorded values, so a change to the model shows up too.

#include "csrc/sidchip/cpu_features.h"
#include "csrc/sidchip/reference.h"
#include "csrc/sidchip/sid.h"
#include "csrc/sidchip/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace sidchip::test {
namespace {

struct Fnv {
  uint64_t h = 0xcbf29ce484222325ull;
  void byte(uint8_t b) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  void i16(int16_t v) { u32(static_cast<uint16_t>(v)); }
  void f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    u32(bits);
  }
};

struct Write {
  uint32_t delay;  // cycles run before the write
  int reg, value;
};

uint32_t next(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s >> 8;
}

// A song-like script: three gated voices in turn with every waveform mix, sync, ring, noise and the
// test bit, while the filter's routing, modes, resonance and cutoff change.
std::vector<Write> musical_script() {
  std::vector<Write> w;
  const int controls[] = {0x11, 0x21, 0x41, 0x81, 0x31, 0x51, 0x61, 0x71, 0xC1, 0x15, 0x13, 0x43, 0x19, 0x11, 0x00, 0x20};
  for (int v = 0; v < 3; ++v) {
    const int b = 7 * v;
    w.push_back({0, b + 5, 0x12 + v});
    w.push_back({0, b + 6, 0xA7 - 0x10 * v});
    w.push_back({0, b + 2, 0x40 * (v + 1)});
    w.push_back({0, b + 3, 0x05 + v});
  }
  w.push_back({0, 23, 0xF3});
  w.push_back({0, 24, 0x1F});
  uint32_t s = 12345;
  for (int step = 0; step < 48; ++step) {
    const int v = step % 3;
    const int b = 7 * v;
    const uint32_t f = 0x0400 + (next(s) & 0x3FFF);
    w.push_back({0, b + 0, static_cast<int>(f & 0xFF)});
    w.push_back({0, b + 1, static_cast<int>(f >> 8)});
    w.push_back({37, b + 4, controls[step % 16]});
    w.push_back({1500 + (next(s) & 2047), 21, static_cast<int>(next(s) & 7)});
    w.push_back({3, 22, static_cast<int>(next(s) & 0xFF)});
    if (step % 4 == 1) w.push_back({200, 23, static_cast<int>((next(s) & 0xF0) | (next(s) & 0x0F))});
    if (step % 6 == 2) w.push_back({100, 24, static_cast<int>(0x0F | ((next(s) & 7) << 4) | (step % 12 == 2 ? 0x80 : 0))});
    w.push_back({900 + (next(s) & 1023), b + 4, controls[step % 16] & 0xFE});
    if (step % 5 == 3) w.push_back({400, b + 2, static_cast<int>(next(s) & 0xFF)});
  }
  return w;
}

// Any register, any value, at random gaps: reaches states no song visits.
std::vector<Write> random_script(uint32_t seed) {
  std::vector<Write> w;
  uint32_t s = seed;
  for (int i = 0; i < 360; ++i) w.push_back({next(s) % 1200, static_cast<int>(next(s) % 25), static_cast<int>(next(s) & 0xFF)});
  return w;
}

// The chip behind the flat interface, as the program's callers drive it.
struct Flat {
  sid_chip* chip;
  int clock(uint32_t n, int16_t* s) { return sid_clock(chip, static_cast<int>(n), s, 4096); }
  int clock_tap(uint32_t n, int16_t* s, int16_t* t) { return sid_clock_wavtap(chip, static_cast<int>(n), s, t, 2); }
  void clock_silent(uint32_t n) { sid_clock_silent(chip, static_cast<int>(n)); }
  void write(int reg, int value) { sid_write(chip, reg, value); }
  void hash_readers(Fnv& h) const {
    for (int v = 0; v < 3; ++v) {
      h.u32(sid_voice_env3(chip, v));
      h.u32(static_cast<uint32_t>(sid_voice_env_state(chip, v)));
      h.u32(sid_voice_noise_lfsr(chip, v));
      h.u32(sid_voice_accumulator(chip, v));
      h.f32(sid_voice_level(chip, v));
    }
  }
};

// The reference model set up as make_chip sets up the chip; the same readers.
struct Plain {
  reference::Chip chip;
  Plain(int model, double rate, int resample) {
    chip.set_noise_bits(2);
    chip.set_dac_leakage(1.0);
    chip.select_model(chip_model_from(model));
    if (rate > 0) chip.select_sampling(kPal, resample ? reference::Chip::TwoPassSinc : reference::Chip::ZeroOrder, rate);
  }
  int clock(uint32_t n, int16_t* s) { return chip.clock(n, s); }
  int clock_tap(uint32_t n, int16_t* s, int16_t* t) { return chip.clock_with_tap(n, s, t, 2); }
  void clock_silent(uint32_t n) { chip.clock_no_output(n); }
  void write(int reg, int value) { chip.write(reg, static_cast<uint8_t>(value)); }
  void hash_readers(Fnv& h) const {
    for (int v = 0; v < 3; ++v) {
      h.u32(chip.envelope(v).env3());
      h.u32(static_cast<uint32_t>(chip.envelope(v).state()));
      h.u32(chip.oscillator(v).shift_register());
      h.u32(chip.oscillator(v).accumulator());
      h.f32(chip.level(v));
    }
  }
};

enum class Clocking { Samples, Tap, Silent };

// Runs the script, clocking the gaps in uneven pieces, and hashes every output; `peak` is the
// largest sample magnitude, so a case that renders only silence is noticed.
template <class Target>
uint64_t render_hash(Target& chip, const std::vector<Write>& script, Clocking how, int& peak) {
  Fnv h;
  peak = 0;
  std::vector<int16_t> samples(4096), tap(4096);
  uint32_t piece = 1;
  auto run = [&](uint32_t cycles) {
    while (cycles > 0) {
      piece = piece * 7 % 8191;
      const uint32_t n = std::min(cycles, 1 + piece * 2);
      int got = 0;
      switch (how) {
        case Clocking::Samples: got = chip.clock(n, samples.data()); break;
        case Clocking::Tap: got = chip.clock_tap(n, samples.data(), tap.data()); break;
        case Clocking::Silent: chip.clock_silent(n); break;
      }
      for (int i = 0; i < got; ++i) {
        h.i16(samples[i]);
        peak = std::max(peak, std::abs(int{samples[i]}));
      }
      if (how == Clocking::Tap)
        for (int i = 0; i < got; ++i) h.i16(tap[i]);
      h.u32(static_cast<uint32_t>(got));
      cycles -= n;
    }
    chip.hash_readers(h);
  };
  for (const Write& w : script) {
    run(w.delay);
    chip.write(w.reg, w.value);
  }
  run(20000);
  return h.h;
}

struct Case {
  const char* name;
  int model;  // interface convention: 1 is the 6581
  double rate;
  int resample;
  bool random;
  Clocking how;
  uint64_t expected;
};

TEST(RenderChecksum, OutputIsBitExact) {
  const Case cases[] = {
      {"6581 sinc 48k song", 1, 48000, 1, false, Clocking::Samples, 0xb0750eda9b7f1e8ull},
      {"8580 sinc 48k song", 0, 48000, 1, false, Clocking::Samples, 0x752ecd5d68e67d33ull},
      {"6581 sinc 44.1k random", 1, 44100, 1, true, Clocking::Samples, 0x4c25f085d1291cc4ull},
      {"8580 sinc 44.1k random", 0, 44100, 1, true, Clocking::Samples, 0x1eb3a4b1676fd98cull},
      {"6581 zero-order 44.1k song", 1, 44100, 0, false, Clocking::Samples, 0x606ad506a50c6ed7ull},
      {"8580 zero-order 48k random", 0, 48000, 0, true, Clocking::Samples, 0xa32349ef8280fbdfull},
      {"6581 sinc 48k tap song", 1, 48000, 1, false, Clocking::Tap, 0x441d522026b7fbbdull},
      {"8580 sinc 48k tap random", 0, 48000, 1, true, Clocking::Tap, 0x804358d09aa4a923ull},
      {"6581 silent random", 1, 0, 0, true, Clocking::Silent, 0x3cb842a24efefce2ull},
      {"8580 silent song", 0, 0, 0, false, Clocking::Silent, 0x7e94c981712f836dull},
  };
  const auto song = musical_script();
  const auto noise = random_script(2024);
  // Both builds of the clock loop, where this processor runs the wider one: the output must not
  // depend on which one the processor gets.
  // The reference model is the judge; the recorded values keep the reference itself from drifting.
  std::vector<uint64_t> want;
  for (const Case& c : cases) {
    Plain plain(c.model, c.rate, c.resample);
    int peak = 0;
    want.push_back(render_hash(plain, c.random ? noise : song, c.how, peak));
    EXPECT_EQ(want.back(), c.expected) << c.name << std::hex << " 0x" << want.back();
  }
  std::vector<bool> baselines = {true};
  if (cpu::has_avx2_bmi2()) baselines.push_back(false);
  for (const bool baseline : baselines) {
    SCOPED_TRACE(baseline ? "baseline clock loop" : "AVX2 and BMI2 clock loop");
    clock_code::force_baseline(baseline);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
      const Case& c = cases[k];
      SCOPED_TRACE(c.name);
      Chip chip = make_chip(c.model, c.rate, c.resample);
      Flat flat{chip.get()};
      int peak = 0;
      const uint64_t got = render_hash(flat, c.random ? noise : song, c.how, peak);
      EXPECT_EQ(got, want[k]) << std::hex << "0x" << got << " vs the reference's 0x" << want[k];
      if (c.how != Clocking::Silent) {
        EXPECT_GT(peak, 2000);
      }
    }
  }
  clock_code::force_baseline(false);
}

// The filter probe drives the current filter alone with a swept external input on both models.
TEST(RenderChecksum, FilterProbeIsBitExact) {
  const struct {
    int model;
    uint64_t expected;
  } cases[] = {{1, 0x2537967569775a56ull}, {0, 0xa78026413a2af02eull}};
  std::vector<int16_t> in(8192);
  uint32_t s = 99;
  for (std::size_t i = 0; i < in.size(); ++i)
    in[i] = static_cast<int16_t>(static_cast<int32_t>(i % 256) * 200 - 25600 + static_cast<int32_t>(next(s) & 1023));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    Chip chip = make_chip(c.model, 0);
    write_all(chip.get(), {{21, 5}, {22, 0x60}, {23, 0xC8}, {24, 0x7F}});
    std::vector<uint16_t> out(in.size());
    sid_filter_probe(chip.get(), in.data(), out.data(), static_cast<int>(in.size()));
    write_all(chip.get(), {{22, 0xE0}, {23, 0x2F}, {24, 0x1A}});
    std::vector<uint16_t> out2(in.size());
    sid_filter_probe(chip.get(), in.data(), out2.data(), static_cast<int>(in.size()));
    reference::Chip plain;
    plain.set_dac_leakage(1.0);
    plain.select_model(chip_model_from(c.model));
    for (const auto& [reg, value] : {std::pair{21, 5}, {22, 0x60}, {23, 0xC8}, {24, 0x7F}}) plain.write(reg, static_cast<uint8_t>(value));
    std::vector<uint16_t> want(in.size());
    plain.probe_filter(in.data(), want.data(), static_cast<int>(in.size()));
    EXPECT_EQ(out, want);
    for (const auto& [reg, value] : {std::pair{22, 0xE0}, {23, 0x2F}, {24, 0x1A}}) plain.write(reg, static_cast<uint8_t>(value));
    plain.probe_filter(in.data(), want.data(), static_cast<int>(in.size()));
    EXPECT_EQ(out2, want);
    Fnv h;
    for (uint16_t v : out) h.u32(v);
    for (uint16_t v : out2) h.u32(v);
    EXPECT_EQ(h.h, c.expected) << std::hex << "0x" << h.h;
  }
}

}  // namespace
}  // namespace sidchip::test
