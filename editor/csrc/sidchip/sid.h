#pragma once
// One emulated SID: three voices, both filter models (one current), the output filter, a resampler,
// dither and the soft limiter. One thread uses a chip at a time; it takes no lock.

#include "csrc/sidchip/chip_model.h"
#include "csrc/sidchip/chip_state.h"
#include "csrc/sidchip/envelope.h"
#include "csrc/sidchip/filter.h"
#include "csrc/sidchip/oscillator.h"
#include "csrc/sidchip/output.h"
#include "csrc/sidchip/resample/resampler.h"
#include "csrc/sidchip/sid_error.h"

#include <array>
#include <climits>
#include <cstdint>
#include <memory>

namespace sidchip {

struct Voice {
  Oscillator osc;
  AdsrEnvelope env;
  const float* wave_dac = nullptr;
  const float* env_dac = nullptr;
  // Analogue level before the filter.
  [[gnu::always_inline]] float level() const { return env_dac[env.counter()] * wave_dac[osc.waveform_output()]; }
};

// The clock loop is built twice: for any processor of its architecture, and on x86-64 also for
// those with AVX2 and BMI2, whose wider vectors and three-operand shifts run held notes a few per
// cent faster (on the player's real register traffic the two measure level, within 2 %, for both
// models, so neither model is given the baseline build). The second runs where the processor has
// them, for the two-pass sinc resampler without a tap only. Both give the same output bit for bit: the
// loop's arithmetic is integer, and the wider set has no fused multiply-add to round floats apart.
namespace clock_code {
// Clocks from now on run the baseline loop (true) or the best one available (false); for tests
// and measurements. Process-wide.
void force_baseline(bool baseline) noexcept;
}  // namespace clock_code

class Sid {
 public:
  enum Sampling { ZeroOrder = 0, TwoPassSinc = 1, Pass = 2 };

  Sid();
  Sid(const Sid&) = delete;
  Sid& operator=(const Sid&) = delete;

  // Registers 0 .. 24 in the chip's order; any other index changes nothing.
  void write(int reg, uint8_t value) noexcept;
  // Runs `cycles` cycles; appends at most `capacity` samples and returns how many it appended.
  int clock(uint32_t cycles, int16_t* samples, int capacity = INT_MAX) noexcept;
  // As clock, also writing voice `voice`'s waveform tap beside each sample.
  int clock_with_tap(uint32_t cycles, int16_t* samples, int16_t* tap, int voice, int capacity = INT_MAX) noexcept;
  // Oscillators and envelopes only.
  void clock_no_output(uint32_t cycles) noexcept;
  void reset() noexcept;
  // Throws SidError "Unknown chip type" and changes nothing for a value that names neither model.
  // Builds the model's filter tables if no chip of the process has yet (a chip not told its model
  // builds the 8580's on its first clock; one whose tables cannot be built clocks nothing).
  void select_model(ChipModel model);
  // select_model without binding the filter: the chip takes its model's tables at its first clock
  // (building them, or waiting for a build under way), so they can build while it settles; the
  // registers written meanwhile reach the filter as they would have. Throws as select_model does.
  void use_model(ChipModel model);
  // Method 0 zero-order, 1 two-pass sinc, 2 pass-through; throws SidError otherwise.
  void select_sampling(double clock, int method, double rate);
  void probe_filter(const int16_t* inputs, uint16_t* outputs, int count) noexcept;

  void set_dac_leakage(double scale);
  void set_noise_bits(int bits) { dither_.set_bits(bits); }

  ChipModel model() const { return model_; }
  // The last value written to each register, and every state field of the chip: its voices, both
  // filters, the output filter, dither, model and DAC leakage. The sync countdown, the resampler and
  // the level caches are not in it: the first two follow from it, the caches change no output.
  const Registers& registers() const { return regs_; }
  ChipSnapshot snapshot() const;
  int scale() const { return scale_; }
  double dac_leakage() const { return dac_leakage_; }
  const Voice& voice(int i) const { return voices_[i]; }
  Voice& voice(int i) { return voices_[i]; }
  const Filter& filter() const { return *current_filter_; }
  const Dither& dither() const { return dither_; }
  const OutputFilter& output_filter() const { return output_filter_; }
  const Resampler* resampler() const { return resampler_.get(); }
  uint32_t cycles_to_sync() const { return cycles_to_sync_; }
  const std::array<float, 256>& envelope_dac() const { return env_dac_; }
  const std::array<float, 4096>& waveform_dac() const { return wave_dac_; }

