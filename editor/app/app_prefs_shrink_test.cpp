// The Preferences window while the main window shrinks under it, on the real App: it is moved
// back inside, and made smaller where it is larger than the window, so that its Help switch, its
// close button and its foot stay in reach; the close button still closes it, and with the main
// window grown again it has its size again.
#include "app/app_testing.h"
#include "app/hosts/editor_prefs.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace app::prefs_shrink_test {
namespace {

using app::testing::Driver;

class PrefsShrink : public ::testing::Test {
 protected:
  void SetUp() override { install_shared_prefs(EditorPrefs{}); }
  void TearDown() override { install_shared_prefs(EditorPrefs{}); }
};

ImRect prefs_rect(Driver& d) {
  ImGui::SetCurrentContext(d.ui().context());
  const ImGuiWindow* w = ImGui::FindWindowByName("Preferences");
  return w ? w->Rect() : ImRect();
}

struct Case {
  ImVec2 window;  // the main window after the shrink
  ImVec2 moved;   // how far Preferences was dragged before it
};

TEST_F(PrefsShrink, APreferencesWindowStaysInsideTheShrunkMainWindow) {
  const Case cases[] = {
      {{1000, 700}, {0, 0}},       // larger than the window: made smaller
      {{1700, 1300}, {150, 120}},  // still fits, dragged towards the corner: moved in
      {{1920, 1440}, {150, 120}},  // no shrink: left where it was dragged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.window.x)) + " x " + std::to_string(int(c.window.y)));
    Driver d(std::nullopt, {1920, 1440});
    d.frames(2);
    d.key(SDLK_p, KMOD_LCTRL);
    d.frames(2);
    ASSERT_LE(d.app().windows.prefs_page, 3) << "open";
    const ImRect opened = prefs_rect(d);
    ASSERT_GT(opened.GetWidth(), 0);
    ASSERT_TRUE(ImRect(0, 0, 1920, 1440).Contains(opened));
    {
      ImGuiWindow* w = ImGui::FindWindowByName("Preferences");
      ImGui::SetWindowPos(w, ImVec2(w->Pos.x + c.moved.x, w->Pos.y + c.moved.y));
    }
    d.frames(2);
    const ImRect before = prefs_rect(d);
    d.resize(c.window);
    d.frames(3);
    const ImRect now = prefs_rect(d);
    const ImRect inside(0, 0, c.window.x, c.window.y);
    EXPECT_TRUE(inside.Contains(now))
        << now.Min.x << "," << now.Min.y << " to " << now.Max.x << "," << now.Max.y;
    EXPECT_TRUE(now.Contains(d.app().windows.prefs_close_at)) << "the close button is drawn in it";
    EXPECT_TRUE(now.Contains(d.app().windows.prefs_help_at)) << "the Help switch is drawn in it";
    if (before.GetWidth() <= c.window.x && before.GetHeight() <= c.window.y) {
      EXPECT_FLOAT_EQ(now.GetWidth(), before.GetWidth()) << "it fits: only moved";
      EXPECT_FLOAT_EQ(now.GetHeight(), before.GetHeight());
    }
    if (inside.Contains(before)) {
      EXPECT_EQ(now.Min.x, before.Min.x) << "inside already: left where it is";
      EXPECT_EQ(now.Min.y, before.Min.y);
    }
    const ImVec2 close_at = d.app().windows.prefs_close_at;
    // The main window grown back: so is Preferences, to the size it had.
    d.resize({1920, 1440});
    d.frames(3);
    EXPECT_FLOAT_EQ(prefs_rect(d).GetWidth(), before.GetWidth()) << "grown back";
    EXPECT_FLOAT_EQ(prefs_rect(d).GetHeight(), before.GetHeight());
    d.resize(c.window);
    d.frames(3);
    EXPECT_EQ(d.app().windows.prefs_close_at.x, close_at.x) << "shrunk again as before";
    d.click_at(d.app().windows.prefs_close_at);
    d.frames(2);
    ASSERT_GT(d.app().windows.prefs_page, 3) << "the close button closed it";
    // Reopened it opens as large in this window.
    d.key(SDLK_p, KMOD_LCTRL);
    d.frames(2);
    const ImRect reopened = prefs_rect(d);
    if (before.GetWidth() > c.window.x) {
      EXPECT_FLOAT_EQ(now.GetWidth(), reopened.GetWidth()) << "as large as it opens";
      EXPECT_FLOAT_EQ(now.GetHeight(), reopened.GetHeight());
    }
  }
}

}  // namespace
}  // namespace app::prefs_shrink_test
