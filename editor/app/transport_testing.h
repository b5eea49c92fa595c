// For tests: the transport row's buttons found where the App paints them (the framed squares
// of the row, each told by the hover text it paints), and a press on one.
#pragma once

#include "app/app_testing.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

namespace app::testing {

// The framed 28-point squares of the toolbar row, left to right.
inline std::vector<ImRect> toolbar_squares(const Driver& d) {
  std::vector<ImRect> out;
  for (const deckwork::PaintRecord* r : d.log().of(deckwork::PaintRecord::Kind::Fill)) {
    const float w = r->b.x - r->a.x, h = r->b.y - r->a.y;
    if (std::abs(w - 28) < 0.5f && std::abs(h - 28) < 0.5f && r->a.y < 80) out.emplace_back(r->a, r->b);
  }
  std::sort(out.begin(), out.end(), [](const ImRect& a, const ImRect& b) { return a.Min.x < b.Min.x; });
  out.erase(std::unique(out.begin(), out.end(), [](const ImRect& a, const ImRect& b) { return a.Min.x == b.Min.x; }),
            out.end());
  return out;
}

inline bool drew_text_starting(const Driver& d, std::string_view prefix) {
  for (const deckwork::PaintRecord* r : d.log().of(deckwork::PaintRecord::Kind::Text))
    if (r->text.starts_with(prefix)) return true;
  return false;
}

// The painted button whose hover text starts with `tip`, found by hovering each square.
inline std::optional<ImRect> button_with_tip(Driver& d, std::string_view tip) {
  d.frame();
  for (const ImRect& r : toolbar_squares(d)) {
    d.move(r.GetCenter());
    d.frames(3);
    if (drew_text_starting(d, tip)) {
      d.move(ImVec2(800, 500));
      d.frame();
      return r;
    }
  }
  return std::nullopt;
}

// A double-click on the toolbar's Metronome button (two clicks within the double-click time),
// which opens its options, and two frames after; false where no Metronome button is drawn.
inline bool double_click_metronome(Driver& d) {
  const std::optional<ImRect> button = button_with_tip(d, "Metronome.");
  if (!button) return false;
  const ImVec2 at = button->GetCenter();
  d.move(at);
  d.frame();
  for (int k = 0; k < 2; ++k) {
    d.button(true, at);
    d.frame();
    d.button(false, at);
    d.frame();
  }
  d.frames(2);
  return true;
}

// A click at the rectangle's middle over three frames; the pointer then leaves.
inline void press(Driver& d, const ImRect& r) {
  d.move(r.GetCenter());
  d.frame();
  d.button(true, r.GetCenter());
  d.frame();
  d.button(false, r.GetCenter());
  d.frame();
  d.move(ImVec2(800, 500));
  d.frame();
}

}  // namespace app::testing
