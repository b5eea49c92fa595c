/*
 * Turns ticks and seconds into the position box's texts, and typed text back into ticks. Bars,
 * beats and steps count from 1 on screen and ticks from 0, so the formatter adds the 1 that
 * parse_bars_text takes off again. Timing values used as divisors or factors are raised to at
 * least 1, and input that can't be shown or read gives a dashed text or none.
 */
#include "places.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace toolbar {

namespace {

// Pads but never cuts, so a number wider than its field pushes the text out instead of losing
// digits.
std::string right(uint64_t n, std::size_t width) {
  std::string s = std::to_string(n);
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

std::size_t digits(uint64_t n) { return std::to_string(n).size(); }

// An unsigned decimal of at most 32 bits with an optional leading "+".
std::optional<uint32_t> read_number(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + uint64_t(c - '0');
    // Checked after each digit, so v stays below 2^32 before the next multiplication and the
    // 64-bit sum can't wrap however long the text is.
    if (v > UINT32_MAX) return std::nullopt;
  }
  return uint32_t(v);
}

std::string two(uint64_t n) {
  char b[24];
  std::snprintf(b, sizeof b, "%02llu", static_cast<unsigned long long>(n));
  return b;
}

}  // namespace

std::string format_bar_beat_step(uint32_t tick, uint32_t bar_length, uint32_t tpb, std::size_t bw,
                                 std::size_t beat_w, std::size_t sw) {
  bar_length = std::max<uint32_t>(bar_length, 1);
  tpb = std::max<uint32_t>(tpb, 1);
  const uint64_t bar = uint64_t(tick / bar_length) + 1;
  const uint64_t beat = uint64_t((tick % bar_length) / tpb) + 1;
  const uint64_t step = uint64_t(tick % tpb) + 1;
  return right(bar, bw) + "." + right(beat, beat_w) + "." + right(step, sw);
}

FieldWidths field_widths(uint32_t latest_tick, const SongTiming& t) {
  // With 16 ticks a bar, tick 1600 lies in bar 101 and needs three digits.
  return {digits(uint64_t(latest_tick / std::max<uint32_t>(t.bar(), 1)) + 1), digits(t.beats_per_bar),
          digits(t.ticks_per_beat)};
}

std::string clock_text(std::optional<double> seconds) {
  if (!seconds || !std::isfinite(*seconds) || *seconds < 0) return "--:--";
  const uint64_t whole = uint64_t(*seconds);
  return two(whole / 60) + ":" + two(whole % 60);
}

std::string frame_clock_text(std::optional<double> seconds) {
  if (!seconds || !std::isfinite(*seconds) || *seconds < 0) return "--:--:--";
  const uint64_t whole = uint64_t(*seconds);
  const double frac = *seconds - double(whole);
  // 61.5 seconds gives 0.5 * 50.12 = 25.06, so "01:01:25". The cap matters at the very end of a
  // second, where 0.999 would give frame 50.
  const uint64_t frames = std::min<uint64_t>(uint64_t(frac * 50.12457321485099), 49);
  return two(whole / 60) + ":" + two(whole % 60) + ":" + two(frames);
}

// Lengths too few to contradict a period pass it: an empty list gives 1 and two unequal lengths
// give 2.
std::size_t swing_period(std::span<const uint32_t> l) {
  auto repeats = [&](std::size_t p) {
    for (std::size_t i = p; i < l.size(); ++i)
      if (l[i] != l[i - p]) return false;
    return true;
  };
  for (std::size_t p = 1; p <= 3; ++p)
    if (repeats(p)) return p;
  return 4;
}

std::optional<double> bpm_of(std::span<const uint32_t> l, const SongTiming& t) {
  if (l.empty()) return std::nullopt;
  // Averages one swing cycle so that a partly included one doesn't skew the tempo: {7, 5, 7} has
  // period 2 and a mean of 6, not 6.33. The cap by size keeps the sum inside the list.
  const std::size_t n = std::min(swing_period(l), l.size());
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += l[i];
  const double mean = sum / double(n);
  if (mean <= 0) return std::nullopt;
  // Scales a tick to a quarter note whatever the beat is: with 6 frames a tick, 4 ticks a beat and
  // beat note 4 this is 24, or about 125.3 BPM with one call a frame. Beat note 8 doubles it to
  // 48.
  const double per_quarter = mean * double(std::max<uint32_t>(t.ticks_per_beat, 1)) *
                             double(std::max<uint32_t>(t.beat_note, 1)) / 4.0;
  // The constant is the frame rate of frame_clock_text times 60, the frames in a minute.
  return double(std::max<uint32_t>(t.calls_per_frame, 1)) * 3007.4743928910593 / per_quarter;
}

std::string bpm_text(std::optional<double> bpm) {
  if (!bpm || !std::isfinite(*bpm)) return "  --- BPM";
  char b[32];
  std::snprintf(b, sizeof b, "%5.1f BPM", *bpm);
  return b;
}

std::optional<uint32_t> parse_tick_text(std::string_view text) { return read_number(text); }

std::optional<uint32_t> parse_bars_text(std::string_view text, const SongTiming& t) {
  std::vector<uint32_t> nums;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    while (j < text.size() && text[j] != '.' && text[j] != ':' && text[j] != ',' && text[j] != ' ') ++j;
    if (j > i) {
      const auto n = read_number(text.substr(i, j - i));
      if (!n) return std::nullopt;
      nums.push_back(*n);
    }
    // Steps over the separator, so runs of them and trailing ones yield no number.
    i = j + 1;
  }
  if (nums.empty() || nums.size() > 3) return std::nullopt;
  nums.resize(3, 1);
  const uint64_t tpb = std::max<uint32_t>(t.ticks_per_beat, 1), bpb = std::max<uint32_t>(t.beats_per_bar, 1);
  const uint64_t bar = std::max<uint32_t>(nums[0], 1);
  const uint64_t beat = std::clamp<uint64_t>(nums[1], 1, bpb);
  const uint64_t step = std::clamp<uint64_t>(nums[2], 1, tpb);
  // In 4/4 with 4 ticks a beat, "3.2" is read as 3.2.1 and gives 2 * 16 + 4 + 0 = 36, while "1.9"
  // has its beat held to 4 and gives 12.
  const uint64_t tick = (bar - 1) * bpb * tpb + (beat - 1) * tpb + (step - 1);
  if (tick > UINT32_MAX) return std::nullopt;
  return uint32_t(tick);
}

}  // namespace toolbar
