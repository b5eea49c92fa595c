/*
 * Checks the number texts of the type-in box, the drag and angle arithmetic of knobs and sliders,
 * and the rules by which the range knob picks a target and takes typed values. The tests call free
 * functions with plain numbers and set up no window or frame. Formatting and parsing run over
 * tables that print the case's text on failure.
 */
#include "deckwork/controls/number_text.h"

#include "deckwork/controls/knob.h"
#include "deckwork/controls/range_knob.h"
#include "deckwork/controls/slider.h"

#include <gtest/gtest.h>

#include <cmath>

namespace deckwork {
namespace {

TypeInFormat fmt(float min, float max, std::optional<float> step = {}, bool hex = false,
                 std::string unit = "") {
  // The braces fill TypeInFormat by position, so this order has to follow its fields: step, unit,
  // min, max, hex.
  return TypeInFormat{step, std::move(unit), min, max, hex};
}

// The hex cases cover padding to the width of the upper bound and -1 printed as its 64-bit
// pattern. The decimal ones cover the three precisions, a whole step against a step of 0.5, and
// both tie rules: a whole step rounds 2.5 to 3, fixed text rounds it to 2.
TEST(NumberText, FormatAndHint) {
  struct Case { TypeInFormat f; float v; const char* text; };
  const Case cases[] = {
      {fmt(0, 255, 1, true), 10, "0A"},   {fmt(0, 255, 1, true), 255, "FF"},
      {fmt(0, 15, 1, true), 7, "7"},      {fmt(0, 4095, 1, true), 1, "001"},
      {fmt(0, 15, 1, true), -1, "FFFFFFFFFFFFFFFF"},
      {fmt(-10, 10, 1), 2.5f, "3"},        {fmt(-10, 10, 1), -2.5f, "-3"},
      {fmt(0, 1, 0.5f), 0.5f, "0.50"},     {fmt(0, 1), 0.5f, "0.50"},
      {fmt(0, 64), 12.5f, "12.5"},         {fmt(0, 1000), 437.6f, "438"},
      {fmt(0, 100), 0.5f, "0"},            {fmt(0, 1000), 0.5f, "0"},  // tie to even
      {fmt(0, 1000), 2.5f, "2"},           {fmt(-1, 1), -0.001f, "-0.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(type_in::format_value(c.f, c.v), c.text) << c.text;
  EXPECT_EQ(type_in::range_hint(fmt(0, 255, 1, true)), "00-FF");
  EXPECT_EQ(type_in::range_hint(fmt(0, 15, 1, true)), "0-F");
  // A lower bound below 0 brings in "to" instead of the dash; a unit follows after a space.
  EXPECT_EQ(type_in::range_hint(fmt(-12, 12, 1, false, "st")), "-12 to 12 st");
  EXPECT_EQ(type_in::range_hint(fmt(0, 12, 1)), "0-12");
  EXPECT_EQ(type_in::range_hint(fmt(-100, 100, 1, false, "cents")), "-100 to 100 cents");
}

TEST(NumberText, AllowedCharacters) {
  const TypeInFormat hex = fmt(0, 255, 1, true), dec = fmt(0, 255);
  for (char32_t c : {U'$', U'0', U'9', U'a', U'f', U'A', U'F'}) EXPECT_TRUE(type_in::allowed_char(hex, c));
  // The filter is narrower than the parser: it drops '-' in hex and 'e' in decimals, while
  // parse_value reads "-5" and "1e1".
  for (char32_t c : {U'g', U'-', U'+', U'.', U' ', U'x'}) EXPECT_FALSE(type_in::allowed_char(hex, c));
  for (char32_t c : {U'0', U'9', U'+', U'-', U'.'}) EXPECT_TRUE(type_in::allowed_char(dec, c));
  for (char32_t c : {U'a', U'e', U',', U' ', U'$', U'\u00e9'}) EXPECT_FALSE(type_in::allowed_char(dec, c));
}

// Numbers outside the range are clamped, as 2 in 0 to 1 gives 1, while malformed text gives none.
// 10 with step 3 gives 9, because 3.33 steps round to 3. 8000000000000000 is 2^63, one past the
// largest positive value read.
TEST(NumberText, Parse) {
  struct Case { TypeInFormat f; const char* text; std::optional<float> want; };
  const Case cases[] = {
      {fmt(0, 1), " 0.5 ", 0.5f},        {fmt(0, 1), "2", 1.0f},
      {fmt(0, 1), "-", std::nullopt},     {fmt(0, 1), ".", std::nullopt},
      {fmt(0, 1), "1.2.3", std::nullopt}, {fmt(0, 1), "", std::nullopt},
      {fmt(0, 1), "inf", std::nullopt},   {fmt(0, 1), "nan", std::nullopt},
      {fmt(0, 1), "0x1p-1", std::nullopt}, {fmt(0, 100), "1e1", 10.0f},
      {fmt(0, 10, 0.5f), "3.3", 3.5f},    {fmt(1, 9, 2), "4", 5.0f},
      {fmt(0, 10, 4), "10", 10.0f},       {fmt(0, 10, 3), "10", 9.0f},
      {fmt(0, 255, 1, true), "$1f", 31.0f}, {fmt(0, 255, 1, true), "1F", 31.0f},
      {fmt(0, 255, 1, true), "$", std::nullopt}, {fmt(0, 255, 1, true), "$$1", std::nullopt},
      {fmt(0, 255, 1, true), "0x10", std::nullopt},
      {fmt(0, 255, 1, true), "-5", 0.0f},
      {fmt(0, 255, 1, true), "FFFFFFFFFFFFFFFFF", std::nullopt},  // past 64 bits
      {fmt(0, 255, 1, true), "8000000000000000", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(type_in::parse_value(c.f, c.text), c.want) << c.text;
}

// drag_value returns a pair: the unsnapped value first, which a caller carries into the next
// frame, and the written value second.
TEST(KnobMaths, ValueTextAnglesAndDrags) {
  EXPECT_EQ(knob::value_text(5, 255, "", 1, true), "05");
  EXPECT_EQ(knob::value_text(300, 255, "", 1, true), "12C");
  EXPECT_EQ(knob::value_text(-1, 255, "", 1, true), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(knob::value_text(7.6f, 15, "", 1, false), "8");
  EXPECT_EQ(knob::value_text(0.5f, 1, "", {}, false), "0.50");
  EXPECT_EQ(knob::value_text(20, 50, "ms", {}, false), "20.0 ms");
  EXPECT_EQ(knob::value_text(20, 255, "", {}, false), "20");
  // NaN shows as such in fixed point but becomes 0 with a step of 1.
  EXPECT_EQ(knob::value_text(std::nanf(""), 1, "", {}, false), "nan");
  EXPECT_EQ(knob::value_text(std::nanf(""), 1, "", 1, false), "0");
  EXPECT_FLOAT_EQ(knob::angle_of(0, 0, 15), -135);
  // Halfway through the range is 270 * 0.5 - 135 = 0, straight up.
  EXPECT_FLOAT_EQ(knob::angle_of(7.5f, 0, 15), 0);
  EXPECT_FLOAT_EQ(knob::angle_of(99, 0, 15), 135);
  EXPECT_EQ(knob::arc_segments(-135, 135), 39);
  EXPECT_EQ(knob::arc_segments(-135, -134), 2);
  // Step 1, range 0..15: 100 points up from 0 is 7.5 unsnapped, written 8.
  auto [cont, out] = knob::drag_value(0, -100, false, 0, 15, 1.0f);
  EXPECT_FLOAT_EQ(cont, 7.5f);
  EXPECT_FLOAT_EQ(out, 8);
  EXPECT_FLOAT_EQ(knob::drag_value(0, -100, true, 0, 15, {}).first, 2.5f);  // 600 with Shift
  // 1000 points would add 75 to 14; the unsnapped value itself stops at 15.
  EXPECT_FLOAT_EQ(knob::drag_value(14, -1000, false, 0, 15, 1.0f).first, 15);
  EXPECT_FLOAT_EQ(knob::drag_value(5, -10, false, 5, 5, 1.0f).second, 5);  // min = max
  EXPECT_TRUE(std::isnan(knob::drag_value(std::nanf(""), -10, false, 0, 15, {}).first));
  // Crossed bounds clamp without undefined behaviour: the upper bound wins.
  EXPECT_FLOAT_EQ(knob::drag_value(5, 0, false, 10, 0, {}).first, 0);
  // Slider: 40 points right on a 200-point track over -100..100 adds 40; with Shift 13.
  EXPECT_FLOAT_EQ(slider::drag_value(0, 40, false, 200, -100, 100, 1.0f).second, 40);
  // Shift triples the travel: 40 / 600 of a span of 200 is 13.33, written as 13.
  EXPECT_FLOAT_EQ(slider::drag_value(0, 40, true, 200, -100, 100, 1.0f).second, 13);
  EXPECT_NEAR(slider::drag_value(0, 40, true, 200, -100, 100, 1.0f).first, 13.333f, 1e-3);
  EXPECT_FLOAT_EQ(slider::drag_value(0, 40, false, 0.2f, 0, 1, {}).first, 1);  // track as 1 point
}

TEST(RangeKnobRules, TargetsAndTypedValues) {
  const ImVec2 c(100, 100);
  const float r = 20, span = 255;
  using T = RangeKnobTarget;
  EXPECT_EQ(range_knob::target_for(std::nullopt, c, r, 0, 255, 0, span), T::Start);
  EXPECT_EQ(range_knob::target_for(ImVec2(100, 78), c, r, 0, 255, 0, span), T::Start);  // r + 2
  EXPECT_EQ(range_knob::target_for(ImVec2(100, 70), c, r, 128, 128, 0, span), T::Undecided);
  // min at -135 (bottom left), max at +135 (bottom right): the ring at the right picks max.
  EXPECT_EQ(range_knob::target_for(ImVec2(125, 100), c, r, 0, 255, 0, span), T::Max);
  // Mirrored: the press lies at -90 degrees, 45 from min and 225 from max.
  EXPECT_EQ(range_knob::target_for(ImVec2(75, 100), c, r, 0, 255, 0, span), T::Min);
  // At 0 degrees both handles are 135 away, and the tie goes to min.
  EXPECT_EQ(range_knob::target_for(ImVec2(100, 70), c, r, 0, 255, 0, span), T::Min);  // midway
  struct Case { std::vector<std::optional<float>> typed; float min, max; };
  const Case cases[] = {
      {{std::nullopt, 144.0f, std::nullopt}, 144, 144},  // only the lower one, above the upper
      {{std::nullopt, 144.0f, 128.0f}, 128, 144},        // both typed: swapped
      {{std::nullopt, std::nullopt, 10.0f}, 10, 10},     // only the upper one, below the lower
      {{std::nullopt, std::nullopt, std::nullopt}, 20, 128},
  };
  // The three values are reset for each case, because apply_typed writes through its references.
  for (const Case& k : cases) {
    float start = 5, min = 20, max = 128;
    range_knob::apply_typed(k.typed, start, min, max);
    EXPECT_EQ(start, 5);
    EXPECT_EQ(min, k.min);
    EXPECT_EQ(max, k.max);
  }
  float start = 5, min = 20, max = 128;
  range_knob::apply_typed({300.0f, std::nullopt, std::nullopt}, start, min, max);
  EXPECT_EQ(start, 300);  // the start value may leave the range
}

}  // namespace
}  // namespace deckwork
