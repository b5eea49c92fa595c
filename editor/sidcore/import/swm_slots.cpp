// SID-Wizard instrument slots: one slot for every instrument together with the chord, arp
// speed, vibrato and program start rows its notes play it with.
#include <cstdio>

#include "sidcore/import/swm_convert.h"

namespace import::swm {
namespace {

using morvane::fail;
using morvane::Result;

// Gives a numbered slot to a SlotKey, an instrument plus the settings it is played with, and fills
// that slot's entries in SwmConversion. While `first_walk` is set, instrument_slot just collects
// the keys in `in_use`; afterwards it numbers new keys upwards from 0 and returns the stored
// number for a key met before. For a new key it first gets the wave, pulse and filter lanes, then
// fits the vibrato, and last writes the record, rates, filter opening and name under the same slot
// index. What the conversion drops or alters is tallied along the way.
constexpr uint16_t kDepth[16] = {0, 10, 13, 17, 21, 27, 34, 43, 55, 69, 87, 110, 139, 175, 221, 278};
// The vibrato settings' periods in frames, for y = 1, 2, ... of each speed digit x.
const std::vector<std::vector<uint8_t>> kPeriods = {
    {},
    {6, 10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50, 54, 58, 62},
    {4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30},
    {4, 4, 6, 8, 8, 10, 12, 12, 14, 16, 16, 18, 20, 20, 42},
    {4, 4, 4, 6, 8, 8, 8, 10, 12, 12, 12, 14},
    {4, 4, 4, 4, 6, 8, 8, 8, 8, 10, 12, 12, 12, 12, 38},
    {4, 4, 4, 4, 4, 6, 8, 8, 8, 8, 8, 14, 20, 26},
    {4, 4, 4, 4, 4, 4, 6, 8, 8, 8, 8, 8, 8, 22, 50},
    {4, 4, 4, 4, 4, 4, 4, 6},
    {4, 4, 4, 4, 4, 4, 4, 4, 8, 12, 16, 20, 24, 28, 46},
    {4, 4, 4, 4, 4, 4, 4, 4, 4, 8, 12, 12, 12, 22},
    {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 10, 22, 34, 46, 58},
    {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 10},
    {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 14, 34, 54},
    {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 18},
    {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 34},
};

std::string hex(uint32_t v, bool two) {
  char b[12];
  std::snprintf(b, sizeof b, two ? "%02x" : "%x", unsigned(v));
  return b;
}

uint8_t at_or(const std::vector<uint8_t>& b, std::size_t i, uint8_t fallback) { return i < b.size() ? b[i] : fallback; }

}  // namespace

// The high digit of `v` picks a depth and the low digit y sets both the wanted period, 2y, and the
// wanted swing, depth times y. All codes in kPeriods are then compared. For v = $83 the period is
// 6 and the swing 55 * 3 = 165: x = 3, y = 3 has period 6 and swing 8 * 3 * 6 = 144, the closest,
// so the code is $33. Below $10 the result keeps its defaults.
VibratoFit vibrato_fit(uint8_t v, uint8_t d, uint8_t type) {
  VibratoFit out;
  if (v < 0x10) return out;
  const uint32_t depth = kDepth[v >> 4];
  const uint32_t P = std::max<uint32_t>(2u * (v & 0x0F), 2);
  const uint32_t S = std::max<uint32_t>(depth * (v & 0x0F), 1);
  out.delay = uint8_t(std::clamp<uint32_t>(type != 0 ? uint32_t(d) + 2 : 1, 1, 255));
  // Nearest period, then nearest swing, then the smallest code.
  auto score = [&](uint32_t x, uint32_t y) {
    const uint32_t period = kPeriods[x][y - 1], swing = 8 * x * period;
    return std::tuple{period > P ? period - P : P - period, swing > S ? swing - S : S - swing, x * 16 + y};
  };
  uint32_t bx = 15, by = 15;
  auto best = score(bx, by);
  for (uint32_t x = 1; x <= 15; ++x)
    for (uint32_t y = 1; y <= kPeriods[x].size(); ++y)
      if (auto s = score(x, y); s < best) best = s, bx = x, by = y;
  out.code = uint8_t(bx * 16 + by);
  out.deeper = 2 * std::get<1>(best) > S;
  return out;
}

// Names only the settings that differ from the instrument's own bytes, so instrument 3 with a
// foreign chord 2 and wave start 1 reads "i03+ch02+w1". Slots that differ just in their vibrato
// values can share a name, so it is a label and no key.
std::string slot_name(const SwmFile& f, const SlotKey& k) {
  const auto& body = body_of(f, k.instrument);
  char base[8];
  std::snprintf(base, sizeof base, "i%02u", unsigned(k.instrument));
  std::vector<std::string> parts;
  if (k.chord != at_or(body, 8, 0xFF)) parts.push_back("ch" + hex(k.chord, true));
  if (k.arp_speed != (body.size() >= 8 ? uint32_t(body[7] & 0x3F) : 0x3Fu)) parts.push_back("as" + hex(k.arp_speed, false));
  if (k.vibrato != at_or(body, 5, 0xFF) || k.vibrato2 != at_or(body, 6, 0xFF)) parts.push_back("vib");
  if (k.wave != 0) parts.push_back("w" + hex(k.wave, false));
  if (k.pulse != 0) parts.push_back("p" + hex(k.pulse, false));
  if (k.filter != 0) parts.push_back("f" + hex(k.filter, false));
  std::string name = base;
  for (const auto& p : parts) name += "+" + p;
  return name;
}

// An instrument without a body returns 0 and takes no slot. A failure in any of the table programs
// is passed up before the key is stored in `slots`.
Result<uint32_t> instrument_slot(SwmConversion& cv, const SlotKey& key) {
  const auto& body = body_of(cv.file, key.instrument);
  if (cv.first_walk) {
    if (!body.empty()) cv.in_use.insert(key);
    return 0u;
  }
  if (auto it = cv.slots.find(key); it != cv.slots.end()) return it->second;
  if (body.empty()) return 0u;
  // These tallies count instruments, not slots: the set lets an instrument through once however
  // many keys use it.
  if (cv.instruments_seen.insert(key.instrument).second) {
    if (body[0] & 0x40)
      tally(cv.lost,
            "instruments that keep their pulse program running across notes (control bit 6): Morvane restarts it on "
            "each note",
            1);
    if (body[0] & 0x80)
      tally(cv.lost,
            "instruments that keep their filter program running across notes (control bit 7): Morvane restarts it "
            "on each note",
            1);
    if (body[0] & 0x04)
      tally(cv.lost, "instruments with the staccato hard restart (control bit 2): Morvane has one hard restart", 1);
  }
  if (cv.slots.size() >= kSlots)
    return fail("too many distinct (instrument, chord, arp-speed, vibrato, wave, pulse, filter) combinations in use (" +
                std::to_string(cv.slots.size() + 1) + " > " + std::to_string(kSlots) + " instrument slots)");
  const uint32_t s = uint32_t(cv.slots.size());
  auto waves = wave_program(cv, key.instrument, key.wave, key.chord, key.arp_speed);
  if (!waves) return fail(waves.error());
  uint32_t pulse = 0, filter = 0;
  if (has_pulse_table(body)) {
    auto p = pulse_program(cv, key.instrument, key.pulse);
    if (!p) return fail(p.error());
    pulse = *p;
  }
  const uint8_t status = filter_status_of(body);
  if (status == 2) {
    auto f = filter_program(cv, key.instrument, key.filter);
    if (!f) return fail(f.error());
    filter = *f;
  }
  cv.slots[key] = s;
  // The order is pitch, wave, pulse, filter, while wave_program returns the wave lane first, hence
  // the swap.
  cv.lanes[s] = {waves->second, waves->first, pulse, filter, 0};
  const uint8_t type = uint8_t((body[0] >> 4) & 3);
  const VibratoFit vib = vibrato_fit(key.vibrato, key.vibrato2, type);
  if (key.vibrato >= 0x10) {
    if (type == 0) tally(cv.changed, "vibratos of the ramp-in type (type 0): played at full depth from the start", 1);
    if (type >= 2) tally(cv.changed, "one-sided vibrato types (2 and 3): played centred", 1);
    if (vib.deeper) tally(cv.changed, "vibratos deeper than Morvane's Vibrato reaches: played at the widest swing it has", 1);
  }
  auto& r = cv.records[s];
  r.fill(0);
  r[3] = 1;
  r[4] = at_or(body, 3, 0xFF);
  r[5] = at_or(body, 4, 0xFF);
  r[8] = 8;
  uint8_t b15 = 0;
  if (pulse != 0) b15 |= 0x10;
  if (filter != 0) b15 |= 0x20;
  if ((body[0] & 3) == 0) b15 |= 0x40;
  r[15] = b15;
  r[16] = vib.code;
  r[17] = vib.delay;
  // Byte 7's top two bits choose the rates: $25 gives {0, 1, 1, 0, 0}, $45 gives {0, 0, 1, 0, 0},
  // and $80 or more, or a short body, gives zeros.
  if (cv.file.frame_speed > 1) {
    uint8_t A = 0, B = 0;
    if (body.size() >= 8 && body[7] < 0x40) A = B = 1;
    else if (body.size() >= 8 && body[7] < 0x80) B = 1;
    cv.rates[s] = {0, A, B, 0, 0};
  }
  cv.filter_status[s] = status;
  if (status != 0) {
    // Looks from the slot's start row for the first row that sets the filter, without following
    // jumps. A first byte of $9F gives the pair {1, 15}.
    std::size_t o = std::size_t(body[11]) + 3 * std::size_t(key.filter);
    for (uint32_t k = 0; k < 64 && o < body.size(); ++k, o += 3) {
      const uint8_t b = body[o];
      if (b == 0xFE || b == 0xFF) break;
      if (b & 0x80) {
        cv.opening[s] = std::pair{uint8_t((b >> 4) & 7), uint8_t(b & 0x0F)};
        break;
      }
    }
  }
  cv.names.push_back(slot_name(cv.file, key));
  return s;
}

}  // namespace import::swm
