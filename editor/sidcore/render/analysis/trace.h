// Recorded runs of the live player: the song played frame by frame on the real 6502 player, each
// voice's frequency register and effect code read after every frame (and, when asked, the frame's
// control and envelope register writes), and the player call at which each tick starts.
//
// Thread contract: the caller owns the player; the stop flag is the only shared state.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/engine/live_player.h"
#include "sidcore/render/envelope.h"
#include "sidcore/render/export_plan.h"
#include "sidcore/song/song.h"

namespace slides {

inline constexpr uint32_t kMaxRunFrames = 60'000;

// One entry per recorded frame in each list.
struct RunRecord {
  std::vector<uint32_t> ticks;
  std::vector<std::array<uint32_t, 3>> freqs;
  std::vector<std::array<uint8_t, 3>> fx;
  // Only when asked for: the frame's writes to registers 4, 5, 6, 11, 12, 13, 18, 19 and 20.
  std::vector<std::vector<envelope::Write>> writes;
  std::size_t size() const { return ticks.size(); }
};

// Plays `player` (restarted by the caller) frame by frame, at most 60,000 frames and while `stop`
// is clear, and records each frame whose tick is below `end_tick`; stops at the first frame at or
// past it or, after the first, below the previous frame's tick (the song looped). None when the
// image lacks `v_fx`, `v_freqlo` or `v_freqhi`.
std::optional<RunRecord> record_run(engine::LivePlayer& player, uint32_t end_tick, bool with_writes,
                                    const std::atomic<bool>* stop = nullptr);
// The same run as the bend line measurement takes it: capture asks for the register writes.
inline std::optional<RunRecord> trace_voices(engine::LivePlayer& player, uint32_t tick_limit, bool capture,
                                             const std::atomic<bool>* stop = nullptr) {
  return record_run(player, tick_limit, capture, stop);
}

// Each recorded tick's first frame.
std::unordered_map<uint32_t, std::size_t> first_frames(const RunRecord& run);

// A live player of the song, restarted (the render's own).
using render::player_for_song;

// The player call (counted from 0 at the first play call) at which each of ticks 0 to count - 1
// starts, playing the restarted `player` on; ticks past the song's first pass (the player ended
// or looped, or 60,000 frames went by) carry on at the last tick's length.
std::vector<uint32_t> tick_calls(engine::LivePlayer& player, uint32_t count);

}  // namespace slides
