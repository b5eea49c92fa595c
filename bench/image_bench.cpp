// The image build the republish runs on every edit (pack entry, both assembly passes, the 64 KB
// image) and a compact export layout, on the player's own test song packed by a fixed main pass.
#include <benchmark/benchmark.h>

#include "player/player_testing.h"
#include "sidcore/pack3/image.h"
#include "sidcore/pack3/psid_writer.h"

namespace {

pack3::MainPass fixed(pack3::Packed p) {
  return [p](const Song&, const pack3::PackOptions& o, pack3::CapacitySlot*)
             -> morvane::Result<pack3::Packed> {
    pack3::Packed q = p;
    q.blob_addr = o.blob_addr;
    q.zero_page = o.zero_page;
    q.state_addr = o.state_addr;
    q.cmd_pad = o.cmd_pad;
    q.pad_trim = o.pad_trim;
    q.compact = o.compact;
    q.blob_pinned = o.blob_pinned;
    return q;
  };
}

void BM_ImageBuild(benchmark::State& state) {
  Song song = Song::new_song();
  auto pass = fixed(player::testing::simple_song({0x81, 0xA0, 0x30, 0x00}));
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
  auto pass = fixed(player::testing::simple_song({0x81, 0xA0, 0x30, 0x00}));
  for (auto _ : state) {
    auto psid = pack3::write_psid(song, "t", "a", "r", {std::nullopt, 16, std::nullopt, true}, pass);
    benchmark::DoNotOptimize(psid);
  }
}
BENCHMARK(BM_CompactExport)->Unit(benchmark::kMillisecond);

}  // namespace
