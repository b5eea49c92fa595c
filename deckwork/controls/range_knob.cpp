/*
 * Draws and edits a range knob: a start pointer plus a min and a max handle on one dial. show
 * picks a target when a drag starts, keeps it with the unsnapped value in the temp store under ids
 * derived from the widget's own, and applies each frame's movement to that target. Typed values go
 * through apply_typed afterwards, and painting comes last, so the frame shows the new values. Both
 * editing paths keep the two handles from crossing, while start may lie outside them.
 */
#include "deckwork/controls/range_knob.h"

#include "deckwork/controls/knob.h"
#include "deckwork/controls/type_in.h"
#include "deckwork/kit.h"
#include "deckwork/safe_clamp.h"

#include <imgui_internal.h>

#include <cmath>

namespace deckwork {

namespace range_knob {

RangeKnobTarget target_for(std::optional<ImVec2> p, ImVec2 c, float r, float min, float max,
                           float lo, float span) {
  if (!p) return RangeKnobTarget::Start;
  const float dx = p->x - c.x, dy = p->y - c.y;
  if (std::sqrt(dx * dx + dy * dy) <= r + 2) return RangeKnobTarget::Start;
  if (min == max) return RangeKnobTarget::Undecided;
  // atan2(dx, -dy) measures clockwise from up, the same convention as knob::angle_of, so the two
  // angles can be compared: straight right is 90.
  const float phi = std::atan2(dx, -dy) * 180.0f / 3.14159265358979f;
  const float to_max = std::fabs(phi - knob::angle_of(max, lo, span));
  const float to_min = std::fabs(phi - knob::angle_of(min, lo, span));
  return to_max < to_min ? RangeKnobTarget::Max : RangeKnobTarget::Min;
}

void apply_typed(const std::vector<std::optional<float>>& t, float& start, float& min, float& max) {
  // A shorter list counts its absent entries as not typed.
  auto at = [&](size_t i) { return i < t.size() ? t[i] : std::nullopt; };
  if (at(0)) start = *at(0);
  const auto tmin = at(1), tmax = at(2);
  float nmin = tmin ? *tmin : min, nmax = tmax ? *tmax : max;
  // The typed value wins over the one left alone: with 20 to 128, a lower bound of 144 moves both
  // to 144. Two typed values in the wrong order are swapped.
  if (nmin > nmax) {
    if (tmin && tmax) std::swap(nmin, nmax);
    else if (tmin) nmax = nmin;
    else if (tmax) nmin = nmax;
    else nmin = min, nmax = max;
  }
  min = nmin, max = nmax;
}

}  // namespace range_knob

Response RangeKnob::show(std::string_view id, const Theme& theme) const {
  const float c = knob::label_size(diameter);
  const float hl = label.empty() ? 0 : 5 + c * ui_scale();
  // Keeps the span above 0 when lo equals hi, since angle_of divides by it.
  const float span = std::max(hi - lo, 0.000001f);
  const float width = label.empty() ? diameter : label_width(label, c, diameter);
  const Response r = area(id, ImVec2(width, diameter + hl), Sense::ClickAndDrag);
  const ImRect& box = r.rect;
  const knob::Geometry g =
      knob::geometry(ImVec2((box.Min.x + box.Max.x) / 2, box.Min.y + diameter / 2), diameter);
  TempStore& store = kit().temp;
  const ImGuiID target_id = ImHashStr("rk_target", 0, r.id), cont_id = ImHashStr("rk_cont", 0, r.id);
  RangeKnobTarget active = RangeKnobTarget::Start;
  if (r.drag_started) {
    // The press position decides, so movement before the drag begins does not change the target.
    const RangeKnobTarget tg =
        range_knob::target_for(r.press_origin, g.c, g.r, min, max, lo, span);
    store.insert(target_id, tg);
    // An undecided drag counts from the value both handles stand at.
    store.insert(cont_id, tg == RangeKnobTarget::Start ? start : tg == RangeKnobTarget::Max ? max : min);
  }
  if (r.dragged) {
    const RangeKnobTarget* kt = store.get<RangeKnobTarget>(target_id);
    const float* kc = store.get<float>(cont_id);
    active = kt ? *kt : RangeKnobTarget::Start;
    const auto [cont, q] =
        knob::drag_value(kc ? *kc : 0.0f, r.drag_delta.y, ImGui::GetIO().KeyShift, lo, hi, step);
    // The unsnapped value is carried over so that small moves add up: with step 1 over 0 to 15,
    // one point is 0.075 and would round away each frame.
    store.insert(cont_id, cont);
    if (active == RangeKnobTarget::Undecided) {
      if (q > min) active = RangeKnobTarget::Max;
      else if (q < min) active = RangeKnobTarget::Min;
      // Once the snapped value differs from the shared one, the direction fixes the handle for the
      // rest of the drag.
      if (active != RangeKnobTarget::Undecided) store.insert(target_id, active);
    }
    // A handle stops at the other one while the stored value runs on, so on the way back it stays
    // put until that value has returned past the other handle.
    if (active == RangeKnobTarget::Start) start = q;
    else if (active == RangeKnobTarget::Min) min = std::isnan(max) ? q : std::min(q, max);
    else if (active == RangeKnobTarget::Max) max = std::isnan(min) ? q : std::max(q, min);
  }
  TypeInFormat fmt{step, "", lo, hi, hex};
  // The fields must stay in the order start, min, max, as apply_typed reads them by index.
  if (auto typed = TypeIn::show(r, theme, label,
                                {TypeInField{"Start", start}, TypeInField{"Min", min},
                                 TypeInField{"Max", max}},
                                fmt))
    range_knob::apply_typed(*typed, start, min, max);

  ImGuiWindow* win = ImGui::GetCurrentWindow();
  const Painter p = Painter::window(box.Min, box.Max).clipped(win->ClipRect.Min, win->ClipRect.Max);
  knob::paint_face(p, g, theme);
  const float amin = knob::angle_of(min, lo, span), amax = knob::angle_of(max, lo, span);
  if (max > min)
    knob::paint_arc(p, g.c, g.rho, amin, amax, knob::arc_segments(amin, amax), g.w,
                    theme.accent.darkened(0.30f));
  const bool handle_drag = r.dragged && (active == RangeKnobTarget::Min || active == RangeKnobTarget::Max);
  for (auto [a, which] : {std::pair{amin, RangeKnobTarget::Min}, std::pair{amax, RangeKnobTarget::Max}}) {
    const Color32 col = handle_drag && active == which ? theme.accent.lightened(0.40f) : theme.accent;
    p.line(knob::polar(g.c, a, g.rho - g.w), knob::polar(g.c, a, g.rho + g.w), 1.5f, col);
  }
  const float as = knob::angle_of(start, lo, span);
  p.line(knob::polar(g.c, as, 0.42f * g.r), knob::polar(g.c, as, 0.92f * g.r), std::max(g.w, 1.5f),
         theme.text.lightened(0.15f));
  if (!label.empty()) {
    const FontId font = prop_font(c);
    const ImVec2 at(g.c.x, box.Max.y - hl / 2);
    if (r.dragged) {
      const float v = active == RangeKnobTarget::Min ? min : active == RangeKnobTarget::Max ? max : start;
      p.text(at, Anchor::Center, knob::value_text(v, span, "", step, hex), font, theme.text.lightened(0.35f));
    } else if (r.hovered) {
      p.text(at, Anchor::Center, knob::value_text(start, span, "", step, hex), font, theme.text.lightened(0.35f));
    } else {
      p.text(at, Anchor::Center, label, font, theme.text_dim);
    }
  }
  if (r.dragged) kit().cursor = CursorShape::ResizeVertical;
  return r;
}

}  // namespace deckwork
