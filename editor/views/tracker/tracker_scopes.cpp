// The scopes band that heads the Tracker's voice columns: one box per voice showing what the
// voice sounds now (the same trace and gain as the timeline's scope column, or in FFT mode its
// spectrum), a click that mutes
// or unmutes the voice, and the OSC / WAVE / ENV / FFT switch while the pointer is over a box.
#include "views/tracker/tracker_scopes.h"

#include "mapping/small_maps.h"

#include "deckwork/controls/switch.h"
#include "deckwork/interact.h"
#include "deckwork/kit.h"
#include "deckwork/painter.h"
#include "deckwork/scope/scope.h"
#include "sidcore/store/view_readouts.h"

#include <algorithm>

namespace tracker {

void draw_scopes_band(TrackerState& s, const TrackerContext& ctx, const Geometry& g, float switch_right,
                      TrackerRequests& out, const deckwork::Theme& t) {
  const ImRect& a = g.area;
  const auto samples = lib::voice_scope_samples();
  const float gain = app::scope_gain(ctx.scope_mode, ctx.normalise_scopes, samples, s.wave_level);
  const float band = s.scope_band_height;
  const bool fft = ctx.scope_mode == 3;
  std::array<std::vector<float>, 3> spectra;
  if (fft)
    spectra = lib::voice_spectra(deckwork::scope::points_for_width(g.w - 4), ctx.fft.tilt, ctx.fft.smoothing,
                                 float(ctx.fft.from), float(ctx.fft.to));
  for (std::size_t v = 0; v < 3; ++v) {
    const auto [lo, hi] = std::minmax_element(samples[v].begin(), samples[v].end());
    s.scope_spans[v] = samples[v].empty() ? 0 : int(*hi) - int(*lo);
    const ImRect box(
        ImVec2(std::max(g.left, g.x0 + float(v) * g.w + 2), a.Min.y + 2),
        ImVec2(std::min(a.Max.x, g.x0 + float(v + 1) * g.w - 2), std::min(a.Max.y, a.Min.y + band - 4)));
    s.scope_boxes[v] = box;
    if (box.GetWidth() < 4 || box.GetHeight() < 3) continue;
    ImGui::SetCursorScreenPos(box.Min);
    ImGui::PushID(int(v));
    ImGui::BeginChild("tracker_scope", box.GetSize(), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    const bool silenced = (ctx.silenced >> v & 1) != 0;
    const deckwork::Color32 colour = ctx.voice_colours[v].a ? ctx.voice_colours[v] : t.accent;
    deckwork::Response r;
    if (fft) {
      // The voice's spectrum over the level and frequency lines; a silenced voice draws none.
      deckwork::Scope& sc = s.fft_scopes[v];
      sc.height = band - 6;
      r = sc.show(t, deckwork::Bands{spectra[v]}, {colour}, {silenced}, ctx.fft.axis, ctx.fft.levels);
    } else {
      deckwork::TraceOptions o;
      o.height = band - 6;
      o.dimmed = silenced;
      o.envelope = ctx.scope_mode == 2;
      r = deckwork::scope::show_trace(o, t, samples[v], colour, gain);
    }
    if (r.clicked) out.flip_mute = uint8_t(v);
    ImGui::EndChild();
    ImGui::PopID();
  }
  // The strip under the boxes: dragged up or down it makes the band shorter or taller, a
  // double-click gives it its first height.
  const ImRect strip(ImVec2(std::max(g.left, g.x0), a.Min.y + band - 5),
                     ImVec2(std::min(a.Max.x, g.x0 + 3 * g.w), std::min(a.Max.y, a.Min.y + band)));
  s.scope_resize_rect = strip;
  if (strip.GetWidth() > 4 && strip.GetHeight() > 1) {
    // A child window of its own, as the boxes are, so the view's own area under it does not
    // take its presses.
    ImGui::SetCursorScreenPos(strip.Min);
    ImGui::BeginChild("scope_band_strip", strip.GetSize(), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
    ImGui::SetCursorScreenPos(strip.Min);
    ImGui::InvisibleButton("scope_band_resize", strip.GetSize());
    const bool hovered = ImGui::IsItemHovered(), active = ImGui::IsItemActive();
    ImGui::EndChild();
    if (hovered || active) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
      deckwork::Painter::window(strip.Min, strip.Max)
          .line(ImVec2(strip.Min.x, strip.GetCenter().y), ImVec2(strip.Max.x, strip.GetCenter().y), 2, t.accent);
    }
    if (hovered && !active)
      deckwork::tooltip("Drag to make the scopes taller or shorter; double-click for their first height.");
    if (active && ImGui::GetIO().MouseDelta.y != 0)
      s.scope_band_height = std::clamp(s.scope_band_height + ImGui::GetIO().MouseDelta.y, kScopeBandLowest, kScopeBandHighest);
    if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) s.scope_band_height = kScopeBandFirst;
  }
  // The mode switch, its right edge at `switch_right`: shown while the pointer is over a box or
  // the switch, and for 0.3 s after it left.
  const ImGuiIO& io = ImGui::GetIO();
  const bool known = ImGui::IsMousePosValid(&io.MousePos);
  bool over = known && s.scope_switch_rect.Contains(io.MousePos);
  for (const ImRect& r : s.scope_boxes) over = over || (known && r.Contains(io.MousePos));
  const double now = ImGui::GetTime();
  if (over) s.scope_switch_seen = now;
  if (!over && now - s.scope_switch_seen >= 0.3) {
    s.scope_switch_rect = ImRect(0, 0, 0, 0);
    return;
  }
  if (!over) deckwork::kit().repaint = true;  // so that it goes without more input
  std::size_t mode = ctx.scope_mode;
  const float w = 4 * deckwork::scaled(40);
  const ImVec2 at(switch_right - w, a.Min.y + 2);
  ImGui::SetCursorScreenPos(at);
  ImGui::PushID("scope_mode_retro");
  deckwork::Segmented{mode, {"OSC", "WAVE", "ENV", "FFT"}, {}, {}, 18}.show("scope_mode_retro", t);
  s.scope_switch_rect = ImRect(at, ImVec2(switch_right, ImGui::GetItemRectMax().y));
  ImGui::PopID();
  if (mode != ctx.scope_mode && mode < 4) out.scope_mode = uint8_t(mode);
}

}  // namespace tracker
