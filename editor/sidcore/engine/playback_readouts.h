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
  VoiceNow() { reset(); }
  void reset() noexcept {
    for (auto& i : instrument) i.store(255, std::memory_order_relaxed);
    for (auto& l : lane) reset_all(l);
  }
};
struct LanePositions {
  std::array<std::array<std::atomic<uint16_t>, 3>, kLanes> at;  // 0xFFFF none
  LanePositions() { reset(); }
  void reset() noexcept {
    for (auto& lane : at)
      for (auto& v : lane) v.store(0xFFFF, std::memory_order_relaxed);
  }
};
using LaneBytes = std::array<std::array<std::atomic<uint8_t>, 3>, kLanes>;
using LaneWords = std::array<std::array<std::atomic<uint16_t>, 3>, kLanes>;

// What the callback writes after each frame: the voices' notes, instruments and lanes, the
// noise registers and the raster statistics (with their reset requests). One owned struct;
// reset() (the callback not running) back to nothing played.
struct PlaybackReadouts {
  VoiceNow voice_now;
  std::array<std::atomic<uint8_t>, 3> voice_notes{};  // 0 when the voice did not advance
  // Per lane, 2 bits per voice (bits 2v, 2v + 1): 1 taken in this frame, 2 held over, 0 none.
  std::array<std::atomic<uint8_t>, kLanes> lane_states{};
  LanePositions lane_positions;  // lanes 2 to 4: the lane program's number
  LaneBytes lane_pointers{};     // the raw table pointer (a stopped program's last), 0 none
  LaneBytes lane_rows{};         // lanes 2 to 4: the lane row played (the label); 255 none
  LaneWords lane_times{};        // lanes 2 to 4: frames the voice has played of that row
  ResetAtomic<uint8_t> noise_stuck{0};  // bit v: voice v's noise register reads 0

  ResetAtomic<uint32_t> raster_last{0};
  ResetAtomic<uint32_t> raster_min{0};
  ResetAtomic<uint32_t> raster_max{0};
  ResetAtomic<uint64_t> raster_sum{0};
  ResetAtomic<uint32_t> raster_count{0};
  std::array<std::atomic<uint32_t>, 512> raster_history{};
  ResetAtomic<uint32_t> raster_peak{0};
  ResetAtomic<uint8_t> raster_reset{0};       // play start, rewind, seek
  ResetAtomic<uint8_t> raster_peak_reset{0};  // play start from stopped
  ResetAtomic<uint8_t> cpu_stats_reset{0};    // a new song or a load

  void reset() noexcept {
    voice_now.reset();
    reset_all(voice_notes);
    reset_all(lane_states);
    lane_positions.reset();
    for (LaneBytes* bytes : {&lane_pointers, &lane_rows})
      for (auto& lane : *bytes) reset_all(lane);
    for (auto& lane : lane_times) reset_all(lane);
    for (auto* a : {&noise_stuck, &raster_reset, &raster_peak_reset, &cpu_stats_reset}) a->reset();
    for (auto* a : {&raster_last, &raster_min, &raster_max, &raster_count, &raster_peak}) a->reset();
    raster_sum.reset();
    reset_all(raster_history);
  }
};
inline PlaybackReadouts PLAYBACK_READOUTS;

// Audio thread: the readout of a frame, `mask` the voices that advanced in it (bits 0-2).
void publish_voice_now(const PlayerReadout& readout, uint8_t mask) noexcept;
// Audio thread: one played frame's player cycles into the raster statistics.
void raster_update(uint32_t cycles) noexcept;
// Audio thread: the raster statistics back to their start (the peak too when `peak`).
void zero_raster_stats(bool peak) noexcept;

}  // namespace engine
