// The SPEED TABLE and INSTRUMENT panels drawn by the real App in a real window under the X
// display: an entry's byte dragged with xdotool changes the song in one step; shot to
// speed-rows.png in the test program's picture folder (under TMPDIR) for a person to look at.
#include "app/app_testing.h"
#include "app/hosts/instrument_host.h"
#include "app/shell_app_testing.h"
#include "app/window_testing.h"
#include "views/instrument/instrument_page.h"

#include "sidcore/base/temp_dir.h"
#include "sidcore/store/lib_instr_panel.h"

#include "deckwork/painter.h"
#include "deckwork/testing/gl_leaks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace app {
namespace {

TEST(SpeedRowsScreenshot, AnEntrysByteDraggedInTheWindowIsOneStep) {
  if (const auto unmet = testing::ShellApp::unmet()) GTEST_SKIP() << *unmet;
  if (!morvane_testing::have_tool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  testing::ShellApp app("Morvane - Speed rows", ImVec2(1260, 980));
  ASSERT_TRUE(app.error().empty()) << app.error();
  // A GoatTracker song of two entries: the first named by a glide and an FX. command.
  lib::edit_song("Speeds", [](Song& s) {
    s = Song::new_song();
    s.params.origin = 2;
    s.speeds = {{0x10, 0x80}, {0x08, 0x08}};
    s.pool.push_back(std::vector<uint8_t>(4 * STEP_BYTES, 0));
    s.cmds.push_back(std::vector<uint8_t>(4 * CMD_BYTES, 0));
    s.pool.back()[0] = 40;
    s.pool.back()[1] = PatternStep::GLIDE | PatternStep::GLIDE_SPEED;
    s.pool.back()[3] = 1;
    s.automation[3].push_back({8, CMD_FX, 0, 1});
  });
  open_instrument_page(app.app(), 0);
  // INSTRUMENT in the first column, SPEED TABLE at the top of a second; the rest folded.
  app->tabs.layout.folds = uint8_t(0x7F & ~(1u << instrument::kFlags) & ~(1u << instrument::kSpeed));
  app->tabs.layout.panels = {instrument::kFlags, instrument::kSpeed, instrument::kEnvelope, instrument::kVibrato,
                             instrument::kPulse, instrument::kFilter};
  app->tabs.layout.column_break = 1;
  app.frames(6);
  std::optional<ImVec2> number, uses;
  {
    const deckwork::PaintLog log;
    app.frames(1);
    const deckwork::PaintRecord* u = log.find_text("unused");
    ASSERT_NE(u, nullptr) << "entry 2 is used by nothing";
    ASSERT_NE(log.find_text("1g 1c"), nullptr) << "entry 1: a glide and a command";
    uses = ImVec2((u->a.x + u->b.x) / 2, (u->a.y + u->b.y) / 2);
    for (const deckwork::PaintRecord* r : log.of(deckwork::PaintRecord::Kind::Text))
      if (r->text == "2" && std::abs((r->a.y + r->b.y) / 2 - uses->y) <= 2 && r->a.x < uses->x)
        number = ImVec2((r->a.x + r->b.x) / 2, uses->y);
  }
  ASSERT_TRUE(number) << "the entry's number stands on its row";
  const auto ids = window_testing::windows_named("Morvane - Speed rows");
  ASSERT_FALSE(ids.empty());
  const std::string win = std::to_string(ids.front());
  const auto at = [&](float x, float y) { return " --window " + win + " " + std::to_string(int(x)) + " " + std::to_string(int(y)); };
  // Entry 2's first byte, dragged 120 points right in steps.
  const std::size_t steps = lib::history_labels().first.size();
  const float x0 = number->x + (uses->x - number->x) / 4;
  (void)window_testing::shell("xdotool mousemove" + at(x0, number->y));
  app.frames(3);
  (void)window_testing::shell("xdotool mousedown 1");
  app.frames(3);
  for (int i = 1; i <= 6; ++i) {
    (void)window_testing::shell("xdotool mousemove" + at(x0 + 20.0f * float(i), number->y));
    app.frames(3);
  }
  (void)window_testing::shell("xdotool mouseup 1");
  for (int i = 0; i < 120 && lib::history_labels().first.size() == steps; ++i) app.frames(1);
  app.frames(3);
  const auto entries = lib::speed_table_and_uses()->entries;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_GT(entries[1][0], 0x08) << "the byte follows the drag to the right";
  EXPECT_EQ(entries[1][1], 0x08);
  EXPECT_EQ(entries[0], (std::array<uint8_t, 2>{0x10, 0x80}));
  const auto [labels, cursor] = lib::history_labels();
  EXPECT_EQ(labels.size(), steps + 1) << "the drag is one step";
  EXPECT_EQ(cursor < labels.size() ? labels[cursor] : "", "Speed table");
  EXPECT_TRUE(window_testing::screenshot(morvane_testing::picture_dir() / "speed-rows.png"));
}

}  // namespace
}  // namespace app
