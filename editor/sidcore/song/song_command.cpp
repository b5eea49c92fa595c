// What a command's operands may be in this song: ranges, acceptance, defaults, availability.
#include <algorithm>

#include "sidcore/song/song.h"

namespace {

using Range = std::pair<uint8_t, uint8_t>;
constexpr Range kAny{0, 255};

// Commands name lanes with one byte, so only lanes 0..255 can be named.
uint8_t last_lane(const Song& s) {
  // The empty check keeps size() - 1 from wrapping. Five lanes give 4 and 400 lanes give 255, but
  // no lanes gives 0 just as one lane does, so a p1 of 0 within this bound doesn't prove that lane
  // 0 exists.
  return s.lanes.empty() ? 0 : static_cast<uint8_t>(std::min<std::size_t>(s.lanes.size() - 1, 255));
}

// The VBC p2 bound: p2 is the row of curve p1 the vibrato enters at, so it runs to that curve's
// last row when p1 names a curve with rows (a table's steps are no curve rows).
Range vbc_p2(const Song& s, uint8_t p1) {
  // The size test has to come first because it guards the index. A p1 that names no curve leaves
  // p2 open here; command_valid still refuses it through its own check of p1.
  if (p1 >= s.lanes.size() || s.lanes[p1].rows.empty()) return kAny;
  return {0, static_cast<uint8_t>(std::min<std::size_t>(s.lanes[p1].rows.size() - 1, 255))};
}

// Speed entries count from 1. The inner min caps 300 entries at 255, and the outer max turns an
// empty table into {1, 1}, so the top never drops below the bottom.
Range fx_p2(const Song& s) {
  return {1, static_cast<uint8_t>(std::max<std::size_t>(1, std::min<std::size_t>(s.speeds.size(), 255)))};
}

bool within(uint8_t v, Range r) { return v >= r.first && v <= r.second; }

template <class List>
bool holds(const List& list, std::size_t v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

}  // namespace

// Selector 0 asks about p1 and 1 about p2; the p1 argument matters only for the second operand of
// VBC. The result is just an outer bound: for VBC, RPT and ARP a value inside it can still fail
// command_valid.
std::pair<uint8_t, uint8_t> Song::command_range(uint8_t kind, uint8_t selector, uint8_t p1) const {
  if (selector > 1) return kAny;
  const bool first = selector == 0;
  switch (kind) {
    case CMD_TMP: return first ? Range{1, 15} : kAny;
    case CMD_VOL: return first ? Range{0, 15} : kAny;
    case CMD_FLT: return first ? kAny : Range{0, 8};
    case CMD_VBC: return first ? Range{0, last_lane(*this)} : vbc_p2(*this, p1);
    case CMD_FX: return first ? Range{0, 3} : fx_p2(*this);
    case CMD_RPT: return first ? Range{1, 3} : Range{0, last_lane(*this)};
    case CMD_FRT: return first ? Range{0, 15} : kAny;
    case CMD_ARP: return first ? Range{0, last_lane(*this)} : kAny;
    default: return kAny;
  }
}

bool Song::command_valid(uint8_t kind, uint8_t p1, uint8_t p2) const {
  switch (kind) {
    case CMD_TMP: case CMD_VOL: case CMD_FLT: case CMD_FX: case CMD_FRT:
      return within(p1, command_range(kind, 0, p1)) && within(p2, command_range(kind, 1, p1));
    case CMD_VBC:
      // The bound alone would admit any lane, tables and pulse curves included. In a song without
      // lanes p1 0 also passes it, and the search of vibrato_curves() is what refuses.
      return p1 <= last_lane(*this) && within(p2, vbc_p2(*this, p1)) && holds(vibrato_curves(), p1);
    case CMD_RPT:
      if (!within(p1, {1, 3}) || p2 > last_lane(*this)) return false;
      // A p2 of 0 needs no target when p1 is 2 or 3. With p1 1 it passes only if
      // repoint_targets(1) lists lane 0.
      return (p1 != 1 && p2 == 0) || holds(repoint_targets(p1), p2);
    case CMD_ARP: {
      if (p1 > last_lane(*this)) return false;
      // ARP 0 is accepted even when the song has no arpeggio or no lanes; other values must be a
      // lane of some arpeggio entry.
      if (p1 == 0) return true;
      for (const auto& entry : arpeggios())
        if (holds(entry.lanes, p1)) return true;
      return false;
    }
    default: return true;
  }
}

std::pair<uint8_t, uint8_t> Song::command_defaults(uint8_t kind) const {
  switch (kind) {
    // The lower limit is 2 although command_range lets TMP go down to 1: speed 1 gives 2, speed 30
    // gives 15.
    case CMD_TMP: return {std::clamp<uint8_t>(params.speed, 2, 15), 0};
    case CMD_VBC: {
      const auto curves = vibrato_curves();
      // The fallback 0 is not an acceptable operand when there are no curves. command_unavailable
      // covers that same case with a message.
      return {curves.empty() ? uint8_t{0} : curves.front(), 0};
    }
    case CMD_FX: return {0, 1};
    // This pair passes command_valid in every song, since p2 0 needs no target when p1 is 2.
    case CMD_RPT: return {2, 0};
    case CMD_VIB: return {0x88, 0x58};
    case CMD_ARP:
      // Takes the first lane, in entry order, that fits the one-byte operand; lanes from 256 up
      // are skipped.
      for (const auto& entry : arpeggios())
        for (const uint16_t lane : entry.lanes)
          if (lane < 256) return {static_cast<uint8_t>(lane), 0};
      return {0, 0};
    default: return {0, 0};
  }
}

std::optional<std::string> Song::command_unavailable(uint8_t kind) const {
  // An empty optional means the command can be used.
  if (kind != CMD_VBC || !vibrato_curves().empty()) return std::nullopt;
  return "VBC enters one of the song's vibrato curves, and this song has none. Give an instrument "
         "one first: Curve or Generator in its VIBRATO panel.";
}
