// The pickers' row over the LANES column: the open instrument's waveform program and arpeggio,
// each a picker that opens the song's programs of its kind.
#include "views/instrument/page_parts.h"
#include "views/instrument/picker.h"

#include "sidcore/store/lib.h"

#include "deckwork/painter.h"

namespace instrument {

float draw_picker_row(ListFrame& f, const ImRect& area) {
  PickerState& ps = f.st.pickers;
  ps.rects.clear();
  watch_preview(ps.preview);
  watch_name_edit(ps);
  if (f.folds & (1u << kLanes) || f.names.empty()) return area.Min.y;
  const deckwork::Theme& t = *f.in.theme;
  const deckwork::FontId font = deckwork::prop_font(11);
  ImGui::SetCursorScreenPos(area.Min);
  ImGui::BeginGroup();
  ImGui::AlignTextToFramePadding();
  auto caption = [&](const char* text) {
    const ImVec2 size = deckwork::measure_text(text, font);
    ImGui::Dummy(ImVec2(size.x, 28));
    const ImRect r(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    deckwork::Painter::window(r.Min, r.Max).text(ImVec2(r.Min.x, r.GetCenter().y), deckwork::Anchor::LeftCenter, text, font, t.text_dim);
    ImGui::SameLine(0, 6);
  };
  caption("Waveform");
  wave_picker(ps, t, f.in.open);
  ImGui::SameLine(0, 16);
  caption("Arpeggio");
  arp_picker(ps, t, f.in.open, f.in.arp_view ? *f.in.arp_view : ps.arp_list_view);
  // The curve of the pulse, filter or vibrato slot the LANES panel shows, when it plays one.
  const uint8_t slot = f.st.lanes.open_slot;
  const bool curve = slot >= 2 && slot <= 4 && lib::with_song([&](const Song* s) {
    return s && f.in.open < MAX_INSTRUMENTS && s->instr_slot_kind(f.in.open, slot) == 2;
  });
  if (curve) {
    ImGui::SameLine(0, 16);
    caption(slot == 2 ? "Pulse curve" : slot == 3 ? "Filter curve" : "Vibrato curve");
    curve_picker(ps, t, f.in.open, slot);
  }
  ImGui::EndGroup();
  ps.close_list = false;  // an Escape for a list not drawn this frame closes nothing later
  const float below = ImGui::GetItemRectMax().y + 6;
  ps.lanes_column = ImRect(ImVec2(area.Min.x, below), area.Max);
  return below;
}

}  // namespace instrument
