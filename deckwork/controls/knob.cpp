/*
 * Draws a rotary control and edits the caller's number by vertical drag or by typing. Knob::show
 * reserves the area, applies the drag and then the typed entry, and paints last, so the picture
 * has the new value in the same frame. The unsnapped drag position lives in the kit's temp store
 * under an id derived from the widget's, which carries it from frame to frame. The knob namespace
 * holds the arithmetic and painting steps, and knob_byte adapts the control to a byte.
 */
#include "deckwork/controls/knob.h"

#include "deckwork/controls/number_text.h"
#include "deckwork/controls/type_in.h"
#include "deckwork/kit.h"
#include "deckwork/safe_clamp.h"

#include <imgui_internal.h>

#include <cmath>
#include <vector>

namespace deckwork {

namespace {
constexpr float kDeg = 3.14159265358979f / 180.0f;
}

// Widens the diameter by the label's overflow in prop_font, less its overflow at the bare size.
// With diameter 46 and widths 60 and 50, the overflows are 18 and 8, so the result is 56.
float label_width(std::string_view label, float size, float diameter) {
  const float ws = measure_text(label, prop_font(size)).x;
  const float w1 = measure_text(label, FontId{kProportional, size}).x;
  return diameter + std::max(0.0f, (ws + 4 - diameter) - std::max(0.0f, w1 + 4 - diameter));
}

namespace knob {

std::string value_text(float value, float span, std::string_view unit, std::optional<float> step,
                       bool hex) {
  std::string s;
  const int64_t n = type_in::nearest_int(value);
  // Hex takes precedence over the step; without either, the span decides the decimal places.
  if (hex) s = type_in::hex_text(n, 2);
  else if (type_in::whole_step(step)) s = std::to_string(n);
  else s = type_in::fixed_text(value, type_in::places_for(span));
  if (!unit.empty()) s.append(" ").append(unit);
  return s;
}

float label_size(float diameter) { return safe_clamp(0.26f * diameter, 10.0f, 15.0f); }

Geometry geometry(ImVec2 centre, float diameter) {
  Geometry g;
  g.c = centre;
  g.w = safe_clamp(diameter / 22, 1.5f, 4.0f);
  g.R = diameter / 2;
  // Centres the ring's stroke half its width inside the rim, so its outer edge meets R. For
  // diameter 46 the stroke is about 2.1, rho about 22 and the face radius about 17.9.
  g.rho = g.R - g.w / 2;
  g.r = std::max(g.R - g.w - 3, 2.0f);
  return g;
}

// Angle 0 points up and grows clockwise, since screen y runs downwards: 90 is to the right.
ImVec2 polar(ImVec2 c, float deg, float dist) {
  return ImVec2(c.x + dist * std::sin(deg * kDeg), c.y - dist * std::cos(deg * kDeg));
}

// Maps the range onto a 270 degree sweep from -135 to 135; 7.5 in a span of 15 from 0 gives 0,
// straight up. The span must not be zero.
float angle_of(float v, float lo, float span) {
  return 270 * safe_clamp((v - lo) / span, 0.0f, 1.0f) - 135;
}

// One segment for every 7 degrees, so the full 270 needs 39. NaN is handled before the cast to
// int, which would be undefined for it.
int arc_segments(float a0, float a1) {
  const float n = std::ceil(std::fabs(a1 - a0) / 7);
  return std::isnan(n) ? 2 : std::max(2, int(std::min(n, 1000.0f)));
}

void paint_arc(const Painter& p, ImVec2 c, float radius, float a0, float a1, int segments,
               float width, Color32 colour) {
  // One point more than segments, as both ends are included; segments must be at least 1.
  std::vector<ImVec2> pts(size_t(segments) + 1);
  for (int i = 0; i <= segments; ++i)
    pts[size_t(i)] = polar(c, a0 + (a1 - a0) * float(i) / float(segments), radius);
  p.polyline(pts, width, colour, false);
}

void paint_face(const Painter& p, const Geometry& g, const Theme& t) {
  const Color32 L = t.widget.lightened(0.14f), K = t.widget.darkened(0.42f);
  auto mix = [&](float m) {
    auto ch = [m](uint8_t a, uint8_t b) {
      return uint8_t(std::lround(float(a) + (float(b) - float(a)) * m));
    };
    return Color32{ch(L.r, K.r), ch(L.g, K.g), ch(L.b, K.b), 255};
  };
  MeshVertex v[50];
  uint32_t idx[48 * 3];
  v[0] = {g.c, mix(0.5f)};
  // The 49th rim point repeats the first, so the triangle fan closes without wrapping its indices.
  for (int i = 0; i <= 48; ++i) {
    const float phi = float(i) * 360.0f / 48 * kDeg;
    // With y downwards, a sine of 1 is the bottom of the face: the shade runs from light at the
    // top to dark there.
    v[i + 1] = {ImVec2(g.c.x + g.r * std::cos(phi), g.c.y + g.r * std::sin(phi)),
                mix((std::sin(phi) + 1) / 2)};
  }
  for (uint32_t i = 1; i <= 48; ++i) {
    idx[(i - 1) * 3] = 0, idx[(i - 1) * 3 + 1] = i, idx[(i - 1) * 3 + 2] = i + 1;
  }
  p.mesh({v, idx});
  p.circle_stroke(g.c, g.r, 1, L.lightened(0.16f));
  paint_arc(p, g.c, g.rho, -135, 135, 39, g.w, t.border.lightened(0.05f));
}

// Returns the unsnapped position and the value to write. From 0 in a range of 0 to 15, dragging up
// 100 points gives 7.5 and, with step 1, 8. Shift makes the same movement count a third as much.
std::pair<float, float> drag_value(float reference, float dy, bool shift, float lo, float hi,
                                   std::optional<float> step) {
  const float D = shift ? 600.0f : 200.0f;
  const float span = std::max(hi - lo, 0.000001f);
  const float cont = safe_clamp(reference - dy / D * span, lo, hi);
  float out = cont;
  // Steps are counted from lo, and rounding can overshoot hi, hence the second clamp: in 0 to 10
  // with step 4, 10 rounds to 12 and returns to 10.
  if (step) out = safe_clamp(std::round((cont - lo) / *step) * *step + lo, lo, hi);
  return {cont, out};
}

}  // namespace knob

float Knob::width_for(std::string_view label, float diameter) {
  return label.empty() ? diameter : label_width(label, knob::label_size(diameter), diameter);
}

Response Knob::show(std::string_view id, const Theme& theme) const {
  const float c = knob::label_size(diameter);
  const float hl = label.empty() ? 0 : 5 + c * ui_scale();
  const float span = std::max(max - min, 0.000001f);
  float width = label.empty() ? diameter : label_width(label, c, diameter);
  if (!std::isnan(min_width)) width = std::max(width, min_width);
  const Response r = area(id, ImVec2(width, diameter + hl), Sense::ClickAndDrag);
  const ImRect& box = r.rect;
  const knob::Geometry g = knob::geometry(ImVec2((box.Min.x + box.Max.x) / 2, box.Min.y + diameter / 2), diameter);
  TempStore& store = kit().temp;
  const ImGuiID cont_id = ImHashStr("knob_cont", 0, r.id);
  if (r.dragged) {
    const float* kept = store.get<float>(cont_id);
    // A new drag starts from the current value, not from a position left by an earlier drag.
    const float ref = r.drag_started || !kept ? value : *kept;
    const auto [cont, out] =
        knob::drag_value(ref, r.drag_delta.y, ImGui::GetIO().KeyShift, min, max, step);
    // Keeps the unsnapped position: a movement of one point over a span of 15 is only 0.075, and
    // would be rounded away each frame if the snapped value were the reference.
    store.insert(cont_id, cont);
    value = out;
  }
  TypeInFormat fmt{step, unit, min, max, hex || hex_caption};
  if (auto typed = TypeIn::show(r, theme, label, {TypeInField{"", value}}, fmt))
    if (!typed->empty() && (*typed)[0]) value = *(*typed)[0];

  const Painter p = Painter::window(box.Min, box.Max).clipped(ImGui::GetCurrentWindow()->ClipRect.Min,
                                                              ImGui::GetCurrentWindow()->ClipRect.Max);
  const float t = safe_clamp((value - min) / span, 0.0f, 1.0f);
  const float theta = 270 * t - 135;
  knob::paint_face(p, g, theme);
  std::vector<ImVec2> hi(24);
  for (int i = 0; i <= 23; ++i) hi[size_t(i)] = knob::polar(g.c, -80 + 160.0f * float(i) / 23, g.r - 0.5f);
  p.polyline(hi, 1, Color32::premultiplied(26, 26, 26, 26), false);
  if (t > 0.001f)
    knob::paint_arc(p, g.c, g.rho, -135, theta, knob::arc_segments(-135, theta), g.w, theme.accent);
  const Color32 P = theme.text.lightened(0.15f);
  const float p0 = hex_caption ? 0.88f : 0.42f, p1 = hex_caption ? 0.97f : 0.92f;
  p.line(knob::polar(g.c, theta, p0 * g.r), knob::polar(g.c, theta, p1 * g.r), std::max(g.w, 1.5f), P);
  if (hex_caption) {
    if (auto bold = bold_font(ImGui::GetCurrentContext(), diameter * 18.181818f / 46)) {
      // The digit count comes from max, so the caption asks for the same count across the range.
      const int digits = int(type_in::hex_text(type_in::nearest_int(max), 1).size());
      const std::string cap = type_in::hex_text(type_in::nearest_int(value), digits);
      const FontUse u = font_use(*bold);
      // Scales the font's ascent from its baked size to the size in use, to place the caption by
      // its baseline.
      const float ascent = u.font ? u.font->Ascent * u.size / u.font->FontSize : u.size * 0.8f;
      p.text(ImVec2(g.c.x, g.c.y + 0.3465f * bold->size - ascent), Anchor::CenterTop, cap, *bold,
             r.hovered ? P : theme.accent_alt);
    }
  }
  if (!label.empty()) {
    const FontId font = prop_font(c);
    const ImVec2 at(g.c.x, box.Max.y - hl / 2);
    if (!r.hovered && !r.dragged) {
      p.text(at, Anchor::Center, label, font, theme.text_dim);
    } else {
      std::string text;
      // At the top of the range max_text, when given, replaces the number.
      if (!max_text.empty() && value >= max) {
        text = max_text;
      } else {
        text = knob::value_text(value, span, unit, step, hex || hex_caption);
        // Drops the unit when the text would fill more than 98 percent of the width.
        if (!unit.empty() && measure_text(text, font).x > 0.98f * width)
          text = knob::value_text(value, span, "", step, hex || hex_caption);
      }
      p.text(at, Anchor::Center, text, font, theme.text.lightened(0.35f));
    }
  }
  if (r.dragged) kit().cursor = CursorShape::ResizeVertical;
  return r;
}

bool knob_byte(const char* id, uint8_t& value, uint8_t max, const char* label, const Theme& theme,
          float diameter, bool hex_caption) {
  float v = value;
  Knob{.step = 1.0f, .value = v, .label = label, .unit = "", .max_text = "", .min = 0,
       .max = float(max), .diameter = diameter, .min_width = 0, .hex = true,
       .hex_caption = hex_caption}
      .show(id, theme);
  // NaN falls back to the old byte before the cast. A byte already above max is lowered and
  // reported as changed: 20 with max 15 becomes 15.
  const uint8_t nv = uint8_t(safe_clamp(std::round(std::isnan(v) ? float(value) : v), 0.0f, float(max)));
  const bool changed = nv != value;
  value = nv;
  return changed;
}

}  // namespace deckwork
