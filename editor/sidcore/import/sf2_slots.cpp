// SID Factory II instruments as instrument slots: one slot for every instrument together with
// the overrides (arpeggio, vibrato, glide, programs) that its notes play it with.
#include <cstdio>

#include "sidcore/import/sf2_convert.h"

namespace import::sf2 {
namespace {

// Gives each distinct pairing of an instrument with its overrides a numbered slot, and returns the
// same number when an equal combination comes back. instrument_for looks the combination up in
// cv.slot_of, obtains its lanes, and only then claims the next number and fills the per-slot
// arrays in cv, which are all indexed by it. instrument_programs supplies the instrument's own
// programs, so that the slot's name can mention just what differs. sync_ring_instruments reads the
// stored lanes, so the slots in its range have to be filled first.
std::string hex2(uint32_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02x", unsigned(v & 0xFF));
  return b;
}

}  // namespace

InstrumentPrograms instrument_programs(Sf2Conversion& cv, uint8_t i) {
  InstrumentPrograms p;
  const uint8_t flags = table_cell(cv, "INSTRUMENTS", i, 2);
  p.pulse = table_cell(cv, "INSTRUMENTS", i, 4);
  if (flags & 0x40) p.filter = table_cell(cv, "INSTRUMENTS", i, 3);
  p.wave = table_cell(cv, "INSTRUMENTS", i, 5);
  return p;
}

// Legs 1 to 126 become leg + 1, so 5 gives rate 6 and the byte 0x86. The rate stops at 127 to stay
// clear of bit 7, which is set on every result.
uint8_t vibrato_rate_byte(Sf2Conversion& cv, uint8_t leg) {
  uint8_t rate = 127;
  if (leg == 0) {
    rate = 2;
    tally(cv.changed, "T1 vibratos with a leg of 0 frames play at 2, Morvane's shortest", 1);
  } else if (leg < 127) {
    rate = uint8_t(leg + 1);
  } else {
    tally(cv.changed, "T1 vibratos with a leg past 127 frames play at 127, Morvane's longest", 0);
  }
  return uint8_t(rate | 0x80);
}

morvane::Result<uint32_t> instrument_for(Sf2Conversion& cv, Sf2Combination c) {
  if (auto it = cv.slot_of.find(c); it != cv.slot_of.end()) return it->second;
  const uint8_t i = c.instrument;
  const uint8_t flags = table_cell(cv, "INSTRUMENTS", i, 2);
  const uint8_t own_wave = table_cell(cv, "INSTRUMENTS", i, 5);
  // With all slots taken, a note with a foreign wave program falls back to its instrument's own.
  // The retry goes only one level deeper, because c.wave then equals own_wave: it finds an
  // existing slot or fails.
  if (cv.slot_count >= kSlots) {
    if (c.wave == own_wave)
      return morvane::fail("too many distinct (instrument,arp,vibrato,glide,pulse,filter) base combinations in use (" +
                           std::to_string(cv.slot_count + 1) + " > " + std::to_string(kSlots) + " instrument slots)");
    tally(cv.changed, "Tb past Morvane's 64 instruments: those notes play their instrument's own wave program", 1);
    c.wave = own_wave;
    return instrument_for(cv, c);
  }
  const uint32_t s = cv.slot_count;
  auto waves = wave_lanes(cv, c.wave, (flags & 0x10) != 0);
  if (!waves) return morvane::fail(waves.error());
  uint32_t arp = cv.empty_lane;
  if (c.arp) {
    auto a = arp_lane(cv, c.arp->first, c.arp->second);
    if (!a) return morvane::fail(a.error());
    arp = *a;
  }
  const uint32_t pulse = c.pulse ? curve_lane(cv, 0, *c.pulse) : cv.empty_lane;
  const uint32_t filter = c.filter ? curve_lane(cv, 1, *c.filter) : cv.empty_lane;
  // The combination is registered after the wave and arpeggio lanes, which can fail, so an error
  // leaves no half-filled slot to be found later.
  cv.combinations.push_back(c);
  cv.slot_of[c] = s;
  cv.slot_count = s + 1;

  auto& r = cv.records[s];
  r.fill(0);
  r[3] = 1;
  r[4] = table_cell(cv, "INSTRUMENTS", i, 0);
  r[5] = table_cell(cv, "INSTRUMENTS", i, 1);
  r[8] = 8;
  uint8_t b15 = 0;
  if (c.pulse) b15 |= 0x10;
  if (c.filter) b15 |= 0x20;
  if (!(flags & 0x80)) b15 |= 0x40;
  if (flags & 0x20) b15 |= 0x80;
  // An arpeggio that comes by command sets the same bit, although its lane stays the empty one.
  if (c.arp || c.arp_by_command) b15 |= 0x04;
  r[15] = b15;
  cv.vibrato[s] = {0, 0, 0};
  if (c.vibrato) {
    const uint8_t depth = c.vibrato->second;
    // The low four bits of the depth count downward: 0 gives 120, 15 gives 0.
    cv.vibrato[s] = {vibrato_rate_byte(cv, c.vibrato->first), uint8_t((15 - (depth & 15)) * 8), 0};
  }
  cv.glide[s] = c.glide;
  cv.filter_program[s] = {c.filter.has_value(), c.filter.value_or(0)};
  cv.first_frame[s] = (flags & 0x10) ? 0x09 : 0x01;
  cv.gate_lead[s] = 2;
  cv.slot_lanes[s] = {waves->second, waves->first, pulse, filter, cv.empty_lane, arp};

  const InstrumentPrograms own = instrument_programs(cv, i);
  std::vector<std::string> parts;
  if (c.arp) parts.push_back("arp" + hex2(c.arp->second) + "." + std::to_string(c.arp->first));
  else if (c.arp_by_command) parts.push_back("arp");
  if (c.vibrato) parts.push_back("vib");
  if (c.glide != 0) parts.push_back("gld");
  // A combination without a pulse program counts as different from the instrument's own and is
  // named pul00.
  if (!(c.pulse && *c.pulse == own.pulse)) parts.push_back("pul" + hex2(c.pulse.value_or(0)));
  if (c.filter != own.filter) parts.push_back("flt" + hex2(c.filter.value_or(0)));
  if (c.wave != own.wave) parts.push_back("wav" + hex2(c.wave));
  std::string name = "i" + hex2(i);
  if (i < cv.file.instrument_names.size() && !cv.file.instrument_names[i].empty()) name = cv.file.instrument_names[i];
  for (std::size_t k = 0; k < parts.size(); ++k) name += "+" + parts[k];
  if (cv.names.size() <= s) cv.names.resize(s + 1);
  cv.names[s] = name;
  return s;
}

void sync_ring_instruments(const Sf2Conversion& cv, uint32_t first, uint32_t end, std::set<uint32_t>& out) {
  for (uint32_t s = first; s < end && s < kSlots; ++s) {
    // Entry 1 is waves->first, as instrument_for stores it. One byte with bit 1 or 2 set is enough
    // to list the slot.
    const uint32_t lane = cv.slot_lanes[s].size() >= 2 ? cv.slot_lanes[s][1] : 0;
    for (uint8_t b : lane_bytes(cv, lane))
      if (b & 0x06) {
        out.insert(s);
        break;
      }
  }
}

}  // namespace import::sf2
