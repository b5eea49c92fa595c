// The quiet command-cell write of the clip editor's drags: what it writes, what it leaves, and
// that it records no step, republishes and ends a running audition.
#include "sidcore/store/lib_tracker.h"

#include "sidcore/store/lib_testing.h"

namespace {

using lib_testing::StoreTest;

class StepCommand : public StoreTest {
 protected:
  Song cells_song() {
    Song s = lib_testing::named_song("cells");
    s.pool[1].resize(300 * STEP_BYTES, 0);  // a pattern past 256 steps, with its cells
    s.cmds[1].assign(300 * CMD_BYTES, 0);
    return s;
  }
  static Song current() {
    return lib::with_song([](const Song* s) { return *s; });
  }
};

TEST_F(StepCommand, WritesTheCellWhereThePatternHasOneAndNothingElse) {
  const Song base = cells_song();
  struct Case {
    const char* what;
    uint8_t pattern;
    uint32_t step;
    std::optional<std::size_t> at;  // the first byte written, none for no change
  };
  const std::vector<Case> cases{
      {"a cell", 0, 15, 15 * CMD_BYTES},
      {"a step past 255 is its own step", 1, 299, 299 * CMD_BYTES},
      {"past the steps", 0, 16, std::nullopt},
      {"no such pattern", 200, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lib::install_new(base, "Open");
    clear_marks();
    lib::set_step_command(c.pattern, c.step, CMD_BND, 0xFF, 0x80);
    Song want = base;
    if (c.at) {
      auto& cells = want.cmds[c.pattern];
      cells[*c.at] = CMD_BND, cells[*c.at + 1] = 0xFF, cells[*c.at + 2] = 0x80;
    }
    EXPECT_EQ(current(), want);
    EXPECT_EQ(lib::history_labels().first, (std::vector<std::string>{"Open"}));
    EXPECT_EQ(lib::TRANSPORT_SHARED.image_ready, 1);
    EXPECT_EQ(recorder->builds.size(), 1u);
  }
}

TEST_F(StepCommand, EndsARunningAuditionFirst) {
  lib::install_new(cells_song(), "Open");
  lib::audition_song([](Song& s) { s.names[0] = "variant"; });
  lib::set_step_command(0, 2, CMD_BND, 1, 0);
  EXPECT_FALSE(lib::audition_active());
  EXPECT_EQ(lib_testing::current_name(), "cells");
  EXPECT_EQ(current().cmds[0][2 * CMD_BYTES], CMD_BND);
}

}  // namespace
