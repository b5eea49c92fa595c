// The note-grid widget of the clip editor: called once a frame with one clip's notes, lane
// marks, gate steps, bends and context, it draws the roll and returns the edits asked for as
// events. It never changes the notes; the caller applies the events and passes the new notes
// next frame. UI thread only.
#pragma once

#include "deckwork/color.h"
#include "deckwork/fonts.h"
#include "deckwork/input.h"
#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <memory>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace deckwork {
class Ui;
}

namespace fan {
// The fan overlay's memory between frames.
struct FanState {
  uint64_t open = 0;  // 1 open, 0 closed
  uint64_t key = 0;   // key of the open cluster's first item
  double since = 0;   // input time it opened or last had the pointer over it
};
}  // namespace fan

namespace piano_roll {

using deckwork::Color32;

struct RollNote {
  std::optional<uint64_t> prev_note;
  std::optional<double> glide;  // ticks until the glide arrives; infinite when it never does
  std::string label;
  std::vector<std::pair<double, float>> tail;  // (tick offset from start, level 0..1)
  bool is_drum = false;
  int32_t drum_pitch = 0;
  uint64_t id = 0;  // the tick of the note's step
  double start = 0;
  double len = 0;
  double delay = 0;
  int32_t pitch = 0;
  Color32 colour;
  bool faint_label = false;
  bool bare = false;
  bool tied = false;
};

struct Operand {
  std::string name;
  bool hex = false;
  uint8_t value = 0, min = 0, max = 0;
};

struct LaneMark {
  std::string label, text, tooltip;
  std::vector<Operand> operands;
  uint64_t id = 0;
  int64_t step = 0;
  uint64_t row = 0;
  uint8_t kind = 0;  // 1: a value bar (velocities)
  uint8_t value = 0, min = 0, max = 0;
  Color32 colour;
  bool dashed = false;
  bool fixed = false;
};

struct BendPoint {
  std::optional<uint64_t> owner;
  std::string label;
  uint64_t id = 0;
  int64_t tick = 0;
  float pitch = 0;
  bool hollow = false;  // a glide's arrival: no remove button, never picked with its note
  bool always_shown = false;
};

struct BendVertex {
  double tick = 0;
  float pitch = 0;
};
using BendLine = std::vector<BendVertex>;

struct BendOverlay {
  std::vector<BendLine> lines;
  std::vector<BendPoint> points;
  std::vector<BendLine> wheel_traces;
};

struct RegionRecord {
  uint64_t clip = 0;
  double start = 0, end = 0;  // clip ticks, end excluded
  std::string name;
};

struct RollContext {
  std::vector<RollNote> neighbour_notes;
  std::vector<BendLine> neighbour_bend_lines;
  std::vector<RegionRecord> regions;
  std::vector<LaneMark> neighbour_marks;
  std::vector<RollNote> shadow_notes;
  std::vector<RollNote> arp_notes;
};

// The 17 colours of the roll; the same row as deckwork::Theme, by position.
struct RollStyle {
  Color32 bg, bg_raised, bg_sunken, panel, surface, surface_hi, accent, accent_hi, text_strong,
      text, text_dim, line, line_hi, good, bad, play_line, teal;
  static RollStyle from_theme(const deckwork::Theme& t);
  // The theme with these colours, for the kit's painters.
  deckwork::Theme to_theme() const;
};

// A gesture's modifiers: matches when every one it names is held (Ctrl is the command key).
struct MouseMods {
  bool shift = false, ctrl = false, alt = false;
  int count() const { return int(shift) + int(ctrl) + int(alt); }
};

using Cell = std::pair<int64_t, int32_t>;  // (tick, pitch)

namespace ev {
struct DrawNote { int64_t start; int64_t len; uint32_t pitch; };
struct Scribble { std::vector<Cell> cells; };
struct Move { std::vector<uint64_t> notes, points; int64_t ticks; int32_t pitch; bool copy; };
struct Resize { std::vector<uint64_t> notes; int64_t ticks; bool start_edge; };
struct Delete {
  std::vector<uint64_t> notes, points;
  bool cut = false;  // copied first: the step is a cut
};
struct Copy { std::vector<uint64_t> notes; };
struct Paste {};
struct Seek { double tick; };
struct PlayFrom { double tick; };
struct SetMarkValue { uint64_t mark; uint8_t value; };
struct MoveMarks { std::vector<uint64_t> marks; int64_t ticks; uint64_t row; bool copy; };
struct RemoveMark { uint64_t mark; };
struct SetOperand { uint64_t mark; uint64_t operand; uint8_t value; };
struct AddMark { int64_t tick; uint64_t row; };
struct SocketDrop { bool over_next; uint64_t next; uint64_t source; ImVec2 pos; };
struct Disconnect { uint64_t source; };
struct NoteMenu { std::vector<uint64_t> notes; ImVec2 pos; };
struct LaneMenu { std::vector<uint64_t> marks; uint64_t clicked; ImVec2 pos; };
struct TieOrGlide { std::vector<uint64_t> notes; uint8_t code; };
struct Quantize { std::vector<uint64_t> notes; };
struct ToggleTieIn { uint64_t note; ImVec2 pos; };
struct OpenClip { uint64_t clip; };
struct StepPastEnd { bool forward; };
struct AddPoint { int64_t tick; float pitch; };
struct MovePoint { uint64_t point; int64_t tick; float pitch; };
struct RemovePoint { uint64_t point; };
struct MovePoints { std::vector<uint64_t> points; int64_t ticks; float pitch; };
struct ToggleGate { int64_t tick; bool gate_on; };
struct MoveGate { int64_t from, to; };
struct NoteDoubleClicked { uint64_t note; };
}  // namespace ev

// The 30 kinds, in the order of their numbers (the variant's index is the kind).
using RollEvent = std::variant<ev::DrawNote, ev::Scribble, ev::Move, ev::Resize, ev::Delete,
    ev::Copy, ev::Paste, ev::Seek, ev::PlayFrom, ev::SetMarkValue, ev::MoveMarks, ev::RemoveMark,
    ev::SetOperand, ev::AddMark, ev::SocketDrop, ev::Disconnect, ev::NoteMenu, ev::LaneMenu,
    ev::TieOrGlide, ev::Quantize, ev::ToggleTieIn, ev::OpenClip, ev::StepPastEnd, ev::AddPoint,
    ev::MovePoint, ev::RemovePoint, ev::MovePoints, ev::ToggleGate, ev::MoveGate,
    ev::NoteDoubleClicked>;

using KeyFlags = std::array<bool, 15>;   // the key commands (RollKeys)
using InputFlags = std::array<bool, 18>; // the key commands, then cut, copy, paste (RollInput)

struct IdRect {
  uint64_t id;
  ImRect rect;
};
struct PitchRect {
  int32_t pitch;
  ImRect rect;
};

// One entry of the fan overlay: a narrow mark spread out under the pointer.
struct FanItem {
  std::string_view label;  // a view of the mark's label, valid for the frame
  uint64_t key = 0;
  float x = 0;
  Color32 colour;
};

// Where the roll draws; the toolkit's painter in the program, a recorder in tests.
class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void clip(ImVec2 min, ImVec2 max) = 0;
  virtual void rect_filled(ImVec2 a, ImVec2 b, deckwork::Rounding r, Color32 c) = 0;
  virtual void rect_stroke(ImVec2 a, ImVec2 b, deckwork::Rounding r, float w, Color32 c) = 0;
  virtual void line(ImVec2 a, ImVec2 b, float w, Color32 c) = 0;
  virtual void polyline(std::span<const ImVec2> pts, float w, Color32 c, bool closed) = 0;
  virtual void convex_fill(std::span<const ImVec2> pts, Color32 c) = 0;
  virtual void circle_filled(ImVec2 centre, float radius, Color32 c) = 0;
  virtual void mesh(std::span<const deckwork::MeshVertex> v, std::span<const uint32_t> idx) = 0;
  virtual void text(ImVec2 pos, deckwork::Anchor a, std::string_view s, deckwork::FontId f,
                    Color32 c) = 0;
  virtual ImVec2 measure(std::string_view s, deckwork::FontId f);
  // A rectangle filled, then outlined `w` wide inside its edge (the two calls by default).
  virtual void rect_filled_outlined(ImVec2 a, ImVec2 b, deckwork::Rounding r, Color32 fill, float w,
                                    Color32 outline) {
    rect_filled(a, b, r, fill);
    rect_stroke(a, b, r, w, outline);
  }
  // A ring; by default a closed path of 24 points.
  virtual void circle_stroke(ImVec2 centre, float radius, float w, Color32 c);
  // Text turned by `angle` radians (clockwise) about its anchor point; by default unturned.
  virtual void text_rotated(ImVec2 pos, deckwork::Anchor a, float angle, std::string_view s,
                            deckwork::FontId f, Color32 c) {
    (void)angle;
    text(pos, a, s, f, c);
  }
  // Dashes `dash` long with `gap` between along a path, the pattern running on round corners.
  void dashed_path(std::span<const ImVec2> pts, bool closed, float w, Color32 c, float dash,
                   float gap);

