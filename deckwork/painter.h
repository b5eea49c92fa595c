// A painter clipped to a rectangle, over a toolkit draw list. Lengths are points; colours
// are the kit's premultiplied Color32, converted here for the toolkit and faded by the
// toolkit's global alpha (so between BeginDisabled and EndDisabled they are dimmed as the
// toolkit's own items are). A paint log keeps the colour as drawn, faded.
#pragma once

#include "deckwork/color.h"
#include "deckwork/fonts.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace deckwork {

// Corner radii: top-left, top-right, bottom-right, bottom-left.
struct Rounding {
  float tl = 0, tr = 0, br = 0, bl = 0;
  static constexpr Rounding all(float r) { return {r, r, r, r}; }
};

// Where an outline sits against the shape's edge.
enum class StrokeKind : uint8_t { Inside, Middle, Outside };

// Text placement: which point of the text's box sits at the given position.
enum class Anchor : uint8_t {
  LeftTop, CenterTop, RightTop, LeftCenter, Center, RightCenter, LeftBottom, CenterBottom,
  RightBottom
};

struct MeshVertex {
  ImVec2 pos;
  Color32 color;
};

// Triangles of coloured vertices; indices in threes.
struct Mesh {
  std::span<const MeshVertex> vertices;
  std::span<const uint32_t> indices;
};

// One call of a painter, as a paint log keeps it: the shape's bounds (a line's two ends, a
// text's box), its colour, width and text, and the painter's clip.
struct PaintRecord {
  enum class Kind : uint8_t { Line, Polyline, Fill, Stroke, Circle, CircleStroke, Mesh, Text };
  Kind kind = Kind::Line;
  ImVec2 a{0, 0}, b{0, 0};
  Color32 colour;
  float width = 0;
  std::string text;
  ImVec2 clip_min{0, 0}, clip_max{0, 0};
};

// While a log is set, every painter call of this thread appends to it (for tests that assert
// what a widget drew, texts included, without reading pixels).
struct PaintLog {
  std::vector<PaintRecord> items;
  PaintLog();
  ~PaintLog();
  PaintLog(const PaintLog&) = delete;
  PaintLog& operator=(const PaintLog&) = delete;
  // The records of one kind, or of one text.
  std::vector<const PaintRecord*> of(PaintRecord::Kind k) const;
  const PaintRecord* find_text(std::string_view text) const;
  bool drew(PaintRecord::Kind k, Color32 c) const;
};

class Painter {
 public:
  // Paints into `list`, clipped to [min, max] (and to the list's clip rectangle at the time).
  Painter(ImDrawList* list, ImVec2 min, ImVec2 max);
  // The painter of the current window of the current toolkit context, clipped to `min`..`max`.
  static Painter window(ImVec2 min, ImVec2 max);
  static Painter foreground(ImVec2 min, ImVec2 max);

  // A painter clipped to the part of this one's clip that lies in [min, max].
  Painter clipped(ImVec2 min, ImVec2 max) const;
  ImVec2 clip_min() const { return min_; }
  ImVec2 clip_max() const { return max_; }
  ImDrawList* list() const { return list_; }

  void line(ImVec2 a, ImVec2 b, float width, Color32 c) const;
  // Dashes of `dash` points with `gap` between, the pattern starting `offset` points in.
  void dashed_line(ImVec2 a, ImVec2 b, float width, Color32 c, float dash, float gap,
                   float offset = 0) const;
  void polyline(std::span<const ImVec2> points, float width, Color32 c, bool closed) const;
  void convex_fill(std::span<const ImVec2> points, Color32 c) const;
  void rect_filled(ImVec2 min, ImVec2 max, Rounding r, Color32 c) const;
  void rect_stroke(ImVec2 min, ImVec2 max, Rounding r, float width, Color32 c,
                   StrokeKind kind = StrokeKind::Inside) const;
  void circle_filled(ImVec2 centre, float radius, Color32 c) const;
  void circle_stroke(ImVec2 centre, float radius, float width, Color32 c) const;
  void mesh(const Mesh& m) const;
  // Draws `text` in `font` with its `anchor` point at `pos`; returns the box it took.
  ImRect text(ImVec2 pos, Anchor anchor, std::string_view text, FontId font, Color32 c) const;
  // Draws `text` turned by `angle` radians (clockwise on screen) about its anchor point.
  void text_rotated(ImVec2 pos, Anchor anchor, float angle, std::string_view text, FontId font,
                    Color32 c) const;

 private:
  struct Scope;
  ImDrawList* list_;
  ImVec2 min_, max_;
};

// The size `text` takes in `font` (one line per line feed).
ImVec2 measure_text(std::string_view text, FontId font);
// `text` as it fits in `width` on one line: whole (an empty text stays empty), or as much of its
// start as fits (whole UTF-8 characters, no trailing space) with "..." after it; "..." alone when
// nothing more fits. `cut`, when given, tells whether it was cut.
std::string fit_text(std::string_view text, FontId font, float width, bool* cut = nullptr);
// The face that draws `font` this frame in the current context.
FontUse font_use(FontId font);

}  // namespace deckwork
