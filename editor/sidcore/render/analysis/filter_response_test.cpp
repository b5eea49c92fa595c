#include "sidcore/render/analysis/filter_response.h"

#include "csrc/sidchip/sidchip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <thread>

namespace {

using namespace filtershape;

const CutoffTable& table_of(uint8_t model) {
  static CutoffTable t[2];
  static std::once_flag once[2];
  std::call_once(once[model == 1], [&] {
    Chip c = probe_chip(model, 0);
    auto r = cutoff_table(c.get(), model);
    ASSERT_TRUE(r) << r.error();
    t[model == 1] = *r;
  });
  return t[model == 1];
}

TEST(FilterResponse, The8580TableIsALineThroughTheOrigin) {
  const CutoffTable& t = table_of(0);
  EXPECT_EQ(t[0], t[1] / 2);
  for (std::size_t r : {1u, 7u, 300u, 1023u}) EXPECT_EQ(t[2 * r], 2 * t[r]);
  // The 8580's cutoff runs nearly linearly from a few Hz to about 12-16 kHz at the top value.
  EXPECT_GT(t[2047], 10000.0f);
  EXPECT_LT(t[2047], 18000.0f);
}

TEST(FilterResponse, The6581TableFollowsTheChipsCurve) {
  const CutoffTable& t = table_of(1);
  std::array<uint16_t, 2048> curve{};
  sid_filter_curve(curve.data());
  // A higher curve value never has a lower frequency; the 6581 spans ~200 Hz to ~18 kHz.
  std::vector<uint16_t> order(2048);
  std::iota(order.begin(), order.end(), uint16_t{0});
  std::stable_sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) { return curve[a] < curve[b]; });
  for (std::size_t i = 1; i < order.size(); ++i) ASSERT_LE(t[order[i - 1]], t[order[i]]) << i;
  EXPECT_GT(t[order.front()], 100.0f);
  EXPECT_LT(t[order.front()], 400.0f);
  EXPECT_GT(t[order.back()], 12000.0f);
  EXPECT_LT(t[order.back()], 24000.0f);
  for (std::size_t r = 0; r < 2048; ++r)
    if (curve[r] == curve[1000]) {
      EXPECT_EQ(t[r], t[1000]);
    }
}

TEST(FilterResponse, TheCornerLiesWhereTheTablePutsIt) {
  // Without resonance the 8580 is a 2-pole filter of Q 0.707: the low pass is 3 dB down at its
  // corner and falls 12 dB an octave, and the band pass peaks there.
  {
    const CutoffTable& t = table_of(0);
    auto p = measure_point(t[1024], 1024, 0, 0, 0);
    ASSERT_TRUE(p) << p.error();
    EXPECT_NEAR(record_db(*p, 0, 1), 0.0f, 0.01f);
    EXPECT_NEAR(record_db(*p, 24, 1), -3.0f, 1.0f);
    EXPECT_NEAR(record_db(*p, 48, 1), -48.0f, 3.0f);
    EXPECT_NEAR(record_db(*p, 0, 4), -48.0f, 3.0f);  // the high pass mirrors it
    EXPECT_NEAR(p->ratio, 1.0f, 0.1f);
    EXPECT_EQ(p->f_nom, t[1024]);
  }
  // The 6581's band pass, swept with sines, peaks within a few per cent of the ringing's frequency.
  {
    const CutoffTable& t = table_of(1);
    auto p = measure_point(t[1200], 1200, 1, 8, 0);
    ASSERT_TRUE(p) << p.error();
    EXPECT_NEAR(p->ratio, 1.0f, 0.25f);
    EXPECT_GT(record_db(*p, 24, 2), record_db(*p, 6, 2) + 10);
    EXPECT_GT(record_db(*p, 24, 2), record_db(*p, 42, 2) + 10);
  }
}

TEST(FilterResponse, BandCentreOfASymmetricPeak) {
  Gains g{};
  for (std::size_t k = 0; k < 49; ++k) {
    const float db = -std::abs(float(k) - 30.0f);  // 1 dB per probe step either side of index 30
    g[49 + k] = {std::pow(10.0f, db / 20), 0};
  }
  // Edges at 27 and 33: the middle 30 is 1 octave above f_nom (index 24).
  EXPECT_NEAR(band_centre(g), 2.0f, 1e-4f);
}

ResponseRecord flat_record(float f_nom, float db_low, float ratio) {
  ResponseRecord r;
  r.f_nom = f_nom;
  r.ratio = ratio;
  for (std::size_t k = 0; k < 49; ++k) {
    r.gains[k] = {std::pow(10.0f, (db_low - float(k)) / 20), 0};  // falls 1 dB a probe step
    r.gains[49 + k] = {0, 0};
    r.gains[98 + k] = {0, 0};
  }
  return r;
}

