/*
 * Works out how many calls a frame the player needs for voices and instrument lanes to step at
 * their own rates, and which of them step on each call. The count is the least common multiple of
 * the rates. lane_rates checks the voices through voice_schedule first and returns that plan when
 * no instrument lane has its own rate; otherwise each rate from 2x up gets a class bit and every
 * instrument a class.
 */
#include "sidcore/pack3/builders/lane_rates.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <set>
#include <string>

namespace pack3 {
namespace {

std::string rate_text(unsigned r) { return std::to_string(r) + "x"; }

// Entry j is for call counter f = calls - 1 - j: bit k when f is a multiple of calls / rate k.
std::vector<uint8_t> steps_of(unsigned calls, const std::vector<unsigned>& rates) {
  // Each rate must divide calls, which the least common multiple ensures. With 4 calls and rates
  // {2, 4, 1}, counters 3, 2, 1 give {2, 3, 2}. A 1x rate never sets its bit, as f stays below
  // calls, and counter 0 has no entry.
  std::vector<uint8_t> out;
  for (unsigned j = 0; j + 1 < calls; ++j) {
    const unsigned f = calls - 1 - j;
    uint8_t bits = 0;
    for (std::size_t k = 0; k < rates.size(); ++k)
      if (rates[k] != 0 && f % (calls / rates[k]) == 0) bits = uint8_t(bits | (1u << k));
    out.push_back(bits);
  }
  return out;
}

}  // namespace

morvane::Result<VoiceSchedule> voice_schedule(std::array<uint8_t, 3> rates) {
  for (std::size_t v = 0; v < 3; ++v)
    if (rates[v] < 1 || rates[v] > 16)
      return morvane::fail("voice " + std::to_string(v + 1) + "'s rate is " + rate_text(rates[v]) +
                           ": a voice's lanes step 1 to 16 times a frame");
  const unsigned calls = std::lcm(std::lcm(unsigned(rates[0]), unsigned(rates[1])), unsigned(rates[2]));
  if (calls > 16)
    return morvane::fail("the voices' rates " + rate_text(rates[0]) + ", " + rate_text(rates[1]) +
                         " and " + rate_text(rates[2]) + " need " + std::to_string(calls) +
                         " calls a frame: the player takes 16 at most");
  VoiceSchedule s;
  s.calls = uint8_t(calls);
  const bool simple = std::all_of(rates.begin(), rates.end(),
                                  [&](uint8_t r) { return r == 1 || r == calls; });
  // Rates that are all 1x or the full count need no step table: 1, 4, 4 gives 4 calls and mask 6.
  if (simple) {
    s.voice_mask = 0;
    for (std::size_t v = 0; v < 3; ++v)
      if (rates[v] == calls) s.voice_mask = uint8_t(s.voice_mask | (1u << v));
    return s;
  }
  s.voice_mask = 7;
  s.voice_steps = steps_of(calls, {rates[0], rates[1], rates[2]});
  return s;
}

morvane::Result<LaneSchedule> lane_rates(std::array<uint8_t, 3> rates,
                                         const std::vector<LaneRateRecord>& instruments) {
  auto voices = voice_schedule(rates);
  if (!voices) return morvane::fail(voices.error());
  // r[l] is nonzero for a lane in use, and r[5 + l] is its own rate, or 0 for none.
  std::set<unsigned> own;
  for (const LaneRateRecord& r : instruments)
    for (std::size_t l = 0; l < 5; ++l)
      if (r[l] && r[5 + l]) own.insert(r[5 + l]);
  LaneSchedule s;
  if (own.empty()) {
    s.calls = voices->calls;
    s.voice_mask = voices->voice_mask;
    s.voice_steps = voices->voice_steps;
    return s;
  }
  for (unsigned r : own)
    if (r > 16)
      return morvane::fail("an instrument steps a lane " + std::to_string(r) +
                           " times a frame: the player takes 16 at most");
  std::set<unsigned> all = own;
  all.insert(rates.begin(), rates.end());
  unsigned calls = 1;
  for (unsigned r : all) calls = std::lcm(calls, r);
  if (calls > 16) {
    std::string list;
    for (unsigned r : all) list += (list.empty() ? "" : ", ") + rate_text(r);
    return morvane::fail("the voices' and the instruments' lane rates (" + list + ") need " +
                         std::to_string(calls) + " calls a frame: the player takes 16 at most");
  }
  std::vector<unsigned> classes;
  // These rates all divide a count of at most 16, so there are five at most (2, 3, 4, 6 and 12 for
  // 12 calls) and no class bit reaches the 128 used below.
  for (unsigned r : all)
    if (r >= 2) classes.push_back(r);
  auto class_bit = [&](unsigned rate) -> uint8_t {
    for (std::size_t k = 0; k < classes.size(); ++k)
      if (classes[k] == rate) return uint8_t(1u << k);
    return 0;  // 1x
  };
  s.calls = uint8_t(calls);
  s.voice_mask = 7;
  s.class_steps = steps_of(calls, classes);
  for (std::size_t v = 0; v < 3; ++v) s.voice_class[v] = class_bit(rates[v]);
  auto lane_bit = [&](const LaneRateRecord& r, std::size_t l) -> uint8_t {
    if (!r[l]) return 0;
    // 128 marks a lane without its own rate, while 0 stands for an unused lane or 1x.
    if (r[5 + l] == 0) return 128;
    return class_bit(r[5 + l]);
  };
  // An instrument whose lanes step at different rates, the arpeggio's among them (a class a
  // note would step the arpeggio at its first lane's rate), needs a class a walker.
  bool mixed = false;
  // Rates are compared as stored, so a lane with rate 0 beside one at 2x counts as mixed even on a
  // 2x voice.
  for (const LaneRateRecord& r : instruments) {
    std::optional<uint8_t> first;
    for (std::size_t l = 0; l < 5; ++l) {
      if (!r[l]) continue;
      if (!first)
        first = r[5 + l];
      else if (r[5 + l] != *first)
        mixed = true;
    }
  }
  if (mixed) {
    s.mode = 3;
    for (const LaneRateRecord& r : instruments) {
      std::array<uint8_t, 5> combo{};
      for (std::size_t l = 0; l < 5; ++l) combo[l] = lane_bit(r, l);
      // Instruments with the same five values share a table row, and instrument_class holds that
      // row's index.
      auto it = std::find(s.walker_table.begin(), s.walker_table.end(), combo);
      if (it == s.walker_table.end()) {
        s.walker_table.push_back(combo);
        it = s.walker_table.end() - 1;
      }
      s.instrument_class.push_back(uint8_t(it - s.walker_table.begin()));
    }
    return s;
  }
  // The lanes in use agree within each instrument here, so the first one speaks for them; an
  // instrument with none keeps 128.
  s.mode = 2;
  for (const LaneRateRecord& r : instruments) {
    uint8_t c = 128;
    for (std::size_t l = 0; l < 5; ++l)
      if (r[l]) {
        c = lane_bit(r, l);
        break;
      }
    s.instrument_class.push_back(c);
  }
  return s;
}

}  // namespace pack3
