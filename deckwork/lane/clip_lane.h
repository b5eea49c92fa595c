// The clip lane: the timeline widget's record, its rows and clips, the time grid, the row
// geometry and the events a frame reports. The piano roll shares the grid arithmetic
// (`clip_lane::grid_step`) and the lane painters (lane_paint.h).
#pragma once

#include "deckwork/controls/mods.h"
#include "deckwork/input.h"
#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace deckwork {

// A rect that holds nothing: min +infinity, max -infinity.
inline ImRect absent_rect() {
  constexpr float inf = std::numeric_limits<float>::infinity();
  return ImRect(ImVec2(inf, inf), ImVec2(-inf, -inf));
}

// A small text label of a row header; `colour` 0..7 picks text, text_dim, border, border_hi,
// ok, warn, highlight, accent_alt of the theme.
struct Chip {
  std::string text;
  bool boxed = false;
  uint8_t colour = 0;
};

// The modifier bindings of the lane's drag gestures.
struct LaneGestures {
  MouseMods tl_link{false, true, false};  // a linked copy of the clips dragged
  MouseMods tl_copy{true, false, false};  // a copy of the clips dragged
  MouseMods tl_split{false, true, true};  // split a clip where it is pressed
  MouseMods tl_pick{false, false, true};  // add clips to the selection or take out, or band more
  MouseMods tl_zoom{true, false, false};  // zoom to the span dragged on the ruler
  MouseMods tl_range{false, false, true};  // the record range, pressed or dragged on the ruler
  // True when the held keys make a press a pick (and no drag-copy binding is in force).
  bool pick_active(Mods held) const;
};

struct LaneLabel {
  std::string label;
  bool on = false;
};

struct LaneBanner {
  std::string message;
  std::string button;
};

struct LaneRow {
  std::string name;
  std::vector<Chip> chips;
  std::optional<LaneLabel> a_label;
  std::optional<LaneBanner> banner;
  std::optional<float> height;
  float level = 0, peak = 0;
  bool mute = false, solo = false, r_on = false, l_on = false;
  bool marked = false, flv = false, filtered = false;
  uint8_t filter_mode = 0;
  bool controls_hidden = false;
  bool can_add = false, can_remove = false;
  bool lane = false;
  bool grip = false;
  uint8_t fold = 2;  // 0 expanded, 1 collapsed, 2 no arrow
};

struct LaneClip {
  std::string name;
  uint64_t key = 0;
  uint64_t row = 0;
  double start = 0, length = 0;
  uint64_t link = 0;
  Color32 colour;
  bool ghost = false;
};

// One clip being dragged, as it was when the drag began.
struct DraggedClip {
  double start = 0;
  uint64_t row = 0;
  double length = 0;
};

// The row header's parts; a part that is not there is absent_rect().
struct HeaderLayout {
  ImRect l_button, a_button, r_button, m_button, s_button, meter, tag, filter_mark, fold_arrow,
      corner_box;
  bool a_fits = false, buttons_fit = false, tall_18 = false, tall_24 = false;
  bool compact = false;
};

struct RMSL {
  ImRect r, m, s, l;
};

// The view handed to the lane-row callback.
struct LaneView {
  double scroll_tick = 0;
  float lanes_left = 0;
  float px_per_tick = 1;
};

enum class ClipLaneEventKind : uint8_t {
  Select, TogglePick, BandPick, MovePreview, ResizePreview, Split, PlaceCursor,
  EmptyDoubleClick, ClipDoubleClick, Seek, SeekAndPlay, MClick, SClick, RClick, LClick, LMenu,
  RMenu, AClick, AMenu, HeaderMenu, ChipMenu, ClipMenu, EmptyMenu, HeaderClick, LocatorsMoved,
  LoopToggle, RecordRangeSet, RecordRangeClear, RulerMenu, FoldClick, AddClick, RemoveClick,
  LanePointer, BandDone, RowResize, BannerClick
};

// One thing the user did. Only the fields of its kind are meaningful:
//   Select: hit, key. TogglePick, BandPick, ClipDoubleClick: key.
//   MovePreview: linked, copy, key, row, tick (start). ResizePreview: key, tick (start), tick2 (length).
//   Split: key, tick. EmptyDoubleClick: row, tick. PlaceCursor, EmptyMenu: row, tick (on the
//   snap), tick2 (snapped: on the grid while snap is on).
//   Seek, SeekAndPlay, RulerMenu: tick. ClipMenu: key, tick (on the snap), tick2 (snapped).
//   Button clicks, menus, FoldClick, AddClick, RemoveClick, HeaderClick, BannerClick: row.
//   ChipMenu: row, chip. LocatorsMoved: tick, tick2, tick3 (A, R, B).
//   RecordRangeSet: tick, tick2 (start, end). LanePointer: phase, value, row_height, row,
//   tick (on the snap), tick2 (raw). BandDone: tick, tick2 (from, to), row, row2 (first, last).
//   RowResize: value (delta), row.
struct ClipLaneEvent {
  ClipLaneEventKind kind = ClipLaneEventKind::Select;
  bool hit = false, linked = false, copy = false;
  uint64_t key = 0, row = 0, row2 = 0, chip = 0;
  double tick = 0, tick2 = 0, tick3 = 0;
  uint8_t phase = 0;
  float value = 0, row_height = 0;
};

