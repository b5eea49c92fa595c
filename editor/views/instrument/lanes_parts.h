// The LANES panel's pieces, shared by its files: the small widgets (buttons, toggle cells, the
// typed step boxes) and the program editors the panel hands its shown steps to.
#pragma once

#include "views/instrument/lanes_panel.h"
#include "views/instrument/page_parts.h"

#include "deckwork/lane/bar_grid.h"

#include <functional>

namespace instrument {

// A small framed button with its hover text; true when clicked.
bool lane_button(const ListFrame& f, const char* id, const std::string& label, const std::string& tip,
                 bool enabled = true, bool lit = false, float text_size = 11);
// A text at the layout cursor in a colour, one line.
void lane_label(const std::string& text, float size, deckwork::Color32 c, const std::string& tip = {});

// One row of on/off cells over `width`, one a state; the cells clicked as (index, new state).
// `glyph` paints an on cell's mark as that waveform bit's shape, else a dot of `radius`.
std::vector<std::pair<std::size_t, bool>> toggle_cells(LanesState& ls, const std::string& name, float width, float height,
                                                       const deckwork::Theme& style, const std::vector<bool>& states,
                                                       std::optional<uint8_t> glyph, float radius);

// What a row of typed step boxes reports in a frame.
struct LaneBoxResult {
  enum Kind : uint8_t { None, FirstTyped, StepTyped, Delete } kind = None;
  std::size_t index = 0;
  std::string text;
};
LaneBoxResult draw_lane_box(ListFrame& f, float indent, std::optional<std::pair<float, std::string>> first_box, float gap,
                            float column, const std::vector<std::string>& texts, deckwork::Color32 colour,
                            bool (*filter)(char), bool allow_delete);

// The shown steps of one lane, handed to its editor.
struct ProgramArgs {
  uint16_t lane = 0;
  std::size_t first = 0;  // data index of the first shown step
  std::vector<int32_t> steps;
  std::size_t start = 0, loop = 0, end = 0;  // shown-step indices
  float column = 18;
  uint8_t instrument = 0;
  std::vector<deckwork::PlayCursor> cursors;
};
// The open slot's editor: the waveform matrix, the pitch bars or a byte table.
void draw_lane_programs(ListFrame& f, const ProgramArgs& a);

// The loop change of shown-step indices, as lane data indices waiting for the release.
void stage_loop(ListFrame& f, const ProgramArgs& a, std::size_t start, std::size_t loop, std::size_t end);

// What a filter row hands back: the bits of each control byte to set, their value, the label.
struct FilterCtlRequest {
  uint8_t mask = 0, value = 0;
  std::string label;
};
// Under a filter table's grid: the FILTER CTL header with its add/remove button, and the
// Resonance bars (`h` high) over the shown steps' control bytes.
void filter_ctl_row(ListFrame& f, bool has_control);
std::vector<deckwork::BarGridEvent> resonance_bars(ListFrame& f, const ProgramArgs& a, const std::vector<uint8_t>& ctl, float h);
void resonance_row(ListFrame& f, const ProgramArgs& a, const std::vector<uint8_t>& ctl, float h);
// Above the open instrument's filter program: the Routing row and, for a curve, the Pass band
// row; what they hand back is applied at once.
void filter_program_rows(ListFrame& f);

}  // namespace instrument
