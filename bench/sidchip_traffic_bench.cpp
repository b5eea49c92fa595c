// The chip on real register traffic: the SID write streams of the default song and of the
// GoatTracker fixtures (imported with the project's importer, packed and built into the player
// image, the player's init and play run on the 6502 with its writes logged at their cycles),
// recorded once at set-up and replayed into one chip at 48 kHz with the two-pass resampler, one
// chip on one core. x_realtime is the seconds of song a second of one core plays; the GoatTracker
// figure is over all the fixtures' streams back to back (their average weighted by length). The
// held-note figures are in sidchip_bench.cpp; the reference model's speed on the default song's
// stream is measured too (not a goal).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "bench_songs.h"
#include "csrc/sidchip/reference.h"
#include "csrc/sidchip/sid.h"
#include "csrc/sidchip/sidchip.h"
#include "sidcore/engine/live_player.h"
#include "stage_recording.h"

namespace {

constexpr int kTrafficFrames = 1000;  // 20 seconds of PAL frames a song

using stage_recording::Stream;
using stage_recording::Write;
using stage_recording::write_filter;

// The default song's stream and the GoatTracker fixtures' streams, recorded once.
struct Streams {
  std::vector<Stream> default_song, goattracker;
  std::string error;
  std::string skipped;  // the fixtures without a stream, each with its reason
};

const Streams& streams() {
  static const Streams all = [] {
    Streams out;
    if (auto song = bench_songs::default_song()) {
      if (auto s = stage_recording::record(*song, "default song", kTrafficFrames)) out.default_song.push_back(std::move(*s));
      else out.error = s.error();
    } else {
      out.error = song.error();
    }
    stage_recording::Fixtures fixtures = stage_recording::record_goattracker(kTrafficFrames);
    out.goattracker = std::move(fixtures.list);
    out.skipped = std::move(fixtures.skipped);
    return out;
  }();
  return all;
}

void count(benchmark::State& state, uint64_t cycles, std::size_t songs) {
  state.SetItemsProcessed(static_cast<int64_t>(cycles));
  state.counters["x_realtime"] = benchmark::Counter(double(cycles) / engine::kClockHz, benchmark::Counter::kIsRate);
  state.counters["songs"] = double(songs);
}

// model: the flat interface's numbering (1 the 6581, 0 the 8580). baseline: the clock loop built
// for any x86-64, not the AVX2 and BMI2 one the processor may run.
void replay(benchmark::State& state, const std::vector<Stream>& list, int model, bool baseline = false) {
  if (list.empty()) {
    state.SkipWithError(streams().error.empty() ? "no songs (fixtures missing?)" : streams().error.c_str());
    return;
  }
  sidchip::clock_code::force_baseline(baseline);
  std::vector<int16_t> buffer(4096);
  std::vector<sid_chip*> chips;
  for (std::size_t k = 0; k < list.size(); ++k) {
    sid_chip* chip = sid_create();
    sid_set_noise_bits(chip, 2);
    sid_set_dac_flag(chip, model == 1 ? 1 : 0);
    sid_set_chip_model(chip, model);
    sid_set_sampling(chip, engine::kClockHz, 48000.0, 1);
    chips.push_back(chip);
  }
  uint64_t cycles = 0;
  auto run = [&](sid_chip* chip, uint32_t n) {
    // 20,000 cycles make under 1,000 samples at 48 kHz
    for (; n > 20000; n -= 20000) benchmark::DoNotOptimize(sid_clock(chip, 20000, buffer.data(), 4096));
    if (n) benchmark::DoNotOptimize(sid_clock(chip, static_cast<int>(n), buffer.data(), 4096));
  };
  for (auto _ : state) {
    for (std::size_t k = 0; k < list.size(); ++k) {
      for (const Write& w : list[k].writes) {
        run(chips[k], w.delay);
        sid_write(chips[k], w.reg, w.value);
      }
      run(chips[k], list[k].tail);
      cycles += list[k].cycles;
    }
  }
  count(state, cycles, list.size());
  if (!streams().skipped.empty() && &list == &streams().goattracker) state.SetLabel("skipped " + streams().skipped);
  for (sid_chip* chip : chips) sid_destroy(chip);
  sidchip::clock_code::force_baseline(false);
}

void BM_RealTrafficDefaultSong6581Filter48k(benchmark::State& state) { replay(state, streams().default_song, 1); }
void BM_RealTrafficDefaultSong8580Filter48k(benchmark::State& state) { replay(state, streams().default_song, 0); }
void BM_RealTrafficGoatTracker6581Filter48k(benchmark::State& state) { replay(state, streams().goattracker, 1); }
void BM_RealTrafficGoatTracker8580Filter48k(benchmark::State& state) { replay(state, streams().goattracker, 0); }
BENCHMARK(BM_RealTrafficDefaultSong6581Filter48k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealTrafficDefaultSong8580Filter48k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealTrafficGoatTracker6581Filter48k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealTrafficGoatTracker8580Filter48k)->Unit(benchmark::kMillisecond);
void BM_RealTrafficGoatTracker6581Filter48kBaseline(benchmark::State& state) { replay(state, streams().goattracker, 1, true); }
void BM_RealTrafficGoatTracker8580Filter48kBaseline(benchmark::State& state) { replay(state, streams().goattracker, 0, true); }
BENCHMARK(BM_RealTrafficGoatTracker6581Filter48kBaseline)->Unit(benchmark::kMillisecond);
// consultant.sng's stream alone (the song of the 180 s render figure), on both models.
const std::vector<Stream>& consultant() {
  static const std::vector<Stream> one = [] {
    std::vector<Stream> v;
    for (const Stream& s : streams().goattracker)
      if (s.name == "consultant.sng") v.push_back(s);
    return v;
  }();
  return one;
}

void BM_RealTrafficConsultant8580Filter48k(benchmark::State& state) { replay(state, consultant(), 0); }
void BM_RealTrafficConsultant6581Filter48k(benchmark::State& state) { replay(state, consultant(), 1); }
BENCHMARK(BM_RealTrafficConsultant8580Filter48k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealTrafficConsultant6581Filter48k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealTrafficGoatTracker8580Filter48kBaseline)->Unit(benchmark::kMillisecond);

// The reference model on the default song's first two seconds.
void reference_replay(benchmark::State& state, sidchip::ChipModel model) {
  const auto& list = streams().default_song;
  if (list.empty()) {
    state.SkipWithError(streams().error.c_str());
    return;
  }
  constexpr uint64_t kLimit = 2 * 50 * 19656;
  std::vector<int16_t> buffer(8192);
  uint64_t cycles = 0;
  for (auto _ : state) {
    sidchip::reference::Chip chip;
    chip.set_noise_bits(2);
    chip.select_model(model);
    chip.select_sampling(engine::kClockHz, sidchip::reference::Chip::TwoPassSinc, 48000.0);
    uint64_t at = 0;
    for (const Write& w : list[0].writes) {
      if (at + w.delay > kLimit) break;
      for (uint32_t n = w.delay; n > 0;) {
        const uint32_t m = std::min<uint32_t>(n, 20000);
        benchmark::DoNotOptimize(chip.clock(m, buffer.data()));
        n -= m;
      }
      chip.write(w.reg, w.value);
      at += w.delay;
    }
    cycles += at;
  }
  count(state, cycles, 1);
}

void BM_ReferenceRealTrafficDefaultSong6581(benchmark::State& state) { reference_replay(state, sidchip::ChipModel::MOS6581); }
void BM_ReferenceRealTrafficDefaultSong8580(benchmark::State& state) { reference_replay(state, sidchip::ChipModel::MOS8580); }
BENCHMARK(BM_ReferenceRealTrafficDefaultSong6581)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceRealTrafficDefaultSong8580)->Unit(benchmark::kMillisecond);

