#include "csrc/sidchip/envelope.h"

namespace sidchip {

namespace {
// Not constexpr, so the compiler does not try (and take seconds) to evaluate the 32,767 steps at
// compile time before giving up and building the table at run time anyway.
lfsr15::Tables build_lfsr15_tables() {
  lfsr15::Tables r;
  r.step.fill(lfsr15::kUnreachable);
  uint16_t v = 0x7FFF;
  for (int i = 0; i < lfsr15::kPeriod; ++i) {
    r.value[i] = v;
    r.step[v] = static_cast<uint16_t>(i);
    v = static_cast<uint16_t>((v >> 1) | (((v ^ (v >> 1)) & 1u) << 14));
  }
  return r;
}
}  // namespace

const lfsr15::Tables& lfsr15::tables() {
  static const Tables t = build_lfsr15_tables();
  return t;
}

void AdsrEnvelope::tick_busy() {
  if (period_ != 0) {
    // A frozen stretch ran out: bring the state up to date and count this clock into the next one.
    materialise();
    --idle_;
    return;
  }
  clock_counted();
  watch_for_period();
}

void AdsrEnvelope::watch_for_period() {
  if (!may_hold()) {
    seed_hits_ = 0;
    return;
  }
  // Compared at the clocks where the rate counter matches: the state is then one the cycle returns to.
  if (!lfsr_reset_pending_ || lfsr_ != rate_) return;
  const Snapshot now = snapshot();
  if (seed_hits_ != 0 && now == seed_) {
    const uint64_t period = time_ - seed_time_;
    seed_hits_ = 0;
    if (period != 0 && period < kFrozen) {
      period_ = static_cast<uint32_t>(period);
      idle_ = idle_run_ = kFrozen;
    }
    return;
  }
  // The exponential counter makes the cycle up to 30 matches long; start over past that.
  if (seed_hits_ == 0 || ++seed_hits_ > 40) {
    seed_ = now;
    seed_time_ = time_;
    seed_hits_ = 1;
  }
}

void AdsrEnvelope::materialise() {
  const uint32_t period = period_;
  uint32_t left = (idle_run_ - idle_) % period;
  period_ = 0;
  idle_ = idle_run_ = 0;
  while (left != 0) {
    if (idle_ == 0) {
      clock_counted();
      --left;
    } else {
      const uint32_t m = idle_ < left ? idle_ : left;
      idle_ -= m;
      left -= m;
    }
  }
  apply_idle();
  period_ = period;
  idle_ = idle_run_ = kFrozen;
}

void AdsrEnvelope::write_attack_decay(uint8_t v) {
  const Snapshot before = snapshot();
  attack_ = v >> 4;
  decay_ = v & 15u;
  if (state_ == Attack) rate_ = kRateTable[attack_];
  else if (state_ == DecaySustain) rate_ = kRateTable[decay_];
  if (!(snapshot() == before)) thaw();
}

void AdsrEnvelope::write_sustain_release(uint8_t v) {
  const Snapshot before = snapshot();
  sustain_ = static_cast<uint8_t>((v >> 4) * 17);
  release_ = v & 15u;
  if (state_ == Release) rate_ = kRateTable[release_];
  if (!(snapshot() == before)) thaw();
}

void AdsrEnvelope::write_gate(bool on) {
  if (on == gate_) return;
  thaw();
  gate_ = on;
  if (on) {
    next_state_ = Attack;
    state_pipeline_ = 2;
    if (lfsr_reset_pending_ || exponential_pipeline_ == 2) {
      envelope_pipeline_ = (exponential_period_ == 1 || exponential_pipeline_ == 2) ? 2 : 4;
    } else if (exponential_pipeline_ == 1) {
      state_pipeline_ = 3;
    }
  } else {
    next_state_ = Release;
    state_pipeline_ = envelope_pipeline_ != 0 ? 3 : 2;
  }
}

void AdsrEnvelope::reset() {
  thaw();
  gate_ = false;
  lfsr_reset_pending_ = true;
  state_pipeline_ = 0;
  envelope_pipeline_ = 0;
  attack_ = decay_ = sustain_ = release_ = 0;
  exponential_counter_ = 0;
  exponential_period_ = 1;
  pending_period_ = 0;
  state_ = Release;
  counter_enabled_ = true;
  rate_ = kRateTable[0];
}

AdsrEnvelope::Snapshot AdsrEnvelope::snapshot() const {
  return {lfsr_, rate_, exponential_counter_, exponential_period_, pending_period_, state_pipeline_,
          envelope_pipeline_, exponential_pipeline_, state_, next_state_, counter_enabled_, gate_,
          lfsr_reset_pending_, counter_, attack_, decay_, sustain_, release_, env3_};
}

}  // namespace sidchip
