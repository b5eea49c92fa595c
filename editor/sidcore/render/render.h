// The offline render: a song's player run frame by frame off the audio thread, its SID writes
// replayed into one chip per output file (the mix, voice stems, instrument stems), so that every
// output comes from one run of the player, sample-aligned. Samples go to the writers frame by
// frame; the files are written under NAME.tmp and all moved into place together only when the
// whole render has succeeded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/engine/live_player.h"

namespace render {

struct RenderOutput {
  std::optional<uint64_t> instruments;  // bit i: song instrument i sounds; none: every one
  bool subtract_noise = false;          // the chip's own noise is taken off, sample by sample
  uint8_t voices = 7;                   // bit v: voice v sounds
};

struct Marker {
  uint32_t tick = 0;
  std::string name;
};

struct CuePoint {
  uint64_t sample = 0;
  std::string name;
  bool operator==(const CuePoint&) const = default;
};

struct RenderPlan {
  std::vector<RenderOutput> outputs;
  std::vector<Marker> markers;
  std::optional<std::vector<double>> pace;  // cycles between play calls, per tick
  double tail_seconds = 0;
  double fade_seconds = 0;
  bool loop_on = false;
  uint32_t loop_tick = 0;
  uint32_t laps = 0;
  uint32_t rate = 48'000;
  uint32_t start_tick = 0;
  uint32_t end_tick = 0;
  uint8_t chip_model = 1;  // 1: 6581, else 8580
};

// Fraction done (0 to 1); false stops the render. Called from the render's own thread.
using Progress = std::function<bool(float)>;
// Output k's next run of samples; an error text ends the render.
using Sink = std::function<morvane::Result<void>(std::size_t k, std::span<const int16_t>)>;

// How the chips are clocked: each on a thread of its own (chip 0 on the render's thread), or
// all on the render's thread. Both give the same bytes.
enum class Threads : uint8_t { per_chip, one };

// The frame loop: plays `player` (built and restarted) over the plan, handing each output's
// samples to `sink`. Gives the cue points in the order the playback reached them.
morvane::Result<std::vector<CuePoint>> run_render(engine::LivePlayer& player,
                                                  const RenderPlan& plan, const Sink& sink,
                                                  const Progress& progress,
                                                  Threads threads = Threads::per_chip);

// The whole render into `files` (one per output, WAV or FLAC). Nothing reaches a target name
// unless every output was written and finished.
morvane::Result<void> render_song(std::unique_ptr<engine::LivePlayer> player,
                                  const RenderPlan& plan,
                                  const std::vector<std::filesystem::path>& files, bool flac,
                                  const Progress& progress,
                                  Threads threads = Threads::per_chip);

// The lowest and highest sample rates (Hz) the chip renders at, both included.
std::pair<uint32_t, uint32_t> chip_rate_range();
// Nothing for a rate the chip renders at; else the sentence naming the rate and the range.
morvane::Result<void> check_rate(uint32_t rate);

// The DAC leakage setting the render's chips read: 0 by chip model, 1 on, 2 off.
inline uint8_t DAC_MODE = 0;

}  // namespace render
