// The clock loop memoises each voice's filter input by waveform output; these cases change the DAC tables
// and the model between runs and check the filter sees fresh values.

#include "csrc/sidchip/reference.h"
#include "csrc/sidchip/sid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace sidchip {
namespace {

constexpr double kPal = 985248.6111111111;

void start_voices(Sid& sid) {
  const int regs[][2] = {{0, 0x45}, {1, 0x1D}, {5, 0x00}, {6, 0xF0}, {4, 0x21},
                         {7, 0x80}, {8, 0x0E}, {10, 0x08}, {13, 0xF0}, {11, 0x41},
                         {14, 0x23}, {15, 0x2A}, {20, 0xF0}, {18, 0x11},
                         {21, 0x03}, {22, 0x40}, {23, 0xF3}, {24, 0x1F}};
  for (const auto& r : regs) sid.write(r[0], static_cast<uint8_t>(r[1]));
}

struct FilterState {
  int32_t hp, bp, lp;
  bool operator==(const FilterState&) const = default;
};

FilterState filter_state(const Sid& sid) {
  return {sid.filter().high_pass(), sid.filter().band_pass(), sid.filter().low_pass()};
}

std::unique_ptr<Sid> make_sid(ChipModel model, double leakage) {
  auto sid = std::make_unique<Sid>();
  sid->select_model(model);
  sid->set_dac_leakage(leakage);
  sid->select_sampling(kPal, 1, 48000.0);
  start_voices(*sid);
  return sid;
}

// Chip `a` fills its memo under one setting, `b` under the final one; after both settle on the final
// setting (which restarts the filter) the filters must run in step.
TEST(LevelCache, FollowsDacAndModelChanges) {
  constexpr ChipModel k6581 = ChipModel::MOS6581, k8580 = ChipModel::MOS8580;
  struct Case {
    const char* name;
    ChipModel model_a, model_b, model_final;
    double leakage_a, leakage_b, leakage_final;
  };
  const Case cases[] = {
      {"leakage 6581", k6581, k6581, k6581, 1.0, 0.5, 0.5},
      {"leakage 8580", k8580, k8580, k8580, 0.0, 1.0, 1.0},
      {"model 8580 to 6581", k8580, k6581, k6581, 1.0, 1.0, 1.0},
      {"model 6581 to 8580", k6581, k8580, k8580, 1.0, 1.0, 1.0},
  };
  std::vector<int16_t> buffer(4096);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = make_sid(c.model_a, c.leakage_a);
    auto b = make_sid(c.model_b, c.leakage_b);
    a->clock(30000, buffer.data(), 4096);
    b->clock(30000, buffer.data(), 4096);
    for (Sid* s : {a.get(), b.get()}) {
      s->select_model(c.model_final);
      s->set_dac_leakage(c.leakage_final);
    }
    for (int run = 0; run < 20; ++run) {
      a->clock(997, buffer.data(), 4096);
      b->clock(997, buffer.data(), 4096);
      ASSERT_EQ(filter_state(*a), filter_state(*b)) << "run " << run;
    }
    EXPECT_NE(filter_state(*a), (FilterState{0, 0, 0}));
  }
}

// A held note's cache fills completely and is then read through its waveform's rows; a waveform
// changed under the same envelope level must be read through the new rows (every waveform, ring
// modulation, the pulse's width, and a filter routing change that renews the cache), as the plain
// reference model plays it, sample for sample.
TEST(LevelCache, FollowsWaveformChangesUnderAHeldEnvelope) {
  const uint8_t controls[] = {0x11, 0x21, 0x41, 0x31, 0x51, 0x61, 0x71, 0x15, 0x21, 0x45, 0x11, 0x81, 0x21};
  for (const ChipModel model : {ChipModel::MOS6581, ChipModel::MOS8580}) {
    SCOPED_TRACE(static_cast<int>(model));
    Sid fast;
    reference::Chip ref;
    fast.select_model(model);
    ref.select_model(model);
    fast.select_sampling(kPal, Sid::TwoPassSinc, 48000.0);
    ref.select_sampling(kPal, reference::Chip::TwoPassSinc, 48000.0);
    auto write = [&](int reg, int value) {
      fast.write(reg, static_cast<uint8_t>(value));
      ref.write(reg, static_cast<uint8_t>(value));
    };
    std::vector<int16_t> a(4096), b(4096);
    long compared = 0;
    auto run = [&](uint32_t cycles) {
      while (cycles > 0) {
        const uint32_t n = std::min<uint32_t>(cycles, 3000);
        const int fn = fast.clock(n, a.data(), 4096);
        const int rn = ref.clock(n, b.data());
        ASSERT_EQ(fn, rn);
        for (int k = 0; k < fn; ++k) ASSERT_EQ(a[k], b[k]) << "sample " << compared + k;
        compared += fn;
        cycles -= n;
      }
    };
    // Voice 1 held at full sustain; voice 3 (its ring source) a plain pulse; the filter takes voice 1.
    for (const auto& r : std::initializer_list<std::pair<int, int>>{
             {0, 0xD6}, {1, 0x1C}, {2, 0x00}, {3, 0x07}, {5, 0x00}, {6, 0xF0}, {14, 0x31}, {15, 0x09},
             {16, 0x00}, {17, 0x08}, {19, 0x00}, {20, 0xF0}, {18, 0x41}, {21, 0x03}, {22, 0x30},
             {23, 0x01}, {24, 0x1F}, {4, 0x11}})
      write(r.first, r.second);
    run(40000);
    int step = 0;
    for (const uint8_t control : controls) {
      write(4, control);
      if (step % 3 == 1) write(3, (step * 5) & 0x0F);  // the pulse width
      if (step == 6) write(23, 0x00);                  // the voice out of the filter
      if (step == 9) write(1, 0x2A);                   // a new frequency
      ++step;
      run(12000);
    }
    EXPECT_GT(compared, 6000);
  }
}

}  // namespace
}  // namespace sidchip
