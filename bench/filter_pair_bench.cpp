// Two questions for splitting a render in two halves run in one loop on one core: the second
// half's chip starts a while before the split from a guessed filter state (its voices exact), and
// its output from the split on is kept only if its filter, external filter and resampler state
// then equal the first half's.
//
// 1. Throughput (BM_FilterPair*): the filter's chain (FilterKernel over the voices' recorded summer
//    and mixer inputs, with the register writes in place, as BM_StageFilter* runs it) over the
//    GoatTracker fixtures' first three seconds ("Consultant": consultant.sng's first twelve, an
//    8580 song that feeds the filter throughout), split at the middle cycle into two halves.
//    "Kernel" is the chip's own loop (FilterKernel::run, with its shortcut for a filter at rest)
//    over one half then the other; "One" the same steps without the shortcut; "TwoPlain" the two
//    halves' chains in one loop, a cycle of each in turn, without the shortcut; "Two" the same with
//    the shortcut for each chain (a chain at rest leaves the other to run on alone). "External"
//    adds the volume lookup and the external filter in the loop as the chip has them; "TwoApart"
//    is "Two" with both external filters after the stretch in a loop of their own. "Wide" is the
//    AVX2 and BMI2 build the render runs. Items are chip cycles of both halves; all the loops give
//    the same values (checked at the start); rest_share is the share of cycles the shortcut takes.
// 2. Meeting (BM_FilterMeet*): over each fixture's first 30 s, at every half second from 1 s while
//    5 s of the stream follow (49 splits a song, 196 a model), a second filter and external filter
//    start from a guess and step beside the true ones on the same input and register writes. The
//    figures are the cycles from the start until the filter's state (both integrators and the three
//    outputs the loop carries) equals the true one, then until the external filter's low and high
//    do too, looked at every 128 cycles (once equal they stay so: same state, same input). Guesses:
//    "Reset" the integrators' start values and zero outputs; "Earlier" the true state of a second
//    before; "ExactFilter" the true filter state with the external filter reset; "Nudged" the true
//    state with the band-pass charge one unit off; "Exact" the true state (the set-up's check: met
//    at the first look). "Long" follows the splits at 1 s to 5 s for 25 s. Each song's figures go
//    to stderr. The resampler's rings hold the external filter's last outputs and nothing more, so
//    they equal once those have for the rings' length (at 44.1 kHz 2,048 cycles then 2,048
//    intermediate samples, about 22,000 cycles), its phase being a function of the cycle count.
//
// Measured (15-core EPYC, no hardware counters in this machine; five repetitions, medians, load
// 3.6-6.8 from the other helpers), M chip cycles a second, both halves, baseline build / Wide:
//                     fixtures 8580   fixtures 6581   Consultant 8580   Consultant 6581 (both Wide)
//   filter alone
//     Kernel            218 / 214       151 / 143           102               75
//     One               101 / 101        79 /  79           102               -
//     TwoPlain          159 / 154        88 /  89           157               -
//     Two               211 / 208       143 / 139           162               87
//   with the external filter
//     Kernel            151 / 166       115 / 115           100               70
//     One                94 /  95        69 /  70            94               -
//     TwoPlain          112 / 112        71 /  71           105               -
//     Two               158 / 158       111 / 109           104               71
//     TwoApart          151 / 149       109 / 108           115               74
//   rest_share          0.58            0.54                0.013             0.007
// A second run at load 3-6 gave the same ratios within about 0.15 and figures up to 15 % lower.
// The pair loops swing most with the other helpers' load (Consultant 8580 TwoPlain Wide 87-157 M
// within minutes, the same build, where One stayed at 86-102 M): two chains need the core's whole
// issue width, which another thread on the core takes, one chain waits on its latency anyway.
// Two chains in one loop against one: 1.5-1.6x on the 8580's bare chain, 1.1x on the 6581's; with
// the external filter in the loop 1.1-1.2x (8580) and 1.0x (6581): under 1.7x everywhere. Against
// the chip's loop with its rest shortcut the pair gains nothing on the fixtures (0.95-1.05x); on
// consultant.sng, where the filter hardly rests, 1.6x on the filter alone but 1.04-1.15x with the
// external filter (the render's case), and 1.0-1.16x on the 6581. At ~2.45 GHz the bare chain
// takes about 24 clock cycles a chip cycle and two chains about 31 a pair: past the chain's own
// latency the pair is held by the loop's work (two chains' values do not fit the registers), more
// so with the external filter and with the 6581's gate tables.
// Meeting, per song (Reset / Earlier / Nudged, share of splits whose filter never met in 5 s):
//   consultant.sng    8580  100 / 100 / 98 %      6581   98 / 100 / 100 %
//   everlasting.sng   8580  100 / 100 / 90 %      6581   94 /  84 /  88 %
//   tempo2test.sng    8580    0 /   0 / 100 %     6581    0 /   0 / 100 %
//   wavecmdtest.sng   8580    0 /   0 / 100 %     6581    0 /   0 / 100 %
// In the two songs that feed the filter, a filter started from any state but the true one stays
// apart for the 5 s (and for 25 s: 8580 all nine splits of each, 6581 all of consultant.sng and
// five of nine of everlasting.sng), its volume output differing on 5-20 % (8580) and 9-60 %
// (6581) of the last second's cycles by up to 4-6 (8580) and 28-33 (6581) steps: one unit of one
// charge grows into as large a difference as a reset. The two songs that feed it nothing hold its
// input from the start, so from reset it comes to the same rest as the true filter (in 5.0-5.1 ms
// on the 8580, 6.8-6.9 ms on the 6581), yet a charge one unit off stays off (the volume output
// the same): the integrators do not forget a difference, they meet only where both come to the
// same rest from the same start. The external filter alone, the filter exact ("ExactFilter"),
// meets in a median of 1.7-2.4 s and a 90th percentile of 2.2-2.6 s on every song and both
// models, never missing the 5 s (its high-pass closes a difference by its >> 17 a cycle).
// Reading: the design is not worth building. Where the filter is in use its state never meets, so
// the second half would be run again almost always (the render's filter loop then about 1.5x its
// time today: the pair pass and the second half again); where it meets the filter rests and the
// chip's loop already skips it, and the pair loop is no faster there. On the render it would gain
// nothing and lose where the filter is used.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "csrc/sidchip/cpu_features.h"
#include "csrc/sidchip/filter.h"
#include "csrc/sidchip/output.h"
#include "csrc/sidchip/sid.h"
#include "sidcore/engine/live_player.h"
#include "stage_recording.h"