// The grid over song time: `step` ticks between lines, bar numbers every `label_stride` bars.
struct GridStep {
  int64_t step = 1;
  uint64_t label_stride = 1;
  friend constexpr bool operator==(GridStep, GridStep) = default;
};

struct ClipLane;

// The clip under a point: `zone` 0 body, 1 left edge, 2 right edge, 255 none; `index` into the list.
struct ClipHit {
  uint8_t zone = 255;
  size_t index = 0;
  bool found() const { return zone != 255; }
};

// Draws inside one clip (after its body, before its name).
using ClipContentFn = std::function<void(const LaneClip&, const ImRect&, const Painter&)>;
// Draws one lane row.
using LaneRowFn = std::function<void(size_t row, const ImRect&, const LaneView&, const Painter&)>;

struct ClipLaneArgs {
  const std::vector<LaneRow>* rows = nullptr;
  const std::vector<LaneClip>* clips = nullptr;
  const std::vector<uint64_t>* selection = nullptr;
  std::optional<std::pair<uint64_t, double>> cursor;
  std::optional<uint64_t> active_row;
  const std::vector<double>* playheads = nullptr;
  std::optional<double> follow;
  std::array<double, 3> locators{0, 0, 0};
  bool loop_on = false;
  std::optional<std::pair<double, double>> record_range;
  ClipContentFn clip_content;
  LaneRowFn lane_row;
};

struct ClipLane {
  // Layout and options, set by the caller.
  float header_width = 160;
  float side_width = 0;
  float strip_height = 14;
  float ruler_height = 22;
  float scrollbar_height = 10;
  std::optional<float> max_row_height;
  uint32_t bar_ticks = 16, beat_ticks = 4;
  double snap = 1.0;
  LaneGestures gestures;
  std::string corner_label;
  std::vector<uint64_t> lit_links;

  // View.
  double scroll_tick = 0;
  float px_per_tick = 4;
  float row_height = 60;

  // Gesture state.
  bool zoom_drag = false;
  double zoom_anchor = 0;
  bool lane_press = false;
  uint64_t lane_press_row = 0;
  ImVec2 lane_press_pos{0, 0};
  std::optional<uint64_t> resize_row;
  uint64_t range_drag = 2;  // 0 anchor, 1 move, 2 none
  double range_anchor = 0;
  ImVec2 range_press_pos{0, 0};
  bool range_moved = false;
  int64_t locator_drag = -1;  // -1 none, 0 A, 1 R, 2 B, 3 the A..B band
  double locator_grab = 0;
  uint8_t scroll_drag = 2;  // 0 thumb body, 1 thumb edge, 2 none
  uint8_t scroll_edge = 2;  // 0 right edge, 1 left edge, 2 body
  float scroll_press_x = 0;
  double scroll_ticks_per_point = 0, scroll_from = 0, scroll_to = 0;
  std::optional<std::vector<DraggedClip>> drag;
  uint64_t drag_key = 0;
  double drag_offset = 0;
  uint8_t drag_edge = 0;  // 0 body, 1 left edge, 2 right edge
  uint32_t band = 0;
  ImVec2 band_origin{0, 0};
  bool panning = false;
  bool scrubbing = false;

  // Published each frame.
  bool scrollbar_shown = false;
  ImRect scrollbar_track, scrollbar_thumb;
  std::vector<std::pair<uint64_t, ImRect>> chip_hits;

  // Time grid.
  double snap_tick(double tick) const;
  float tick_to_x(float lanes_left, double tick) const;
  double x_to_tick(float lanes_left, float x) const;

