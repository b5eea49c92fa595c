// The packer's main pass on real imported songs: the largest GoatTracker fixture (goal: at most
// 0.3 ms a pass) and the largest MIDI fixture, each imported once before the timing.
#include <benchmark/benchmark.h>

#include "bench_songs.h"
#include "sidcore/import/midi.h"
#include "sidcore/pack3/bind/hostidx.h"
#include "sidcore/pack3/pass/pass.h"

namespace {

void pass_over(benchmark::State& state, const morvane::Result<Song>& song) {
  if (!song) {
    state.SkipWithError(song.error().c_str());
    return;
  }
  const pack3::PackOptions o = pack3::PackOptions::for_song(*song);
  if (!pack3::main_pass(*song, o, nullptr)) {
    state.SkipWithError("the fixture does not pack");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(pack3::main_pass(*song, o, nullptr));
}

// consultant.sng is the largest of the four GoatTracker songs.
void BM_PassLargestGoatTrackerFixture(benchmark::State& state) {
  pass_over(state, bench_songs::goattracker_song("consultant.sng"));
}
BENCHMARK(BM_PassLargestGoatTrackerFixture);

// chameleon.mid is the largest MIDI file: 6 channels folded onto the 3 voices, with bends.
void BM_PassLargestMidiFixture(benchmark::State& state) {
  const auto bytes = bench_songs::fixture_bytes("midi", "chameleon.mid");
  if (bytes.empty()) return state.SkipWithError("the fixture chameleon.mid is absent");
  pass_over(state, bench_songs::song_of(import::midi::import_midi(bytes, {})));
}
BENCHMARK(BM_PassLargestMidiFixture);

// The host index of the packed GoatTracker song, which the image build and the export make.
void BM_HostIndexLargestGoatTrackerFixture(benchmark::State& state) {
  const auto song = bench_songs::goattracker_song("consultant.sng");
  if (!song) {
    state.SkipWithError(song.error().c_str());
    return;
  }
  auto packed = pack3::main_pass(*song, pack3::PackOptions::for_song(*song), nullptr);
  if (!packed) {
    state.SkipWithError("the fixture does not pack");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(hostidx::build(*packed));
}
BENCHMARK(BM_HostIndexLargestGoatTrackerFixture);

}  // namespace
