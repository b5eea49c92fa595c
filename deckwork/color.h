// Colours of the kit: 8 bits a channel, premultiplied by alpha, converted for the toolkit
// (which blends straight alpha) only when painted.
#pragma once

#include <cstdint>

namespace deckwork {

struct Color32 {
  uint8_t r = 0, g = 0, b = 0, a = 0;  // premultiplied: r, g, b never exceed a

  static constexpr Color32 rgb(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 255}; }
  // 0xRRGGBB, opaque.
  static constexpr Color32 hex(uint32_t rgb) {
    return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255};
  }
  static constexpr Color32 premultiplied(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return {r, g, b, a};
  }
  // Straight-alpha input: the colour channels are multiplied by alpha.
  static Color32 unmultiplied(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

  // All four channels times f (a fade towards transparent), rounded, f clamped to 0..1.
  Color32 times(float f) const;
  // Each of r, g, b c becomes round(c + (255 - c) f), alpha 255.
  Color32 lightened(float f) const;
  // Each of r, g, b c becomes round(c - c f), alpha 255.
  Color32 darkened(float f) const;
  // All four channels times f in linear light (sRGB decoded, multiplied, encoded again).
  Color32 linear_times(float f) const;

  // The toolkit's packed straight-alpha colour (IM_COL32 order).
  uint32_t to_imgui() const;

  friend constexpr bool operator==(Color32, Color32) = default;
};

}  // namespace deckwork
