// The heard tables of a take: how long after a live event, and after a written step, a voice is
// heard. These are the parts that work on given measurements: defaults, filling a table from the
// measured rows, the medians, the first divergence of two runs' register histories and the release
// delay from a gate history. Pure functions, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace takeheard {

inline constexpr double kClock = 985248.6111111111;
inline constexpr double kFrameMs = 19.950294;

// Rows: 0 note start, 1 tied change, 2 release, 3 vibrato stick or VIB, 4 BND.
struct HeardTable {
  std::array<std::array<float, 9>, 5> live{};  // entry k: an event 2457 x k cycles before the play call
  std::array<float, 5> song{};
  bool operator==(const HeardTable&) const = default;
};

// The song's player settings the note-start default depends on.
struct PlayerSettings {
  uint8_t multispeed = 1;
  uint8_t multispeed_mode = 0;
  bool buffered_writes = false;
  uint8_t buffer_form = 0;
};

// 0.6 ms plus the wait to the next play call, for positions 0 to 8 (row 4: zeros).
std::array<float, 9> live_default_row(std::size_t row);
// The song value a row takes when it was never heard.
float song_default(std::size_t row, const PlayerSettings& settings);
// Fills a measured table: a live row with no finite entry becomes its default row; otherwise every
// entry that is not finite takes the nearest finite one (the lower on a tie). Song values that are
// not finite take their defaults.
HeardTable fill_table(const HeardTable& measured, const PlayerSettings& settings);

// The element at n / 2 of the values sorted by the total order of floats; NaN when empty.
float median(std::vector<float> values);
// The element at n / 4 of the sorted values (the note-start value); NaN when empty.
float lower_quartile(std::vector<float> values);

// One run's history of a voice: (cycle from the run's start, value) in cycle order.
using History = std::vector<std::pair<uint64_t, uint16_t>>;
// The first moment at or after `start` where the two histories' states differ (one has a state and
// the other not, or the values differ), as ms after `start`; none when they never do.
std::optional<float> first_divergence(const History& a, const History& b, uint64_t start);

// The delay in ms from a release to the gate closing in a gate history (cycle, control byte): the
// window opens at `window_open`, closes 58,968 cycles after `released`; the first entry inside
// whose gate bit is clear while the state before had it set. None when the gate does not close.
std::optional<float> release_delay(const History& gates, uint64_t window_open, uint64_t released);

// SipHash-1-3 with both keys zero over the bytes preceded by their length (64-bit little-endian).
uint64_t digest(const std::vector<uint8_t>& bytes);

}  // namespace takeheard
