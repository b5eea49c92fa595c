/*
 * Reads of the lanes behind an instrument's six slots, followed by a few edits of filter control
 * bytes and pitch steps. A slot holds a lane number that indexes the song's lane pool, and a lane
 * is either a table of steps or a curve of rows, so the code checks the number against the pool
 * before reading the lane. Most reads return an absent value without a song and a default one when
 * the instrument or lane does not exist. Control edits are quiet, while pitch step edits take the
 * caller's label.
 */
#include "sidcore/store/lib_lanes.h"

#include "sidcore/pack3/pass/options.h"

#include <algorithm>
#include <cstdio>

namespace lib {

namespace {

SlotSteps steps_of(const Song& s, uint16_t lane) {
  SlotSteps v;
  v.lane = lane;
  if (lane >= s.lanes.size()) return v;
  const Lane& l = s.lanes[lane];
  v.curve = !l.rows.empty();
  v.start = l.start, v.end = l.end, v.loop = l.repeat, v.speed = l.speed;
  if (l.data.empty()) return v;
  // The loop may come back to a step before the start, so the shown range begins at the earlier of
  // the two. With start 4, repeat 2, len 5 and 16 bytes of data, steps 2 to 6 are copied. A len of
  // 0 counts as 1, and the end is held inside the data.
  v.first = std::min(l.start, l.repeat);
  const std::size_t last = std::min(l.data.size() - 1, v.first + std::max<std::size_t>(l.len, 1) - 1);
  for (std::size_t i = v.first; i <= last && i < l.data.size(); ++i) v.steps.push_back(l.data[i]);
  return v;
}

std::string hex2(unsigned n) {
  char b[8];
  std::snprintf(b, sizeof b, "%02X", n & 0xFF);
  return b;
}

}  // namespace

std::optional<std::array<SlotSteps, 6>> slot_steps(std::size_t instr) {
  return with_song([&](const Song* s) -> std::optional<std::array<SlotSteps, 6>> {
    if (!s) return std::nullopt;
    std::array<SlotSteps, 6> out{};
    // An unknown instrument gives six empty slots; an absent result is kept for a missing song.
    if (instr >= MAX_INSTRUMENTS) return out;
    for (uint8_t k = 0; k < 6; ++k) out[k] = steps_of(*s, s->instr_lanes[instr][k]);
    return out;
  });
}

std::optional<LaneUsers> lane_users(uint16_t lane, std::size_t instr, uint8_t slot) {
  return with_song([&](const Song* s) -> std::optional<LaneUsers> {
    if (!s) return std::nullopt;
    LaneUsers u;
    u.users = s->lane_users(lane);
    for (const auto& [i, k] : u.users) {
      if (!u.text.empty()) u.text += '\n';
      const bool named = i < s->names.size() && !s->names[i].empty();
      // Lines read like "03  Bass (other slot)", or "0A  instrument 0A" without a name. The suffix
      // marks users that reach the lane through a slot other than the one being shown.
      u.text += hex2(i) + "  " + (named ? s->names[i] : "instrument " + hex2(i)) + (k != slot ? " (other slot)" : "");
    }
    // A table without a name goes by its slot and number; the model's label names curves.
    static constexpr const char* kSlots[6] = {"Pitch", "Waveform", "Pulse", "Filter", "Vibrato", "Arp"};
    // A lane past the pool is not plain, so its label is left to the model. An unnamed table 7
    // seen from slot 2 reads "Pulse 7".
    const bool plain = lane < s->lanes.size() && s->lanes[lane].name.empty() && s->lanes[lane].rows.empty();
    u.label = plain && slot < 6 ? std::string(kSlots[slot]) + " " + std::to_string(lane) : s->lane_label(lane);
    if (slot <= 1)
      if (auto r = s->wave_repoint_conflict(instr, slot); !r) u.clear_refusal = r.error();
    return u;
  });
}

std::optional<LaneRate> lane_rate(std::size_t instr, uint8_t slot) {
  return with_song([&](const Song* s) -> std::optional<LaneRate> {
    if (!s) return std::nullopt;
    LaneRate r;
    r.rate = s->instr_rate(instr, slot);
    r.greyed = s->multispeed_refusal();
    const auto& p = s->params;
    const bool fast_voice = p.multispeed_mode == 1 && std::any_of(p.voice_rates.begin(), p.voice_rates.end(), [](uint8_t v) { return v > 1; });
    // Rate 1 is offered when the lane already has it or when mode 1 runs some voice faster than 1.
    // Voice rates of 1, 2, 1 in mode 1 give 1; in another mode a lane at rate 4 gets 2.
    r.lowest = r.rate == 1 || fast_voice ? 1 : 2;
    return r;
  });
}

std::optional<uint32_t> lane_reach(uint16_t lane, uint8_t slot) {
  return with_song([&](const Song* s) -> std::optional<uint32_t> {
    if (!s) return std::nullopt;
    const Song::Reach r = s->lane_reach_for(lane, slot);
    // A reach that could not be counted is returned as absent, which keeps it apart from a counted
    // 0.
    if (!r.counted) return std::nullopt;
    return r.steps;
  });
}

uint8_t first_frame(std::size_t instr) {
  return with_song([&](const Song* s) -> uint8_t { return s && instr < MAX_INSTRUMENTS ? s->instr_fw[instr] : 0; });
}

std::optional<uint8_t> lane_first_byte(uint16_t lane) {
  return with_song([&](const Song* s) -> std::optional<uint8_t> {
    if (!s || lane >= s->lanes.size() || s->lanes[lane].start >= s->lanes[lane].data.size()) return std::nullopt;
    return s->lanes[lane].data[s->lanes[lane].start];
  });
}

std::optional<std::vector<bool>> fixed_flags(uint16_t lane, std::size_t count, std::size_t first) {
  return with_song([&](const Song* s) -> std::optional<std::vector<bool>> {
    if (!s) return std::nullopt;
    std::vector<bool> out(count, false);
    if (lane >= s->lanes.size()) return out;
    const std::vector<uint8_t>& f = s->lanes[lane].fixed;
    // The flag list may be shorter than the lane, and steps past its end count as not fixed. With
    // first 2, count 4 and four flags stored, the last two results are false.
    for (std::size_t i = 0; i < count; ++i) out[i] = first + i < f.size() && (f[first + i] & 1);
    return out;
  });
}

std::optional<std::vector<uint8_t>> lane_ctl(uint16_t lane, std::size_t count, std::size_t first) {
  return with_song([&](const Song* s) -> std::optional<std::vector<uint8_t>> {
    if (!s || lane >= s->lanes.size() || s->lanes[lane].ctl.empty()) return std::nullopt;
    const std::vector<uint8_t>& c = s->lanes[lane].ctl;
    std::vector<uint8_t> out;
    // Unlike fixed_flags, the result is not padded: it stops at the last control byte and may hold
    // fewer than count.
    for (std::size_t i = first; i < first + count && i < c.size(); ++i) out.push_back(c[i]);
    return out;
  });
}

bool slot_in_use(std::size_t instr, uint8_t slot) {
  // Only pulse and filter have an in-use bit, in record byte 15; other slots are reported in use
  // without looking at the song.
  if (slot != 2 && slot != 3) return true;
  return with_song([&](const Song* s) {
    if (!s || instr >= MAX_INSTRUMENTS || instr >= s->instruments.size()) return false;
    return (s->instruments[instr][15] & (slot == 2 ? 0x10 : 0x20)) != 0;
  });
}

// Control counts only with exactly one byte for each curve row, or for each step of a table. A
// list of any other length is treated as none.
bool has_filter_control(const Lane& l) {
  const std::size_t n = l.rows.empty() ? l.data.size() : l.rows.size();
  return !l.ctl.empty() && l.ctl.size() == n;
}

std::optional<FilterControlInfo> filter_control_info(std::size_t instr) {
  return with_song([&](const Song* s) -> std::optional<FilterControlInfo> {
    if (!s || instr >= MAX_INSTRUMENTS) return std::nullopt;
    FilterControlInfo i;
    // Rule 3 sets both flags, rule 2 only any_voice, and lower rules neither.
    const uint8_t rule = pack3::filter_rule_for_song(*s);
    i.per_program = rule == 3;
    i.any_voice = rule >= 2;
    i.song_routing = s->params.filter_voice & 0x0F;
    const uint16_t lane = s->instr_lanes[instr][3];
    if (lane >= s->lanes.size()) return i;
    const Lane& l = s->lanes[lane];
    i.has_control = has_filter_control(l);
    i.is_curve = !l.rows.empty();
    i.routing = l.routing & 7;
    i.control = l.ctl;
    return i;
  });
}

void set_filter_controls_quietly(std::size_t instr, uint8_t slot, std::size_t from, std::size_t to, uint8_t mask,
                                 uint8_t value) {
  if (instr >= MAX_INSTRUMENTS || slot != 3) return;
  set_song_quietly([&](Song& s) {
    const uint16_t lane = s.instr_lanes[instr][3];
    if (lane >= s.lanes.size() || !has_filter_control(s.lanes[lane])) return;
    std::vector<uint8_t>& c = s.lanes[lane].ctl;
    // The end is exclusive and held to the list. Bits outside the mask stay: 0x13 with mask 0xF0
    // and value 0x80 becomes 0x83.
    for (std::size_t i = from; i < std::min(to, c.size()); ++i) c[i] = uint8_t((value & mask) | (c[i] & ~mask));
  });
}

// Takes the lane by number and needs only an existing byte at the index, not the full-length list
// that set_filter_controls_quietly asks for.
void set_lane_ctl_byte(uint16_t lane, std::size_t index, uint8_t byte) {
  set_song_quietly([&](Song& s) {
    if (lane < s.lanes.size() && index < s.lanes[lane].ctl.size()) s.lanes[lane].ctl[index] = byte;
  });
}

void set_pitch_step_relative(std::size_t instr, std::size_t index, uint16_t lane, int8_t offset,
                             std::string_view label) {
  edit_song(label, [&](Song& s) {
    s.set_pitch_step_fixed(instr, 0, index, false, 0);
    // Written after the fixed flag is cleared, within the same edit, so the step ends up with this
    // offset. Negative offsets are stored as two's complement: -1 becomes 0xFF.
    if (lane < s.lanes.size() && index < s.lanes[lane].data.size()) s.lanes[lane].data[index] = uint8_t(offset);
  });
}

void set_pitch_step_note(std::size_t instr, std::size_t index, uint8_t note, std::string_view label) {
  edit_song(label, [&](Song& s) { s.set_pitch_step_fixed(instr, 0, index, true, note); });
}

}  // namespace lib
