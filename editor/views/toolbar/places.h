// The position box's texts and its typed places: a tick as bar, beat and step, the clock and
// frame texts, the tempo at the playhead from the ticks' lengths, and the readers of a typed
// tick or bar.beat.step. Pure functions; UI thread or any.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace toolbar {

// The song's timing as the box reads it (each at least 1).
struct SongTiming {
  uint32_t ticks_per_beat = 4;
  uint32_t beats_per_bar = 4;
  uint32_t beat_note = 4;       // the time signature's lower number
  uint32_t calls_per_frame = 1;
  uint32_t bar() const { return ticks_per_beat * beats_per_bar; }
};

// bar = tick / bar + 1, beat = (tick mod bar) / ticks per beat + 1, step = tick mod ticks per
// beat + 1, each right-aligned with spaces to its width, joined by ".".
std::string format_bar_beat_step(uint32_t tick, uint32_t bar_length, uint32_t ticks_per_beat,
                                 std::size_t bar_width, std::size_t beat_width, std::size_t step_width);

// The field widths: the digit counts of the highest bar the box can show (the latest of the
// song's end, the locator end and the record range's end, over the bar length, plus 1), of the
// beats per bar and of the ticks per beat.
struct FieldWidths {
  std::size_t bar = 1, beat = 1, step = 1;
};
FieldWidths field_widths(uint32_t latest_tick, const SongTiming& t);

// "mm:ss" of whole seconds; "--:--" without a time.
std::string clock_text(std::optional<double> seconds);
// "mm:ss:ff", the frames at 50.12457321485099 a second, rounded down, at most 49; "--:--:--".
std::string frame_clock_text(std::optional<double> seconds);

// The swing period of tick lengths: 1 all equal, 2 or 3 when each equals the one that many
// before, else 4.
std::size_t swing_period(std::span<const uint32_t> lengths);
// Quarter notes a minute from the ticks' lengths in frames; none without lengths or a zero mean.
std::optional<double> bpm_of(std::span<const uint32_t> lengths, const SongTiming& t);
// The tempo with one decimal, right-aligned in five columns, then " BPM"; "  --- BPM" without.
std::string bpm_text(std::optional<double> bpm);

// A typed Tick place: an unsigned decimal, an optional leading "+", at most 32 bits.
std::optional<uint32_t> parse_tick_text(std::string_view text);
// A typed bar.beat.step: split at ".", ":", "," and spaces (empty pieces skipped), one to three
// numbers, the missing ones 1; bar 0 counts as 1, beat and step kept within the bar; none for
// another count of numbers, a malformed one or a tick past 32 bits.
std::optional<uint32_t> parse_bars_text(std::string_view text, const SongTiming& t);

}  // namespace toolbar
