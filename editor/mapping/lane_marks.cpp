/*
 * Builds the marks in two passes over a window of steps. The first pass gathers the steps that can
 * hold something and makes a mark for each requested row, mostly through command_operands, which
 * adds texts, operands and colour. The second asks the song which commands compete on those ticks
 * and lets competition_text turn a match into a warning. The passes are joined by the mark's id,
 * from which both step and source are read back, so the id encoding must stay the same throughout.
 * Nothing is kept between calls.
 */
#include "mapping/lane_marks.h"

#include <cmath>
#include <set>

#include "mapping/strf.h"
#include "mapping/texts.h"

namespace app {
namespace {

// The limits come from the song for operand j of the kind. The first parameter goes along because
// the range of one operand can depend on it. An operand marked hex stays hex whatever the user's
// number preference.
MarkOperand operand(const Song& song, const char* name, bool hex, uint8_t kind, unsigned j, uint8_t p1, uint8_t value) {
  const auto [lo, hi] = song.command_range(kind, uint8_t(j), p1);
  return {name, hex || hex_data(), value, lo, hi};
}

}  // namespace

// The position in the table is the kind's number, so entries must not be reordered, and a new kind
// needs both the array size and the bound below raised.
const char* kind_name(uint8_t kind) {
  static constexpr const char* kNames[17] = {"(none)", "Tempo", "Volume", "Filter", "Mark", "Swing",
                                             "ADSR", "Cutoff", "Vibrato curve", "Attack/Decay",
                                             "Sustain/Release", "Effect", "Re-point", "Filter route",
                                             "Vibrato", "Pitch bend", "Arpeggio"};
  return kind < 17 ? kNames[kind] : "???";
}

// Steps the hue by 0.137 of a turn per kind, at fixed saturation 0.45 and value 0.92, so
// neighbouring kinds differ clearly. Kind 2 gives 0.274 of a turn, sector 1 with fraction 0.644,
// and so the colour 166, 234, 129.
Rgba kind_colour(uint8_t kind) {
  const float k = float(kind) * 0.137f;
  const float h = (k - std::floor(k)) * 6.0f;
  const float fl = std::floor(h);
  const int sector = int(fl) % 6;
  const float f = h - fl;
  const float v = 0.92f, p = 0.506f;
  const float q = (1.0f - 0.45f * f) * 0.92f, t = (1.0f - 0.45f * (1.0f - f)) * 0.92f;
  float r, g, b;
  switch (sector) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
  }
  // Clamps before the cast, as converting an out-of-range float to a byte is undefined. The
  // fraction is cut off, not rounded: 234.6 becomes 234.
  auto ch = [](float c) {
    const float s = c * 255.0f;
    return uint8_t(s < 0 ? 0 : s > 255 ? 255 : s);
  };
  return {ch(r), ch(g), ch(b), 255};
}

// Operand 0 edits p1 and operand 1 edits p2. Kinds that refer to a curve or an arpeggio fall
// through to the empty list; command_operands describes them with a block text instead.
std::vector<MarkOperand> operand_list(const Song& song, uint8_t kind, uint8_t p1, uint8_t p2) {
  switch (kind) {
    case CMD_TMP: return {operand(song, "frames/tick", false, kind, 0, p1, p1)};
    case CMD_VOL: return {operand(song, "volume", true, kind, 0, p1, p1)};
    case CMD_FLT: return {operand(song, "res+routing", true, kind, 0, p1, p1), operand(song, "mode", false, kind, 1, p1, p2)};
    case CMD_MRK: return {operand(song, "event id", false, kind, 0, p1, p1)};
    case CMD_ADS: return {operand(song, "AD", true, kind, 0, p1, p1), operand(song, "SR", true, kind, 1, p1, p2)};
    case CMD_CTO: return {operand(song, "cutoff", false, kind, 0, p1, p1)};
    case CMD_AD: return {operand(song, "AD", true, kind, 0, p1, p1)};
    case CMD_SR: return {operand(song, "SR", true, kind, 0, p1, p1)};
    case CMD_FX: return {operand(song, "kind", false, kind, 0, p1, p1), operand(song, "speed", false, kind, 1, p1, p2)};
    case CMD_FRT: return {operand(song, "routing mask", true, kind, 0, p1, p1)};
    // One byte carries two things here: the low seven bits are the leg, and the top bit halves the
    // depth's range. A p1 of 0x85 shows leg 5 with a depth of at most 127, while 0x05 allows 255.
    case CMD_VIB:
      return {MarkOperand{"leg", hex_data(), uint8_t(p1 & 0x7F), 2, 127},
              MarkOperand{"depth", hex_data(), p2, 0, uint8_t((p1 & 0x80) ? 127 : 255)}};
    default: return {};
  }
}