namespace filter_pair_bench {
namespace {

using sidchip::ChipModel;
using sidchip::Filter6581;
using sidchip::Filter8580;
using sidchip::FilterKernel;
using sidchip::OutputFilter;

constexpr int kFrames = 1500;                        // 30 s of PAL frames a song
constexpr uint32_t kStageCycles = 3 * 50 * 19656;   // the throughput's three seconds a song
constexpr uint32_t kConsultantCycles = 12 * 50 * 19656;  // consultant.sng's first twelve seconds
constexpr uint32_t kStretch = sidchip::Oscillator::kMaxRender;
constexpr uint64_t kSecond = 50 * 19656;             // a PAL second of cycles, as the streams count them
constexpr uint64_t kMeetLimit = 5 * kSecond;         // a guess not met by then is never met
constexpr uint32_t kLook = 128;                      // cycles between looks at the states

using stage_recording::Segment;
using stage_recording::Stream;
using stage_recording::voice_sums;
using stage_recording::Write;
using stage_recording::write_filter;

struct Streams {
  std::vector<Stream> list;
  std::string error;  // the fixtures without a stream, each with its reason
};

// The fixtures' SID writes over kFrames frames at their cycles.
const Streams& streams() {
  static const Streams all = [] {
    stage_recording::Fixtures fixtures = stage_recording::record_goattracker(kFrames);
    Streams out{std::move(fixtures.list), std::move(fixtures.skipped)};
    if (out.list.empty() && out.error.empty()) out.error = "no songs (fixtures missing?)";
    return out;
  }();
  return all;
}

// ---- Throughput ----

// One half of the recorded input: the writes before it (registers only) and its segments.
struct Half {
  std::vector<Write> prelude;
  std::vector<Segment> segments;
  const uint32_t* vsum = nullptr;
  const uint32_t* vmix = nullptr;
  uint64_t cycles = 0;
};

struct StageInput : stage_recording::VoiceInput {
  Half halves[2];
};

// consultant: consultant.sng's first kConsultantCycles alone, else every fixture's first kStageCycles.
template <class F>
StageInput record_stages(ChipModel model, bool consultant) {
  StageInput in;
  static_cast<stage_recording::VoiceInput&>(in) = stage_recording::record_voices<F>(
      streams().list, model, consultant ? kConsultantCycles : kStageCycles, consultant ? "consultant.sng" : "");
  // The halves: the cycles before the middle one and from it on.
  const uint64_t middle = in.vsum.size() / 2;
  uint64_t at = 0;
  for (const Segment& s : in.segments) {
    if (at + s.cycles <= middle) {
      in.halves[0].segments.push_back(s);
      in.halves[1].prelude.insert(in.halves[1].prelude.end(), s.writes.begin(), s.writes.end());
    } else if (at >= middle) {
      in.halves[1].segments.push_back(s);
    } else {
      const auto first = static_cast<uint32_t>(middle - at);
      in.halves[0].segments.push_back({first, {}});
      in.halves[1].segments.push_back({s.cycles - first, s.writes});
    }
    at += s.cycles;
  }
  in.halves[0].vsum = in.vsum.data();
  in.halves[0].vmix = in.vmix.data();
  in.halves[0].cycles = middle;
  in.halves[1].vsum = in.vsum.data() + middle;
  in.halves[1].vmix = in.vmix.data() + middle;
  in.halves[1].cycles = in.vsum.size() - middle;
  return in;
}

template <class F, bool kConsultant>
const StageInput& stage_input(ChipModel model) {
  static const StageInput in = record_stages<F>(model, kConsultant);
  return in;
}

// A half's filter and external filter going through its segments.
template <class F>
struct Runner {
  F filter;
  OutputFilter external;
  typename F::Kernel kernel;
  const Half* half = nullptr;
  std::size_t segment = 0;
  uint32_t left = 0;   // cycles left of the segment
  std::size_t at = 0;  // the next cycle's index in the half