 private:
  void schedule_sync(bool do_sync) noexcept;
  // Binds the current filter; false when its tables could not be built (the chip then clocks nothing).
  [[gnu::cold, gnu::noinline]] bool bind_filter() noexcept;
  int16_t finish(int32_t y) noexcept { return limiter::clip(int64_t{y} * scale_ / 2 + dither_.next()); }
  // R is the resampler's concrete type, or one that picks the method, so the per-cycle calls inline.
  // One run of the clock loop; kWide: the build for AVX2 and BMI2, entered through run_wide.
  template <class F, class R, bool kTap, bool kWide>
  [[gnu::always_inline]] inline int run_body(F& filter, R* resampler, uint32_t cycles, int16_t* samples, int16_t* tap,
                                            int voice, bool tap_on, int count, int capacity) noexcept;
  template <class F, class R, bool kTap>
  int run(F& filter, R* resampler, uint32_t cycles, int16_t* samples, int16_t* tap, int voice, bool tap_on,
          int count, int capacity) noexcept;
  template <class F, class R, bool kTap>
  int run_wide(F& filter, R* resampler, uint32_t cycles, int16_t* samples, int16_t* tap, int voice, bool tap_on,
              int count, int capacity) noexcept;
  template <class F>
  int run_all(F& filter, uint32_t cycles, int16_t* samples, int16_t* tap, int voice, int capacity) noexcept;
  // One cycle of the three oscillators, then of their envelopes.
  [[gnu::always_inline]] inline void clock_voices() noexcept;
  // Voice i's normalised filter input for waveform output w at its envelope counter.
  inline uint32_t level_cached(int i, uint32_t w, const FilterCore& core) noexcept;
  // Voice i's cache entry for w at the cache's envelope, computed the first time it is asked for.
  inline uint32_t level_entry(int i, uint32_t w, const FilterCore& core) noexcept;
  [[gnu::cold, gnu::noinline]] uint32_t fill_level(int i, uint32_t w, const FilterCore& core) noexcept;
  static inline int16_t tap_value(const Voice& v, uint32_t osc3, bool tap_on) noexcept;
  struct LevelCache;
  // render_plain of oscillator o through a complete level cache's entries into out, read through the
  // cache's table by accumulator top (built here when the generation or the waveform's rows are new).
  // Out of the voices' large body, where its loop reloaded its pointers from the stack every cycle;
  // both clock builds call this one (integer lookups only, the same in either).
  [[gnu::noinline]] static void render_complete(Oscillator& o, uint32_t n, uint32_t source, uint32_t source_step,
                                                LevelCache& cache, uint16_t* out) noexcept;
  // Voice i alone for n cycles, its ring source plain from `source`, writing its normalised filter input.
  template <bool kTap>
  [[gnu::always_inline]] inline void voice_alone_body(int i, uint32_t n, uint32_t source, uint32_t source_step,
                                                    const FilterCore& core, bool tap_here, uint16_t* normalised,
                                                    int16_t* taps) noexcept;
  template <bool kTap>
  void voice_alone(int i, uint32_t n, uint32_t source, uint32_t source_step, const FilterCore& core, bool tap_here,
                  uint16_t* normalised, int16_t* taps) noexcept;
  template <bool kTap>
  void voice_alone_wide(int i, uint32_t n, uint32_t source, uint32_t source_step, const FilterCore& core,
                      bool tap_here, uint16_t* normalised, int16_t* taps) noexcept;
  // Each voice can run a stretch alone unless it reads a ring source whose accumulator depends on that
  // source's own output (a 6581 waveform with the sawtooth bit): then all go cycle by cycle.
  bool voices_run_alone() const noexcept;
  // Each voice's ring source accumulator and plain step, as they stand before any voice runs a stretch.
  void ring_sources(uint32_t (&start)[3], uint32_t (&step)[3]) const noexcept;
  // Runs `cycles` chip cycles: the oscillators, then the envelopes, then `cycle` for the rest.
  template <class Cycle>
  [[gnu::always_inline]] inline void run_cycles(uint32_t cycles, Cycle&& cycle) noexcept;

  // One voice's normalised filter inputs by waveform output, for one envelope counter, gain and filter:
  // entries are tag << 16 | value, valid while their tag is the cache's.
  struct LevelCache {
    std::array<uint32_t, 4096> entry{};
    uint32_t tag = 0;
    int envelope = -1;
    float gain = 0.0f;
    const void* filter = nullptr;
    uint32_t served = 0;  // cycles this generation has served before the current stretch
    static constexpr uint32_t kCompleteAfter = 2048;  // cycles before the whole table is filled
    bool complete = false;   // every entry holds this generation's value
    // A complete generation's levels by accumulator top for one waveform row and pull-down row:
    // entry[pulldown[row[i]]], so a cycle takes one lookup. Valid while `by_index_row` is set.
    std::array<uint16_t, 4096> by_index{};
    const uint16_t* by_index_row = nullptr;
    const uint16_t* by_index_pulldown = nullptr;
    void renew() {
      served = 0;
      complete = false;
      by_index_row = nullptr;
      tag = (tag + 1) & 0xFFFFu;
      if (tag == 0) {  // the tags wrapped: old entries could match again
        entry.fill(0);
        tag = 1;
      }
    }
    // Makes e the envelope counter the entries are for: a new one starts a new generation.
    void use_envelope(uint8_t e) {
      if (e != envelope) [[unlikely]] {
        renew();
        envelope = e;
      }
    }
    bool holds(uint32_t w) const { return (entry[w] >> 16) == tag; }
  };

  Registers regs_;
  Filter* current_filter_;
  // Each takes its model's tables when the chip first needs them, so a chip of one model never
  // builds the other's.
  Filter6581 filter6581_{Filter::Unbound{}};
  Filter8580 filter8580_{Filter::Unbound{}};
  std::unique_ptr<Resampler> resampler_;
  int sampling_ = -1;  // the resampler's method, -1 while none is set
  OutputFilter output_filter_;
  std::array<Voice, 3> voices_;
  Dither dither_;
  int32_t scale_ = 5;
  uint32_t cycles_to_sync_ = INT32_MAX;
  static constexpr uint32_t kZeroCode6581 = 0x380;
  ChipModel model_ = ChipModel::MOS8580;
  double dac_leakage_ = 1.0;
  std::array<float, 256> env_dac_{};
  std::array<float, 4096> wave_dac_{};
  std::array<LevelCache, 3> level_cache_{};
};

}  // namespace sidchip