// ---- The chip's stages apart, on the GoatTracker fixtures' streams ----
// Each stage runs alone on its real input, recorded once a model from the first kStageCycles cycles
// of every stream: the filter (summer, both integrators and mixer index) on the voices' summed
// normalised levels with the register writes in place, the external filter on the filter's volume
// outputs, the two-pass resampler on the external filter's outputs. The voices (oscillators,
// waveform tables, envelopes and their levels) are the whole chip without an output less the
// filter and the external filter. Items are chip cycles; the resampler's counter samples_per_second
// is its output samples at 48 kHz.
//
// Measured (one core of a loaded 15-core EPYC, AVX2 build, 12 s of the fixtures' audio), in ms of
// one core a second of audio, the whole chip on the same traffic for comparison:
//   stage                                  6581   8580
//   filter (summer, integrators, mixer)     6.6    5.0
//   voices (oscillators, tables, levels)    3.6    3.0   (chip without output less the two filters)
//   two-pass resampler                      3.8    3.6
//   external filter                         1.9    1.8
//   envelopes (inside the voices' figure)   0.2    0.2
//   whole chip with 48 kHz output          16.1   13.8
// Again on the same machine at load 4-6, eight runs alternated with the build before, median (best):
//   stage                                  6581            8580
//   filter                                  9.3 (7.0)       6.3 (5.3)
//   external filter                         2.4 (2.0)       2.4 (1.9)
//   two-pass resampler: before              6.6 (4.5)       6.6 (4.6)
//     windows of 16-bit samples summing their low halves alone, the first pass's samples going
//     to the second as one block            4.2 (3.4)       4.4 (3.3)
//   whole chip with 48 kHz output: before  25.4 (17.5)     21.2 (14.6)
//     after                                23.2 (16.0)     18.5 (12.7)    1.09x / 1.15x
// The filter's chain of dependent table loads stays the largest stage.
// Again (load 6, five runs alternated with the build before, medians, chip cycles a second): the
// filter 152.8 M / 203.0 M before, 152.6 M / 208.7 M after an 8580 run whose summer input holds is
// checked for rest every eighth cycle (6581 / 8580); the external filter 528 M / 529 M; the
// resampler 324 M / 325 M; the whole chip without output 83 M / 100 M.
//
// Where a whole render's time goes: `morvane_probe render` of consultant.sng (an 8580 song), 180 s,
// sampled with perf, share of the samples (every thread): the clock loop with the filter's chain
// and the external filter inlined 58 %; the two-pass resampler 21 % (its dot products 10 %, the
// rest its block input, ring stores and output); the voices 10 % (oscillators, pulse runs, level
// caches, envelopes); the 8580's filter tables, built at the start on worker threads, 6 % (both
// models', 9 %, before a chip built only its own; of the wall time 0.09 s, was 0.14 s); the player,
// import and WAV writing the rest.
// Again (load 7-13, medians of five to seven alternated with the build before): each 8580 charge
// reading its Vgdt^2 as the high half of an 8-byte word and finding its table index from the
// product unshifted (the chain 32 -> 27 steps of latency by the instructions) runs the 8580 filter
// stage at 209 M cycles a second, was 192 M; consultant.sng's stream alone (`BM_RealTrafficConsultant*`)
// and the 180 s render stay where they were (57 M / 59 M, 2.96 s / 2.97 s): on the whole chip the
// filter's loop is no longer held by its chain alone. Tried on the render and left out, each bit for
// bit the same: the resampler fed from inside the filter's loop eight values at a time while the
// filter runs the next stretch (3.03 s -> 3.36 s); the mixer's and volume's lookups with the
// external filter in a loop of their own (2.95 s -> 3.32 s: the external filter's own recurrence,
// hidden in the chain's loop, then shows); prefetching each charge's next table entry from its last
// step (2.90 s -> 2.97 s); the high-pass Vgdt^2 squared from the summer's entry, not read from its
// table (the consultant stream 56 M -> 52 M). For scale: with no resampler at all the render takes
// 2.33 s (2.98 s with it); with the mixer's and volume's lookups taken out, 3.02 s (3.04 s).
// Again, four changes together, each bit for bit the same (every WAV and stem `cmp` equal):
// the sinc resampler makes a block's outputs in one loop (the last row as one more row, a straight
// buffer in place of the mirrored ring, the windows' zero ends skipped, both rows' products over
// samples loaded once), its instructions 773 M -> 355 M on a 20 s render (callgrind); the 6581
// chain's gate entries carry their input's Vgdt^2 and the snake current is 16 s - s (its loop 135
// -> 112 instructions a cycle) and the 8580's output squares come from a table beside its charge
// entries (100 -> 87); the pulse alone is filled by runs between its edges, and stretches are 512
// cycles (the voices' instructions 1,335 M -> 837 M on a 60 s render); the filter tables are
// solved in chunks joined exactly on four-wide lanes (one core: 138 / 133 ms -> 94 / 85 ms). The
// 180 s render: 4.20 s -> 3.21 s (medians of seven alternated in the same minutes, a slow phase of
// the machine at load 1-2; in other minutes 3.37 s -> 2.85 s and 4.40 s -> 3.48 s without and
// with the voices' part), 1.2-1.3x. Sampled again: the clock loop 64 %, the resampler 14 %, the
// voices 11 %, the tables 4 %. On consultant.sng alone the filter stage runs about 95 M cycles a
// second (`BM_StageFilterConsultant*`), not the fixtures' 200 M: two of the four fixtures never
// feed the filter, and the rest shortcut skips 58 % of their cycles. Splitting a render in two
// halves whose chains share one loop gains too little (1.0-1.2x with the external filter), and
// where the filter is used a guessed state never meets the true one (`bench/filter_pair_bench.cpp`).
// Again, three changes, each bit for bit the same (every WAV and stem `cmp` equal): a complete level
// cache read through one table by accumulator top, the settle before a song clocked in held
// stretches, the envelope's idle count kept across runs (a 30 s render's instructions 5,088 M ->
// 4,888 M by callgrind, the settle's 96 M -> 14 M); the 6581 without the summer's squares its chain
// never reads (its model built in 39.5 ms, was 46.0 ms); the chips settling while their model's
// tables build on a thread of the render's own (a 1 s render 97 -> 86 ms, with stems 137 -> 90 ms).
// The 180 s render stays level within the noise: 3.03 s beside 3.08 s (medians of eleven
// alternated, load 1-3). Sampled by cachegrind (32 KB first-level cache) on a 20 s render, the
// chain's loads miss that cache about 0.19 times a chip cycle and the resampler's coefficient loads
// 18 % of the time. Tried and left out, each bit for bit the same: independent work placed in the
// filter's loop costs its full time or more (one 128-bit dot product of 80 terms every eight chain
// steps, on a fixed buffer: the render 3.36 s -> 3.89 s; every sixteen steps no better; a 256-bit
// one worse), so the resampler is not run in the chain's shadow; the 8580 chain's low-pass value
// held as its entry's byte offset and the charge indices kept 64 bits wide, so each load is
// addressed without a scale or a widening move (by the instructions about 31 -> 28 cycles a step),
// level on the render (2.63 s / 2.65 s, fifteen alternated) and on the filter stage (110 ms either
// way); a 6581 chain on byte offsets in wider entries (26 cycles by the instructions) level or
// slower, its larger entries missing the first-level cache half as often again; 2 MB pages for the
// 6581 gate caches, no change. This processor runs the chain loop at about 28 of its cycles (3 GHz)
// a chip cycle.
// Tried and left out, bit for bit the same (every low-pass value of consultant.sng's first twelve
// seconds and the end state equal): the 8580 chain taking its next high-pass step for three guesses
// of the low-pass value while the band-pass step runs, then keeping the one the value picks by
// conditional moves (the guess is the last value plus its last change; the value is within one of
// it on 99.2 % of that song's cycles on the 8580, 89.5 % on the 6581). By the instructions the
// chain's dependent path falls from about 26 steps to about 20, but the loop grows to about 75
// instructions a cycle, so it is held by issue, not latency: medians of three, alternated, the
// filter stage 106-109 M -> 111-116 M cycles a second, the chain alone 97-105 M -> 100-110 M, and a
// hand-allocated form of the loop (no value carried through memory) 107-111 M, 1.04-1.08x.
// Again (load 5-7, consultant.sng's 180 s render, medians of seven alternated with the build
// before; instructions by callgrind as the difference of a 20 s and a 10 s render, so the start
// drops out): the build before runs 131.0 M instructions a second of song (133 a chip cycle), its
// filter loop 97 a cycle, 22 of them stack loads and stores, and renders in 2.47-2.63 s; stages at
// load 5: filter 212 M / 106 M cycles a second on the fixtures / consultant.sng, external filter
// 520 M, resampler 472 M, the whole chip without output 99 M (8580). Sampled with perf, the loop's
// samples fall most after the mixer's and the volume's loads (20 %), then the output filter's
// product and the chain's last load. Tried and left out, each bit for bit the same (the WAV `cmp`
// equal): the filter's chain in a function of its own, so its loop has the registers to itself,
// with the mixer and the external filter after it in loops of their own and the limits taken in the
// branch, not in a call (63 instructions a cycle, 5 stack accesses): 124.0 M instructions a second
// (-5 %) but 3.00 s beside 2.53 s; the same with the external filter one stretch behind inside the
// chain's loop and the mixer's and volume's lookups in a pass of their own: 140.3 M (+7 %), 2.71 s
// beside 2.47 s; the limits in the branch in the clock loop as it is: 136.4 M (+4 %), and on the
// 6581 level (consultant.sng's stream 330-396 ms beside 337-398 ms, its filter stage 142-145 ms
// beside 142-185 ms, three alternated at load 7); the charge's limit as the sign of a 32-bit sum:
// level (130.9 M); the charge indices and the low-pass value kept 64 bits wide, so no widening move
// is on the chain's path: 129.9 M (-1 %), 2.67 s beside 2.63 s and 2.59 s beside 2.57 s; the 8580
// chain table and the summer's Vgdt^2 on 2 MB pages (the kernel gave them), and the next cycle's
// summer Vgdt^2 entry prefetched by this cycle's low-pass value: level or slower on 60 s renders.
// The loop runs at its chain's latency with the external filter and the mixer in its shadow: fewer
// instructions there gain nothing, and any pass taken out of it costs its own time.
// The two-pass resampler again, each change bit for bit the same (every fixture's 180 s WAV and its
// 60 s stems `cmp` equal, the plain-convolution and checksum tests pass): the step's remainder as a
// 32-bit fraction whose overflow is the carry (the remainder is a whole number of 2^-32, so the
// double's sums were exact and count the same carries), so a block first steps through its outputs'
// positions with one 64-bit add each and no double chain; then the outputs four at a time, their
// eight row sums reduced in one vector and interpolated there; the rows the dot products take copied
// to a table of their own, a pair side by side from a 32-byte boundary (no coefficient load splits a
// cache line, both rows addressed from one register with the span known when compiled); a block
// holding a wide value split sixteen at a time, not one by one. A 20 s render of consultant.sng by
// callgrind: the resampler's instructions 341.6 M -> 257.4 M (17.3 -> 13.1 a chip cycle), the whole
// render's 3,619 M -> 3,533 M; sampled with perf, its share of the render 13.0 % -> 8.7 %. The stage
// (`BM_StageResampler*`, seven alternated, load 6, medians): 6581 427 M -> 533 M cycles a second,
// 8580 431 M -> 580 M (1.25x / 1.34x), short of 2x: the stage reads its input (47 MB) from memory,
// and 30 % of the resampler's samples there now sit on the split's first load of each block, where
// the chip hands it a stretch still in the first-level cache. The 180 s render: 2.74 s -> 2.62 s
// (medians of fifteen alternated, load 7-10, fastest 2.62 s -> 2.52 s; eleven at load 4-6 before
// them gave 2.88 s beside 2.87 s, fastest 2.65 s -> 2.52 s), about 4 % as the samples' share says.
// In a render most blocks are short (the clock stops at every register write: about 91 cycles a
// block on average), so each block's fixed cost and the values split and outputs made one at a time
// past the last whole vector or four count too. Looked at and left alone: the second pass's index
// mapping and the chip's emit and finish (0.1-0.2 % of the render's samples).
//
// The voices on the render (consultant.sng, 180 s, the 8580; perf at load 4-11, callgrind on a 30 s
// render): the voices' body 6.4 % of the samples, render_by_index 2.4 %, the envelopes' busy clocks
// 1.1 % (with materialise 0.3 %), the noise clock and shifts 1.3 %, fill_level 0.4 %. Inside the
// body: the levels of an envelope counter that moves within the stretch about 23 % (half of it in
// the scalar ends of its short per-counter loops; its arithmetic is 30 M of the render's 4,863 M
// instructions, so the short runs, not the sums, hold it), the pulse's filled runs 11 %, the level
// lookup of a noise shift's cycle 5-7 %. The summer's and mixer's sums loop takes about 2.9 % of the
// clock loop's samples (88 M instructions, widened); fused into the last voice's loop (nine paths)
// it would still store the two sums the filter reads and save only that voice's level store and
// load, so it was not tried.
// Tried and left out, each bit for bit the same (every fixture's WAV and stems `cmp` equal):
// render_by_index's lookups taking each row index from accumulators run in registers, not from the
// stored tops of its SSE2 pass (render_by_index 228 M -> 254 M instructions; the render 3.64 s ->
// 3.69 s, seven alternated, load 10); a moving counter's levels computed in one loop over the whole
// stretch from its envelope level and DC laid out by cycle (the body 429 M -> 435 M instructions,
// its share of the samples beside the clock loop's 0.087 either way over five alternated renders;
// the chip without output 144.7 / 121.0 ms -> 146.5 / 133.3 ms, 6581 / 8580, five alternated); the
// pulse's comparisons filled from the aligned start of the stretch, the first cycle's set after
// (the chip without output 142.7 / 119.1 -> 137.2 / 115.0 ms over five alternated, 148.0 / 119.2
// -> 181.9 / 118.1 ms over seven, the body's share of the samples 0.085 -> 0.089: level in the
// noise); by_index's lines a stretch sweeps prefetched before its tops are worked out
// (render_by_index's share beside the clock loop's 0.035 -> 0.038, five alternated renders, load
// 5-8); an envelope's rate counter taken as the rate where an idle stretch runs to its end, not read
// from the 64 KB table (`BM_StageEnvelopes` 2.36 -> 2.39 ms, seven alternated, load 6-9); the
// by-index lookups as AVX2 gathers of sixteen stored tops at a time, the last entry taken from a
// register so no word is read past the table (render_by_index's share 0.033 -> 0.029, within the
// share's own spread of about a tenth between runs of one binary; but in that build the voices' body
// no longer widened the pulse's run fills, and those scalar fills took half its samples: the chip
// without output 150.9 / 128.4 -> 208.4 / 163.4 ms); the pulse's runs filled by whole 16-byte
// stores, the last one ending at the run's end over the one before, in place of std::fill_n's
// widened loop with its ends (the compiler then kept render_pulse out of line: the body's share
// 0.088 -> 0.059 and render_pulse's own 0.030, all the voices' 0.166 -> 0.164, five alternated
// renders at load 5-7: level). The by-index lookup loop runs at its three memory operations a cycle
// (two loads and a store), which running the tops in registers only trades for ALU work.