  // Runs one of the kit's painters (lane_paint.h) on this canvas: `f` is called with the
  // canvas's painter. A canvas without a painter (a test's recorder) skips it.
  struct PainterFn {
    void* obj;
    void (*call)(void* obj, const deckwork::Painter& p);
  };
  virtual void kit_paint(PainterFn f) { (void)f; }
  template <class F>
  void with_painter(F&& f) {
    using Fn = std::remove_reference_t<F>;
    kit_paint({const_cast<void*>(static_cast<const void*>(&f)),
               [](void* o, const deckwork::Painter& p) { (*static_cast<Fn*>(o))(p); }});
  }
};

// Draws into the current window's draw list. Square rectangles, small shapes and straight
// lines go straight into the list as plain quads under one clip rectangle a clip() call;
// rounded shapes, paths, circles, meshes and text go through deckwork::Painter.
class PainterCanvas final : public Canvas {
 public:
  explicit PainterCanvas(ImDrawList* list) : list_(list), p_(list, {0, 0}, {0, 0}) {}
  ~PainterCanvas() override;
  PainterCanvas(const PainterCanvas&) = delete;
  PainterCanvas& operator=(const PainterCanvas&) = delete;
  void clip(ImVec2 min, ImVec2 max) override;
  void rect_filled(ImVec2 a, ImVec2 b, deckwork::Rounding r, Color32 c) override;
  void rect_stroke(ImVec2 a, ImVec2 b, deckwork::Rounding r, float w, Color32 c) override;
  void line(ImVec2 a, ImVec2 b, float w, Color32 c) override;
  void polyline(std::span<const ImVec2> pts, float w, Color32 c, bool closed) override;
  void convex_fill(std::span<const ImVec2> pts, Color32 c) override;
  void circle_filled(ImVec2 centre, float radius, Color32 c) override;
  void mesh(std::span<const deckwork::MeshVertex> v, std::span<const uint32_t> idx) override;
  void text(ImVec2 pos, deckwork::Anchor a, std::string_view s, deckwork::FontId f,
            Color32 c) override;
  void kit_paint(PainterFn f) override { f.call(f.obj, painter()); }
  void rect_filled_outlined(ImVec2 a, ImVec2 b, deckwork::Rounding r, Color32 fill, float w,
                            Color32 outline) override;
  void circle_stroke(ImVec2 centre, float radius, float w, Color32 c) override;
  void text_rotated(ImVec2 pos, deckwork::Anchor a, float angle, std::string_view s,
                    deckwork::FontId f, Color32 c) override;
  // Shapes whose shorter side is under this many points are drawn with square corners.
  static constexpr float kSquareBelow = 6;

