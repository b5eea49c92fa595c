// The song value on a large arrangement: whole copies, order lists and the state before a tick.
#include <benchmark/benchmark.h>

#include "sidcore/song/song.h"

namespace {

// 256 patterns of 64 steps, 3 voices of 256 clips each (every 8th overlapping its neighbour),
// a state command on every 4th step and 200 events on each automation lane.
Song large_song() {
  Song s = Song::new_song();
  s.pool.assign(256, std::vector<uint8_t>(64 * STEP_BYTES, 0));
  s.cmds.assign(256, std::vector<uint8_t>(64 * CMD_BYTES, 0));
  for (std::size_t p = 0; p < 256; ++p) {
    for (std::size_t st = 0; st < 64; ++st) {
      s.pool[p][st * STEP_BYTES] = static_cast<uint8_t>(1 + (p + st) % 95);
      if (st % 4 == 0) s.cmds[p][st * CMD_BYTES] = (st % 8 == 0) ? CMD_CTO : CMD_TMP;
      s.cmds[p][st * CMD_BYTES + 1] = static_cast<uint8_t>(1 + st % 15);
    }
  }
  for (std::size_t v = 0; v < VOICES; ++v) {
    s.arrangement[v].clear();
    for (uint32_t c = 0; c < 256; ++c) {
      ClipInst clip;
      clip.start = c * 64 - (c % 8 == 7 ? 16 : 0);
      clip.seq = static_cast<uint8_t>((c + v) % 256);
      s.arrangement[v].push_back(clip);
    }
  }
  for (std::size_t lane = 0; lane < AUTOMATION_LANES; ++lane)
    for (uint16_t e = 0; e < 200; ++e) s.automation[lane].push_back({uint16_t(e * 80), CMD_CTO, 1, 0});
  return s;
}

void BM_SongCopy(benchmark::State& state) {
  const Song s = large_song();
  for (auto _ : state) {
    Song copy = s;
    benchmark::DoNotOptimize(copy);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SongCopy);

void BM_OrderTiming(benchmark::State& state) {
  const Song s = large_song();
  for (auto _ : state) benchmark::DoNotOptimize(s.order_timing());
  state.SetItemsProcessed(state.iterations() * 3 * 256);  // clips
}
BENCHMARK(BM_OrderTiming);

void BM_StateBefore(benchmark::State& state) {
  const Song s = large_song();
  const uint32_t tick = s.end_tick() / 2;
  for (auto _ : state) benchmark::DoNotOptimize(s.state_before(tick));
  state.SetItemsProcessed(state.iterations() * 3 * int64_t{tick});  // steps scanned
}
BENCHMARK(BM_StateBefore);

}  // namespace
