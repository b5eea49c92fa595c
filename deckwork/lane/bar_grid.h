// The bar grid: a bar-chart editor for a short table of small integers (one column a step),
// with a value grid, an optional loop strip under the bars and playback cursors. It never
// changes the values: it returns what the user did as events; what must last between frames
// lives in the caller's BarGridState.
#pragma once

#include "deckwork/controls/loop_track.h"
#include "deckwork/fonts.h"
#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace deckwork {

struct LoopSpan {
  size_t start = 0, loop = 0, end = 0;
  friend constexpr bool operator==(LoopSpan, LoopSpan) = default;
};

struct PlayCursor {
  float position = 0;  // in steps: 0 the left edge of the first column
  Color32 colour;
};

struct ColumnMark {
  std::string text;
  bool shaded = false;
  bool hide_value = false;
};

struct MarkStyle {
  FontId font;
  Color32 colour;
  float angle = 0;  // radians, clockwise on screen
};

struct LineDraw {
  std::vector<int32_t> snapshot;
  size_t anchor_column = 0;
  int32_t anchor_value = 0;
  size_t touched_first = 0, touched_last = 0;
};

struct BarGridState {
  std::optional<size_t> press_column;
  std::optional<LineDraw> line;
  float shown_lo = 0, shown_hi = 0;
  std::optional<std::pair<TrackHandle, float>> handle_drag;
  float height = 120;  // of the bar area, at least 14
  bool paint_across = false;
};

enum class BarGridEventKind : uint8_t { SetValue, SetLoop, LineDone, SetView };

struct BarGridEvent {
  BarGridEventKind kind = BarGridEventKind::SetValue;
  size_t column = 0;
  int32_t value = 0;
  LoopSpan loop;
  float lo = 0, hi = 0;
};

struct BarGrid {
  std::optional<LoopSpan> loop_span;
  std::vector<PlayCursor> cursors;
  std::optional<std::pair<float, float>> view;
  int32_t min = 0, max = 255;
  int32_t default_value = 0;
  bool hex = false;

  std::vector<BarGridEvent> show(BarGridState& state, const Theme& theme,
                                 const std::vector<int32_t>& values,
                                 const std::vector<ColumnMark>& marks, const MarkStyle& style) const;
};

namespace bar_grid {

size_t column_at(float x, float left, float column_width, size_t n);
std::string value_text(bool hex, bool is_signed, int32_t v);
// The value grid's step for a shown span (powers of two when hex).
int32_t grid_step(float span, bool hex);
// The grid values from ceil(lo) to floor(hi) with whether each is labelled.
std::vector<std::pair<int32_t, bool>> grid_lines(float lo, float hi, int32_t min, int32_t max,
                                                 bool hex, float usable_height);
// A float as a 32-bit integer, saturated; NaN gives 0.
int32_t saturate32(double v);

}  // namespace bar_grid

// Paints `text` centred on (x, y), turned by `angle` (clockwise); vertical_text reads downwards.
void rotated_text(const Painter& p, float x, float y, std::string_view text, FontId font,
                  Color32 colour, float angle);
void vertical_text(const Painter& p, float x, float y, std::string_view text, FontId font,
                   Color32 colour);

}  // namespace deckwork
