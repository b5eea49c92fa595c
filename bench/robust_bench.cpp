// Opening a project of 100,000 clips and computing what the packer and the timeline ask of it
// on every edit: the visible spans of each voice and the order lists.
#include <benchmark/benchmark.h>

#include <random>

#include "sidcore/files/read_text.h"
#include "sidcore/files/writer.h"
#include "sidcore/song/song.h"
#include "sidcore/song/song_limits.h"

namespace {

// 64 patterns of 16 steps; 100,000 clips over the three voices at random ticks (fixed seed)
// below the longest song the player holds, some whole, some cut short, overlapping at random.
std::string project_100k() {
  Song s = Song::new_song();
  s.pool.assign(64, std::vector<uint8_t>(16 * STEP_BYTES, 0));
  s.cmds.assign(64, std::vector<uint8_t>(16 * CMD_BYTES, 0));
  for (std::size_t p = 0; p < s.pool.size(); ++p)
    for (std::size_t st = 0; st < 16; ++st) s.pool[p][st * STEP_BYTES] = static_cast<uint8_t>(1 + (p + st) % 95);
  std::mt19937 rng(100000);
  for (auto& voice : s.arrangement) voice.clear();
  for (uint32_t c = 0; c < 100000; ++c) {
    ClipInst clip;
    clip.start = rng() % (song::MAX_SONG_TICKS - 16);
    clip.seq = static_cast<uint8_t>(rng() % 64);
    if (rng() % 2) clip.len = 1 + rng() % 8;
    s.arrangement[c % VOICES].push_back(clip);
  }
  return song::write_save_file(s.to_save());
}

void BM_Open100kClips(benchmark::State& state) {
  const std::string text = project_100k();
  for (auto _ : state) {
    auto save = read_project_text(text);
    Song s = Song::from_save(std::move(*save));
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Open100kClips)->Unit(benchmark::kMillisecond);

void BM_SpansAndOrderLists100kClips(benchmark::State& state) {
  const Song s = Song::from_save(*read_project_text(project_100k()));
  for (auto _ : state) {
    for (std::size_t v = 0; v < VOICES; ++v) benchmark::DoNotOptimize(s.visible_spans(v));
    benchmark::DoNotOptimize(s.order_lists());
  }
}
BENCHMARK(BM_SpansAndOrderLists100kClips)->Unit(benchmark::kMillisecond);

void BM_OpenAndOrder100kClips(benchmark::State& state) {
  const std::string text = project_100k();
  for (auto _ : state) {
    Song s = Song::from_save(*read_project_text(text));
    for (std::size_t v = 0; v < VOICES; ++v) benchmark::DoNotOptimize(s.visible_spans(v));
    benchmark::DoNotOptimize(s.order_lists());
  }
}
BENCHMARK(BM_OpenAndOrder100kClips)->Unit(benchmark::kMillisecond);

}  // namespace