 private:
  // One axis-aligned quad, clipped to the canvas's clip rectangle (nothing when it misses).
  void quad(float x0, float y0, float x1, float y1, uint32_t col);
  // The toolkit's colour, remembered for runs of shapes in one colour.
  static uint32_t packed(Color32 c);
  // The list and the painter for anything but a quad, with the quads' spare room given back.
  void flush();
  ImDrawList* list() {
    flush();
    return list_;
  }
  const deckwork::Painter& painter() {
    flush();
    return p_;
  }
  static constexpr int kBatch = 256;
  unsigned spare_ = 0;  // quads reserved and not written yet
  ImDrawList* list_;
  deckwork::Painter p_;
  ImVec2 min_{0, 0}, max_{0, 0};
  bool pushed_ = false;
};

// The arguments of one frame besides the roll and the style, in the call's order.
struct RollFrame {
  std::span<const RollNote> notes;
  double clip_len = 0;
  std::optional<double> playhead;
  double view_origin = 0;
  std::span<const LaneMark> lane_marks;
  std::span<const uint64_t> gate_offs;
  std::span<const uint64_t> gate_ons;
  const BendOverlay* bends = nullptr;
  const RollContext* context = nullptr;
};

struct LaneMark;
// For each mark of one list: how many marks share its step and row, and how many of those
// come before it. Worked out once a frame, so the lane costs no more than its marks.
struct MarkCounts {
  const LaneMark* data = nullptr;
  size_t size = 0;
  std::vector<std::pair<uint32_t, uint32_t>> nk;
};
MarkCounts count_marks(std::span<const LaneMark> marks);

