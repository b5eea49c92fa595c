// The speed table rows' count of the glides and FX. commands that use an entry.
#include "views/instrument/speed_rows.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(SpeedUsesText, GlidesThenCommandsOrUnused) {
  struct Case {
    uint32_t glides, commands;
    const char* text;
  };
  const Case cases[] = {{2, 1, "2g 1c"}, {0, 3, "3c"}, {4, 0, "4g"}, {0, 0, "unused"}, {1, 12, "1g 12c"}};
  for (const Case& c : cases) EXPECT_EQ(speed_uses_text(c.glides, c.commands), c.text) << c.glides << ", " << c.commands;
}

TEST(TypedSpeedByte, HexWhileHexDataIsOnDecimalOtherwise) {
  struct Case {
    const char* text;
    bool hex;
    std::optional<uint8_t> byte;
  };
  const Case cases[] = {
      {"80", true, 0x80},   {"$80", true, 0x80}, {" a0 ", true, 0xA0}, {"FF", true, 0xFF}, {"100", true, 255},
      {"+1", true, 1},      {"", true, {}},      {"$", true, {}},      {"g", true, {}},    {"80", false, 80},
      {"255", false, 255},  {"256", false, 255}, {"99999999999", false, 255},             {"a0", false, {}},
      {"-3", false, {}},    {"+7", false, 7},    {"$80", false, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(typed_speed_byte(c.text, c.hex), c.byte) << c.text << (c.hex ? " hex" : " decimal");
}

}  // namespace
}  // namespace app
