/*
 * Moves an envelope on by stretches of cycles: advance() jumps from one match of the rate counter
 * to the next, and step() applies what a match does to the level. write() changes settings and
 * state but passes no time, so a caller must advance to a write's cycle before applying it.
 * levels_per_frame() does this for three voices frame by frame, and spread() for one voice,
 * repeated over several starting values of the rate counter.
 */
#include "sidcore/render/envelope.h"

#include <algorithm>

namespace envelope {
namespace {

constexpr uint32_t kCounterWrap = 32'767;

// The exponential period set on reaching a level (0 where the level sets none).
uint32_t period_on_reaching(uint8_t level) {
  // Between these levels the model keeps the period it last set, so it can differ from
  // exp_period(level): an attack from 0 sets 30 at level 6 and still has 30 at level 10, where
  // exp_period gives 16.
  switch (level) {
    case 93: return 2;
    case 54: return 4;
    case 26: return 8;
    case 14: return 16;
    case 6: return 30;
    case 0: return 1;
    default: return 0;
  }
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
  // A level costs the period for leaving it, so `from` counts and `to` does not: 94 down to 92
  // takes 1 + 2 = 3. The index is wider than the levels, since a uint8_t could not pass 255 to end
  // the loop.
  for (uint32_t i = uint32_t{to} + 1; i <= from; ++i) sum += exp_period(static_cast<uint8_t>(i));
  return sum;
}

uint32_t EnvelopeModel::period() const {
  const uint8_t rate = state == kAttack ? attack : state == kDecaySustain ? decay : release;
  return kRatePeriods[rate & 15];
}

uint32_t EnvelopeModel::cycles_to_step() const {
  // A counter at or past the period has to wrap first: period 9 with the counter at 1000 gives 9 -
  // 1000 + 32,767 = 31,776 cycles. The unsigned difference goes below 0 and the added wrap brings
  // it back.
  const uint32_t p = period();
  return rate_counter < p ? p - rate_counter : p - rate_counter + kCounterWrap;
}

void EnvelopeModel::step() {
  if (!running) return;
  if (state == kAttack) {
    level = static_cast<uint8_t>(level + 1);  // 255 wraps to 0, as the chip's counter does
    if (const uint32_t e = period_on_reaching(level)) exp_period = e;
    if (level == 255) {
      state = kDecaySustain;
      exp_period = 1;
    }
    return;
  }
  // Only decay and release are slowed by this counter; an attack returned above and left it
  // untouched.
  if (++exp_counter < exp_period) return;
  exp_counter = 0;
  // The match is exact, so a sustain raised above the present level does not stop the fall, which
  // then goes on to 0.
  if (state == kDecaySustain && level == sustain) return;
  // A gate on and off again before the first attack step gets here at level 0, where the decrement
  // would wrap to 255.
  if (level == 0) return;
  --level;
  if (const uint32_t e = period_on_reaching(level)) exp_period = e;
  if (level == 0) running = false;
}

uint64_t EnvelopeModel::advance(uint64_t n) {
  uint64_t periods = 0;
  for (;;) {
    const uint32_t to_step = cycles_to_step();
    if (n < to_step) break;
    n -= to_step;
    rate_counter = 0;
    step();
    ++periods;
    // Whole periods that cannot change the level are only counted.
    const bool frozen = !running;
    const bool holding = running && state == kDecaySustain && level == sustain;
    if (frozen || holding) {
      const uint32_t p = period();
      const uint64_t idle = n / p;
      // While the level holds, step() would only turn exp_counter, so the remainder replaces the
      // skipped steps: counter 1, period 4 and 10 idle periods give 11 % 4 = 3. A frozen envelope
      // leaves it as it is.
      if (holding && exp_period > 0) exp_counter = static_cast<uint32_t>((exp_counter + idle) % exp_period);
      periods += idle;
      n -= idle * p;
    }
  }
  rate_counter = static_cast<uint32_t>(rate_counter + n);
  if (rate_counter >= kCounterWrap) rate_counter -= kCounterWrap;  // the 15-bit counter wraps
  return periods;
}

bool EnvelopeModel::write(uint8_t offset, uint8_t value) {
  switch (offset) {
    case 5:
      attack = value >> 4;
      decay = value & 15;
      return false;
    case 6:
      sustain = static_cast<uint8_t>((value >> 4) * 17);
      release = value & 15;
      return false;
    case 4: {
      const bool g = value & 1;
      // Writing the same gate again must not restart the attack. A real change keeps the level and
      // both counters, so an attack climbs from wherever the level stands.
      if (g == gate) return false;
      gate = g;
      if (g) {
        state = kAttack;
        running = true;
      } else {
        state = kRelease;
      }
      return true;
    }
    default: return false;
  }
}

std::vector<std::array<uint8_t, 3>> frame_levels(std::span<const std::vector<Write>> frames) {
  std::array<EnvelopeModel, 3> models{};
  return levels_per_frame(frames, models);
}

std::vector<std::array<uint8_t, 3>> levels_per_frame(std::span<const std::vector<Write>> frames,
                                                     std::array<EnvelopeModel, 3>& models) {
  std::vector<std::array<uint8_t, 3>> out;
  out.reserve(frames.size());
  for (const std::vector<Write>& frame : frames) {
    uint32_t latest = 0;
    for (const Write& w : frame) {
      // A write dated before an earlier one is applied at the later cycle, as the models cannot go
      // back.
      const uint32_t d = w.cycle > latest ? w.cycle - latest : 0;
      for (EnvelopeModel& m : models) m.advance(d);
      latest = std::max(latest, w.cycle);
      // Register 18 is voice 18 / 7 = 2, offset 18 % 7 = 4; above 20 the index would leave the
      // three models.
      if (w.reg <= 20) models[w.reg / 7].write(w.reg % 7, w.value);
    }
    const uint32_t rest = latest < kFrameCycles ? kFrameCycles - latest : 0;
    for (EnvelopeModel& m : models) m.advance(rest);
    out.push_back({models[0].level, models[1].level, models[2].level});
  }
  return out;
}

Spread spread(std::span<const Write> writes, uint8_t voice, std::span<const uint32_t> sample_cycles,
              uint32_t phases, uint32_t start_cycle) {
  Spread out;
  out.lowest.assign(sample_cycles.size(), 255);
  out.highest.assign(sample_cycles.size(), 0);
  for (uint32_t i = 0; i < phases; ++i) {
    EnvelopeModel m;
    uint64_t now = 0;
    bool started = false;
    std::size_t change = 0;
    auto reach = [&](uint64_t cycle) {
      if (!started && cycle >= start_cycle) {
        m.advance(start_cycle - now);
        now = start_cycle;
        // Up to start_cycle all phases run alike; here phase i gets its own counter value, such as
        // 32,767 / 8 = 4,095 for phase 1 of 8.
        m.rate_counter = static_cast<uint32_t>((uint64_t{i} * kCounterWrap / phases) % kCounterWrap);
        started = true;
      }
      if (cycle > now) {
        m.advance(cycle - now);
        now = cycle;
      }
    };
    std::size_t w = 0, k = 0;
    while (w < writes.size() || k < sample_cycles.size()) {
      const bool take_write =
          w < writes.size() && (k >= sample_cycles.size() || writes[w].cycle <= sample_cycles[k]);
      if (take_write) {
        const Write& x = writes[w++];
        if (x.reg > 20 || x.reg / 7 != voice) continue;
        reach(x.cycle);
        if (!m.write(x.reg % 7, x.value)) continue;
        const uint32_t delay = m.cycles_to_step();
        // Gate changes depend on the writes and not on the phase, so the n-th change is the same
        // event in each run: the first run adds it and later ones widen its delays.
        if (change < out.events.size()) {
          GateEvent& e = out.events[change];
          e.shortest = std::min(e.shortest, delay);
          e.longest = std::max(e.longest, delay);
        } else {
          out.events.push_back({x.cycle, m.gate, m.period(), delay, delay});
        }
        ++change;
      } else {
        reach(sample_cycles[k]);
        out.lowest[k] = std::min(out.lowest[k], m.level);
        out.highest[k] = std::max(out.highest[k], m.level);
        ++k;
      }
    }
  }
  return out;
}

}  // namespace envelope