TEST(FilterResponse, LookupsInterpolateBetweenRecords) {
  FilterResponse resp;
  for (std::size_t r = 0; r < 2048; ++r) resp.table[r] = float(r) * 10;
  resp.records = {flat_record(1000, 0, 1.0f), flat_record(4000, -4, 4.0f)};
  // No band bit: nothing.
  EXPECT_FALSE(response_db(resp, 1000, 100, 0));
  EXPECT_FALSE(response_db(resp, 1000, 100, 8));
  // Below the first record's f_nom: that record alone; above the last: the last alone.
  EXPECT_NEAR(*response_db(resp, 500, 50, 1), -24.0f, 1e-4f);      // b = 24, first record
  EXPECT_NEAR(*response_db(resp, 8000, 800, 1), -28.0f, 1e-4f);    // b = 24, last record
  // Halfway (in octaves) between 1000 and 4000 Hz: halfway between the records' levels.
  EXPECT_NEAR(*response_db(resp, 2000, 200, 1), -26.0f, 1e-3f);
  // Never below -30 dB, also where the curve would fall further; the register is masked to 11 bits.
  EXPECT_EQ(*response_db(resp, 100000, 100, 1), -30.0f);
  EXPECT_EQ(*response_db(resp, 100000, 100 | 0x800, 1), -30.0f);
  // The cutoff line: the ratio interpolates in log2 too.
  EXPECT_NEAR(cutoff_hz(resp, 50), 500.0f, 1e-3f);
  EXPECT_NEAR(cutoff_hz(resp, 200), 2000.0f * 2.0f, 1e-2f);
  EXPECT_NEAR(cutoff_hz(resp, 800), 8000.0f * 4.0f, 1e-2f);
  // A zero table entry gives the floor, not a value that is not a number.
  EXPECT_EQ(*response_db(resp, 1000, 0, 1), -30.0f);
}

TEST(FilterResponse, CurveLookup) {
  EXPECT_EQ(curve_lookup({}, 5), 0.0f);
  const std::vector<std::pair<float, float>> p = {{10, 100}, {20, 300}};
  EXPECT_EQ(curve_lookup(p, 5), 100.0f);
  EXPECT_EQ(curve_lookup(p, 10), 100.0f);
  EXPECT_EQ(curve_lookup(p, 15), 200.0f);
  EXPECT_EQ(curve_lookup(p, 25), 300.0f);
}

TEST(FilterResponse, MeasuringAPairStoresItOnce) {
  // Nothing until it is measured; a second ask while it runs starts no second thread.
  EXPECT_EQ(response_for(0, 0x30, 0), nullptr);  // resonance taken as its low four bits: 0
  EXPECT_EQ(response_for(0, 0, 0), nullptr);
  const FilterResponse* r = nullptr;
  for (int i = 0; i < 600 && !r; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    r = response_for(0, 0, 0);
  }
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(response_for(0, 16, 0), r);
  ASSERT_GE(r->records.size(), 1u);
  ASSERT_LE(r->records.size(), 7u);
  for (std::size_t i = 1; i < r->records.size(); ++i) EXPECT_LT(r->records[i - 1].f_nom, r->records[i].f_nom);
  // 16 kHz is beyond nothing on this table: the records sit at the registers nearest each octave.
  EXPECT_NEAR(r->records.front().f_nom, 250.0f, 4.0f);
  // Far below the cutoff the low pass passes at 0 dB; the cutoff line lies near the table value.
  EXPECT_NEAR(*response_db(*r, 50, 1024, 1), 0.0f, 0.5f);
  EXPECT_NEAR(cutoff_hz(*r, 1024) / r->table[1024], 1.0f, 0.1f);
  EXPECT_EQ(r->table, table_of(0));
  // A slot outside the tables is refused.
  EXPECT_FALSE(measure_job(2, 0, 0, 0));
  EXPECT_FALSE(measure_job(0, 16, 0, 0));
}

TEST(FilterResponse, ChipCurveReads) {
  EXPECT_FALSE(combined_wave_output(0, 0, 0, 0));
  EXPECT_FALSE(combined_wave_output(0, 8, 0, 0));
  // The sawtooth is the accumulator's top 12 bits.
  EXPECT_EQ(combined_wave_output(0, 2, 0xABC123, 0), 0xABC);
  for (uint8_t model : {0, 1}) {
    const auto d = dac_levels(model, 0);
    EXPECT_EQ(d[255], 1.0f);
    EXPECT_LT(d[0], d[128]);
  }
  EXPECT_EQ(dac_flag(0, 1), 1);
  EXPECT_EQ(dac_flag(1, 2), 0);
  EXPECT_EQ(dac_flag(1, 0), 1);
  EXPECT_EQ(dac_flag(0, 0), 0);
}

}  // namespace
