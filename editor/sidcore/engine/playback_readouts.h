// What the views show of the running player, published by the audio callback after every frame:
// per voice the song instrument and note sounding and where it stands in its lanes, and the
// player's raster time (the latest frame, lowest, mean, highest, a history of 512 frames).
//
// Thread contract: written only by the audio thread (publish_voice_now, raster_update); read by
// any thread without locks, single values at a time, so an array may mix two frames. The reset
// flags are raised by any thread and consumed by the audio thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "sidcore/engine/voice_state.h"

namespace engine {

// Lanes of the readouts: 0 wave (first value), 1 wave (second value), 2 pulse, 3 filter,
// 4 vibrato curve, 5 arpeggio.
inline constexpr std::size_t kLanes = 6;

struct VoiceNow {
  std::array<std::atomic<uint8_t>, 3> instrument;  // the song instrument sounding, 255 none
  std::array<std::array<std::atomic<uint8_t>, 3>, kLanes> lane{};  // the lane's value, 255 none
  VoiceNow() {
    for (auto& i : instrument) i.store(255, std::memory_order_relaxed);
  }
};
struct LanePositions {
  std::array<std::array<std::atomic<uint16_t>, 3>, kLanes> at;  // 0xFFFF none
  LanePositions() {
    for (auto& lane : at)
      for (auto& v : lane) v.store(0xFFFF, std::memory_order_relaxed);
  }
};
using LaneBytes = std::array<std::array<std::atomic<uint8_t>, 3>, kLanes>;

inline VoiceNow VOICE_NOW;
inline std::array<std::atomic<uint8_t>, 3> VOICE_NOTES{};  // 0 when the voice did not advance
// Per lane, 2 bits per voice (bits 2v, 2v + 1): 1 taken in this frame, 2 held over, 0 none.
inline std::array<std::atomic<uint8_t>, kLanes> LANE_STATES{};
inline LanePositions LANE_POSITIONS;  // lanes 2 to 4: the lane program's number
inline LaneBytes LANE_POINTERS{};     // the raw table pointer, 0 none
inline LaneBytes LANE_ROWS{};         // lanes 2 to 4: pulse row, filter and vibrato label; 255 none
inline LaneBytes LANE_TIMES{};        // lanes 2 to 4: pulse timer, frames under the label
inline std::atomic<uint8_t> NOISE_STUCK{0};  // bit v: voice v's noise register reads 0

inline std::atomic<uint32_t> RASTER_LAST{0};
inline std::atomic<uint32_t> RASTER_MIN{0};
inline std::atomic<uint32_t> RASTER_MAX{0};
inline std::atomic<uint64_t> RASTER_SUM{0};
inline std::atomic<uint32_t> RASTER_COUNT{0};
inline std::array<std::atomic<uint32_t>, 512> RASTER_HISTORY{};
inline std::atomic<uint32_t> RASTER_PEAK{0};
inline std::atomic<uint8_t> RASTER_RESET{0};       // play start, rewind, seek
inline std::atomic<uint8_t> RASTER_PEAK_RESET{0};  // play start from stopped
inline std::atomic<uint8_t> CPU_STATS_RESET{0};    // a new song or a load

// Audio thread: the readout of a frame, `mask` the voices that advanced in it (bits 0-2).
void publish_voice_now(const PlayerReadout& readout, uint8_t mask) noexcept;
// Audio thread: one played frame's player cycles into the raster statistics.
void raster_update(uint32_t cycles) noexcept;
// Audio thread: the raster statistics back to their start (the peak too when `peak`).
void zero_raster_stats(bool peak) noexcept;

}  // namespace engine
