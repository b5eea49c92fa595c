// Importing the real songs of the fixture folder, one benchmark a format over all its files:
// each file should import (or be refused) in at most 20 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sidcore/import/dispatch.h"

namespace {

// The extension match is exact, dot and case included, and subfolders are not entered. A missing
// folder and one without a match both give an empty list, so callers need only test for that.
std::vector<std::vector<uint8_t>> fixture_files(const char* folder, const char* ext) {
  std::vector<std::vector<uint8_t>> out;
  const std::filesystem::path dir = std::filesystem::path(MORVANE_FIXTURES) / folder;
  if (!std::filesystem::exists(dir)) return out;
  std::vector<std::filesystem::path> paths;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ext) paths.push_back(e.path());
  // Directory iteration has no specified order; sorting keeps an index in import_one on the same
  // file from run to run.
  std::sort(paths.begin(), paths.end());
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

// Time a file: the whole folder imported once an iteration, reported per file.
void import_all(benchmark::State& state, const char* folder, const char* ext) {
  // Files are read into memory before the loop, so disk access stays out of the timing.
  const auto files = fixture_files(folder, ext);
  if (files.empty()) {
    state.SkipWithError("fixtures missing");
    return;
  }
  for (auto _ : state)
    for (const auto& f : files) {
      auto r = import::import_song(f, {});
      benchmark::DoNotOptimize(r);
    }
  // The time shown is for the whole folder; the item rate gives the per-file view. At 20 ms a file
  // it reads 50 items per second.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(files.size()));
}

void BM_ImportMidiFixtures(benchmark::State& state) { import_all(state, "midi", ".mid"); }
void BM_ImportSf2Fixtures(benchmark::State& state) { import_all(state, "sf2", ".sf2"); }
void BM_ImportSwmFixtures(benchmark::State& state) { import_all(state, "swm", ".swm"); }

// One fixture a run, by its place in name order.
void import_one(benchmark::State& state, const char* folder, const char* ext) {
  auto files = fixture_files(folder, ext);
  // Catches an empty list too, since index 0 is already past its end.
  if (std::size_t(state.range(0)) >= files.size()) {
    state.SkipWithError("fixtures missing");
    return;
  }
  const auto& f = files[std::size_t(state.range(0))];
  for (auto _ : state) {
    auto r = import::import_song(f, {});
    benchmark::DoNotOptimize(r);
  }
}
void BM_ImportMidiFile(benchmark::State& state) { import_one(state, "midi", ".mid"); }
void BM_ImportSf2File(benchmark::State& state) { import_one(state, "sf2", ".sf2"); }
void BM_ImportSwmFile(benchmark::State& state) { import_one(state, "swm", ".swm"); }

BENCHMARK(BM_ImportMidiFixtures)->Unit(benchmark::kMillisecond);
// Both ends of the range are included, so this registers twelve runs, 0 to 11. The range is fixed
// here: a thirteenth file would be timed only by the folder benchmark.
BENCHMARK(BM_ImportMidiFile)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportSf2Fixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportSwmFixtures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportSf2File)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportSwmFile)->DenseRange(0, 10)->Unit(benchmark::kMillisecond);

}  // namespace
