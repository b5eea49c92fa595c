// Drawing an SvgIcon (stroked along its polylines or filled even-odd) and the icon button.
// Kept apart from the reader so that the fuzzer links the reader without the toolkit.
#pragma once

#include "deckwork/interact.h"
#include "deckwork/painter.h"
#include "deckwork/svg/svg_icon.h"
#include "deckwork/theme.h"

#include <optional>
#include <string>

namespace deckwork {

namespace svg_icon {

// The scale and on-screen origin of an icon fitted into `rect` less `inset`; none when the
// inner rect is empty.
struct Fit {
  float scale = 1;
  ImVec2 origin{0, 0};
};
std::optional<Fit> fit(const SvgIcon& icon, const ImRect& rect, float inset);

void paint(const SvgIcon& icon, const Painter& p, const ImRect& rect, Color32 colour, float width);
void paint_inset(const SvgIcon& icon, const Painter& p, const ImRect& rect, Color32 colour,
                 float width, float inset);
void paint_filled(const SvgIcon& icon, const Painter& p, const ImRect& rect, Color32 colour,
                  float inset);

}  // namespace svg_icon

struct IconButton {
  std::optional<std::string> label;
  std::optional<Color32> color;
  const SvgIcon* icon = nullptr;
  float size = 28;
  bool on = false;
  bool filled = false;
  bool framed = false;

  Response show(std::string_view id, const Theme& theme) const;
};

}  // namespace deckwork
