// The texts of the clip editor's signed number fields.
#include "views/clip/clip_parts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace clip {
namespace {

TEST(SignedValueText, TheSignAlwaysShowsInDecimalAndInHex) {
  struct Case {
    double value;
    bool hex;
    const char* text;
  };
  // Hex is a sign and at least two digits of the magnitude, so -128 reads -80, not a two's
  // complement byte. In decimal NaN reads as zero, and 1e12 is held to the largest int32_t.
  for (const Case& c : {Case{5, true, "+05"}, Case{-12, true, "-0C"}, Case{0, true, "+00"}, Case{300, true, "+12C"},
                        Case{-128, true, "-80"}, Case{127, true, "+7F"}, Case{5, false, "+5"}, Case{-12, false, "-12"},
                        Case{0, false, "+0"}, Case{NAN, false, "+0"}, Case{1e12, false, "+2147483647"}})
    EXPECT_EQ(signed_value_text(c.value, c.hex), c.text) << c.value << (c.hex ? " hex" : "");
}

}  // namespace
}  // namespace clip
