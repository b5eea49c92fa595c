#include "csrc/sidchip/envelope.h"

namespace sidchip {

const lfsr15::Tables& lfsr15::tables() {
  static const Tables t = [] {
    Tables r{};
    r.step.fill(kUnreachable);
    uint16_t v = 0x7FFF;
    for (int i = 0; i < kPeriod; ++i) {
      r.value[i] = v;
      r.step[v] = static_cast<uint16_t>(i);
      v = static_cast<uint16_t>((v >> 1) | (((v ^ (v >> 1)) & 1u) << 14));
    }
    return r;
  }();
  return t;
}

void AdsrEnvelope::write_attack_decay(uint8_t v) {
  attack_ = v >> 4;
  decay_ = v & 15u;
  if (state_ == Attack) rate_ = kRateTable[attack_];
  else if (state_ == DecaySustain) rate_ = kRateTable[decay_];
}

void AdsrEnvelope::write_sustain_release(uint8_t v) {
  sustain_ = static_cast<uint8_t>((v >> 4) * 17);
  release_ = v & 15u;
  if (state_ == Release) rate_ = kRateTable[release_];
}

void AdsrEnvelope::write_gate(bool on) {
  if (on == gate_) return;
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
