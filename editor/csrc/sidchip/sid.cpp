#include "csrc/sidchip/sid.h"

#include "csrc/sidchip/cpu_features.h"

#include <algorithm>
#include <atomic>
#include <type_traits>

// The wider build's functions carry this target; what they inline is compiled for it too, while
// every function the compiler keeps out of line stays baseline code.
#ifdef SIDCHIP_X86_BUILDS
#define SIDCHIP_WIDE __attribute__((target("avx2,bmi,bmi2")))
#else
#define SIDCHIP_WIDE
#endif

namespace sidchip {

namespace clock_code {
namespace {
std::atomic<bool> baseline_forced{false};
bool use_wide() noexcept { return cpu::has_avx2_bmi2() && !baseline_forced.load(std::memory_order_relaxed); }
}  // namespace

void force_baseline(bool baseline) noexcept { baseline_forced.store(baseline, std::memory_order_relaxed); }
}  // namespace clock_code

namespace {
// The resampler of any method behind one type: the clock loop's general build picks the method's
// block input by a switch once a stretch.
struct AnyResampler {
  Resampler* resampler;  // none: no output is made
  int method;
  template <class Emit>
  void input_block(const int32_t* v, uint32_t n, Emit& emit) {
    switch (method) {
      case Sid::ZeroOrder: static_cast<ZeroOrderResampler*>(resampler)->input_block(v, n, emit); break;
      case Sid::TwoPassSinc: static_cast<TwoPassSincResampler*>(resampler)->input_block(v, n, emit); break;
      default: static_cast<PassThrough*>(resampler)->input_block(v, n, emit); break;
    }
  }
};
}  // namespace

Sid::Sid() : current_filter_(&filter8580_) {
  for (int i = 0; i < 3; ++i) voices_[i].osc.set_ring_source(&voices_[(i + 2) % 3].osc);
  use_model(ChipModel::MOS8580);
  reset();
}

bool Sid::bind_filter() noexcept {
  try {
    current_filter_->bind();
  } catch (...) {  // out of memory for the tables: the chip stays unbound and clocks nothing
  }
  return current_filter_->bound();
}

void Sid::write(int reg, uint8_t v) noexcept {
  if (reg >= 0 && reg < 21) {
    VoiceRegisters& r = regs_.voice[reg / 7];
    switch (reg % 7) {
      case 0: r.freq = static_cast<uint16_t>((r.freq & 0xFF00u) | v); break;
      case 1: r.freq = static_cast<uint16_t>((r.freq & 0x00FFu) | (v << 8)); break;
      case 2: r.pw = static_cast<uint16_t>((r.pw & 0xF00u) | v); break;
      case 3: r.pw = static_cast<uint16_t>((r.pw & 0x0FFu) | ((v & 0x0Fu) << 8)); break;
      case 4: r.control = v; break;
      case 5: r.attack_decay = v; break;
      case 6: r.sustain_release = v; break;
    }
    Voice& voice = voices_[reg / 7];
    switch (reg % 7) {
      case 0: voice.osc.write_frequency_lo(v); break;
      case 1: voice.osc.write_frequency_hi(v); break;
      case 2: voice.osc.write_pulse_width_lo(v); break;
      case 3: voice.osc.write_pulse_width_hi(v); break;
      case 4:
        voice.osc.write_control(v);
        voice.env.write_gate(v & 1u);
        break;
      case 5: voice.env.write_attack_decay(v); break;
      case 6: voice.env.write_sustain_release(v); break;
    }
  } else if (reg >= 21 && reg <= 24) {
    FilterRegisters& r = regs_.filter;
    if (reg == 21) r.fc = static_cast<uint16_t>((r.fc & 0x7F8u) | (v & 7u));
    if (reg == 22) r.fc = static_cast<uint16_t>(((v << 3) & 0x7F8u) | (r.fc & 7u));
    if (reg == 23) r.res_filt = v;
    if (reg == 24) r.mode_vol = v;
    // Both models keep the settings, so they survive a model change.
    for (Filter* f : {static_cast<Filter*>(&filter6581_), static_cast<Filter*>(&filter8580_)}) {
      switch (reg) {
        case 21: f->write_fc_lo(v); break;
        case 22: f->write_fc_hi(v); break;
        case 23: f->write_res_filt(v); break;
        case 24: f->write_mode_vol(v); break;
      }
    }
  }
  schedule_sync(false);
}

void Sid::schedule_sync(bool do_sync) noexcept {
  if (do_sync) {
    for (int i = 0; i < 3; ++i) voices_[i].osc.synchronize(voices_[(i + 1) % 3].osc, voices_[(i + 2) % 3].osc);
  }
  cycles_to_sync_ = INT32_MAX;
  for (int i = 0; i < 3; ++i) {
    const Oscillator& o = voices_[i].osc;
    const uint32_t f = o.frequency();
    if (o.test() || f == 0 || !voices_[(i + 1) % 3].osc.sync()) continue;
    const uint32_t n = ((0x7FFFFFu - o.accumulator()) & 0xFFFFFFu) / f + 1;
    cycles_to_sync_ = std::min(cycles_to_sync_, n);
  }
}

inline void Sid::clock_voices() noexcept {
  voices_[0].osc.clock();
  voices_[1].osc.clock();
  voices_[2].osc.clock();
  voices_[0].env.tick();
  voices_[1].env.tick();
  voices_[2].env.tick();
}

bool Sid::voices_run_alone() const noexcept {
  return std::all_of(voices_.begin(), voices_.end(), [](const Voice& v) {
    return !v.osc.reads_ring_source() || v.osc.ring_source().accumulator_is_plain();
  });
}

void Sid::ring_sources(uint32_t (&start)[3], uint32_t (&step)[3]) const noexcept {
  for (int i = 0; i < 3; ++i) {
    const Oscillator& source = voices_[i].osc.ring_source();
    start[i] = source.accumulator();
    step[i] = source.plain_step();
  }
}

template <class Cycle>
inline void Sid::run_cycles(uint32_t cycles, Cycle&& cycle) noexcept {
  for (; cycles != 0; --cycles) {
    clock_voices();
    cycle();
  }
}

uint32_t Sid::fill_level(int i, uint32_t w, const FilterCore& core) noexcept {
  const Voice& v = voices_[i];
  LevelCache& cache = level_cache_[i];
  const auto e = static_cast<uint8_t>(cache.envelope);
  const uint32_t entry = (cache.tag << 16) | core.normalise(v.env_dac[e] * v.wave_dac[w] * core.gain[i], e);
  cache.entry[w] = entry;
  return entry;
}

[[gnu::always_inline]] inline uint32_t Sid::level_entry(int i, uint32_t w, const FilterCore& core) noexcept {
  const LevelCache& cache = level_cache_[i];
  const uint32_t entry = cache.entry[w];
  if ((entry >> 16) != cache.tag) [[unlikely]] return fill_level(i, w, core);
  return entry;
}

[[gnu::always_inline]] inline uint32_t Sid::level_cached(int i, uint32_t w, const FilterCore& core) noexcept {
  level_cache_[i].use_envelope(voices_[i].env.counter());
  return level_entry(i, w, core) & 0xFFFFu;
}

inline int16_t Sid::tap_value(const Voice& v, uint32_t osc3, bool tap_on) noexcept {
  return tap_on && v.env.counter() != 0
             ? static_cast<int16_t>((static_cast<int32_t>((osc3 >> 4) & 0xFFu) - 128) * 256)
             : int16_t{0};
}

void Sid::render_complete(Oscillator& o, uint32_t n, uint32_t source, uint32_t source_step, LevelCache& cache,
                          uint16_t* out) noexcept {
  const uint32_t* const entries = cache.entry.data();
  const uint16_t* const row = o.row();
  const uint16_t* const pulldown = o.pulldown_row();
  if (o.pulse_alone()) {
    o.render_plain(n, source, source_step, [entries, out](uint32_t k, uint32_t x, uint32_t) __attribute__((always_inline)) {
      out[k] = static_cast<uint16_t>(entries[x]);
    });
    return;
  }
  // The entries composed with the waveform's rows once a generation and waveform (4096 lookups,
  // against two or three a cycle for the generation's many stretches).
  if (cache.by_index_row != row || cache.by_index_pulldown != pulldown) {
    for (uint32_t x = 0; x < 4096; ++x)
      cache.by_index[x] = static_cast<uint16_t>(entries[pulldown ? pulldown[row[x]] : row[x]]);
    cache.by_index_row = row;
    cache.by_index_pulldown = pulldown;
  }
  const auto low = static_cast<uint16_t>(entries[pulldown ? pulldown[0] : 0]);
  o.render_by_index(n, source, source_step, cache.by_index.data(), low, out);
}

template <bool kTap>
inline void Sid::voice_alone_body(int i, uint32_t n, uint32_t source, uint32_t source_step, const FilterCore& core,
                                bool tap_here, uint16_t* normalised, int16_t* taps) noexcept {
  Voice& v = voices_[i];
  // m cycles (from cycle k) of one waveform output w and OSC3 o3: each stretch of an envelope
  // counter writes one level.
  auto hold = [&](uint32_t k, uint32_t m, uint32_t w, uint32_t o3) __attribute__((always_inline)) {
    for (const uint32_t end = k + m; k < end;) {
      uint32_t run = std::min(end - k, v.env.idle_left());
      if (run == 0) {
        v.env.tick();
        run = 1;
      } else {
        v.env.skip_idle(run);
      }
      std::fill_n(normalised + k, run, static_cast<uint16_t>(level_cached(i, w, core)));
      if constexpr (kTap) {
        if (tap_here) std::fill_n(taps + k, run, tap_value(v, o3, true));
      }
      k += run;
    }
  };
  // Cycle k stepped alone.
  auto one = [&](uint32_t k) __attribute__((always_inline)) {
    v.osc.step((source + (k + 1) * source_step) & 0xFFFFFFu);
    v.env.tick();
    normalised[k] = static_cast<uint16_t>(level_cached(i, v.osc.waveform_output(), core));
    if constexpr (kTap) {
      if (tap_here) taps[k] = tap_value(v, v.osc.osc3(), true);
    }
  };
  if (v.osc.floating_hold() != 0) {
    // No waveform (a silent voice, common on real traffic): the output holds between the floating
    // output's fades.
    for (uint32_t k = 0; k < n;) {
      const uint32_t m = std::min(n - k, v.osc.floating_hold());
      if (m == 0) {  // the fade's cycle
        one(k++);
        continue;
      }
      v.osc.skip_floating(m);
      hold(k, m, v.osc.waveform_output(), v.osc.osc3());
      k += m;
    }
    return;
  }
  if (v.osc.noise_hold() != 0) {
    // The noise alone: the output holds between the noise register's shifts.
    for (uint32_t k = 0; k < n;) {
      const uint32_t m = std::min(n - k, v.osc.noise_hold());
      if (m == 0) {  // the shift's cycle
        one(k++);
        continue;
      }
      v.osc.skip_noise(m);
      hold(k, m, v.osc.waveform_output(), v.osc.osc3());
      k += m;
    }
    return;
  }
  if (v.osc.test_alone()) {
    // The test bit (a hard restart, common on real traffic): the state settles after a cycle or two.
    bool settled = false;
    for (uint32_t k = 0; k < n;) {
      const uint32_t m = settled ? std::min(n - k, v.osc.countdown_hold()) : 0;
      if (m == 0) {
        const Oscillator::Snapshot before = v.osc.snapshot();
        one(k++);
        settled = v.osc.settled_since(before);
        continue;
      }
      v.osc.skip_countdowns(m);
      hold(k, m, v.osc.waveform_output(), v.osc.osc3());
      k += m;
    }
    return;
  }
  if (!v.osc.renders_plain()) {
    // 16-bit stores cannot alias the voice's 32-bit state, so that stays in registers through the loop.
    v.osc.run_alone(n, source, source_step, [&](uint32_t k, uint32_t w, uint32_t osc3) __attribute__((always_inline)) {
      v.env.tick();
      normalised[k] = static_cast<uint16_t>(level_cached(i, w, core));
      if constexpr (kTap) {
        if (tap_here) taps[k] = tap_value(v, osc3, true);
      }
    });
    return;
  }
  LevelCache& cache = level_cache_[i];
  if (v.env.idle_left() >= n) {
    // The envelope stands still through the whole stretch (it mostly does): look the levels up as
    // the waveform outputs come.
    v.env.skip_idle(n);
    cache.use_envelope(v.env.counter());
    if (v.osc.pulse_alone() && !(kTap && tap_here)) {
      const auto low = static_cast<uint16_t>(level_entry(i, 0, core));
      const auto high = static_cast<uint16_t>(level_entry(i, 0xFFF, core));
      v.osc.render_pulse(n, low, high, normalised);
      return;
    }
    // A level that lasts (a held note) gets the whole table at once, so the lookups need no tags.
    // The pulse alone above reads two entries only: its stretches do not count toward this.
    if (!cache.complete) {
      if (cache.served >= LevelCache::kCompleteAfter) {
        // Every entry as fill_level makes it (the same float operations in the same order; an entry
        // already held gets its own value again), in one loop over the waveform DAC the compiler widens.
        const uint8_t e = v.env.counter();
        const float envelope = v.env_dac[e], gain = core.gain[i];
        const double dc = core.voice_dc[e], vvr = core.vvr, vmin = core.vmin, n16 = core.n16;
        const uint32_t tag = cache.tag << 16;
        for (uint32_t x = 0; x < 4096; ++x) {
          const float level = envelope * v.wave_dac[x] * gain;
          cache.entry[x] = tag | static_cast<uint16_t>(static_cast<int32_t>((dc + level * vvr - vmin) * n16));
        }
        cache.complete = true;
      } else {
        cache.served += n;
      }
    }
    const uint32_t* const entries = cache.entry.data();
    if (cache.complete && !(kTap && tap_here)) {
      render_complete(v.osc, n, source, source_step, cache, normalised);
      return;
    }
    if (cache.complete) {
      v.osc.render_plain(n, source, source_step, [&](uint32_t k, uint32_t x, uint32_t o3) __attribute__((always_inline)) {
        normalised[k] = static_cast<uint16_t>(entries[x]);
        if constexpr (kTap) {
          if (tap_here) taps[k] = tap_value(v, o3, true);
        }
      });
      return;
    }
    v.osc.render_plain(n, source, source_step, [&](uint32_t k, uint32_t x, uint32_t o3) __attribute__((always_inline)) {
      normalised[k] = static_cast<uint16_t>(level_entry(i, x, core));
      if constexpr (kTap) {
        if (tap_here) taps[k] = tap_value(v, o3, true);
      }
    });
    return;
  }
  alignas(64) uint16_t w[Oscillator::kMaxRender];
  alignas(64) uint16_t osc3[kTap ? Oscillator::kMaxRender : 1];
  v.osc.render_plain(n, source, source_step, [&](uint32_t k, uint32_t x, uint32_t o3) __attribute__((always_inline)) {
    w[k] = static_cast<uint16_t>(x);
    if constexpr (kTap) osc3[k] = static_cast<uint16_t>(o3);
  });
  // The envelope counter stands still between its busy clocks. A counter that moves within the
  // stretch mostly starts a new cache generation at each step, whose entries would each be computed
  // once: the levels are computed here as fill_level does (the same float operations in the same
  // order), in a loop the compiler can widen, with no cache lookups. A complete generation of the
  // same counter is still read.
  const float* const wave_dac = v.wave_dac;
  const float gain = core.gain[i];
  const double vvr = core.vvr, vmin = core.vmin, n16 = core.n16;
  for (uint32_t k = 0; k < n;) {
    uint32_t m = std::min(n - k, v.env.idle_left());
    if (m == 0) {
      v.env.tick();
      m = 1;
    } else {
      v.env.skip_idle(m);
    }
    const uint8_t e = v.env.counter();
    const uint32_t end = k + m;
    if (cache.complete && cache.envelope == e) {
      for (uint32_t c = k; c < end; ++c) normalised[c] = static_cast<uint16_t>(cache.entry[w[c]]);
    } else {
      const float envelope = v.env_dac[e];
      const double dc = core.voice_dc[e];
      for (uint32_t c = k; c < end; ++c) {
        const float x = envelope * wave_dac[w[c]] * gain;
        normalised[c] = static_cast<uint16_t>(static_cast<int32_t>((dc + x * vvr - vmin) * n16));
      }
    }
    if constexpr (kTap) {
      if (tap_here)
        for (uint32_t c = k; c < end; ++c) taps[c] = tap_value(v, osc3[c], true);
    }
    k = end;
  }
}

template <bool kTap>
void Sid::voice_alone(int i, uint32_t n, uint32_t source, uint32_t source_step, const FilterCore& core, bool tap_here,
                     uint16_t* normalised, int16_t* taps) noexcept {
  voice_alone_body<kTap>(i, n, source, source_step, core, tap_here, normalised, taps);
}

template <bool kTap>
SIDCHIP_WIDE void Sid::voice_alone_wide(int i, uint32_t n, uint32_t source, uint32_t source_step, const FilterCore& core,
                                      bool tap_here, uint16_t* normalised, int16_t* taps) noexcept {
  voice_alone_body<kTap>(i, n, source, source_step, core, tap_here, normalised, taps);
}

template <class F, class R, bool kTap, bool kWide>
inline int Sid::run_body(F& filter, R* resampler, uint32_t cycles, int16_t* samples, int16_t* tap, int voice,
                        bool tap_on, int count, int capacity) noexcept {
  // The filter's feedback state and the output filter live in locals for the run.
  typename F::Kernel kernel = filter.kernel();
  OutputFilter output_filter = output_filter_;
  for (int i = 0; i < 3; ++i) {
    LevelCache& cache = level_cache_[i];
    if (cache.gain != kernel.core.gain[i] || cache.filter != &filter) {
      cache.renew();
      cache.gain = kernel.core.gain[i];
      cache.filter = &filter;
    }
  }
  // The run goes in stretches, each in passes over all its cycles: the voices (one at a time where
  // they can), their sums into the summer and the mixer, the filter's serial chain with the output
  // filter, and the resampler. Apart, each loop stays small, the voices' state stays in registers,
  // and the filter's chain of dependent lookups is not held up by anything else.
  constexpr uint32_t kStretch = Oscillator::kMaxRender;
  static_assert(kStretch <= SincResampler::kBlock, "each stretch goes to the resampler as one block");
  alignas(64) uint16_t normalised[3][kStretch];
  alignas(64) uint32_t vsum[kStretch];
  alignas(64) uint32_t vmix[kStretch];
  [[maybe_unused]] alignas(64) int32_t outputs[kStretch];
  alignas(64) int16_t taps[kTap ? kStretch : 1];
  FilterCore& core = kernel.core;
  const bool voices_alone = voices_run_alone();
  if (kTap) std::fill_n(taps, kStretch, int16_t{0});
  while (cycles != 0) {
    const uint32_t n = std::min(cycles, kStretch);
    if (voices_alone) {
      uint32_t start[3], step[3];
      ring_sources(start, step);
      for (int i = 0; i < 3; ++i) {
        if constexpr (kWide) voice_alone_wide<kTap>(i, n, start[i], step[i], core, i == voice && tap_on, normalised[i], taps);
        else voice_alone<kTap>(i, n, start[i], step[i], core, i == voice && tap_on, normalised[i], taps);
      }
    } else {
      for (uint32_t k = 0; k < n; ++k) {
        clock_voices();
        for (int i = 0; i < 3; ++i) {
          voices_[i].osc.output();
          normalised[i][k] = static_cast<uint16_t>(level_cached(i, voices_[i].osc.waveform_output(), core));
        }
        if constexpr (kTap) taps[k] = tap_value(voices_[voice], voices_[voice].osc.osc3(), tap_on);
      }
    }
    {
      const uint32_t s0 = core.to_summer[0], s1 = core.to_summer[1], s2 = core.to_summer[2];
      const uint32_t m0 = core.to_mixer[0], m1 = core.to_mixer[1], m2 = core.to_mixer[2];
      const uint16_t *a = normalised[0], *b = normalised[1], *c = normalised[2];
      for (uint32_t k = 0; k < n; ++k) {
        vsum[k] = core.summer_base + (a[k] & s0) + (b[k] & s1) + (c[k] & s2);
        vmix[k] = core.mixer_base + (a[k] & m0) + (b[k] & m1) + (c[k] & m2);
      }
    }
    bool output_on = true;
    if constexpr (std::is_same_v<R, AnyResampler>) output_on = resampler->resampler != nullptr;
    if (output_on) {
      kernel.run(vsum, vmix, n, [&](uint32_t k, uint32_t m) __attribute__((always_inline)) {
        outputs[k] = output_filter.step(kernel.volume_output(m));
      });
      auto emit = [&](uint32_t k, int32_t y) __attribute__((always_inline)) {
        const int16_t s = finish(y);
        if (count >= capacity) return;  // the caller's buffer is full: the sample is dropped
        if constexpr (kTap) {
          if (tap) tap[count] = taps[k];
        }
        samples[count++] = s;
      };
      resampler->input_block(outputs, n, emit);
    } else {
      kernel.run(vsum, vmix, n, [&](uint32_t, uint32_t m) __attribute__((always_inline)) {
        output_filter.step(kernel.volume_output(m));
      });
    }
    cycles -= n;
  }
  for (Voice& v : voices_) v.env.end_run();
  filter.store(kernel);
  output_filter_ = output_filter;
  return count;
}

template <class F, class R, bool kTap>
int Sid::run(F& filter, R* resampler, uint32_t cycles, int16_t* samples, int16_t* tap, int voice, bool tap_on,
             int count, int capacity) noexcept {
  return run_body<F, R, kTap, false>(filter, resampler, cycles, samples, tap, voice, tap_on, count, capacity);
}

template <class F, class R, bool kTap>
SIDCHIP_WIDE int Sid::run_wide(F& filter, R* resampler, uint32_t cycles, int16_t* samples, int16_t* tap, int voice,
                              bool tap_on, int count, int capacity) noexcept {
  return run_body<F, R, kTap, true>(filter, resampler, cycles, samples, tap, voice, tap_on, count, capacity);
}

// Two builds of the clock loop: one for the two-pass sinc resampler without a tap, the way the
// program plays and renders (also in the AVX2 and BMI2 build), and one general build for every
// other method, for no resampler, and for the tap, which picks the method once a stretch.
template <class F>
int Sid::run_all(F& filter, uint32_t cycles, int16_t* samples, int16_t* tap, int voice, int capacity) noexcept {
  const bool fast = tap == nullptr && sampling_ == TwoPassSinc;
  auto* sinc = fast ? static_cast<TwoPassSincResampler*>(resampler_.get()) : nullptr;
  AnyResampler any{sampling_ < 0 ? nullptr : resampler_.get(), sampling_};
  const bool tap_on = tap != nullptr && voices_[voice].osc.waveform() != 0;
  const bool wide = clock_code::use_wide();
  int count = 0;
  while (cycles > 0) {
    const uint32_t n = std::min(cycles, cycles_to_sync_);
    if (!fast) count = run<F, AnyResampler, true>(filter, &any, n, samples, tap, voice, tap_on, count, capacity);
    else if (wide) count = run_wide<F, TwoPassSincResampler, false>(filter, sinc, n, samples, tap, voice, false, count, capacity);
    else count = run<F, TwoPassSincResampler, false>(filter, sinc, n, samples, tap, voice, false, count, capacity);
    cycles -= n;
    cycles_to_sync_ -= n;
    if (cycles_to_sync_ == 0) schedule_sync(true);
  }
  return count;
}

int Sid::clock(uint32_t cycles, int16_t* samples, int capacity) noexcept {
  if (!current_filter_->bound()) [[unlikely]]
    if (!bind_filter()) return 0;
  if (samples == nullptr) capacity = 0;
  capacity = std::max(capacity, 0);
  if (model_ == ChipModel::MOS6581) return run_all(filter6581_, cycles, samples, nullptr, 0, capacity);
  return run_all(filter8580_, cycles, samples, nullptr, 0, capacity);
}

int Sid::clock_with_tap(uint32_t cycles, int16_t* samples, int16_t* tap, int voice, int capacity) noexcept {
  if (samples == nullptr || tap == nullptr || voice < 0 || voice > 2) return 0;
  if (!current_filter_->bound()) [[unlikely]]
    if (!bind_filter()) return 0;
  capacity = std::max(capacity, 0);
  if (model_ == ChipModel::MOS6581) return run_all(filter6581_, cycles, samples, tap, voice, capacity);
  return run_all(filter8580_, cycles, samples, tap, voice, capacity);
}

void Sid::clock_no_output(uint32_t cycles) noexcept {
  while (cycles > 0) {
    const uint32_t n = std::min({cycles, cycles_to_sync_, Oscillator::kMaxRender});
    // As the clock loop (the envelopes never read the oscillators).
    if (voices_run_alone()) {
      uint32_t start[3], step[3];
      ring_sources(start, step);
      for (int i = 0; i < 3; ++i) {
        voices_[i].osc.run_without_output(n, start[i], step[i]);
        voices_[i].env.tick_many(n);
      }
    } else {
      run_cycles(n, [this]() noexcept {
        voices_[0].osc.output();
        voices_[1].osc.output();
        voices_[2].osc.output();
      });
    }
    cycles -= n;
    cycles_to_sync_ -= n;
    if (cycles_to_sync_ == 0) schedule_sync(true);
  }
  for (Voice& v : voices_) v.env.end_run();
}

ChipSnapshot Sid::snapshot() const {
  ChipSnapshot s;
  s.model = model_;
  s.regs = regs_;
  for (int i = 0; i < 3; ++i) {
    s.oscillator[i] = voices_[i].osc.snapshot();
    s.envelope[i] = voices_[i].env.snapshot();
  }
  s.filter6581 = filter6581_.state();
  s.filter8580 = filter8580_.state();
  s.output_low = output_filter_.low();
  s.output_high = output_filter_.high();
  s.dither_state = dither_.state();
  s.dither_low = dither_.low();
  s.dither_mask = dither_.mask();
  s.dither_centre = dither_.centre();
  s.dac_leakage = dac_leakage_;
  return s;
}

void Sid::reset() noexcept {
  regs_ = {};
  for (Voice& v : voices_) {
    v.osc.reset();
    v.env.reset();
  }
  filter6581_.reset();
  filter8580_.reset();
  output_filter_.reset();
  if (resampler_) resampler_->reset();
  schedule_sync(false);
}

void Sid::select_model(ChipModel model) {
  use_model(model);
  current_filter_->bind();
}

void Sid::use_model(ChipModel model) {
  if (model != ChipModel::MOS6581 && model != ChipModel::MOS8580) throw SidError("Unknown chip type");
  const bool is6581 = model == ChipModel::MOS6581;
  auto pulldown = wave_tables::pulldown(model);
  LadderDac dac8(8);
  dac8.build(model, dac_leakage_);
  LadderDac dac12(12);
  dac12.build(model, dac_leakage_);

  model_ = model;
  current_filter_ = is6581 ? static_cast<Filter*>(&filter6581_) : static_cast<Filter*>(&filter8580_);
  scale_ = is6581 ? 3 : 5;
  for (unsigned i = 0; i < 256; ++i) env_dac_[i] = static_cast<float>(dac8.output(i, false));
  // The 6581's waveform ladder is compressed toward its top and centred at code 0x380.
  const bool compress = is6581;
  const double zero = dac12.output(is6581 ? kZeroCode6581 : 2048u, compress);
  for (unsigned i = 0; i < 4096; ++i) wave_dac_[i] = static_cast<float>(dac12.output(i, compress) - zero);
  for (LevelCache& cache : level_cache_) cache.filter = nullptr;  // the DAC tables change
  for (Voice& v : voices_) {
    v.wave_dac = wave_dac_.data();
    v.env_dac = env_dac_.data();
    v.osc.set_model(model, pulldown);
  }
  current_filter_->reset_integrators();
  current_filter_->clear_outputs();
}

void Sid::set_dac_leakage(double scale) {
  dac_leakage_ = std::clamp(scale, 0.0, 1.0);
  use_model(model_);
}

void Sid::select_sampling(double clock, int method, double rate) {
  if (!(std::isfinite(clock) && clock >= 1000.0 && clock <= 1e8)) throw SidError("Unsupported sampling rate");
  output_filter_.set_clock(clock);
  std::unique_ptr<Resampler> next;
  switch (method) {
    case ZeroOrder:
      if (!(std::isfinite(rate) && rate > 0 && rate < clock && clock / rate < 2000.0))
        throw SidError("Unsupported sampling rate");
      next = std::make_unique<ZeroOrderResampler>(clock, rate);
      break;
    case TwoPassSinc: next = std::make_unique<TwoPassSincResampler>(clock, rate); break;
    case Pass: next = std::make_unique<PassThrough>(); break;
    default: throw SidError("Unknown sampling method");
  }
  resampler_ = std::move(next);
  sampling_ = method;
}

void Sid::probe_filter(const int16_t* inputs, uint16_t* outputs, int count) noexcept {
  if (inputs == nullptr || outputs == nullptr) return;
  if (!current_filter_->bound()) [[unlikely]]
    if (!bind_filter()) return;
  for (int k = 0; k < count; ++k) {
    current_filter_->set_external_input(static_cast<float>(inputs[k]) / 65535.0f);
    float level[3];
    uint8_t envelope[3];
    for (int i = 0; i < 3; ++i) {
      voices_[i].osc.output();
      envelope[i] = voices_[i].env.counter();
      level[i] = voices_[i].level();
    }
    outputs[k] = model_ == ChipModel::MOS6581 ? filter6581_.clock(level, envelope) : filter8580_.clock(level, envelope);
  }
}

}  // namespace sidchip
