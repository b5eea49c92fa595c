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

// A rectangle of the screen in window units (the top-left corner and the size).
struct ScreenRect {
  int x = 0, y = 0, w = 0, h = 0;
  friend constexpr bool operator==(const ScreenRect&, const ScreenRect&) = default;
};
// Where the first window opens when editor.txt keeps no size: the default size shrunk to the
// work area (never below the minimum), centred in it, its top-left corner inside it so the menu
// bar shows. None for an empty work area (the window system's own placement then stands).
std::optional<ScreenRect> fit_default_window(ScreenRect work_area);

}  // namespace app