LaneMark command_operands(const Song& song, std::size_t voice, uint64_t id, uint64_t step, uint64_t row_index,
                          uint8_t kind, uint8_t p1, uint8_t p2) {
  LaneMark m;
  m.label = command_mnemonic(kind);
  m.id = id;
  m.step = step;
  m.row_index = row_index;
  m.operands = operand_list(song, kind, p1, p2);
  // The bar's limits are fixed for drawing and are separate from the operand limits, which come
  // from the song.
  if (kind == CMD_TMP) m.bar = true, m.bar_value = p1, m.bar_min = 1, m.bar_max = 15;
  if (kind == CMD_VOL) m.bar = true, m.bar_value = p1, m.bar_min = 0, m.bar_max = 15;
  if (kind == CMD_CTO) m.bar = true, m.bar_value = p1, m.bar_min = 0, m.bar_max = 255;
  // Lane 0 means no lane, and the bound is tested before the lane is indexed, so the order of
  // these conditions matters. A number that points nowhere leaves the block text empty.
  if (kind == CMD_VBC && p1 != 0 && p1 < song.lanes.size() && !song.lanes[p1].rows.empty())
    m.block_text = song.lane_label(p1);
  if (kind == CMD_RPT) m.block_text = curve_label(song, p1, p2);
  if (kind == CMD_ARP && p1 != 0 && p1 < song.lanes.size() && !song.lanes[p1].name.empty()) {
    // Steps are stored as unsigned bytes but mean signed offsets, so the cast turns 0xF4 into -12.
    std::vector<int8_t> offsets;
    if (const auto a = song.arpeggio(p1))
      for (uint8_t s : a->steps) offsets.push_back(int8_t(s));
    m.block_text = arp_label(song.lanes[p1].name, offsets);
  }
  std::string value;
  if (kind == CMD_VBC) value = vibrato_curve_text(song, p1, p2);
  else if (kind == CMD_RPT) value = repoint_text(song, p1, p2);
  else if (kind == CMD_ARP) value = arpeggio_label(song, p1);
  else value = command_value_text(kind, p1, p2);
  // The source is recovered from the id and not passed separately, so a caller must pass step * 4
  // + code or the hover and the lane flag will describe the wrong source.
  const unsigned r = unsigned(id % 4);
  std::string row;
  if (r == CODE_VOICE_LANE)
    row = strf(" - on voice %zu's automation lane, not in the clip: it goes with the clip only while the anchor is "
               "on, and a linked copy elsewhere does not have it",
               voice + 1);
  else if (r == CODE_GLOBAL_LANE)
    row = " - on the song's global automation lane, not in the clip: it stays put when the clip moves";
  m.hover = std::string(kind_name(kind)) + " " + value + row;
  m.colour = kind_colour(kind);
  m.on_lane = r == CODE_VOICE_LANE || r == CODE_GLOBAL_LANE;
  return m;
}

// The end is computed in 64 bits, so a window near the top of the 32-bit tick range does not wrap
// round and lose its events.
std::vector<LaneEvent> lane_events_in_window(const std::vector<LaneEvent>& lane, uint32_t start, uint64_t count) {
  std::vector<LaneEvent> out;
  for (const LaneEvent& e : lane)
    if (e.tick >= start && uint64_t(e.tick) < uint64_t(start) + count) out.push_back(e);
  return out;
}

unsigned compete_place(const compete::CompeteItem& item) {
  // Origin 2 is a lane event and place 3 the global lane. Left at 3, it would be ordered after all
  // the voices in competition_text.
  if (item.origin == 2) return item.place == 3 ? 0 : item.place;
  return item.place;
}

// Lane events are told apart by place and index alone; pattern and step are compared only for
// items that come from a clip.
bool same_sounding(const compete::CompeteItem& a, const compete::CompeteItem& b) {
  if (a.origin != b.origin || a.place != b.place || a.index != b.index) return false;
  if (a.origin != 2) return a.pattern == b.pattern && a.step == b.step;
  return true;
}

std::string clip_hex_label(const Song& song, std::size_t voice, std::size_t clip) {
  if (voice >= VOICES || clip >= song.arrangement[voice].size()) return {};
  const ClipInst& c = song.arrangement[voice][clip];
  std::string out = strf("%02X", unsigned(c.seq));
  if (!c.name.empty()) out += ": " + c.name;
  return out;
}

