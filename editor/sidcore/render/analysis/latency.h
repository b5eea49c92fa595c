// The chip emulation's delay from a register write to the output samples at a sample rate (its
// own response plus the resampler), measured once per rate with a step and kept for the process.
#pragma once

#include <cstdint>
#include <optional>

struct sid_chip;

namespace onsets {

// The most cycles one clock call may take at a rate so that it yields fewer than 4096 samples
// (a rate of 0 is taken as 1).
uint32_t clock_chunk(uint32_t rate);

// Brings a new chip to rest: all voices noise, gate on, frequency $FFFF for 235,872 cycles, then
// every register 0 and 393,120 cycles more, in clock calls of at most `chunk` cycles (0 as 1).
void settle_chip(sid_chip* chip, uint32_t chunk);

// Any thread. The cached latency in ms at a rate, if measured.
std::optional<float> cached_latency(uint32_t rate);

// Any thread. The latency in ms at a rate: the cached value, or a measurement on a chip of the
// given model and DAC leakage preference (1 on, 2 off, else on for the 6581 only) that is then
// cached. Defined for rates of about 493 Hz and above; a lower rate gives 0 and is not cached.
float output_latency(uint32_t rate, uint8_t chip_model, uint8_t dac_leakage);

}  // namespace onsets
