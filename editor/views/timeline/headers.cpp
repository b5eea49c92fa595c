// The timeline's rows and voice headers, the header buttons' rules and the header state as the
// song's ui object.
#include "views/timeline/timeline.h"

#include <algorithm>
#include <cmath>

#include <cstdio>

#include "deckwork/theme.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/song/song_data.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

namespace timeline {
namespace {

std::string hex2(unsigned v) {
  char b[4];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

// A lane's header row and, while it is open, one row per parameter track.
void lane_rows(TimelineState& s, std::size_t lane) {
  // The header: "Auto" under a voice, "Global" for the song's lane; closed, the count of its
  // events and half the height.
  const bool open = s.headers.lane_open[lane];
  deckwork::LaneRow h;
  h.name = lane < 3 ? "Auto" : "Global";
  const std::size_t n = lane < s.song_view.view.lanes.size() ? s.song_view.view.lanes[lane].size() : 0;
  if (!open && n > 0) h.name += " (" + std::to_string(n) + ")";
  h.lane = true;
  h.controls_hidden = true;
  h.fold = open ? 0 : 1;
  h.can_add = open;
  h.height = deckwork::scaled(open ? 20 : 10);
  s.rows.push_back({2, 0, lane});
  s.lane_rows.push_back(std::move(h));
  if (!s.headers.lane_open[lane]) return;
  for (uint8_t kind : s.headers.lane_tracks[lane]) {
    deckwork::LaneRow t;
    t.name = command_name(kind);
    t.lane = true;
    t.controls_hidden = true;
    t.can_remove = true;
    t.marked = true;
    s.rows.push_back({3, kind, lane});
    s.lane_rows.push_back(std::move(t));
  }
}

void hand_mute_mask(const HeaderState& h) { lib::set_voice_mutes(voice_mute_mask(h)); }

// The play-along setup changed: the App re-voices the held keys, and its play-along pass hands
// the engine the new set.
void play_along_changed(TimelineState& s) {
  s.headers.play_along_voices = play_along_set(s.headers);
  s.header_request.follow_keys = true;
}

}  // namespace

uint8_t voice_mute_mask(const HeaderState& h) {
  uint8_t solo = 0, mute = 0;
  for (std::size_t v = 0; v < 3; ++v) {
    if (h.voice_solo[v]) solo |= uint8_t(1u << v);
    if (h.voice_mute[v]) mute |= uint8_t(1u << v);
  }
  return solo ? uint8_t(~solo & 7u) : mute;
}

uint8_t play_along_set(const HeaderState& h) { return h.record_armed ? h.record_armed : h.keys_voices; }

void timeline_tracks(TimelineState& s) {
  // Every kind a lane has events of gets a track, in order of first appearance, unless hidden.
  for (std::size_t k = 0; k < 4; ++k)
    for (const app::ViewLaneEvent& e : s.song_view.view.lanes[k]) {
      auto& tracks = s.headers.lane_tracks[k];
      const auto& hidden = s.headers.hidden_lane_tracks[k];
      if (e.kind == 0 || std::find(tracks.begin(), tracks.end(), e.kind) != tracks.end() ||
          std::find(hidden.begin(), hidden.end(), e.kind) != hidden.end())
        continue;
      tracks.push_back(e.kind);
    }
  // The chips are the App's to fill each frame; a rebuild keeps those last filled.
  std::array<std::vector<deckwork::Chip>, 3> chips;
  for (std::size_t i = 0; i < s.rows.size() && i < s.lane_rows.size(); ++i)
    if (s.rows[i].kind == 1 && s.rows[i].id < 3) chips[s.rows[i].id] = std::move(s.lane_rows[i].chips);
  s.rows.clear();
  s.lane_rows.clear();
  deckwork::LaneRow markers;
  markers.name = "Markers";
  markers.height = deckwork::scaled(18);
  markers.lane = true;
  markers.controls_hidden = true;
  s.rows.push_back({0, 0, 0});
  s.lane_rows.push_back(std::move(markers));
  lane_rows(s, 3);
  // The song counts the filter voice from 1 (0 read as V1); 4 is the global lane, no voice.
  const auto filter_voice = lib::with_song([](const Song* song) -> std::optional<std::size_t> {
    if (!song || song->params.filter_voice == 0) return 0;
    if (song->params.filter_voice <= 3) return song->params.filter_voice - 1u;
    return std::nullopt;
  });
  const auto regs = lib::sid_registers_now();
  const uint8_t locked = lib::noise_locked_voices();
  const HeaderState& H = s.headers;
  for (std::size_t v = 0; v < 3; ++v) {
    const uint8_t b = uint8_t(1u << v);
    deckwork::LaneRow r;
    r.name = "V" + std::to_string(v + 1);
    r.chips = std::move(chips[v]);
    r.a_label = deckwork::LaneLabel{"A", (H.arp_voices & b) != 0};
    if (locked & b)
      r.banner = deckwork::LaneBanner{"LFSR LOCKED", s.lane.header_width < deckwork::scaled(130) ? "reset chip"
                                                                                                  : "reset chip to clear"};
    r.mute = H.voice_mute[v];
    r.solo = H.voice_solo[v];
    r.r_on = (H.record_armed & b) != 0;
    r.l_on = (H.legato_voices & b) != 0;
    r.marked = (play_along_set(H) & b) != 0;
    r.flv = filter_voice == v;
    r.filtered = (regs[23] >> v & 1) != 0;
    r.filter_mode = uint8_t(regs[24] >> 4 & 7);
    s.rows.push_back({1, 0, v});
    s.lane_rows.push_back(std::move(r));
    lane_rows(s, v);
  }
  // A lane opened, closed or given a track moves the voice rows: the clips go with their voices.
  for (deckwork::LaneClip& c : s.song_clips)
    for (std::size_t i = 0; i < s.rows.size(); ++i)
      if (s.rows[i].kind == 1 && s.rows[i].id == app::ref_voice(c.key)) c.row = i;
  settle_row_offsets(s);
}

void header_chips(TimelineState& s, uint8_t entry_instrument, uint8_t entry_octave) {
  const HeaderState& H = s.headers;
  for (std::size_t i = 0; i < s.rows.size() && i < s.lane_rows.size(); ++i) {
    if (s.rows[i].kind != 1 || s.rows[i].id > 2) continue;
    const std::size_t v = std::size_t(s.rows[i].id);
    std::vector<deckwork::Chip>& chips = s.lane_rows[i].chips;
    chips.clear();
    chips.push_back({hex2(H.voice_instr[v].value_or(entry_instrument)), false, uint8_t(H.voice_instr[v] ? 0 : 1)});
    chips.push_back({"o" + std::to_string(H.voice_oct[v].value_or(entry_octave)), false, uint8_t(H.voice_oct[v] ? 0 : 1)});
    if (H.arp_voices >> v & 1) chips.push_back({"/" + std::to_string(H.arp_speed[v] + 1), false, 0});
  }
}

void live_header_fields(TimelineState& s, const std::array<float, 3>& levels, const std::array<uint8_t, 25>& regs) {
  for (std::size_t i = 0; i < s.rows.size() && i < s.lane_rows.size(); ++i) {
    if (s.rows[i].kind != 1 || s.rows[i].id > 2) continue;
    const std::size_t v = std::size_t(s.rows[i].id);
    deckwork::LaneRow& r = s.lane_rows[i];
    const float level = std::isnan(levels[v]) ? 0.0f : std::clamp(levels[v], 0.0f, 1.0f);
    r.level = level;
    r.peak = std::max(level, r.peak - 0.01f);  // the peak mark falls about 0.6 a second at 60 frames
    r.filtered = (regs[23] >> v & 1) != 0;
    r.filter_mode = uint8_t(regs[24] >> 4 & 7);
  }
}

void toggle_mute(TimelineState& s, std::size_t v) {
  if (v > 2) return;
  s.headers.voice_mute[v] = !s.headers.voice_mute[v];
  hand_mute_mask(s.headers);
  timeline_tracks(s);
}

void toggle_solo(TimelineState& s, std::size_t v) {
  if (v > 2) return;
  s.headers.voice_solo[v] = !s.headers.voice_solo[v];
  hand_mute_mask(s.headers);
  timeline_tracks(s);
}

void toggle_record_arm(TimelineState& s, std::size_t v) {
  if (v > 2) return;
  s.headers.record_armed ^= uint8_t(1u << v);
  lib::set_record_voices(s.headers.record_armed);
  play_along_changed(s);
  timeline_tracks(s);
}

void toggle_legato(TimelineState& s, std::size_t v) {
  if (v > 2) return;
  s.headers.legato_voices ^= uint8_t(1u << v);
  lib::set_legato_voices(s.headers.legato_voices);
  s.header_request.follow_keys = true;
  timeline_tracks(s);
}

void header_click(TimelineState& s, std::size_t v, bool arm_gesture) {
  if (v > 2) return;
  HeaderState& h = s.headers;
  const uint8_t b = uint8_t(1u << v);
  if (arm_gesture) {
    // The arm keys and the arm click change the voices the keys play now, which the headers
    // light: while any R is on those are the R voices, so the voice's R goes on or off.
    if (h.record_armed) return toggle_record_arm(s, v);
    // The keys always have a voice: the last armed one stays armed.
    if (h.keys_voices == b) return;
    h.keys_voices ^= b;
  } else {
    s.focus_voice = v;
    // While R is on the R voices play: the click moves the focus and leaves the armed voices,
    // which play again once every R is off, as they were shown.
    if (!h.record_armed) {
      for (std::size_t o = 0; o < 3; ++o)
        if (o != v && (h.keys_voices >> o & 1)) lib::live_note_off(uint8_t(o));
      h.keys_voices = b;
    }
  }
  play_along_changed(s);
  timeline_tracks(s);
}

// ---- The song's ui object ----

namespace {

Json numbers(uint64_t bits, unsigned count) {
  Json a = Json::array();
  for (unsigned n = 0; n < count; ++n)
    if (bits >> n & 1) a.push_back(n);
  return a;
}

std::vector<uint64_t> collect_json_integers(const Json& a) {
  std::vector<uint64_t> out;
  if (!a.is_array()) return out;
  for (const Json& e : a)
    if (e.is_number_unsigned() || (e.is_number_integer() && e.get<int64_t>() >= 0)) out.push_back(e.get<uint64_t>());
  return out;
}

uint64_t read_bits(const Json* ui, const char* key, unsigned below) {
  uint64_t bits = 0;
  if (!ui || !ui->contains(key)) return 0;
  for (uint64_t n : collect_json_integers((*ui)[key]))
    if (n < below) bits |= uint64_t(1) << n;
  return bits;
}

std::array<std::optional<uint8_t>, 3> read_voice_options(const Json* ui, const char* key, unsigned max) {
  std::array<std::optional<uint8_t>, 3> out{};
  if (!ui || !ui->contains(key) || !(*ui)[key].is_array()) return out;
  const Json& a = (*ui)[key];
  for (std::size_t v = 0; v < 3 && v < a.size(); ++v) {
    const Json& e = a[v];
    const bool whole = e.is_number_unsigned() || (e.is_number_integer() && e.get<int64_t>() >= 0);
    if (whole && e.get<uint64_t>() <= max) out[v] = uint8_t(e.get<uint64_t>());
  }
  return out;
}

uint8_t small_at(const Json& a, std::size_t i, unsigned below) {
  if (!a.is_array() || i >= a.size()) return 0;
  const Json& e = a[i];
  const bool whole = e.is_number_unsigned() || (e.is_number_integer() && e.get<int64_t>() >= 0);
  return whole && e.get<uint64_t>() < below ? uint8_t(e.get<uint64_t>()) : 0;
}

}  // namespace

std::optional<Json> header_state_to_json(const HeaderState& h) {
  Json o = Json::object();
  uint64_t mute = 0, solo = 0;
  for (unsigned v = 0; v < 3; ++v) mute |= uint64_t(h.voice_mute[v]) << v, solo |= uint64_t(h.voice_solo[v]) << v;
  if (mute) o["voice_mute"] = numbers(mute, 3);
  if (solo) o["voice_solo"] = numbers(solo, 3);
  if (h.instr_solo) o["instr_solo"] = numbers(h.instr_solo, 64);
  if (h.instr_mute) o["instr_mute"] = numbers(h.instr_mute, 64);
  const auto options = [](const std::array<std::optional<uint8_t>, 3>& a) {
    Json j = Json::array();
    for (const auto& e : a) j.push_back(e ? Json(*e) : Json(nullptr));
    return j;
  };
  if (h.voice_instr[0] || h.voice_instr[1] || h.voice_instr[2]) o["voice_instr"] = options(h.voice_instr);
  if (h.voice_oct[0] || h.voice_oct[1] || h.voice_oct[2]) o["voice_oct"] = options(h.voice_oct);
  bool arp_any = false;
  Json arp = Json::array();
  for (unsigned v = 0; v < 3; ++v) {
    const unsigned on = h.arp_voices >> v & 1;
    arp_any |= on || h.arp_order[v] || h.arp_speed[v];
    arp.push_back(Json::array({on, h.arp_order[v], h.arp_speed[v]}));
  }
  if (arp_any) o["voice_arp"] = arp;
  if (o.empty()) return std::nullopt;
  return o;
}

void header_state_from_json(TimelineState& s, const std::optional<Json>& ui_in) {
  s.picked_clips.clear();
  s.picked_lane_events.clear();
  s.drag.reset();
  s.lane.cancel_drag();
  s.fit_memory.reset();  // a new song has no view to go back to
  s.headers.hidden_lane_tracks = {};
  s.headers.lane_tracks = {};
  s.headers.keys_voices = 1;
  // Another song starts unarmed, as the program does: a take must not land in it unasked.
  s.headers.record_armed = 0;
  lib::set_record_voices(0);
  s.headers.play_along_voices = play_along_set(s.headers);
  s.header_request = {};
  const Json* ui = ui_in && ui_in->is_object() ? &*ui_in : nullptr;
  HeaderState& h = s.headers;
  h.arp_voices = 0;
  h.arp_order = {};
  h.arp_speed = {};
  if (ui && ui->contains("voice_arp") && (*ui)["voice_arp"].is_array()) {
    const Json& a = (*ui)["voice_arp"];
    for (std::size_t v = 0; v < 3 && v < a.size(); ++v) {
      if (!a[v].is_array()) continue;
      if (small_at(a[v], 0, 2)) h.arp_voices |= uint8_t(1u << v);
      h.arp_order[v] = small_at(a[v], 1, 3);
      h.arp_speed[v] = small_at(a[v], 2, 16);
    }
  }
  const uint64_t mute = read_bits(ui, "voice_mute", 3), solo = read_bits(ui, "voice_solo", 3);
  for (unsigned v = 0; v < 3; ++v) h.voice_mute[v] = mute >> v & 1, h.voice_solo[v] = solo >> v & 1;
  h.instr_solo = read_bits(ui, "instr_solo", 64);
  h.instr_mute = read_bits(ui, "instr_mute", 64);
  h.voice_instr = read_voice_options(ui, "voice_instr", 63);
  h.voice_oct = read_voice_options(ui, "voice_oct", 7);
  lib::set_voice_mutes(voice_mute_mask(h));
  lib::set_instrument_solos(h.instr_solo);
  lib::set_instrument_mutes(h.instr_mute);
  s.seen_generation = UINT32_MAX;  // rebuild the rows for the new song
}

}  // namespace timeline