// For clip items the index is the clip's position on its voice; for lane events the lane alone is
// named. Places count from 0 and are shown from 1.
std::string sounding_command_text(const Song& song, const compete::CompeteItem& item) {
  const std::string name = item.velocity ? "velocity" : command_mnemonic(item.kind);
  if (item.origin == 2)
    return item.place == 3 ? "the global lane's " + name : strf("voice %u's lane's %s", item.place + 1, name.c_str());
  const std::string label = clip_hex_label(song, item.place, item.index);
  if (item.velocity) return strf("the velocity of the note in clip %s on voice %u", label.c_str(), item.place + 1);
  return strf("the %s in clip %s on voice %u", name.c_str(), label.c_str(), item.place + 1);
}

// Finds the caller's own item first, then reports the first other item that sets the same thing.
// Further competitors are not mentioned, so the order of at_tick decides which one is named.
std::optional<std::string> competition_text(const Song& song, const std::vector<compete::CompeteItem>& at_tick,
                                            const std::function<bool(const compete::CompeteItem&)>& is_self) {
  const compete::CompeteItem* me = nullptr;
  for (const auto& item : at_tick)
    if (is_self(item)) {
      me = &item;
      break;
    }
  if (!me) return std::nullopt;
  const compete::Side mine{me->velocity, me->kind, me->p1, compete_place(*me)};
  for (const auto& other : at_tick) {
    if (same_sounding(other, *me)) continue;
    const auto key = compete::target_key(mine, {other.velocity, other.kind, other.p1, compete_place(other)});
    if (!key) continue;
    // Order within one voice: velocity, global lane, voice lane, clip command. A lower rank is
    // applied earlier and is then overwritten by the later one.
    auto rank = [](const compete::CompeteItem& c) {
      if (c.origin == 1) return 0;
      if (c.origin == 2) return c.place == 3 ? 1 : 2;
      return 3;
    };
    const unsigned vo = compete_place(other), vm = compete_place(*me);
    const int ro = rank(other), rm = rank(*me);
    // The lower voice goes first, then the lower rank, then the lower index for two events on a
    // lane. If the other goes first, this one is kept: a clip command (rank 3) outlasts a velocity
    // (rank 0) on its own voice.
    const bool other_first = vo < vm || (vo == vm && ro < rm) ||
                             (vo == vm && ro == rm && other.origin == 2 && me->origin == 2 && other.index < me->index);
    const std::string desc = sounding_command_text(song, other);
    return strf("Competes with %s on this step: both set %s, and the player keeps %s.", desc.c_str(),
                compete::key_phrase(*key), other_first ? "this one" : desc.c_str());
  }
  return std::nullopt;
}

// A named lane is labelled by its name even when it holds no arpeggio, because that test comes
// before the one for a missing arpeggio. Unnamed arpeggios are written as their offsets, separated
// by spaces.
std::string arpeggio_label(const Song& song, uint16_t a) {
  if (a == 0) return "each instrument's own";
  const auto arp = song.arpeggio(a);
  std::vector<int8_t> offsets;
  if (arp)
    for (uint8_t s : arp->steps) offsets.push_back(int8_t(s));
  if (a < song.lanes.size() && !song.lanes[a].name.empty()) return arp_label(song.lanes[a].name, offsets);
  if (!arp) return "lane " + number_text(a) + ", which holds no arpeggio";
  std::string out;
  for (std::size_t i = 0; i < offsets.size(); ++i) out += (i ? " " : "") + offset_text(offsets[i]);
  return out;
}

