// Competing commands: things that set the same quantity on the same tick, of which the player
// lets only one be heard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "sidcore/song/song.h"

namespace compete {

// One thing that sets something at a tick.
struct CompeteItem {
  uint8_t origin = 0;   // 0 a clip's command cell, 1 a note's velocity, 2 an automation event
  uint8_t pattern = 0;  // origins 0 and 1
  uint32_t step = 0;    // origins 0 and 1
  unsigned place = 0;   // voice 0..2 (origins 0, 1); automation lane 0..3 (origin 2)
  unsigned index = 0;   // clip index on its voice (origins 0, 1); event index (origin 2)
  bool velocity = false;
  uint8_t kind = 0;  // 0 for a velocity
  uint8_t p1 = 0;
  bool operator==(const CompeteItem&) const = default;
};

// The quantity a thing sets; keys 0..4 are the whole song's, 5..11 one voice's.
enum class TargetKey : uint8_t {
  tempo = 0,
  volume = 1,
  cutoff = 2,
  routing = 3,
  filter_program = 4,
  mark = 5,
  attack_decay = 6,
  sustain_release = 7,
  effect = 8,
  wave_program = 9,
  pulse_program = 10,
  arpeggio = 11,
};

// "the tempo", "the attack and decay", ...: the phrase the views use for a key.
const char* key_phrase(TargetKey key);

// One side of a comparison: (velocity flag, kind, p1, place).
struct Side {
  bool velocity = false;
  uint8_t kind = 0;
  uint8_t p1 = 0;
  unsigned place = 0;
};

// The keys a thing sets, in the order that decides which shared key is reported.
std::vector<TargetKey> keys_of(bool velocity, uint8_t kind, uint8_t p1);

// Per tick in [from, to) holding anything, the items at that tick: voice 0's before voice 1's
// and 2's, a step's command before its velocity, automation events last, lane by lane.
std::map<uint32_t, std::vector<CompeteItem>> competing_commands(const Song& song, uint32_t from,
                                                               uint32_t to);

// The first key of a that b sets too, when the places agree or the key is the whole song's.
std::optional<TargetKey> target_key(const Side& a, const Side& b);

// Where a pattern step is heard.
struct StepPlace {
  std::size_t voice = 0;
  std::size_t clip = 0;
  uint32_t tick = 0;
  bool operator==(const StepPlace&) const = default;
};
std::vector<StepPlace> step_places(const Song& song, uint8_t pattern, uint32_t step);

}  // namespace compete
