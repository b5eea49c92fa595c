// The sentence that says what plays an arpeggio, for each mix of instruments and ARP commands.
#include "views/instrument/played_by.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(PlayedByText, InstrumentsFirstAndTheCountsAsTheyStand) {
  struct Case {
    uint64_t instruments, commands;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, "Nothing in the song plays it yet."},
      {3, 0, "Played by 3 instrument(s)."},
      {1, 0, "Played by 1 instrument(s)."},
      {0, 1, "Played by 1 ARP command(s)."},
      {2, 5, "Played by 2 instrument(s) and 5 ARP command(s)."},
      {64, 1000000, "Played by 64 instrument(s) and 1000000 ARP command(s)."},
  };
  for (const Case& c : cases) EXPECT_EQ(played_by_text(c.instruments, c.commands), c.text) << c.instruments << ", " << c.commands;
}

}  // namespace
}  // namespace app
