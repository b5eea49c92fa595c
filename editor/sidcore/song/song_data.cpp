/*
 * Answers small questions about names, tables, ramps, chords, tempo words and rings from the
 * arguments alone; no state is kept between calls. natural_cmp walks two names in step, taking
 * numbers through digit_run and letters through next_char and lower_form. The renumbering
 * functions look up removed entries by binary search, so they need ascending lists, which is how
 * unmarked_indexes and unused_speeds build theirs. nearest_ramp_step tests its candidates with
 * quantize, and tempo_bpm averages the ticks that groove_ticks unpacks.
 */
#include "sidcore/song/song_data.h"

#include <algorithm>
#include <cmath>

namespace song {
namespace {

// Decodes one UTF-8 character at pos (a broken byte reads as itself) and moves pos past it.
char32_t next_char(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<uint8_t>(s[pos]);
  const std::size_t extra = b0 >= 0xF8 ? 0 : b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : 0;
  // A stray continuation byte, or a sequence cut off by the end of the text, advances by one byte,
  // so the caller's loop still ends.
  if (extra == 0 || pos + extra >= s.size()) {
    ++pos;
    return b0;
  }
  // Keeps the payload bits of the lead byte: five, four or three for one, two or three further
  // bytes. C3 89 gives 3, then 3 << 6 | 9 = 0xC9.
  char32_t c = b0 & (0x3F >> extra);
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto b = static_cast<uint8_t>(s[pos + k]);
    if ((b & 0xC0) != 0x80) {
      // Only the lead byte is consumed, so the byte that broke the sequence is read afresh as a
      // possible lead byte.
      ++pos;
      return b0;
    }
    c = (c << 6) | (b & 0x3F);
  }
  pos += extra + 1;
  return c;
}

// The full lower-case form of one character, for the scripts names are written in: Latin,
// Greek and Cyrillic (U+0130 lower-cases to two characters).
std::u32string lower_form(char32_t c) {
  if (c >= U'A' && c <= U'Z') return {c + 32};
  if (c < 0x80) return {c};
  // Has to come before the even-number rule for 0x100 to 0x137, which would turn 0x130 into 0x131.
  if (c == 0x130) return {U'i', 0x307};
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return {c + 32};
  if (c >= 0x100 && c <= 0x137 && c % 2 == 0) return {c + 1};
  // In this block the capitals sit on odd numbers, so the parity test is the reverse of the one
  // above.
  if (c >= 0x139 && c <= 0x148 && c % 2 == 1) return {c + 1};
  if (c >= 0x14A && c <= 0x177 && c % 2 == 0) return {c + 1};
  if (c == 0x178) return {0xFF};
  if (c >= 0x179 && c <= 0x17E && c % 2 == 1) return {c + 1};
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return {c + 32};
  if (c == 0x386) return {0x3AC};
  if (c >= 0x388 && c <= 0x38A) return {c + 37};
  if (c == 0x38C) return {0x3CC};
  if (c == 0x38E || c == 0x38F) return {c + 63};
  if (c >= 0x400 && c <= 0x40F) return {c + 80};
  if (c >= 0x410 && c <= 0x42F) return {c + 32};
  if (c >= 0x460 && c <= 0x4FF && c % 2 == 0 && !(c >= 0x482 && c <= 0x489) && c != 0x4C0)
    return {c + 1};
  return {c};
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string_view digit_run(std::string_view text, std::size_t& pos) {
  std::size_t end = pos;
  while (end < text.size() && is_digit(text[end])) ++end;
  std::size_t first = pos;
  while (first < end && text[first] == '0') ++first;
  pos = end;
  // A run of zeros alone gives an empty view, so "0" and "000" compare equal and sort before every
  // other number. The view points into text and lives no longer than it does.
  return text.substr(first, end - first);
}

// Equal means equal in order, not identical: "Track 02" and "track 2" compare equal. A digit
// facing a non-digit is compared as a plain character.
std::strong_ordering natural_cmp(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  for (;;) {
    if (j >= b.size()) return i >= a.size() ? std::strong_ordering::equal : std::strong_ordering::greater;
    if (i >= a.size()) return std::strong_ordering::less;
    if (is_digit(a[i]) && is_digit(b[j])) {
      const std::string_view ra = digit_run(a, i), rb = digit_run(b, j);
      // Without leading zeros the longer run is the larger number, so "a2" sorts before "a10", and
      // runs too long for any integer type still compare correctly.
      if (ra.size() != rb.size()) return ra.size() <=> rb.size();
      if (const int c = ra.compare(rb); c != 0) return c <=> 0;
      continue;
    }
    const std::u32string la = lower_form(next_char(a, i)), lb = lower_form(next_char(b, j));
    if (const auto c = la <=> lb; c != 0) return c;
  }
}

std::vector<uint64_t> unmarked_indexes(std::span<const uint8_t> marks, std::size_t first,
                                       std::size_t last) {
  std::vector<uint64_t> out;
  for (std::size_t i = first; i < last && i < marks.size(); ++i)
    if (marks[i] == 0) out.push_back(i);
  return out;
}

// With removed = {1, 3} and count 5 the map is 0, none, 1, none, 2. The survivors must fit N,
// since the counter wraps past its maximum.
template <class N>
std::vector<std::optional<N>> renumber_map(std::span<const uint64_t> removed, std::size_t count) {
  std::vector<std::optional<N>> map(count);
  N next = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (std::binary_search(removed.begin(), removed.end(), uint64_t{i})) continue;
    map[i] = next;
    next = static_cast<N>(next + 1);
  }
  return map;
}
// The template body is visible only in this source file, so the two forms that the header declares
// extern are instantiated here.
template std::vector<std::optional<uint8_t>> renumber_map<uint8_t>(std::span<const uint64_t>,
                                                                   std::size_t);
template std::vector<std::optional<uint16_t>> renumber_map<uint16_t>(std::span<const uint64_t>,
                                                                     std::size_t);

std::vector<uint32_t> speed_renumbering(std::span<const uint64_t> removed, std::size_t n) {
  std::vector<uint32_t> map(n + 1, 0);
  uint32_t count = 0;
  // Speed numbers start at 1 while removed holds 0-based positions, hence i - 1. Removing position
  // 1 of three speeds gives 0, 1, 0, 2.
  for (std::size_t i = 1; i <= n; ++i)
    if (!std::binary_search(removed.begin(), removed.end(), uint64_t{i - 1})) map[i] = ++count;
  return map;
}

std::vector<uint64_t> unused_speeds(std::span<const SpeedUse> uses) {
  std::vector<uint64_t> out;
  for (std::size_t i = 0; i < uses.size(); ++i)
    if (uses[i].first == 0 && uses[i].second == 0) out.push_back(i);
  return out;
}

// Tick and source play no part in the match, so list order alone decides which record wins. The
// survivors keep their order in the list.
std::vector<std::array<uint8_t, 4>> last_command_per_kind(std::span<const CommandInForce> list) {
  std::vector<std::array<uint8_t, 4>> out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& e = list[i];
    const bool later = std::any_of(list.begin() + static_cast<std::ptrdiff_t>(i) + 1, list.end(),
                                   [&](const CommandInForce& o) {
                                     return o.voice == e.voice && o.kind == e.kind;
                                   });
    if (!later) out.push_back({e.voice, e.kind, e.p1, e.p2});
  }
  return out;
}

