// The onset analysis over three minutes of captured voice: one capture a note, each a quarter of a
// second sampled every 16 cycles, recorded from an arpeggio played on the chip; and the whole
// onset run over a 3-minute song on the real player and chip (goal: 1 s on one core).
#include "csrc/sidchip/sidchip.h"
#include "sidcore/files/default_song.h"
#include "sidcore/render/analysis/onset_run.h"
#include "sidcore/render/analysis/onsets.h"
#include "sidcore/render/analysis/spectrum.h"
#include "sidcore/render/export_plan.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace onsets;

std::vector<Capture> three_minutes() {
  filtershape::CutoffTable table{};
  for (std::size_t r = 0; r < 2048; ++r) table[r] = float(r) * 6;
  std::mt19937 rng(24);
  // Ten seconds of a voice changing note every 6 frames, gate closing and reopening every 4th note.
  std::vector<Write> w = {{0, 5, 0x22}, {0, 6, 0xA4}, {0, 24, 0x1F}, {0, 23, 0x01}, {0, 22, 0x40}};
  const uint32_t note_cycles = 6 * kFrameCycles;
  const uint32_t notes = 50;
  for (uint32_t n = 0; n < notes; ++n) {
    const uint32_t at = 200 + n * note_cycles;
    const uint16_t f = uint16_t(2000 + rng() % 12000);
    w.push_back({at, 0, uint8_t(f & 0xFF)});
    w.push_back({at, 1, uint8_t(f >> 8)});
    w.push_back({at, 4, uint8_t(n % 4 == 0 ? 0x41 : 0x21)});
    if (n % 4 == 3) w.push_back({at + 4 * kFrameCycles, 4, 0x20});
  }
  sid_chip* chip = sid_create();
  sid_set_chip_model(chip, 1);
  const auto samples = record_voice(chip, w, 0, notes * note_cycles + 200, 16, 1, table);
  sid_destroy(chip);
  std::vector<Capture> base;
  for (uint32_t n = 0; n < notes; ++n) {
    Capture c;
    c.cue_cycle = 200 + n * note_cycles;
    c.reference_cycle = c.cue_cycle;
    c.attack_cycle = c.cue_cycle;
    c.attack_check = 1;
    for (const CaptureSample& s : samples)
      if (s.cycle + 2000 >= c.cue_cycle && s.cycle < c.cue_cycle + 245000) c.samples.push_back(s);
    base.push_back(std::move(c));
  }
  // Three minutes at a quarter second a note: 720 captures.
  std::vector<Capture> out;
  for (std::size_t i = 0; i < 720; ++i) out.push_back(base[i % base.size()]);
  return out;
}

void BM_OnsetsThreeMinutes(benchmark::State& state) {
  static const std::vector<Capture> caps = three_minutes();
  std::size_t samples = 0;
  for (const Capture& c : caps) samples += c.samples.size();
  for (auto _ : state) {
    std::vector<NoteOnset> out;
    out.reserve(caps.size());
    for (const Capture& c : caps) note_onset(out, 1, c);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(samples));
}
BENCHMARK(BM_OnsetsThreeMinutes)->Unit(benchmark::kMillisecond);

// 1,536 ticks of 6 frames (3 min 4 s): each voice a clip of 64 steps repeated 24 times, with a
// note every 2 steps on fixed-seed pitches, so a quarter of the notes fall on a beat.
Song three_minute_song() {
  auto save = files::default_save_file();
  Song s = Song::from_save(save ? std::move(*save) : SaveFile{});
  std::mt19937 rng(24);
  const ClipInst first = s.arrangement[0][0];
  const std::vector<uint8_t> cmds(64 * CMD_BYTES, 0);
  for (std::size_t v = 0; v < 3; ++v) {
    std::vector<uint8_t> pattern(64 * STEP_BYTES, 0);
    for (std::size_t step = 0; step < 64; step += 2) pattern[step * STEP_BYTES] = uint8_t(25 + rng() % 48);
    s.pool.push_back(pattern);
    s.cmds.push_back(cmds);
    s.arrangement[v].clear();
    for (uint32_t k = 0; k < 24; ++k) {
      ClipInst c = first;
      c.seq = uint32_t(s.pool.size() - 1);
      c.start = k * 64;
      s.arrangement[v].push_back(c);
    }
  }
  return s;
}

void BM_OnsetRunThreeMinutes(benchmark::State& state) {
  const Song s = three_minute_song();
  auto image = render::image_for_song(s);
  if (!image) {
    state.SkipWithError(image.error().c_str());
    return;
  }
  std::size_t records = 0;
  for (auto _ : state) {
    auto run = onsets::onset_run(*image, s.params.sid_model, s.params.beat_ticks, s.end_tick(), {});
    if (!run) {
      state.SkipWithError(run.error().c_str());
      return;
    }
    records = run->size();
    benchmark::DoNotOptimize(run->data());
  }
  state.counters["end_tick"] = double(s.end_tick());
  state.counters["records"] = double(records);
}
BENCHMARK(BM_OnsetRunThreeMinutes)->Unit(benchmark::kMillisecond);

void BM_AnalyzerThreeVoices(benchmark::State& state) {
  std::mt19937 rng(24);
  std::vector<int16_t> s(4096);
  for (auto& x : s) x = int16_t(int(rng() % 20000) - 10000);
  for (auto _ : state)
    for (int v = 0; v < 3; ++v) benchmark::DoNotOptimize(spectrum::analyzer_levels(s.data(), s.size(), 256, 3.0f, 1.0f / 6, -90, 0));
  state.SetItemsProcessed(int64_t(state.iterations()) * 3);
}
BENCHMARK(BM_AnalyzerThreeVoices)->Unit(benchmark::kMicrosecond);

}  // namespace
