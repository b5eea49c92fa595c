/*
 * Checks the scale, the theme table and the on-demand bold font. The scale outlives a single test,
 * so tests that change it hold a guard that puts it back. The bold font needs real frame
 * boundaries, so its test drives a headless UI through two frames, one to register and one to use
 * it.
 */
#include "deckwork/theme.h"

#include "deckwork/headless.h"
#include "deckwork/style.h"

#include <gtest/gtest.h>

namespace deckwork {
namespace {

// The destructor also runs when an ASSERT returns early, so a failed test cannot leave its scale
// to the next.
struct ScaleGuard {
  ~ScaleGuard() { set_ui_scale(1.0f); }
};

TEST(UiScale, FontsAndLengthsFollowTheScale) {
  ScaleGuard g;
  EXPECT_FLOAT_EQ(ui_scale(), 1.0f);
  EXPECT_FLOAT_EQ(prop_font(12).size, 12.0f);
  EXPECT_FLOAT_EQ(mono_font(12).size, 12.0f);
  set_ui_scale(1.5f);
  EXPECT_FLOAT_EQ(prop_font(12).size, 18.0f);
  EXPECT_FLOAT_EQ(mono_font(12).size, 18.0f);
  EXPECT_EQ(prop_font(12).family, kProportional);
  EXPECT_EQ(mono_font(12).family, kMonospace);
  EXPECT_FLOAT_EQ(scaled(22), 33.0f);
}

TEST(Themes, NamesOrderAndSharedColours) {
  ASSERT_EQ(THEMES[0].name, "Grey");
  ASSERT_EQ(THEMES[1].name, "Navy");
  const Theme& g = THEMES[0].theme;
  const Theme& n = THEMES[1].theme;
  EXPECT_EQ(g.accent, Color32::hex(0x2F6FB0));
  EXPECT_EQ(n.accent, Color32::hex(0x2F6FB0));
  EXPECT_EQ(g.warn, Color32::hex(0xCC4646));
  EXPECT_EQ(n.warn, g.warn);
  for (auto c : {&Theme::accent, &Theme::accent_hi, &Theme::text_strong, &Theme::ok,
                 &Theme::warn, &Theme::highlight, &Theme::accent_alt})
    EXPECT_EQ(g.*c, n.*c);
  EXPECT_EQ(g.bg, Color32::hex(0x0F0F0F));
  EXPECT_EQ(n.bg, Color32::hex(0x0B0F17));
  EXPECT_NE(g.panel, n.panel);
  // 17 colours of 4 bytes make 68, so an added field or padding fails here.
  EXPECT_EQ(sizeof(Theme), 68u);
}

TEST(Themes, SettingsNameOtherThanTheTwoKeepsTheIndex) {
  // These two calls start from the other index, so returning current unchanged would fail them.
  EXPECT_EQ(theme_index_for("Navy", 0), 1);
  EXPECT_EQ(theme_index_for("Grey", 1), 0);
  EXPECT_EQ(theme_index_for("navy", 0), 0);
  EXPECT_EQ(theme_index_for("Blue", 1), 1);
  EXPECT_EQ(theme_index_for("", 1), 1);
}

TEST(BoldFont, RegisteredOnceAFrameAndUsableFromTheNext) {
  ScaleGuard g;
  Headless h;
  ImGuiContext* ctx = h.ui().context();
  ASSERT_FALSE(h.fonts().registered(kBoldFamily));
  h.frame([&] {
    EXPECT_EQ(bold_font(ctx, 14), std::nullopt);
    EXPECT_TRUE(h.fonts().registered(kBoldFamily));
    EXPECT_TRUE(h.fonts().needs_rebuild());
    EXPECT_EQ(bold_font(ctx, 14), std::nullopt);  // same frame: no second registration
  });
  // Scaling by 2 would give 28, so the 14 below shows that the size passes through as given.
  set_ui_scale(2.0f);
  h.frame([&] {
    auto f = bold_font(ctx, 14);
    ASSERT_TRUE(f.has_value());
    EXPECT_FLOAT_EQ(f->size, 14.0f);  // not multiplied by the scale
    EXPECT_EQ(f->family, *h.fonts().family(kBoldFamily));
    EXPECT_NE(f->family, kProportional);
  });
}

// The null context must end at the kit lookup, before the frame count is read through it.
TEST(BoldFont, NoneWithoutAKitContext) {
  EXPECT_EQ(bold_font(nullptr, 14), std::nullopt);
}

}  // namespace
}  // namespace deckwork
