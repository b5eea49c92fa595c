// The automation event editor's rows: the tick, then the kind's operands as number fields,
// hexadecimal digits, the filter's routing toggles and mode list, and the swing word's fields.
// The form edits a working copy; applying it is one "Edit automation lane event".
#include "views/timeline/timeline.h"

#include <cstdio>

#include <imgui.h>

#include "mapping/texts.h"
#include "sidcore/store/lib.h"

namespace timeline {

const char* command_name(uint8_t kind) {
  static constexpr const char* kNames[17] = {"(none)", "Tempo", "Volume", "Filter", "Mark", "Swing", "ADSR",
                                             "Cutoff", "Vibrato curve", "Attack/Decay", "Sustain/Release", "Effect",
                                             "Re-point", "Filter route", "Vibrato", "Pitch bend", "Arpeggio"};
  return kind < 17 ? kNames[kind] : "";
}

std::string event_editor_title(std::size_t lane, uint8_t kind) {
  return (lane < 3 ? "Voice " + std::to_string(lane + 1) : std::string("Global")) + " - " + command_name(kind);
}

SwingFields swing_fields(uint8_t p1, uint8_t p2) {
  const unsigned w = unsigned(p2) << 8 | p1;
  SwingFields f;
  f.steps = p2 < 16 ? 1 : p2 < 64 ? uint8_t(p2 / 16) : 4;
  for (unsigned k = 0; k < 4; ++k) f.offsets[k] = uint8_t(w >> (3 * k) & 7);
  return f;
}

std::pair<uint8_t, uint8_t> swing_bytes(const SwingFields& f) {
  const unsigned s = std::clamp<unsigned>(f.steps, 1, 4);
  unsigned packed = 0;
  for (unsigned k = 0; k < s; ++k) packed |= unsigned(f.offsets[k] & 7) << (3 * k);
  const unsigned w = s == 1 && packed == 0 ? 0 : s * 4096 + packed;
  return {uint8_t(w & 0xFF), uint8_t(w >> 8)};
}

uint8_t with_nibble(uint8_t v, bool high, uint8_t digit) {
  digit &= 15;
  return high ? uint8_t((v & 0x0F) | digit << 4) : uint8_t((v & 0xF0) | digit);
}

namespace {

std::pair<int, int> operand_range(uint8_t kind, int index, uint8_t p1, uint8_t p2) {
  const auto r = lib::with_song([&](const Song* song) -> std::optional<std::pair<int, int>> {
    if (!song) return std::nullopt;
    const auto [lo, hi] = song->command_range(kind, uint8_t(index), p1);
    (void)p2;
    return std::pair{int(lo), int(hi)};
  });
  if (r) return *r;
  if (kind == CMD_TMP && index == 0) return {1, 15};
  if ((kind == CMD_VOL || kind == CMD_FRT) && index == 0) return {0, 15};
  if (kind == CMD_FLT && index == 1) return {0, 8};
  if (kind == CMD_FX && index == 0) return {0, 3};
  if (kind == CMD_RPT && index == 0) return {1, 3};
  return {0, 255};
}

void row_label(const char* label) {
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::TextUnformatted(label);
  ImGui::TableSetColumnIndex(1);
}

bool operand_field(const char* label, uint8_t& v, uint8_t kind, int index, uint8_t p1, uint8_t p2) {
  row_label(label);
  const auto [lo, hi] = operand_range(kind, index, p1, p2);
  const bool hex = app::hex_data() || kind == CMD_ADS ||
                   (index == 0 && (kind == CMD_VOL || kind == CMD_FLT || kind == CMD_AD || kind == CMD_SR || kind == CMD_FRT));
  int x = v;
  ImGui::PushID(label);
  const bool changed = ImGui::DragInt("##v", &x, 0.2f, lo, hi, hex ? "%02X" : "%d", ImGuiSliderFlags_AlwaysClamp);
  ImGui::PopID();
  if (changed) v = uint8_t(std::clamp(x, lo, hi));
  return changed;
}

bool nibble_field(const char* label, uint8_t& v, bool high) {
  row_label(label);
  int x = high ? v >> 4 : v & 15;
  ImGui::PushID(label);
  const bool changed = ImGui::DragInt("##n", &x, 0.1f, 0, 15, "%X", ImGuiSliderFlags_AlwaysClamp);
  ImGui::PopID();
  if (changed) v = with_nibble(v, high, uint8_t(x));
  return changed;
}

}  // namespace

void lane_event_form(bool& changed, uint16_t& tick, uint8_t kind, uint8_t& p1, uint8_t& p2) {
  if (!ImGui::BeginTable("autoedit", 2)) return;
  row_label("tick");
  int t = tick;
  if (ImGui::DragInt("##tick", &t, 0.25f, 0, 65535, "%d", ImGuiSliderFlags_AlwaysClamp)) {
    tick = uint16_t(std::clamp(t, 0, 65535));
    changed = true;
  }
  const uint8_t q1 = p1, q2 = p2;
  switch (kind) {
    case CMD_TMP: changed |= operand_field("frames/tick", p1, kind, 0, q1, q2); break;
    case CMD_VOL: changed |= operand_field("volume", p1, kind, 0, q1, q2); break;
    case CMD_FLT: {
      changed |= nibble_field("resonance", p1, true);
      row_label("through filter");
      for (unsigned v = 0; v < 3; ++v) {
        if (v) ImGui::SameLine();
        const bool on = p1 >> v & 1;
        if (on) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
        const std::string l = "V" + std::to_string(v + 1);
        if (ImGui::SmallButton(l.c_str())) p1 ^= uint8_t(1u << v), changed = true;
        if (on) ImGui::PopStyleColor();
      }
      row_label("mode");
      static constexpr const char* kModes[9] = {"off", "LP", "BP", "LP+BP", "HP", "notch", "HP+BP", "all", "keep"};
      if (ImGui::BeginCombo("##automode", kModes[std::min<unsigned>(p2, 8)])) {
        for (uint8_t m = 0; m < 9; ++m)
          if (ImGui::Selectable(kModes[m], m == p2)) p2 = m, changed = true;
        ImGui::EndCombo();
      }
      break;
    }
    case CMD_MRK: changed |= operand_field("event id", p1, kind, 0, q1, q2); break;
    case CMD_SWG: {
      SwingFields f = swing_fields(p1, p2);
      bool any = false;
      row_label("steps");
      int s = f.steps;
      if (ImGui::DragInt("##steps", &s, 0.05f, 1, 4, "%d", ImGuiSliderFlags_AlwaysClamp)) f.steps = uint8_t(s), any = true;
      row_label("+frames");
      for (unsigned k = 0; k < f.steps; ++k) {
        if (k) ImGui::SameLine();
        int o = f.offsets[k];
        ImGui::PushID(int(k));
        ImGui::SetNextItemWidth(40);
        if (ImGui::DragInt("##o", &o, 0.05f, 0, 7, "%d", ImGuiSliderFlags_AlwaysClamp)) f.offsets[k] = uint8_t(o), any = true;
        ImGui::PopID();
      }
      if (any) std::tie(p1, p2) = swing_bytes(f), changed = true;
      break;
    }
    case CMD_ADS:
      changed |= nibble_field("attack", p1, true);
      changed |= nibble_field("decay", p1, false);
      changed |= nibble_field("sustain", p2, true);
      changed |= nibble_field("release", p2, false);
      break;
    case CMD_CTO: changed |= operand_field("cutoff", p1, kind, 0, q1, q2); break;
    case CMD_VBC:
      changed |= operand_field("curve", p1, kind, 0, q1, q2);
      changed |= operand_field("row", p2, kind, 1, q1, q2);
      break;
    case CMD_AD:
      changed |= nibble_field("attack", p1, true);
      changed |= nibble_field("decay", p1, false);
      break;
    case CMD_SR:
      changed |= nibble_field("sustain", p1, true);
      changed |= nibble_field("release", p1, false);
      break;
    case CMD_FX:
      changed |= operand_field("kind", p1, kind, 0, q1, q2);
      changed |= operand_field("speed", p2, kind, 1, q1, q2);
      break;
    case CMD_RPT:
      changed |= operand_field("program", p1, kind, 0, q1, q2);
      changed |= operand_field("lane", p2, kind, 1, q1, q2);
      break;
    case CMD_FRT: changed |= operand_field("routing mask", p1, kind, 0, q1, q2); break;
    case CMD_VIB:  // rate (bit 7: the depth follows the note) and depth
      changed |= operand_field("rate", p1, kind, 0, q1, q2);
      changed |= operand_field("depth", p2, kind, 1, q1, q2);
      break;
    case CMD_BND:
      changed |= operand_field("semitones", p1, kind, 0, q1, q2);
      changed |= operand_field("fine", p2, kind, 1, q1, q2);
      break;
    case CMD_ARP: changed |= operand_field("arpeggio", p1, kind, 0, q1, q2); break;
    default: break;
  }
  ImGui::EndTable();
}

bool apply_event_editor(TimelineState& s, std::size_t lane, uint16_t from, uint8_t kind, uint16_t tick, uint8_t p1,
                        uint8_t p2) {
  if (lane > 3) return false;
  const bool taken = lib::with_song([&](const Song* song) {
    return song && tick != from &&
           std::any_of(song->automation[lane].begin(), song->automation[lane].end(),
                       [&](const LaneEvent& e) { return e.tick == tick; });
  });
  if (taken) {
    if (s.status) s.status->set(app::StatusCode::L01, "Tick " + std::to_string(tick) + " already holds an event on this lane.");
    return false;
  }
  lib::edit_song("Edit automation lane event", [&](Song& song) {
    for (LaneEvent& e : song.automation[lane])
      if (e.tick == from && e.kind == kind) {
        e.tick = tick, e.p1 = p1, e.p2 = p2;
        break;
      }
  });
  return true;
}

}  // namespace timeline
