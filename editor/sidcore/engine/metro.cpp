/*
 * Turns the beats among a frame's step marks into queued clicks and sounds them one output sample
 * at a time. schedule_beats fixes each click's start, pitch and amplitude as it queues it, so
 * later changes of note or level leave waiting clicks alone. render_click loads the head of that
 * queue into the voice fields, which carry the sine from call to call.
 */
#include "sidcore/engine/metro.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

void set_click(uint8_t note, uint8_t level) noexcept {
  METRO.click_note = std::clamp<uint8_t>(note, 1, 95);
  METRO.click_level = std::min<uint8_t>(level, 100);
}

float click_frequency(bool accent) noexcept {
  // Note 58 gives 440 Hz and 12 notes double it, so note 70 gives 880 Hz.
  const double f = 440.0 * std::pow(2.0, (double(METRO.click_note.load()) - 58.0) / 12.0);
  return static_cast<float>(accent ? 2 * f : f);
}

float click_amplitude() noexcept { return static_cast<float>(METRO.click_level.load() / 100.0 * 0.6); }

void Metronome::schedule_beats(std::span<const std::pair<uint8_t, uint32_t>> marks,
                               uint64_t frame_sample, double samples_per_frame, uint8_t calls,
                               bool beats_on) noexcept {
  const uint32_t count_in_end = METRO.count_in_end.load();
  if (!beats_on && count_in_end == 0) {
    uint8_t kept = 0;
    // Clicks with beat_tick 0x7FFFFFFF stay queued; kept is at most i, so moving them down in
    // place preserves their order.
    for (uint8_t i = 0; i < count; ++i)
      if (queue[i].beat_tick == 0x7FFFFFFF) queue[kept++] = queue[i];
    count = kept;
    return;
  }
  calls = std::max<uint8_t>(calls, 1);
  const uint32_t tpb = std::max<uint8_t>(lib::PUBLISHED.click_beat_ticks.load(), 1);
  const uint32_t bpb = std::max<uint8_t>(lib::PUBLISHED.click_bar_beats.load(), 1);
  const uint64_t delay = uint64_t{metro::click_delay()} * rate / 1'000'000;
  for (const auto& [k, t] : marks) {
    if (!beats_on && t >= count_in_end) continue;
    if (t % tpb != 0) continue;
    // With tpb 4 and bpb 4, tick 16 is beat 4 and accented, tick 20 is beat 5 and plain.
    const bool accent = (t / tpb) % bpb == 0;
    if (count == queue.size()) continue;
    Click c;
    c.start = frame_sample + delay + static_cast<uint64_t>(k * samples_per_frame / calls);
    c.beat_tick = t;
    c.frequency = click_frequency(accent);
    c.accent = accent;
    c.amplitude = click_amplitude();
    queue[count++] = c;
  }
}

}  // namespace engine

namespace metro {

float render_click(engine::Metronome& m, uint64_t n) noexcept {
  const double r = std::max<uint32_t>(m.rate, 1);
  // A due click cuts off one still sounding; one behind the head waits even if its start has
  // passed.
  if (m.count > 0 && m.queue[0].start <= n) {
    const engine::Click c = m.queue[0];
    std::move(m.queue.begin() + 1, m.queue.begin() + m.count, m.queue.begin());
    --m.count;
    m.step = static_cast<float>(2 * std::numbers::pi * c.frequency / r);
    m.phase = 0;
    m.amplitude = c.amplitude;
    m.envelope = 1.0f;
    m.decay = static_cast<float>(std::exp(-1.0 / (0.012 * r)));
    // Adding 1 keeps the rise's divisor above zero at low rates.
    m.attack = static_cast<uint32_t>(0.001 * r) + 1;
    m.length = static_cast<uint32_t>(0.08 * r);
    m.index = 0;
    m.active = true;
  }
  if (!m.active || m.index >= m.length) return 0;
  const float rise = std::min(float(m.index) / float(m.attack), 1.0f);
  const float value = std::sin(m.phase) * m.amplitude * m.envelope * rise;
  m.envelope *= m.decay;
  m.phase = std::fmod(m.phase + m.step, static_cast<float>(2 * std::numbers::pi));
  ++m.index;
  return value;
}

}  // namespace metro
