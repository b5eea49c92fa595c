// The icon reader on any text: it must return, never crash, never stall.
#include "deckwork/svg/svg_icon.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const deckwork::SvgIcon icon = deckwork::SvgIcon::parse(text);
  for (const deckwork::SvgPolyline& p : icon.polylines)
    if (p.points.size() < 2) __builtin_trap();
  if (!(icon.size.x >= 1.0f) || !(icon.size.y >= 1.0f)) __builtin_trap();
  deckwork::svg_icon::parse_path_data(text);
  return 0;
}