  // Row geometry.
  std::vector<float> row_offsets(const std::vector<LaneRow>& rows) const;
  // The rows' offsets from the first row's top (one more than the rows), a row without a height
  // of its own `row_height` high.
  static std::vector<float> row_offsets(const std::vector<LaneRow>& rows, float row_height);
  float rows_height(const std::vector<LaneRow>& rows) const;
  std::optional<std::pair<size_t, double>> hit_test(const ImRect& rect,
                                                     const std::vector<LaneRow>& rows,
                                                     ImVec2 p) const;
  ImRect span_rect(const ImRect& rect, const std::vector<LaneRow>& rows, size_t row,
                   double start, double end) const;
  ImRect strip_rect(ImVec2 origin, double start, double end) const;
  std::vector<ImRect> side_rects(const ImRect& rect, const std::vector<LaneRow>& rows) const;
  std::vector<std::optional<ImRect>> a_button_rects(const ImRect& rect,
                                                    const std::vector<LaneRow>& rows) const;
  std::vector<std::optional<RMSL>> button_rects(const ImRect& rect,
                                                const std::vector<LaneRow>& rows) const;
  void cancel_drag();

  // Hit tests of the clips and rows; `lanes` is the lanes area's top-left corner and `offsets`
  // those of row_offsets. Ghosts and clips on invalid or lane rows are never hit.
  ClipHit clip_at(const std::vector<LaneClip>& clips, const std::vector<LaneRow>& rows,
                  const std::vector<float>& offsets, ImVec2 lanes, ImVec2 p) const;
  // The last row whose top is at or above y, clamped to the last row (0 with no rows).
  static size_t row_at(const std::vector<float>& offsets, float lanes_top, size_t count, float y);
  ImRect clip_rect(const std::vector<float>& offsets, ImVec2 lanes, const LaneClip& clip) const;
  // The scrollbar thumb for scroll s, visible span v and total span; the hit zone of x on it:
  // 1 left edge, 0 right edge, 2 body.
  static ImRect scroll_thumb(const ImRect& track, double s, double v, double total);
  // A thumb's span [a, b] along a track from lo to hi: grown about its middle to at least 16
  // points (or the track's length), then moved back inside the track.
  static std::pair<float, float> thumb_span(float lo, float hi, float a, float b);
  static uint8_t thumb_hit(const ImRect& thumb, float x);
  // A scroll bar's track and thumb, the thumb dimmed to half unless lit (dragged or under the
  // pointer); a lit thumb on a track wider than high, 15 points wide or more, shows a grip line
  // near each end.
  static void paint_scroll_bar(const Painter& p, const Theme& theme, const ImRect& track, const ImRect& thumb,
                               bool lit);
  // The LanePointer event of row `row` spanning `row_rect`, for the pointer p.
  ClipLaneEvent lane_pointer_event(size_t row, const ImRect& row_rect, float lanes_left, ImVec2 p,
                                   uint8_t phase) const;

  // The whole widget for one frame: takes the input, then draws (the lane-row and clip-content
  // callbacks run while it draws); returns what the user did, in order.
  std::vector<ClipLaneEvent> show(const Theme& theme, const ClipLaneArgs& args);
};

namespace clip_lane {

// The grid step and bar-label stride for a zoom; beat and bar of 0 count as 1.
GridStep grid_step(float px_per_tick, uint32_t beat_ticks, uint32_t bar_ticks);

HeaderLayout header_layout(const ImRect& header);
// The least height of a header `width` wide whose layout keeps its buttons (buttons_fit), at the
// UI scale in use; infinite at a scale that is not positive.
float least_height_with_buttons(float width);

// Lays out a header's chips right of `anchor` up to `right_limit`: the rects placed, in chip
// order (the chips that fit, from the first).
std::vector<ImRect> row_chip_rects(const std::vector<Chip>& chips, const ImRect& anchor, float right_limit);
// Draws one chip in its rect.
void paint_row_chip(const Painter& p, const Chip& chip, const ImRect& rect, const Theme& theme);
// Lays out and draws a header's chips; returns the rects placed, in chip order.
std::vector<ImRect> paint_row_chips(const Painter& p, const std::vector<Chip>& chips,
                                    const ImRect& anchor, float right_limit, const Theme& theme);

// The theme colour a chip's index names.
Color32 chip_colour(const Theme& theme, uint8_t k);

// A header button with a short text, lit in `on_colour` when on.
void paint_toggle(const Painter& p, const ImRect& rect, std::optional<ImVec2> hover,
                  const Theme& theme, std::string_view letter, bool on, Color32 on_colour);

struct RulerTick {
  float fraction = 0;  // of the ruler height
  Color32 colour;
};
RulerTick ruler_tick_style(const Theme& theme, int64_t tick, uint32_t beat_ticks,
                           uint32_t bar_ticks);
Color32 grid_line_colour(const Theme& theme, int64_t tick, uint32_t beat_ticks,
                         uint32_t bar_ticks);
// A banner header's message rect and button rect.
std::pair<ImRect, ImRect> banner_rects(const ImRect& header);
void paint_fold_arrow(const Painter& p, const ImRect& rect, Color32 colour, bool collapsed);

}  // namespace clip_lane

}  // namespace deckwork
