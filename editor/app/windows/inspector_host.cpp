#include "app/windows/inspector_host.h"

#include "app/app.h"
#include "app/hosts/instrument_host.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_inspector.h"

#include "views/clip/clip_editor.h"
#include "views/instrument/instrument_page.h"
#include "views/timeline/inspector.h"
#include "views/timeline/timeline.h"

#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace app {

namespace {

using timeline::InspectorEdit;
using timeline::InspectorTarget;
using F = lib::InstrumentField;

struct Flag {
  const char* label;
  std::size_t byte;
  uint8_t mask;
  bool on_sets;  // "on" sets the bit (else clears it)
};

std::optional<Flag> flag_of(F f) {
  switch (f) {
    case F::PitchAccumulates: return Flag{"Pitch accumulates", 3, 0x01, false};
    case F::ArpHolds: return Flag{"Arp holds through gate-off", 15, 0x04, true};
    case F::RoutesFilter: return Flag{"Routes filter", 15, 0x80, true};
    default: return std::nullopt;
  }
}

const char* quiet_label(F f, uint8_t sweep_kind) {
  switch (f) {
    case F::Attack: case F::Decay: case F::Sustain: case F::Release: return "ADSR";
    case F::HardRestart: return "Hard restart";
    case F::ReAttack: return "Re-attack";
    case F::Glide: return "Glide";
    case F::Sweep: return sweep_kind == 2 ? "Pulse sweep" : "Filter sweep";
    default: return "Vibrato";
  }
}

void apply_instrument_edit(App& a, const InspectorTarget& t, int32_t v) {
  const std::vector<uint64_t>& list = t.instruments;
  if (t.field == F::GateLead) {
    a.pending_gate_lead = std::pair{list, uint8_t(v < 0 ? 0 : v > 63 ? 63 : v)};
    return;
  }
  if (const std::optional<Flag> f = flag_of(t.field)) {
    lib::set_instrument_flag(f->label, list, f->byte, f->mask, (v != 0) == f->on_sets);
    return;
  }
  if (t.field == F::Percussive) {
    lib::set_percussive(list, v != 0);
    lib::record_undo_step("Percussive");
    return;
  }
  lib::set_instrument_field_quietly(t.field, t.sweep_kind, t.sweep_index, list, v);
  a.pending_undo_label = quiet_label(t.field, t.sweep_kind);
}

void apply_edit(App& a, const InspectorEdit& e) {
  const InspectorTarget& t = e.target;
  switch (t.kind) {
    case InspectorTarget::Kind::Commands:
      if (auto r = lib::set_command_operands(t.part, t.part_index, t.command_kind, t.places, e.value)) {
        a.status.set(StatusCode::C02, std::move(*r));
        break;
      }
      a.pending_undo_label = "Edit commands";
      break;
    case InspectorTarget::Kind::NoteVelocities:
      if (lib::set_note_velocities_quietly(t.pattern, t.steps, e.value)) a.pending_undo_label = "Edit velocity";
      break;
    case InspectorTarget::Kind::NoteInstruments:
      lib::set_note_instrument(t.steps, t.pattern, uint8_t(e.value < 0 ? 0 : e.value > 255 ? 255 : e.value));
      break;
    case InspectorTarget::Kind::InstrumentField: apply_instrument_edit(a, t, e.value); break;
  }
}

// Where the user last worked, as the Inspector tells its places apart: a press on the
// instrument page is the instrument list's; one in the panels below with a clip open is the clip
// editor's note area or, when its command lane was clicked last, the lane.
uint8_t inspector_focus(const App& a) {
  using timeline::InspectorFocus;
  if (a.tabs.focus_region == kInstrumentFocus) return uint8_t(InspectorFocus::Instruments);
  if (a.tabs.focus_region == uint8_t(InspectorFocus::ClipNotes) && a.clip_editor && a.clip_editor->focus == 2)
    return uint8_t(InspectorFocus::ClipCommands);
  return a.tabs.focus_region;
}

bool any_button_down() {
  const ImGuiIO& io = ImGui::GetIO();
  for (bool down : io.MouseDown)
    if (down) return true;
  return false;
}

constexpr const char* kPanelTitle = "Inspector###morvane_inspector_docked";

// The panel's place and size kept inside the main window [lo, hi]: no larger than it, its height
// held to the room below its top (not below 160 points while the window has them), then moved
// in where it still reaches past an edge.
ImRect kept_inside(ImVec2 pos, ImVec2 size, ImVec2 lo, ImVec2 hi) {
  const ImVec2 room(hi.x - lo.x, hi.y - lo.y);
  size.x = std::min(size.x, room.x);
  size.y = std::min({size.y, std::max(hi.y - pos.y, 160.0f), room.y});
  pos.x = std::clamp(pos.x, lo.x, hi.x - size.x);
  pos.y = std::clamp(pos.y, lo.y, hi.y - size.y);
  return ImRect(pos, ImVec2(pos.x + size.x, pos.y + size.y));
}

}  // namespace

