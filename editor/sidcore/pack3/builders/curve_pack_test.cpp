#include "sidcore/pack3/builders/curve_pack.h"

#include <gtest/gtest.h>

namespace {

using namespace pack3::curve;
using B = std::vector<uint8_t>;

Lane curve_lane(std::vector<CurveRow> rows, uint8_t repeat) {
  Lane l;
  l.rows = std::move(rows);
  l.repeat = repeat;
  return l;
}

// The values a vibrato curve or a cutoff program without fine bits plays, frame by frame, read
// back from the table bytes the way the player walks them: a Set row sets the high byte and
// clears the low, a Ramp row adds d for n frames, a control row takes no frame, a jump goes to
// its pointer.
std::vector<uint16_t> play_rows(const B& table, std::size_t entry, std::size_t frames) {
  std::vector<uint16_t> out;
  uint16_t v = 0;
  std::size_t p = entry;
  while (out.size() < frames) {
    const uint8_t b = table[p - 1];
    if (b == 0xFF) break;
    if (b == 0x7F) {
      p = table[p];
    } else if (b >= 0x80) {
      p += 2;
    } else if (b == 0x00) {
      out.push_back(v = uint16_t(table[p] << 8));
      p += 2;
    } else {
      const int16_t d = int16_t(table[p] | (table[p + 1] << 8));
      for (uint8_t k = 0; k < b && out.size() < frames; ++k) out.push_back(v = uint16_t(v + d));
      p += 3;
    }
  }
  return out;
}

TEST(PackCurve, SetRowsBecomeStepsAndTheLoopIsCorrected) {
  CurveTable table("vib");
  auto p = pack_curve(curve_lane({CurveRamp{10, 2}, CurveSet{50}}, 0), table, false, std::nullopt);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(table.to_bytes(), (B{0x02, 0x0A, 0x00, 0x01, 0x1E, 0x00, 0x02, 0x0A, 0x00, 0x01, 0xEC,
                                 0xFF, 0x7F, 0x07}));
  EXPECT_EQ(p->base, 1u);
  EXPECT_EQ(p->source_rows, (std::vector<std::optional<uint16_t>>{0, 1, 0, 1}));
  EXPECT_EQ(p->end, 12u);
  EXPECT_EQ(p->size, 14u);
  EXPECT_EQ(play_rows(table.to_bytes(), p->entry, 9),
            (std::vector<uint16_t>{10, 20, 50, 60, 70, 50, 60, 70, 50}));
}

TEST(PackCurve, NoCorrectionEntryRowsAndRefusals) {
  CurveTable table("vib");
  // The loop holds no Set: nothing is added.
  auto a = pack_curve(curve_lane({CurveRamp{5, 3}, CurveRamp{-5, 3}}, 0), table, false, 7);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->row_starts.size(), 2u);
  EXPECT_EQ(a->entry, a->base + 3);  // entry row 7 of two rows: row 1
  // The Set is reached with the same value every pass: nothing is added either.
  auto b = pack_curve(curve_lane({CurveRamp{5, 2}, CurveRamp{-5, 2}, CurveSet{0}}, 0), table,
                      false, std::nullopt);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->source_rows.size(), 3u);
  auto none = pack_curve(curve_lane({}, 0), table, false, std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "vibrato lane has no curve rows");
  auto past = pack_curve(curve_lane({CurveRamp{1, 1}}, 3), table, false, std::nullopt);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error(), "curve repeat row 3 past its 1 rows");
  // Flat loops end with $ff while the hold flag is on.
  CurveTable t2("vib");
  auto held = pack_curve(curve_lane({CurveRamp{3, 2}, CurveRamp{0, 9}}, 1), t2, true, std::nullopt);
  ASSERT_TRUE(held);
  EXPECT_EQ(t2.to_bytes().back(), 0xFF);
  EXPECT_EQ(curve_rows(curve_lane({CurveSet{7}, CurveRamp{-2, 4}}, 0)),
            (std::vector<pack3::CurveTriple>{{false, 7, 1}, {true, -2, 4}}));
}

