/*
 * Turns the text of editor.txt into a window size, and a screen's work area into the first
 * window's rectangle. load_window_size finds and reads the file and hands its text to
 * parse_window_size, which picks the deciding line and passes what follows the word to size_from.
 * A failure at any of these steps gives nullopt. fit_default_window stands apart and reads no
 * file.
 */
#include "window_size.h"

#include "config_path.h"

#include "sidcore/base/read_file.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <sstream>
#include <string>

namespace app {

namespace {

std::optional<float> number(const std::string& field) {
  float v = 0;
  const char* begin = field.data();
  const char* end = begin + field.size();
  if (begin != end && *begin == '+') ++begin;  // a leading plus sign is a number's too
  auto [p, ec] = std::from_chars(begin, end, v);
  // std::from_chars stops at the first character it can't use, so p != end turns away 1200px. v ==
  // v is false only for NaN, which from_chars does accept.
  if (ec != std::errc() || p != end || !(v == v)) return std::nullopt;
  return v;
}

std::optional<std::pair<float, float>> size_from(std::string_view rest) {
  std::istringstream in{std::string(rest)};
  std::string w, h;
  if (!(in >> w >> h)) return std::nullopt;
  auto fw = number(w), fh = number(h);
  // Testing before raising is what turns 150 away while 300 by 300 becomes 700 by 420.
  if (!fw || !fh || !(*fw >= 200) || !(*fh >= 200)) return std::nullopt;
  return std::pair{std::max(*fw, kMinWidth), std::max(*fh, kMinHeight)};
}

}  // namespace

std::optional<std::pair<float, float>> parse_window_size(std::string_view text) {
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() < 7) continue;
    if (line.starts_with("window ")) return size_from(line.substr(7));  // the first one decides
  }
  return std::nullopt;
}

std::optional<std::pair<float, float>> load_window_size() {
  auto path = config_path("editor.txt");
  if (!path) return std::nullopt;
  const auto text = morvane::read_user_file(*path);
  if (!text) return std::nullopt;
  return parse_window_size(*text);
}

std::optional<ScreenRect> fit_default_window(ScreenRect area) {
  if (area.w <= 0 || area.h <= 0) return std::nullopt;
  ScreenRect r;
  r.w = std::max(std::min(int(kDefaultWidth), area.w), int(kMinWidth));
  r.h = std::max(std::min(int(kDefaultHeight), area.h), int(kMinHeight));
  // Larger than the area only at the minimum: it then starts at the area's corner.
  r.x = area.x + std::max(0, (area.w - r.w) / 2);
  r.y = area.y + std::max(0, (area.h - r.h) / 2);
  return r;
}

}  // namespace app
