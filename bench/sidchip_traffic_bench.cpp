// The chip on real register traffic: the SID write streams of the default song and of the
// GoatTracker fixtures (imported with the project's importer, packed and built into the player
// image, the player's init and play run on the 6502 with its writes logged at their cycles),
// recorded once at set-up and replayed into one chip at 48 kHz with the two-pass resampler, one
// chip on one core. x_realtime is the seconds of song a second of one core plays; the GoatTracker
// figure is over all the fixtures' streams back to back (their average weighted by length). The
// held-note figures are in sidchip_bench.cpp; the reference model's speed on the default song's
// stream is measured too (not a goal).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "csrc/sidchip/reference.h"
#include "csrc/sidchip/sid.h"
#include "csrc/sidchip/sidchip.h"
#include "sidcore/engine/live_player.h"
#include "sidcore/files/default_song.h"
#include "sidcore/files/read_value.h"
#include "sidcore/import/dispatch.h"
#include "sidcore/pack3/image/image.h"
#include "sidcore/song/song.h"

namespace {

constexpr int kFrames = 1000;  // 20 seconds of PAL frames a song

struct Write {
  uint32_t delay;  // cycles run before the write
  uint8_t reg, value;
};

struct Stream {
  std::string name;
  std::vector<Write> writes;
  uint32_t tail = 0;    // cycles after the last write to the end of the last frame
  uint64_t cycles = 0;  // the whole stream's length
};

// The player's writes over kFrames frames, each at its cycle within its frame.
morvane::Result<Stream> record(const Song& song, std::string name) {
  const pack3::PackOptions options = pack3::PackOptions::for_song(song);
  auto image = pack3::PlayerImage::build_quiet(song, options, 0x0800, pack3::default_main_pass(),
                                               pack3::SourceChoice::embedded);
  if (!image) return morvane::fail(name + ": " + image.error());
  auto player = engine::LivePlayer::for_image(std::make_shared<const pack3::PlayerImage>(std::move(*image)));
  if (!player) return morvane::fail(name + ": " + player.error());
  engine::LivePlayer& p = **player;
  Stream s;
  s.name = std::move(name);
  uint64_t at = 0;  // the stream's time of the last write
  for (const engine::RegWrite& w : p.writes())
    if (w.reg < 25) s.writes.push_back({0, w.reg, w.value});  // init's writes, before the first frame
  p.clear_writes();
  for (int f = 0; f < kFrames && !p.ended(); ++f) {
    p.play_frame();
    if (!p.fault().empty()) return morvane::fail(s.name + ": " + std::string(p.fault()));
    const uint64_t start = uint64_t(f) * p.frame_cycles;
    for (const engine::RegWrite& w : p.writes()) {
      if (w.reg >= 25) continue;
      const uint64_t off = w.cycle > p.frame_start() ? std::min<uint64_t>(w.cycle - p.frame_start(), p.frame_cycles) : 0;
      const uint64_t t = std::max(at, start + off);
      s.writes.push_back({static_cast<uint32_t>(t - at), w.reg, w.value});
      at = t;
    }
    s.cycles = start + p.frame_cycles;
  }
  s.tail = static_cast<uint32_t>(s.cycles - at);
  return s;
}

Song song_of_save(SaveFile save) { return Song::from_save(std::move(save)); }

// The default song's stream and the GoatTracker fixtures' streams, recorded once.
struct Streams {
  std::vector<Stream> default_song, goattracker;
  std::string error;
  std::string skipped;  // the fixtures without a stream, each with its reason
};

const Streams& streams() {
  static const Streams all = [] {
    Streams out;
    if (auto save = files::default_save_file()) {
      if (auto s = record(song_of_save(std::move(*save)), "default song")) out.default_song.push_back(std::move(*s));
      else out.error = s.error();
    } else {
      out.error = save.error();
    }
    const std::filesystem::path dir = std::filesystem::path(MORVANE_FIXTURES) / "goattracker";
    std::vector<std::filesystem::path> paths;
    if (std::filesystem::exists(dir))
      for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".sng") paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
      std::ifstream in(path, std::ios::binary);
      const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      const std::string name = path.filename().string();
      auto imported = import::import_song(bytes, {});
      if (!imported) {  // a fixture the importer refuses is no traffic
        out.skipped += name + ": " + imported.error() + "; ";
        continue;
      }
      auto save = read_project_value(imported->project);
      if (!save) {
        out.skipped += name + ": " + save.error() + "; ";
        continue;
      }
      if (auto s = record(song_of_save(std::move(*save)), name)) out.goattracker.push_back(std::move(*s));
      else out.skipped += s.error() + "; ";
    }
    return out;
  }();
  return all;
}

void count(benchmark::State& state, uint64_t cycles, std::size_t songs) {
  state.SetItemsProcessed(static_cast<int64_t>(cycles));
  state.counters["x_realtime"] = benchmark::Counter(double(cycles) / engine::kClockHz, benchmark::Counter::kIsRate);
  state.counters["songs"] = double(songs);
}

