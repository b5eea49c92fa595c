// The Tracker's tables column on the real App: it sits beside the tracker columns with its grip
// on its left edge, and paints in the palette of the theme current at each frame, so a switch
// between Grey and Navy in Preferences shows on the next frame.
#include "app/app_testing.h"
#include "app/hosts/editor_prefs.h"

#include "views/tracker/tracker.h"

#include "deckwork/color.h"

namespace app {
namespace {

using testing::Driver;
using testing::TempConfig;

struct ColumnPaint {
  bool body = false;  // the column's fill from its left edge
  bool grip = false;  // the grip's line just left of that edge
};

// What the last frame painted of the column in `bg` (palette colour 0) and `border` (11).
ColumnPaint tables_column_paint(Driver& d, float left, deckwork::Color32 bg, deckwork::Color32 border) {
  ColumnPaint p;
  for (const auto& r : d.log().items) {
    if (r.kind == deckwork::PaintRecord::Kind::Fill && r.colour == bg && std::abs(r.a.x - left) < 0.5f &&
        r.b.x > left + 100)
      p.body = true;
    if (r.kind == deckwork::PaintRecord::Kind::Line && r.colour == border && r.a.x < left && r.a.x > left - 6)
      p.grip = true;
  }
  return p;
}

TEST(AppTablesColumn, PaintsInTheCurrentThemesPaletteWithItsGripOnTheLeftEdge) {
  install_shared_prefs(EditorPrefs{});
  TempConfig cfg;
  Driver d(cfg.dir());
  d.frames(2);
  ASSERT_TRUE(d.click("Tracker"));
  d.frames(2);
  ASSERT_TRUE(d.app().tracker);
  ASSERT_TRUE(d.app().tracker->show_tables) << "the column shows by default";
  ASSERT_TRUE(d.frames_until([&] { return d.find("Wave") != nullptr; })) << "the column's tables";

  // The palettes' colours 0 and 11: Grey 0f0f0f and 2a2a2a, Navy 0b0f17 and 212a3a.
  const auto grey_bg = deckwork::Color32::hex(0x0f0f0f), grey_border = deckwork::Color32::hex(0x2a2a2a);
  const auto navy_bg = deckwork::Color32::hex(0x0b0f17), navy_border = deckwork::Color32::hex(0x212a3a);
  ASSERT_EQ(d.app().theme_index(), 0);
  // The column's left edge: past the tracker columns and the spacing between them.
  const float left = d.app().tracker->geo.area.Max.x + ImGui::GetStyle().ItemSpacing.x;
  ColumnPaint grey = tables_column_paint(d, left, grey_bg, grey_border);
  EXPECT_TRUE(grey.body);
  EXPECT_TRUE(grey.grip) << "the grip at the column's left edge";

  // INSTRUMENTS (in the column's head) hides it: nothing of it is painted.
  ASSERT_TRUE(d.click("INSTRUMENTS"));
  d.frames(2);
  ASSERT_FALSE(d.app().tracker->show_tables);
  EXPECT_EQ(d.find("Wave"), nullptr);
  grey = tables_column_paint(d, left, grey_bg, grey_border);
  EXPECT_FALSE(grey.body);
  EXPECT_FALSE(grey.grip);
  ASSERT_TRUE(d.click("INSTRUMENTS")) << "the toggle in the Tracker's head shows it again";
  d.frames(2);
  ASSERT_TRUE(d.app().tracker->show_tables);

  // Preferences > Editor > Navy: the next frame's column is Navy, with nothing else reset.
  d.key(SDLK_p, KMOD_LCTRL);
  ASSERT_LE(d.app().windows.prefs_page, 3) << "Preferences open";
  d.frame();
  ASSERT_TRUE(d.click_leftmost("Editor"));
  d.frames(2);
  d.click_at(d.app().editor_page.drawn.at("theme").GetCenter());  // the Theme drop-down
  d.frames(2);
  ASSERT_TRUE(d.app().editor_page.drawn.contains("theme: Navy"));
  d.click_at(d.app().editor_page.drawn.at("theme: Navy").GetCenter());
  d.app().windows.prefs_page = 255;
  d.frames(2);
  ASSERT_EQ(d.app().theme_index(), 1);
  EXPECT_TRUE(d.app().tracker->show_tables);
  const ColumnPaint navy = tables_column_paint(d, left, navy_bg, navy_border);
  EXPECT_TRUE(navy.body);
  EXPECT_TRUE(navy.grip);
  grey = tables_column_paint(d, left, grey_bg, grey_border);
  EXPECT_FALSE(grey.body) << "no Grey left in the column";
  EXPECT_FALSE(grey.grip);
  install_shared_prefs(EditorPrefs{});
}

}  // namespace
}  // namespace app
