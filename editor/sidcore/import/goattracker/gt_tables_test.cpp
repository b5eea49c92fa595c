/*
 * Checks the five table walkers on short hand-written columns, where expected frames and loop rows
 * can be worked out by eye. The same columns often go through the frame form and the curve form of
 * a program, so the two can be compared. The later tests cover the ways a walk ends without an end
 * row: jumps in a circle and the output limits.
 */
#include "sidcore/import/goattracker/gt_tables.h"

#include <gtest/gtest.h>

namespace {

using namespace import::gt;
using V = std::vector<uint8_t>;

// A frame with waveform w and, if a pitch is given, that pitch as a relative note.
WaveRow wave(uint8_t w, std::optional<uint8_t> pitch = std::nullopt) {
  return WaveRow{1, w, uint8_t(pitch ? 1 : 0), pitch.value_or(0), 0};
}

TEST(GtTablePrograms, StartRowZeroIsNoProgram) {
  // The table does hold a row, so the empty result comes from the start value and not from an
  // empty table.
  const V l{0x41}, r{0x00};
  const auto w = wave_frames(l, r, 0, 0);
  // The first frame falls back to $10 for want of a waveform; the blank frame of an empty program
  // and the closing one follow.
  EXPECT_EQ(w.rows, (std::vector<WaveRow>{wave(0x10, 0), {}, {}}));
  EXPECT_EQ(w.loop, 2u);
  EXPECT_EQ(pulse_frames(l, r, 0).rows, V{0});
  EXPECT_EQ(pulse_curve(l, r, 0).rows, (std::vector<CurveRow>{CurveSet{0}}));
  EXPECT_EQ(walk_table(l, r, 0).rows, (std::vector<FilterFrame>{FilterFrame{}}));
  const auto f = filter_curve(l, r, 0, false);
  EXPECT_EQ(f.rows, (std::vector<CurveRow>{CurveRamp{0, 1}}));
  EXPECT_EQ(f.loop, 0u);
}

TEST(GtTablePrograms, WaveProgramLoopsAndFirstFrame) {
  const V l{0x21, 0xFF}, r{0x00, 0x01};
  auto w = wave_frames(l, r, 1, 0);
  EXPECT_EQ(w.rows, (std::vector<WaveRow>{wave(0x21, 0), wave(0x21, 0)}));
  // The program loops to its own frame 0, which the inserted first frame moves to 1.
  EXPECT_EQ(w.loop, 1u);
  // First-frame waveforms: a value of its own, gate off and gate on of the first waveform.
  EXPECT_EQ(wave_frames(l, r, 1, 0x09).rows[0], wave(0x09, 0));
  EXPECT_EQ(wave_frames(l, r, 1, 0xFE).rows[0], wave(0x20, 0));
  EXPECT_EQ(wave_frames(l, r, 1, 0xFF).rows[0], wave(0x21, 0));
  // Waits, absolute pitches, $E0 waveforms and command rows.
  const V l2{0x02, 0xE1, 0xF4, 0xFF}, r2{0x85, 0x80, 0x10, 0x00};
  w = wave_frames(l2, r2, 1, 0x41);
  // One first frame, two waits and the pitch row after them, the $E1 row, the command row and the
  // closing frame: 1 + 3 + 1 + 1 + 1 = 7.
  ASSERT_EQ(w.rows.size(), 7u);
  EXPECT_EQ(w.rows[3], (WaveRow{0, 0, 1, 6, 1}));
  EXPECT_EQ(w.rows[4], wave(0x01));
  EXPECT_EQ(w.command_rows, 1u);
  EXPECT_EQ(w.loop, 6u);
}

TEST(GtTablePrograms, PulseProgramAsCurveAndFrames) {
  // The jump names row 2, the sweep, so the loop skips the set row and the width keeps climbing.
  const V l{0x88, 0x10, 0xFF}, r{0x00, 0x04, 0x02};
  const auto c = pulse_curve(l, r, 1);
  EXPECT_EQ(c.rows, (std::vector<CurveRow>{CurveSet{0x800}, CurveRamp{4, 16}}));
  EXPECT_EQ(c.loop, 1u);
  const auto f = pulse_frames(l, r, 1);
  EXPECT_EQ(f.rows.size(), 17u);
  EXPECT_EQ(f.loop, 1u);
  EXPECT_EQ(f.rows[0], 0x80);
  // After 16 steps of 4 the width is $800 + $40 = $840, stored as $84.
  EXPECT_EQ(f.rows[16], 0x84);
  const V l2{0x7F, 0xFF}, r2{0xFF, 0x00};
  const auto d = pulse_curve(l2, r2, 1);
  // 127 frames split into 126 and 1, then the hold row that $FF $00 asks for after a ramp.
  EXPECT_EQ(d.rows, (std::vector<CurveRow>{CurveRamp{-1, 126}, CurveRamp{-1, 1}, CurveRamp{0, 1}}));
  // $FFF + 1 wraps to 0; width bytes $7E and $7F both become $7E.
  const V l3{0x8F, 0x01, 0xFF}, r3{0xFF, 0x01, 0x00};
  EXPECT_EQ(pulse_frames(l3, r3, 1).rows, (V{0xFF, 0x00}));
  const V l4{0x87, 0x87}, r4{0xF0, 0xE0};
  EXPECT_EQ(pulse_frames(l4, r4, 1).rows, (V{0x7E, 0x7E}));
}

// A modulation step of time $00 runs for 256 frames, as GoatTracker's player counts it down.
TEST(GtTablePrograms, PulseStepOfTimeZeroRuns256Frames) {
  const V l{0x84, 0x00, 0xFF}, r{0x00, 0x01, 0x00};
  EXPECT_EQ(pulse_curve(l, r, 1).rows,
            (std::vector<CurveRow>{CurveSet{0x400}, CurveRamp{1, 126}, CurveRamp{1, 126},
                                   CurveRamp{1, 4}, CurveRamp{0, 1}}));
  const auto f = pulse_frames(l, r, 1);
  ASSERT_EQ(f.rows.size(), 257u);
  EXPECT_EQ(f.rows[0], 0x40);
  EXPECT_EQ(f.rows[255], 0x4F);
  // Frame 255 has width $4FF and frame 256 has $500, so one frame too few would show in this byte.
  EXPECT_EQ(f.rows[256], 0x50);
  EXPECT_EQ(f.loop, 256u);
}

TEST(GtTablePrograms, FilterControlRowTakesTheCutoffRow) {
  // The control and cutoff rows merge into one frame: $90 gives band bit 1, $F1 gives resonance
  // $F0, together $F1, with cutoff $40 from the row below.
  const V l{0x90, 0x00, 0xFF}, r{0xF1, 0x40, 0x00};
  const auto w = walk_table(l, r, 1);
  EXPECT_EQ(w.rows, (std::vector<FilterFrame>{{0x40, 1, 0xF1}}));
  EXPECT_TRUE(w.ctl_seen);
  EXPECT_EQ(w.routing, 0xF1);
  const auto c = filter_curve(l, r, 1, false);
  // The cutoff is scaled by 16, $40 to $400. The hold row is added because the hold flag is off.
  EXPECT_EQ(c.rows, (std::vector<CurveRow>{CurveSet{0x400}, CurveRamp{0, 1}}));
  EXPECT_EQ(c.controls[0], (std::array<uint8_t, 2>{1, 0xF1}));
  EXPECT_TRUE(c.routes.empty());
  // With the hold flag a program that ends on a Set gets no closing row.
  EXPECT_EQ(filter_curve(l, r, 1, true).rows, (std::vector<CurveRow>{CurveSet{0x400}}));
}

TEST(GtTablePrograms, RoutesKeptOnlyWhenTheyChange) {
  const V l{0x90, 0x90, 0xFF}, r{0x01, 0x02, 0x00};
  const auto c = filter_curve(l, r, 1, false);
  // The closing hold row repeats the nibble in force, so the 2 appears twice.
  EXPECT_EQ(c.routes, (V{1, 2, 2}));
  EXPECT_EQ(c.routing, 0x02);
}

TEST(GtTablePrograms, JumpsInACircleEndAfterTheJumpLimit) {
  // Two rows that jump to each other emit nothing and so are never marked visited; the jump limit
  // alone ends this walk, and the walkers give their empty-program result.
  const V l{0xFF, 0xFF}, r{0x02, 0x01};
  EXPECT_EQ(pulse_curve(l, r, 1).rows, (std::vector<CurveRow>{CurveSet{0}}));
  EXPECT_EQ(walk_table(l, r, 1).rows.size(), 1u);
  EXPECT_EQ(wave_frames(l, r, 1, 0x41).rows.size(), 3u);
}

TEST(GtTablePrograms, FrameLimitStopsLongPrograms) {
  V l(40, 0x7F), r(40, 0x01);
  const auto f = pulse_frames(l, r, 1);
  // Eight rows make 1016 frames, still under 1024, so a ninth is taken: 1143 in total.
  EXPECT_EQ(f.rows.size(), 9u * 127);  // the row that crosses 1024 frames is emitted whole
  const auto c = pulse_curve(V(200, 0x88), V(200, 0x00), 1);
  // A set row makes exactly one curve row, so here the limit is met without overshoot.
  EXPECT_EQ(c.rows.size(), 120u);
}

}  // namespace