  void start(const Half& h) {
    filter.reset();  // the registers as at power-on, then as written before the half
    for (const Write& w : h.prelude) write_filter(filter, w.reg, w.value);
    filter.reset_integrators();
    filter.clear_outputs();
    external.set_clock(engine::kClockHz);
    external.reset();
    half = &h;
    segment = 0;
    at = 0;
    left = h.segments.empty() ? 0 : h.segments[0].cycles;
    kernel = filter.kernel();
    advance(0);
  }
  bool done() const { return segment == half->segments.size(); }
  const uint32_t* vsum() const { return half->vsum + at; }
  const uint32_t* vmix() const { return half->vmix + at; }
  // After m cycles of the segment: at its end the filter takes the writes.
  void advance(uint32_t m) {
    at += m;
    left -= m;
    while (!done() && left == 0) {
      filter.store(kernel);
      for (const Write& w : half->segments[segment].writes) write_filter(filter, w.reg, w.value);
      if (++segment < half->segments.size()) left = half->segments[segment].cycles;
      kernel = filter.kernel();
    }
  }
  // What the run leaves, to check the loops against each other.
  uint64_t digest() const {
    const sidchip::FilterState s = filter.state();
    return (uint64_t(uint32_t(s.vlp)) * 31 + uint32_t(s.vbp)) * 31 + uint32_t(s.hp_integrator.vc) +
           uint64_t(uint32_t(s.bp_integrator.vc)) * 7 + uint64_t(uint32_t(external.high())) * 13 +
           uint64_t(uint32_t(external.low())) * 17;
  }
};

// The values FilterKernel::run carries through its loop, for one chain: the same steps as its
// step(), without the shortcut for settled stretches.
template <class Integ>
struct Lane {
  typename Integ::Chain chain;
  int32_t hpv, bpv, lpv;
  const uint16_t* summer;
  const uint16_t* resonance;
  const uint16_t* mixer;
  const uint16_t* volume;
  uint32_t lp_mask, bp_mask, hp_mask;
  uint32_t bp16, lp16;

