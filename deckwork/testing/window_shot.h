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
  Image shot;
  shot.width = std::min(width, img->width - wx);
  shot.height = std::min(height, img->height - wy);
  if (shot.width <= 0 || shot.height <= 0) return std::unexpected("the window lies off the screen");
  shot.rgba.resize(std::size_t(shot.width * shot.height) * 4);
  for (int y = 0; y < shot.height; ++y)
    std::copy_n(&img->rgba[std::size_t((y + wy) * img->width + wx) * 4], shot.width * 4,
                &shot.rgba[std::size_t(y * shot.width) * 4]);
  const auto png = encode_png(shot);
  if (!png) return std::unexpected(png.error());
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  return shot;
}

}  // namespace deckwork::testing
