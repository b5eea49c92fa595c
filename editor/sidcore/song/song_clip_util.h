// Small helpers shared by the clip, pattern and clean-up operations of the song model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sidcore/song/song.h"
#include "sidcore/song/song_limits.h"

namespace song_clip {

// The refusal of every edit that would need a 257th pattern.
inline const std::string kFullPatterns = "a song holds 256 clip patterns";

// The longest pattern or window an edit makes; keeps a far-off tick or a huge clip length
// read from a file from asking for gigabytes.
inline constexpr uint64_t kMaxPatternSteps = 65535;

// A tick with thousands separators, as the sentences about the song's length write it.
inline std::string tick_text(uint64_t tick) {
  std::string digits = std::to_string(tick), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Refuses a clip of `len` ticks at `start` on a voice (0-2) that the player's order lists cannot
// reach: one starting at or after the end of the longest song the player holds, or running
// past it. The sentence names the clip and the limit.
inline morvane::Result<void> fits_song_length(std::size_t voice, const std::string& name,
                                              uint64_t start, uint64_t len) {
  constexpr uint64_t limit = song::MAX_SONG_TICKS;
  if (start < limit && start + len <= limit) return {};
  std::string clip = "voice " + std::to_string(voice + 1) + "'s clip";
  if (!name.empty()) clip += " \"" + name + "\"";
  clip += " at tick " + tick_text(start);
  const std::string why = start >= limit ? " would start where no song plays"
                                         : " would play to tick " + tick_text(start + len);
  return morvane::fail(clip + why + ": the longest song the player holds ends at tick " +
                       tick_text(limit));
}

// Steps of a pattern (0 for a missing one).
inline uint32_t steps_of(const Song& s, std::size_t pattern) {
  return pattern < s.pool.size() ? static_cast<uint32_t>(s.pool[pattern].size() / STEP_BYTES) : 0;
}

// A clip's length: `len`, or for 0 its pattern's steps past `offset` (0 when none).
inline uint32_t length_of(const Song& s, const ClipInst& c) {
  if (c.len != 0) return c.len;
  const uint32_t n = steps_of(s, c.seq);
  return c.offset < n ? n - c.offset : 0;
}

// The clip's window with every step and cell past the pattern's end read as empty, so edits
// and copies of a clip that runs past its pattern keep what it shows.
Song::Window padded_window(const Song& s, const ClipInst& c);

// Placed clips on the three voices that play the pattern (kept clips do not count).
inline uint32_t sharing_count(const Song& s, std::size_t pattern) {
  uint32_t n = 0;
  for (const auto& voice : s.arrangement)
    for (const auto& c : voice) n += c.seq == pattern ? 1 : 0;
  return n;
}

// The placed clip at (voice, index), or null for a bad address.
inline ClipInst* placed(Song& s, std::size_t voice, std::size_t index) {
  if (voice >= VOICES || index >= s.arrangement[voice].size()) return nullptr;
  return &s.arrangement[voice][index];
}

// Appends a pattern and gives its number; the caller has checked there is room.
inline uint8_t append_pattern(Song& s, std::vector<uint8_t> steps, std::vector<uint8_t> cells) {
  s.pool.push_back(std::move(steps));
  s.cmds.push_back(std::move(cells));
  return static_cast<uint8_t>(s.pool.size() - 1);
}

// Keeps pool and cmds one entry a pattern even in a song read with uneven lists.
inline void even_cmds(Song& s) {
  if (s.cmds.size() < s.pool.size()) s.cmds.resize(s.pool.size());
}

// A step is empty for the trims when its note byte and its command kind are both 0.
inline bool empty_step(const Song& s, std::size_t pattern, std::size_t step) {
  const auto& p = s.pool[pattern];
  const uint8_t note = step * STEP_BYTES < p.size() ? p[step * STEP_BYTES] : 0;
  const auto& c = pattern < s.cmds.size() ? s.cmds[pattern] : std::vector<uint8_t>{};
  const uint8_t kind = step * CMD_BYTES < c.size() ? c[step * CMD_BYTES] : 0;
  return note == 0 && kind == 0;
}

// Calls fn(kind, p1, p2) for every whole command cell of every pattern, then for every event
// of the four automation lanes; fn takes references so it may rewrite the operands.
template <class F>
void each_command(Song& s, F&& fn) {
  for (auto& cells : s.cmds)
    for (std::size_t k = 0; k + CMD_BYTES <= cells.size(); k += CMD_BYTES)
      fn(cells[k], cells[k + 1], cells[k + 2]);
  for (auto& lane : s.automation)
    for (auto& e : lane) fn(e.kind, e.p1, e.p2);
}
template <class F>
void each_command(const Song& s, F&& fn) {
  for (const auto& cells : s.cmds)
    for (std::size_t k = 0; k + CMD_BYTES <= cells.size(); k += CMD_BYTES)
      fn(cells[k], cells[k + 1], cells[k + 2]);
  for (const auto& lane : s.automation)
    for (const auto& e : lane) fn(e.kind, e.p1, e.p2);
}

}  // namespace song_clip
