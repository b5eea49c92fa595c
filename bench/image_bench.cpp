// The image build the republish runs on every edit (pack entry, both assembly passes, the 64 KB
// image) and a compact export layout, on the player's own test song packed by a fixed main pass.
#include <benchmark/benchmark.h>

#include "sidcore/pack3/bind/player_testing.h"
#include "sidcore/pack3/image/image.h"
#include "sidcore/pack3/image/image_testing.h"
#include "sidcore/pack3/psid/psid_writer.h"

namespace {

using pack3::testing::fixed_pass;

void BM_ImageBuild(benchmark::State& state) {
  Song song = Song::new_song();
  auto pass = fixed_pass(player::testing::simple_song({0x81, 0xA0, 0x30, 0x00}));
  pack3::PackOptions o = pack3::PackOptions::for_song(song);
  for (auto _ : state) {
    pack3::CapacitySlot report;
    auto img = pack3::PlayerImage::build(song, o, 0x0800, &report, pass);
    benchmark::DoNotOptimize(img);
  }
}
BENCHMARK(BM_ImageBuild)->Unit(benchmark::kMicrosecond);

void BM_CompactExport(benchmark::State& state) {
  Song song = Song::new_song();
  song.loop_on = false;
  auto pass = fixed_pass(player::testing::simple_song({0x81, 0xA0, 0x30, 0x00}));
  for (auto _ : state) {
    auto psid = pack3::write_psid(song, "t", "a", "r", {std::nullopt, 16, std::nullopt, true}, pass);
    benchmark::DoNotOptimize(psid);
  }
}
BENCHMARK(BM_CompactExport)->Unit(benchmark::kMillisecond);

}  // namespace