bool inspector_body(App& a, const deckwork::Theme& t) {
  timeline::InspectorInputs in;
  in.focus = inspector_focus(a);
  if (a.timeline) in.lane_events = a.timeline->picked_lane_events;
  if (a.selection.clip) in.clip = std::pair{std::size_t(*a.selection.clip >> 32), std::size_t(*a.selection.clip & 0xFFFFFFFF)};
  in.note_ids = a.selection.picks[0];
  in.mark_ids = a.selection.picks[2];
  in.open_instrument = a.transport.open_instrument;
  // The instrument list's own picks once the page has been drawn.
  in.instrument_picks = a.tabs.focus_region == kInstrumentFocus && a.instrument_page ? a.instrument_page->picked : a.instrument_picks;
  in.pending_gate_lead = &a.pending_gate_lead;
  in.detached = a.windows.detached.inspector_detached;
  in.hex_data = a.settings.hex_data;
  const timeline::InspectorResult r = timeline::draw_inspector(in, t);
  if (r.toggle_detached) {
    a.windows.detached.inspector_detached = !a.windows.detached.inspector_detached;
    a.windows.detached.inspector.latch.reset();
  }
  if (r.edit) apply_edit(a, *r.edit);
  return any_button_down();
}

bool inspector_panel(App& a, const deckwork::Theme& t) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 lo = vp->Pos, hi(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y);
  if (const ImGuiWindow* w = ImGui::FindWindowByName(kPanelTitle)) {
    // Once the main window is smaller than the panel's place, the panel comes in, its resize
    // corner with it (never while a button is held: a drag of the panel goes on).
    const ImRect in = kept_inside(w->Pos, w->SizeFull, lo, hi);
    if (!any_button_down() && (in.Min.x != w->Pos.x || in.Min.y != w->Pos.y ||
                               in.GetWidth() != w->SizeFull.x || in.GetHeight() != w->SizeFull.y)) {
      ImGui::SetNextWindowPos(in.Min);
      ImGui::SetNextWindowSize(in.GetSize());
    }
  } else {
    // First 320 x 420, 340 points left of the right edge and 110 (scaled) below the top; in a
    // window too short for that, as tall as the room below.
    const ImRect first =
        kept_inside(ImVec2(hi.x - 340, lo.y + deckwork::scaled(110)), ImVec2(320, 420), lo, hi);
    ImGui::SetNextWindowPos(first.Min, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(first.GetSize(), ImGuiCond_FirstUseEver);
  }
  bool open = true;
  bool held = false;
  if (ImGui::Begin(kPanelTitle, &open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings))
    held = inspector_body(a, t);
  ImGui::End();
  if (!open) a.windows.inspector_open = false;
  return held;
}

void inspector_release_step(App& a, bool button_held) {
  if (button_held || any_button_down()) return;
  if (a.pending_undo_label) lib::record_undo_step(*std::exchange(a.pending_undo_label, std::nullopt));
  if (a.pending_gate_lead) {
    const auto [list, value] = *std::exchange(a.pending_gate_lead, std::nullopt);
    lib::set_gate_lead(list, value);
  }
}

}  // namespace app
