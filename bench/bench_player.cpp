// The 6502 player: both assembly passes for a song, and the cycles of its play routine.
#include "sidcore/pack3/bind/player_testing.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// A small hand-built packed song (three voices, hard restart, vibrato, a pulse and a filter
// program, commands, sequences), so that the player's own cost is measured apart from the
// packer; the player on whole packed songs is measured in player_song_bench.cpp.
pack3::Packed bench_song() {
  pack3::Packed p = player::testing::simple_song({0x81, 0xA0, 0x30, 0x81, 0x34, 0x83, 0x37, 0x00});
  player::testing::two_instruments(p);
  p.handler_ids = {2};
  p.command_rows = {{0x0C, 0, 2}};
  p.sequences = {{0x81, 0xA0, 0x30, 0x81, 0x34, 0x83, 0x37, 0x00},
                 {0x83, 0xA1, 0x24, 0x81, 0x7F, 0x00},
                 {0x81, 0xC0, 0xA1, 0x3C, 0x81, 0x40, 0x00}};
  p.orderlists = {pack3::Bytes{0x00, 0xFF, 0x00}, pack3::Bytes{0x01, 0xFF, 0x00},
                  pack3::Bytes{0x02, 0x01, 0xFF, 0x00}};
  p.owner = 0;
  return p;
}

void BM_PlayerAssembleBothPasses(benchmark::State& state) {
  pack3::Packed p = bench_song();
  auto defs = pack3::law_defs(p, 0x0800, std::nullopt);
  if (!defs) {
    state.SkipWithError(defs.error().c_str());
    return;
  }
  std::string_view src = player::player3_source();
  for (auto _ : state) {
    auto out = asm6502::assemble(src, *defs, pack3::player_zero_page());
    if (!out) {
      state.SkipWithError(out.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(out->bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_PlayerAssembleBothPasses)->Unit(benchmark::kMicrosecond);

// One play call a frame over 3,000 frames; counters give the code size and the cycles a call.
void BM_PlayerPlayFrames(benchmark::State& state) {
  pack3::Packed p = bench_song();
  uint64_t peak = 0, total = 0, calls = 0;
  size_t size = 0;
  for (auto _ : state) {
    auto m = player::testing::build(p);
    if (!m) {
      state.SkipWithError(m.error().c_str());
      return;
    }
    size = m->code_size;
    if (!m->init()) return;
    for (int f = 0; f < 3000; ++f) {
      m->cpu.cycles = 0;
      if (!m->play()) {
        state.SkipWithError("emulation error");
        return;
      }
      peak = std::max(peak, m->cpu.cycles);
      total += m->cpu.cycles;
      ++calls;
    }
  }
  state.counters["code_bytes"] = static_cast<double>(size);
  // the same player without the page-alignment padding before the effects and commands
  pack3::Packed trimmed = p;
  trimmed.pad_trim = true;
  if (auto t = player::testing::build(trimmed)) state.counters["trimmed_bytes"] = static_cast<double>(t->code_size);
  state.counters["peak_cycles"] = static_cast<double>(peak);
  state.counters["mean_cycles"] = calls ? static_cast<double>(total) / static_cast<double>(calls) : 0;
  state.SetItemsProcessed(static_cast<int64_t>(total));
}
BENCHMARK(BM_PlayerPlayFrames)->Unit(benchmark::kMillisecond);

}  // namespace