  explicit Lane(const FilterKernel<Integ>& k)
      : chain(k.hp, k.bp, k.core), hpv(k.core.hp), bpv(k.core.bp), lpv(k.core.lp), summer(k.core.summer),
        resonance(k.core.resonance), mixer(k.core.mixer), volume(k.core.volume), lp_mask(k.core.lp_mask),
        bp_mask(k.core.bp_mask), hp_mask(k.core.hp_mask), bp16(sidchip::detail::index16(bpv)),
        lp16(sidchip::detail::index16(lpv)) {}
  // One cycle; returns the mixer's index.
  [[gnu::always_inline]] uint32_t step(uint32_t vsum, uint32_t vmix) {
    const uint32_t r = resonance[bp16] + vsum;
    const uint32_t i = lp16 + r;
    hpv = summer[i];
    lpv = chain.step(i, r, bpv);
    bp16 = sidchip::detail::index16(bpv);
    lp16 = sidchip::detail::index16(lpv);
    return vmix + (lp16 & lp_mask) + (bp16 & bp_mask) + (static_cast<uint32_t>(hpv) & hp_mask);
  }
  // Everything a step reads besides its input: a step that leaves it as it was leaves it so on
  // every later cycle of a held input, as FilterKernel::run's shortcut takes it.
  auto key() const { return std::make_pair(chain.key(), std::array<int32_t, 3>{hpv, bpv, lpv}); }
  // The mixer index less its input, while the filter rests.
  uint32_t held() const { return (lp16 & lp_mask) + (bp16 & bp_mask) + (static_cast<uint32_t>(hpv) & hp_mask); }
  void store(FilterKernel<Integ>& k) const {
    chain.store(k.hp, k.bp);
    k.core.hp = hpv;
    k.core.bp = bpv;
    k.core.lp = lpv;
  }
};

enum class Loop { Kernel, One, TwoPlain, Two, TwoApart };

bool holds(const uint32_t* v, uint32_t n) {
  return n > 1 && std::all_of(v + 1, v + n, [x = v[0]](uint32_t y) { return x == y; });
}

// A stretch of two lanes in one loop with FilterKernel::run's shortcut for each: a lane whose
// summer input holds is checked for rest at its first cycle (and every kRestCheck-th after, where
// the chain asks so); a lane found at rest takes its outputs as they stand, and the other one runs
// on alone, checked the same way. emit_a(k, m) and emit_b(k, m) take each cycle's mixer index.
template <class Integ, class EmitA, class EmitB>
[[gnu::always_inline]] inline void pair_with_rest(Lane<Integ>& la, Lane<Integ>& lb, const uint32_t* vs_a,
                                                  const uint32_t* vm_a, const uint32_t* vs_b, const uint32_t* vm_b,
                                                  uint32_t n, EmitA&& emit_a, EmitB&& emit_b) {
  constexpr uint32_t kEvery = Integ::Chain::kRestCheck;
  bool check_a = holds(vs_a, n), check_b = holds(vs_b, n);
  bool rest_a = false, rest_b = false;
  uint32_t k = 0;
  auto both = [&](uint32_t j) __attribute__((always_inline)) {
    const uint32_t ma = la.step(vs_a[j], vm_a[j]);
    const uint32_t mb = lb.step(vs_b[j], vm_b[j]);
    emit_a(j, ma);
    emit_b(j, mb);
  };
  while (k < n) {
    uint32_t end = n;
    if (check_a || check_b) {
      const auto before_a = la.key();
      const auto before_b = lb.key();
      both(k++);
      rest_a = check_a && la.key() == before_a;
      rest_b = check_b && lb.key() == before_b;
      if (rest_a || rest_b) break;
      if constexpr (kEvery == 0) check_a = check_b = false;
      else end = std::min(n, k + kEvery - 1);
    }
    for (; k < end; ++k) both(k);
  }
  // One lane at rest (or both): the other goes on alone.
  auto alone = [&](Lane<Integ>& l, const uint32_t* vs, const uint32_t* vm, bool check, auto&& emit) __attribute__((always_inline)) {
    for (uint32_t j = k; j < n;) {
      if (check) {
        const auto before = l.key();
        emit(j, l.step(vs[j], vm[j]));
        ++j;
        if (l.key() == before) {
          const uint32_t held = l.held();
          for (; j < n; ++j) emit(j, vm[j] + held);
          return;
        }
        if constexpr (kEvery == 0) check = false;
        const uint32_t end = kEvery == 0 ? n : std::min(n, j + kEvery - 1);
        for (; j < end; ++j) emit(j, l.step(vs[j], vm[j]));
      } else {
        for (; j < n; ++j) emit(j, l.step(vs[j], vm[j]));
      }
    }
  };
  if (rest_a) {
    const uint32_t held = la.held();
    for (uint32_t j = k; j < n; ++j) emit_a(j, vm_a[j] + held);
  }
  if (rest_b) {
    const uint32_t held = lb.held();
    for (uint32_t j = k; j < n; ++j) emit_b(j, vm_b[j] + held);
  }
  if (rest_a && !rest_b) alone(lb, vs_b, vm_b, check_b, emit_b);
  if (rest_b && !rest_a) alone(la, vs_a, vm_a, check_a, emit_a);
}

// A stretch of n cycles of one runner; with kExternal the outputs go through the external filter
// into a buffer as the chip's loop writes them, else the mixer indices are summed.
template <class F, Loop kLoop, bool kExternal>
[[gnu::always_inline]] inline uint64_t stretch_one(Runner<F>& a, uint32_t n, int32_t* out) {
  uint64_t sum = 0;
  OutputFilter ext = a.external;
  const uint32_t* vs = a.vsum();
  const uint32_t* vm = a.vmix();
  if constexpr (kLoop == Loop::Kernel) {
    auto& kernel = a.kernel;
    a.kernel.run(vs, vm, n, [&](uint32_t k, uint32_t m) __attribute__((always_inline)) {
      if constexpr (kExternal) out[k] = ext.step(kernel.volume_output(m));
      else sum += m;
    });
  } else {
    Lane<typename F::Kernel::Integrator> lane(a.kernel);
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t m = lane.step(vs[k], vm[k]);
      if constexpr (kExternal) out[k] = ext.step(lane.volume[lane.mixer[m]]);
      else sum += m;
    }
    lane.store(a.kernel);
  }
  if constexpr (kExternal) benchmark::DoNotOptimize(out);
  a.external = ext;
  a.advance(n);
  return sum;
}

// Both halves: for kLoop Two, the two chains in one loop while both have cycles, a cycle of each in
// turn; else (and for the rest of the longer half) one half after the other.
template <class F, Loop kLoop, bool kExternal>
[[gnu::always_inline]] inline uint64_t run_halves(Runner<F>& a, Runner<F>& b) {
  alignas(64) int32_t out_a[kStretch];
  alignas(64) int32_t out_b[kStretch];
  uint64_t sum = 0;
  if constexpr (kLoop != Loop::Kernel && kLoop != Loop::One) {
    while (!a.done() && !b.done()) {
      const uint32_t n = std::min({a.left, b.left, kStretch});
      OutputFilter ext_a = a.external, ext_b = b.external;
      const uint32_t *vs_a = a.vsum(), *vm_a = a.vmix(), *vs_b = b.vsum(), *vm_b = b.vmix();
      Lane<typename F::Kernel::Integrator> la(a.kernel), lb(b.kernel);
      if constexpr (kLoop == Loop::Two) {
        auto emit_a = [&](uint32_t k, uint32_t m) __attribute__((always_inline)) {
          if constexpr (kExternal) out_a[k] = ext_a.step(la.volume[la.mixer[m]]);
          else sum += m;
        };
        auto emit_b = [&](uint32_t k, uint32_t m) __attribute__((always_inline)) {
          if constexpr (kExternal) out_b[k] = ext_b.step(lb.volume[lb.mixer[m]]);
          else sum += m;
        };
        pair_with_rest(la, lb, vs_a, vm_a, vs_b, vm_b, n, emit_a, emit_b);
      } else if constexpr (kLoop == Loop::TwoApart) {
        // The mixer indices first, then both external filters in a loop of their own.
        uint32_t* const mix_a = reinterpret_cast<uint32_t*>(out_a);
        uint32_t* const mix_b = reinterpret_cast<uint32_t*>(out_b);
        auto emit_a = [&](uint32_t k, uint32_t m) __attribute__((always_inline)) {
          if constexpr (kExternal) mix_a[k] = m;
          else sum += m;
        };
        auto emit_b = [&](uint32_t k, uint32_t m) __attribute__((always_inline)) {
          if constexpr (kExternal) mix_b[k] = m;
          else sum += m;
        };
        pair_with_rest(la, lb, vs_a, vm_a, vs_b, vm_b, n, emit_a, emit_b);
        if constexpr (kExternal)
          for (uint32_t k = 0; k < n; ++k) {
            out_a[k] = ext_a.step(la.volume[la.mixer[mix_a[k]]]);
            out_b[k] = ext_b.step(lb.volume[lb.mixer[mix_b[k]]]);
          }
      } else {
        for (uint32_t k = 0; k < n; ++k) {
          const uint32_t ma = la.step(vs_a[k], vm_a[k]);
          const uint32_t mb = lb.step(vs_b[k], vm_b[k]);
          if constexpr (kExternal) {
            out_a[k] = ext_a.step(la.volume[la.mixer[ma]]);
            out_b[k] = ext_b.step(lb.volume[lb.mixer[mb]]);
          } else {
            sum += ma + mb;
          }
        }
      }
      la.store(a.kernel);
      lb.store(b.kernel);
      if constexpr (kExternal) {
        benchmark::DoNotOptimize(out_a);
        benchmark::DoNotOptimize(out_b);
      }
      a.external = ext_a;
      b.external = ext_b;
      a.advance(n);
      b.advance(n);
    }
  }
  constexpr Loop kAlone = kLoop == Loop::Kernel || kLoop == Loop::Two || kLoop == Loop::TwoApart ? Loop::Kernel : Loop::One;
  while (!a.done()) sum += stretch_one<F, kAlone, kExternal>(a, std::min(a.left, kStretch), out_a);
  while (!b.done()) sum += stretch_one<F, kAlone, kExternal>(b, std::min(b.left, kStretch), out_b);
  return sum;
}

template <class F, Loop kLoop, bool kExternal>
uint64_t run_base(Runner<F>& a, Runner<F>& b) {
  return run_halves<F, kLoop, kExternal>(a, b);
}
template <class F, Loop kLoop, bool kExternal>
__attribute__((target("avx2,bmi,bmi2"))) uint64_t run_wide(Runner<F>& a, Runner<F>& b) {
  return run_halves<F, kLoop, kExternal>(a, b);
}

template <class F, Loop kLoop, bool kExternal>
uint64_t run_pass(const StageInput& in, bool wide, Runner<F>& a, Runner<F>& b) {
  a.start(in.halves[0]);
  b.start(in.halves[1]);
  return wide ? run_wide<F, kLoop, kExternal>(a, b) : run_base<F, kLoop, kExternal>(a, b);
}

// The loops' sums of mixer indices (0 with the external filter, whose outputs are not summed) and
// end states, which must agree.
template <class F, bool kExternal>
bool loops_agree(const StageInput& in) {
  const bool wide = sidchip::cpu::has_avx2_bmi2();
  Runner<F> a, b;
  std::vector<std::pair<uint64_t, uint64_t>> seen;
  auto note = [&](uint64_t sum) { seen.emplace_back(sum, a.digest() * 3 + b.digest()); };
  note(run_pass<F, Loop::Kernel, kExternal>(in, false, a, b));
  note(run_pass<F, Loop::One, kExternal>(in, false, a, b));
  note(run_pass<F, Loop::TwoPlain, kExternal>(in, wide, a, b));
  note(run_pass<F, Loop::Two, kExternal>(in, wide, a, b));
  note(run_pass<F, Loop::TwoApart, kExternal>(in, wide, a, b));
  const bool same = std::all_of(seen.begin(), seen.end(), [&](const auto& x) { return x == seen[0]; });
  if (!same)
    for (const auto& [sum, digest] : seen) std::fprintf(stderr, "loop sum %llu end %llu\n", (unsigned long long)sum, (unsigned long long)digest);
  return same;
}

// The share of the input's cycles FilterKernel::run takes at rest (checked as it checks).
template <class F>
double rest_share(const StageInput& in) {
  using Integ = typename F::Kernel::Integrator;
  constexpr uint32_t kEvery = Integ::Chain::kRestCheck;
  uint64_t rest = 0;
  for (const Half& h : in.halves) {
    Runner<F> r;
    r.start(h);
    while (!r.done()) {
      const uint32_t n = std::min(r.left, kStretch);
      const uint32_t* vs = r.vsum();
      const uint32_t* vm = r.vmix();
      Lane<Integ> lane(r.kernel);
      uint32_t k = 0;
      if (holds(vs, n)) {
        while (k < n) {
          const auto before = lane.key();
          lane.step(vs[k], vm[k]);
          ++k;
          if (lane.key() == before) {
            rest += n - k;
            k = n;
            break;
          }
          if constexpr (kEvery == 0) break;
          for (const uint32_t end = std::min(n, k + kEvery - 1); k < end; ++k) lane.step(vs[k], vm[k]);
        }
      }
      for (; k < n; ++k) lane.step(vs[k], vm[k]);
      lane.store(r.kernel);
      r.advance(n);
    }
  }
  return double(rest) / double(in.vsum.size());
}

template <class F, Loop kLoop, bool kExternal, bool kConsultant = false>
void pair_throughput(benchmark::State& state, ChipModel model, bool wide) {
  if (streams().list.empty()) {
    state.SkipWithError(streams().error.c_str());
    return;
  }
  if (wide && !sidchip::cpu::has_avx2_bmi2()) {
    state.SkipWithError("no AVX2 and BMI2");
    return;
  }
  const StageInput& in = stage_input<F, kConsultant>(model);
  if (in.vsum.empty()) {
    state.SkipWithError("no consultant.sng");
    return;
  }
  static const bool agree = loops_agree<F, kExternal>(in);
  if (!agree) {
    state.SkipWithError("the loops give different values");
    return;
  }
  Runner<F> a, b;
  uint64_t sum = 0;
  for (auto _ : state) {
    sum += run_pass<F, kLoop, kExternal>(in, wide, a, b);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.vsum.size()));
  if constexpr (kLoop == Loop::Kernel && !kExternal) {
    static const double share = rest_share<F>(in);
    state.counters["rest_share"] = share;
  }
}

