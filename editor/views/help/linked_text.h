// Sentences in which a few words are links: a click on such a word copies its target into the
// caller's slot; what the target means is the caller's. UI thread.
#pragma once

#include "deckwork/color.h"
#include "deckwork/theme.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace help {

// What a linked word names: the caller's record; `id` -1 means no target.
struct LinkTarget32 {
  int32_t id = -1;
  int32_t a = 0, b = 0;
  bool operator==(const LinkTarget32&) const = default;
};

struct LinkedPiece {
  std::string text;
  std::optional<LinkTarget32> target;
};

struct LinkedBlock {
  std::vector<LinkedPiece> first, second;
};

// One piece: a plain label at 12 (scaled) in `plain`, or with a target a clickable label in
// `link` that copies its target into `out` when clicked.
void linked_text_piece(const LinkedPiece& piece, deckwork::Color32 plain, deckwork::Color32 link,
                       std::optional<LinkTarget32>& out);
// The pieces one after another as one sentence (no spacing between them), wrapping at the
// available width.
void linked_text_row(const std::vector<LinkedPiece>& pieces, deckwork::Color32 plain,
                     deckwork::Color32 link, std::optional<LinkTarget32>& out);
// The first row in `first_colour`, the second in the theme's weak text colour; links in the
// theme's link colour.
void linked_text_block(const LinkedBlock& block, deckwork::Color32 first_colour,
                       const deckwork::Theme& theme, std::optional<LinkTarget32>& out);

}  // namespace help
