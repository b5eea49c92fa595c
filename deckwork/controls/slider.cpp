/*
 * Turns sideways drags and typed entries into a new value, then paints the trough, fill and thumb
 * from the result within the same frame. The unsnapped position of a drag is kept in the kit's
 * temp store between frames, apart from the snapped value the caller sees. Input is handled before
 * painting, so the thumb does not lag behind the pointer.
 */
#include "deckwork/controls/slider.h"

#include "deckwork/controls/type_in.h"
#include "deckwork/kit.h"
#include "deckwork/lane/lane_paint.h"
#include "deckwork/safe_clamp.h"
#include "deckwork/style.h"

#include <imgui_internal.h>

#include <cmath>

namespace deckwork {

namespace slider {
// Returns the continuous value first and the snapped one second. Over 200 points and a range of 0
// to 100, one point adds 0.5, or a sixth with Shift.
std::pair<float, float> drag_value(float reference, float dx, bool shift, float length, float lo,
                                   float hi, std::optional<float> step) {
  const float D = std::max(length, 1.0f) * (shift ? 3.0f : 1.0f);
  const float span = std::max(hi - lo, 0.000001f);
  const float cont = safe_clamp(reference + dx / D * span, lo, hi);
  float out = cont;
  // Steps count from lo, not from zero: lo 1 and step 2 give 1, 3, 5. The second clamp matters
  // when hi is off the grid: for 0 to 10 in steps of 4, 10 rounds to 12 and comes back to 10.
  if (step) out = safe_clamp(std::round((cont - lo) / *step) * *step + lo, lo, hi);
  return {cont, out};
}
}  // namespace slider

Response Slider::show(std::string_view id, const Theme& theme) const {
  const float h = look().min_control.y;
  const Response r = area(id, ImVec2(width, h), Sense::ClickAndDrag);
  const ImRect& b = r.rect;
  // The inset of 4 is half the thumb's width, so the thumb stays inside the rect at both ends.
  const float x0 = b.Min.x + 4, x1 = b.Max.x - 4, L = x1 - x0, cy = (b.Min.y + b.Max.y) / 2;
  const float span = std::max(max - min, 0.000001f);
  TempStore& store = kit().temp;
  const ImGuiID cont_id = ImHashStr("slider_cont", 0, r.id);
  if (r.dragged) {
    const float* kept = store.get<float>(cont_id);
    // Later frames go on from the unsnapped value; from the snapped one, slow movement would be
    // rounded away each frame. With step 5, 10.5 shows as 10 but still counts towards 12.5, which
    // shows as 15.
    const float ref = r.drag_started || !kept ? value : *kept;
    const auto [cont, out] =
        slider::drag_value(ref, r.drag_delta.x, ImGui::GetIO().KeyShift, L, min, max, step);
    store.insert(cont_id, cont);
    value = out;
  }
  TypeInFormat fmt{step, unit, min, max, false};
  // An empty entry stands for a text left unedited and leaves the value as it is.
  if (auto typed = TypeIn::show(r, theme, label, {TypeInField{"", value}}, fmt))
    if (!typed->empty() && (*typed)[0]) value = *(*typed)[0];
  if (r.hovered || r.dragged) kit().cursor = CursorShape::ResizeHorizontal;

  ImGuiWindow* win = ImGui::GetCurrentWindow();
  const Painter p = Painter::window(b.Min, b.Max).clipped(win->ClipRect.Min, win->ClipRect.Max);
  auto place = [&](float v) {
    const float f = safe_clamp((v - min) / span, 0.0f, 1.0f);
    return x0 + L * (std::isnan(f) ? 0.0f : f);
  };
  // The fill starts at the point of the range nearest zero: 20 for 20 to 100, -10 for -50 to -10.
  const float z = safe_clamp(0.0f, min, max);
  const float xv = place(value), xz = place(z);
  p.rect_filled(ImVec2(b.Min.x, cy - 2), ImVec2(b.Max.x, cy + 2), Rounding::all(2), theme.inset);
  p.rect_filled(ImVec2(std::min(xz, xv), cy - 2), ImVec2(std::max(xz, xv), cy + 2), Rounding::all(2),
                theme.accent);
  if (min < 0 && 0 < max) p.line(ImVec2(xz, cy - 6), ImVec2(xz, cy + 6), 1, theme.text_dim);
  const float k = std::max(h - 4, 8.0f) / 2;
  const ImRect thumb(xv - 4, cy - k, xv + 4, cy + k);
  paint_gradient_rect(p, thumb, theme.widget.lightened(0.16f), theme.widget.darkened(0.42f));
  p.rect_stroke(thumb.Min, thumb.Max, Rounding::all(2), 1, theme.border.lightened(0.14f));
  return r;
}

}  // namespace deckwork
