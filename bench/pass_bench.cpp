// The packer's main pass on the default song and on a busy song of 3 voices x 64 clips whose
// cells use every command kind.
#include <benchmark/benchmark.h>

#include "sidcore/files/default_song.h"
#include "sidcore/pack3/pass/pass.h"
#include "sidcore/pack3/packed.h"
#include "sidcore/pack3/pass/pass_testing.h"
#include "sidcore/song/song.h"

namespace {

void BM_PassDefaultSong(benchmark::State& state) {
  const Song s = Song::from_save(*files::default_save_file());
  const pack3::PackOptions o = pack3::PackOptions::for_song(s);
  for (auto _ : state) benchmark::DoNotOptimize(pack3::main_pass(s, o, nullptr));
}
BENCHMARK(BM_PassDefaultSong);

// Builds 64 clips of 32 steps and lays them out on three voices. The command lanes are added first
// because the table of cells needs the indices that the call returns.
Song busy_song() {
  Song s = Song::new_song();
  s.params.origin = 5;
  s.speeds = {{0x01, 0x20}, {0x00, 0x40}};
  const auto [vl, al] = pack3::testing::add_command_lanes(s);
  const uint8_t cells[][3] = {{CMD_TMP, 6, 0}, {CMD_VOL, 12, 0}, {CMD_FLT, 1, 8}, {CMD_MRK, 3, 0},
                              {CMD_ADS, 1, 2}, {CMD_CTO, 0x1E, 0}, {CMD_VBC, vl, 0}, {CMD_AD, 5, 0},
                              {CMD_SR, 6, 0},  {CMD_FX, 1, 1},   {CMD_FRT, 7, 0}, {CMD_VIB, 4, 0x20},
                              {CMD_FX, 0, 0},  {CMD_ARP, al, 0}, {CMD_RPT, 3, 0}, {CMD_FX, 3, 2}};
  s.pool.clear();
  s.cmds.clear();
  for (auto& v : s.arrangement) v.clear();
  for (std::size_t c = 0; c < 64; ++c) {
    std::vector<uint8_t> steps(32 * 4, 0), cmds(32 * 3, 0);
    // Only even steps are filled, 16 to a clip, so each clip goes once through all 16 cells,
    // starting at cell c % 16. In clip 3, step 0 takes cell 3 and step 26 takes cell (3 + 13) % 16
    // = 0. Notes repeat every 40 clips and cells every 16, so no two of the 64 clips are equal.
    for (std::size_t k = 0; k < 32; k += 2) {
      steps[k * 4] = static_cast<uint8_t>(24 + (c + k) % 40);
      const auto& cell = cells[(c + k / 2) % 16];
      cmds[k * 3] = cell[0];
      // The volume follows the clip number in place of the cell's own 12: clip 20 gets 4.
      cmds[k * 3 + 1] = static_cast<uint8_t>(cell[0] == CMD_VOL ? (c % 16) : cell[1]);
      cmds[k * 3 + 2] = cell[2];
    }
    s.pool.push_back(steps);
    s.cmds.push_back(cmds);
  }
  for (std::size_t v = 0; v < 3; ++v)
    for (std::size_t c = 0; c < 64; ++c) {
      ClipInst ci;
      ci.start = static_cast<uint32_t>(c * 32);
      // Each voice plays every clip once, shifted by five per voice: the first slot holds clips 0,
      // 5 and 10.
      ci.seq = static_cast<uint8_t>((c + v * 5) % 64);
      s.arrangement[v].push_back(ci);
    }
  return s;
}

void BM_PassBusySong(benchmark::State& state) {
  const Song s = busy_song();
  pack3::PackOptions o = pack3::PackOptions::for_song(s);
  o.command_escape = true;
  // A trial pass outside the timing. After SkipWithError the loop below runs no iterations, so no
  // return is needed.
  if (!pack3::main_pass(s, o, nullptr)) state.SkipWithError("the busy song did not pack");
  for (auto _ : state) benchmark::DoNotOptimize(pack3::main_pass(s, o, nullptr));
}
BENCHMARK(BM_PassBusySong);

}  // namespace
