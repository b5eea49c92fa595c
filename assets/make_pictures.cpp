// Draws the program's two built-in pictures, a C64-style logo of Morvane's own design:
//   icon.png    256 x 256  the window icon
//   splash.png  832 x 568  the start-up splash
// Build and run (from the build folder): ninja morvane_pictures && ./morvane_pictures ../assets
#include "deckwork/png.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using deckwork::Image;

struct Rgb { uint8_t r, g, b; };

// The C64's own palette entries used here.
constexpr Rgb kBlue{0x35, 0x28, 0x79}, kLightBlue{0x6C, 0x5E, 0xB5}, kRed{0x68, 0x37, 0x2B},
    kOrange{0x6F, 0x4F, 0x25}, kYellow{0xB8, 0xC7, 0x6F}, kGreen{0x58, 0x8D, 0x43},
    kCyan{0x70, 0xA4, 0xB2}, kWhite{0xFF, 0xFF, 0xFF};

// 8 x 8 character cells, one byte a row, bit 7 on the left.
struct Glyph { char c; uint8_t rows[8]; };
// Each set bit is one font pixel: the top row of T, 0x7E, is 01111110, so columns 1 to 6 are drawn
// and 0 and 7 stay empty. The blank cell must stay last, since glyph() falls back to the last
// entry.
constexpr Glyph kFont[] = {
    {'A', {0x18, 0x3C, 0x66, 0x7E, 0x66, 0x66, 0x66, 0x00}},
    {'C', {0x3C, 0x66, 0x60, 0x60, 0x60, 0x66, 0x3C, 0x00}},
    {'D', {0x78, 0x6C, 0x66, 0x66, 0x66, 0x6C, 0x78, 0x00}},
    {'E', {0x7E, 0x60, 0x60, 0x78, 0x60, 0x60, 0x7E, 0x00}},
    {'I', {0x3C, 0x18, 0x18, 0x18, 0x18, 0x18, 0x3C, 0x00}},
    {'M', {0x63, 0x77, 0x7F, 0x6B, 0x63, 0x63, 0x63, 0x00}},
    {'N', {0x66, 0x76, 0x7E, 0x7E, 0x6E, 0x66, 0x66, 0x00}},
    {'O', {0x3C, 0x66, 0x66, 0x66, 0x66, 0x66, 0x3C, 0x00}},
    {'R', {0x7C, 0x66, 0x66, 0x7C, 0x78, 0x6C, 0x66, 0x00}},
    {'S', {0x3C, 0x66, 0x60, 0x3C, 0x06, 0x66, 0x3C, 0x00}},
    {'T', {0x7E, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x00}},
    {'U', {0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x3C, 0x00}},
    {'V', {0x66, 0x66, 0x66, 0x66, 0x66, 0x3C, 0x18, 0x00}},
    {'6', {0x3C, 0x66, 0x60, 0x7C, 0x66, 0x66, 0x3C, 0x00}},
    {'1', {0x18, 0x38, 0x18, 0x18, 0x18, 0x18, 0x7E, 0x00}},
    {'5', {0x7E, 0x60, 0x7C, 0x06, 0x06, 0x66, 0x3C, 0x00}},
    {'8', {0x3C, 0x66, 0x66, 0x3C, 0x66, 0x66, 0x3C, 0x00}},
    {'0', {0x3C, 0x66, 0x6E, 0x76, 0x66, 0x66, 0x3C, 0x00}},
    {' ', {0, 0, 0, 0, 0, 0, 0, 0}},
};

// Linear search by character. One that is not in the table gets the blank cell, so it leaves a gap
// of normal width and the result is never null.
const Glyph* glyph(char c) {
  for (const auto& g : kFont)
    if (g.c == c) return &g;
  return &kFont[sizeof kFont / sizeof kFont[0] - 1];
}

// Pixels outside the picture are dropped, so callers may draw over an edge. The colour and alpha
// replace what was there; nothing is blended.
void put(Image& im, int x, int y, Rgb c, uint8_t a = 255) {
  if (x < 0 || y < 0 || x >= im.width || y >= im.height) return;
  // Rows run from the top, four bytes a pixel: in a 256-wide picture (2, 1) starts at byte (256 +
  // 2) * 4 = 1032.
  uint8_t* p = &im.rgba[(size_t(y) * im.width + x) * 4];
  p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = a;
}

