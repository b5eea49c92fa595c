// The frames view: one held-frame run of an instrument turned into rows, one per frame of the
// note, with a column per lane value printed where it changes (FrameRows), and the List that
// draws them with the frames after the last change folded into one row.
//
// Threads: UI thread only; the model is built from its arguments and never changed.
#pragma once

#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace signal_view {

struct FrameColumn {
  std::string name;
  std::vector<std::optional<std::string>> texts;  // printed where the value changes
  std::vector<uint8_t> routed;                    // 1 where the value is live
};

struct FrameChip {
  uint32_t tick = 0;
  uint16_t freq = 0, pulse = 0, cutoff = 0;
  uint8_t control = 0, routed = 0;
};

// One frame of the run as the model reads it: the register file after the frame, its song
// tick, and the Pitch and Arp step texts when a step plays.
struct RunFrame {
  std::array<uint8_t, 25> regs{};
  std::optional<uint32_t> tick;
  std::optional<std::string> pitch, arp;
};

struct FrameRows {
  std::vector<FrameColumn> columns;
  std::vector<FrameChip> chip;
  std::vector<std::optional<uint32_t>> ticks;  // the frames' song ticks, none without a voice state
  size_t frames() const { return columns.empty() ? 0 : columns[0].texts.size(); }
};

// The model of the note's frames (the run's frames from the note's start), for voice 0 to 2;
// the Arp column only with `arp_on`.
FrameRows build_frame_rows(const std::vector<RunFrame>& frames, uint64_t voice, bool arp_on);

// The first frame k from 1 on whose control register has the gate bit clear after it while the
// frame before had it set; none when the note has fewer than 2 frames or the gate never falls.
std::optional<size_t> gate_off_frame(const FrameRows& m);

// The List's kept state and what it hands back.
struct FrameListState {
  float scroll = 0;
};
struct FrameListResult {
  std::optional<uint64_t> hovered_frame;
  std::string tooltip;
  size_t rows_shown = 0;
  std::optional<size_t> fold_first;  // the fold row's first frame, when there is one
  std::vector<size_t> lit_rows;      // the first frame of each drawn row that is lit
  ImRect area;                       // where the List stood, its rows from rows_top on
  float rows_top = 0, row_height = 1;
  size_t top_frame = 0;              // the frame of the first row drawn
};

// The tooltip of a hovered frame (the fold row's range when `last` is past `frame`).
std::string frame_tooltip(const FrameRows& m, size_t frame, size_t last);

// The width of each of the List's columns (Waveform, Pitch, Pulse, Cutoff, Filter, and Arp with
// `arp_on`): the wider of its title and its widest value, and a margin.
std::vector<float> frame_column_widths(bool arp_on);
// The narrowest the frames view stands: the frame numbers, the columns and the scroll bar.
float frames_min_width(bool arp_on);

// Draws the List at the layout cursor, `height` high; `behind` writes "..." in its corner; a
// frame whose flag in `lit` is set (the step hovered in the lane view plays it) is lit.
FrameListResult draw_frame_list(FrameListState& st, const FrameRows& m, bool behind, uint8_t open_lane, float height,
                                const deckwork::Theme& t, const std::vector<bool>& lit = {});

}  // namespace signal_view