// The frame's geometry (screen points).
struct Layout {
  std::vector<const MarkCounts*> counts;  // the frame's mark lists, counted
  ImRect r;  // the widget
  float grid_left = 0, grid_top = 0, lane_top = 0, right = 0, bottom = 0;
  float lane_row_h = 1, bar_h = 1;
  uint64_t lane_count = 1;
  float s = 1;  // UI scale
  double scroll = 0;
  float ppt = 1, row_h = 1, top_pitch = 0;
  double origin = 0;
  int64_t step = 1;  // snap step in ticks

  float x(double t) const { return float((t - scroll)) * ppt + grid_left; }
  double t(float sx) const { return double(sx - grid_left) / ppt + scroll; }
  float y(double p) const { return float(top_pitch - p) * row_h + grid_top; }
  int32_t row_at(float sy) const;
  float frac_pitch(float sy) const { return top_pitch + 0.5f - (sy - grid_top) / row_h; }
  float tick_px() const { return std::max(1.0f, x(1) - x(0)); }
  uint64_t lane_row_at(float sy) const;
  double visible_ticks() const { return double(right - grid_left) / ppt; }
  double visible_rows() const { return double(lane_top - grid_top) / row_h; }
  double snap_round(double t) const;
  double snap_floor(double t) const;
  ImRect grid() const { return {grid_left, grid_top, right, lane_top}; }
  ImRect lane() const { return {grid_left, lane_top, right, bottom}; }
};

enum class Part : uint8_t { StartGrip = 0, EndGrip = 1, Body = 2, None = 255 };
struct NoteHit {
  size_t index = 0;
  Part part = Part::None;
};

struct Gesture {
  enum Kind : uint8_t { None = 0xff, Band = 0, MoveNotes = 1, ResizeNotes = 2, GateDrag = 3 };
  Kind kind = None;
  ImVec2 press{0, 0};
  double start_tick = 0;  // move: the pressed note's start
  bool start_edge = false;
  uint64_t note = 0;  // resize: the grabbed note
  int64_t gate_tick = 0;
};

struct GhostBar {
  double start, len;
  int32_t pitch;
  Color32 colour;
};