// Each loop on the fixtures' input and on consultant.sng's alone (an 8580 song that feeds the
// filter throughout), in the baseline and the Wide build.
#define PAIR_ON(input, consultant, model_name, F, loop, ext, ext_name)                                        \
  void BM_FilterPair##input##model_name##loop##ext_name(benchmark::State& s) {                                 \
    pair_throughput<F, Loop::loop, ext, consultant>(s, ChipModel::MOS##model_name, false);                      \
  }                                                                                                              \
  void BM_FilterPair##input##model_name##loop##ext_name##Wide(benchmark::State& s) {                           \
    pair_throughput<F, Loop::loop, ext, consultant>(s, ChipModel::MOS##model_name, true);                       \
  }                                                                                                              \
  BENCHMARK(BM_FilterPair##input##model_name##loop##ext_name)->Unit(benchmark::kMillisecond);                  \
  BENCHMARK(BM_FilterPair##input##model_name##loop##ext_name##Wide)->Unit(benchmark::kMillisecond);
#define PAIR_THROUGHPUT(loop, ext, ext_name)                                                             \
  PAIR_ON(, false, 8580, Filter8580, loop, ext, ext_name)                                                \
  PAIR_ON(Consultant, true, 8580, Filter8580, loop, ext, ext_name)                                       \
  PAIR_ON(, false, 6581, Filter6581, loop, ext, ext_name)                                                \
  PAIR_ON(Consultant, true, 6581, Filter6581, loop, ext, ext_name)

PAIR_THROUGHPUT(Kernel, false, )
PAIR_THROUGHPUT(One, false, )
PAIR_THROUGHPUT(TwoPlain, false, )
PAIR_THROUGHPUT(Two, false, )
PAIR_THROUGHPUT(Kernel, true, External)
PAIR_THROUGHPUT(One, true, External)
PAIR_THROUGHPUT(TwoPlain, true, External)
PAIR_THROUGHPUT(Two, true, External)
PAIR_THROUGHPUT(TwoApart, true, External)
#undef PAIR_THROUGHPUT
#undef PAIR_ON

// ---- Meeting ----

// Exact: the true state itself (a check of the set-up: met at the first look). ExactFilter: the
// true filter state with the external filter reset. Nudged: the true state with the band-pass
// integrator's capacitor charge one unit off.
enum class Guess { Exact, Reset, Earlier, ExactFilter, Nudged };

// A filter and external filter started from a guess at `start`, beside the true ones.
template <class F>
struct Follower {
  F filter;
  OutputFilter external;
  uint64_t start = 0;
  int64_t filter_met = -1, low_met = -1;  // cycles from the start, -1 while not yet
  uint64_t differ = 0;  // cycles of the last second before the limit whose volume output differs
  int worst = 0;        // the largest difference of the volume outputs in that second
};

struct Meetings {
  // Per split: the cycles until the filter, the filter with the external low, and everything met;
  // -1 never within the limit.
  std::vector<int64_t> filter, low, all;
  // Per split whose filter never met: the share of the last second's cycles whose volume output
  // differs, and the largest difference.
  std::vector<double> differ;
  std::vector<int64_t> worst;
};

template <class F>
void set_state(F& f, const typename F::Kernel& from) {
  typename F::Kernel k = f.kernel();
  sidchip::IntegratorPair<typename F::Kernel::Integrator>(from.hp, from.bp).store(k.hp, k.bp);
  k.core.hp = from.core.hp;
  k.core.bp = from.core.bp;
  k.core.lp = from.core.lp;
  f.store(k);
}

template <class F>
void run_filter(F& f, OutputFilter& external, const uint32_t* vsum, const uint32_t* vmix, uint32_t n, uint16_t* volume) {
  auto kernel = f.kernel();
  kernel.run(vsum, vmix, n, [&](uint32_t k, uint32_t m) __attribute__((always_inline)) {
    volume[k] = kernel.volume_output(m);
    external.step(volume[k]);
  });
  f.store(kernel);
}

// One song's meetings for one guess, each split followed for at most `limit` cycles.
template <class F>
void meet_song(const Stream& stream, ChipModel model, Guess guess, uint64_t limit, Meetings& out) {
  sidchip::Sid sid;
  sid.select_model(model);
  sid.reset();
  F truth;
  truth.reset_integrators();
  truth.clear_outputs();
  OutputFilter external;
  external.set_clock(engine::kClockHz);
  external.reset();
  std::array<uint8_t, 4> regs{};  // the filter's registers as last written
  std::vector<std::pair<typename F::Kernel, OutputFilter>> history;  // the true state every half second
  std::vector<std::unique_ptr<Follower<F>>> followers;
  constexpr uint64_t kEvery = kSecond / 2;
  uint64_t now = 0;
  alignas(64) uint32_t vsum[kLook];
  alignas(64) uint32_t vmix[kLook];
  alignas(64) uint16_t volume[kLook];
  alignas(64) uint16_t guessed[kLook];

  auto settle = [&](Follower<F>& f, int64_t all) {
    out.filter.push_back(f.filter_met);
    out.low.push_back(f.low_met);
    out.all.push_back(all);
    if (f.filter_met < 0) {
      out.differ.push_back(double(f.differ) / double(kSecond));
      out.worst.push_back(f.worst);
    }
  };
  auto look = [&] {
    const sidchip::FilterState s = truth.state();
    for (auto it = followers.begin(); it != followers.end();) {
      Follower<F>& f = **it;
      const auto since = static_cast<int64_t>(now - f.start);
      if (f.filter_met < 0 && f.filter.state() == s) f.filter_met = since;
      if (f.filter_met >= 0 && f.low_met < 0 && f.external.low() == external.low()) f.low_met = since;
      const bool met = f.low_met >= 0 && f.external.high() == external.high();
      if (met || now - f.start >= limit) {
        settle(f, met ? since : -1);
        it = followers.erase(it);
      } else {
        ++it;
      }
    }
  };
  auto begin = [&] {
    history.emplace_back(truth.kernel(), external);
    if (now < kSecond || now + limit > stream.cycles) return;
    auto f = std::make_unique<Follower<F>>();
    for (int r = 0; r < 4; ++r) write_filter(f->filter, static_cast<uint8_t>(21 + r), regs[r]);
    f->filter.reset_integrators();
    f->filter.clear_outputs();
    f->external.set_clock(engine::kClockHz);
    f->external.reset();
    if (guess != Guess::Reset) {
      const auto& [kernel, ext] = history[history.size() - (guess == Guess::Earlier ? 3 : 1)];  // a second before, now
      auto start = kernel;
      if (guess == Guess::Nudged) {
        sidchip::IntegratorPair<typename F::Kernel::Integrator> pair(kernel.hp, kernel.bp);
        pair.vc2 += 1;
        pair.store(start.hp, start.bp);
      }
      set_state(f->filter, start);
      if (guess != Guess::ExactFilter) f->external = ext;
    }
    f->start = now;
    followers.push_back(std::move(f));
  };
  auto run = [&](uint64_t n) {
    while (n > 0) {
      if (now % kEvery == 0) begin();
      const auto m = static_cast<uint32_t>(std::min<uint64_t>({n, kLook, kEvery - now % kEvery}));
      voice_sums(sid, truth.kernel().core, m, vsum, vmix);
      run_filter(truth, external, vsum, vmix, m, volume);
      for (auto& f : followers) {
        run_filter(f->filter, f->external, vsum, vmix, m, guessed);
        if (f->filter_met < 0 && now + m + kSecond > f->start + limit)
          for (uint32_t k = 0; k < m; ++k) {
            const int d = std::abs(int{volume[k]} - int{guessed[k]});
            f->differ += d != 0;
            f->worst = std::max(f->worst, d);
          }
      }
      now += m;
      n -= m;
      look();
    }
  };
  for (const Write& w : stream.writes) {
    run(w.delay);
    sid.write(w.reg, w.value);
    if (w.reg >= 21 && w.reg <= 24) {
      regs[w.reg - 21] = w.value;
      write_filter(truth, w.reg, w.value);
      for (auto& f : followers) write_filter(f->filter, w.reg, w.value);
    }
  }
  run(stream.tail);
  for (auto& f : followers) settle(*f, -1);  // not reached: a start leaves `limit` of stream
}

// The q-quantile, the values -1 (never met) counting as the largest; -1 if it is one of them.
int64_t quantile(std::vector<int64_t> v, double q) {
  if (v.empty()) return -1;
  for (int64_t& x : v)
    if (x < 0) x = INT64_MAX;
  std::sort(v.begin(), v.end());
  const int64_t x = v[std::min(v.size() - 1, static_cast<std::size_t>(q * double(v.size())))];
  return x == INT64_MAX ? -1 : x;
}
double quantile_ms(const std::vector<int64_t>& v, double q) {
  const int64_t x = quantile(v, q);
  return x < 0 ? -1 : double(x) * 1000.0 / engine::kClockHz;
}
double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double never_share(const std::vector<int64_t>& v) {
  return v.empty() ? 0 : double(std::count(v.begin(), v.end(), int64_t{-1})) / double(v.size());
}

// The counters in ms (-1: not met within the limit). Each song's figures go to stderr.
template <class F>
void meeting(benchmark::State& state, ChipModel model, Guess guess, uint64_t limit = kMeetLimit) {
  if (streams().list.empty()) {
    state.SkipWithError(streams().error.c_str());
    return;
  }
  static constexpr const char* kGuess[] = {"exact", "reset", "earlier", "exact filter", "nudged"};
  Meetings m;
  for (auto _ : state) {
    m = {};
    for (const Stream& s : streams().list) {
      Meetings one;
      meet_song<F>(s, model, guess, limit, one);
      std::fprintf(stderr,
                   "%s %s %s (limit %.0f s): %zu splits; filter met median %.2f ms, 90th %.2f ms, never %.0f %%; "
                   "all met median %.2f ms, 90th %.2f ms, never %.0f %%",
                   model == ChipModel::MOS6581 ? "6581" : "8580", kGuess[int(guess)], s.name.c_str(),
                   double(limit) / double(kSecond), one.all.size(), quantile_ms(one.filter, 0.5),
                   quantile_ms(one.filter, 0.9), 100 * never_share(one.filter), quantile_ms(one.all, 0.5),
                   quantile_ms(one.all, 0.9), 100 * never_share(one.all));
      if (!one.differ.empty())
        std::fprintf(stderr, "; never-met filters: volume differs on %.3f %% of the last second's cycles (median), by at most %lld (median)",
                     100 * median(one.differ), static_cast<long long>(quantile(one.worst, 0.5)));
      std::fprintf(stderr, "\n");
      m.filter.insert(m.filter.end(), one.filter.begin(), one.filter.end());
      m.low.insert(m.low.end(), one.low.begin(), one.low.end());
      m.all.insert(m.all.end(), one.all.begin(), one.all.end());
      m.differ.insert(m.differ.end(), one.differ.begin(), one.differ.end());
      m.worst.insert(m.worst.end(), one.worst.begin(), one.worst.end());
    }
  }
  state.counters["splits"] = double(m.all.size());
  state.counters["filter_median_ms"] = quantile_ms(m.filter, 0.5);
  state.counters["filter_p90_ms"] = quantile_ms(m.filter, 0.9);
  state.counters["filter_never_pct"] = 100 * never_share(m.filter);
  state.counters["low_median_ms"] = quantile_ms(m.low, 0.5);
  state.counters["all_median_ms"] = quantile_ms(m.all, 0.5);
  state.counters["all_p90_ms"] = quantile_ms(m.all, 0.9);
  state.counters["all_never_pct"] = 100 * never_share(m.all);
}

void BM_FilterMeet8580Exact(benchmark::State& s) { meeting<Filter8580>(s, ChipModel::MOS8580, Guess::Exact); }
void BM_FilterMeet8580Reset(benchmark::State& s) { meeting<Filter8580>(s, ChipModel::MOS8580, Guess::Reset); }
void BM_FilterMeet8580Earlier(benchmark::State& s) { meeting<Filter8580>(s, ChipModel::MOS8580, Guess::Earlier); }
void BM_FilterMeet6581Exact(benchmark::State& s) { meeting<Filter6581>(s, ChipModel::MOS6581, Guess::Exact); }
void BM_FilterMeet6581Reset(benchmark::State& s) { meeting<Filter6581>(s, ChipModel::MOS6581, Guess::Reset); }
void BM_FilterMeet6581Earlier(benchmark::State& s) { meeting<Filter6581>(s, ChipModel::MOS6581, Guess::Earlier); }
void BM_FilterMeet8580ExactFilter(benchmark::State& s) { meeting<Filter8580>(s, ChipModel::MOS8580, Guess::ExactFilter); }
void BM_FilterMeet8580Nudged(benchmark::State& s) { meeting<Filter8580>(s, ChipModel::MOS8580, Guess::Nudged); }
void BM_FilterMeet6581ExactFilter(benchmark::State& s) { meeting<Filter6581>(s, ChipModel::MOS6581, Guess::ExactFilter); }
void BM_FilterMeet6581Nudged(benchmark::State& s) { meeting<Filter6581>(s, ChipModel::MOS6581, Guess::Nudged); }
BENCHMARK(BM_FilterMeet8580ExactFilter)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FilterMeet8580Nudged)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FilterMeet6581ExactFilter)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FilterMeet6581Nudged)->Iterations(1)->Unit(benchmark::kSecond);
// Followed for 25 s (the splits at 1 s to 5 s): do the filters that never met in 5 s meet later?
void BM_FilterMeet8580ResetLong(benchmark::State& s) { meeting<Filter8580>(s, ChipModel::MOS8580, Guess::Reset, 25 * kSecond); }
void BM_FilterMeet6581ResetLong(benchmark::State& s) { meeting<Filter6581>(s, ChipModel::MOS6581, Guess::Reset, 25 * kSecond); }
BENCHMARK(BM_FilterMeet8580Exact)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FilterMeet8580Reset)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FilterMeet8580Earlier)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FilterMeet6581Exact)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FilterMeet6581Reset)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FilterMeet6581Earlier)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FilterMeet8580ResetLong)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FilterMeet6581ResetLong)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace filter_pair_bench
