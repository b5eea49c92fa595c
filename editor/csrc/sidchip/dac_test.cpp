// The ladder DAC model against its worked values.

#include "csrc/sidchip/dac.h"
#include "csrc/sidchip/sidchip.h"

#include <gtest/gtest.h>

namespace sidchip {
namespace {

TEST(LadderDac, The8580WithoutLeakageIsLinear) {
  LadderDac dac(8);
  dac.build(ChipModel::MOS8580, 0.0);
  // An ideal ladder doubles its weight per bit, so scaling by 255 turns the normalised weights
  // into 1, 2, 4 up to 128.
  for (int b = 0; b < 8; ++b) EXPECT_NEAR(dac.weights()[b] * 255, double(1 << b), 1e-9) << "bit " << b;
  for (unsigned code : {0u, 1u, 0x55u, 0x80u, 0xFFu}) EXPECT_NEAR(dac.output(code, false), code / 255.0, 1e-12);
}

TEST(LadderDac, CodeZeroGivesTheLeakageAndAllOnesGivesOne) {
  struct Case {
    ChipModel model;
    double leak;
  };
  for (const Case c : {Case{ChipModel::MOS6581, 0.0075}, Case{ChipModel::MOS8580, 0.0035}}) {
    for (unsigned bits : {8u, 11u, 12u}) {
      LadderDac dac(bits);
      dac.build(c.model, 1.0);
      // With no bit set, every weight is scaled by the leak, and as the weights sum to 1 the total
      // is the leak itself.
      EXPECT_NEAR(dac.output(0, false), c.leak, 1e-12);
      EXPECT_NEAR(dac.output((1u << bits) - 1, false), 1.0, 1e-12);
    }
  }
}

TEST(LadderDac, The6581LadderIsNotMonotone) {
  LadderDac dac(8);
  dac.build(ChipModel::MOS6581, 1.0);
  const double weights[] = {0.007129, 0.010369, 0.018323, 0.034606, 0.066619, 0.128912, 0.249802, 0.484239};
  for (int b = 0; b < 8; ++b) EXPECT_NEAR(dac.weights()[b], weights[b], 1e-6) << "bit " << b;
  // Bit 7 alone gives 0.484239 plus 0.0075 of the remaining 0.515761, about 0.4881. The seven
  // lower bits together outweigh it, so the output falls when the code goes from 0x7F to 0x80.
  EXPECT_NEAR(dac.output(0x80, false), 0.4881, 1e-4);
  EXPECT_NEAR(dac.output(0x7F, false), 0.5194, 1e-4);
}

TEST(LadderDac, The6581WaveformLadderCompressesTowardItsTop) {
  LadderDac dac(12);
  dac.build(ChipModel::MOS6581, 1.0);
  // All ones sum to 1, which the cubic maps to 1.1 - 0.11 = 0.99.
  EXPECT_NEAR(dac.output(4095, true), 0.99, 1e-12);
  EXPECT_NEAR(dac.output(896, true), 0.2574, 1e-4);
}

TEST(LadderDac, InterfaceTableIsTheEnvelopeLadderOfTheModelAndFlag) {
  // Model 7 checks that values other than 1 select the 8580.
  for (int model : {1, 0, 7}) {
    for (int flag : {0, 1}) {
      float table[256];
      sid_dac_table(model, flag, table);
      LadderDac dac(8);
      dac.build(model == 1 ? ChipModel::MOS6581 : ChipModel::MOS8580, flag ? 1.0 : 0.0);
      for (unsigned i = 0; i < 256; ++i) ASSERT_FLOAT_EQ(table[i], static_cast<float>(dac.output(i, false)));
    }
  }
}

}  // namespace
}  // namespace sidchip
