#include "sidcore/store/measure/filter_point.h"

#include <gtest/gtest.h>

namespace {

using filtershape::record_db;

// Without resonance the 8580 is a 2-pole filter of Q 0.707: the low pass is 3 dB down at its
// corner, and the band pass peaks there. Resonance is read as its low four bits.
TEST(FilterPointJob, MeasuresThePointOnAChipOfItsOwnAndGivesItsFrequencyBack) {
  filtershape::Chip chip = filtershape::probe_chip(0, 0);
  ASSERT_TRUE(chip);
  auto table = filtershape::cutoff_table(chip.get(), 0);
  ASSERT_TRUE(table) << table.error();
  const float f = (*table)[1024];
  for (uint8_t resonance : {uint8_t{0}, uint8_t{0x10}}) {
    auto got = lib::filter_point_job({f, 1024, 0, resonance});
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->frequency, f);
    filtershape::ResponseRecord r;
    r.gains = got->response;
    r.f_nom = got->frequency;
    EXPECT_NEAR(record_db(r, 0, 1), 0.0f, 0.01f);
    EXPECT_NEAR(record_db(r, 24, 1), -3.0f, 1.0f);
    EXPECT_NEAR(got->corner, 1.0f, 0.1f);
  }
}

}  // namespace
