/*
 * Builds the icon table as SVG text and turns it into parsed icons. Small helpers write path and
 * rectangle elements and wrap them in an svg element, icon_texts() strings those together, and
 * parse_icons() parses each result in turn. An icon's position in the returned vector is its slot
 * number, so the order of the pushes must agree with IconSlot.
 */
#include "app/art/icons.h"

#include <string>

namespace app {

namespace {

// The path data goes in unescaped, so it must hold no double quote, which would end the attribute
// early.
std::string path(const char* d) { return std::string("<path d=\"") + d + "\"/>"; }
std::string rect(int x, int y, int w, int h, int r) {
  return "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
         std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" rx=\"" + std::to_string(r) +
         "\"/>";
}
// The box is the coordinate range the shapes are drawn in. No colour or stroke width is written
// here, so the markup carries geometry alone.
std::string svg(const std::string& body, const char* box = "0 0 24 24") {
  return std::string("<svg viewBox=\"") + box + "\">" + body + "</svg>";
}

}  // namespace

// Add new icons at the end: one inserted earlier shifts each later slot. The loop icon, for
// instance, is the tenth push and so lands at index 9, which is kIconLoop.
std::vector<std::string> icon_texts() {
  std::vector<std::string> t;
  t.push_back(svg(path("M5 5a2 2 0 0 1 3.008-1.728l11.997 6.998a2 2 0 0 1 .003 3.458l-12 7A2 2 0 0 1 5 19z")));
  t.push_back(svg(rect(14, 3, 5, 18, 1) + rect(5, 3, 5, 18, 1)));
  t.push_back(svg(rect(3, 3, 18, 18, 2)));
  t.push_back(svg(path("M19 5 8 12 19 19z") + path("M5 5V19")));
  t.push_back(svg(path("M8 5H4V19H8") + path("M20 12H9") + path("M13 8 9 12 13 16")));
  t.push_back(svg(path("M16 5H20V19H16") + path("M4 12H15") + path("M11 8 15 12 11 16")));
  // The circle is two half arcs, from (12, 4) to (12, 20) and back, because an SVG arc that ends
  // where it starts draws nothing.
  t.push_back(svg(path("M12 4A8 8 0 1 0 12 20A8 8 0 1 0 12 4z")));
  t.push_back(svg(path("M9.5 3h5l4.5 18H5z") + path("M12 18 18 5")));
  t.push_back(svg(path("M3 12h18v5H3z") + path("M12 8v13") + path("M9 3h6l-3 4z")));
  t.push_back(svg(path("m17 2 4 4-4 4") + path("M3 11v-1a4 4 0 0 1 4-4h14") + path("m7 22-4-4 4-4") +
                  path("M21 13v1a4 4 0 0 1-4 4H3")));
  t.push_back(svg(path("m12 15 4 4") + path("M19 13l-6 6a6 6 0 0 1-8.5-8.5l6-6 3 3-6 6a1.8 1.8 0 0 0 2.5 2.5l6-6z") +
                  path("m5 8 4 4")));
  t.push_back(svg(rect(2, 11, 7, 10, 1) + rect(15, 11, 7, 10, 1) + path("M9 16h6") + path("M3 5h6") +
                  path("m7 3 2 2-2 2") + path("M21 5h-6") + path("m17 3-2 2 2 2")));
  t.push_back(svg(path("M3 5v14") + path("M21 5v14") + path("M7 12h10") + path("m10 9-3 3 3 3") +
                  path("m14 9 3 3-3 3")));
  t.push_back(svg(path("M5 3h14") + path("M5 21h14") + path("M12 7v10") + path("m9 10 3-3 3 3") +
                  path("m9 14 3 3 3-3")));
  t.push_back(svg(path("M6.5 9.5a5.5 5.5 0 0 1 11 0c0 3.7-2.3 4.9-3.3 6.9-.9 1.8-.8 4.6-3.6 4.6-1.6 0-2.6-1.1-2.6-2.5") +
                  path("M9.5 9.5a2.5 2.5 0 0 1 5 0c0 1.7-1.3 2.3-2.1 3.1")));
  t.push_back(svg(path("M3 6h13v6H3z") + path("M16 11h5v6H8v-5")));
  t.push_back(svg(path("M3 19h6") + path("M9 14h4") + path("M13 9h4") + path("M17 4h4")));
  t.push_back(svg(path("M6 3l4 4-4 4-4-4z") + path("M18 3l4 4-4 4-4-4z") + path("M12 13l4 4-4 4-4-4z")));
  t.push_back(svg(path("M22 12h-4l-3 9L9 3l-3 9H2")));
  t.push_back(svg(path("M2 12H5") + path("M19 12H22") + path("M12 2V5") + path("M12 19V22") +
                  path("M12 5A7 7 0 1 0 12 19A7 7 0 1 0 12 5")));
  t.push_back(svg(path("M12 22V8") + path("M5 12H2a10 10 0 0 0 20 0h-3") + path("M12 2A3 3 0 1 0 12 8A3 3 0 1 0 12 2")));
  t.push_back(svg(path("M8 3H5a2 2 0 0 0-2 2v3") + path("M21 8V5a2 2 0 0 0-2-2h-3") +
                  path("M3 16v3a2 2 0 0 0 2 2h3") + path("M16 21h3a2 2 0 0 0 2-2v-3")));
  // This shape keeps its own coordinates, and the box fits them exactly: x runs from 27 to 27 +
  // 297 = 324, y from 45 to 45 + 247 = 292.
  t.push_back(svg(path("M102 45H168L135 79Z") + path("M128 79H143V292H128Z") + path("M54 84H113V121H54Z") +
                      path("M158 84H311V121H158Z") + path("M27 135H113V172H27Z") + path("M158 135H284V172H158Z") +
                      path("M87 186H113V224H87Z") + path("M158 186H324V224H158Z") + path("M31 237H113V275H31Z") +
                      path("M158 237H222V275H158Z"),
                  "27 45 297 247"));
  t.push_back(svg(rect(2, 6, 6, 12, 1) + path("M12 2v20") + rect(16, 6, 6, 12, 1)));
  t.push_back(svg(path("M2 12h3") + rect(5, 8, 6, 8, 1) + path("M11 12h2") + rect(13, 8, 6, 8, 1) + path("M19 12h3")));
  t.push_back(svg(rect(3, 3, 18, 18, 2) + path("M9 3v18") + path("M15 3v18") + path("M3 9h18")));
  // The outer outline and the inner circle run in opposite directions, so a nonzero fill leaves
  // the lens open.
  t.push_back(svg(path("M52 8a44 44 0 1 0 27.6 78.3l30 30a8 8 0 0 0 11.3-11.3l-30-30A44 44 0 0 0 52 8zm0 16a28 28 0 1 1 0 56 28 28 0 0 1 0-56z"),
                  "0 0 128 128"));
  t.push_back(svg(path("M3 21L4 17L16 5L19 8L7 20Z") + path("M14.5 6.5L17.5 9.5")));
  // The handle ends at 21 - 4.3 = 16.7 on both axes, where the circle of radius 8 around (11, 11)
  // passes.
  t.push_back(svg(path("M3 11A8 8 0 1 0 19 11A8 8 0 1 0 3 11") + path("m21 21-4.3-4.3")));
  return t;
}

// Keeps the order of the texts, so slots index both vectors alike. Each call parses the whole
// table again.
std::vector<deckwork::SvgIcon> parse_icons() {
  std::vector<deckwork::SvgIcon> out;
  for (const std::string& s : icon_texts()) out.push_back(deckwork::SvgIcon::parse(s));
  return out;
}

}  // namespace app
