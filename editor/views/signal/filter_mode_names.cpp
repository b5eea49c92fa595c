/*
 * Builds the text by walking a fixed bit table in order, so 0x50 gives "lp+hp" and 0x0F gives
 * "off".
 */
#include "views/signal/filter_mode_names.h"

namespace app {

std::string filter_mode_names(uint8_t mode) {
  static constexpr struct {
    uint8_t bit;
    const char* name;
  } kModes[3] = {{0x10, "lp"}, {0x20, "bp"}, {0x40, "hp"}};
  std::string out;
  for (const auto& m : kModes)
    if (mode & m.bit) out += (out.empty() ? "" : "+") + std::string(m.name);
  return out.empty() ? "off" : out;
}

}  // namespace app
