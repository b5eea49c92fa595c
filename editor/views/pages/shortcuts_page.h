// The Shortcuts page: a small popup listing the ten page keys (page_1 to page_10) with the page
// each holds. A click on a row stores what is on screen there, the x empties a stored page, the
// pencil names it. The App opens the popup, runs shortcuts_page as its body once a frame and
// applies the requests it hands back. UI thread.
#pragma once

#include "deckwork/svg/svg_icon.h"
#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace pages {

// Kept by the App between frames while the popup is open.
struct ShortcutsPageState {
  std::optional<std::pair<uint8_t, std::string>> rename;  // the row being named, its text so far
  bool focus_field = false;  // the name field takes the keyboard on its next frame
  // Where the last frame laid out each row's buttons (screen points; empty for absent buttons).
  std::array<ImRect, 10> rows{}, names{}, xs{};
  std::array<std::string, 10> labels;  // the row labels as drawn
};

struct ShortcutsPageEnv {
  // Page::title of each stored page; none for an empty slot.
  std::array<std::optional<std::string>, 10> titles;
  std::array<std::string, 10> names;  // the pages' own names (empty: unnamed)
  const deckwork::Theme& theme;
  uint8_t current_page = 10;          // 0 to 9, 10 the start page
  const deckwork::SvgIcon* pencil = nullptr;
};

struct ShortcutsPageResult {
  std::optional<uint8_t> store;  // store what is on screen on this key
  std::optional<uint8_t> empty;  // empty this key
  std::optional<std::pair<uint8_t, std::string>> rename;  // a rename ended: (slot, typed text)
};

// The key text padded with spaces to 7 characters, a space, then the title.
std::string shortcut_row_label(uint8_t slot, std::string_view title);
// The key text of page_{slot+1}, or "no key".
std::string page_key_text(uint8_t slot);
// The popup's body, in the current window.
ShortcutsPageResult shortcuts_page(ShortcutsPageState& state, const ShortcutsPageEnv& env);
// The name a rename result gives a stored page: trimmed, and empty when it equals the page's
// own title.
std::string renamed_page_name(std::string_view typed, std::string_view page_title);
// Ends a rename in progress (the popup closing keeps it): its result, if any.
std::optional<std::pair<uint8_t, std::string>> end_rename(ShortcutsPageState& state);

}  // namespace pages
