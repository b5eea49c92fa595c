/*
 * Checks the theme's path from look_for through apply_theme into the toolkit style, and then into
 * the pixels of a button. The first test needs no toolkit; the others run on a Headless context of
 * their own. The button test reads vertex colours back from the draw data, so it depends on the
 * fill being painted first and the label last.
 */
#include "deckwork/style.h"

#include "deckwork/headless.h"

#include <imgui_internal.h>

#include <gtest/gtest.h>

namespace deckwork {
namespace {

// Packs to 32 bits and unpacks with red in the lowest byte, so that style colours compare exactly
// with hex values despite being stored as floats.
Color32 col(const ImVec4& v) {
  uint32_t u = ImGui::ColorConvertFloat4ToU32(v);
  return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}

// The colours of the first (the fill) and last (the label) vertex painted in `rect`.
std::pair<Color32, Color32> painted_in(ImDrawData* d, ImRect rect) {
  // Contains leaves out points on the right and bottom edges; half a unit of slack lets vertices
  // lying exactly on the border count.
  rect.Expand(0.5f);
  std::pair<Color32, Color32> out;
  bool first = true;
  auto c = [](ImU32 u) { return Color32{uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)}; };
  for (int l = 0; l < d->CmdListsCount; ++l)
    for (const ImDrawVert& v : d->CmdLists[l]->VtxBuffer)
      if (rect.Contains(v.pos)) {
        if (first) out.first = c(v.col);
        first = false;
        out.second = c(v.col);
      }
  // When no vertex falls inside, both colours are still default-constructed.
  return out;
}

TEST(ApplyTheme, GreyButtonStates) {
  const Look l = look_for(THEMES[0].theme, 1.0f);
  EXPECT_EQ(l.inactive.fill, Color32::hex(0x242424));
  EXPECT_EQ(l.inactive.outline, Color32::hex(0x2A2A2A));
  EXPECT_EQ(l.inactive.fg, Color32::hex(0xCDCDCD));
  EXPECT_EQ(l.hovered.fill, Color32::hex(0x303030));
  EXPECT_EQ(l.hovered.outline, Color32::hex(0x383838));
  EXPECT_EQ(l.active.fill, Color32::hex(0x2F6FB0));
  EXPECT_EQ(l.active.fg, Color32::hex(0xEAF2FF));
  EXPECT_EQ(l.noninteractive.fg, Color32::hex(0x858585));
  EXPECT_FLOAT_EQ(l.inactive.rounding, 3.0f);
  // Selection: the accent at 55% in linear light, alpha 55% too.
  EXPECT_EQ(l.selection_fill.a, 140);
  // The multiplication has to darken the colour as well as the alpha: 0.55 * 255 = 140.25 gives
  // alpha 140, and blue must drop below the accent's 0xB0.
  EXPECT_LT(l.selection_fill.b, 0xB0);
}

TEST(ApplyTheme, BuiltInStyleAndSpacing) {
  Headless h;
  ImGuiContext* ctx = h.ui().context();
  apply_theme(ctx, THEMES[0].theme);
  // A reference, so the checks after the second apply_theme see the new values without fetching
  // the style again.
  const ImGuiStyle& st = ctx->Style;
  EXPECT_EQ(col(st.Colors[ImGuiCol_Button]), Color32::hex(0x242424));
  EXPECT_EQ(col(st.Colors[ImGuiCol_ButtonHovered]), Color32::hex(0x303030));
  EXPECT_EQ(col(st.Colors[ImGuiCol_ButtonActive]), Color32::hex(0x2F6FB0));
  EXPECT_EQ(col(st.Colors[ImGuiCol_Text]), Color32::hex(0xCDCDCD));
  EXPECT_EQ(col(st.Colors[ImGuiCol_WindowBg]), Color32::hex(0x0F0F0F));
  EXPECT_EQ(col(st.Colors[ImGuiCol_ChildBg]), Color32::hex(0x171717));
  // A theme switch shows in the style at once, so in the next frame drawn.
  apply_theme(ctx, THEMES[1].theme);
  EXPECT_EQ(col(st.Colors[ImGuiCol_ChildBg]), Color32::hex(0x111722));
  EXPECT_EQ(st.FrameRounding, 3.0f);
  EXPECT_EQ(st.ItemSpacing.x, 6.0f);
  EXPECT_EQ(st.FramePadding.x, 8.0f);
  EXPECT_EQ(st.FramePadding.y, 4.0f);
}

TEST(ApplyTheme, ScaleGrowsControlsButNotSpacing) {
  Headless h;
  set_ui_scale(1.5f);
  ImGuiContext* ctx = h.ui().context();
  ctx->Style.IndentSpacing = 33.0f;  // a view's own spacing survives
  h.frame([&] {
    apply_theme(ctx, THEMES[0].theme);
    // 40 * 1.5 = 60, 18 * 1.5 = 27 and 14 * 1.5 = 21. The look is read inside the frame, after
    // apply_theme has stored it.
    EXPECT_FLOAT_EQ(look().min_control.x, 60.0f);
    EXPECT_FLOAT_EQ(look().min_control.y, 27.0f);
    EXPECT_FLOAT_EQ(look().check_box, 21.0f);
  });
  // Resetting the scale does not touch what the frame already wrote: text_size stays at 14 * 1.5 =
  // 21 until apply_theme runs again.
  set_ui_scale(1.0f);
  EXPECT_EQ(ctx->Style.ItemSpacing.x, 6.0f);
  EXPECT_EQ(ctx->Style.ItemSpacing.y, 6.0f);
  EXPECT_EQ(ctx->Style.IndentSpacing, 33.0f);
  EXPECT_FLOAT_EQ(h.kit().text_size, 21.0f);
}

TEST(KitButton, FillAndLabelFollowRestHoverAndPress) {
  Headless h;
  ImGuiContext* ctx = h.ui().context();
  const ImRect rect(ImVec2(100, 100), ImVec2(180, 124));
  // Draws one whole frame with the theme applied before the button, and returns its fill and label
  // colours. The rectangle is 80 by 24, with (140, 112) as its centre.
  auto draw = [&] {
    h.begin();
    apply_theme(ctx, THEMES[0].theme);
    ImGui::SetCursorScreenPos(rect.Min);
    button("Play", rect.GetSize());
    return painted_in(h.end(), rect);
  };
  // Parks the pointer well outside the button, so the first frame shows the inactive state.
  h.move(500, 500);
  auto rest = draw();
  EXPECT_EQ(rest.first, Color32::hex(0x242424));
  EXPECT_EQ(rest.second, Color32::hex(0xCDCDCD));
  h.move(140, 112);
  draw();  // the hover shows from the frame after the pointer arrived
  EXPECT_EQ(draw().first, Color32::hex(0x303030));
  // The pointer already rests on the button, so a single frame is enough for the press to show.
  h.button(true, 140, 112);
  auto pressed = draw();
  EXPECT_EQ(pressed.first, Color32::hex(0x2F6FB0));
  EXPECT_EQ(pressed.second, Color32::hex(0xEAF2FF));
}

}  // namespace
}  // namespace deckwork
