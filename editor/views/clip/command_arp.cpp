// The ARP list: every arpeggio of the song an ARP can name, in the order a musician looks for
// them, its cells with their hover texts, and "Set arpeggio" on the ARPs the pick applies to.
#include "views/clip/command_lane.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "deckwork/kit.h"
#include "mapping/lane_marks.h"
#include "mapping/texts.h"
#include "sidcore/store/lib.h"
#include "views/instrument/played_by.h"

namespace clip {
namespace arp_parts {

std::string folded(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string offsets_line(const ArpListEntry& e) {
  std::string out;
  for (std::size_t i = 0; i < e.offsets.size(); ++i) out += (i ? " " : "") + app::offset_text(e.offsets[i]);
  return out;
}

// The ids of picked ARP steps the note menu's list re-points: clip cells and voice lane events.
std::vector<ArpTarget> menu_targets(const Song& song, const FrameData& d, const std::vector<uint64_t>& steps) {
  std::vector<ArpTarget> out;
  for (const uint64_t s : steps) {
    if (const auto c = song.pattern_command(d.w.clip.pattern, s); c && c->kind == CMD_ARP)
      out.push_back({false, 0, 0, uint32_t(s)});
    const int64_t tick = int64_t(d.w.start) + int64_t(s) - d.w.clip.offset;
    for (const LaneEvent& e : song.automation[d.w.voice])
      if (tick >= 0 && e.tick == tick && e.kind == CMD_ARP) out.push_back({true, d.w.voice, e.tick, 0});
  }
  return out;
}

}  // namespace arp_parts

std::vector<ArpListEntry> arp_picker_entries(const Song& song) {
  std::vector<ArpListEntry> out;
  for (const Song::ArpEntry& a : song.arpeggios()) {
    const auto number = std::find_if(a.lanes.begin(), a.lanes.end(), [](uint16_t l) { return l < 256; });
    if (number == a.lanes.end()) continue;
    const auto arp = song.arpeggio(*number);
    if (!arp) continue;
    ArpListEntry e;
    e.number = uint8_t(*number);
    e.name = *number < song.lanes.size() ? song.lanes[*number].name : std::string{};
    for (const uint8_t s : arp->steps) e.offsets.push_back(int8_t(s));
    e.start = arp->start, e.repeat = arp->repeat, e.speed = arp->speed;
    e.instruments = a.instruments.size();
    e.commands = song.arp_uses(a.lanes);
    out.push_back(std::move(e));
  }
  std::stable_sort(out.begin(), out.end(), [](const ArpListEntry& a, const ArpListEntry& b) {
    if (a.name.empty() || b.name.empty()) return !a.name.empty() && b.name.empty();
    return arp_parts::folded(a.name) < arp_parts::folded(b.name);
  });
  return out;
}

std::string arp_cell_hover(const ArpListEntry& e) {
  std::string s = e.name.empty() ? "" : e.name + ": ";
  s += arp_parts::offsets_line(e) + ", speed " + std::to_string(e.speed) + "\n\n";
  return s + app::played_by_text(e.instruments, e.commands);
}

ArpListReport draw_arp_list(const std::vector<ArpListEntry>& entries, uint8_t present, const deckwork::Theme& theme,
                            std::vector<std::pair<std::string, ImRect>>& cells, int columns) {
  ArpListReport report;
  int cell = 0;
  const auto next_cell = [&] {
    if (cell++ % std::max(columns, 1) != 0) ImGui::SameLine(0, 6);
  };
  std::optional<uint8_t>& picked = report.picked;
  const auto record = [&](std::string text) {
    cells.emplace_back(std::move(text), ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  };
  const float w = 132;
  ImGui::PushStyleColor(ImGuiCol_Header, theme.accent.to_imgui());
  next_cell();
  if (ImGui::Selectable("each instrument's own", present == 0, 0, ImVec2(w, 0))) picked = 0;
  record("each instrument's own");
  if (ImGui::IsItemHovered()) report.hovered = 0;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("No ARP: the instrument's own arpeggio plays. Ends a Sticky ARP.");
  for (const ArpListEntry& e : entries) {
    const std::string line = arp_parts::offsets_line(e);
    const std::string text = e.name.empty() ? line : app::arp_label(e.name, e.offsets) + "  " + line;
    ImGui::PushID(e.number);
    next_cell();
    if (ImGui::Selectable(text.c_str(), present == e.number, 0, ImVec2(w, 0))) picked = e.number;
    record(text);
    ImGui::PopID();
    if (ImGui::IsItemHovered()) {
      report.hovered = e.number;
      ImGui::SetTooltip("%s", arp_cell_hover(e).c_str());
    }
  }
  ImGui::PopStyleColor();
  return report;
}

ArpListPlace arp_list_place(float anchor_left, float anchor_right, float screen_width) {
  const auto fit = [](float room) { return std::min(std::max(int(std::floor((room - 34 + 6) / 138)), 0), 3); };
  const int right = fit(screen_width - anchor_left);
  if (right > 0) return {right, false};
  return {std::max(fit(anchor_right), 1), true};
}

ArpListPlace open_arp_list(const char* id, const ImRect& anchor) {
  const ArpListPlace place = arp_list_place(anchor.Min.x, anchor.Max.x, ImGui::GetIO().DisplaySize.x);
  if (place.leftwards) ImGui::SetNextWindowPos(ImVec2(anchor.Max.x, anchor.Max.y), ImGuiCond_Always, ImVec2(1, 0));
  else ImGui::SetNextWindowPos(ImVec2(anchor.Min.x, anchor.Max.y));
  ImGui::OpenPopup(id);
  return place;
}

void ended_arp_preview(ClipEditorState& st, ClipEditorRequest& out) {
  if (!st.lane.arp_preview) return;
  if (lib::audition_active()) lib::cancel_audition();
  if (st.ear_note && st.ear_note->voice == st.lane.arp_preview->voice) {
    out.ear_silence = st.ear_note->voice;
    st.ear_note.reset();
  }
  st.lane.arp_preview.reset();
}

void preview_hovered_arpeggio(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d, int64_t step,
                              std::optional<uint8_t> hovered, ClipEditorRequest& out) {
  // The note sounding at the step, with the clip's transpose, and the instrument heard there.
  std::optional<std::pair<uint8_t, uint8_t>> note;
  for (const app::ClipNote& n : d.notes)
    if (n.start <= double(step) && double(step) < n.start + std::max(n.length, 1.0))
      note = std::pair(uint8_t(std::min(std::max(int(n.pitch) + d.w.transpose, 1), 95)), n.instrument);
  if (!hovered || *hovered == 0 || in.playing || !note) {
    ended_arp_preview(st, out);
    return;
  }
  auto& p = st.lane.arp_preview;
  if (!p || p->number != *hovered) {
    const uint8_t number = *hovered, instrument = note->second;
    lib::audition_song([=](Song& s) {
      if (instrument < MAX_INSTRUMENTS && number < s.lanes.size()) s.instr_lanes[instrument][5] = number;
    });
    const bool sounding = p && p->sounding;
    p = CommandLaneState::ArpPreview{number, instrument, d.w.voice, true, sounding, in.frame_time};
    return;
  }
  p->seen = true;
  // The note starts on a later frame than the audition, once the engine plays the auditioned song.
  if (!p->sounding && in.frame_time > p->since) {
    out.ear_start = EarStart{d.w.voice, note->first, p->instrument, in.frame_time + 1e9};
    p->sounding = true;
  }
}

bool set_arpeggio(const std::vector<ArpTarget>& targets, uint8_t pattern, uint8_t p1) {
  const bool differs = lib::with_song([&](const Song* s) {
    if (!s) return false;
    return std::any_of(targets.begin(), targets.end(), [&](const ArpTarget& t) {
      if (!t.on_lane) {
        const auto c = s->pattern_command(pattern, t.step);
        return c && c->p1 != p1;
      }
      if (t.lane >= AUTOMATION_LANES) return false;
      const auto& lane = s->automation[t.lane];
      const auto e = std::find_if(lane.begin(), lane.end(), [&](const LaneEvent& x) { return x.tick == t.tick; });
      return e != lane.end() && e->p1 != p1;
    });
  });
  if (!differs) return false;
  lib::edit_song("Set arpeggio", [&](Song& s) {
    for (const ArpTarget& t : targets) {
      if (t.on_lane) {
        if (t.lane >= AUTOMATION_LANES) continue;
        auto& lane = s.automation[t.lane];
        const auto e = std::find_if(lane.begin(), lane.end(), [&](const LaneEvent& x) { return x.tick == t.tick; });
        if (e != lane.end()) e->p1 = p1;
      } else if (pattern < s.cmds.size() && std::size_t(t.step) * CMD_BYTES + 1 < s.cmds[pattern].size()) {
        s.cmds[pattern][std::size_t(t.step) * CMD_BYTES + 1] = p1;
      }
    }
  });
  return true;
}

void draw_arp_popup(ClipEditorState& st, const FrameData& d, const deckwork::Theme& theme) {
  if (!st.arp_popup) return;
  const ImRect anchor(ImVec2(st.arp_popup->x, st.arp_popup->y), ImVec2(st.arp_popup->x, st.arp_popup->y));
  const ArpListPlace place = arp_list_place(anchor.Min.x, anchor.Max.x, ImGui::GetIO().DisplaySize.x);
  if (std::exchange(st.arp_popup->just_opened, false)) open_arp_list("arp_menu", anchor);
  if (!ImGui::BeginPopup("arp_menu")) {
    st.arp_popup.reset();
    return;
  }
  struct Read {
    std::vector<ArpListEntry> entries;
    std::vector<ArpTarget> targets;
    uint8_t present = 0;
  };
  const Read r = lib::with_song_before_audition([&](const Song* s) {
    Read out;
    if (!s) return out;
    out.entries = arp_picker_entries(*s);
    out.targets = arp_parts::menu_targets(*s, d, st.arp_popup->steps);
    if (!out.targets.empty()) {
      const ArpTarget& t = out.targets.front();
      if (!t.on_lane) out.present = s->pattern_command(d.w.clip.pattern, t.step)->p1;
      else
        for (const LaneEvent& e : s->automation[t.lane])
          if (e.tick == t.tick) out.present = e.p1;
    }
    return out;
  });
  const auto pick = draw_arp_list(r.entries, r.present, theme, st.menu_rects, place.columns).picked;
  if (pick) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  if (!pick) return;
  st.lane.last_operands[CMD_ARP] = {*pick, 0};
  set_arpeggio(r.targets, d.w.clip.pattern, *pick);
  st.arp_popup.reset();
}

}  // namespace clip