void fill(Image& im, int x0, int y0, int w, int h, Rgb c, uint8_t a = 255) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) put(im, x, y, c, a);
}

// Text in the 8 x 8 font, each font pixel `s` picture pixels, with a one-pixel drop shadow.
void text(Image& im, int x, int y, int s, const char* t, Rgb c, Rgb shadow) {
  // The whole shadow goes down before any letter face. Drawn letter by letter, the shadow of one
  // could cover the face of the letter before it.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; t[i]; ++i) {
      const Glyph* g = glyph(t[i]);
      for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col)
          if (g->rows[row] & (0x80 >> col)) {
            // The shadow moves right and down by half a font pixel: 11 picture pixels at scale 22,
            // 2 at scale 4.
            int off = pass == 0 ? s / 2 : 0;
            fill(im, x + (i * 8 + col) * s + off, y + row * s + off, s, s, pass ? c : shadow);
          }
    }
}

// The five bands of the logo, each `h` high, slanting up to the right.
void stripes(Image& im, int x0, int y0, int w, int h) {
  // Within a band each line starts one pixel left of the line above: at h = 14 the top line starts
  // at x0 + 14 and the bottom one at x0 + 1. Each band starts again from the same x0, and together
  // they are 5 * h high.
  const Rgb bands[] = {kRed, kOrange, kYellow, kGreen, kCyan};
  for (int b = 0; b < 5; ++b)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) put(im, x0 + x + (h - y) + b * 0, y0 + b * h + y, bands[b]);
}

Image blank(int w, int h, Rgb c) {
  Image im{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
  fill(im, 0, 0, w, h, c);
  return im;
}

Image icon() {
  Image im = blank(256, 256, kLightBlue);
  im.rgba.assign(im.rgba.size(), 0);  // transparent outside the rounded square
  const int r = 40;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      // (cx, cy) is the point nearest to the pixel in the inner square from 40 to 215, so one
      // distance test serves both the straight sides and the round corners.
      int cx = x < r ? r : x > 255 - r ? 255 - r : x, cy = y < r ? r : y > 255 - r ? 255 - r : y;
      int dx = x - cx, dy = y - cy;
      // Pixel (10, 20) has offsets -30 and -20, squared distance 1300: within 1600, so painted,
      // and over 784 (28 squared), so in the 12-pixel border. Pixel (0, 0) gives 3200 and stays
      // transparent.
      if (dx * dx + dy * dy <= r * r) put(im, x, y, dx * dx + dy * dy > (r - 12) * (r - 12) ||
                                                x < 12 || y < 12 || x > 243 || y > 243
                                            ? kLightBlue : kBlue);
    }
  // The bottom row of M is empty, so its face ends at y = 183 and its shadow at 194, just above
  // the stripes at 196.
  text(im, 29, 30, 22, "M", kWhite, kLightBlue);
  stripes(im, 40, 196, 170, 6);
  return im;
}

Image splash() {
  Image im = blank(832, 568, kLightBlue);
  fill(im, 32, 32, 768, 504, kBlue);
  // The text lines are centred by hand: 7 letters of 96 pixels make 672, leaving 80 on each side
  // of 832. A changed string or scale needs a new x.
  text(im, 80, 92, 12, "MORVANE", kWhite, kLightBlue);
  stripes(im, 80, 214, 660, 14);
  text(im, 160, 330, 4, "SID MUSIC EDITOR", kLightBlue, kBlue);
  text(im, 272, 420, 4, "6581 8580", kCyan, kBlue);
  return im;
}

bool save(const Image& im, const std::string& path) {
  auto png = deckwork::encode_png(im);
  if (!png) {
    std::fprintf(stderr, "%s was not written: %s\n", path.c_str(), png.error().c_str());
    return false;
  }
  // The bytes go to a temporary name first, so a write that fails here leaves an earlier picture
  // in place. The inner block closes the stream before the rename.
  const std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary);
    f.write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    if (!f) {
      std::fprintf(stderr, "%s was not written: cannot write %s\n", path.c_str(), tmp.c_str());
      return false;
    }
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  // If the icon fails, the splash is neither drawn nor saved, and the exit code is 1.
  bool ok = save(icon(), dir + "/icon.png") && save(splash(), dir + "/splash.png");
  return ok ? 0 : 1;
}
