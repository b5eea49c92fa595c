/*
 * Follows the envelopes of three voices by jumping from one rate counter match to the next instead
 * of ticking each cycle. levels_per_frame advances all three models to a write's cycle, applies
 * the write to its voice, then runs out the frame and samples the levels. The models keep their
 * counters between calls, so frames must come in playing order.
 */
#include "sidcore/render/analysis/envelope.h"

#include <algorithm>

namespace envelope {
namespace {

constexpr uint32_t kCounterTop = 32'767;

// A step needs the counter to meet the period, so a counter already past it must first run through
// the wrap: counter 100 with period 9 needs 9 - 100 + 32767 = 32676 cycles.
uint32_t cycles_to_step(uint32_t counter, uint32_t period) {
  return counter < period ? period - counter : period - counter + kCounterTop;
}

}  // namespace

uint32_t exp_period(uint8_t level) {
  if (level >= 94) return 1;
  if (level >= 55) return 2;
  if (level >= 27) return 4;
  if (level >= 15) return 8;
  if (level >= 7) return 16;
  return 30;
}

uint32_t decay_time(uint8_t from, uint8_t to) {
  uint32_t sum = 0;
  // Leaving level i costs exp_period(i) periods, so 95 down to 92 takes 1 + 1 + 2 = 4. The 32-bit
  // index lets the loop end when `from` is 255.
  for (uint32_t i = uint32_t{to} + 1; i <= from; ++i) sum += exp_period(uint8_t(i));
  return sum;
}

uint32_t EnvelopeModel::advance(uint64_t cycles) {
  uint32_t periods = 0;
  while (true) {
    const uint8_t rate = state == 0 ? attack : state == 1 ? decay : release;
    const uint32_t p = kRatePeriods[rate & 15];
    const uint32_t need = cycles_to_step(rate_counter, p);
    if (cycles < need) {
      rate_counter += uint32_t(cycles);
      return periods;
    }
    cycles -= need;
    rate_counter = 0;
    ++periods;
    // Only equality with sustain holds the level; one already below a raised sustain goes on
    // falling to 0.
    const bool holding = !running || (state == 1 && level == sustain);
    if (holding) {
      // Whole periods that cannot change the level are only counted.
      const uint64_t whole = cycles / p;
      periods += uint32_t(std::min<uint64_t>(whole, UINT32_MAX - periods));
      // The exponential counter turns on while the level is held, so a later release starts in
      // phase: counter 1, period 4 and 5 whole periods give 7 % 4 = 3.
      if (running && state == 1 && exp_period > 0)
        exp_counter = uint32_t((exp_counter + 1 + whole) % exp_period);
      cycles -= whole * p;
      rate_counter = uint32_t(cycles);
      return periods;
    }
    // Attack steps on every rate period; the exp_period it sets matters only to the decay or
    // release that follows.
    if (state == 0) {
      level = uint8_t(level + 1);  // 255 wraps to 0, as the chip's counter does
      if (level == 255) {
        state = 1;
        exp_period = 1;
        exp_counter = 0;
      } else if (level == 6) {
        exp_period = 30;
      } else if (level == 14) {
        exp_period = 16;
      } else if (level == 26) {
        exp_period = 8;
      } else if (level == 54) {
        exp_period = 4;
      } else if (level == 93) {
        exp_period = 2;
      } else if (level == 0) {
        exp_period = 1;
      }
      continue;
    }
    if (++exp_counter < exp_period) continue;
    exp_counter = 0;
    // The guard covers a release that starts at level 0, which would otherwise wrap to 255.
    // Reaching 0 clears `running`, and the level then stays put until the gate opens again.
    if (level > 0) --level;
    switch (level) {
      case 93: exp_period = 2; break;
      case 54: exp_period = 4; break;
      case 26: exp_period = 8; break;
      case 14: exp_period = 16; break;
      case 6: exp_period = 30; break;
      case 0: exp_period = 1; running = false; break;
      default: break;
    }
  }
}

void EnvelopeModel::write(uint8_t reg, uint8_t value) {
  switch (reg % 7) {
    case 4:
      // Only a change of the gate bit acts, so rewriting the control register with the gate still
      // set does not restart the attack.
      if (bool(value & 1) != gate) {
        gate = value & 1;
        state = gate ? 0 : 2;
        if (gate) running = true;
      }
      break;
    case 5:
      attack = value >> 4;
      decay = value & 15;
      break;
    case 6:
      sustain = uint8_t((value >> 4) * 17);
      release = value & 15;
      break;
    default: break;
  }
}

std::vector<std::array<uint8_t, 3>> levels_per_frame(std::span<const std::vector<FrameWrite>> frames,
                                                     std::array<EnvelopeModel, 3>& models) {
  std::vector<std::array<uint8_t, 3>> out;
  out.reserve(frames.size());
  for (const auto& writes : frames) {
    uint32_t c = 0;
    for (const FrameWrite& w : writes) {
      const uint32_t d = w.cycle > c ? w.cycle - c : 0;
      for (EnvelopeModel& m : models) m.advance(d);
      if (w.reg <= 20) models[w.reg / 7].write(w.reg, w.value);
      c = std::max(c, w.cycle);
    }
    const uint32_t rest = c < kFrameCycles ? kFrameCycles - c : 0;
    for (EnvelopeModel& m : models) m.advance(rest);
    out.push_back({models[0].level, models[1].level, models[2].level});
  }
  return out;
}

}  // namespace envelope
