// The About window, also the start-up splash: the program's name, author line and C64 logo
// beside one of three pages chosen at the top (About, License, the other software's licences),
// and its Close button.
//
//   dialog host, while app.about_open:  about_window(margin, app.about_page, ..., app.about_open)
//
// Thread contract: UI thread (the pure functions: any thread).
#pragma once

#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

inline constexpr const char* kAboutPages[3] = {"About", "License", "Other licences"};

// The window's sizes for a screen `screen_w` points wide: logo k physical pixels a C64 pixel.
struct AboutSizing {
  int k = 1;
  float logo_w = 320, logo_h = 200;
  float text_w = 520;
  float body_w = 0;
};
AboutSizing about_sizing(float screen_w, float margin, float pixels_per_point);

// The License page's notice, the GNU General Public License version 2 and the third page's text.
std::string_view license_notice();
std::string_view gpl2_text();
std::string_view other_licences_text();
// A page's text split into lines at LF, a CR before the LF dropped, `first` before `second`.
std::vector<std::string_view> text_lines(std::string_view first, std::string_view second = {});
// The rows a scroll view lays out: first = floor(top / row), last = ceil(bottom / row) + 1, at
// most `count`.
struct RowSpan {
  size_t first = 0, last = 0;
};
RowSpan visible_rows(float top, float bottom, float row_h, size_t count);

// The link addresses of the About page.
inline constexpr const char* kHomePage = "https://morvane.app";
inline constexpr const char* kCommunityPage = "https://morvane.app/community";
inline constexpr const char* kDonatePage = "https://morvane.app/donate";

// Opens a link in the system's browser (SDL_OpenURL); the tests put a recorder in its place.
using UrlOpener = std::function<void(const std::string&)>;
UrlOpener& url_opener();

struct AboutLogo {
  ImTextureID texture = nullptr;
  int width = 0, height = 0;
};
// The body, from the current cursor: may change the page, the stored About page height and the
// open flag (Close). Returns the size it took.
ImVec2 about_window(float margin, uint32_t& page, const deckwork::Theme& theme, const AboutLogo& logo,
                    float& about_height, bool& open);

}  // namespace app
