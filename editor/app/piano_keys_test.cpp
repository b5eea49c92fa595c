// The piano-keys bar in the real App, as a musician plays it: a key pressed with the mouse
// sounds on the play-along voice and lights, and the mod strip raises the vibrato stick.
#include "app/app_testing.h"

#include "live/live_state.h"

#include "sidcore/engine/control.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/view_readouts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace app::piano_keys_test {
namespace {

using app::testing::Driver;

// The bar's parts, from where its "bend" label is painted: strips 62 high from 6 below the
// band's top, the keys from 66 to the right edge less 8.
struct Bar {
  ImRect bend, mod, keys;
};
// The instrument editor opened, and the bar it brings along the foot of a 1600 wide window.
std::optional<Bar> open_piano_bar(Driver& d) {
  d.app().open_tab(kTabInstrument);
  d.frames(2);
  const float width = 1600;
  const deckwork::PaintRecord* label = d.find("bend");
  if (!label) return std::nullopt;
  const float y0 = label->a.y - 70;
  return Bar{ImRect(8, y0 + 6, 30, y0 + 68), ImRect(36, y0 + 6, 58, y0 + 68), ImRect(66, y0 + 6, width - 8, y0 + 68)};
}

// Note n's white key (1 = C-0): 55 white keys across.
ImRect white_key(int n, const ImRect& k) {
  static constexpr int white[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
  const float w = k.GetWidth() / 55, i = float((n - 1) / 12 * 7 + white[(n - 1) % 12]);
  return ImRect(k.Min.x + w * i, k.Min.y, k.Min.x + w * (i + 1), k.Max.y);
}

// The opaque fills over the key's rectangle in the voice's colour.
int lit(const Driver& d, const ImRect& key, deckwork::Color32 voice) {
  int n = 0;
  for (const deckwork::PaintRecord* r : d.log().of(deckwork::PaintRecord::Kind::Fill))
    if (std::abs(r->a.x - key.Min.x) <= 0.5f && std::abs(r->b.x - key.Max.x) <= 0.5f && r->colour == voice) ++n;
  return n;
}

TEST(PianoKeys, AKeyPressedWithTheMouseSoundsOnThePlayAlongVoiceAndLights) {
  Driver d;
  const auto bar = open_piano_bar(d);
  ASSERT_TRUE(bar) << "the piano-keys bar with the instrument editor";
  const ImRect c4 = white_key(49, bar->keys);
  const ImVec2 at(c4.GetCenter().x, c4.Max.y - 4);
  const deckwork::Color32 c = d.app().settings.voice_colours[0];
  const deckwork::Color32 voice = deckwork::Color32::rgb(c.r, c.g, c.b);
  d.move(at);
  d.frame();
  d.button(true, at);
  const bool sounds = d.frames_until([] { return (lib::voice_notes() & 0xFF) == 49; }, 20000);
  EXPECT_TRUE(sounds) << "C-4 sounds on V1, the play-along voice";
  EXPECT_TRUE(d.frames_until([&] { return lit(d, c4, voice) > 0; }, 5000)) << "and its key lights in V1's colour";
  d.button(false, at);
  d.frames(2);
  {
    std::lock_guard<std::mutex> g(live::shared().lock);
    EXPECT_TRUE(live::shared().state.held.empty()) << "let go, no key is held";
  }
}

TEST(PianoKeys, TheModStripTurnsTheStickOnAtFourAndOffBelowTwo) {
  Driver d;
  const auto bar = open_piano_bar(d);
  ASSERT_TRUE(bar) << "the piano-keys bar with the instrument editor";
  const ImRect& m = bar->mod;
  // The pointer lands on whole pixels: a row k pixels above the strip's foot gives the stick
  // value (foot - y) / height x 127, rounded.
  const float x = m.GetCenter().x;
  const auto y_at = [&](int k) { return std::floor(m.Max.y) - float(k); };
  const auto value_at = [&](int k) { return std::lround((m.Max.y - y_at(k)) / m.GetHeight() * 127.0f); };
  bool on = false;
  d.move(ImVec2(x, y_at(1)));
  d.frame();
  d.button(true, ImVec2(x, y_at(1)));
  d.frames(2);
  for (int k : {1, 2, 5, 1, 0, 1, 2, 3, 1, 0}) {
    d.move(ImVec2(x, y_at(k)));
    d.frames(2);
    const long v = value_at(k);
    on = v >= (on ? 2 : 4);
    EXPECT_EQ(lib::CONTROL.stick_on.load(), on ? 1 : 0) << "at stick value " << v;
  }
  d.button(false, ImVec2(x, y_at(0)));
  d.frames(2);
  EXPECT_EQ(lib::CONTROL.stick_on.load(), 0) << "let go: the stick falls";
}

}  // namespace
}  // namespace app::piano_keys_test