std::vector<uint32_t> split_ramp_frames(uint32_t frames, uint32_t pieces) {
  if (pieces == 0) pieces = 1;
  std::vector<uint32_t> out;
  out.reserve(pieces);
  const uint64_t v = frames;
  // Each piece is the difference of two rounded-down running totals, so the sum is exactly frames:
  // 10 in 3 pieces gives 3, 3, 4. The products need 64 bits. More pieces than frames leaves some
  // pieces at 0.
  for (uint64_t k = 0; k < pieces; ++k)
    out.push_back(static_cast<uint32_t>((k + 1) * v / pieces - k * v / pieces));
  return out;
}

std::vector<uint8_t> pad_cells(std::span<const uint8_t> bytes, std::size_t n) {
  std::vector<uint8_t> out(n, 0);
  std::copy_n(bytes.begin(), std::min(n, bytes.size()), out.begin());
  return out;
}

std::vector<PatternPoint> points_before(std::span<const PatternPoint> points, double limit) {
  std::vector<PatternPoint> out;
  for (const auto& p : points) {
    // The negated test is also true for NaN, which a plain >= would let through. Copying ends at
    // the first such point, even if later ones lie below limit.
    if (!(p.pos < limit)) break;
    out.push_back(p);
  }
  return out;
}

std::vector<uint8_t> chord_inversion(std::span<const uint8_t> iv, std::size_t d) {
  const std::size_t c = iv.size();
  std::vector<uint8_t> out;
  if (c == 0 || d >= c) return out;
  // Intervals that wrap past the top go up an octave, and all are then measured from the new root:
  // {0, 4, 7} with d = 1 gives {0, 3, 8}.
  for (std::size_t k = d; k < d + c; ++k)
    out.push_back(static_cast<uint8_t>(iv[k % c] + (k >= c ? 12 : 0) - iv[d]));
  return out;
}

