/*
 * Derives the MIDI export's tick resolution from the song's settings and maps song positions to
 * MIDI ticks. resolve_settings() fixes the length of a whole note and asks sub_tick_factor() for
 * the finest resolution that fits. tick_time_table() turns player call numbers into seconds, which
 * BeatClock takes over; its midi_tick() finds the beat of a position and places it inside that
 * beat with time_at().
 */
#include "sidcore/export/midi_clock.h"

#include <algorithm>
#include <cmath>

namespace midifile {

// For W = 2,000 the division exceeds 32,767 until m is down to 65, which gives 32,500. The
// fallback of 4 makes the division W itself, at most 32,640 from resolve_settings().
uint32_t sub_tick_factor(uint32_t whole_note) {
  for (uint32_t m = 120; m >= 5; --m) {
    const uint64_t wm = uint64_t{whole_note} * m;
    if (wm % 4 == 0 && wm / 4 <= 32767) return m;
  }
  return 4;
}

MidiSettings resolve_settings(const Params& params, const MidiExport& midi) {
  MidiSettings s;
  const std::array<uint8_t, 2> sig = midi.time_sig.value_or(params.time_sig);
  s.numerator = sig[0];
  s.denominator = sig[1];
  // d & (d - 1) is zero for powers of two and for 0, hence the separate test: 6 & 5 is 4, so a
  // denominator of 6 becomes 4.
  if (s.denominator == 0 || (s.denominator & (s.denominator - 1)) != 0) s.denominator = 4;
  s.beat_ticks = midi.beat_ticks.value_or(params.beat_ticks);
  if (s.beat_ticks == 0) s.beat_ticks = 1;
  s.arps = midi.arps;
  s.whole_note = (uint32_t{s.denominator} * s.beat_ticks) & 0xFFFF;  // at most 128 x 255
  s.sub_tick = sub_tick_factor(s.whole_note);
  s.beat_midi_ticks = s.beat_ticks * s.sub_tick;
  // The factor makes this division exact. In 6/8 with 3 ticks a beat, W is 24 and m is 120: 360
  // MIDI ticks a beat, 720 a quarter note.
  s.division = s.whole_note * s.sub_tick / 4;
  return s;
}

uint32_t beats_in_stretch(uint32_t start, uint32_t end, uint32_t beat_ticks) {
  if (end <= start || beat_ticks == 0) return 0;
  const uint64_t span = uint64_t{end} - start;
  // 17 ticks at 4 a beat give (17 + 3) / 4 = 5 beats; the 64-bit sum cannot wrap.
  return static_cast<uint32_t>((span + beat_ticks - 1) / beat_ticks);
}

uint32_t calls_per_frame(const Params& params) {
  if (params.multispeed_mode == 1) return 1;
  return std::max<uint32_t>(1, params.multispeed);
}

uint32_t calls_in_tick(const std::vector<uint32_t>& calls, uint64_t t) {
  if (t + 1 >= calls.size()) return 1;
  const uint32_t a = calls[t], b = calls[t + 1];
  return b > a ? b - a : 1;
}

std::vector<double> tick_time_table(const std::vector<uint32_t>& calls, uint32_t cpf) {
  const double per_call = kFrameSeconds / std::max<uint32_t>(1, cpf);
  std::vector<double> out(calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) out[i] = calls[i] * per_call;
  return out;
}

morvane::Result<BeatClock> BeatClock::make(std::vector<double> tick_times, uint32_t start_tick,
                                           uint32_t beat_ticks, uint32_t sub_tick) {
  if (tick_times.size() < 2) return morvane::fail("The tick time table needs at least two ticks.");
  BeatClock c;
  c.tick_times = std::move(tick_times);
  c.start_tick = start_tick;
  // midi_tick() divides by beat_ticks, so 0 is raised to 1.
  c.beat_ticks = std::max<uint32_t>(1, beat_ticks);
  c.sub_tick = std::max<uint32_t>(1, sub_tick);
  return c;
}

double BeatClock::time_at(double x) const {
  const std::size_t n = tick_times.size();
  if (n < 2) return 0.0;
  if (std::isnan(x)) x = 0.0;
  const double fx = std::floor(std::max(x, 0.0));
  const double last = static_cast<double>(n - 2);
  // Stopping at n - 2 keeps i + 1 inside the table, and positions past it get its last time. With
  // times 0, 0.1 and 0.3, x = 1.5 gives 0.2 and x = 9 gives 0.3.
  const std::size_t i = static_cast<std::size_t>(std::min(fx, last));
  const double r = std::min(1.0, std::max(0.0, x - static_cast<double>(i)));
  return tick_times[i] + (tick_times[i + 1] - tick_times[i]) * r;
}

std::pair<double, double> BeatClock::beat_times(uint64_t beat) const {
  const double x0 = static_cast<double>(beat) * beat_ticks + start_tick;
  return {time_at(x0), time_at(x0 + beat_ticks)};
}

uint32_t BeatClock::midi_tick(double x) const {
  if (std::isnan(x)) return 0;
  const double f = (x - start_tick) / beat_ticks;
  // Beats past what a 32-bit tick can hold all land on its top; limit before converting.
  const double b = std::min(std::max(std::floor(f), 0.0), 4294967295.0);
  const auto [t0, t1] = beat_times(static_cast<uint64_t>(b));
  double g;
  // With times 0, 0.1 and 0.3, start 0, two ticks a beat and m = 120, x = 1 is a third of the beat
  // in time and yields 80, not 120. A beat with no duration, such as one past the table, uses the
  // share of ticks instead.
  if (t0 < t1)
    g = std::min(1.0, std::max(0.0, (time_at(x) - t0) / (t1 - t0)));
  else
    g = f - b;
  const double v = std::round(static_cast<double>(beat_ticks) * sub_tick * (b + g));
  // Both limits come before the cast, since converting an out-of-range double is undefined; the
  // negated test also sends NaN to 0.
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(v);
}

}  // namespace midifile
