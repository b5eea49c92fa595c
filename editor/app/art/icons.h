// The shell's icon table: 28 outline icons (slots 0 to 27) and the help search field's
// magnifying glass (slot 28), as SVG text and parsed.
#pragma once

#include "deckwork/svg/svg_icon.h"

#include <string>
#include <vector>

namespace app {

enum IconSlot : uint8_t {
  kIconPlay = 0, kIconPause = 1, kIconStop = 2, kIconRewind = 3, kIconClipStart = 4,
  kIconClipEnd = 5, kIconRecord = 6, kIconMetronome = 7, kIconLoop = 9, kIconChase = 19,
  kIconSideBySide = 23, kIconSearch = 28,
};

std::vector<std::string> icon_texts();
std::vector<deckwork::SvgIcon> parse_icons();

}  // namespace app
