/*
 * Does the rounding and transfer-curve arithmetic for premultiplied 8-bit colours. Results go
 * through round_byte, and alpha is divided back out only in to_imgui.
 */
#include "deckwork/color.h"

#include <cmath>

namespace deckwork {

namespace {

uint8_t round_byte(float v) {
  // The negated test also catches NaN, whose conversion to an integer would be undefined.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(std::lround(v));
}

float clamp01(float f) { return f > 1.0f ? 1.0f : (f > 0.0f ? f : 0.0f); }

float srgb_to_linear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float linear_to_srgb(float c) {
  return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

}  // namespace

Color32 Color32::unmultiplied(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  float k = a / 255.0f;
  return {round_byte(r * k), round_byte(g * k), round_byte(b * k), a};
}

Color32 Color32::times(float f) const {
  f = clamp01(f);
  return {round_byte(r * f), round_byte(g * f), round_byte(b * f), round_byte(a * f)};
}

Color32 Color32::lightened(float f) const {
  auto l = [f](uint8_t c) { return round_byte(c + (255 - c) * f); };
  return {l(r), l(g), l(b), 255};
}

Color32 Color32::darkened(float f) const {
  auto d = [f](uint8_t c) { return round_byte(c - c * f); };
  return {d(r), d(g), d(b), 255};
}

// Scales light rather than the encoded byte: a channel of 255 at f 0.5 becomes 188, where times
// gives 128.
Color32 Color32::linear_times(float f) const {
  f = clamp01(f);
  auto m = [f](uint8_t c) {
    return round_byte(linear_to_srgb(srgb_to_linear(c / 255.0f) * f) * 255.0f);
  };
  // Alpha is linear already.
  return {m(r), m(g), m(b), round_byte(a * f)};
}

uint32_t Color32::to_imgui() const {
  uint8_t sr = r, sg = g, sb = b;
  // Alpha 0 would divide by zero and 255 needs no change. Otherwise 64 at alpha 128 becomes 127.5,
  // rounded to 128; round_byte caps a channel larger than its alpha.
  if (a != 0 && a != 255) {
    auto un = [this](uint8_t c) { return round_byte(c * 255.0f / a); };
    sr = un(r), sg = un(g), sb = un(b);
  }
  return uint32_t(sr) | uint32_t(sg) << 8 | uint32_t(sb) << 16 | uint32_t(a) << 24;
}

}  // namespace deckwork
