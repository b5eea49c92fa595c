// The frame of the ARP command's arpeggio list: cells sized for the view (offsets, keyboard or
// guitar), one keyboard range around the note the step plays, the grid laid out, and whether the
// pointer rests on a cell (the gaps between cells count as the cell beside them).
#pragma once

#include "deckwork/fonts.h"
#include "deckwork/interact.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace instrument {

// What every cell of the grid shares.
struct ArpGridFrame {
  ImVec2 cell{132, 22};
  uint8_t view = 0;       // 0 offsets, 1 keyboard, 2 guitar
  int low = 0, high = 0;  // the keyboard's first and last note (low a C)
  int note = 0;           // the note the step plays, in semitones from C-0
};

// The keyboard's range for `note` and every arpeggio's offsets: from the octave of the lowest
// note played to the one of the highest, two to four octaves.
std::pair<int, int> arp_keyboard_span(int note, const std::vector<std::vector<int8_t>>& arps);
// A cell's size in `view` with its text in `font`.
ImVec2 arp_command_cell_size(uint8_t view, deckwork::FontId font);

// `count` cells in `columns` columns (6 points apart across, 4 down), each sensed for clicks and
// handed to `cell` to draw; every cell's rectangle appended to `rects`. Whether the pointer is
// over a cell or a gap between two.
bool arp_command_grid(const char* id, uint8_t view, deckwork::FontId font, const std::vector<std::vector<int8_t>>& arps,
                      int note, int columns, std::size_t count,
                      const std::function<void(std::size_t, const deckwork::Response&, const ArpGridFrame&)>& cell,
                      std::vector<ImRect>& rects);

}  // namespace instrument