// model: the flat interface's numbering (1 the 6581, 0 the 8580). baseline: the clock loop built
// for any x86-64, not the AVX2 and BMI2 one the processor may run.
void replay(benchmark::State& state, const std::vector<Stream>& list, int model, bool baseline = false) {
  if (list.empty()) {
    state.SkipWithError(streams().error.empty() ? "no songs (fixtures missing?)" : streams().error.c_str());
    return;
  }
  sidchip::clock_code::force_baseline(baseline);
  std::vector<int16_t> buffer(4096);
  std::vector<sid_chip*> chips;
  for (std::size_t k = 0; k < list.size(); ++k) {
    sid_chip* chip = sid_create();
    sid_set_noise_bits(chip, 2);
    sid_set_dac_flag(chip, model == 1 ? 1 : 0);
    sid_set_chip_model(chip, model);
    sid_set_sampling(chip, engine::kClockHz, 48000.0, 1);
    chips.push_back(chip);
  }
  uint64_t cycles = 0;
  auto run = [&](sid_chip* chip, uint32_t n) {
    // 20,000 cycles make under 1,000 samples at 48 kHz
    for (; n > 20000; n -= 20000) benchmark::DoNotOptimize(sid_clock(chip, 20000, buffer.data(), 4096));
    if (n) benchmark::DoNotOptimize(sid_clock(chip, static_cast<int>(n), buffer.data(), 4096));
  };
  for (auto _ : state) {
    for (std::size_t k = 0; k < list.size(); ++k) {
      for (const Write& w : list[k].writes) {
        run(chips[k], w.delay);
        sid_write(chips[k], w.reg, w.value);
      }
      run(chips[k], list[k].tail);
      cycles += list[k].cycles;
    }
  }
  count(state, cycles, list.size());
  if (!streams().skipped.empty() && &list == &streams().goattracker) state.SetLabel("skipped " + streams().skipped);
  for (sid_chip* chip : chips) sid_destroy(chip);
  sidchip::clock_code::force_baseline(false);
}

void BM_RealTrafficDefaultSong6581Filter48k(benchmark::State& state) { replay(state, streams().default_song, 1); }
void BM_RealTrafficDefaultSong8580Filter48k(benchmark::State& state) { replay(state, streams().default_song, 0); }
void BM_RealTrafficGoatTracker6581Filter48k(benchmark::State& state) { replay(state, streams().goattracker, 1); }
void BM_RealTrafficGoatTracker8580Filter48k(benchmark::State& state) { replay(state, streams().goattracker, 0); }
BENCHMARK(BM_RealTrafficDefaultSong6581Filter48k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealTrafficDefaultSong8580Filter48k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealTrafficGoatTracker6581Filter48k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealTrafficGoatTracker8580Filter48k)->Unit(benchmark::kMillisecond);
void BM_RealTrafficGoatTracker6581Filter48kBaseline(benchmark::State& state) { replay(state, streams().goattracker, 1, true); }
void BM_RealTrafficGoatTracker8580Filter48kBaseline(benchmark::State& state) { replay(state, streams().goattracker, 0, true); }
BENCHMARK(BM_RealTrafficGoatTracker6581Filter48kBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealTrafficGoatTracker8580Filter48kBaseline)->Unit(benchmark::kMillisecond);

// The reference model on the default song's first two seconds.
void reference_replay(benchmark::State& state, sidchip::ChipModel model) {
  const auto& list = streams().default_song;
  if (list.empty()) {
    state.SkipWithError(streams().error.c_str());
    return;
  }
  constexpr uint64_t kLimit = 2 * 50 * 19656;
  std::vector<int16_t> buffer(8192);
  uint64_t cycles = 0;
  for (auto _ : state) {
    sidchip::reference::Chip chip;
    chip.set_noise_bits(2);
    chip.select_model(model);
    chip.select_sampling(engine::kClockHz, sidchip::reference::Chip::TwoPassSinc, 48000.0);
    uint64_t at = 0;
    for (const Write& w : list[0].writes) {
      if (at + w.delay > kLimit) break;
      for (uint32_t n = w.delay; n > 0;) {
        const uint32_t m = std::min<uint32_t>(n, 20000);
        benchmark::DoNotOptimize(chip.clock(m, buffer.data()));
        n -= m;
      }
      chip.write(w.reg, w.value);
      at += w.delay;
    }
    cycles += at;
  }
  count(state, cycles, 1);
}

void BM_ReferenceRealTrafficDefaultSong6581(benchmark::State& state) { reference_replay(state, sidchip::ChipModel::MOS6581); }
void BM_ReferenceRealTrafficDefaultSong8580(benchmark::State& state) { reference_replay(state, sidchip::ChipModel::MOS8580); }
BENCHMARK(BM_ReferenceRealTrafficDefaultSong6581)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceRealTrafficDefaultSong8580)->Unit(benchmark::kMillisecond);

}  // namespace
