// The help lens takes the whole press under it in the real App: a double-click on a number field
// of the toolbar opens the field's help page and leaves the field as it was, at the default
// window and in a small window at large text.
#include "app/app_testing.h"

#include "ui/editor_prefs.h"
#include "views/help/help_pages.h"
#include "views/help/help_window.h"
#include "views/toolbar/toolbar.h"

#include "deckwork/theme.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <optional>
#include <string>

namespace app::lens_click_test {
namespace {

using app::testing::Driver;

class LensClick : public ::testing::Test {
 protected:
  void SetUp() override { install_shared_prefs(EditorPrefs{}); }
  void TearDown() override {
    deckwork::set_ui_scale(1.0f);
    install_shared_prefs(EditorPrefs{});
  }
};

// The toolbar's fields and what a musician reads in them.
struct Field {
  const char* id;
  const char* page;  // the manual page the lens opens on it
  int (*value)(Driver&);
};

int octave(Driver& d) { return d.app().transport.entry_octave; }
int instrument(Driver& d) { return d.app().transport.entry_instrument; }

const Field kFields[] = {
    {"oct", "toolbar.md", octave},
    {"instr", "instrument.md", instrument},
};

struct Size {
  ImVec2 window;
  float text;
};

const Size kSizes[] = {{{1920, 1440}, 1.0f}, {{800, 600}, 2.0f}};

unsigned page_of(std::string_view file) {
  for (unsigned i = 0; i < help::pages().size(); ++i)
    if (help::pages()[i].file_name == file) return i;
  return ~0u;
}

TEST_F(LensClick, ADoubleClickOnAToolbarFieldOpensItsHelpAndLeavesTheFieldAsItWas) {
  for (const Size& size : kSizes)
    for (const Field& f : kFields) {
      SCOPED_TRACE(std::string(f.id) + " at " + std::to_string(int(size.window.x)) + " x " +
                   std::to_string(int(size.window.y)) + ", text " + std::to_string(int(size.text * 100)) +
                   " %");
      deckwork::set_ui_scale(size.text);
      Driver d(std::nullopt, size.window);
      d.frames(3);
      d.key(SDLK_F12, KMOD_LSHIFT);  // the lens
      ASSERT_TRUE(d.app().windows.lens_on);
      const std::optional<ImRect> r = d.app().toolbar->control(f.id);
      ASSERT_TRUE(r);
      const int before = f.value(d);
      testing::double_click_at(d, r->GetCenter());
      d.frames(3);
      EXPECT_EQ(f.value(d), before) << "the field took no part of the press";
      EXPECT_FALSE(ImGui::GetIO().WantTextInput) << "no field waits for typing";
      EXPECT_EQ(ImGui::GetActiveID(), 0u);
      ASSERT_TRUE(d.app().windows.help_shown) << "the lens opened the help";
      EXPECT_EQ(d.app().windows.help->page, page_of(f.page));
    }
}

}  // namespace
}  // namespace app::lens_click_test
