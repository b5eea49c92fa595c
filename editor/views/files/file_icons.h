// The file window's seven icons, compiled in as SVG texts: back, forward, up, new folder, folder,
// song file and instrument file (24 by 24, strokes of width 2 in the current colour).
#pragma once

#include <string_view>
#include <vector>

#include "deckwork/svg/svg_icon.h"

namespace browser {

std::vector<deckwork::SvgIcon> window_icons();
std::string_view icon_text(int index);

}  // namespace browser
