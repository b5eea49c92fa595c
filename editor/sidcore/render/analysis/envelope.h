// A model of the SID's envelope generator, close enough to follow a voice's envelope level from
// its register writes: the 15-bit rate counter against the published rate periods, and the
// exponential counter that slows decay and release as the level falls. Pure, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace envelope {

// The rate period in cycles of a 4-bit attack, decay or release value.
inline constexpr std::array<uint32_t, 16> kRatePeriods = {9,   32,  63,   95,   149,  220,
                                                          267, 313, 392,  977,  1954, 3126,
                                                          3907, 11720, 19532, 31251};
inline constexpr uint32_t kFrameCycles = 19'656;

// The exponential counter period at a level.
uint32_t exp_period(uint8_t level);
// Rate periods a decay or release takes from `from` down to `to`; 0 when `to` >= `from`.
uint32_t decay_time(uint8_t from, uint8_t to);

struct EnvelopeModel {
  uint32_t rate_counter = 0;
  uint32_t exp_counter = 0;
  uint32_t exp_period = 1;
  uint8_t attack = 0, decay = 0, sustain = 0, release = 0;  // sustain is the nibble x 17
  uint8_t level = 0;
  uint8_t state = 2;  // 0 attack, 1 decay and sustain, 2 release
  bool gate = false;
  bool running = false;

  // Moves the model on by `cycles`; gives the whole rate periods that passed.
  uint32_t advance(uint64_t cycles);
  // A write to the voice's register 4 (control), 5 (attack/decay) or 6 (sustain/release).
  void write(uint8_t reg, uint8_t value);
};

// One logged write within a frame: its cycle from the frame's start, register, value.
struct FrameWrite {
  uint32_t cycle = 0;
  uint8_t reg = 0;
  uint8_t value = 0;
};

// Each frame's three envelope levels at its end, the models carried from frame to frame.
std::vector<std::array<uint8_t, 3>> levels_per_frame(std::span<const std::vector<FrameWrite>> frames,
                                                     std::array<EnvelopeModel, 3>& models);

}  // namespace envelope
