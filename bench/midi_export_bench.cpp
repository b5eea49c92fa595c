// The MIDI file of a 3-minute song: 1,500 ticks of 6 frames, three voices striking a note every
// two ticks, each note with a pitch line that bends for a tick, and an arpeggio chord rendering.
#include <benchmark/benchmark.h>

#include <random>

#include "sidcore/export/midi_file.h"

static void BM_MidiExportThreeMinutes(benchmark::State& state) {
  using namespace midifile;
  Params p;
  const MidiSettings s = resolve_settings(p, MidiExport{});
  const uint32_t end = 1500;
  const uint32_t beats = beats_in_stretch(0, end, s.beat_ticks);
  std::vector<uint32_t> calls(beats * s.beat_ticks + 1);
  for (uint32_t i = 0; i < calls.size(); ++i) calls[i] = i * 6 + (i % 2);  // a light swing
  const BeatClock clock = *BeatClock::make(tick_time_table(calls, 1), 0, s.beat_ticks, s.sub_tick);
  std::mt19937 rng(24);
  std::vector<ExportNote> notes;
  std::vector<PitchLine> lines;
  for (uint8_t v = 0; v < 3; ++v)
    for (uint32_t t = 0; t < end; t += 2) {
      const uint8_t n = uint8_t(20 + rng() % 60);
      notes.push_back({v, unsigned(rng() % 8), double(t), double(t + 2), t, n, uint8_t(n + 11)});
      lines.push_back({double(t + 2), {{double(t), 0.0f}, {double(t) + 1.0, float(rng() % 5)}}});
    }
  for (auto _ : state) {
    ArpInput a;
    a.notes = &notes;
    a.end_tick = end;
    a.arps = 2;
    a.segment_offsets = [](const ExportNote& n, const ArpSegment&) {
      return n.instrument == 3 ? OffsetList{0, 4, 7} : OffsetList{};
    };
    const std::vector<SoundingNote> sounding = render_arpeggios(a);
    TrackInput in;
    in.settings = &s;
    in.clock = &clock;
    in.calls = &calls;
    in.end_tick = end;
    in.title = "bench";
    in.notes = &notes;
    in.sounding = &sounding;
    in.pitch_line = [&](const ExportNote& n) { return &lines[std::size_t(&n - notes.data())]; };
    auto bytes = midi_file_bytes(in);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_MidiExportThreeMinutes)->Unit(benchmark::kMillisecond);
