#include "sidcore/render/render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <cstdio>
#include <limits>
#include <thread>

#include "csrc/sidchip/sidchip.h"
#include "sidcore/export/audio_writer.h"
#include "sidcore/render/chip_crew.h"

namespace render {
namespace {

using engine::kClockHz;
using engine::kFrameCycles;
using engine::VoiceEntry;

constexpr uint64_t kFourHours = 720'000;
constexpr std::size_t kScratch = 4'096;

// Rounded to the nearest integer, halves away from zero, as a count: negative gives 0.
uint64_t rnd_count(double x) {
  if (!(x > 0)) return 0;
  const double r = std::round(x);
  if (r >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(r);
}

struct Chip {
  sid_chip* sid = nullptr;
  std::array<uint8_t, 25> regs{};
  // The samples of each frame of the two batches: one clocked while the other is handed on.
  std::array<std::vector<std::vector<int16_t>>, 2> frames;
  std::deque<int16_t> ring;    // held back for the fade
  std::unique_ptr<std::array<int16_t, kScratch>> scratch = std::make_unique<std::array<int16_t, kScratch>>();
  Chip() = default;
  Chip(const Chip&) = delete;
  Chip& operator=(const Chip&) = delete;
  Chip(Chip&& o) noexcept
      : sid(o.sid), regs(o.regs), frames(std::move(o.frames)), ring(std::move(o.ring)),
        scratch(std::move(o.scratch)) {
    o.sid = nullptr;
  }
  ~Chip() { sid_destroy(sid); }
};

void clock(Chip& c, std::vector<int16_t>& out, uint64_t cycles, uint32_t chunk) {
  auto& scratch = *c.scratch;
  while (cycles > 0) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(cycles, chunk));
    const int got = sid_clock(c.sid, static_cast<int>(n), scratch.data(), static_cast<int>(kScratch));
    out.insert(out.end(), scratch.data(), scratch.data() + std::max(got, 0));
    cycles -= n;
  }
}

// Brings a new chip to rest: noise on all voices, gate on, top frequency, then all registers 0.
void settle(sid_chip* sid, uint32_t chunk) {
  chunk = std::max<uint32_t>(chunk, 1);
  for (int v = 0; v < 3; ++v) {
    sid_write(sid, v * 7 + 0, 0xFF);
    sid_write(sid, v * 7 + 1, 0xFF);
    sid_write(sid, v * 7 + 4, 0x81);
  }
  auto run = [&](uint32_t cycles) {
    while (cycles > 0) {
      const uint32_t n = std::min(cycles, chunk);
      sid_clock_silent(sid, static_cast<int>(n));
      cycles -= n;
    }
  };
  run(235'872);
  for (int r = 0; r < 25; ++r) sid_write(sid, r, 0);
  run(393'120);
}

// The voices an output silences at a voice entry.
uint8_t muted(const RenderOutput* out, const VoiceEntry& e) {
  if (!out) return 7;  // the noise chip
  uint8_t m = static_cast<uint8_t>(~out->voices & 7);
  if (out->instruments)
    for (uint8_t v = 0; v < 3; ++v)
      if (e.instr[v] >= 64 || !((*out->instruments >> e.instr[v]) & 1)) m |= uint8_t(1u << v);
  return m;
}

struct Entries {
  std::array<VoiceEntry, 18> list{};
  std::size_t count = 0;
};

void append_entry(engine::LivePlayer& p, void* context) noexcept {
  auto& es = *static_cast<Entries*>(context);
  if (es.count + 1 >= es.list.size()) return;
  VoiceEntry e;
  e.cycle = p.writes().empty() ? 0 : p.writes().back().cycle;
  for (uint8_t v = 0; v < 3; ++v) e.instr[v] = p.song_instrument(p.voice_sound()[v]);
  es.list[es.count++] = e;
}

// Clocks one chip through a frame's writes, muting gates at the register level.
void render_frame_writes(Chip& c, std::vector<int16_t>& samples, const RenderOutput* out,
                 std::span<const engine::RegWrite> writes, const Entries& es, uint64_t frame_start,
                 uint64_t cycles, uint32_t chunk) {
  uint64_t at = 0;
  for (const engine::RegWrite& w : writes) {
    if (w.reg >= 25) continue;
    const uint64_t off = w.cycle > frame_start ? std::min(w.cycle - frame_start, cycles) : 0;
    if (off > at) {
      clock(c, samples, off - at, chunk);
      at = off;
    }
    uint8_t value = w.value;
    if (w.reg == 4 || w.reg == 11 || w.reg == 18) {
      uint8_t m = 0;
      for (std::size_t i = 0; i < es.count; ++i)
        if (es.list[i].cycle >= w.cycle) {
          m = muted(out, es.list[i]);
          break;
        }
      if (m & (1u << (w.reg / 7))) value &= 0xFE;
    }
    c.regs[w.reg] = w.value;
    sid_write(c.sid, w.reg, value);
  }
  if (cycles > at) clock(c, samples, cycles - at, chunk);
}

// One frame as the player played it (or a stretch of the tail), kept until every chip has
// clocked through it: the chips work on a batch of frames at a time, each on its own thread.
struct PlayedFrame {
  bool tail = false;
  std::vector<engine::RegWrite> writes;
  Entries entries;
  uint64_t frame_start = 0;
  uint64_t cycles = 0;
  double h = 0;  // the share of the frame before the start tick
  std::array<std::pair<uint64_t, uint32_t>, 16> hits{};  // (offset cycles, tick)
  std::size_t hit_count = 0;
  double done = 0;  // the progress fraction after this frame
};

// Frames a batch: one wake-up of the chip threads per batch. The player plays the next batch
// while the chips clock this one, and the chips clock that one while this one is handed on.
constexpr std::size_t kBatch = 32;

// Whether the chip resamples its clock to `rate`, asked of a chip made for the question.
bool chip_takes_rate(sid_chip* chip, uint32_t rate) {
  return sid_set_sampling(chip, kClockHz, double(rate), 1) == 0;
}

// The model's filter tables, built on a thread of the render's own (at normal priority, the build
// spreading over its own workers) from the moment the render knows its model, while the chips
// settle and the player plays the first batch. The chips take the model without its tables; their
// first clock takes them, waiting for the build still running (or building them itself when no
// thread could start or the build failed), so the samples are the same as with tables taken first.
// Joined when the render ends, however it ends.
class TableBuild {
 public:
  explicit TableBuild(int model) {
    if (sid_model_ready(model)) return;
    try {
      thread_ = std::thread([model] { (void)sid_prepare_model(model); });
    } catch (...) {
    }
  }
  TableBuild(const TableBuild&) = delete;
  TableBuild& operator=(const TableBuild&) = delete;
  ~TableBuild() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

std::string thousands(uint32_t n) {
  std::string s = std::to_string(n);
  for (int i = int(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<std::size_t>(i), ",");
  return s;
}

}  // namespace

std::pair<uint32_t, uint32_t> chip_rate_range() {
  // The chip's resampler takes one unbroken band of rates; its edges are found once by halving.
  static const std::pair<uint32_t, uint32_t> range = [] {
    sid_chip* chip = sid_create();
    if (!chip) return std::make_pair(uint32_t{48'000}, uint32_t{48'000});
    uint32_t lo = 1, hi = 48'000;  // the lowest accepted rate lies in (lo - 1, hi]
    if (chip_takes_rate(chip, lo)) hi = lo;
    while (hi - lo > 1) {
      const uint32_t mid = lo + (hi - lo) / 2;
      (chip_takes_rate(chip, mid) ? hi : lo) = mid;
    }
    const uint32_t low = hi;
    lo = 48'000, hi = static_cast<uint32_t>(kClockHz);  // the highest lies in [lo, hi)
    while (hi - lo > 1) {
      const uint32_t mid = lo + (hi - lo) / 2;
      (chip_takes_rate(chip, mid) ? lo : hi) = mid;
    }
    sid_destroy(chip);
    return std::make_pair(low, lo);
  }();
  return range;
}

morvane::Result<void> check_rate(uint32_t rate) {
  const auto [low, high] = chip_rate_range();
  if (rate >= low && rate <= high) return {};
  return morvane::fail("a sample rate of " + thousands(rate) + " Hz is one the chip cannot render: " +
                       "it renders " + thousands(low) + " to " + thousands(high) + " Hz");
}

namespace {

// run_render once the model's tables are building.
morvane::Result<std::vector<CuePoint>> play_render(engine::LivePlayer& player, const RenderPlan& plan,
                                                   const Sink& sink, const Progress& progress, Threads threads) {
  if (plan.outputs.empty()) return morvane::fail("the render has no outputs");
  if (plan.end_tick <= plan.start_tick) return morvane::fail("the render has no ticks to play");
  if (plan.loop_on && plan.loop_tick >= plan.end_tick)
    return morvane::fail("the locator loop point is not before the locator end point");
  if (!player.loaded()) return morvane::fail("the render has no player");
  const bool buf_voice = player.vars().buffered;
  const uint32_t image_calls = std::max<uint32_t>(player.calls_per_frame(), 1);
  if (plan.pace) {
    const auto& pace = *plan.pace;
    const double m = buf_voice ? 1.0 : double(image_calls);
    if (pace.size() <= plan.end_tick)
      return morvane::fail("a pace of " + std::to_string(pace.size()) + " ticks for a render to tick " +
                           std::to_string(plan.end_tick));
    for (uint32_t i = std::max<uint32_t>(plan.start_tick, 1) - 1; i < plan.end_tick; ++i)
      if (!(pace[i] / (kFrameCycles / m) >= 0.5)) {
        char times[64];
        std::snprintf(times, sizeof times, "%.1f", (kFrameCycles / m) / pace[i]);
        return morvane::fail(std::string("calls ") + times +
                             " times as often as the song's are too close together to play");
      }
  }
  uint32_t d = image_calls;
  if (plan.pace && image_calls > 1 && !buf_voice) {
    player.one_call = true;
    d = 1;
  }

  if (auto ok = check_rate(plan.rate); !ok) return morvane::fail(ok.error());
  const uint32_t rate = plan.rate;
  const uint32_t chunk = std::max<uint32_t>(static_cast<uint32_t>(4'033'605'312ull / rate), 1);
  const bool noise = std::any_of(plan.outputs.begin(), plan.outputs.end(),
                                 [](const RenderOutput& o) { return o.subtract_noise; });
  std::vector<Chip> chips(plan.outputs.size() + (noise ? 1 : 0));
  const uint8_t dac = DAC_MODE;
  for (Chip& c : chips) {
    c.sid = sid_create();
    if (!c.sid) return morvane::fail("out of memory for the render's chips");
    sid_set_noise_bits(c.sid, 2);
    sid_set_dac_flag(c.sid, dac == 1 ? 1 : dac == 2 ? 0 : plan.chip_model == 1 ? 1 : 0);
    sid_use_chip_model(c.sid, plan.chip_model);
    if (!chip_takes_rate(c.sid, rate))
      return morvane::fail("the chip refused the sample rate of " + thousands(rate) + " Hz");
  }
  // The player's writes so far (its start), which every chip takes once it has settled.
  const std::vector<engine::RegWrite> start_writes(player.writes().begin(), player.writes().end());
  // Brings chip k to rest and gives it the player's start, with room for its samples. None of it
  // needs the filter's tables: it runs while they build.
  auto set_up_chip = [&](std::size_t k) {
    Chip& c = chips[k];
    settle(c.sid, chunk);
    for (const engine::RegWrite& w : start_writes) {
      if (w.reg >= 25) continue;
      sid_write(c.sid, w.reg, w.value);
      c.regs[w.reg] = w.value;
    }
    for (auto& half : c.frames) {
      half.resize(kBatch);
      for (auto& f : half) f.reserve(kScratch);
    }
  };
  auto output_of = [&](std::size_t k) -> const RenderOutput* {
    return k < plan.outputs.size() ? &plan.outputs[k] : nullptr;
  };
  std::array<std::vector<PlayedFrame>, 2> batches;
  for (auto& b : batches) {
    b.resize(kBatch);
    for (PlayedFrame& f : b) f.writes.reserve(256);
  }
  std::array<std::size_t, 2> batch_len{0, 0};
  std::size_t clocking = 0;  // the batch the chips clock; written only while they are idle
  bool setting_up = true;    // the chips' first work is their setup; written only while they are idle
  auto play_chip = [&](std::size_t k) {
    if (setting_up) return set_up_chip(k);
    Chip& c = chips[k];
    const auto& batch = batches[clocking];
    auto& out = c.frames[clocking];
    for (std::size_t j = 0; j < batch_len[clocking]; ++j) {
      const PlayedFrame& f = batch[j];
      out[j].clear();
      if (f.tail)
        clock(c, out[j], f.cycles, chunk);
      else
        render_frame_writes(c, out[j], output_of(k), f.writes, f.entries, f.frame_start, f.cycles, chunk);
    }
  };
  std::unique_ptr<ChipCrew> crew;
  if (threads == Threads::per_chip && chips.size() > 1) {
    auto started = ChipCrew::start(chips.size(), play_chip);
    if (!started) return morvane::fail(started.error());
    crew = std::move(*started);
  }
  // Starts the chips on batch `b`: on their threads, or here and now.
  auto begin_chips = [&](std::size_t b) {
    clocking = b;
    if (crew) return crew->begin();
    for (std::size_t k = 0; k < chips.size(); ++k) play_chip(k);
  };
  // The crew, destroyed before the batches and the chips, waits for a batch still clocking.
  auto wait_chips = [&]() -> morvane::Result<void> { return crew ? crew->wait() : morvane::Result<void>{}; };
  // The chips settle (on their threads, or here) while the player plays the first batch.
  if (crew)
    crew->begin();
  else
    for (std::size_t k = 0; k < chips.size(); ++k) set_up_chip(k);

  if (plan.start_tick > 0) player.seek(plan.start_tick);
  player.clear_writes();
  player.loop_range = std::make_pair(plan.loop_on ? plan.loop_tick : 0u, plan.end_tick);
  uint32_t laps_left = plan.loop_on ? plan.laps : 0;
  player.stop_at_end = laps_left == 0;

  const uint64_t fade = rnd_count(double(rate) * plan.fade_seconds);
  const uint64_t tail = rnd_count(plan.tail_seconds * kClockHz);
  const uint32_t loop_start = plan.loop_on ? plan.loop_tick : 0;
  const double total_ticks = double(plan.end_tick - plan.start_tick) +
                             double(laps_left) * double(plan.end_tick - loop_start);
  uint32_t lap_start = plan.start_tick;
  double ticks_done = 0;
  bool waiting = plan.start_tick > 0;
  bool in_tail = false;
  uint64_t tail_left = 0;
  uint64_t written = 0, frames = 0;
  double pace_sum = 0;
  uint64_t cycles_before = 0;
  uint32_t prev_steps = player.steps_started();
  std::vector<CuePoint> cues;
  const auto& vars = player.vars();
  bool played_out = false;

  // Plays the next frame (or tail stretch) into `f`; false when the render has no more.
  auto play_next = [&](PlayedFrame& f) -> morvane::Result<bool> {
    f.h = 0;
    f.hit_count = 0;
    f.writes.clear();
    if (in_tail) {
      if (tail_left == 0) return false;
      f.tail = true;
      f.cycles = std::min<uint64_t>(tail_left, kFrameCycles);
      tail_left -= f.cycles;
    } else {
      f.tail = false;
      uint64_t cycles = 0;
      if (plan.pace) {
        const auto& pace = *plan.pace;
        const bool begins = player.peek(vars.speed_counter) == 1 &&
                            (!vars.ms_i || player.peek(*vars.ms_i) == 0);
        const uint32_t s = player.steps_started();
        const uint32_t t = begins ? s : (s == 0 ? 0 : s - 1);
        pace_sum += pace[std::min<std::size_t>(t, pace.size() - 1)];
        const uint64_t upto = rnd_count(pace_sum);
        cycles = upto > cycles_before ? upto - cycles_before : 0;
        cycles_before = std::max(upto, cycles_before);
      } else {
        cycles = kFrameCycles;
      }
      player.frame_cycles = static_cast<uint32_t>(std::min<uint64_t>(cycles, UINT32_MAX));
      Entries& es = f.entries;
      es.count = 0;
      player.play_frame(&append_entry, &es);
      const std::size_t calls_hooked = es.count;
      VoiceEntry last;
      last.cycle = UINT64_MAX;
      for (uint8_t v = 0; v < 3; ++v) last.instr[v] = player.song_instrument(player.voice_sound()[v]);
      es.list[es.count++] = last;
      if (!player.fault().empty()) return morvane::fail(std::string(player.fault()));

      const double per_call = double(cycles) / double(d);
      const uint32_t steps = player.steps_started();
      for (const auto& [call, tick] : player.step_marks())
        if (f.hit_count < f.hits.size()) f.hits[f.hit_count++] = {rnd_count(call * per_call), tick};
      if (steps < prev_steps) {
        ticks_done += double(plan.end_tick - lap_start);
        if (laps_left > 0 && --laps_left == 0) player.stop_at_end = true;
        lap_start = loop_start;
      }
      prev_steps = steps;
      if (waiting) {
        f.h = 1;
        for (const auto& [call, tick] : player.step_marks())
          if (tick == plan.start_tick) {
            f.h = cycles > 0 ? call * per_call / double(cycles) : 0;
            break;
          }
        if (f.h < 1) waiting = false;
      }
      if (player.ended()) {
        // The calls made before the end: the hook runs after each call that another follows.
        cycles = static_cast<uint64_t>(per_call * double(calls_hooked));
        in_tail = true;
        tail_left = tail;
      }
      f.writes.assign(player.writes().begin(), player.writes().end());
      f.frame_start = player.frame_start();
      f.cycles = cycles;
    }
    const double s = std::max(0.0, double(player.steps_started()) - double(lap_start));
    f.done = total_ticks > 0 ? std::min(1.0, (s + ticks_done) / total_ticks) : 1.0;
    return true;
  };

  // Hands one clocked frame of the batch to the outputs: noise, start, cues, fade, progress.
  auto deliver = [&](std::size_t b, std::size_t j) -> morvane::Result<void> {
    const PlayedFrame& f = batches[b][j];
    if (noise) {
      const auto& ns = chips.back().frames[b][j];
      for (std::size_t k = 0; k < plan.outputs.size(); ++k) {
        if (!plan.outputs[k].subtract_noise) continue;
        auto& out = chips[k].frames[b][j];
        const std::size_t n = std::min(out.size(), ns.size());
        for (std::size_t i = 0; i < n; ++i)
          out[i] = static_cast<int16_t>(std::clamp(int32_t{out[i]} - int32_t{ns[i]}, -32768, 32767));
      }
    }
    const uint64_t n = chips[0].frames[b][j].size();
    const uint64_t skip = rnd_count(f.h * double(n));
    if (f.h < 1)
      for (std::size_t i = 0; i < f.hit_count; ++i) {
        const uint64_t pos =
            rnd_count(double(f.hits[i].first) / double(std::max<uint64_t>(f.cycles, 1)) * double(n));
        if (pos < skip) continue;
        for (const Marker& m : plan.markers)
          if (m.tick == f.hits[i].second) cues.push_back({written + pos - skip, m.name});
      }
    written += n > skip ? n - skip : 0;
    for (std::size_t k = 0; k < plan.outputs.size(); ++k) {
      Chip& c = chips[k];
      const auto& samples = c.frames[b][j];
      const std::size_t from = std::min<std::size_t>(rnd_count(f.h * double(samples.size())), samples.size());
      std::span<const int16_t> run(samples.data() + from, samples.size() - from);
      if (fade == 0) {
        if (!run.empty())
          if (auto r = sink(k, run); !r) return morvane::fail(r.error());
        continue;
      }
      c.ring.insert(c.ring.end(), run.begin(), run.end());
      if (c.ring.size() > fade) {
        const std::size_t over = c.ring.size() - fade;
        std::vector<int16_t> out(c.ring.begin(), c.ring.begin() + static_cast<std::ptrdiff_t>(over));
        c.ring.erase(c.ring.begin(), c.ring.begin() + static_cast<std::ptrdiff_t>(over));
        if (auto r = sink(k, out); !r) return morvane::fail(r.error());
      }
    }
    if (frames >= kFourHours) return morvane::fail("the song did not reach its end in four hours");
    ++frames;
    if (frames % 32 == 0 && progress && !progress(static_cast<float>(f.done)))
      return morvane::fail("the render was cancelled");
    return {};
  };

  // Plays up to a batch of frames into batch `b`.
  auto fill = [&](std::size_t b) -> morvane::Result<void> {
    batch_len[b] = 0;
    while (!played_out && batch_len[b] < kBatch) {
      auto more = play_next(batches[b][batch_len[b]]);
      if (!more) return morvane::fail(more.error());
      if (!*more)
        played_out = true;
      else
        ++batch_len[b];
    }
    return {};
  };

  std::size_t cur = 0;
  if (auto r = fill(cur); !r) return morvane::fail(r.error());
  if (auto r = wait_chips(); !r) return morvane::fail(r.error());
  setting_up = false;
  if (batch_len[cur] > 0) begin_chips(cur);
  while (batch_len[cur] > 0) {
    const std::size_t next = 1 - cur;
    if (auto r = fill(next); !r) return morvane::fail(r.error());
    if (auto r = wait_chips(); !r) return morvane::fail(r.error());
    if (batch_len[next] > 0) begin_chips(next);
    for (std::size_t j = 0; j < batch_len[cur]; ++j)
      if (auto r = deliver(cur, j); !r) return morvane::fail(r.error());
    cur = next;
  }

  if (fade > 0)
    for (std::size_t k = 0; k < plan.outputs.size(); ++k) {
      Chip& c = chips[k];
      std::vector<int16_t> out(c.ring.begin(), c.ring.end());
      for (std::size_t j = 0; j < out.size(); ++j) {
        const double v = std::round(double(out[j]) * double(fade - j) / double(fade));
        out[j] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
      }
      if (!out.empty())
        if (auto r = sink(k, out); !r) return morvane::fail(r.error());
    }
  if (progress) (void)progress(1.0f);
  return cues;
}

}  // namespace

morvane::Result<std::vector<CuePoint>> run_render(engine::LivePlayer& player, const RenderPlan& plan,
                                                  const Sink& sink, const Progress& progress, Threads threads) {
  TableBuild tables(plan.chip_model);
  return play_render(player, plan, sink, progress, threads);
}

morvane::Result<void> render_song(std::unique_ptr<engine::LivePlayer> player,
                                  const RenderPlan& plan,
                                  const std::vector<std::filesystem::path>& files, bool flac,
                                  const Progress& progress, Threads threads) {
  if (files.size() != plan.outputs.size())
    return morvane::fail(std::to_string(files.size()) + " files for " +
                         std::to_string(plan.outputs.size()) + " outputs");
  if (plan.outputs.empty()) return morvane::fail("the render has no outputs");
  if (!player) return morvane::fail("the render has no player");
  TableBuild tables(plan.chip_model);  // from now, while the files are opened too
  if (auto ok = check_rate(plan.rate); !ok) return morvane::fail(ok.error());
  // Every file goes to NAME.tmp; writers dropped on a failure delete theirs, and the finished
  // set is moved into place together, so a failure never mixes old and new files.
  std::vector<exporter::AudioFileWriter> writers;
  writers.reserve(files.size());
  for (const auto& f : files) {
    auto w = exporter::AudioFileWriter::create(f, flac, plan.rate);
    if (!w) return morvane::fail(w.error());
    writers.push_back(std::move(*w));
  }
  // The render's sink: a run of samples for output k goes to that output's writer.
  const auto write_output_samples = [&](std::size_t k, std::span<const int16_t> samples) {
    return writers[k].write_samples(samples);
  };
  auto cues = play_render(*player, plan, write_output_samples, progress, threads);
  if (!cues) return morvane::fail(cues.error());
  std::vector<exporter::WavMarker> markers;
  markers.reserve(cues->size());
  for (const CuePoint& c : *cues) markers.push_back({c.sample, c.name});
  for (auto& w : writers) w.set_markers(markers);
  return exporter::finish_all(writers);
}

}  // namespace render
