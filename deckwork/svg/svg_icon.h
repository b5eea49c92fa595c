// Icons from a small subset of SVG: the first viewBox, the d attribute of every path and the
// geometry of every rect, flattened into polylines in viewBox units. Reading never fails and
// never stalls: what it cannot use it skips. Plain C++ (no toolkit), so the fuzzer links it alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace deckwork {

struct SvgPoint {
  float x = 0, y = 0;
  friend constexpr bool operator==(SvgPoint, SvgPoint) = default;
};

struct SvgPolyline {
  std::vector<SvgPoint> points;  // at least 2; the first is not repeated when closed
  bool closed = false;
};

struct SvgIcon {
  std::vector<SvgPolyline> polylines;
  SvgPoint size{24, 24};  // viewBox width and height, each at least 1

  static SvgIcon parse(std::string_view text);
};

namespace svg_icon {

std::vector<SvgPolyline> parse_path_data(std::string_view d);
// The value of `name="..."` in `tag` (the first match, even inside a longer name).
std::optional<std::string_view> attr_value(std::string_view tag, std::string_view name);
// The next number at `pos` (0 when there is none); `pos` moves past what was read.
float read_number(std::string_view d, size_t& pos);
// A whole text as a finite 32-bit float.
std::optional<float> parse_float(std::string_view s);

}  // namespace svg_icon

}  // namespace deckwork