std::vector<uint8_t> offsets_to_lane_data(std::span<const int> offsets, std::size_t lead) {
  std::vector<uint8_t> out(lead, 0);
  for (const int o : offsets) out.push_back(static_cast<uint8_t>(std::clamp(o, -64, 63)));
  return out;
}

std::vector<std::pair<std::size_t, uint8_t>> rows_for_marks(std::span<const RowMark> marks,
                                                            std::span<const RowStart> rows,
                                                            std::size_t row_count) {
  std::vector<std::pair<std::size_t, uint8_t>> out;
  for (const auto& m : marks) {
    // row_count stands for "no ramp at or after this mark". Rows are tried in list order, and
    // several marks may land on the same row.
    std::size_t at = row_count;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].kind == 1 && rows[i].frame >= m.frame) {
        at = i;
        break;
      }
    out.emplace_back(at, m.byte);
  }
  return out;
}

std::vector<uint8_t> regather_row_bytes(std::span<const uint8_t> old,
                                        std::span<const std::size_t> source) {
  std::vector<uint8_t> out;
  out.reserve(source.size());
  for (const std::size_t s : source) out.push_back(s < old.size() ? old[s] : 0);
  return out;
}

// For a signed range max is ignored. The inner max keeps the upper bound from falling below 0, as
// std::clamp needs ordered bounds. Clearing bits rounds down, also below zero: with shift 4, -5
// becomes -16.
int64_t quantize(int64_t v, const ValueRange& range) {
  v = range.is_signed ? std::clamp<int64_t>(v, -32768, 32767)
                      : std::clamp<int64_t>(v, 0, std::max<int64_t>(range.max, 0));
  const int64_t mask = (int64_t{1} << (range.shift & 15)) - 1;
  return v & ~mask;
}

// Works backwards from end: v is the start from which frames steps of d land exactly on end. A
// start that quantize would change is rejected. With end 1000, 10 frames, target 500, guess 50,
// shift 4 and wide limits, the result is (480, 52). None is returned if no candidate passes.
std::optional<std::pair<int64_t, int64_t>> nearest_ramp_step(int64_t end, int64_t frames,
                                                            int64_t target, int64_t guess,
                                                            int64_t lo, int64_t hi,
                                                            int64_t limit,
                                                            const ValueRange& range) {
  std::optional<std::pair<int64_t, int64_t>> best;
  const int64_t cap = std::min<int64_t>(limit, 32767);
  for (int64_t d = guess - 16; d <= guess + 16; ++d) {
    const int64_t v = end - d * frames;
    if (v < lo || v > hi || (d < 0 ? -d : d) > cap || quantize(v, range) != v) continue;
    const auto dist = [&](int64_t x) { return x < target ? target - x : x - target; };
    // The strict comparison keeps the lower step when two starts are equally near.
    if (!best || dist(v) < dist(best->first)) best = std::pair{v, d};
  }
  return best;
}

