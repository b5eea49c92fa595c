// The SID's envelope generator, modelled closely enough to time decays and releases for the
// envelope panel and to bound how far a note's envelope can vary: the rate counter's phase at a
// note's start cannot be told from the writes, so the model runs once per starting phase and
// reports the spread.
#pragma once

#include "sidcore/base/pal.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace envelope {

// Cycles a rate step takes, by the 4-bit attack, decay or release value (the chip's rate table).
inline constexpr std::array<uint32_t, 16> kRatePeriods{9,    32,   63,   95,    149,   220,   267,   313,
                                                       392,  977,  1954, 3126,  3907,  11720, 19532, 31251};

// The exponential counter's period at an envelope level: the decay slows as the level falls.
uint32_t exp_period(uint8_t level);
// Rate periods a decay or release takes from `from` down to `to`; 0 when `to` is not below.
uint32_t decay_time(uint8_t from, uint8_t to);

enum State : uint8_t { kAttack = 0, kDecaySustain = 1, kRelease = 2 };

struct EnvelopeModel {
  uint32_t rate_counter = 0;
  uint32_t exp_counter = 0;
  uint32_t exp_period = 1;
  uint8_t attack = 0, decay = 0, sustain = 0, release = 0;  // sustain is the level (nibble x 17)
  uint8_t level = 0;
  uint8_t state = kRelease;
  bool gate = false;
  bool running = false;  // cleared where a decay or release reaches 0, set by a gate on

  // Moves the model on by `cycles`; gives the whole rate periods that passed.
  uint64_t advance(uint64_t cycles);
  // The period of the rate in force, in cycles.
  uint32_t period() const;
  // Cycles until the rate counter next reaches the period in force.
  uint32_t cycles_to_step() const;
  // Applies a write to the voice's control (gate bit), attack/decay or sustain/release register
  // (offsets 4, 5, 6 within the voice); true when the gate changed.
  bool write(uint8_t offset, uint8_t value);

 private:
  void step();
};

// One register write as the analysis takes it.
struct Write {
  uint32_t cycle = 0;
  uint8_t reg = 0;  // 0 to 24; voice reg / 7
  uint8_t value = 0;
};

inline constexpr uint32_t kFrameCycles = morvane::kPalFrameCycles;

// The level of each voice at the end of each frame; each frame's writes carry their cycle
// within the 19,656-cycle frame.
std::vector<std::array<uint8_t, 3>> frame_levels(std::span<const std::vector<Write>> frames);
// The same with the three models carried in and out, so a run can go on where the last ended.
std::vector<std::array<uint8_t, 3>> levels_per_frame(std::span<const std::vector<Write>> frames,
                                                     std::array<EnvelopeModel, 3>& models);

struct GateEvent {
  uint32_t cycle = 0;
  bool gate = false;
  uint32_t period = 0;  // the rate period in force after the change
  uint32_t shortest = 0, longest = 0;  // delay until the envelope's first step, over the phases
  bool operator==(const GateEvent&) const = default;
};

struct Spread {
  std::vector<uint8_t> lowest;   // per sample cycle; 255 where nothing was seen
  std::vector<uint8_t> highest;  // per sample cycle
  std::vector<GateEvent> events;
};

// The voice's envelope over `phases` starting phases of the rate counter, set at `start_cycle`.
// `writes` and `sample_cycles` are in cycle order.
Spread spread(std::span<const Write> writes, uint8_t voice, std::span<const uint32_t> sample_cycles,
              uint32_t phases, uint32_t start_cycle);

}  // namespace envelope
