// The arpeggio gallery's pictures: the lit keyboard and the guitar chord chart.
#include "views/instrument/gallery.h"

#include <algorithm>
#include <string>

namespace instrument {

using deckwork::Color32;

namespace {

bool is_black(int note) {
  const int pc = ((note % 12) + 12) % 12;
  return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// The darkest fill: the theme's background.
Color32 darkest(const deckwork::Theme& t) { return t.bg; }

}  // namespace

void draw_arp_keyboard(const deckwork::Painter& p, const ImRect& r, int low, int high, const std::vector<int>& lit, int root,
                       const deckwork::Theme& t) {
  // Together with the check for no white keys, this keeps the key width from being divided by
  // zero; a range of one black key has none.
  if (high < low) return;
  int whites = 0;
  for (int n = low; n <= high; ++n) whites += !is_black(n);
  if (whites == 0) return;
  // From 48 to 71 there are 14 white keys, so a picture 126 wide gives each 9.
  const float ww = r.GetWidth() / float(whites);
  auto lit_here = [&](int n) { return std::find(lit.begin(), lit.end(), n) != lit.end(); };
  auto dot = [&](const ImRect& key, bool on_white_or_lit) {
    // The dot scales with the key within fixed limits, so it stays visible on narrow keys and
    // small on wide ones.
    const float radius = std::clamp(0.22f * key.GetWidth(), 1.0f, 2.5f);
    p.circle_filled(ImVec2(key.GetCenter().x, key.Max.y - std::min(key.GetWidth(), 6.0f)), radius,
                    on_white_or_lit ? darkest(t) : t.text);
  };
  // White keys first, then the black keys over their boundaries.
  std::vector<std::pair<int, float>> blacks;  // note, the x of the boundary it sits on
  // Counts the white keys drawn so far, which is also the boundary a black key sits on: after C it
  // is 1, so C sharp is centred on the line between C and D.
  int w = 0;
  for (int n = low; n <= high; ++n) {
    if (is_black(n)) {
      blacks.emplace_back(n, r.Min.x + float(w) * ww);
      continue;
    }
    const ImRect key(ImVec2(r.Min.x + float(w) * ww, r.Min.y), ImVec2(r.Min.x + float(w + 1) * ww, r.Max.y));
    p.rect_filled(key.Min, key.Max, {}, lit_here(n) ? t.accent_hi : t.text);
    p.rect_stroke(key.Min, key.Max, {}, 1, darkest(t));
    if (n == root) dot(key, true);
    ++w;
  }
  // This needs its own pass: a white key drawn later would cover the right half of the black key
  // before it.
  for (const auto& [n, x] : blacks) {
    const ImRect key(ImVec2(x - 0.3f * ww, r.Min.y), ImVec2(x + 0.3f * ww, r.Min.y + 0.6f * r.GetHeight()));
    const bool on = lit_here(n);
    p.rect_filled(key.Min, key.Max, {}, on ? t.accent_hi : t.inset);
    p.rect_stroke(key.Min, key.Max, {}, 1, darkest(t));
    // The root is dotted even when it isn't lit; the dot is dark on a lit key and light on an
    // unlit one, to stand out from the fill.
    if (n == root) dot(key, on);
  }
}

void draw_guitar_chord(const deckwork::Painter& p, const ImRect& r, const std::vector<int>& notes, int root,
                       const deckwork::Theme& t) {
  const std::optional<Voicing> v = guitar_voicing(notes, root);
  if (!v) {
    p.text(ImVec2(r.Min.x, r.GetCenter().y), deckwork::Anchor::LeftCenter, "no guitar chord\nhas all its notes",
           deckwork::prop_font(9), t.text_dim);
    return;
  }
  // The height is split into five equal parts, one for the open and muted marks and four for the
  // frets. A height of 60 gives a spacing of 12 and a chart 60 wide and 48 high, set in by 6 so
  // the marks of the outer strings fit.
  const float d = r.GetHeight() / 5;
  const float left = r.Min.x + d / 2, top = r.Min.y + d;
  const ImRect chart(ImVec2(left, top), ImVec2(left + 5 * d, top + 4 * d));
  p.rect_filled(chart.Min, chart.Max, {}, t.inset);
  for (int s = 0; s < 6; ++s) p.line(ImVec2(left + float(s) * d, top), ImVec2(left + float(s) * d, chart.Max.y), 1, t.text_dim);
  for (int f = 0; f <= 4; ++f) p.line(ImVec2(left, top + float(f) * d), ImVec2(chart.Max.x, top + float(f) * d), 1, t.text_dim);
  const uint8_t first = guitar_first_fret(*v);
  // A thick top line stands for the nut when the chart starts at fret 1; otherwise the starting
  // fret is written beside the first row.
  if (first == 1) p.rect_filled(ImVec2(left, top - 1.5f), ImVec2(chart.Max.x, top + 1.5f), {}, t.text);
  else
    p.text(ImVec2(chart.Max.x + 0.6f * d, top + d / 2), deckwork::Anchor::LeftCenter, std::to_string(first) + "fr",
           deckwork::prop_font(9), t.text_dim);
  // Gives the middle of a fret's row: with the chart starting at 5, fret 7 lies 2.5 spacings below
  // the top. Four rows are enough, since a voicing's frets span at most four and the chart starts
  // at 1 only when none is above 4.
  auto fret_y = [&](int fret) { return top + (float(fret - first) + 0.5f) * d; };
  const Fingering fg = guitar_fingering(*v);
  // The bar goes down before the dots and has their radius and colour, so the dots of the barred
  // strings merge into it.
  if (fg.kind == Fingering::Barre)
    p.rect_filled(ImVec2(left + float(fg.from) * d - 0.38f * d, fret_y(fg.fret) - 0.38f * d),
                  ImVec2(left + float(fg.to) * d + 0.38f * d, fret_y(fg.fret) + 0.38f * d), deckwork::Rounding::all(0.38f * d),
                  t.accent_hi);
  for (int s = 0; s < 6; ++s) {
    // Halfway up the part left free above the chart, where the cross of a muted string or the ring
    // of an open one goes.
    const float x = left + float(s) * d, y = top - d / 2;
    if (!(*v)[s]) {
      p.line(ImVec2(x - d / 4, y - d / 4), ImVec2(x + d / 4, y + d / 4), 1, t.text_dim);
      p.line(ImVec2(x + d / 4, y - d / 4), ImVec2(x - d / 4, y + d / 4), 1, t.text_dim);
    } else if (*(*v)[s] == 0) {
      p.circle_stroke(ImVec2(x, y), d / 4, 1, t.text_dim);
    } else {
      p.circle_filled(ImVec2(x, fret_y(*(*v)[s])), 0.38f * d, t.accent_hi);
    }
  }
}

}  // namespace instrument