class PianoRoll {
 public:
  // Settings, written by the app.
  int32_t pitch_lo = 1, pitch_hi = 95, key_root = 0;
  float keys_width = 46;
  uint32_t bar_ticks = 4, beat_ticks = 1;
  uint64_t lane_rows = 1;
  bool snap = true, drum_view = false, bends_shown = false, lane_fills_view = false,
       keys_enabled = true;
  // With `notes_least` above 0 the notes keep that height above the lanes in a short widget,
  // the lanes giving way from their asked height down to `lanes_least` (points at the UI scale).
  float notes_least = 0, lanes_least = 0;
  MouseMods clip_copy{false, false, true}, clip_gate{false, true, false},
      clip_gate_on{true, true, false}, clip_pick{true, false, false},
      clip_scribble{true, false, false}, clip_free{true, false, false};
  std::vector<std::pair<int32_t, Color32>> key_tints;
  std::vector<std::pair<int32_t, std::string>> key_labels;
  std::array<double, 3> locators{0, 0, 0};
  uint8_t locator_state = 2;  // 0 off, 1 on, 2 none
  std::vector<std::string> row_labels;
  std::optional<KeyFlags> key_override;
  bool pick_request = false;
  uint64_t pick_request_id = 0;

  // View, shared with the app.
  double scroll_tick = 0;
  float px_per_tick = 24, row_height = 11, top_pitch = 84;
  ImRect grid_rect;

  // Memory.
  std::vector<uint64_t> picked_notes, picked_points, picked_marks;
  std::optional<Cell> cursor_cell;
  std::optional<uint64_t> just_picked;
  struct KeyAnchor {
    uint64_t anchor = 0, end = 0;
    std::optional<std::vector<uint64_t>> picks;
  } key_anchor;
  std::optional<std::pair<double, ImVec2>> last_press, last_click;
  struct PendingOpen {
    uint64_t clip;
    double time;
    uint64_t pass;
  };
  std::optional<PendingOpen> pending_open;
  std::optional<Cell> draw_stroke;  // (pitch, tick) as (tick, pitch)
  struct ScribbleStroke {
    std::vector<Cell> cells;
    ImVec2 last;
  };
  std::optional<ScribbleStroke> scribble;
  struct PointDrag {
    uint64_t id = 0;
    uint8_t state = 2;  // 0 pressed, 1 dragging, 2 none
  } point_drag;
  struct PointsDrag {
    std::vector<uint64_t> ids;
    ImVec2 press;
    int64_t anchor_tick = 0;
    int64_t last_dt = 0;
    float last_dp = 0;
  };
  std::optional<PointsDrag> points_drag;
  std::optional<int64_t> pending_point;
  struct LaneCursor {
    int64_t step = 0;
    uint8_t tag = 2;  // 0 a bare step, 1 on a mark, 2 none
    uint64_t mark = 0;
  } lane_cursor;
  std::optional<ImVec2> lane_band;
  bool panning = false, ruler_scrub = false, keys_drag = false;
  std::optional<int32_t> key_drag_pitch;
  Gesture gesture;
  std::optional<size_t> hovered_shadow;
  struct SocketDrag {
    uint64_t source = 0;
    ImVec2 last{0, 0};
  };
  std::optional<SocketDrag> socket_drag;
  uint64_t pick_serial = 0;
  struct PickMark {
    uint64_t serial;
    double tick;
    float pitch;
  };
  std::optional<PickMark> pick_mark;
  struct Ear {
    uint64_t tag = 2;  // 0 a stroke's pitch, 1 a note of the clip, 2 nothing
    uint64_t note = 0;
    int32_t pitch = 0;
  } ear;
  // The command lane's drags: operand, undecided press on a value bar, value and move.
  struct LaneDrags {
    std::optional<uint64_t> operand_mark;
    uint64_t operand = 0;
    float press_x = 0;
    uint8_t start_value = 0;
    std::optional<std::pair<uint64_t, ImVec2>> mark_press;
    std::optional<uint64_t> value_drag;
    std::optional<std::pair<int64_t, float>> move_drag;
    std::vector<uint64_t> moving;
    std::tuple<int64_t, bool, uint64_t> last_move{0, false, 0};
    ImVec2 fine{0, 0};  // added to the pointer: Shift drags follow an eighth of the motion
    std::optional<ImVec2> fine_last;
  } lane_drags;
  fan::FanState fan_state;
  std::optional<size_t> hovered_mark;  // the lane mark under the pointer or its fan slot

