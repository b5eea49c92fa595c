/*
 * Draws the shared controls in headless frames and checks the colours, positions and sizes that a
 * paint log records, along with a few results computed directly. A log is opened just before the
 * frame it is to judge, often after an unlogged frame that lets the interface settle. Expected
 * colours are built with `fade` itself, so its rounding is checked first against plain numbers.
 * The last test stands apart and compares number field text without drawing anything.
 */
#include "ui/view_helpers.h"
#include "ui/number_field.h"

#include "deckwork/headless.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

namespace {

using deckwork::Color32;
using deckwork::PaintRecord;
const deckwork::Theme& grey() { return deckwork::THEMES[0].theme; }

TEST(ViewHelpers, FadeRoundsEveryChannel) {
  // 47 * 0.45 is 21.15 and gives 21, while 111 * 0.45 is 49.95 and gives 50, so a version that
  // merely cut off the fraction would fail here.
  EXPECT_EQ(app::fade(Color32::premultiplied(0x2F, 0x6F, 0xB0, 0xFF), 0.45f),
            Color32::premultiplied(21, 50, 79, 115));
  EXPECT_EQ(app::fade(Color32::hex(0xFFFFFF), 1.0f), Color32::hex(0xFFFFFF));
}

// One headless interface kept across frames, so what the toolkit remembers carries over from one
// to the next; `r` holds the latest frame's response.
struct Pills {
  deckwork::Headless h;
  deckwork::Response r;
  void frame(bool selected, bool partial, bool disabled) {
    h.frame([&] {
      if (disabled) ImGui::BeginDisabled();
      r = app::pill_button("pill", grey(), "Hex", selected, partial);
      if (disabled) ImGui::EndDisabled();
    });
  }
};

TEST(ViewHelpers, APillsHalfFillShowsOnlyWhenNotSelected) {
  Pills p;
  p.frame(false, true, false);
  {
    deckwork::PaintLog log;
    p.frame(false, true, false);
    EXPECT_TRUE(log.drew(PaintRecord::Kind::Fill, app::fade(grey().accent, 0.7f)));
    EXPECT_TRUE(log.drew(PaintRecord::Kind::Fill, grey().widget));
    ASSERT_NE(log.find_text("Hex"), nullptr);
    EXPECT_EQ(log.find_text("Hex")->colour, grey().text);
  }
  deckwork::PaintLog log;
  p.frame(true, true, false);
  // Selected wins over partial: the whole pill has the accent already, so the half fill must be
  // absent.
  EXPECT_FALSE(log.drew(PaintRecord::Kind::Fill, app::fade(grey().accent, 0.7f)));
  EXPECT_TRUE(log.drew(PaintRecord::Kind::Fill, grey().accent));
  EXPECT_EQ(log.find_text("Hex")->colour, grey().text_strong);
  EXPECT_NEAR(p.r.rect.GetHeight(), 18.0f, 1e-4);
}

TEST(ViewHelpers, ADisabledPillFadesEveryColourByTheSameFactor) {
  Pills p;
  p.frame(false, true, true);
  deckwork::PaintLog log;
  p.frame(false, true, true);
  EXPECT_TRUE(log.drew(PaintRecord::Kind::Fill, app::fade(grey().widget, 0.45f)));
  // The two fades stay separate and in the pill's own order, because each one rounds; a single
  // fade by 0.315 could differ by one in a channel.
  EXPECT_TRUE(log.drew(PaintRecord::Kind::Fill, app::fade(app::fade(grey().accent, 0.7f), 0.45f)));
  EXPECT_TRUE(log.drew(PaintRecord::Kind::Stroke, app::fade(grey().border, 0.45f)));
  EXPECT_EQ(log.find_text("Hex")->colour, app::fade(grey().text, 0.45f));
}

TEST(ViewHelpers, ThePillGrowsWithTheUiScale) {
  Pills p;
  p.frame(false, false, false);
  const float w1 = p.r.rect.GetWidth();
  deckwork::set_ui_scale(2.0f);
  p.frame(false, false, false);
  p.frame(false, false, false);
  const float w2 = p.r.rect.GetWidth();
  // The scale is global, so it goes back to 1 for the tests that follow; the sizes to check are
  // already held in `p.r` and `w2`.
  deckwork::set_ui_scale(1.0f);
  EXPECT_NEAR(p.r.rect.GetHeight(), 36.0f, 1e-4);
  // The bound lies below 2 because text widths need not double exactly, while the height of 18
  // becomes 36.
  EXPECT_GT(w2, 1.8f * w1);
}

// Picks the level line by its width of 2; the centre line is 1 wide and is left out. The pointers
// come from `log`, so use them only while it lives.
std::vector<const PaintRecord*> level_lines(const deckwork::PaintLog& log) {
  std::vector<const PaintRecord*> out;
  for (const PaintRecord* r : log.of(PaintRecord::Kind::Line))
    if (r->width == 2.0f) out.push_back(r);
  return out;
}

TEST(ViewHelpers, LevelBoxLineStaysInsideTheBox) {
  deckwork::Headless h;
  const ImRect box(ImVec2(10, 10), ImVec2(30, 50));
  // Each pair is a level and the y expected in a box from 10 to 50. The ends are held one point
  // inside, at 49 and 11, levels outside 0 to 1 count as the nearest end, and 0.5 falls on 30.
  const std::pair<float, float> cases[] = {{0.0f, 49.0f}, {1.0f, 11.0f}, {5.0f, 11.0f},
                                           {-1.0f, 49.0f}, {0.5f, 30.0f}};
  for (auto [level, y] : cases) {
    deckwork::PaintLog log;
    h.frame([&] {
      app::paint_level_box(deckwork::Painter::window(ImVec2(0, 0), ImVec2(800, 600)), grey(), box,
                           true, level, true, false);
    });
    const auto lines = level_lines(log);
    ASSERT_EQ(lines.size(), 1u) << level;
    EXPECT_FLOAT_EQ(lines[0]->a.y, y) << level;
    EXPECT_FLOAT_EQ(lines[0]->a.x, 12.0f);
    EXPECT_TRUE(log.drew(PaintRecord::Kind::Fill, grey().inset));
  }
  deckwork::PaintLog log;
  h.frame([&] {
    const deckwork::Painter p = deckwork::Painter::window(ImVec2(0, 0), ImVec2(800, 600));
    // Two boxes that must show no level line: one only 1.5 high, and one switched off. The first
    // still proves the highlighted border, the second the panel fill.
    app::paint_level_box(p, grey(), ImRect(ImVec2(0, 0), ImVec2(20, 1.5f)), true, 0.5f, false, true);
    app::paint_level_box(p, grey(), box, false, 0.5f, false, false);
  });
  EXPECT_TRUE(level_lines(log).empty());
  EXPECT_TRUE(log.drew(PaintRecord::Kind::Stroke, grey().accent));
  EXPECT_TRUE(log.drew(PaintRecord::Kind::Fill, grey().panel));
}

TEST(ViewHelpers, InkBoundsAndTheTrackerIcon) {
  deckwork::Headless h;
  h.frame([] {});
  h.frame([&] {
    const ImRect start = app::empty_rect();
    const ImRect spaces = app::glyph_ink_bounds("   ", deckwork::prop_font(11), ImVec2(0, 0), start);
    // Exact comparison works here because the untouched empty rectangle holds infinities, which
    // compare equal.
    EXPECT_EQ(spaces.Min.x, start.Min.x);
    EXPECT_EQ(spaces.Max.y, start.Max.y);
    const ImRect oct = app::glyph_ink_bounds("Oct", deckwork::prop_font(11), ImVec2(0, 0), start);
    EXPECT_LT(oct.Min.x, oct.Max.x);
    EXPECT_GT(oct.Min.y, 0.0f);  // ink starts below the line's top
    const auto layout = app::layout_oct_label();
    EXPECT_EQ(layout.gap, 4.0f);
    EXPECT_GE(layout.control_height, ImGui::GetFontSize());
  });
  // A rectangle twice as wide gives text twice as large.
  auto icon_size = [&](float w) {
    deckwork::PaintLog log;
    h.frame([&] {
      app::paint_tracker_icon(deckwork::Painter::window(ImVec2(0, 0), ImVec2(800, 600)),
                              ImRect(ImVec2(0, 0), ImVec2(w, w * 0.8f)), Color32::hex(0xFFFFFF));
    });
    const auto texts = log.of(PaintRecord::Kind::Text);
    // Two texts, each painted three times side by side.
    EXPECT_EQ(texts.size(), 6u);
    // The width of the first text painted, "C-3", stands for the icon's font size.
    return texts.empty() ? 0.0f : texts[0]->b.x - texts[0]->a.x;
  };
  // Two frames to bake: the first measures at 100 points before that size is baked.
  icon_size(40);
  icon_size(40);
  const float a = icon_size(40);
  // The new width needs a font size not used so far, so this frame's result is dropped and the
  // next one is measured.
  icon_size(80);
  const float b = icon_size(80);
  // With the height at 0.8 of the width, margins and inner width both scale with `w`: 33.6 inside
  // for 40 and 67.2 for 80.
  EXPECT_NEAR(b / a, 2.0f, 0.1f);
}

}  // namespace

namespace {

// What a number field shows: a negative value in hex is its sign and magnitude, as it is typed.
TEST(NumberFieldText, ANegativeHexValueShowsItsSignAndMagnitude) {
  struct Case {
    int value;
    bool hex;
    const char* format;
    const char* shown;
  };
  // Padding applies to the magnitude alone, so -12 in "%02X" is "-0C", and a "$" in the format
  // comes after the sign. Printing the negative int directly with "%X" would show its two's
  // complement, FFFFFFF4 in 32 bits.
  const Case cases[] = {
      {-12, true, "%X", "-C"},     {-12, true, "%02X", "-0C"}, {-127, true, "%02X", "-7F"},
      {12, true, "%02X", "0C"},    {0, true, "%02X", "00"},    {-12, false, "%d", "-12"},
      {-1, true, "$%02X", "-$01"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::number_field_text(c.value, c.hex, c.format), c.shown) << c.value << " " << c.format;
}

}  // namespace
