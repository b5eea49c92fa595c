/*
 * Copies each frame's player readout and cycle count into the PLAYBACK_READOUTS atomics that other
 * threads poll. publish_voice_now works from the new readout plus the lane codes it stored the
 * frame before, which tell it whether a lane that took nothing now is held over or empty.
 * raster_update first honours pending reset requests, then adds the frame to the statistics. Codes
 * and frame count are loaded and stored back in separate steps, which relies on a single writing
 * thread.
 */
#include "sidcore/engine/playback_readouts.h"

namespace engine {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// A word of 256 or more gives no value instead of being cut to its low byte, where 0x0100 would
// pass for 0.
std::optional<uint8_t> byte_value(std::optional<uint16_t> x) {
  if (x && *x < 256) return static_cast<uint8_t>(*x);
  return std::nullopt;
}

// A readout with a label below 255 and its elapsed frames.
bool valid_curve(const std::optional<LaneReadout>& r) {
  return r && r->label && *r->label < 255 && r->elapsed;
}

// Bit 0 of program_word tells whether there is a number and the upper 16 bits hold it: 0x00050001
// gives 5, 0x00050000 gives 0xFFFF.
uint16_t program_number(const std::optional<LaneReadout>& r) {
  return r && (r->program_word & 1) ? static_cast<uint16_t>(r->program_word >> 16) : 0xFFFF;
}

void store_min(std::atomic<uint32_t>& a, uint32_t c) {
  uint32_t old = a.load(kRelaxed);
  // A failed exchange reloads old, so the loop compares again and ends once c is stored or is no
  // longer lower.
  while (c < old && !a.compare_exchange_weak(old, c, kRelaxed)) {
  }
}
void store_max(std::atomic<uint32_t>& a, uint32_t c) {
  uint32_t old = a.load(kRelaxed);
  while (c > old && !a.compare_exchange_weak(old, c, kRelaxed)) {
  }
}

}  // namespace

void publish_voice_now(const PlayerReadout& readout, uint8_t mask) noexcept {
  const std::optional<FilterReadout>& f = readout.filter;
  const std::optional<uint8_t> f_label = f ? byte_value(f->lane.label) : std::nullopt;
  const bool f_valid = f_label && *f_label != 255 && f->lane.elapsed;
  // The filter program's number, or above 0xFFFF for none.
  const uint32_t f_number = f && (f->lane.program_word & 1) ? f->lane.program_word >> 16 : 0x10000;
  for (uint8_t v = 0; v < 3; ++v) {
    const VoiceReadout& r = readout.voices[v];
    const bool fresh = (mask >> v) & 1;
    const uint8_t instrument = fresh && r.note != 0 ? r.song_instr : 255;
    // The exchange stores the new instrument and returns the last one; a difference stops lanes
    // from being held over from the previous instrument.
    const bool changed = PLAYBACK_READOUTS.voice_now.instrument[v].exchange(instrument, kRelaxed) != instrument;
    PLAYBACK_READOUTS.voice_notes[v].store(fresh ? r.arp_note : 0, kRelaxed);

    // Tag 2 means no after_wave values. Both wave lanes count as taken together, even when just
    // one of them has a value.
    const bool wave_taken = fresh && (r.wave || r.after_wave.tag != 2);
    auto after = [&](bool first) -> std::optional<uint8_t> {
      if (r.after_wave.tag == 2) return std::nullopt;
      if (first) return (r.after_wave.tag & 1) ? byte_value(r.after_wave.first) : std::nullopt;
      return r.after_wave.second_present ? byte_value(r.after_wave.second) : std::nullopt;
    };
    const std::array<bool, kLanes> taken = {wave_taken, wave_taken, fresh && r.pulse.has_value(),
                                            fresh && f.has_value(), fresh && r.vibrato.has_value(),
                                            fresh && r.arp.has_value()};
    const std::array<std::optional<uint8_t>, kLanes> value = {
        r.wave && r.wave->value_a ? byte_value(r.wave->value_a) : after(true),
        r.wave && r.wave->value_b ? byte_value(r.wave->value_b) : after(false),
        r.pulse ? byte_value(r.pulse->label) : std::nullopt,
        f_label,
        r.vibrato ? byte_value(r.vibrato->label) : std::nullopt,
        r.arp ? byte_value(r.arp->label) : std::nullopt};
    std::array<uint8_t, kLanes> code{};
    for (std::size_t k = 0; k < kLanes; ++k) {
      const uint8_t states = PLAYBACK_READOUTS.lane_states[k].load(kRelaxed);
      // Example for voice 1, bits 2 and 3: states 0b0100 gives c 1 (taken last frame). If nothing
      // is taken now and the instrument is unchanged, c becomes 2 and 0b1000 is stored.
      uint8_t c = (states >> (2 * v)) & 3;
      std::atomic<uint8_t>& shown = PLAYBACK_READOUTS.voice_now.lane[k][v];
      if (changed || taken[k]) {
        c = taken[k] ? 1 : 0;
        // A lane taken without a usable value keeps the value already shown; a lane dropped by an
        // instrument change goes to 255.
        if (!taken[k]) shown.store(255, kRelaxed);
        else if (value[k]) shown.store(*value[k], kRelaxed);
      } else if (c != 0) {
        c = 2;
        if (value[k]) shown.store(*value[k], kRelaxed);
      } else {
        shown.store(255, kRelaxed);
      }
      code[k] = c;
      const auto cleared = static_cast<uint8_t>(states & ~(3u << (2 * v)));
      PLAYBACK_READOUTS.lane_states[k].store(static_cast<uint8_t>(cleared | (c << (2 * v))), kRelaxed);
    }
    const uint8_t wave_ptr = r.wave ? r.wave->pointer : 0;
    const std::array<uint8_t, kLanes> pointers = {
        wave_ptr, wave_ptr, r.pulse ? r.pulse->pointer : uint8_t{0},
        f ? f->lane.pointer : uint8_t{0}, r.vibrato ? r.vibrato->pointer : uint8_t{0},
        r.arp ? r.arp->pointer : uint8_t{0}};
    // A program that has stopped (no readout, so pointer 0) keeps the pointer it stopped on:
    // the player clears a wave program's pointer at its end while the chip plays its last step.
    for (std::size_t k = 0; k < kLanes; ++k)
      if (!fresh || code[k] != 2) PLAYBACK_READOUTS.lane_pointers[k][v].store(pointers[k], kRelaxed);
    // Code 0 clears row and time without touching the readout, which may be absent. Otherwise
    // valid_curve has to hold before label and elapsed are dereferenced; when it doesn't, the last
    // row and time stay.
    if (code[2] == 0 || valid_curve(r.pulse)) {
      PLAYBACK_READOUTS.lane_rows[2][v].store(code[2] == 0 ? 255 : static_cast<uint8_t>(*r.pulse->label), kRelaxed);
      PLAYBACK_READOUTS.lane_times[2][v].store(code[2] == 0 ? 0 : *r.pulse->elapsed, kRelaxed);
    }
    if (code[3] == 0 || f_valid) {
      PLAYBACK_READOUTS.lane_rows[3][v].store(code[3] == 0 ? 255 : *f_label, kRelaxed);
      PLAYBACK_READOUTS.lane_times[3][v].store(code[3] == 0 ? 0 : *f->lane.elapsed, kRelaxed);
    }
    if (code[4] == 0 || valid_curve(r.vibrato)) {
      PLAYBACK_READOUTS.lane_rows[4][v].store(code[4] == 0 ? 255 : static_cast<uint8_t>(*r.vibrato->label), kRelaxed);
      PLAYBACK_READOUTS.lane_times[4][v].store(code[4] == 0 ? 0 : *r.vibrato->elapsed, kRelaxed);
    }
    PLAYBACK_READOUTS.lane_positions.at[2][v].store(program_number(r.pulse), kRelaxed);
    // Unlike pulse and vibrato, which fall back to 0xFFFF, the filter keeps its last number when
    // there is none now.
    if (f_number <= 0xFFFF) PLAYBACK_READOUTS.lane_positions.at[3][v].store(static_cast<uint16_t>(f_number), kRelaxed);
    PLAYBACK_READOUTS.lane_positions.at[4][v].store(program_number(r.vibrato), kRelaxed);
  }
}