TEST(BuildCurves, CurveProgramsWithHeadsFoldsAndCarries) {
  std::vector<std::string> notes;
  CurveTable filt("filt");
  auto a = build_curves(curve_lane({CurveSet{0x123}, CurveRamp{0x100, 2}}, 1), 0x40, 0, filt,
                        nullptr, true, CutoffSeed::Head, notes, false, false);
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(filt.to_bytes(), (B{0x00, 0x40, 0x00, 0x12, 0x01, 0x30, 0x01, 0x01, 0x00, 0x01, 0x7F,
                                0x05}))
      << "the jump lands on the carry row (position 4, pointer 5)";
  EXPECT_EQ(a->runs, (std::vector<std::pair<std::size_t, uint32_t>>{{0, 1}, {2, 1}, {4, 1}, {7, 1}}));

  CurveTable fine("filt");
  auto b = build_curves(curve_lane({CurveRamp{0x80, 3}}, 0), 0x40, 0, fine, nullptr, true,
                        CutoffSeed::Fold, notes, true, false);
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(fine.to_bytes(), (B{0x00, 0x40, 0x80, 0x02, 0x80, 0x00, 0x01, 0x80, 0x00, 0x7F, 0x04}))
      << "position 3 after the head, pointer 4";
  EXPECT_EQ(b->row_starts, (std::vector<std::size_t>{0, 6}));
  EXPECT_EQ(b->source_rows, (std::vector<std::optional<uint16_t>>{0, 0}));

  CurveTable hold("filt");
  auto c = build_curves(curve_lane({CurveSet{0x800}}, 0), 0x40, 0, hold, nullptr, true,
                        CutoffSeed::Hold, notes, false, false);
  ASSERT_TRUE(c);
  EXPECT_EQ(hold.to_bytes(), (B{0x01, 0x00, 0x00, 0x00, 0x80, 0xFF}));
  CurveTable fold_set("filt");
  ASSERT_TRUE(build_curves(curve_lane({CurveSet{0x800}}, 0), 0x40, 0, fold_set, nullptr, true,
                           CutoffSeed::Fold, notes, false, false));
  EXPECT_EQ(fold_set.to_bytes(), (B{0x00, 0x80, 0xFF}));
}

TEST(BuildCurves, AOneFrameFoldCarriesItsLowByteOnceAndTheLapReplaysItsFirstFramesPlain) {
  // From $1e00: -175 for a frame, then -325 a frame for three, looping on the first row.
  std::vector<std::string> notes;
  CurveTable filt("filt");
  auto r = build_curves(curve_lane({CurveRamp{-175, 1}, CurveRamp{-325, 3}}, 0), 0x1e, 0, filt, nullptr,
                        false, CutoffSeed::Fold, notes, false, false);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(filt.to_bytes(), (B{0x00, 0x1D,        // the fold: $1d, its low byte $51 kept
                                0x01, 0x0C, 0xFF,  // -325 + $51 once
                                0x02, 0xBB, 0xFE,  // the loop enters here
                                0x01, 0x51, 0xFF,  // the lap's first two frames, plain
                                0x01, 0xBB, 0xFE, 0x7F, 0x06}));
  EXPECT_EQ(r->row_starts, (std::vector<std::size_t>{0, 2, 8, 11}));
  EXPECT_EQ(r->source_rows, (std::vector<std::optional<uint16_t>>{0, 1, 0, 1}));
  std::vector<uint16_t> want{0x1d00};  // the set row's frame; then the rows' own sums
  uint16_t v = 0x1e00 - 175;
  for (int lap = 0; want.size() < 14; ++lap) {
    if (lap > 0) want.push_back(v = uint16_t(v - 175));
    for (int k = 0; k < 3; ++k) want.push_back(v = uint16_t(v - 325));
  }
  EXPECT_EQ(play_rows(filt.to_bytes(), r->entry, want.size()), want);
}

