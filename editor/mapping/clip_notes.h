// The notes of a clip window as the views draw them, and the player's glide timing: the rate
// of a glide, the steps its moving frames take under the song's tempo and swing, and the whole
// rate that arrives closest to a wanted step.
//
// Thread contract: UI thread, inside the store's song read; pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sidcore/song/song.h"

namespace app {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

// One note of a clip window.
struct ClipNote {
  uint64_t step = 0;  // window step (a neighbour's note carries its ClipRef here)
  double start = 0;
  double length = 0;
  double delay = 0;  // note delay in steps
  uint32_t pitch = 0;
  uint8_t instrument = 0;  // the instrument heard
  Rgba colour;
  std::string label;
  bool glide = false;
  bool tie = false;
  bool open = true;
  std::optional<uint64_t> prev_step;
  std::optional<double> glide_arrival;
  std::optional<uint32_t> drum_row;
  std::vector<std::pair<double, float>> points;
  bool operator==(const ClipNote&) const = default;
};

// The step's four bytes, or none past the song's patterns or the pattern's steps.
std::optional<PatternStep> pattern_step(const Song& song, std::size_t pattern, std::size_t step);

// A note byte strikes a note: neither empty nor a gate off.
inline bool strikes(uint8_t note) { return note != PatternStep::NOTE_EMPTY && note != PatternStep::NOTE_OFF; }
// A step glides without a tie.
inline bool glides_untied(uint8_t flags) { return (flags & 0x90) == 0x10; }

// The colour of an instrument: hues a golden angle apart.
Rgba instrument_colour(uint8_t instrument);
// "C-2  03: Another Bass".
std::string note_label(const Song& song, uint32_t pitch, uint8_t instrument);

// Whether a glide moves on a tick's first frame, as the last packed image reports it.
bool glide_moves_first_frame();

std::vector<ClipNote> clip_notes(const Song& song, std::size_t pattern, uint64_t first, uint64_t count,
                                 bool moves_first_frame);
inline std::vector<ClipNote> clip_notes(const Song& song, std::size_t pattern, uint64_t first, uint64_t count) {
  return clip_notes(song, pattern, first, count, glide_moves_first_frame());
}

// Steps from the note's step to its glide's arrival; +infinity when no rate applies.
double glide_curve(const Song& song, uint8_t prev_note, uint8_t note, uint8_t flags, uint8_t fourth,
                   uint8_t instrument, bool moves_first_frame);
// The steps that `frames` moving frames take under the swing cycle.
double glide_steps_for_rate(uint16_t swing, uint8_t speed, uint64_t frames, bool moves_first_frame);
// The whole rate (1 to 32767) whose glide arrives closest to `wanted` steps.
uint32_t glide_rate_for_steps(const Song& song, uint8_t prev_note, uint8_t note, uint64_t wanted,
                              bool moves_first_frame);

// The swing cycle's tick lengths (each at least 2 frames).
std::vector<uint32_t> swing_cycle(uint16_t swing, uint8_t speed);

}  // namespace app
