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

}  // namespace
}  // namespace app
