// The clock loop memoises each voice's filter input by waveform output; these cases change the DAC tables
// and the model between runs and check the filter sees fresh values.

#include "csrc/sidchip/sid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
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

}  // namespace
}  // namespace sidchip
