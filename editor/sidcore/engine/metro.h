// The metronome: clicks on the song's beats, an octave up on the first beat of a bar, a sine
// with a 1 ms rise, a 12 ms decay and 80 ms length, delayed by the click delay.
//
// Thread contract: the settings are atomics written by the views (any thread); the queue and
// voice belong to the audio callback's state (audio thread).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <utility>

#include "sidcore/publish/publish.h"

namespace engine {

// The metronome's switch and click, the click delay and the tick the count-in's own bars end
// at. One owned struct; reset() back to the defaults (off, note 58, level 50, no delay).
struct MetroSettings {
  ResetAtomic<uint8_t> metro_on{0};
  ResetAtomic<uint8_t> click_note{58};
  ResetAtomic<uint8_t> click_level{50};
  ResetAtomic<uint32_t> click_delay_us{0};
  ResetAtomic<uint32_t> count_in_end{0};
  void reset() noexcept {
    for (auto* a : {&metro_on, &click_note, &click_level}) a->reset();
    click_delay_us.reset();
    count_in_end.reset();
  }
};
inline constinit MetroSettings METRO;

// Any thread: note 1 to 95 (0 becomes 1, above 95 becomes 95), level at most 100.
void set_click(uint8_t note, uint8_t level) noexcept;
// Any thread: the click's frequency in Hz and its amplitude.
float click_frequency(bool accent) noexcept;
float click_amplitude() noexcept;

struct Click {
  uint64_t start = 0;
  uint32_t beat_tick = 0;
  float frequency = 0;
  bool accent = false;
  float amplitude = 0;
};

struct Metronome {
  std::array<Click, 8> queue{};
  uint8_t count = 0;
  uint32_t rate = 48'000;
  // The sounding click.
  bool active = false;
  float step = 0, phase = 0, amplitude = 0, envelope = 0, decay = 0;
  uint32_t attack = 0, index = 0, length = 0;

  // Audio thread: queues the beats among a played frame's step marks (call index, tick).
  void schedule_beats(std::span<const std::pair<uint8_t, uint32_t>> marks, uint64_t frame_sample,
                      double samples_per_frame, uint8_t calls, bool beats_on) noexcept;
  // Audio thread: queues one click while fewer than 8 wait; false when the queue is full.
  bool push(const Click& c) noexcept {
    if (count == queue.size()) return false;
    queue[count++] = c;
    return true;
  }
  // Audio thread: drops every queued click.
  void drop() noexcept { count = 0; }
};

}  // namespace engine

namespace metro {

// Any thread: the metronome's switch (any byte but 0 is on).
inline void set_on(uint8_t on) noexcept { engine::METRO.metro_on = on; }
inline bool is_on() noexcept { return engine::METRO.metro_on.load() != 0; }
// Any thread: the click's delay in microseconds after the beat it marks.
inline uint32_t click_delay() noexcept { return engine::METRO.click_delay_us.load(); }
// Audio thread, once per output sample: the value of the clicks' sound at output sample n
// (0 when silent), starting the next queued click once its sample is reached.
float render_click(engine::Metronome& clicks, uint64_t n) noexcept;

}  // namespace metro
