// The packer's main pass on real imported songs: the largest GoatTracker fixture (goal: at most
// 0.3 ms a pass) and the largest MIDI fixture, each imported once before the timing.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/import/midi.h"
#include "sidcore/pack3/hostidx.h"
#include "sidcore/pack3/pass.h"

namespace {

std::vector<uint8_t> fixture(const char* folder, const char* name) {
  const auto path = std::filesystem::path(MORVANE_FIXTURES) / folder / name;
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

std::optional<Song> song_of(morvane::Result<import::ImportResult> imported) {
  if (!imported) return std::nullopt;
  auto save = read_project_value(std::move(imported->project));
  if (!save) return std::nullopt;
  return Song::from_save(std::move(*save));
}

void pass_over(benchmark::State& state, const std::optional<Song>& song) {
  if (!song) {
    state.SkipWithError("the fixture is missing or does not import");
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
  const auto bytes = fixture("goattracker", "consultant.sng");
  pass_over(state, bytes.empty() ? std::nullopt : song_of(import::import_song(bytes, {})));
}
BENCHMARK(BM_PassLargestGoatTrackerFixture);

// chameleon.mid is the largest MIDI file: 6 channels folded onto the 3 voices, with bends.
void BM_PassLargestMidiFixture(benchmark::State& state) {
  const auto bytes = fixture("midi", "chameleon.mid");
  pass_over(state, bytes.empty() ? std::nullopt : song_of(import::midi::import_midi(bytes, {})));
}
BENCHMARK(BM_PassLargestMidiFixture);

// The host index of the packed GoatTracker song, which the image build and the export make.
void BM_HostIndexLargestGoatTrackerFixture(benchmark::State& state) {
  const auto bytes = fixture("goattracker", "consultant.sng");
  const auto song = bytes.empty() ? std::nullopt : song_of(import::import_song(bytes, {}));
  if (!song) {
    state.SkipWithError("the fixture is missing or does not import");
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
