#include "views/files/file_icons.h"

#include <array>

namespace browser {

namespace {

#define MV_SVG(body)                                                                                \
  "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" " \
  "stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">" body "</svg>"

constexpr std::array<std::string_view, 7> kIcons = {
    // back: an arrow pointing left
    MV_SVG("<path d=\"M19 12H5\"/><path d=\"M12 19l-7-7 7-7\"/>"),
    // forward: an arrow pointing right
    MV_SVG("<path d=\"M5 12h14\"/><path d=\"M12 5l7 7-7 7\"/>"),
    // up: an arrow pointing up
    MV_SVG("<path d=\"M12 19V5\"/><path d=\"M5 12l7-7 7 7\"/>"),
    // new folder: a folder with a plus
    MV_SVG("<path d=\"M3 6a1 1 0 0 1 1-1h5l2 2h9a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1z\"/>"
           "<path d=\"M12 10v6\"/><path d=\"M9 13h6\"/>"),
    // folder
    MV_SVG("<path d=\"M3 6a1 1 0 0 1 1-1h5l2 2h9a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1z\"/>"),
    // song file: a page with music notes
    MV_SVG("<path d=\"M14 3H6a1 1 0 0 0-1 1v16a1 1 0 0 0 1 1h12a1 1 0 0 0 1-1V8z\"/><path d=\"M14 3v5h5\"/>"
           "<path d=\"M10 17v-5l5-1v5\"/><path d=\"M9 17h1\"/><path d=\"M14 16h1\"/>"),
    // instrument file: a grand piano
    MV_SVG("<path d=\"M4 20V8a5 5 0 0 1 10 0c0 2 2 3 4 3a2 2 0 0 1 2 2v7z\"/><path d=\"M4 16h16\"/>"
           "<path d=\"M8 16v4\"/><path d=\"M12 16v4\"/><path d=\"M16 16v4\"/>"),
};

#undef MV_SVG

}  // namespace

std::string_view icon_text(int index) { return kIcons[size_t(index)]; }

std::vector<deckwork::SvgIcon> window_icons() {
  std::vector<deckwork::SvgIcon> out;
  for (std::string_view t : kIcons) out.push_back(deckwork::SvgIcon::parse(t));
  return out;
}

}  // namespace browser
