#pragma once
// One voice's ADSR envelope: a 15-bit LFSR rate counter, the exponential counter that slows decay and
// release at fixed levels, and the pipelines between a gate change, a state change and a counter step.

#include <array>
#include <cstdint>

namespace sidchip {

namespace lfsr15 {
constexpr int kPeriod = 32767;  // every non-zero 15-bit value, starting from 0x7FFF
constexpr uint16_t kUnreachable = 0xFFFF;
struct Tables {
  std::array<uint16_t, kPeriod> value;  // value[i]: the counter after i steps from 0x7FFF
  std::array<uint16_t, 32768> step;     // step[v]: i with value[i] == v, or kUnreachable
};
// Built once, on first use.
const Tables& tables();
}  // namespace lfsr15

class AdsrEnvelope {
 public:
  enum State : uint8_t { Attack = 0, DecaySustain = 1, Release = 2 };

  // LFSR value that ends one rate period, indexed by the 4-bit attack, decay or release value.
  static constexpr std::array<uint16_t, 16> kRateTable = {
      0x007F, 0x3000, 0x1E00, 0x0660, 0x0182, 0x5573, 0x000E, 0x3805,
      0x2424, 0x2220, 0x090C, 0x0ECD, 0x010E, 0x23F7, 0x5237, 0x64A8};

  struct Snapshot {
    uint16_t lfsr, rate;
    uint32_t exponential_counter, exponential_period, pending_period;
    int32_t state_pipeline;
    uint32_t envelope_pipeline;
    int32_t exponential_pipeline;
    uint8_t state, next_state;
    bool counter_enabled, gate, lfsr_reset_pending;
    uint8_t counter, attack, decay, sustain, release, env3;
    bool operator==(const Snapshot&) const = default;
  };

  AdsrEnvelope() { reset(); }

  [[gnu::always_inline]] inline void clock();
  // Clocks from now that would only copy the counter to ENV3 and step the rate counter without
  // meeting the rate (0 when the next clock does more).
  inline uint32_t idle_cycles() const;
  // The chip's clock loop: one clock, where idle clocks are only counted and applied at once at the
  // next busy clock or at end_run. The counter stays exact throughout; the rest of the state is
  // exact after end_run, which the loop calls before anyone else looks.
  [[gnu::always_inline]] void tick() {
    if (idle_ != 0) [[likely]] {
      --idle_;
      return;
    }
    tick_busy();
  }
  // Clocks from now that tick() will only count: the counter stands still through them.
  uint32_t idle_left() const { return idle_; }
  // Counts m of those clocks at once (m <= idle_left()).
  void skip_idle(uint32_t m) { idle_ -= m; }
  // n clocks of tick().
  void tick_many(uint32_t n) {
    while (n != 0) {
      if (idle_ == 0) {
        tick_busy();
        --n;
        continue;
      }
      const uint32_t m = idle_ < n ? idle_ : n;
      idle_ -= m;
      n -= m;
    }
  }
  // Makes the whole state exact. The idle clocks left stay counted into the next run: the state
  // they follow from changes only by a write, which starts the count again (thaw).
  void end_run() {
    if (period_ != 0) {
      materialise();
      return;
    }
    apply_idle();
  }
  void write_attack_decay(uint8_t v);
  void write_sustain_release(uint8_t v);
  void write_gate(bool on);
  void reset();
  // Starts a whole rate period from this cycle.
  void restart_rate_counter() {
    thaw();
    lfsr_ = 0x7FFF;
    lfsr_reset_pending_ = false;
  }

  uint8_t counter() const { return counter_; }
  uint8_t env3() const { return env3_; }
  State state() const { return state_; }
  uint8_t sustain_level() const { return sustain_; }
  Snapshot snapshot() const;

 private:
  inline void step_counter();
  [[gnu::noinline]] void tick_busy();
  // One clock of the counted machinery, keeping count of time.
  void clock_counted() {
    apply_idle();
    clock();
    ++time_;
    idle_ = idle_run_ = idle_cycles_from(lfsr_position());
  }
  inline uint32_t idle_cycles_from(uint32_t from) const;
  // The rate counter's step in its cycle (lfsr15::Tables::step of its value). A busy clock moves it
  // one step or restarts it, so the entry after the last one known mostly gives it: the table
  // lookups, which miss the cache once a busy clock, stay off its chain.
  uint32_t lfsr_position() {
    if (lfsr_ != known_lfsr_) {
      const uint32_t next = known_position_ + 1u;
      known_position_ = next < static_cast<uint32_t>(lfsr15::kPeriod) && lfsr_tables_->value[next] == lfsr_
                            ? next
                            : lfsr_tables_->step[lfsr_ & 0x7FFFu];
      known_lfsr_ = lfsr_;
    }
    return known_position_;
  }
  // While the counter cannot move, the whole state comes back after a fixed number of clocks; once
  // that period is seen, the envelope stands frozen and is brought up to date only when looked at.
  bool may_hold() const { return !counter_enabled_ || (state_ == DecaySustain && counter_ == sustain_); }
  void watch_for_period();
  // Brings a frozen envelope's state up to date; it stays frozen on the same period.
  void materialise();
  // Leaves the frozen state and any idle stretch (the fields are exact after end_run) and forgets
  // the watched state.
  void thaw() {
    idle_ = idle_run_ = 0;
    period_ = 0;
    seed_hits_ = 0;
  }
  void apply_idle() {
    const uint32_t done = idle_run_ - idle_;
    if (done == 0) return;
    time_ += done;
    env3_ = counter_;
    const uint32_t from = lfsr_position();
    const uint32_t to = (from + done % lfsr15::kPeriod) % lfsr15::kPeriod;
    lfsr_ = lfsr_tables_->value[to];
    known_lfsr_ = lfsr_;
    known_position_ = to;
    idle_run_ = idle_;
  }
  inline void set_exponential_period();

