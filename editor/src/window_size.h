// The window's inner size from the first "window " line of editor.txt.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

namespace app {

inline constexpr float kDefaultWidth = 1920, kDefaultHeight = 1440;
inline constexpr float kMinWidth = 700, kMinHeight = 420;

// The size the text of editor.txt asks for: both numbers at least 200, raised to 700 x 420.
std::optional<std::pair<float, float>> parse_window_size(std::string_view text);
// Reads editor.txt from the configuration folder; none when absent or unreadable.
std::optional<std::pair<float, float>> load_window_size();

}  // namespace app
