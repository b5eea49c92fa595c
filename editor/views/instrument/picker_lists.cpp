// The pickers' entries, read from the song before any audition, their orders, where a list
// opens, and the auditions and labelled edits a hover and a click make.
#include "views/instrument/picker.h"
#include "views/instrument/picker_parts.h"

#include "mapping/orderings.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_edits.h"
#include "sidcore/store/lib_instr_edits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace instrument {

namespace {

// One line an instrument: "{:02X}  {name}", or "instrument {:02X}" for an unnamed one.
std::string players_text(const Song& s, const std::vector<uint8_t>& instruments) {
  std::string out;
  for (uint8_t i : instruments) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", i);
    // The name table can be shorter than the instrument number, so a missing name is treated like
    // an empty one: instrument 10 without a name reads "instrument 0A".
    const std::string name = i < s.names.size() ? s.names[i] : std::string();
    if (!out.empty()) out += '\n';
    out += name.empty() ? std::string("instrument ") + hex : std::string(hex) + "  " + name;
  }
  return out;
}

// Lane 0 is refused even though it is a valid index, so a slot can't be pointed at it through the
// put functions below.
bool lane_exists(const Song& s, uint16_t lane) { return lane != 0 && lane < s.lanes.size(); }

}  // namespace

// Yields nullopt without a song or for an instrument out of range. Entries with no lanes, or whose
// first lane doesn't resolve to an arpeggio, are left out, so an index into the result is not an
// index into the song's own list.
std::optional<ArpChoices> arpeggio_list(uint8_t instr) {
  return lib::with_song_before_audition([&](const Song* s) -> std::optional<ArpChoices> {
    if (!s || instr >= MAX_INSTRUMENTS) return std::nullopt;
    ArpChoices out;
    // Slot 5 is the one put_arpeggio writes; wave_program_list and put_wave pair up on slot 1 in
    // the same way.
    out.own_lane = s->instr_lanes[instr][5];
    for (const Song::ArpEntry& a : s->arpeggios()) {
      if (a.lanes.empty()) continue;
      const std::optional<Song::Arpeggio> arp = s->arpeggio(a.lanes.front());
      if (!arp) continue;
      ArpChoice c;
      c.lanes = a.lanes;
      // The pick is the first lane that isn't already the instrument's own: lanes {4, 9} with own
      // lane 4 give 9. If the own lane is the only one, pick keeps its default.
      for (uint16_t l : a.lanes)
        if (l != out.own_lane) {
          c.pick = l;
          break;
        }
      c.arp = *arp;
      c.name = a.lanes.front() < s->lanes.size() ? s->lanes[a.lanes.front()].name : std::string();
      c.players = players_text(*s, a.instruments);
      if (const auto ok = s->arpeggio_deletable(a.lanes); !ok) c.refusal = std::string(ok.error());
      c.instruments = a.instruments.size();
      c.commands = s->arp_uses(a.lanes);
      out.entries.push_back(std::move(c));
    }
    return out;
  });
}

std::optional<WaveChoices> wave_program_list(uint8_t instr) {
  return lib::with_song_before_audition([&](const Song* s) -> std::optional<WaveChoices> {
    if (!s || instr >= MAX_INSTRUMENTS) return std::nullopt;
    WaveChoices out;
    out.own_lane = s->instr_lanes[instr][1];
    for (const Song::ArpEntry& w : s->wave_programs()) {
      if (w.lanes.empty()) continue;
      const std::optional<Song::WaveProgram> p = s->wave_program(w.lanes.front());
      if (!p) continue;
      WaveChoice c;
      c.lanes = w.lanes;
      c.steps = p->steps;
      c.loop = wave_loop_step(*p);
      c.users = w.instruments.size();
      c.players = players_text(*s, w.instruments);
      std::vector<uint16_t> others;
      for (uint16_t l : w.lanes)
        if (l != out.own_lane) others.push_back(l);
      // With no lane but the instrument's own there is nothing to join, and take keeps its
      // default. Otherwise it holds either the lane to join or the text of the refusal.
      if (!others.empty()) {
        const auto join = s->pick_shared_wave_lane(instr, others);
        if (join) c.take = WaveTake{join->lane, join->differs, join->first_byte};
        else c.take = std::string(join.error());
      }
      out.entries.push_back(std::move(c));
    }
    return out;
  });
}

// The own index goes in front without a check that order contains it, and is then skipped in the
// rest, so it appears once.
std::vector<std::size_t> own_first_order(std::optional<std::size_t> own, const std::vector<std::size_t>& order) {
  std::vector<std::size_t> out;
  if (own) out.push_back(*own);
  for (std::size_t i : order)
    if (!own || i != *own) out.push_back(i);
  return out;
}

// Sorts indices, not entries, so the results still address the caller's vector. The sort is
// stable: "bass" at 1 and "Bass" at 3 compare equal and stay in that order, and unnamed entries,
// passed as nullopt, keep song order at the end.
std::vector<std::size_t> arp_display_order(const std::vector<ArpChoice>& entries, std::optional<std::size_t> own) {
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto name = [&](std::size_t i) {
    return entries[i].name.empty() ? std::optional<std::string>() : std::optional<std::string>(entries[i].name);
  };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return app::cmp_names_folded(name(a), name(b)); });
  return own_first_order(own, order);
}

