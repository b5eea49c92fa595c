// Song-data helpers that need no song: name order, renumbering maps, ramp splits, chord bytes,
// tempo words and small list builders shared by the song model, the writers and the engine.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace song {

// Natural order of names: digit runs compare by value (leading zeros ignored), other
// characters by their full lower-case forms.
std::strong_ordering natural_cmp(std::string_view a, std::string_view b);

// The run of ASCII digits at pos without its leading zeros; pos moves past the whole run.
std::string_view digit_run(std::string_view text, std::size_t& pos);

// Indexes first <= i < last whose mark is 0, ascending.
std::vector<uint64_t> unmarked_indexes(std::span<const uint8_t> marks, std::size_t first,
                                       std::size_t last);

// Per old index 0..count-1: none when removed (removed is ascending), else its new number.
template <class N>
std::vector<std::optional<N>> renumber_map(std::span<const uint64_t> removed, std::size_t count);
extern template std::vector<std::optional<uint8_t>> renumber_map<uint8_t>(
    std::span<const uint64_t>, std::size_t);
extern template std::vector<std::optional<uint16_t>> renumber_map<uint16_t>(
    std::span<const uint64_t>, std::size_t);

// Per speed number 0..n its number once the removed entries (0-based, ascending) are gone:
// 0 stays 0, kept entries count up from 1, removed ones give 0.
std::vector<uint32_t> speed_renumbering(std::span<const uint64_t> removed, std::size_t n);

// One entry's use counts: (glide uses, FX. uses).
using SpeedUse = std::pair<uint32_t, uint32_t>;
// 0-based positions of the entries nothing uses, ascending.
std::vector<uint64_t> unused_speeds(std::span<const SpeedUse> uses);

// One command in force before a tick, as gathered: tick, voice, source, kind, p1, p2.
struct CommandInForce {
  uint32_t tick = 0;
  uint8_t voice = 0;
  uint8_t source = 0;  // 0 global lane, 1 pattern cell, 2 voice lane
  uint8_t kind = 0;
  uint8_t p1 = 0;
  uint8_t p2 = 0;
};
// The records no later record matches in voice and kind, as (voice, kind, p1, p2).
std::vector<std::array<uint8_t, 4>> last_command_per_kind(std::span<const CommandInForce> list);

// Frame counts of a line of `frames` frames cut into `pieces` ramps (each at most 250 frames
// when pieces = ceil(frames / 250)); they add up to frames and differ by at most one.
std::vector<uint32_t> split_ramp_frames(uint32_t frames, uint32_t pieces);

// The first n bytes of the list, then zeros up to n.
std::vector<uint8_t> pad_cells(std::span<const uint8_t> bytes, std::size_t n);

// A point of a pattern's point list: position in steps and a value.
struct PatternPoint {
  double pos = 0.0;
  uint32_t value = 0;
};
// The leading points whose position is below limit (a NaN position stops the copy).
std::vector<PatternPoint> points_before(std::span<const PatternPoint> points, double limit);

// Inversion d of a chord template of ascending intervals (iv[0] = 0), in 8-bit arithmetic.
std::vector<uint8_t> chord_inversion(std::span<const uint8_t> intervals, std::size_t d);

// lead zero bytes, then each offset clamped to -64..63 as a two's-complement byte.
std::vector<uint8_t> offsets_to_lane_data(std::span<const int> offsets, std::size_t lead);

// A row entry of a rebuilt curve: kind (0 Set, 1 Ramp) and its first frame.
struct RowStart {
  uint8_t kind = 0;
  uint64_t frame = 0;
};
// A per-row mark: its frame and byte.
struct RowMark {
  uint64_t frame = 0;
  uint8_t byte = 0;
};
// Per mark: (first Ramp entry starting at or after the mark's frame, else row_count; its byte).
std::vector<std::pair<std::size_t, uint8_t>> rows_for_marks(std::span<const RowMark> marks,
                                                            std::span<const RowStart> rows,
                                                            std::size_t row_count);

// Entry i is old[source[i]]; every source index lies below old's length.
std::vector<uint8_t> regather_row_bytes(std::span<const uint8_t> old,
                                        std::span<const std::size_t> source);

// A curve's value range: maximum, the low bits cleared (0..15) and whether it is signed.
struct ValueRange {
  int64_t max = 0;
  uint8_t shift = 0;
  bool is_signed = false;
};
// Clamps to the range, then clears the low shift bits.
int64_t quantize(int64_t v, const ValueRange& range);
// The valid (start value, step) nearest the target among steps o-16..o+16.
std::optional<std::pair<int64_t, int64_t>> nearest_ramp_step(int64_t end, int64_t frames,
                                                            int64_t target, int64_t guess,
                                                            int64_t lo, int64_t hi,
                                                            int64_t limit,
                                                            const ValueRange& range);

// The command kinds an automation lane takes (0..2 a voice, 3 global), in code order.
std::vector<uint8_t> lane_command_kinds(unsigned lane);

// Frames of each tick of the swing cycle of a tempo word (1 to 4 entries).
std::vector<uint32_t> groove_ticks(uint32_t tempo_word);
// Beats a minute of a tempo word at the given ticks a beat.
double tempo_bpm(uint32_t tempo_word, double ticks_per_beat);
// Video frames a minute of the PAL chip clock.
inline constexpr double kFramesPerMinute = 3007.4743928910593;

}  // namespace song

namespace lib {

// One click of a count-in per entry: bits 0-31 the call divided by calls a frame, bits 32-39
// the remainder, bit 40 set when the click opens a bar.
std::vector<uint64_t> count_in_clicks(uint32_t clicks, uint32_t first, uint32_t stride,
                                      uint32_t offset, std::span<const uint32_t> positions,
                                      uint32_t calls_per_frame, uint32_t beat_len,
                                      uint32_t beats_per_bar);

// 128 slots of a time and a value with a running count; slot (count - k) mod 128 holds the
// k-th newest.
struct TimingEntry {
  uint64_t time = 0;
  uint32_t value = 0;
};
// The newest min(n, 128) entries of a timing ring, newest first.
std::vector<TimingEntry> newest_ring_entries(std::span<const TimingEntry, 128> slots,
                                             uint64_t count, std::size_t n);

}  // namespace lib