constexpr uint32_t kStageCycles = 3 * 50 * 19656;  // three seconds a song
constexpr uint32_t kConsultantCycles = 12 * 50 * 19656;  // consultant.sng's first twelve seconds

struct StageInput : stage_recording::VoiceInput {
  std::vector<uint16_t> volume;  // the filter's output per cycle
  std::vector<int32_t> outputs;  // the external filter's per cycle
};

// Runs a stage input's filter over its segments in stretches as the chip does, calling each(k, mixer
// index) for every cycle k.
template <class F, class Each>
void run_filter(F& filter, const StageInput& in, Each&& each) {
  std::size_t at = 0;
  for (const auto& s : in.segments) {
    auto kernel = filter.kernel();
    for (uint32_t n = s.cycles; n > 0;) {
      const uint32_t m = std::min<uint32_t>(n, sidchip::Oscillator::kMaxRender);
      kernel.run(&in.vsum[at], &in.vmix[at], m, [&](uint32_t k, uint32_t mixed) __attribute__((always_inline)) {
        each(at + k, kernel, mixed);
      });
      at += m;
      n -= m;
    }
    filter.store(kernel);
    for (const Write& w : s.writes) write_filter(filter, w.reg, w.value);
  }
}

// consultant: consultant.sng's first kConsultantCycles alone, else every stream's first kStageCycles.
template <class F>
StageInput record_stages(sidchip::ChipModel model, bool consultant) {
  StageInput in;
  static_cast<stage_recording::VoiceInput&>(in) = stage_recording::record_voices<F>(
      streams().goattracker, model, consultant ? kConsultantCycles : kStageCycles, consultant ? "consultant.sng" : "");
  F replay;
  in.volume.resize(in.vsum.size());
  run_filter(replay, in, [&](std::size_t k, const auto& kernel, uint32_t m) { in.volume[k] = kernel.volume_output(m); });
  sidchip::OutputFilter external;
  external.set_clock(engine::kClockHz);
  in.outputs.resize(in.volume.size());
  for (std::size_t k = 0; k < in.volume.size(); ++k) in.outputs[k] = external.step(in.volume[k]);
  return in;
}

