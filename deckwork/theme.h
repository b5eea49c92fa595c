// The process-wide UI scale, the font helpers every widget picks its fonts with, and the
// theme colours.
#pragma once

#include "deckwork/color.h"
#include "deckwork/fonts.h"

#include <array>
#include <optional>
#include <string_view>

struct ImGuiContext;

namespace deckwork {

// 17 colours, opaque; widgets receive a Theme and never change it.
struct Theme {
  Color32 bg, panel, inset, header, widget, widget_hover, accent, accent_hi, text_strong, text,
      text_dim, border, border_hi, ok, warn, highlight, accent_alt;
  friend constexpr bool operator==(const Theme&, const Theme&) = default;
};

struct NamedTheme {
  std::string_view name;
  Theme theme;
};

// Index 0 "Grey", index 1 "Navy"; the two differ only in their greys.
extern const std::array<NamedTheme, 2> THEMES;

// The theme index for a settings value: the index of that name, else `current` unchanged.
int theme_index_for(std::string_view name, int current);

// The text scale (1.0 at start); read by every widget while it draws; UI thread only.
float ui_scale();
void set_ui_scale(float scale);
// A length that holds text, times the UI scale.
float scaled(float length);

FontId prop_font(float size);
FontId mono_font(float size);
// "Ubuntu-Bold" at `size` (not scaled), or none while the toolkit does not know the family
// yet; the first call registers it, usable from the next frame.
std::optional<FontId> bold_font(ImGuiContext* ctx, float size);

inline constexpr std::string_view kBoldFamily = "Ubuntu-Bold";

}  // namespace deckwork
