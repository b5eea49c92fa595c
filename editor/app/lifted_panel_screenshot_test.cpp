// A panel of the instrument page lifted by its header with xdotool in the real window: the whole
// panel floats under the pointer; shot to lifted-panel.png in the test program's picture folder
// (under TMPDIR) for a person to look at. Let go where it was lifted, the order stays.
#include "app/app_testing.h"
#include "app/hosts/instrument_host.h"
#include "app/shell_app_testing.h"
#include "app/window_testing.h"
#include "views/instrument/instrument_page.h"

#include "sidcore/base/temp_dir.h"

#include "deckwork/painter.h"
#include "deckwork/testing/gl_leaks.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(LiftedPanelScreenshot, TheEnvelopePanelCarriedByItsHeaderFloatsWholeUnderThePointer) {
  if (const auto unmet = testing::ShellApp::unmet()) GTEST_SKIP() << *unmet;
  if (!morvane_testing::have_tool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  testing::ShellApp app("Morvane - Lifted panel", ImVec2(1260, 980));
  ASSERT_TRUE(app.error().empty()) << app.error();
  lib::edit_song("An instrument", [](Song& s) {
    s = Song::new_song();
    if (s.names.empty()) s.add_instrument();
  });
  open_instrument_page(app.app(), 0);
  app->tabs.layout.folds = 0;
  app.frames(6);
  std::optional<ImVec2> head;
  {
    const deckwork::PaintLog log;
    app.frames(1);
    if (const deckwork::PaintRecord* r = log.find_text("ENVELOPE")) head = ImVec2((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2);
  }
  ASSERT_TRUE(head);
  const auto ids = window_testing::windows_named("Morvane - Lifted panel");
  ASSERT_FALSE(ids.empty());
  const std::string win = std::to_string(ids.front());
  const auto at = [&](float x, float y) { return " --window " + win + " " + std::to_string(int(x)) + " " + std::to_string(int(y)); };
  const auto panels = app->tabs.layout.panels;
  (void)window_testing::shell("xdotool mousemove" + at(head->x, head->y));
  app.frames(3);
  (void)window_testing::shell("xdotool mousedown 1");
  app.frames(3);
  for (int i = 1; i <= 4; ++i) {
    (void)window_testing::shell("xdotool mousemove" + at(head->x + 40.0f * float(i), head->y + 60.0f * float(i)));
    app.frames(3);
  }
  ASSERT_TRUE(app->instrument_page->lifted) << "lifted while carried";
  {
    const deckwork::PaintLog log;
    app.frames(1);
    const deckwork::PaintRecord* body = log.find_text("ENV (ADSR)");
    ASSERT_NE(body, nullptr) << "the body floats with the header";
    EXPECT_GT(body->a.x, head->x + 100) << "under the pointer, not in the column";
  }
  EXPECT_TRUE(window_testing::screenshot(morvane_testing::picture_dir() / "lifted-panel.png"));
  (void)window_testing::shell("xdotool mousemove" + at(head->x, head->y));
  app.frames(3);
  (void)window_testing::shell("xdotool mouseup 1");
  app.frames(4);
  EXPECT_FALSE(app->instrument_page->lifted);
  EXPECT_EQ(app->tabs.layout.panels, panels);
}

}  // namespace
}  // namespace app
