// The "+" of an open automation lane: the list of the kinds the lane takes, each with how many
// events of it the lane holds; picking one adds its parameter track.
#include "views/timeline/timeline.h"

#include <cstdio>

#include <imgui.h>

#include "deckwork/interact.h"
#include "mapping/compete_texts.h"

namespace timeline {
namespace {

// A kind missing from the switch gets an empty name, so its picker row ends after the mnemonic.
const char* kind_name(uint8_t kind) {
  switch (kind) {
    case CMD_TMP: return "Tempo";
    case CMD_VOL: return "Volume";
    case CMD_FLT: return "Filter";
    case CMD_SWG: return "Swing";
    case CMD_CTO: return "Cutoff";
    case CMD_MRK: return "Mark";
    case CMD_ADS: return "ADSR";
    case CMD_AD: return "Attack/Decay";
    case CMD_SR: return "Sustain/Release";
    case CMD_FX: return "Effect";
    case CMD_RPT: return "Re-point";
    case CMD_VIB: return "Vibrato";
    case CMD_ARP: return "Arpeggio";
    default: return "";
  }
}

}  // namespace

// Lanes 0 to 2 belong to the voices and 3 is song-wide; a higher index gives an empty list, which
// also guards the array lookups below.
std::vector<TrackPickerRow> track_picker_rows(const TimelineState& s, std::size_t lane) {
  std::vector<TrackPickerRow> out;
  if (lane > 3) return out;
  for (uint8_t kind : app::lane_kinds(lane)) {
    if (kind == CMD_VBC) continue;
    TrackPickerRow r;
    r.kind = kind;
    for (const app::ViewLaneEvent& e : s.song_view.view.lanes[lane]) r.count += e.kind == kind;
    // Three blanks stand in for a count of zero and larger counts stop at 999, so the mnemonics
    // line up: 12 events give " 12", 1500 give "999".
    char count[8] = "   ";
    if (r.count) std::snprintf(count, sizeof count, "%3u", unsigned(std::min<std::size_t>(r.count, 999)));
    r.text = std::string(count) + " " + command_mnemonic(kind) + "  " + kind_name(kind);
    const auto& tracks = s.headers.lane_tracks[lane];
    r.enabled = std::find(tracks.begin(), tracks.end(), kind) == tracks.end();
    out.push_back(std::move(r));
  }
  return out;
}

// Adding a kind twice leaves a single track, and a hidden one is shown again. The headers are
// changed first, since timeline_tracks runs on the state they leave.
void add_lane_track(TimelineState& s, std::size_t lane, uint8_t kind) {
  if (lane > 3) return;
  auto& tracks = s.headers.lane_tracks[lane];
  if (std::find(tracks.begin(), tracks.end(), kind) == tracks.end()) tracks.push_back(kind);
  std::erase(s.headers.hidden_lane_tracks[lane], kind);
  timeline_tracks(s);
}

void draw_track_picker(TimelineState& s) {
  // track_picker_lane is the request to open. The IsPopupOpen test keeps OpenPopup from being
  // called again on each frame the list stays up.
  if (s.track_picker_lane && !ImGui::IsPopupOpen("auto_track_picker")) ImGui::OpenPopup("auto_track_picker");
  if (!ImGui::BeginPopup("auto_track_picker")) {
    // A popup dismissed by a click elsewhere ends up here; without the reset the next frame would
    // open it again.
    s.track_picker_lane.reset();
    return;
  }
  const std::size_t lane = s.track_picker_lane.value_or(3);
  ImGui::TextUnformatted(lane == 3 ? "Song-wide: what is not one instrument's business."
                                   : "This voice, running the whole song. A clip's own command on the same tick wins.");
  ImGui::Separator();
  // The pick is only noted inside the loop and applied once the whole list is drawn.
  std::optional<uint8_t> picked;
  ImGui::PushID("auto_pick");
  for (const TrackPickerRow& r : track_picker_rows(s, lane)) {
    ImGui::BeginDisabled(!r.enabled);
    if (ImGui::Selectable(r.text.c_str())) picked = r.kind;
    ImGui::EndDisabled();
    if (lane < 3 && r.kind == CMD_CTO && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      deckwork::tooltip("The global lane's cutoff, without arming the filter release.");
  }
  ImGui::PopID();
  if (picked) {
    add_lane_track(s, lane, *picked);
    s.track_picker_lane.reset();
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace timeline
