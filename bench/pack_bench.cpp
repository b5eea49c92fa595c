// The packer's builders on realistic inputs (fixed seeds): the wave programs, vibrato curves and
// cutoff programs of a 64-instrument song, the host index of a long song, and pitch-line fits.
#include <benchmark/benchmark.h>

#include <random>

#include "sidcore/pack3/builders/bend.h"
#include "sidcore/pack3/builders/curve_pack.h"
#include "sidcore/pack3/bind/hostidx.h"
#include "sidcore/pack3/builders/wave_rows.h"
#include "sidcore/tables/freq.h"

namespace {

// Builds 64 wave and pitch lane pairs from the seed alone. std::mt19937 yields the same sequence
// on every platform and no distribution object is used, so the input stays the same from run to
// run.
std::vector<std::pair<Lane, Lane>> instrument_lanes(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::pair<Lane, Lane>> out;
  for (int i = 0; i < 64; ++i) {
    Lane wave, pitch;
    const int wn = 2 + int(rng() % 8), pn = 1 + int(rng() % 8);
    for (int r = 0; r < wn; ++r) wave.data.push_back(uint8_t(0x11 + 0x10 * (rng() % 4)));
    for (int r = 0; r < pn; ++r) pitch.data.push_back(uint8_t((rng() % 3) * 12));
    // `end` is the index of the last row, not the row count, and `repeat` is drawn below the count
    // so that it lands on an existing row. With wn = 5, `end` is 4 and `repeat` is 0 to 4. The
    // speed's draw goes in the high nibble: 0x00, 0x10 or 0x20.
    wave.end = uint8_t(wn - 1), wave.repeat = uint8_t(rng() % wn), wave.speed = uint8_t((rng() % 3) << 4);
    pitch.end = uint8_t(pn - 1), pitch.repeat = uint8_t(rng() % pn), pitch.speed = uint8_t((rng() % 2) << 4);
    out.emplace_back(wave, pitch);
  }
  return out;
}

// Times the lane walks, the packing and the interning together; only the lanes are made
// beforehand.
void BM_WavePrograms64(benchmark::State& state) {
  const auto lanes = instrument_lanes(17);
  for (auto _ : state) {
    // The row columns and their index start empty in each iteration, so rows interned by the last
    // one cannot be found again and shorten the work. Within an iteration all 64 programs share
    // them.
    std::vector<uint8_t> left;
    std::vector<uint16_t> right;
    pack3::WaveIndex index;
    for (const auto& [wave, pitch] : lanes) {
      auto w = pack3::wave_walk(&wave);
      auto p = pack3::lane_walk(&pitch);
      auto prog = pack3::pack_wave_program(*p, *w, false, true, 4000, 95, 0, 1);
      if (prog) pack3::intern_wave_rows(prog->rows, left, right, index, 0);
    }
    benchmark::DoNotOptimize(left.data());
  }
}
BENCHMARK(BM_WavePrograms64)->Unit(benchmark::kMicrosecond);

// Vibrato and cutoff lanes of one instrument share a row count n of 2 to 7 but draw their own
// values and repeat rows.
void BM_CurvesAndCutoff64(benchmark::State& state) {
  std::mt19937 rng(5);
  std::vector<Lane> vib, filt;
  for (int i = 0; i < 64; ++i) {
    Lane v, f;
    const int n = 2 + int(rng() % 6);
    for (int r = 0; r < n; ++r) {
      v.rows.push_back(CurveRamp{int16_t(int(rng() % 64) - 32), uint8_t(1 + rng() % 40)});
      // Rows 0, 3 and 6 set an absolute cutoff of 0 to 4095 and the others ramp from there, so
      // each cutoff lane opens with a set value.
      if (r % 3 == 0)
        f.rows.push_back(CurveSet{uint16_t(rng() % 4096)});
      else
        f.rows.push_back(CurveRamp{int16_t(int(rng() % 512) - 256), uint8_t(1 + rng() % 200)});
    }
    v.repeat = uint8_t(rng() % n), f.repeat = uint8_t(rng() % n);
    vib.push_back(v), filt.push_back(f);
  }
  for (auto _ : state) {
    // New tables for each iteration, for the same reason as the wave rows: the 64 curves share
    // them, but successive iterations do not.
    pack3::curve::CurveTable vt("vib"), ft("filt"), ft2("filt2");
    std::vector<std::string> notes;
    for (int i = 0; i < 64; ++i) {
      benchmark::DoNotOptimize(pack3::curve::pack_curve(vib[i], vt, true, std::nullopt));
      benchmark::DoNotOptimize(pack3::curve::build_curves(filt[i], 0x40, 1, ft, &ft2, true,
                                                          pack3::curve::CutoffSeed::Head, notes,
                                                          false, false));
    }
  }
}
BENCHMARK(BM_CurvesAndCutoff64)->Unit(benchmark::kMicrosecond);

// Fills only the sequences and orderlists of a Packed by hand, without running the packer.
void BM_HostIndex(benchmark::State& state) {
  std::mt19937 rng(3);
  pack3::Packed p;
  for (int s = 0; s < 200; ++s) {
    std::vector<uint8_t> seq;
    for (int e = 0; e < 30; ++e) {
      // An event takes two to four bytes: two optional prefixes, then the two that are always
      // written. A sequence is thus 61 to 121 bytes with its closing 0.
      if (rng() % 4 == 0) seq.push_back(uint8_t(0xC0 + rng() % 20));
      if (rng() % 3 == 0) seq.push_back(uint8_t(0xA0 + rng() % 4));
      seq.push_back(uint8_t(0x80 + rng() % 4));
      seq.push_back(uint8_t(rng() % 0x60));
    }
    seq.push_back(0);
    p.sequences.push_back(seq);
  }
  for (auto& list : p.orderlists) {
    // Entries stay below 200, the number of sequences made above, so each names an existing one
    // and none equals the 0xFF pushed after them.
    for (int i = 0; i < 120; ++i) list.push_back(uint8_t(rng() % 200));
    list.push_back(0xFF);
    list.push_back(0);
  }
  for (auto _ : state) {
    auto idx = hostidx::build(p);
    benchmark::DoNotOptimize(idx);
  }
}
BENCHMARK(BM_HostIndex)->Unit(benchmark::kMicrosecond);

void BM_PitchLineFits(benchmark::State& state) {
  std::mt19937 rng(11);
  const auto table = pack3::frequency_table(0, 0);
  std::vector<std::tuple<uint16_t, uint16_t, uint32_t>> lines;
  for (int i = 0; i < 20; ++i) {
    const int a = 25 + int(rng() % 50), b = a + int(rng() % 13) - 6;
    // b lies within six entries of a, on either side. When the draw gives b == a, a + 1 replaces
    // it, so start and goal are different table entries: a = 40 with a draw of 6 gives 40 to 41.
    lines.emplace_back(table.entry(a), table.entry(b == a ? a + 1 : b), 10 + rng() % 200);
  }
  for (auto _ : state)
    for (const auto& [g, l, k] : lines) benchmark::DoNotOptimize(bend::fit_pitch_line(g, l, k, 3.0));
}
BENCHMARK(BM_PitchLineFits)->Unit(benchmark::kMicrosecond);

}  // namespace