TEST(BuildCurves, ControlRowsAtChangesAndAtTheLoop) {
  std::vector<std::string> notes;
  CurveTable filt("filt");
  Lane l = curve_lane({CurveSet{0x100}, CurveSet{0x200}, CurveSet{0x300}, CurveRamp{0x10, 2}}, 2);
  l.ctl = {0x51, 0x51, 0x51, 0x62};
  auto r = build_curves(l, 0, 3, filt, nullptr, false, CutoffSeed::NoHead, notes, false, false);
  ASSERT_TRUE(r) << r.error();
  const B want = {0x88, 0x53, 0x00, 0x10,   // row 0: control, set
                  0x00, 0x20,               // row 1
                  0x88, 0x53, 0x00, 0x30,   // row 2, the loop row: control again
                  0x90, 0x63, 0x02, 0x10, 0x00,  // row 3: its control changes
                  0x7F, 0x07};
  EXPECT_EQ(filt.to_bytes(), want);
}

TEST(BuildCurves, TablePrograms) {
  std::vector<std::string> notes;
  CurveTable filt("filt");
  Lane t;
  t.data = {0x20, 0x30, 0x40, 0x50};
  t.len = 4, t.start = 0, t.end = 3, t.repeat = 3;
  auto r = build_curves(t, 0, 0, filt, nullptr, false, CutoffSeed::NoHead, notes, false, false);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(filt.to_bytes(), (B{0x00, 0x20, 0x03, 0x00, 0x10, 0xFF}));
  EXPECT_EQ(notes.back(), "cutoff TABLE lane packed as 6 bytes");
  EXPECT_EQ(r->frame_runs, (std::vector<FrameRun>{{0, 0, 1}, {2, 1, 3}}));
  EXPECT_TRUE(r->row_starts.empty());

  // A run of equal steps past 126 frames takes two Ramp rows.
  std::vector<uint8_t> values(200);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = uint8_t(i);
  const std::vector<std::pair<bool, uint8_t>> controls(values.size(), {false, 0});
  auto long_run = frames_to_rows(values, controls, std::nullopt, true, 0, false);
  ASSERT_TRUE(long_run);
  EXPECT_EQ(long_run->bytes, (B{0x00, 0x00, 126, 0x00, 0x01, 73, 0x00, 0x01, 0xFF}));
  auto no_loop = frames_to_rows(values, controls, std::nullopt, false, 0, false);
  ASSERT_FALSE(no_loop);
  EXPECT_EQ(no_loop.error(), "a loop entry on an unparked table");

  Lane empty;
  auto e = build_curves(empty, 0, 0, filt, nullptr, false, CutoffSeed::NoHead, notes, false, false);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), "cutoff lane is empty");
  Lane bad = t;
  bad.end = 7, bad.repeat = 9;
  auto w = build_curves(bad, 0, 0, filt, nullptr, false, CutoffSeed::NoHead, notes, false, false);
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error(), "cutoff table lane window 0..7 repeat 9 outside 4 rows");
  auto past = build_curves(curve_lane({CurveSet{1}}, 1), 0, 0, filt, nullptr, false,
                           CutoffSeed::NoHead, notes, false, false);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error(), "cutoff curve repeat row 1 past its 1 rows");
}

TEST(BuildCurves, SecondPageAndTheStopSwitch) {
  std::vector<std::string> notes;
  CurveTable first("filt"), second("filt2");
  first.push(B(250, 0x01), std::nullopt);
  auto r = build_curves(curve_lane({CurveSet{0x100}, CurveRamp{0x10, 9}}, 0), 0, 0, first,
                        &second, false, CutoffSeed::NoHead, notes, false, false);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->second_page);
  EXPECT_EQ(r->base, 1u);
  // With the switch on a flat loop drops its zero ramps.
  CurveTable a("filt"), b("filt");
  const Lane flat = curve_lane({CurveSet{0x100}, CurveRamp{0, 50}}, 1);
  ASSERT_TRUE(build_curves(flat, 0, 0, a, nullptr, true, CutoffSeed::NoHead, notes, false, false));
  ASSERT_TRUE(build_curves(flat, 0, 0, b, nullptr, true, CutoffSeed::NoHead, notes, false, true));
  EXPECT_EQ(a.to_bytes(), (B{0x00, 0x10, 50, 0x00, 0x00, 0xFF}));
  EXPECT_EQ(b.to_bytes(), (B{0x00, 0x10, 0xFF}));
}

}  // namespace