template <class F, bool kConsultant = false>
const StageInput& stage_input(sidchip::ChipModel model) {
  static const StageInput in = record_stages<F>(model, kConsultant);
  return in;
}

bool stages_ready(benchmark::State& state) {
  if (!streams().goattracker.empty()) return true;
  state.SkipWithError(streams().error.empty() ? "no songs (fixtures missing?)" : streams().error.c_str());
  return false;
}

template <class F, bool kConsultant = false>
void stage_filter(benchmark::State& state, sidchip::ChipModel model) {
  if (!stages_ready(state)) return;
  const StageInput& in = stage_input<F, kConsultant>(model);
  if (in.vsum.empty()) {
    state.SkipWithError("no consultant.sng");
    return;
  }
  F filter;
  uint32_t sum = 0;
  for (auto _ : state) {
    filter.reset_integrators();
    run_filter(filter, in, [&](std::size_t, const auto&, uint32_t m) __attribute__((always_inline)) { sum += m; });
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.vsum.size()));
}

template <class F>
void stage_external(benchmark::State& state, sidchip::ChipModel model) {
  if (!stages_ready(state)) return;
  const StageInput& in = stage_input<F>(model);
  sidchip::OutputFilter external;
  external.set_clock(engine::kClockHz);
  std::vector<int32_t> out(sidchip::Oscillator::kMaxRender);
  for (auto _ : state) {
    external.reset();
    for (std::size_t k = 0; k < in.volume.size(); k += out.size()) {
      const std::size_t n = std::min(out.size(), in.volume.size() - k);
      for (std::size_t j = 0; j < n; ++j) out[j] = external.step(in.volume[k + j]);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.volume.size()));
}

