// The knob: a rotary control for one number, dragged vertically (200 points sweep the range,
// 600 with Shift), typed into on a double click. Also the value text, the label width that
// lines knobs up, and the knob face the range knob repeats.
#pragma once

#include "deckwork/interact.h"
#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <optional>
#include <string>
#include <string_view>

namespace deckwork {

struct Knob {
  std::optional<float> step;
  float& value;
  std::string label;
  std::string unit;
  std::string max_text;
  float min = 0, max = 1;
  float diameter = 42;
  float min_width = 0;
  bool hex = false;
  bool hex_caption = false;

  // Edits `value` while dragged or when the type-in box commits; the report is never
  // marked changed.
  Response show(std::string_view id, const Theme& theme) const;
  static float width_for(std::string_view label, float diameter);
};

// A byte knob for the common case: true when the value changed this frame.
bool knob_byte(const char* id, uint8_t& value, uint8_t max, const char* label, const Theme& theme,
          float diameter = 42, bool hex_caption = false);

// The width a label needs under a knob: the diameter plus the overhang a larger UI scale adds.
float label_width(std::string_view label, float size, float diameter);

namespace knob {

std::string value_text(float value, float span, std::string_view unit, std::optional<float> step,
                       bool hex);

// Geometry of a knob of `diameter` with its centre at c.
struct Geometry {
  ImVec2 c;
  float R, rho, r, w;
};
Geometry geometry(ImVec2 centre, float diameter);
// The point at `deg` clockwise from up, `dist` from the centre.
ImVec2 polar(ImVec2 c, float deg, float dist);
// 270 t - 135 for t = clamp((v - lo) / span, 0, 1).
float angle_of(float v, float lo, float span);
// The shaded face, its outline and the track ring.
void paint_face(const Painter& p, const Geometry& g, const Theme& theme);
// An arc of `segments` straight pieces from a0 to a1 degrees.
void paint_arc(const Painter& p, ImVec2 c, float radius, float a0, float a1, int segments,
               float width, Color32 colour);
int arc_segments(float a0, float a1);
// Label size c = clamp(0.26 diameter, 10, 15).
float label_size(float diameter);
// A value dragged by dy points: the new unsnapped value, and the one written.
std::pair<float, float> drag_value(float reference, float dy, bool shift, float lo, float hi,
                                   std::optional<float> step);

}  // namespace knob

}  // namespace deckwork
