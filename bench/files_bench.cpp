// Project text speed on a song of about 1 MB: 256 patterns, 64 instruments, a large lane pool
// and busy automation lanes, with a fixed seed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "sidcore/files/read_text.h"
#include "sidcore/files/writer.h"

namespace {

// Two benchmarks time turning one generated project into text and back. Both get it from this
// builder, whose byte generator restarts from the same seed on each call, so reading and writing
// work on identical content. The per-instrument lists are filled in step, one entry for each of 64
// instruments, and the building stays outside both timed loops.
SaveFile big_song() {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of a generator that wraps at a power of two
    // repeat after short periods.
    return static_cast<uint8_t>(seed >> 24);
  };
  SaveFile f;
  f.version = 4;
  f.params.volume = 15;
  f.params.speed = 6;
  for (int i = 0; i < 64 * 19; ++i) f.instruments.push_back(next());
  for (int i = 0; i < 64; ++i) {
    f.instr_glide.push_back(next());
    f.instr_pw12.push_back({uint16_t(next() * 16), 3584, 0, 2048});
    f.instr_gt.push_back(next());
    f.instr_fw.push_back(next());
    f.instr_vibrato.push_back({next(), next(), next()});
    f.instr_vibgen.push_back({next(), next(), next(), next(), next()});
    // Four lanes go to each instrument without sharing: instrument 63 takes 63, 127, 191 and 255,
    // inside the 1,024 made below.
    f.instr_lanes.push_back({uint16_t(i), uint16_t(i + 64), uint16_t(i + 128), uint16_t(i + 192), 0, 0});
    f.names.push_back("Instrument " + std::to_string(i));
  }
  for (int i = 0; i < 1024; ++i) {
    Lane l;
    l.end = 63;
    l.speed = 1;
    l.len = 64;
    for (int k = 0; k < 64; ++k) l.data.push_back(next());
    // Every fourth lane, 256 in all, also gets 16 curve rows, sets at even places and ramps at
    // odd.
    if (i % 4 == 0)
      for (int k = 0; k < 16; ++k) l.rows.push_back(k % 2 ? CurveRow(CurveRamp{int16_t(next() - 128), next()}) : CurveRow(CurveSet{uint16_t(next() * 100)}));
    f.lanes.push_back(std::move(l));
  }
  for (int p = 0; p < 256; ++p) {
    std::vector<uint8_t> steps, cmds;
    for (int k = 0; k < 64 * 4; ++k) steps.push_back(next());
    for (int k = 0; k < 64 * 3; ++k) cmds.push_back(next());
    // Steps and commands are pushed together, so one index finds both for a pattern.
    f.pool.push_back(std::move(steps));
    f.cmds.push_back(std::move(cmds));
  }
  f.arrangement.resize(3);
  for (int v = 0; v < 3; ++v)
    for (int c = 0; c < 200; ++c) f.arrangement[size_t(v)].push_back(ClipInst{uint32_t(c * 64), next(), next(), "clip", 0, 0});
  f.automation.resize(4);
  for (auto& lane : f.automation)
    for (int e = 0; e < 2000; ++e) lane.push_back({next(), next(), next(), next(), next()});
  return f;
}

void BM_ProjectRead(benchmark::State& state) {
  const std::string text = song::write_save_file(big_song());
  for (auto _ : state) {
    auto r = read_project_text(text);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_ProjectRead)->Unit(benchmark::kMillisecond);

void BM_ProjectWrite(benchmark::State& state) {
  const SaveFile song = big_song();
  // The song stays the same between iterations, so the last text's size holds for each.
  size_t size = 0;
  for (auto _ : state) {
    std::string text = song::write_save_file(song);
    size = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
  state.counters["bytes"] = double(size);
}
BENCHMARK(BM_ProjectWrite)->Unit(benchmark::kMillisecond);

}  // namespace
