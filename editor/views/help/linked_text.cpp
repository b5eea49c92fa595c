/*
 * Sets short texts word by word on wrapping lines and makes the words of pieces with a target
 * clickable. A piece or a row opens a `Flow` at the ImGui cursor, passes it through `draw_piece`,
 * where each word moves it on, and hands it to `end_flow`, which reserves the space in ImGui. A
 * click fills `out`; without one, `out` stays as the caller left it.
 */
#include "linked_text.h"

#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace help {

namespace {

struct Flow {
  float left = 0, right = 0, x = 0, y = 0, line_h = 0;
};

// Paints one word of a piece at the flow's place, wrapping first when it does not fit.
ImRect place(Flow& f, const std::string& word, deckwork::FontId font, deckwork::Color32 c) {
  const ImVec2 size = deckwork::measure_text(word, font);
  // The test on `f.x > f.left` keeps a word wider than the whole line at the line's start instead
  // of leaving an empty line above it.
  if (f.x > f.left && f.x + size.x > f.right && word != " ") {
    f.x = f.left;
    f.y += f.line_h;
  }
  const ImRect r(ImVec2(f.x, f.y), ImVec2(f.x + size.x, f.y + size.y));
  deckwork::Painter::window(ImVec2(-1e6f, -1e6f), ImVec2(1e6f, 1e6f)).text(r.Min, deckwork::Anchor::LeftTop, word, font, c);
  f.x += size.x;
  f.line_h = std::max(f.line_h, size.y);
  return r;
}

void draw_piece(Flow& f, const LinkedPiece& piece, deckwork::Color32 plain, deckwork::Color32 link,
                std::optional<LinkTarget32>& out, int index) {
  const deckwork::FontId font = deckwork::prop_font(12);
  const bool linked = piece.target && piece.target->id != -1;
  std::size_t i = 0;
  int part = 0;
  while (i < piece.text.size()) {
    std::size_t j = piece.text.find(' ', i);
    // The space stays with the word before it: "see the map" gives "see ", "the " and "map".
    j = j == std::string::npos ? piece.text.size() : j + 1;
    const ImRect r = place(f, piece.text.substr(i, j - i), font, linked ? link : plain);
    if (linked) {
      // Piece and part number keep the IDs of the words apart, as they all hash the same "word".
      ImGui::PushID(index);
      ImGui::PushID(part++);
      const deckwork::Response resp = deckwork::interact(ImGui::GetID("word"), r, deckwork::Sense::Click);
      ImGui::PopID();
      ImGui::PopID();
      if (resp.hovered) deckwork::kit().cursor = deckwork::CursorShape::PointingHand;
      if (resp.clicked) out = *piece.target;
    }
    i = j;
  }
}

Flow start_flow() {
  Flow f;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  f.left = f.x = at.x;
  f.y = at.y;
  f.right = at.x + std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  f.line_h = deckwork::measure_text("Ag", deckwork::prop_font(12)).y;
  return f;
}

void end_flow(const Flow& f) {
  // Only the last row is reserved, from its own top; the rows above it lie between the old cursor
  // and this one.
  ImGui::SetCursorScreenPos(ImVec2(f.left, f.y));
  ImGui::ItemSize(ImVec2(f.right - f.left, f.line_h));
}

}  // namespace

void linked_text_piece(const LinkedPiece& piece, deckwork::Color32 plain, deckwork::Color32 link,
                       std::optional<LinkTarget32>& out) {
  Flow f = start_flow();
  draw_piece(f, piece, plain, link, out, 0);
  end_flow(f);
}

void linked_text_row(const std::vector<LinkedPiece>& pieces, deckwork::Color32 plain, deckwork::Color32 link,
                     std::optional<LinkTarget32>& out) {
  if (pieces.empty()) return;
  Flow f = start_flow();
  for (std::size_t i = 0; i < pieces.size(); ++i) draw_piece(f, pieces[i], plain, link, out, int(i));
  end_flow(f);
}

void linked_text_block(const LinkedBlock& block, deckwork::Color32 first_colour, const deckwork::Theme& theme,
                       std::optional<LinkTarget32>& out) {
  ImGui::PushID("linked");
  if (!block.first.empty()) {
    // Both rows number their pieces from 0, so each needs an ID scope of its own.
    ImGui::PushID(0);
    linked_text_row(block.first, first_colour, theme.accent, out);
    ImGui::PopID();
  }
  if (!block.second.empty()) {
    ImGui::PushID(1);
    linked_text_row(block.second, theme.text_dim, theme.accent, out);
    ImGui::PopID();
  }
  ImGui::PopID();
}

}  // namespace help
