/*
 * Checks how vibrato and sweep settings become curve rows, first through free functions that
 * return the rows and a loop row, then through Song setters that store them in a pool of lanes. An
 * instrument reaches its curve by index, through instr_lanes into lanes, so a write has to respect
 * other instruments that share the lane. Refusals are checked by comparing whole songs, because a
 * failed setter must leave nothing half done.
 */
#include "sidcore/song/song_curve.h"

#include <gtest/gtest.h>

namespace {

using Rows = std::vector<CurveRow>;

TEST(VibratoGenerator, RowsOfTheTable) {
  struct Case { uint8_t rate, depth, delay, ramp; bool centring; Rows rows; std::size_t loop; };
  // At rate 8 the curve climbs half a leg, 4 frames of 10, to 40, then swings 8 frames each way,
  // looping from row 1. At rate 7 half a leg is 3.5 frames, so centring adds a frame of half the
  // depth: 5 + 30 = 35, and the swing runs from 35 to -35 instead of from 30 to -40. Depth 1
  // halves to 0, so that frame merges with the 20-frame delay into a row of 21.
  const Case cases[] = {
      {8, 10, 0, 0, false, {CurveRamp{10, 4}, CurveRamp{-10, 8}, CurveRamp{10, 8}}, 1},
      {7, 10, 0, 0, true, {CurveRamp{5, 1}, CurveRamp{10, 3}, CurveRamp{-10, 7}, CurveRamp{10, 7}}, 2},
      {7, 10, 0, 0, false, {CurveRamp{10, 3}, CurveRamp{-10, 7}, CurveRamp{10, 7}}, 1},
      {7, 1, 20, 0, true, {CurveRamp{0, 21}, CurveRamp{1, 3}, CurveRamp{-1, 7}, CurveRamp{1, 7}}, 2},
      {8, 0, 5, 3, true, {}, 0},
  };
  for (const Case& c : cases) {
    auto r = song::vibrato_generator_rows(c.rate, c.depth, c.delay, c.ramp, c.centring);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->first, c.rows) << int(c.rate) << " " << int(c.depth);
    EXPECT_EQ(r->second, c.loop);
  }
}

TEST(VibratoGenerator, RampGrowsAndLongSegmentsSplit) {
  auto r = song::vibrato_generator_rows(8, 10, 127, 40, false);
  ASSERT_TRUE(r.has_value());
  // The 127-frame delay is one row of 126 and one of 1.
  EXPECT_EQ(r->first[0], (CurveRow{CurveRamp{0, 126}}));
  EXPECT_EQ(r->first[1], (CurveRow{CurveRamp{0, 1}}));
  // The growing legs reach the peak and trough exactly before the period.
  const auto values = song::curve_expand(r->first, CurveRange::for_slot(4));
  const std::size_t period_start = song::curve_trace(r->first, CurveRange::for_slot(4), 0).row_starts[r->second];
  const int32_t at_period = values[period_start - 1];
  EXPECT_TRUE(at_period == 40 || at_period == -40) << at_period;
  // Four frames at the full depth of 10 would already reach 40 here, so a smaller value shows the
  // depth still growing.
  EXPECT_LT(std::abs(values[127 + 3]), 40);
}

TEST(VibratoGenerator, Refusals) {
  EXPECT_EQ(song::vibrato_generator_rows(1, 5, 0, 0, false).error(),
            "a rate of 1 frames (the generator takes 2..127)");
  EXPECT_EQ(song::vibrato_generator_rows(128, 5, 0, 0, false).error(),
            "a rate of 128 frames (the generator takes 2..127)");
  EXPECT_EQ(song::vibrato_generator_rows(8, 5, 128, 0, false).error(),
            "a delay of 128 frames (the generator takes 0..127)");
  auto big = song::vibrato_generator_rows(2, 100, 0, 255, false);
  ASSERT_FALSE(big.has_value());
  EXPECT_NE(big.error().find("and the vibrato pool holds 255"), std::string::npos);
}

