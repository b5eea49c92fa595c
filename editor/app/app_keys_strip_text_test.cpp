// The Keys page's strip along its top on the real App: at larger text its sentence wraps into
// more lines, the strip growing taller, and no word of it is lost.
#include "app/app_testing.h"
#include "app/hosts/editor_prefs.h"

#include "views/pages/keys_page.h"

#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app::keys_strip_text_test {
namespace {

using app::testing::Driver;
using deckwork::PaintRecord;

class KeysStripText : public app::testing::ShippedPrefsTest {};

constexpr const char* kIntro =
    "A row's dot listens: press a key to add it to the row's keys, or move a MIDI control. "
    "The x on a key removes it, and a right-click on a row has the rest.";

TEST_F(KeysStripText, TheIntroKeepsEveryWordAtLargeText) {
  for (const float text : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE(std::to_string(int(text * 100)) + " %");
    Driver d(std::nullopt, {1920, 1440});
    d.frames(2);
    deckwork::set_ui_scale(text);
    d.key(SDLK_p, KMOD_LCTRL);
    d.frames(2);
    ASSERT_TRUE(d.click_leftmost("Keys"));
    d.frames(2);
    ASSERT_EQ(d.app().windows.prefs_page, 3) << "the Keys page";
    const pages::KeysPageState& st = d.app().keys_page;
    ASSERT_EQ(st.strip_text, kIntro);
    // The strip's lines as painted, top to bottom, left of the buttons.
    std::vector<const PaintRecord*> lines;
    for (const PaintRecord* r : d.log().of(PaintRecord::Kind::Text))
      if (r->a.x < st.load_button.Min.x && r->a.y >= st.strip.Min.y - 0.5f &&
          r->b.y <= st.strip.Max.y + 0.5f && r->a.x >= st.strip.Min.x)
        lines.push_back(r);
    ASSERT_FALSE(lines.empty());
    std::string joined;
    for (const PaintRecord* r : lines) {
      EXPECT_LE(r->b.x, st.load_button.Min.x) << r->text << ": clear of the buttons";
      joined += (joined.empty() ? "" : " ") + r->text;
    }
    EXPECT_EQ(joined, kIntro) << "every word, in order";
    if (text == 1.0f) {
      EXPECT_LE(lines.size(), 3u) << "at 100 % the sentence fits three lines";
    }
    deckwork::set_ui_scale(1.0f);
  }
}

}  // namespace
}  // namespace app::keys_strip_text_test
