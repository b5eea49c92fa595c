// The "On a note" strip under the envelope graph: one held note of the open instrument as the
// chip played it (its envelope level per column, as loud as it sounds), the band of levels the
// same note could have had from any phase of the chip's envelope rate counter, the note start,
// a gate-off marker that drags the note's hold, and the sentence that says how late the attack
// and the release may start.
#pragma once

#include "sidcore/render/analysis/still.h"

#include "deckwork/theme.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace instrument {

inline constexpr uint64_t kStripFrameCycles = 19'656;

// A gate edge of the run: its cycle, the shortest and longest wait for the envelope's first
// step after it over the counter's phases, and the rate period of the state it starts.
struct StripEdge {
  uint64_t cycle = 0;
  uint32_t shortest = 0, longest = 0, period = 0;
};

// What the strip draws from, rebuilt only for a new run or another number of columns.
struct EnvStripCache {
  std::shared_ptr<const still::StillRun> run;  // the run it was built for
  uint64_t start = 0, end = 1;                 // cycles within the run
  uint32_t columns = 0;
  std::vector<uint8_t> level, lowest, highest;  // per column
  std::optional<StripEdge> gate_on, gate_off;
  uint64_t cycles_per_step = 6 * kStripFrameCycles;
  float plot_left = 0, plot_width = 0, plot_top = 0;  // where the plot stood in the last frame
};

// The text broken between words into lines no wider than `width`.
std::vector<std::string> wrapped_lines(const std::string& text, deckwork::FontId font, float width);

// The first two frames from `from` on whose step counter is above the previous frame's.
std::optional<std::pair<uint64_t, uint64_t>> step_frames(const still::StillRun& run, uint64_t from);
// Per cycle (counted from `first_frame`'s start), the voice's envelope level at the sample at
// or just before it; 0 past the last sample.
std::vector<uint8_t> trace_levels(const still::StillRun& run, uint64_t first_frame, std::span<const uint64_t> cycles);
// The cache of a run for `columns` columns; `frames_per_step` stands in where the run shows no
// two step changes.
EnvStripCache build_strip_cache(std::shared_ptr<const still::StillRun> run, uint32_t columns, uint32_t frames_per_step);

// Milliseconds an edge's first step is late at the earliest and the latest.
std::pair<double, double> edge_lateness(const StripEdge& e);
// The sentence under the strip, and whether it is a warning (an edge 1 ms or more late).
std::pair<std::string, bool> lateness_sentence(const std::optional<StripEdge>& gate_on, const std::optional<StripEdge>& gate_off);

// What the App hands the strip each frame.
struct NoteStripInputs {
  const deckwork::Theme* theme = nullptr;
  uint8_t open = 0;
  std::shared_ptr<const still::StillRun> run;  // the newest run, for any instrument
  std::optional<std::string> error;            // the last run's failure
  bool current = false;                        // no run in flight and the last request is today's
  const std::array<float, 256>* loudness = nullptr;  // the song's chip's level factors
  uint32_t frames_per_step = 6;
};

// The strip header, the strip and its status line at the layout cursor; the hold a released
// marker drag chose, if any.
std::optional<uint32_t> draw_note_strip(const NoteStripInputs& in, EnvStripCache& cache);

}  // namespace instrument