  // Hit lists of the last drawing.
  std::vector<IdRect> note_rects, out_socket_rects, in_socket_rects, region_rects, point_rects,
      mark_rects, gate_off_rects, gate_on_rects;
  struct GripRect {
    uint64_t id;
    bool start;  // the start grip, else the end grip
    ImRect rect;
  };
  std::vector<GripRect> grip_rects;
  std::vector<IdRect> shadow_rects;  // keyed by the index into `shadow_notes`
  std::vector<std::vector<ImVec2>> bend_paths;  // the screen polyline of every bend line drawn
  std::vector<PitchRect> key_rects;
  ImRect lane_rect, lane_gutter_rect;

  // Per-frame drawing state from the input half (previews).
  std::vector<GhostBar> ghost_bars;
  std::vector<ImVec2> ghost_dots;
  struct GhostSquare {
    ImRect box;
    Color32 colour;
  };
  std::vector<GhostSquare> ghost_squares;  // moved drum notes in the drum view
  std::optional<ImRect> band_rect;

  // One frame: handles the input, draws, and returns the events. Runs inside a toolkit
  // frame, in the current window, taking its whole available rectangle. `canvas` replaces
  // the window's painter (tests record with it).
  static std::vector<RollEvent> show(deckwork::Ui& ui, PianoRoll& roll, const RollStyle& style,
                                     const RollFrame& frame, Canvas* canvas = nullptr);

  // Between frames.
  void fit_pitch_range(int32_t lo, int32_t hi);
  void fit_pitch_range_to_height(int32_t lo, int32_t hi, float h);
  void reveal_pitch_range(int32_t lo, int32_t hi, float h);
  void set_id_list(std::vector<uint64_t> ids) { picked_notes = std::move(ids); }
  void set_point_list(std::vector<uint64_t> ids) { picked_points = std::move(ids); }
  void set_mark_list(std::vector<uint64_t> ids) { picked_marks = std::move(ids); }

  // The layout for a widget rectangle with the current view (no input applied).
  Layout layout(const ImRect& r, double view_origin) const;
  float lane_height(float widget_h) const;
};

// --- Pure helpers (geometry, hit tests, lists) ---------------------------------------------

bool mods_match(const MouseMods& m, bool shift, bool ctrl, bool alt);
bool is_black(int32_t p, int32_t key_root);
std::vector<int32_t> white_keys(int32_t a, int32_t b, int32_t lo, int32_t hi, int32_t key_root);
inline std::vector<int32_t> white_key_pitches(int32_t a, int32_t b, int32_t lo, int32_t hi,
                                              int32_t root) {
  return white_keys(a, b, lo, hi, root);
}

// fade(c, f): each premultiplied channel times f, plus 0.5, truncated, capped at 255.
Color32 fade(Color32 c, float f);
Color32 halfway(Color32 a, Color32 b);

// The note part under (x, y), notes tested from the last (drawn on top) to the first.
std::optional<NoteHit> note_part_at(std::span<const RollNote> notes, const Layout& g,
                                    bool drum_view, ImVec2 p);
// Where a note's head ends (a bare note's: one tick on) and where the note ends as drawn, its
// end grip (a bare note's tail included).
double head_end(const RollNote& n);
double hit_end(const RollNote& n);
ImRect note_bar(const RollNote& n, const Layout& g);
float drum_half(float row_h);
float socket_half(const Layout& g);
std::optional<uint64_t> out_socket_at(std::span<const RollNote> notes, const Layout& g, ImVec2 p);
std::optional<uint64_t> in_socket_at(std::span<const RollNote> notes, const Layout& g, ImVec2 p);
// The first note whose bar, from x(start) to x(start + len) + 2 across its whole row, holds p.
std::optional<size_t> note_bar_at(std::span<const RollNote> notes, const Layout& g, ImVec2 p);
// The drop test of a tie drag from `source`: whether p lies on the note that follows it, and
// that note's id (the source's own when none follows or the source is gone).
std::pair<bool, uint64_t> tie_target(std::span<const RollNote> notes, const Layout& g,
                                     bool drum_view, uint64_t source, ImVec2 p);