template <class F>
void stage_resampler(benchmark::State& state, sidchip::ChipModel model) {
  if (!stages_ready(state)) return;
  const StageInput& in = stage_input<F>(model);
  sidchip::TwoPassSincResampler resampler(engine::kClockHz, 48000.0);
  int64_t samples = 0;
  int32_t last = 0;
  for (auto _ : state) {
    resampler.reset();
    for (std::size_t k = 0; k < in.outputs.size(); k += sidchip::Oscillator::kMaxRender) {
      const auto n = static_cast<uint32_t>(std::min<std::size_t>(sidchip::Oscillator::kMaxRender, in.outputs.size() - k));
      resampler.input_block(&in.outputs[k], n, [&](uint32_t, int32_t y) __attribute__((always_inline)) {
        last += y;
        ++samples;
      });
    }
    benchmark::DoNotOptimize(last);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.outputs.size()));
  state.counters["samples_per_second"] = benchmark::Counter(double(samples), benchmark::Counter::kIsRate);
}

// The three envelopes alone on the streams' gate, attack-decay and sustain-release writes, clocked
// as the chip's voices clock them: the idle stretches between busy clocks counted at once. The
// oscillators and waveform tables are what the chip without output spends beyond this, the filter
// and the external filter.
void stage_envelope(benchmark::State& state) {
  if (!stages_ready(state)) return;
  const StageInput& in = stage_input<sidchip::Filter8580>(sidchip::ChipModel::MOS8580);
  uint32_t sum = 0;
  for (auto _ : state) {
    std::array<sidchip::AdsrEnvelope, 3> envelopes;
    for (const auto& s : in.segments) {
      for (sidchip::AdsrEnvelope& e : envelopes) {
        for (uint32_t k = 0; k < s.cycles;) {
          uint32_t run = std::min(s.cycles - k, e.idle_left());
          if (run == 0) {
            e.tick();
            run = 1;
          } else {
            e.skip_idle(run);
          }
          sum += e.counter();
          k += run;
        }
        e.end_run();
      }
      for (const Write& w : s.writes) {
        if (w.reg >= 21) continue;
        sidchip::AdsrEnvelope& e = envelopes[w.reg / 7];
        switch (w.reg % 7) {
          case 4: e.write_gate(w.value & 1u); break;
          case 5: e.write_attack_decay(w.value); break;
          case 6: e.write_sustain_release(w.value); break;
          default: break;
        }
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.vsum.size()));
}

// The whole chip with no output method set: voices, their sums, the filter and the external filter.
template <class F>
void stage_chip_without_output(benchmark::State& state, sidchip::ChipModel model) {
  if (!stages_ready(state)) return;
  const StageInput& in = stage_input<F>(model);
  sidchip::Sid sid;
  sid.select_model(model);
  for (auto _ : state) {
    sid.reset();
    for (const auto& s : in.segments) {
      benchmark::DoNotOptimize(sid.clock(s.cycles, nullptr, 0));
      for (const Write& w : s.writes) sid.write(w.reg, w.value);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.vsum.size()));
}

using sidchip::ChipModel;
using sidchip::Filter6581;
using sidchip::Filter8580;
void BM_StageFilter6581(benchmark::State& s) { stage_filter<Filter6581>(s, ChipModel::MOS6581); }
void BM_StageFilter8580(benchmark::State& s) { stage_filter<Filter8580>(s, ChipModel::MOS8580); }
void BM_StageExternalFilter6581(benchmark::State& s) { stage_external<Filter6581>(s, ChipModel::MOS6581); }
void BM_StageExternalFilter8580(benchmark::State& s) { stage_external<Filter8580>(s, ChipModel::MOS8580); }
void BM_StageResampler6581(benchmark::State& s) { stage_resampler<Filter6581>(s, ChipModel::MOS6581); }
void BM_StageResampler8580(benchmark::State& s) { stage_resampler<Filter8580>(s, ChipModel::MOS8580); }
void BM_StageChipWithoutOutput6581(benchmark::State& s) { stage_chip_without_output<Filter6581>(s, ChipModel::MOS6581); }
void BM_StageChipWithoutOutput8580(benchmark::State& s) { stage_chip_without_output<Filter8580>(s, ChipModel::MOS8580); }
BENCHMARK(BM_StageFilter6581)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageFilter8580)->Unit(benchmark::kMillisecond);
// consultant.sng's first twelve seconds alone: the filter hardly rests, where the fixtures' mix rests 58 % of cycles.
void BM_StageFilterConsultant8580(benchmark::State& s) { stage_filter<Filter8580, true>(s, ChipModel::MOS8580); }
void BM_StageFilterConsultant6581(benchmark::State& s) { stage_filter<Filter6581, true>(s, ChipModel::MOS6581); }
BENCHMARK(BM_StageFilterConsultant8580)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageFilterConsultant6581)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageExternalFilter6581)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageExternalFilter8580)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageResampler6581)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageResampler8580)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageChipWithoutOutput6581)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageChipWithoutOutput8580)->Unit(benchmark::kMillisecond);
// The envelopes do not depend on the model.
void BM_StageEnvelopes(benchmark::State& s) { stage_envelope(s); }
BENCHMARK(BM_StageEnvelopes)->Unit(benchmark::kMillisecond);

}  // namespace
