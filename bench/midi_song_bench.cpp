// The slide analysis and the MIDI export end to end on a real song: a GoatTracker fixture
// imported, then played on the live player for its slides, its timing and (note by note) its
// frames.
#include <benchmark/benchmark.h>

#include <atomic>

#include "bench_songs.h"
#include "sidcore/render/analysis/midi_song.h"
#include "sidcore/render/analysis/slide_lines.h"

namespace {

void BM_SlideLinesOfASong(benchmark::State& state) {
  auto song = bench_songs::goattracker_song("consultant.sng");
  if (!song) return state.SkipWithError(song.error().c_str());
  const std::atomic<bool> never{false};
  std::size_t lines = 0;
  for (auto _ : state) {
    auto r = slides::slide_lines(*song, never);
    if (!r) return state.SkipWithError(r.error().c_str());
    lines = r->lines[0].size() + r->lines[1].size() + r->lines[2].size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["lines"] = double(lines);
  state.counters["ticks"] = double(song->end_tick());
}
BENCHMARK(BM_SlideLinesOfASong)->Unit(benchmark::kMillisecond);

// 0 as written, 1 note by note, 2 as chords.
void BM_MidiExportOfASong(benchmark::State& state) {
  auto song = bench_songs::goattracker_song("consultant.sng");
  if (!song) return state.SkipWithError(song.error().c_str());
  MidiExport m;
  m.arps = uint8_t(state.range(0));
  std::size_t size = 0;
  for (auto _ : state) {
    auto r = midifile::export_midi(*song, 0, song->end_tick(), "bench", m);
    if (!r) return state.SkipWithError(r.error().c_str());
    size = r->size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["bytes"] = double(size);
  state.counters["ticks"] = double(song->end_tick());
}
BENCHMARK(BM_MidiExportOfASong)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
