/*
 * Hands out two embedded pictures as views of static bytes, without copying, each length being the
 * distance from its start symbol to its end symbol.
 */
#include "app/art/pictures.h"

#include <cstddef>

extern "C" {
extern const unsigned char morvane_icon_png[], morvane_icon_png_end[];
extern const unsigned char morvane_splash_png[], morvane_splash_png_end[];
}

namespace app {

std::span<const unsigned char> icon_png() {
  return {morvane_icon_png, size_t(morvane_icon_png_end - morvane_icon_png)};
}

std::span<const unsigned char> splash_png() {
  return {morvane_splash_png, size_t(morvane_splash_png_end - morvane_splash_png)};
}

}  // namespace app
