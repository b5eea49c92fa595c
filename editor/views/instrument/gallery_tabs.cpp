// The program lists' view and kind tabs, each an `app::pill_button` with its hover text.
#include "views/instrument/gallery_tabs.h"

#include "ui/view_helpers.h"

#include "deckwork/interact.h"

#include <algorithm>

namespace instrument {
namespace {

struct Tab {
  const char* label;
  std::string tip;
};

// One row of pills; gives the index clicked.
std::optional<std::size_t> tab_row(const deckwork::Theme& t, const std::vector<Tab>& tabs, std::size_t lit, const char* what,
                                   TabRects* rects) {
  // Stays empty on a frame without a click, which callers rely on to leave their value alone.
  std::optional<std::size_t> clicked;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (i > 0) ImGui::SameLine(0, 4);
    const deckwork::Response r = app::pill_button(tabs[i].label, t, tabs[i].label, i == lit, false);
    // Rects are appended, not replaced, so a caller that passes the same list each frame has to
    // empty it first. The name is `what`, a space and the label, as in "arp view Guitar".
    if (rects) rects->emplace_back(std::string(what) + " " + tabs[i].label, r.rect);
    if (r.hovered) deckwork::tooltip(tabs[i].tip);
    if (r.clicked) clicked = i;
  }
  return clicked;
}

}  // namespace

void arp_view_tabs(const deckwork::Theme& t, uint8_t& view, float width, std::string_view hint, TabRects* rects) {
  const std::string h(hint);
  const float left = ImGui::GetCursorScreenPos().x;
  // Index 2 lies past both pills, so view 0 lights neither of them.
  const auto clicked = tab_row(t,
                               {{"Keyboard", "Each arpeggio on a keyboard, its notes lit, " + h + " (the dot)."},
                                {"Guitar", "Each arpeggio as a guitar chord, " + h + "."}},
                               view == 1 ? 0 : view == 2 ? 1 : 2, "arp view", rects);
  // The row stands over the list: as wide as it.
  const float used = ImGui::GetItemRectMax().x - left;
  // The filler follows the last pill with no gap and takes up the rest of the width, so the layout
  // counts the row as `width` wide. A row already that wide gets none.
  if (used < width) {
    ImGui::SameLine(0, 0);
    ImGui::Dummy(ImVec2(width - used, 1));
  }
  // With view 1, a click on Keyboard gives c = 1, equal to the view, so the view falls back to 0.
  // A click on Guitar gives c = 2 and the view becomes 2.
  if (clicked) {
    const uint8_t c = uint8_t(*clicked + 1);
    view = view == c ? 0 : c;
  }
}

void repoint_kind_tabs(const deckwork::Theme& t, uint8_t current, std::optional<uint8_t>& request, TabRects* rects) {
  // The clamp keeps the index from wrapping: current 0 counts as 1 and lights Wave. Current 4
  // gives index 3, past the three pills, so none is lit.
  const auto clicked =
      tab_row(t,
              {{"Wave", "Every waveform program an instrument plays, with that instrument's pitch."},
               {"Pulse", "Every pulse curve, and Stop, which leaves the pulse width where it stands."},
               {"Filter", "Every filter program, cutoff curves and tables, and Stop, which leaves the cutoff where it stands."}},
              std::size_t(std::clamp<int>(current, 1, 4) - 1), "rpt kind", rects);
  // Written only on a click, so a request already standing survives a frame without one.
  if (clicked) request = uint8_t(*clicked + 1);
}

void vibrato_view_tabs(const deckwork::Theme& t, uint8_t& view, TabRects* rects) {
  // The view serves directly as the pill's index, so a value above 1 lights neither.
  const auto clicked = tab_row(t,
                               {{"Curve", "The curves as drawn, a dot per row. Click a dot to enter there."},
                                {"Rows", "The curves as rows. Click a row to enter there."}},
                               view, "vbc view", rects);
  if (clicked) view = uint8_t(*clicked);
}

}  // namespace instrument