std::optional<size_t> point_at(std::span<const BendPoint> pts, const Layout& g, ImVec2 p);
ImRect point_remove_button(const BendPoint& bp, const Layout& g);
std::optional<size_t> remove_button_at(std::span<const BendPoint> pts, const Layout& g, ImVec2 p);
std::optional<std::pair<int64_t, float>> bend_line_at(std::span<const BendLine* const> lines,
                                                      const Layout& g, ImVec2 p);
std::vector<const BendLine*> collect_bend_lines(const BendOverlay& b, bool drum_view,
                                                bool bends_shown);
std::vector<ImVec2> points_to_screen(const BendLine& line, const Layout& g);

// Command-lane marks: the share of a step's column, and the block.
struct MarkSlot {
  float w, centre, half;
};
MarkSlot mark_slot(std::span<const LaneMark> marks, size_t i, const Layout& g);
ImRect mark_rect(std::span<const LaneMark> marks, size_t i, const Layout& g);
bool mark_is_narrow(std::span<const LaneMark> marks, size_t i, const Layout& g);
std::optional<size_t> mark_at(std::span<const LaneMark> marks, uint64_t row, float x,
                              const Layout& g);
inline std::optional<size_t> first_mark_hit(std::span<const LaneMark> marks, uint64_t row, float x,
                                            const Layout& g) {
  return mark_at(marks, row, x, g);
}
std::optional<ImRect> mark_remove_button(std::span<const LaneMark> marks, size_t i,
                                         const Layout& g);
// The operand cells of a mark, top to bottom: none on narrow blocks or when they do not all fit.
std::vector<ImRect> mark_operand_cells(std::span<const LaneMark> marks, size_t i, const Layout& g);
std::optional<size_t> mark_operand_at(std::span<const LaneMark> marks, size_t i, const Layout& g,
                                      ImVec2 p);
std::vector<size_t> visible_marks(std::span<const LaneMark> marks, const Layout& g);
std::vector<FanItem> fan_items(std::span<const size_t> visible, std::span<const LaneMark> marks,
                               const Layout& g);
std::vector<size_t> fan_item_marks(std::span<const size_t> visible,
                                   std::span<const LaneMark> marks, const Layout& g);
std::optional<std::pair<int64_t, size_t>> first_picked_mark(std::span<const LaneMark> marks,
                                                            std::span<const uint64_t> picked);
std::vector<uint64_t> movable_marks(std::span<const uint64_t> picked, uint64_t pressed,
                                    std::span<const LaneMark> marks);

// Lists of ids.
std::vector<uint64_t> note_points(std::span<const BendPoint> pts, uint64_t note);
void add_note_points(std::vector<uint64_t>& picked, std::span<const BendPoint> pts, uint64_t note);
void unpick_note_points(std::vector<uint64_t>& picked, std::span<const BendPoint> pts,
                        uint64_t note);
void retain_points_of_notes(std::vector<uint64_t>& points, std::span<const BendPoint> pts,
                            std::span<const uint64_t> notes);
std::vector<uint64_t> notes_on_row(std::span<const RollNote> notes, bool drum_view, int32_t row);
std::vector<const RollNote*> collect_notes(std::span<const RollNote> notes, bool drum_view);
// The stepping order: start in IEEE total order, then row; stable.
void sort_notes(std::vector<const RollNote*>& v, bool drum_view);
std::vector<size_t> picked_positions(std::span<const RollNote* const> sorted,
                                     std::span<const uint64_t> picked);

// The keys.
KeyFlags default_keys(const deckwork::FrameInput& in);
InputFlags read_keys(const deckwork::FrameInput& in, const std::optional<KeyFlags>& override_keys);
inline InputFlags read_input(const deckwork::FrameInput& in, const std::optional<KeyFlags>& o) {
  return read_keys(in, o);
}

// The glows: three rings that breathe with the input time.
float pulse(double time);
void glow_rect(Canvas& c, const ImRect& r, float radius, Color32 colour, float w, double time);
void glow_diamond(Canvas& c, const ImRect& r, Color32 colour, float w, double time);

}  // namespace piano_roll
