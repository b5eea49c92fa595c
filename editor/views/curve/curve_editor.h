// The curve editor of a pulse, filter or vibrato curve, drawn by the LANES panel in place of a
// table editor: the Fit | Full and Absolute | Relative switches, the plot with its dots, the row
// strip and the loop strip under it, the row table with typed cells, and the right-click menu.
// Drags change the song quietly and record one undo step on release; clicks, typing and menu
// entries are labelled edits at once. The editor keeps its view and gestures in CurveEditorState.
#pragma once

#include "sidcore/song/song_curve.h"

#include "views/curve/lane_live.h"

#include "ui/status.h"

#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace deckwork {
class Painter;
}

namespace curve {

enum class DotKind : uint8_t { LineEnd = 0, Landing = 1 };
// A dot: the row it begins (or, LineEnd, the end of the line into that row's jump); the row
// count names the end dot.
struct DotRef {
  std::size_t row = 0;
  DotKind kind = DotKind::Landing;
  bool operator==(const DotRef&) const = default;
};

enum class ViewFit : uint8_t { Fit = 0, Full = 1, ByHand = 2 };

// The curve as the song holds it now, expanded from its start value.
struct CurveData {
  uint8_t instrument = 0, slot = 2;
  uint16_t lane = 0;
  std::vector<CurveRow> rows;
  std::size_t loop = 0;  // the lane's repeat
  std::vector<uint8_t> ctl;
  CurveRange range;
  int64_t start = 0;
  bool seeded = false;  // a filter curve starting from the instrument's filter Start
  uint8_t start_byte = 0;
  CurveTrace trace;
  std::vector<song::RowOffset> offsets;
  // Frames F, loop row L, loop frames P, default extent E, total T.
  std::size_t frames = 1, loop_row = 0, loop_frames = 1, extent = 2, total = 2;
  bool controls_per_row() const { return !ctl.empty() && ctl.size() == rows.size(); }
};
// The curve of the instrument's slot; none without a song or without curve rows.
std::optional<CurveData> read_curve(uint8_t instrument, uint8_t slot);
// The derived counts and offsets of already filled rows, range and trace.
void derive(CurveData& c);

// ---- Texts and pure rules

// "$fff" (value / 32 on the filter scale) or "+12" on a signed scale.
std::string value_text(const CurveRange& r, int64_t v);
// A ramp's slope: "+5/frame", "+0.25/frame" on the filter scale; exact with five decimals.
std::string slope_number(const CurveRange& r, int64_t d, int decimals);
std::string slope_text(const CurveRange& r, int64_t d);
// The framed value range of values for a graph `height` points high.
std::pair<int32_t, int32_t> value_range(const std::vector<int32_t>& values, const CurveRange& r, float height);
// The row strip's block edges: at least 22 points a row, the rest by frames; one more than rows.
std::vector<float> row_block_positions(const std::vector<CurveRow>& rows, float x0, float x1);
// Whether a row is drawn without cells: a ramp of no frames, or the hold mark at the end.
bool skipped_row(const std::vector<CurveRow>& rows, std::size_t loop, std::size_t r);
// Whether the curve holds at its end (more than one row, loop on the last, a flat ramp).
bool holds_at_end(const std::vector<CurveRow>& rows, std::size_t loop);
// A row's cells: 2 value, 3 frames, 4 lands on.
std::vector<uint8_t> row_cells(const std::vector<CurveRow>& rows, std::size_t loop, std::size_t r);
struct Cell {
  std::size_t row = 0;
  uint8_t column = 2;
  bool operator==(const Cell&) const = default;
};
// The cell a walk moves to: by rows (rows != 0) or by cells; none at either end.
std::optional<Cell> cell_step(const std::vector<CurveRow>& rows, std::size_t loop, Cell at, int rows_step, int cells_step);
// The dot a row table row stands for: a jump's own dot, a ramp's end.
DotRef row_dot(const std::vector<CurveRow>& rows, std::size_t r);
// The characters a cell keeps of typed text.
std::string keep_typed(const CurveRange& r, bool slope, bool frames, std::string_view text);

// What a typed cell asks of the song: nothing, or a dot to a value, a slope or a frame.
struct TypedChange {
  enum Kind : uint8_t { None, ToValue, BySlope, ToFrame } kind = None;
  int64_t amount = 0;  // the value, the landing value of the slope, or the frame
};
// The change a typed text makes on row `row` (as the song holds it) in `column`: `before` the
// value before the row, `dot_frame` the dot's frame.
TypedChange typed_change(const CurveData& c, std::size_t row, uint8_t column, std::string_view text, int64_t before,
                         int64_t dot_frame);
// The text a cell opens with.
std::string cell_text(const CurveData& c, std::size_t row, uint8_t column);

// ---- The editor's state

struct PlotView {
  bool valid = false;
  uint8_t instrument = 0, slot = 0;
  uint16_t shown = 0;
  std::optional<float> zoom;
  float scroll = 0;
  std::optional<std::pair<int32_t, int32_t>> range;
  ViewFit fit = ViewFit::Fit;
  float switch_width = 0;
  // The user's view, kept while an audition shows another curve fitted to itself.
  struct Saved {
    std::optional<float> zoom;
    uint16_t shown = 0;
    std::optional<std::pair<int32_t, int32_t>> range;
    ViewFit fit = ViewFit::Fit;
    float scroll = 0;
  };
  std::optional<Saved> saved;
};

struct DotDrag {
  DotRef dot;
  ImVec2 offset{0, 0};
  float frames = 0, start = 0;  // the view frozen at the drag's start
  int32_t lo = 0, hi = 1;
  bool sideways = false, moved = false, fine = false;
  std::optional<std::vector<CurveRow>> base;  // Absolute: the rows at the start
  uint8_t base_start = 0;
  // A group drag: the lane and Start at its start, the pick, the grabbed dot's frame and value.
  bool group = false;
  Lane group_lane;
  std::vector<Song::CurvePick> group_pick;
  int64_t grab_frame = 0, grab_value = 0;
};

struct Pick {
  std::vector<DotRef> dots;
  std::vector<CurveRow> rows;
  uint8_t instrument = 0, slot = 0;
  uint16_t lane = 0;
};

struct Band {
  ImVec2 from{0, 0}, to{0, 0};
};

// A right-click's menu, from the plot or row strip (source 0, 1) or the row table (2).
struct MenuRequest {
  bool on_line = false;
  DotKind kind = DotKind::Landing;
  int32_t value = 0;
  int64_t index = 0;  // on the line: the frame; on a dot: its row
  uint8_t instrument = 0, slot = 0;
  uint16_t lane = 0;
  uint8_t source = 0;
  uint64_t opening = 0;
  std::optional<std::pair<std::size_t, std::size_t>> filter_run;  // first row, row after the run
  bool shown = false;
};

enum class MenuAction : uint8_t { AddDot, AddJump, MakeJump, MakeRamp, LoopHere, HoldHere, Remove, SetToLoopValue };
struct MenuEntry {
  std::string label, hover, hint;
  bool enabled = true;
  MenuAction action = MenuAction::AddDot;
  DotKind kind = DotKind::Landing;
  int64_t value = 0;
  int64_t index = 0;
};
// The entries of a request against the curve as it stands.
std::vector<MenuEntry> menu_entries(const MenuRequest& q, const CurveData& c, bool relative = false);

struct RowDrag {
  std::optional<std::vector<CurveRow>> base;
  uint8_t base_start = 0;
  DotRef dot;
  int64_t start_value = 0, start_frame = 0;
  float moved_value = 0, moved_frames = 0;
  float per_value = 1, per_frame = 1;  // the plot's values and frames a point
  bool sideways = false, jump = false, changed = false;
};

struct RowEdit {
  std::string text, opened;
  DotRef dot;
  uint8_t instrument = 0, slot = 0;
  Cell cell;
  int64_t dot_frame = 0, before = 0;
  CurveRow snapshot;
  bool fresh = true;
};

struct RowFocus {
  uint8_t instrument = 0, slot = 0;
  Cell cell;
};

// The close-up of one row of the strip: Active while the pointer is over the plot, Leaving for
// 0.35 s after it left.
struct CloseUp {
  enum State : uint8_t { Active = 0, Leaving = 1, None = 2 } state = None;
  double leaving_since = 0;
  uint16_t lane = 0;
  std::size_t row = 0;
  float start = 0, width = 1;
  std::size_t lit_first = 0, lit_count = 0;
  uint64_t drawn = 0;
};

// The view drawn last, and the zoom animation that starts from it.
struct DrawnView {
  uint16_t shown = 0;
  uint8_t close_up = 2;  // 0 none, 1 open, 2 never drawn
  std::size_t row = 0;
  float start = 0, frames = 1;
  int32_t lo = 0, hi = 1;
  uint64_t frame = 0;
};
struct ViewAnim {
  bool active = false;
  float start = 0, frames = 1;
  int32_t lo = 0, hi = 1;
  double since = 0;
};

struct CurveEditorState {
  PlotView view;
  CloseUp close_up;
  std::optional<double> strip_since;
  bool esc_latch = false;
  DrawnView last;
  ViewAnim anim;
  std::optional<DotDrag> drag;
  Pick pick;
  std::optional<Band> band;
  std::optional<MenuRequest> menu, table_menu;
  std::optional<RowDrag> row_drag;
  std::optional<RowEdit> edit;
  std::optional<RowFocus> focus;
  bool loop_drag = false, loop_moved = false;
  bool shift_latch = false, menu_latch = false;
  bool escape = false;  // the main frame's Escape, for the open menu or field
  uint64_t frame = 0;
  int drawn_frame = -10;  // the toolkit's frame the editor was last drawn in
  // This frame's mapping: the graph, view start and width in frames, the value window.
  ImRect plot, graph;
  float view_start = 0, view_frames = 1;
  int32_t lo = 0, hi = 1;
  std::optional<DotRef> hover_dot;
  // Where the last frame drew the editor's parts ("plot", "graph", "row 0", "loop strip",
  // "table", "cell 1 3", "menu Remove", "Fit", ...), for the tests.
  std::vector<std::pair<std::string, ImRect>> rects;
  std::optional<app::StatusMessage> status;  // a coded status line message for the page (I02)
  std::optional<bool> relative_request;  // the Absolute/Relative switch was changed to this
  // The frames view's link: the curve row (and frame of the curve, on the graph) under the
  // pointer this frame.
  struct Hover {
    uint16_t lane = 0;
    std::size_t row = 0;
    std::optional<uint32_t> frame;
  };
  std::optional<Hover> hovered;
};

struct CurveInputs {
  const deckwork::Theme* theme = nullptr;
  uint8_t instrument = 0, slot = 2;
  bool editable = true;
  bool delete_pick = false;  // the delete action came this frame while the page has the keys: the pick goes
  bool relative = false;  // drags move the dots after the dragged one too (editor.txt's curve_drag)
  std::array<std::optional<uint8_t>, 3> voice_instrument{};
  std::array<deckwork::Color32, 3> voice_colours{};
  // The frame the frames view points at: the curve lane played there and the frame of the curve.
  std::optional<std::pair<uint16_t, uint32_t>> frames_head;
};

// One frame of the editor at the layout cursor; `pending_label` takes the label of a quiet change
// that waits for the pointer's release (the loop handle, the filter submenu).
void draw_curve_editor(CurveEditorState& st, const CurveInputs& in, std::optional<std::string>& pending_label);

// ---- Inside the editor

struct Frame {
  CurveEditorState& st;
  const CurveInputs& in;
  CurveData c;
  std::optional<std::string>& pending;
  bool edited = false;
  std::vector<LiveSpot> live{};  // the voices playing this curve lane now
  std::vector<std::pair<std::size_t, deckwork::Color32>> lit{};  // rows the follow cursors stand on
  float fx(double f) const { return float(st.graph.Min.x + (f - st.view_start) / st.view_frames * st.graph.GetWidth()); }
  float vy(double v) const {
    return float(st.graph.Max.y - (v - st.lo) / double(std::max(1, st.hi - st.lo)) * st.graph.GetHeight());
  }
  // Reads the curve again after an edit.
  void reread();
};

std::pair<int64_t, int64_t> dot_point(const CurveData& c, DotRef d);
void draw_row_table(Frame& f, float height);
// Shows the request's menu; false once it closed.
bool draw_curve_menu(Frame& f, MenuRequest& q);
void show_joins(Frame& f, unsigned joins);
// The follow cursors of the voices playing the curve (editable only), each lighting its row.
void paint_follow_cursors(Frame& f, const deckwork::Painter& p);

// ---- Song edits (labelled steps unless "quietly")

void set_point_to_loop_value(const CurveData& c, DotRef d, int64_t value, bool relative);
void typed_edit(const CurveData& c, const RowEdit& e, bool relative);
void set_curve_loop_quietly(uint8_t instrument, uint8_t slot, std::size_t row);
void set_filter_controls_quietly(uint8_t instrument, std::size_t first, std::size_t end, uint8_t mask, uint8_t value);

}  // namespace curve
