/*
 * Draws a captioned two-way switch showing the song's loop_take and edits the song only when the
 * shown choice differs from the stored value, so an idle frame leaves no undo step.
 */
#include "record_options.h"

#include "deckwork/controls/switch.h"
#include "deckwork/painter.h"

#include "sidcore/store/lib.h"

#include <cmath>

namespace toolbar {

ImRect record_options_popup(const deckwork::Theme& theme) {
  const std::optional<Params> params = lib::song_transport_params();
  // Inverted, so no point lies inside it.
  if (!params) return ImRect(ImVec2(INFINITY, INFINITY), ImVec2(-INFINITY, -INFINITY));
  ImGui::BeginGroup();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const deckwork::FontId font = deckwork::prop_font(12);
  const ImVec2 size = deckwork::measure_text("Loop takes", font);
  deckwork::Painter::window(at, ImVec2(at.x + size.x + 1, at.y + size.y + 1))
      .text(at, deckwork::Anchor::LeftTop, "Loop takes", font, theme.text);
  // The painter's text is no ImGui item: this reserves its space, so the switch lands under it.
  ImGui::Dummy(size);
  std::size_t sel = params->loop_take ? 1 : 0;
  deckwork::Segmented seg{sel, {"New take each lap", "One take"}, {}, {}, 24};
  (void)seg.show("loop_takes", theme);
  ImGui::EndGroup();
  const uint8_t chosen = uint8_t(sel);
  if (chosen != params->loop_take)
    lib::edit_song("song settings", [&](Song& s) { s.params.loop_take = chosen; });
  return ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

}  // namespace toolbar