ListPlace list_place(float room_right, float room_left) {
  // A room of 304 gives 276 / 138 = 2 columns, while 303 falls just short and gives 1. Negative
  // results clamp to 0.
  auto fit = [](float room) { return std::clamp(int(std::floor((room - 34 + 6) / 138)), 0, 3); };
  // The right side wins as soon as one column fits, even if the left has room for more. The left
  // is the fallback and reports at least one column, whether or not it fits.
  if (const int right = fit(room_right); right >= 1) return {right, false};
  return {std::max(1, fit(room_left)), true};
}

float list_height(float room_below) { return std::clamp(room_below - 24, 120.0f, 460.0f); }

// ---- Auditions and edits

namespace {

void put_arpeggio(Song& s, uint8_t instr, uint16_t lane) {
  if (instr < MAX_INSTRUMENTS && lane_exists(s, lane)) s.instr_lanes[instr][5] = lane;
}

void put_wave(Song& s, uint8_t instr, const WaveTake& take) {
  if (instr >= MAX_INSTRUMENTS || !lane_exists(s, take.lane)) return;
  s.instr_lanes[instr][1] = take.lane;
  if (take.set_first) s.instr_fw[instr] = take.first;
}

}  // namespace

void audition_arpeggio(uint8_t instr, uint16_t lane) {
  // Capturing by value gives the lambda its own copies; in the wave version below that includes
  // the WaveTake, which arrives by reference.
  lib::audition_song([=](Song& s) { put_arpeggio(s, instr, lane); });
}
void audition_wave_program(uint8_t instr, const WaveTake& take) {
  lib::audition_song([=](Song& s) { put_wave(s, instr, take); });
}

void name_program(uint16_t lane, const std::string& text) {
  // Three outcomes in one value: nullopt for nothing to do, true for a lane with rows (a curve),
  // false for one without. The edit itself is made after this read has returned.
  const std::optional<bool> curve = lib::with_song_before_audition([&](const Song* s) -> std::optional<bool> {
    if (!s || !lane_exists(*s, lane) || s->lanes[lane].name == text) return std::nullopt;
    return !s->lanes[lane].rows.empty();
  });
  if (!curve) return;
  if (*curve) lib::rename_curve(lane, text);
  else lib::name_arpeggio(lane, text);
}

bool picker_frame_watch(PickerState& ps, bool escape) {
  watch_preview(ps.preview);
  // Escape counts only if the list was drawn in this frame or the previous one; otherwise false
  // leaves the key to the caller.
  if (!escape || ps.list_frame < ImGui::GetFrameCount() - 1) return false;
  // Only a request: list_closing picks it up and closes the popup the next time the list is drawn.
  ps.close_list = true;
  if (ps.preview.state == 1) lib::cancel_audition();
  ps.preview.state = 2;
  return true;
}

void watch_name_edit(PickerState& ps) {
  // While the field is being drawn its frame number stays current. At frame 100, a name_frame of
  // 99 is still live and 98 means the field is gone, so the pending text is committed here.
  if (!ps.name_edit || ps.name_frame >= ImGui::GetFrameCount() - 1) return;
  // The pending edit is emptied before it is applied, so it is committed once.
  const auto [lane, text] = *std::exchange(ps.name_edit, std::nullopt);
  name_program(lane, text);
}

// ---- The preview record

void preview_step(GalleryPreview& p, const PreviewHover& hover, uint8_t instr, uint8_t slot, const ImRect& area,
                  const std::function<void(std::size_t)>& audition) {
  const int frame = ImGui::GetFrameCount();
  // Between cells the previous entry is kept, since hover.entry means nothing for kind 0. A
  // running audition therefore continues across the gaps.
  std::size_t entry = hover.kind == 0 ? p.entry : hover.entry;
  // State 0 is watching without sound, 1 is auditioning, 2 is ended. This branch continues the
  // same instrument and slot; the other one starts afresh, first cancelling what another gallery
  // left playing.
  if (p.state != 2 && p.instrument == instr && p.slot == slot) {
    if (hover.kind == 1) {
      if (p.state == 1) lib::cancel_audition();
      // Resting on the own cell brings back the unchanged song, so there is nothing to audition.
      p.state = 0;
    } else if (hover.kind == 2 && !(p.state == 1 && p.entry == hover.entry)) {
      audition(hover.entry);
      p.state = 1;
    }
  } else {
    if (p.state == 1) lib::cancel_audition();
    if (hover.kind == 2) {
      audition(hover.entry);
      p.state = 1;
    } else {
      p.state = 0;
    }
  }
  // Recorded last, because the comparisons above need the values from the previous step.
  p.entry = entry;
  p.instrument = instr;
  p.slot = slot;
  p.frame = frame;
  // The 4 point margin lets a press just beside the list count as inside in watch_preview.
  p.area = ImRect(ImVec2(area.Min.x - 4, area.Min.y - 4), ImVec2(area.Max.x + 4, area.Max.y + 4));
}

void watch_preview(GalleryPreview& p) {
  if (p.state == 2) return;
  const ImGuiIO& io = ImGui::GetIO();
  const bool pressed_outside = (io.MouseClicked[0] || io.MouseClicked[1]) && !p.area.Contains(io.MousePos);
  // preview_step stamps the frame whenever the gallery is drawn, so a stamp older than the
  // previous frame means it is no longer shown.
  const bool gone = p.frame < ImGui::GetFrameCount() - 1;
  if (pressed_outside || gone) {
    if (p.state == 1) lib::cancel_audition();
    p.state = 2;
    return;
  }
  // The audition was ended elsewhere, so the record is closed without another cancel.
  if (p.state == 1 && !lib::audition_active()) p.state = 2;
}

}  // namespace instrument
