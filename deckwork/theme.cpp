/*
 * Holds one process-wide scale and two built-in colour sets, and turns nominal sizes into what
 * widgets draw with. The scaled helpers read the scale at each call, so a result kept across a
 * change holds the old size. The bold font goes through the context's kit instead: it is
 * registered on demand and comes back in a later frame.
 */
#include "deckwork/theme.h"

#include "deckwork/kit.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace deckwork {

namespace {

float g_ui_scale = 1.0f;

// The values fill Theme by position, so their order must match its field declarations: c[6]
// becomes accent.
constexpr Theme theme_of(const std::array<uint32_t, 17>& c) {
  auto h = [&](int k) { return Color32::hex(c[k]); };
  return {h(0), h(1), h(2), h(3), h(4), h(5), h(6), h(7), h(8),
          h(9), h(10), h(11), h(12), h(13), h(14), h(15), h(16)};
}

}  // namespace

const std::array<NamedTheme, 2> THEMES = {{
    {"Grey", theme_of({0x0F0F0F, 0x171717, 0x0E0E0E, 0x1D1D1D, 0x242424, 0x303030, 0x2F6FB0,
                       0x3793EF, 0xEAF2FF, 0xCDCDCD, 0x858585, 0x2A2A2A, 0x383838, 0x4FC06A,
                       0xCC4646, 0x6FC2FF, 0x3DA5BF})},
    {"Navy", theme_of({0x0B0F17, 0x111722, 0x0A0E16, 0x161D2B, 0x1B2433, 0x243044, 0x2F6FB0,
                       0x3793EF, 0xEAF2FF, 0xC7CED9, 0x7C8697, 0x212A3A, 0x2C384D, 0x4FC06A,
                       0xCC4646, 0x6FC2FF, 0x3DA5BF})},
}};

int theme_index_for(std::string_view name, int current) {
  for (size_t i = 0; i < THEMES.size(); ++i)
    if (THEMES[i].name == name) return int(i);
  return current;
}

float ui_scale() { return g_ui_scale; }
void set_ui_scale(float scale) { g_ui_scale = scale; }
float scaled(float length) { return length * g_ui_scale; }

FontId prop_font(float size) { return {kProportional, size * g_ui_scale}; }
FontId mono_font(float size) { return {kMonospace, size * g_ui_scale}; }

std::optional<FontId> bold_font(ImGuiContext* ctx, float size) {
  Kit* k = kit_of(ctx);
  if (!k || !k->fonts) return std::nullopt;
  if (auto fam = k->fonts->family(kBoldFamily)) return FontId{*fam, size};
  // While the family is unknown, the frame number kept under this id limits registration to one
  // per frame; a later frame that still lacks the family registers it again.
  const ImGuiID id = ImHashStr("deckwork::bold");
  const uint64_t frame = uint64_t(ctx->FrameCount);
  if (const uint64_t* seen = k->temp.get<uint64_t>(id); seen && *seen == frame)
    return std::nullopt;  // already registered during this frame
  k->temp.insert<uint64_t>(id, frame);
  k->fonts->register_family(kBoldFamily, bold_font_bytes());
  return std::nullopt;
}

}  // namespace deckwork
