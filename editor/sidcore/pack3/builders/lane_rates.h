// Lane rates under the Instruments multispeed: the player's calls a frame, which voices or rate
// classes step on each extra call, and the class of each voice, instrument and lane.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sidcore/base/result.h"

namespace pack3 {

struct VoiceSchedule {
  uint8_t calls = 1;
  uint8_t voice_mask = 7;
  std::vector<uint8_t> voice_steps;  // one per extra call
  bool operator==(const VoiceSchedule&) const = default;
};

struct LaneSchedule {
  uint8_t calls = 1;
  uint8_t mode = 1;  // 1 voices only, 2 a class a note, 3 a class a walker
  uint8_t voice_mask = 7;
  std::array<uint8_t, 3> voice_class{};
  std::vector<uint8_t> voice_steps;
  std::vector<uint8_t> class_steps;
  std::vector<uint8_t> instrument_class;
  std::vector<std::array<uint8_t, 5>> walker_table;
  bool operator==(const LaneSchedule&) const = default;
};

// An instrument's lane-rate record: bytes 0-4 whether lanes 0-4 have a rate of their own,
// bytes 5-9 those rates.
using LaneRateRecord = std::array<uint8_t, 10>;

morvane::Result<VoiceSchedule> voice_schedule(std::array<uint8_t, 3> rates);
morvane::Result<LaneSchedule> lane_rates(std::array<uint8_t, 3> rates,
                                         const std::vector<LaneRateRecord>& instruments);

}  // namespace pack3