std::vector<LaneMark> command_lane_marks(const Song& song, const MarkWindow& window, uint64_t count,
                                         std::size_t voice, uint32_t start_tick,
                                         const std::vector<CommandRow>& rows) {
  std::vector<LaneMark> out;
  // Also keeps voice 3 out, which would otherwise read the global lane as if it were a voice's
  // own.
  if (voice >= VOICES) return out;
  const auto own = lane_events_in_window(song.automation[voice], start_tick, count);
  const auto global = lane_events_in_window(song.automation[3], start_tick, count);
  // The steps that can hold a mark: those the pattern holds, and those with lane events (a long
  // stretch between clips is not walked tick by tick).
  std::set<uint64_t> steps;
  if (window.has_pattern) {
    // Commands take 3 bytes per step, and their table may be longer than the pattern's notes. The
    // longer of the two decides, so a command after the last note still gets its mark.
    const uint64_t held = std::max<uint64_t>(song.pattern_step_count(window.pattern),
                                             window.pattern < song.cmds.size() ? song.cmds[window.pattern].size() / 3 : 0);
    for (uint64_t s = 0; s < count && window.first + s < held; ++s) steps.insert(s);
  }
  // The subtraction cannot go below zero, as the events were already limited to the window. The
  // set merges steps found twice and keeps the marks in step order.
  for (const auto* lane : {&own, &global})
    for (const LaneEvent& e : *lane) steps.insert(uint64_t(e.tick) - start_tick);
  for (const uint64_t s : steps) {
    const uint64_t tick = uint64_t(start_tick) + s;
    for (std::size_t ri = 0; ri < rows.size(); ++ri) {
      switch (rows[ri]) {
        case ROW_VOICE_LANE:
        case ROW_GLOBAL_LANE: {
          const bool g = rows[ri] == ROW_GLOBAL_LANE;
          // Stops at the first event on the tick, so a lane shows at most one mark per step and
          // ids stay unique within a row.
          for (const LaneEvent& e : g ? global : own)
            if (e.tick == tick) {
              out.push_back(command_operands(song, voice, s * 4 + (g ? CODE_GLOBAL_LANE : CODE_VOICE_LANE), s, ri,
                                             e.kind, e.p1, e.p2));
              break;
            }
          break;
        }
        case ROW_CMD:
          if (window.has_pattern && window.pattern < song.cmds.size())
            if (const auto c = song.pattern_command(window.pattern, window.first + s); c && c->kind != 0)
              out.push_back(command_operands(song, voice, s * 4 + CODE_CMD, s, ri, c->kind, c->p1, c->p2));
          break;
        // Only a struck note without glide and with a non-zero upper nibble gets a mark: a vel of
        // 0xA0 shows 10, while 0x0F shows nothing.
        case ROW_VELOCITY:
          if (window.has_pattern)
            if (const auto st = song.pattern_step(window.pattern, window.first + s);
                st && strikes(st->note) && !(st->flags & PatternStep::GLIDE) && (st->vel >> 4) != 0) {
              LaneMark m;
              const uint8_t v = st->vel >> 4;
              m.label = "VEL";
              m.hover = "Velocity " + nibble_text(v) + ": the note's own sustain, in place of its instrument's";
              m.operands = {MarkOperand{"velocity", hex_data(), v, 1, 15}};
              m.id = s * 4 + CODE_VELOCITY;
              m.step = s;
              m.row_index = ri;
              m.bar = true, m.bar_value = v, m.bar_min = 1, m.bar_max = 15;
              m.colour = kVelocityColour;
              m.velocity = true;
              out.push_back(std::move(m));
            }
          break;
      }
    }
  }
  // Leaves before the search for competing commands, which would have no mark to colour.
  if (out.empty()) return out;
  // Clamped because competing_commands takes a 32-bit end, and a plain cast could wrap to a tick
  // before the start.
  const uint64_t end = std::min<uint64_t>(uint64_t(start_tick) + count, UINT32_MAX);
  const auto competing = compete::competing_commands(song, start_tick, uint32_t(end));
  for (LaneMark& m : out) {
    // Dividing the id by 4 gives the step and the remainder the code: step 5 with a velocity is
    // 23, which splits back into 5 and 3.
    const auto it = competing.find(uint32_t(start_tick + m.id / 4));
    if (it == competing.end()) continue;
    const unsigned code = unsigned(m.id % 4);
    const uint64_t pstep = window.first + m.id / 4;
    // Clip marks are matched by pattern step, so window.first has to be added to the window's
    // step. For lane marks the lane is enough, as the items all belong to one tick.
    auto is_self = [&](const compete::CompeteItem& c) {
      switch (code) {
        case CODE_CMD: return c.origin == 0 && c.place == voice && c.pattern == window.pattern && c.step == pstep;
        case CODE_VELOCITY: return c.origin == 1 && c.place == voice && c.pattern == window.pattern && c.step == pstep;
        case CODE_VOICE_LANE: return c.origin == 2 && c.place == voice;
        default: return c.origin == 2 && c.place == 3;
      }
    };
    // Competing on the same tick is not enough; the mark turns to the warning colour only when
    // another item sets the same thing as this one.
    if (const auto text = competition_text(song, it->second, is_self)) {
      m.colour = kWarningColour;
      m.hover += " -- " + *text;
    }
  }
  return out;
}

}  // namespace app
