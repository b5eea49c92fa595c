// The curve editor's pure rules: value and slope texts, the fitted value window, the row strip's
// blocks, the cells and their walk, what a typed cell means, and the menu's entries.
#include "views/curve/curve_editor.h"

#include <gtest/gtest.h>

namespace curve {
namespace {

const CurveRange kPulse = CurveRange::for_slot(2), kFilter = CurveRange::for_slot(3), kVibrato = CurveRange::for_slot(4);

// The range must be set before the trace, which is computed from it, and derive runs last on the
// filled curve.
CurveData curve_of(uint8_t slot, std::vector<CurveRow> rows, std::size_t loop, int64_t start = 0) {
  CurveData c;
  c.slot = slot;
  c.rows = std::move(rows);
  c.loop = loop;
  c.range = CurveRange::for_slot(slot);
  c.start = start;
  c.trace = song::curve_trace(c.rows, c.range, start);
  derive(c);
  return c;
}

TEST(CurveTexts, ValuesAndSlopesReadAsTheTableShowsThem) {
  struct Case {
    CurveRange range;
    int64_t v;
    const char* text;
  };
  // The second filter case lies between two shown numbers: 65535 / 32 is 2047.97, and the text
  // drops the fraction.
  for (const Case& k : std::vector<Case>{{kPulse, 0x80, "$080"}, {kPulse, 4095, "$fff"}, {kFilter, 0x7FF * 32, "$7ff"},
                                         {kFilter, 65535, "$7ff"}, {kVibrato, 12, "+12"}, {kVibrato, -5, "-5"}, {kVibrato, 0, "+0"}})
    EXPECT_EQ(value_text(k.range, k.v), k.text) << k.v;
  EXPECT_EQ(slope_text(kFilter, 8), "+0.25/frame");
  EXPECT_EQ(slope_text(kFilter, 16), "+0.5/frame");
  EXPECT_EQ(slope_text(kFilter, 64), "+2/frame");
  EXPECT_EQ(slope_text(kPulse, -120), "-120/frame");
  // -683 / 32 is exactly -21.34375, so all five decimals are needed and none is trimmed.
  EXPECT_EQ(slope_number(kFilter, -683, 5), "-21.34375") << "the typed field's exact slope";
}

TEST(CurveTexts, TheFitFramesFlatCurvesOnTheMinimumSpan) {
  // All 2000 on the pulse scale: 63 values centred on them, widened by 6 points' worth.
  const auto [lo, hi] = value_range({2000, 2000, 2000}, kPulse, 200);
  // The half span 63 / 2 truncates to 31, giving 1969, and the margin is 63 * 6 / 200 = 1.89
  // rounded up to 2.
  EXPECT_EQ(lo, 1969 - 2);
  EXPECT_EQ(hi, 2032 + 2);
  const auto [vlo, vhi] = value_range({10, 40}, kVibrato, 200);
  // Zero is brought into the window first, then the margin pushes the low end below it.
  EXPECT_LT(vlo, 0) << "a signed curve always shows 0";
  EXPECT_GE(vhi, 40);
  const auto [flo, fhi] = value_range({0, 65535}, kFilter, 200);
  EXPECT_EQ(flo, 0);
  // The margin would be 1967 on either side, but both ends already touch the scale.
  EXPECT_EQ(fhi, 65535) << "clamped to the scale";
}

TEST(CurveTexts, RowBlocksKeep22PointsAndShareTheRestByFrames) {
  // Five blocks of 22 points need 110, more than the 100 there are, so no width is shared and only
  // the last edge is cut.
  const std::vector<CurveRow> five(5, CurveRamp{1, 10});
  const std::vector<float> xs = row_block_positions(five, 0, 100);
  ASSERT_EQ(xs.size(), 6u);
  EXPECT_FLOAT_EQ(xs[1], 22);
  EXPECT_FLOAT_EQ(xs[4], 88);
  EXPECT_FLOAT_EQ(xs[5], 100) << "cut to the strip's right edge";
  // After 2 * 22 points, 100 of the 144 remain. The jump counts as one frame of four and gets 25,
  // the ramp gets 75.
  const std::vector<float> two = row_block_positions({CurveSet{0}, CurveRamp{1, 3}}, 0, 144);
  EXPECT_FLOAT_EQ(two[1], 22 + 25);
  EXPECT_FLOAT_EQ(two[2], 144);
}

TEST(CurveTexts, CellsAndTheirWalk) {
  // A jump, a ramp of slope 5 over 10 frames, the hold that is the loop row.
  const std::vector<CurveRow> rows{CurveSet{0}, CurveRamp{5, 10}, CurveRamp{0, 1}};
  EXPECT_EQ(row_cells(rows, 2, 0), (std::vector<uint8_t>{2}));
  EXPECT_EQ(row_cells(rows, 2, 1), (std::vector<uint8_t>{2, 3, 4}));
  EXPECT_TRUE(row_cells(rows, 2, 2).empty()) << "the hold mark";
  // With the loop on row 1 the flat last row is an ordinary ramp, so it has cells again, though no
  // landing value.
  EXPECT_EQ(row_cells(rows, 1, 2), (std::vector<uint8_t>{2, 3})) << "a hold that is not the loop row";
  // A sideways step leaves the jump's only cell and enters the next row at its slope.
  EXPECT_EQ(cell_step(rows, 2, {0, 2}, 0, 1), (Cell{1, 2}));
  EXPECT_EQ(cell_step(rows, 2, {1, 4}, 0, -1), (Cell{1, 3}));
  // The hold in row 2 has no cells, so the ramp's landing value is the end of the list.
  EXPECT_FALSE(cell_step(rows, 2, {1, 4}, 0, 1)) << "the walk stops at the last cell";
  EXPECT_FALSE(cell_step(rows, 2, {0, 2}, 0, -1));
  EXPECT_FALSE(cell_step(rows, 2, {0, 2}, -1, 0)) << "Up from the first row";
  EXPECT_EQ(cell_step(rows, 2, {1, 4}, -1, 0), (Cell{0, 2})) << "Up from lands-on into a jump: its value";
  const std::vector<CurveRow> hold_then_ramp{CurveSet{0}, CurveRamp{0, 4}, CurveRamp{3, 6}, CurveRamp{0, 1}};
  EXPECT_EQ(cell_step(hold_then_ramp, 3, {1, 3}, 1, 0), (Cell{2, 3})) << "Down from a hold's over: the ramp's over";
  // Row 1 is a ramp followed by another ramp, so its dot is the landing at row 2. In the next
  // check a jump follows, and the dot is the line's end.
  EXPECT_EQ(row_dot(rows, 1), (DotRef{2, DotKind::Landing}));
  EXPECT_EQ(row_dot({CurveRamp{1, 4}, CurveSet{9}}, 0), (DotRef{1, DotKind::LineEnd}));
}

TEST(CurveTexts, TypedNumbersReadByTheirCell) {
  // The ramp's slope of 64 is 2 shown units a frame. Its 10 frames are the factor in the slope
  // checks and the length subtracted in the frame checks.
  const CurveData filt = curve_of(3, {CurveSet{0x100}, CurveRamp{64, 10}, CurveRamp{0, 1}}, 2);
  const int64_t before = filt.trace.row_start_values[1];
  EXPECT_EQ(typed_change(filt, 1, 2, "0.25", before, 0).amount, before + 8 * 10) << "0.25 a frame is a slope of 8";
  // 0.3 * 32 is 9.6, which rounds to 10, so the landing moves to before + 100.
  EXPECT_EQ(typed_change(filt, 1, 2, "0.3", before, 0).amount, before + 10 * 10) << "9.6 to the nearest unit";
  // The amount is a frame, not a length: the dot at 40 goes back by nine frames to 31.
  EXPECT_EQ(typed_change(filt, 1, 3, "0", before, 40).amount, 40 + 1 - 10) << "0 frames is 1";
  EXPECT_EQ(typed_change(filt, 1, 3, "999", before, 40).amount, 40 + 250 - 10);
  EXPECT_EQ(typed_change(filt, 1, 4, "7FF", before, 0).amount, 0x7FF * 32);
  EXPECT_EQ(typed_change(filt, 1, 3, "10", before, 40).kind, TypedChange::None) << "as it is";
  EXPECT_EQ(typed_change(filt, 1, 3, "1x", before, 40).kind, TypedChange::None) << "unreadable";
  const CurveData pulse = curve_of(2, {CurveSet{0x400}, CurveRamp{1, 4}}, 1);
  // Every leading $ is dropped, outer spaces are trimmed and the hex digits may be in either case.
  for (const char* t : {"fff", "$fff", "$$fff", " FFF "}) {
    const TypedChange c = typed_change(pulse, 0, 2, t, 0, 0);
    EXPECT_EQ(c.kind, TypedChange::ToValue) << t;
    EXPECT_EQ(c.amount, 4095) << t;
  }
  EXPECT_EQ(typed_change(pulse, 0, 2, "400", 0, 0).kind, TypedChange::None) << "the value it has";
  // Numbers past 64 bits, or carried past them by the unit, and a second sign are out of range.
  const CurveData vib = curve_of(4, {CurveSet{0}, CurveRamp{1, 4}}, 1);
  const CurveData filt_set = curve_of(3, {CurveSet{0x100}, CurveRamp{1, 4}}, 1);
  // Holds a pointer, so listing the cases does not copy whole curves. Both curves outlive the
  // loop.
  struct Typed {
    const CurveData* curve;
    const char* text;
  };
  // These fail in different ways: a second sign, a magnitude past 64 bits, or a number that fits
  // until it is multiplied by 32. $400000000000000 is the first positive one to fail that way.
  for (const Typed& c : {Typed{&vib, "--9223372036854775808"}, Typed{&vib, "-9223372036854775809"},
                         Typed{&vib, "+-5"}, Typed{&vib, "-+5"}, Typed{&filt_set, "$7FFFFFFFFFFFFFFF"},
                         Typed{&filt_set, "-7FFFFFFFFFFFFFFF"}, Typed{&filt_set, "$400000000000000"},
                         Typed{&filt_set, "--1"}})
    EXPECT_EQ(typed_change(*c.curve, 0, 2, c.text, 0, 0).kind, TypedChange::None) << c.text;
  // The largest numbers that stay within 64 bits are held to the range.
  EXPECT_EQ(typed_change(vib, 0, 2, "-9223372036854775807", 0, 0).amount, kVibrato.lowest());
  // Times 32 this is 0x7FFFFFFFFFFFFFE0, which still fits, so it is clamped to the range instead
  // of refused.
  EXPECT_EQ(typed_change(filt_set, 0, 2, "$3FFFFFFFFFFFFFF", 0, 0).amount, kFilter.highest());
  // The same letter is kept or dropped by the cell: "a" is a hex digit for the pulse but not part
  // of a signed decimal in the next check.
  EXPECT_EQ(keep_typed(kPulse, false, false, "-$1aZ"), "$1a");
  EXPECT_EQ(keep_typed(kVibrato, false, false, "-1a2"), "-12");
  EXPECT_EQ(keep_typed(kFilter, true, false, "+0.2x5"), "+0.25");
  EXPECT_EQ(cell_text(filt, 1, 2), "+2");
  // The stored 0x100 is shifted left by 4 to 4096, and 4096 / 32 is $080.
  EXPECT_EQ(cell_text(filt, 0, 2), "$080");
}

// Folds the enabled flag into the text, so one comparison checks labels, order and dimming
// together.
std::vector<std::string> labels(const std::vector<MenuEntry>& es) {
  std::vector<std::string> out;
  for (const MenuEntry& e : es) out.push_back(e.label + (e.enabled ? "" : " (dimmed)"));
  return out;
}

// For a dot the index is a row; the line requests below use the same field for a frame.
MenuRequest dot_request(std::size_t row, DotKind kind = DotKind::Landing) {
  MenuRequest q;
  q.index = int64_t(row), q.kind = kind;
  return q;
}

TEST(CurveMenu, EntriesFollowWhatTheDotAllows) {
  // A jump to $400, a ramp up 16 frames, the hold at the end.
  const CurveData c = curve_of(2, {CurveSet{0x400}, CurveRamp{32, 16}, CurveRamp{0, 1}}, 2);
  // The loop row starts where the ramp lands: $400 + 32 * 16 = $600.
  EXPECT_EQ(labels(menu_entries(dot_request(0), c)),
            (std::vector<std::string>{"Loop from here", "Set to the loop's value ($600)", "Hold from here"}))
      << "the first dot starts on a jump: no Start with a jump, no Make it a ramp";
  EXPECT_EQ(labels(menu_entries(dot_request(2), c)), (std::vector<std::string>{"Make it a jump"}))
      << "the hold's start: no Loop (its own dot), no Hold, no Remove";
  MenuRequest line;
  // Frame 8 is halfway along the 16-frame ramp, away from every dot, so both ways of adding are
  // offered.
  line.on_line = true, line.index = 8, line.value = 0x555;
  EXPECT_EQ(labels(menu_entries(line, c)), (std::vector<std::string>{"Add a dot", "Add a jump to $555"}));
  line.index = 0;
  EXPECT_EQ(labels(menu_entries(line, c)), (std::vector<std::string>{"Add a jump to $555"})) << "on the jump's own frame";
  // A curve starting on a ramp offers the start jump; a jump in the middle can become a ramp.
  const CurveData r = curve_of(2, {CurveRamp{10, 8}, CurveSet{0x300}, CurveRamp{-4, 8}}, 2);
  EXPECT_EQ(labels(menu_entries(dot_request(0), r)).front(), "Start with a jump");
  const std::vector<std::string> mid = labels(menu_entries(dot_request(1), r));
  EXPECT_EQ(mid.front(), "Make it a ramp");
  EXPECT_NE(std::find(mid.begin(), mid.end(), "Remove"), mid.end());
  // Same row as above but the other dot: the end of the line coming in does not get the jump's
  // entry.
  EXPECT_TRUE(menu_entries(dot_request(1, DotKind::LineEnd), r).front().label != "Make it a ramp")
      << "the line's end before a jump is no jump";
  // A filter drop of more than 32767 followed by another jump cannot slide.
  const CurveData big = curve_of(3, {CurveSet{0xFFF}, CurveSet{0x000}, CurveSet{0x100}}, 2);
  const std::vector<MenuEntry> drop = menu_entries(dot_request(1), big);
  // An ASSERT ends the test here, because front() on an empty vector is undefined.
  ASSERT_FALSE(drop.empty());
  EXPECT_EQ(drop.front().label, "Make it a ramp");
  EXPECT_FALSE(drop.front().enabled);
  // rfind with position 0 can match only at the start, so this checks the beginning of the hover
  // text and leaves the rest free.
  EXPECT_EQ(drop.front().hover.rfind("A drop this big takes two frames to slide", 0), 0u);
  // Looping back to the start from another value dims the start's jump.
  const CurveData lap = curve_of(2, {CurveRamp{10, 8}, CurveSet{0x300}, CurveRamp{-4, 8}}, 0);
  EXPECT_EQ(labels(menu_entries(dot_request(0), lap)).front(), "Start with a jump (dimmed)");
}

}  // namespace
}  // namespace curve
