// The piano-keys bar's texts at large text in small windows: each key's computer-key letter and
// each C's octave name stay inside their own key, drawn smaller where the key is narrower than
// the text, and no two of them run into each other.
#include "app/app_testing.h"
#include "app/bars/piano_bar.h"
#include "app/shot_app_testing.h"
#include "app/view_state.h"

#include "deckwork/painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace app::clip_piano_bar_test {
namespace {

using testing::box;
using testing::Driver;

// Each text the keys carry lies on the key under its middle, readable, and apart from the others.
void expect_texts_on_their_keys(Driver& d) {
  // The keys' area: the clip of the texts the keys carry, C-3's name among them.
  const deckwork::PaintRecord* c3 = d.find("C3");
  ASSERT_TRUE(c3) << "C-3's name is drawn";
  const ImRect keys(c3->clip_min, c3->clip_max);
  std::vector<const deckwork::PaintRecord*> texts;
  for (const deckwork::PaintRecord* r : d.log().of(deckwork::PaintRecord::Kind::Text))
    if (std::abs(r->clip_min.x - keys.Min.x) < 0.5f && std::abs(r->clip_max.x - keys.Max.x) < 0.5f &&
        std::abs(r->clip_min.y - keys.Min.y) < 0.5f && std::abs(r->clip_max.y - keys.Max.y) < 0.5f)
      texts.push_back(r);
  ASSERT_GE(texts.size(), 8u + 29u) << "the octave names and the computer keys' letters";
  for (const deckwork::PaintRecord* r : texts) {
    const ImRect drawn(r->a, r->b);
    const uint8_t note = piano_note_at(drawn.GetCenter(), keys);
    ASSERT_NE(note, 0) << r->text;
    const ImRect key = piano_key_rect(note, keys);
    EXPECT_TRUE(drawn.Min.x >= key.Min.x - 0.5f && drawn.Max.x <= key.Max.x + 0.5f &&
                drawn.Min.y >= key.Min.y - 0.5f && drawn.Max.y <= key.Max.y + 0.5f)
        << "\"" << r->text << "\" " << box(drawn) << " on its key " << box(key);
    EXPECT_GE(drawn.GetHeight(), 6.0f) << "\"" << r->text << "\" readable";
  }
  for (std::size_t i = 0; i < texts.size(); ++i)
    for (std::size_t j = i + 1; j < texts.size(); ++j) {
      const ImRect a(texts[i]->a, texts[i]->b), b(texts[j]->a, texts[j]->b);
      const bool apart = a.Max.x <= b.Min.x + 0.5f || b.Max.x <= a.Min.x + 0.5f ||
                         a.Max.y <= b.Min.y + 0.5f || b.Max.y <= a.Min.y + 0.5f;
      EXPECT_TRUE(apart) << "\"" << texts[i]->text << "\" " << box(a) << " and \"" << texts[j]->text << "\" "
                         << box(b);
    }
}

class PianoBarKeys : public testing::ShippedPrefsTest {};

// At 800 wide a white key is 13 wide, a black one 8: narrower than a letter at 200 %.
TEST_F(PianoBarKeys, EachKeysTextStaysOnItsKeyAndApartFromTheOthers) {
  for (const auto& [window, text] : {std::pair{ImVec2(800, 600), 2.0f},
                                     {ImVec2(800, 600), 1.5f},
                                     {ImVec2(1280, 720), 2.0f},
                                     {ImVec2(1280, 720), 1.5f},
                                     {ImVec2(1920, 1440), 1.0f}}) {
    SCOPED_TRACE(testing::size_name(window, text));
    deckwork::set_ui_scale(text);
    Driver d(std::nullopt, window);
    d.app().open_tab(kTabInstrument);
    d.frames(4);
    expect_texts_on_their_keys(d);
  }
}

// The bar at 800 x 600 and 200 % text, and at 1280 x 720 and 150 %, for a person to look at.
TEST_F(PianoBarKeys, Screenshots) {
  if (const auto why = testing::ShellApp::unmet()) GTEST_SKIP() << *why;
  for (const auto& [size, text] : {std::pair{ImVec2(800, 600), 2.0f}, {ImVec2(1280, 720), 1.5f}}) {
    testing::ShotApp app("Morvane - piano bar", size, 2, text);
    ASSERT_TRUE(app.error().empty()) << app.error();
    app->open_tab(kTabInstrument);
    app.frames(6);
    EXPECT_TRUE(app.shoot("piano_bar_" + testing::size_name(size, text)));
  }
}

}  // namespace
}  // namespace app::clip_piano_bar_test
