// The chip's real register traffic for the benchmarks, recorded once at set-up: the player's SID
// write streams (the song packed and built into the player image, its init and play run on the
// 6502 with the writes logged at their cycles), and from them the filter's input cycle by cycle
// (the voices' summed normalised levels) with the register writes in place.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_songs.h"
#include "csrc/sidchip/filter.h"
#include "csrc/sidchip/sid.h"
#include "sidcore/engine/live_player.h"
#include "sidcore/pack3/image/image.h"
#include "sidcore/song/song.h"

namespace stage_recording {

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

// The player's writes over `frames` PAL frames, each at its cycle within its frame.
inline morvane::Result<Stream> record(const Song& song, std::string name, int frames) {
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
  for (int f = 0; f < frames && !p.ended(); ++f) {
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

struct Fixtures {
  std::vector<Stream> list;  // in the order of the file names
  std::string skipped;       // the fixtures without a stream, each with its reason
};

// The streams of the GoatTracker fixtures, imported with the project's importer and read back as
// projects; a fixture the importer refuses is no traffic.
inline Fixtures record_goattracker(int frames) {
  Fixtures out;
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
    auto song = bench_songs::song_of(import::import_song(bytes, {}));
    if (!song) {
      out.skipped += name + ": " + song.error() + "; ";
      continue;
    }
    if (auto s = record(*song, name, frames)) out.list.push_back(std::move(*s));
    else out.skipped += s.error() + "; ";
  }
  return out;
}

template <class F>
void write_filter(F& f, uint8_t reg, uint8_t value) {
  switch (reg) {
    case 21: f.write_fc_lo(value); break;
    case 22: f.write_fc_hi(value); break;
    case 23: f.write_res_filt(value); break;
    case 24: f.write_mode_vol(value); break;
    default: break;
  }
}

// n cycles of the voices: each cycle's summer and mixer inputs, summed as the chip sums them.
inline void voice_sums(sidchip::Sid& sid, const sidchip::FilterCore& core, uint32_t n, uint32_t* vsum, uint32_t* vmix) {
  for (uint32_t k = 0; k < n; ++k) {
    sid.clock_no_output(1);
    uint32_t s = core.summer_base, m = core.mixer_base;
    for (int i = 0; i < 3; ++i) {
      const auto& v = sid.voice(i);
      const uint8_t e = v.env.counter();
      const uint32_t x = core.normalise(sid.envelope_dac()[e] * sid.waveform_dac()[v.osc.waveform_output()] * core.gain[i], e);
      s += x & core.to_summer[i];
      m += x & core.to_mixer[i];
    }
    vsum[k] = s;
    vmix[k] = m;
  }
}

struct Segment {
  uint32_t cycles;            // run before the writes
  std::vector<Write> writes;  // delays 0
};

// The filter's input: its segments and each cycle's summer and mixer inputs.
struct VoiceInput {
  std::vector<Segment> segments;
  std::vector<uint32_t> vsum, vmix;
};

// The first `length` cycles of each stream (of the one named `only` where it is not empty), back to
// back: one chip reset at each stream's start, the filter's registers following from its writes.
template <class F>
VoiceInput record_voices(const std::vector<Stream>& streams, sidchip::ChipModel model, uint32_t length,
                         const std::string& only = {}) {
  VoiceInput in;
  sidchip::Sid sid;
  sid.select_model(model);
  F filter;
  for (const Stream& stream : streams) {
    if (!only.empty() && stream.name != only) continue;
    sid.reset();
    uint64_t at = 0;
    auto run = [&](uint32_t n) {
      const std::size_t from = in.vsum.size();
      in.vsum.resize(from + n);
      in.vmix.resize(from + n);
      voice_sums(sid, filter.kernel().core, n, in.vsum.data() + from, in.vmix.data() + from);
      in.segments.push_back({n, {}});
    };
    for (const Write& w : stream.writes) {
      if (at + w.delay > length) break;
      if (w.delay || in.segments.empty()) run(w.delay);
      in.segments.back().writes.push_back({0, w.reg, w.value});
      sid.write(w.reg, w.value);
      write_filter(filter, w.reg, w.value);
      at += w.delay;
    }
    run(static_cast<uint32_t>(length - at));
  }
  return in;
}

}  // namespace stage_recording
