// For tests that draw into a real window under the X display: the window's own pixels, cut out
// of a shot of the whole screen (ImageMagick's import) and kept as a PNG file to look at.
#pragma once

#include "deckwork/png.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <expected>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace deckwork::testing {

// The current SDL window's top-left `width` x `height` pixels; the screen's shot goes to
// `root_file`, the window's to `file`. The error says what failed.
inline std::expected<Image, std::string> shoot_window(int width, int height, const std::string& root_file,
                                                      const std::string& file) {
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(SDL_GL_GetCurrentWindow(), &wx, &wy);
  if (std::system(("import -window root png:" + root_file + " 2>/dev/null").c_str()) != 0)
    return std::unexpected("import could not shoot the screen");
  std::ifstream in(root_file, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  auto img = decode_png(bytes);
  if (!img) return std::unexpected(img.error());
  // In the window's own coordinates: what lies off the screen stays 0 (a window wider than the
  // screen stands partly off it).
  const int x0 = std::max(0, -wx), x1 = std::min(width, img->width - wx);
  const int y0 = std::max(0, -wy), y1 = std::min(height, img->height - wy);
  if (x0 >= x1 || y0 >= y1) return std::unexpected("the window lies off the screen");
  Image shot;
  shot.width = width;
  shot.height = height;
  shot.rgba.assign(std::size_t(width) * std::size_t(height) * 4, 0);
  for (int y = y0; y < y1; ++y)
    std::copy_n(&img->rgba[(std::size_t(y + wy) * std::size_t(img->width) + std::size_t(x0 + wx)) * 4],
                std::size_t(x1 - x0) * 4, &shot.rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x0)) * 4]);
  const auto png = encode_png(shot);
  if (!png) return std::unexpected(png.error());
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  return shot;
}

}  // namespace deckwork::testing