std::vector<uint8_t> lane_command_kinds(unsigned lane) {
  // Kind 7 is the only one in both lists. Any lane number other than 3 gets the voice list.
  if (lane == 3) return {1, 2, 3, 5, 7};
  return {4, 6, 7, 9, 10, 11, 12, 14, 16};
}

std::vector<uint32_t> groove_ticks(uint32_t word) {
  const uint32_t swing = word & 0xFFFF;
  const uint32_t speed = (word >> 16) & 0xFF;
  // A swing word below $1000 is no swing: the one tick lasts the tempo alone, as the player
  // plays it; a cycle of one adds its low three bits.
  const uint32_t n = std::min<uint32_t>(swing >> 12, 4);
  if (n == 0) return {speed};
  std::vector<uint32_t> out;
  // Each tick adds its own three-bit field, lowest first; four fields fill the 12 bits below the
  // count. Word 0x0106200B has speed 6 and two ticks, 6 + 3 and 6 + 1, so {9, 7}.
  for (uint32_t k = 0; k < n; ++k) out.push_back(speed + ((swing >> (3 * k)) & 7));
  return out;
}

double tempo_bpm(uint32_t word, double ticks_per_beat) {
  const auto ticks = groove_ticks(word);
  double sum = 0;
  for (const uint32_t t : ticks) sum += t;
  // groove_ticks returns at least one entry, so the size is never 0. For 0x0106200B the mean is 8,
  // and 4 ticks a beat give about 93.98.
  const double mean = sum / static_cast<double>(ticks.size());
  const double calls = static_cast<double>((word >> 24) & 0xFF);
  return calls * kFramesPerMinute / (ticks_per_beat * mean);
}

}  // namespace song

namespace lib {

std::vector<uint64_t> count_in_clicks(uint32_t clicks, uint32_t first, uint32_t stride,
                                      uint32_t offset, std::span<const uint32_t> positions,
                                      uint32_t calls_per_frame, uint32_t beat_len,
                                      uint32_t beats_per_bar) {
  std::vector<uint64_t> out;
  // positions[0] is read below as the origin, so an empty list has to leave here. The three
  // divisors are then raised to at least 1.
  if (positions.empty()) return out;
  calls_per_frame = std::max<uint32_t>(calls_per_frame, 1);
  beat_len = std::max<uint32_t>(beat_len, 1);
  beats_per_bar = std::max<uint32_t>(beats_per_bar, 1);
  for (uint32_t k = 0; k < clicks; ++k) {
    const uint32_t i = first + k * stride;
    if (i >= positions.size()) break;
    const uint32_t f = offset + positions[i] - positions[0];
    // The flag covers every index within a bar's first beat. With beat_len 4, beats_per_bar 4 and
    // stride 4 from 0, indexes 0 and 16 carry it.
    const uint64_t bar = (i / beat_len) % beats_per_bar == 0 ? 1 : 0;
    // Call 10 at 4 calls a frame is packed as frame 2 with remainder 2.
    out.push_back(uint64_t{f / calls_per_frame} | (uint64_t{f % calls_per_frame & 0xFF} << 32) |
                  (bar << 40));
  }
  return out;
}

std::vector<TimingEntry> newest_ring_entries(std::span<const TimingEntry, 128> slots,
                                             uint64_t count, std::size_t n) {
  std::vector<TimingEntry> out;
  const uint64_t take = std::min<uint64_t>(std::min<uint64_t>(n, 128), count);
  // count is the running total, not a slot number; take never exceeds it, so count - k cannot go
  // below 0. With count 130 the newest three sit in slots 1, 0 and 127.
  for (uint64_t k = 1; k <= take; ++k) out.push_back(slots[(count - k) % 128]);
  return out;
}

}  // namespace lib