  uint16_t lfsr_ = 0x7FFF;
  uint16_t rate_ = 0;
  uint32_t exponential_counter_ = 0;
  uint32_t exponential_period_ = 1;
  uint32_t pending_period_ = 0;
  int32_t state_pipeline_ = 0;
  uint32_t envelope_pipeline_ = 0;
  int32_t exponential_pipeline_ = 0;
  State state_ = Release;
  State next_state_ = Release;
  bool counter_enabled_ = true;
  bool gate_ = false;
  bool lfsr_reset_pending_ = false;
  uint8_t counter_ = 0xAA;
  uint8_t attack_ = 0, decay_ = 0, sustain_ = 0, release_ = 0;
  uint8_t env3_ = 0;
  const lfsr15::Tables* lfsr_tables_ = &lfsr15::tables();
  uint32_t idle_ = 0;      // idle clocks left in the current stretch
  uint32_t idle_run_ = 0;  // idle clocks the stretch had when the last busy clock ended
  static constexpr uint32_t kFrozen = 1u << 30;  // the idle stretch of a frozen envelope
  uint32_t period_ = 0;    // clocks after which the state repeats while frozen; 0 = not frozen
  uint64_t time_ = 0;      // clocks counted since construction (exact at busy clocks)
  uint32_t seed_hits_ = 0;  // rate-counter matches compared with the seed; 0 = no seed
  uint64_t seed_time_ = 0;
  Snapshot seed_{};
  uint16_t known_lfsr_ = 0x7FFF;  // a rate counter value and its step, value[known_position_]
  uint32_t known_position_ = 0;
};

inline uint32_t AdsrEnvelope::idle_cycles() const { return idle_cycles_from(lfsr_tables_->step[lfsr_ & 0x7FFFu]); }

// idle_cycles() where `from` is the rate counter's step.
inline uint32_t AdsrEnvelope::idle_cycles_from(uint32_t from) const {
  if ((pending_period_ | static_cast<uint32_t>(state_pipeline_) | envelope_pipeline_ |
       static_cast<uint32_t>(exponential_pipeline_) | uint32_t{lfsr_reset_pending_}) != 0)
    return 0;
  const uint32_t to = lfsr_tables_->step[rate_ & 0x7FFFu];
  if (from == lfsr15::kUnreachable || rate_ > 0x7FFFu) return 0;
  if (to == lfsr15::kUnreachable) return UINT32_MAX;  // the rate is never met
  return (to + lfsr15::kPeriod - from) % lfsr15::kPeriod;
}

inline void AdsrEnvelope::set_exponential_period() {
  switch (counter_) {
    case 0xFF:
    case 0x00: pending_period_ = 1; break;
    case 0x5D: pending_period_ = 2; break;
    case 0x36: pending_period_ = 4; break;
    case 0x1A: pending_period_ = 8; break;
    case 0x0E: pending_period_ = 16; break;
    case 0x06: pending_period_ = 30; break;
    default: break;
  }
}

inline void AdsrEnvelope::step_counter() {
  if (state_ == Attack) {
    if (++counter_ == 0xFF) {
      next_state_ = DecaySustain;
      state_pipeline_ = 3;
    }
  } else if (--counter_ == 0) {
    counter_enabled_ = false;
  }
  set_exponential_period();
}

inline void AdsrEnvelope::clock() {
  env3_ = counter_;
  if (pending_period_ != 0) {
    exponential_period_ = pending_period_;
    pending_period_ = 0;
  }
  if (state_pipeline_ != 0) {
    --state_pipeline_;
    switch (next_state_) {
      case Attack:
        if (state_pipeline_ == 1) {
          rate_ = kRateTable[decay_];
        } else if (state_pipeline_ == 0) {
          state_ = Attack;
          rate_ = kRateTable[attack_];
          counter_enabled_ = true;
        }
        break;
      case DecaySustain:
        if (state_pipeline_ == 0) {
          state_ = DecaySustain;
          rate_ = kRateTable[decay_];
        }
        break;
      case Release:
        if ((state_ == Attack && state_pipeline_ == 0) || (state_ == DecaySustain && state_pipeline_ == 1)) {
          state_ = Release;
          rate_ = kRateTable[release_];
        }
        break;
    }
  }

  if (envelope_pipeline_ != 0 && --envelope_pipeline_ == 0) {
    if (counter_enabled_) step_counter();
  } else if (exponential_pipeline_ != 0 && --exponential_pipeline_ == 0) {
    exponential_counter_ = 0;
    if (state_ == Release || (state_ == DecaySustain && counter_ != sustain_)) envelope_pipeline_ = 1;
  } else if (lfsr_reset_pending_) {
    lfsr_ = 0x7FFF;
    lfsr_reset_pending_ = false;
    if (state_ == Attack) {
      exponential_counter_ = 0;
      envelope_pipeline_ = 2;
    } else if (counter_enabled_ && ++exponential_counter_ == exponential_period_) {
      exponential_pipeline_ = exponential_period_ == 1 ? 1 : 2;
    }
  }

  // The rate counter only matches on equality: a rate below the LFSR's position waits a whole cycle.
  if (lfsr_ == rate_) {
    lfsr_reset_pending_ = true;
  } else {
    lfsr_ = static_cast<uint16_t>((lfsr_ >> 1) | (((lfsr_ ^ (lfsr_ >> 1)) & 1u) << 14));
  }
}

}  // namespace sidchip
