// The PSID export of the fixture songs at their default settings (the compact layout with its
// placement search of 16 bytes): the whole of pack3::export_::build_sid, song to file bytes.
// JCH_-_Rising_Planet.sf2 has the largest export of the fixtures (goal: at most 200 ms);
// Uc-Profugo-n.swm was the slowest before the search was made linear; the others show the spread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "bench_songs.h"
#include "sidcore/pack3/psid/psid_writer.h"

namespace {

void export_fixture(benchmark::State& state, const char* folder, const char* name) {
  auto song = bench_songs::song_of(import::import_song(bench_songs::fixture_bytes(folder, name), {}));
  if (!song) {
    state.SkipWithError(song.error().c_str());
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    auto sid = pack3::export_::build_sid(*song, name);
    if (!sid) {
      state.SkipWithError(sid.error().c_str());
      return;
    }
    bytes = sid->sid.size();
    benchmark::DoNotOptimize(sid->sid.data());
  }
  state.counters["file_bytes"] = double(bytes);
}

void BM_PsidExportProfugo(benchmark::State& s) { export_fixture(s, "swm", "Uc-Profugo-n.swm"); }
void BM_PsidExportUnleash(benchmark::State& s) { export_fixture(s, "goattracker-old", "unleash.gts4.sng"); }
void BM_PsidExportRisingPlanet(benchmark::State& s) { export_fixture(s, "sf2", "JCH_-_Rising_Planet.sf2"); }
void BM_PsidExportMidichlorian(benchmark::State& s) { export_fixture(s, "midi", "midichlorian.mid"); }
void BM_PsidExportConsultant(benchmark::State& s) { export_fixture(s, "goattracker", "consultant.sng"); }
BENCHMARK(BM_PsidExportProfugo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PsidExportUnleash)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PsidExportRisingPlanet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PsidExportMidichlorian)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PsidExportConsultant)->Unit(benchmark::kMillisecond);

// Every GoatTracker fixture song (goal: each within 200 ms on one core), by file name; a song
// the import refuses (the two-SID ones) reports its refusal and is skipped.
const bool gt_fixtures_registered = [] {
  for (const char* folder : {"goattracker", "goattracker-old"}) {
    const std::filesystem::path dir = std::filesystem::path(MORVANE_FIXTURES) / folder;
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
      if (e.path().extension() == ".sng") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
      benchmark::RegisterBenchmark(("BM_PsidExportGt/" + std::string(folder) + "/" + name).c_str(),
                                   [folder, name](benchmark::State& s) { export_fixture(s, folder, name.c_str()); })
          ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