TEST(VibratoKnobs, SettersAndSources) {
  Song s = Song::new_blank();
  EXPECT_EQ(s.set_instr_vibrato(64, {8, 1, 0}).error(), "no instrument 40");
  // The top bit of the first byte is not part of the leg length: 0x81 is refused as a leg of 1.
  EXPECT_EQ(s.set_instr_vibrato(0, {0x81, 1, 0}).error(), "a leg of 1 frames (the Vibrato takes 2..127)");
  EXPECT_EQ(s.set_instr_vibrato(0, {8, 1, 200}).error(), "a delay of 200 frames (the Vibrato takes 0..127)");
  ASSERT_TRUE(s.set_instr_vibrato(0, {8, 30, 5}).has_value());
  ASSERT_TRUE(s.set_vibrato_source(0, 0).has_value());
  EXPECT_EQ(s.instr_vibrato[0], (std::array<uint8_t, 3>{0, 0, 5}));
  // Switching the source rescales the depth, 30 to 27 here and 27 to 88 below, while rate 8 and
  // delay 5 carry over. Going there and back does not restore the bytes first set.
  EXPECT_EQ(s.instr_vibgen[0], (std::array<uint8_t, 5>{8, 27, 5, 0, 1}));
  const Lane& v = s.lanes[s.instr_lanes[0][4]];
  EXPECT_EQ(v.kind, 4);
  EXPECT_EQ(v.rows.front(), (CurveRow{CurveRamp{0, 5}}));
  ASSERT_TRUE(s.set_vibrato_source(0, 2).has_value());
  EXPECT_EQ(s.instr_vibrato[0], (std::array<uint8_t, 3>{0x88, 88, 5}));
  ASSERT_TRUE(s.set_vibrato_source(0, 1).has_value());
  EXPECT_EQ(s.instr_vibgen[0][4] & 1, 0);
}

TEST(VibratoKnobs, RefusedKnobsChangeNothing) {
  Song s = Song::new_blank();
  ASSERT_TRUE(s.set_instr_vibgen(0, {8, 10, 0, 0}).has_value());
  const Song before = s;
  EXPECT_EQ(s.set_instr_vibgen(0, {1, 10, 0, 0}).error(), "a rate of 1 frames (the generator takes 2..127)");
  EXPECT_EQ(s, before);
  s.lanes.resize(65535);
  s.instr_lanes[1][4] = s.instr_lanes[0][4];  // shared: a new lane would be needed
  const Song full = s;
  EXPECT_EQ(s.regen_vibrato(0).error(), "the lane pool is full");
  EXPECT_EQ(s, full);
}

TEST(Sweeps, PulseSweepLoopsWhereItsStateRepeats) {
  Song s = Song::new_blank();
  s.params.origin = 2;  // family 0: no seeded first row
  ASSERT_TRUE(s.set_instr_sweep(0, 2, {512, 3584, 64, 2048}, 0).has_value());
  const Lane& l = s.lanes[s.instr_lanes[0][2]];
  // The pulse program starts from the sweep's start value.
  const auto values = song::curve_trace(l.rows, CurveRange::for_slot(2), 2048).values;
  // The first frame already has a step added: 2048 + 64 = 2112.
  EXPECT_EQ(values[0], 2112);
  // The two bounds act differently: the sweep turns on reaching 3584, 24 steps up, but goes below
  // 512 before it turns.
  EXPECT_EQ(*std::max_element(values.begin(), values.end()), 3584);
  EXPECT_LT(*std::min_element(values.begin(), values.end()), 512);
  EXPECT_EQ(s.instruments[0][15] & 0x10, 0x10);
  EXPECT_EQ(s.instr_sweepgen[0][0] & 0x09, 0x01);
  // A family other than 0 opens on a jump to 2112.
  Song q = Song::new_blank();
  q.params.origin = 1;
  ASSERT_TRUE(q.set_instr_sweep(0, 2, {512, 3584, 64, 2048}, 0).has_value());
  const Lane& m = q.lanes[q.instr_lanes[0][2]];
  EXPECT_EQ(m.rows.front(), (CurveRow{CurveSet{2112}}));
  EXPECT_EQ(q.instr_sweepgen[0][0] & 0x08, 0x08);
}

TEST(Sweeps, CutoffLatchHoldsAndRateZeroSwitchesOff) {
  Song s = Song::new_blank();
  ASSERT_TRUE(s.set_instr_sweep(0, 3, {0x10, 0x80, 0x20, 0x40}, 4).has_value());
  const Lane& l = s.lanes[s.instr_lanes[0][3]];
  // With the latch the curve ends on a row that adds nothing and repeats itself, so the last value
  // holds.
  EXPECT_EQ(l.rows.back(), (CurveRow{CurveRamp{0, 1}}));
  EXPECT_EQ(l.repeat, l.rows.size() - 1);
  EXPECT_EQ(s.instruments[0][15] & 0x20, 0x20);
  ASSERT_TRUE(s.set_instr_sweep(0, 3, {0x10, 0x80, 0, 0x40}, 0).has_value());
  // Rate 0 is accepted as "off" and clears the bit the first call set; the pulse sweep has its own
  // bit, 0x10.
  EXPECT_EQ(s.instruments[0][15] & 0x20, 0);
  EXPECT_EQ(s.set_instr_sweep(0, 4, {}, 0).error(), "no sweep in instrument 00 slot 4");
}