void zero_raster_stats(bool peak) noexcept {
  PLAYBACK_READOUTS.raster_last.store(0, kRelaxed);
  PLAYBACK_READOUTS.raster_max.store(0, kRelaxed);
  PLAYBACK_READOUTS.raster_sum.store(0, kRelaxed);
  PLAYBACK_READOUTS.raster_count.store(0, kRelaxed);
  // The minimum starts at the largest value so that the first frame's cycles replace it; from 0,
  // store_min could not lower it.
  PLAYBACK_READOUTS.raster_min.store(0xFFFFFFFF, kRelaxed);
  if (peak) PLAYBACK_READOUTS.raster_peak.store(0, kRelaxed);
}

void raster_update(uint32_t cycles) noexcept {
  // Taking the requests before the statistics change makes this frame the first one counted after
  // a reset. The peak outlasts this reset and has its own flag.
  if (PLAYBACK_READOUTS.raster_reset.exchange(0)) zero_raster_stats(false);
  if (PLAYBACK_READOUTS.raster_peak_reset.exchange(0)) PLAYBACK_READOUTS.raster_peak.store(0, kRelaxed);
  store_max(PLAYBACK_READOUTS.raster_peak, cycles);
  PLAYBACK_READOUTS.raster_last.store(cycles, kRelaxed);
  store_min(PLAYBACK_READOUTS.raster_min, cycles);
  store_max(PLAYBACK_READOUTS.raster_max, cycles);
  PLAYBACK_READOUTS.raster_sum.fetch_add(cycles, kRelaxed);
  const uint32_t n = PLAYBACK_READOUTS.raster_count.load(kRelaxed);
  // The count before this frame picks the slot, so the history wraps: with 512 slots, n 513
  // overwrites slot 1. After a reset writing restarts at slot 0, and older entries stay until
  // overwritten.
  PLAYBACK_READOUTS.raster_history[n % PLAYBACK_READOUTS.raster_history.size()].store(cycles, kRelaxed);
  PLAYBACK_READOUTS.raster_count.store(n + 1, kRelaxed);
}

}  // namespace engine