// A cutoff sweep that stays inside 0..255 turns where it passes a bound, the value it reached
// standing: Min $20, Max $60, Rate $10 from $40 upward plays 50 60 50 40 30 20 10 20 30 40 and
// is back where it began. A song saved with it reads back the same curve.
TEST(Sweeps, ASweepInsideTheRangeTurnsPastItsBoundsAndReadsBackAsSaved) {
  Song s = Song::new_blank();
  ASSERT_TRUE(s.set_instr_sweep(0, 3, {0x20, 0x60, 0x10, 0x40}, 0).has_value());
  const Lane& l = s.lanes[s.instr_lanes[0][3]];
  // The ramps count in 1/256 units, so $10 is 0x1000. The legs sum to 2 - 5 + 3 = 0 steps, which
  // lets the loop return to row 0 without a jump.
  EXPECT_EQ(l.rows, (Rows{CurveRamp{0x1000, 2}, CurveRamp{-0x1000, 5}, CurveRamp{0x1000, 3}}));
  EXPECT_EQ(l.repeat, 0);
  const Song back = Song::from_save(s.to_save());
  EXPECT_EQ(back.lanes[back.instr_lanes[0][3]].rows, l.rows);
  EXPECT_EQ(back.instr_sweepgen[0], s.instr_sweepgen[0]);
}

TEST(Sweeps, ASweepTooLongForTheTableChangesNothing) {
  Song s = Song::new_blank();
  const Song before = s;
  // At one unit a frame the climb to 4095 alone lasts 4095 frames, too many rows for the table.
  auto r = s.set_instr_sweep(0, 2, {0, 4095, 1, 0}, 0);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("the pulse sweep generates "));
  EXPECT_TRUE(r.error().ends_with(" curve bytes, past the 253-byte table -- it cannot be held as a curve"));
  EXPECT_EQ(s, before);
}

TEST(Sweeps, InstallIntoASharedLaneAppends) {
  Song s = Song::new_blank();
  s.add_instrument();
  s.add_slot_curve(0, 4);
  const uint16_t x = s.instr_lanes[0][4];
  s.instr_lanes[1][4] = x;
  // A copy, not a reference: the install may grow lanes, and the old contents are needed for the
  // comparison.
  const Lane other = s.lanes[x];
  ASSERT_TRUE(s.install_curve_rows(0, 4, {CurveRamp{3, 3}}, 0).has_value());
  EXPECT_NE(s.instr_lanes[0][4], x);
  EXPECT_EQ(s.lanes[x], other);
}

TEST(Regenerate, OnlyOddRatesFollowTheCentring) {
  Song s = Song::new_blank();
  s.params.origin = 2;
  s.add_instrument();
  ASSERT_TRUE(s.set_instr_vibgen(0, {7, 10, 0, 0}).has_value());
  s.instr_vibgen[1][4] |= 1;
  ASSERT_TRUE(s.set_instr_vibgen(1, {8, 10, 0, 0}).has_value());
  s.instr_vibgen[0][4] |= 1;
  s.params.vib_centre = 2;
  // Half of an 8-frame leg is a whole 4 frames, so centring leaves instrument 1 alone and the
  // 7-frame curve is the one rebuilt. Bit 2 then records the centring, and a second pass finds
  // nothing to do.
  EXPECT_EQ(s.regen_all_generated(), 1u);
  EXPECT_EQ(s.instr_vibgen[0][4] & 4, 4);
  EXPECT_EQ(s.regen_all_generated(), 0u);
}

TEST(Vib17Curve, SplitsAndRefuses) {
  auto c = song::vib17_curve(0x21, 1, 0, false);
  ASSERT_TRUE(c.has_value() && c->has_value());
  EXPECT_EQ((*c)->second, 1u);
  // Having no curve is a success that holds an empty optional, not an error, so both levels need
  // testing.
  auto none = song::vib17_curve(0x20, 1, 0, false);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  // A long delay splits into rows of at most 126 frames.
  auto delayed = song::vib17_curve(0x21, 200, 0, false);
  ASSERT_TRUE(delayed.has_value() && delayed->has_value());
  EXPECT_EQ((*delayed)->first[0], (CurveRow{CurveRamp{0, 126}}));
}

}  // namespace
