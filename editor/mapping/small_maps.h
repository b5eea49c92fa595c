// Small mappings the views share: the spectrum views' frequency grid, the written runs of each
// voice, the drum view's rows and shades, the entries of the waveform program picker, and the
// command codes of older clipboard texts.
//
// Thread contract: UI thread, inside the store's song read where a song is taken; pure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "mapping/clip_notes.h"
#include "sidcore/song/song.h"

namespace app {

struct GridLine {
  float position = 0;
  std::string label;
  bool operator==(const GridLine&) const = default;
};

// The code a command kind written by a text of `version` has under today's numbering; none for
// a command that was dropped. Only the step from version 1 to 2 renumbers.
std::optional<uint8_t> migrate_command_kind(uint8_t kind, uint32_t version);

// A scope trace's gain: 0.9, or in WAVE 1.9, or normalised to the loudest voice with a decaying
// peak (`peak` carries it from frame to frame).
float scope_gain(uint8_t mode, bool normalise, const std::array<std::vector<int16_t>, 3>& samples, float& peak);

std::vector<GridLine> spectrum_grid();
// The grid with its labels only when the size is at least 40.
std::vector<GridLine> spectrum_grid_fitted(float size);

// Per voice asked for: its runs of written ticks [first, end), closed by (voice end, 2^32 - 1).
std::vector<std::vector<std::pair<uint32_t, uint32_t>>> written_runs(const Song& song,
                                                                     const std::vector<std::size_t>& voices);

// The standard HSL to RGB conversion in single precision (hue in degrees, saturation and
// lightness 0 to 1), opaque.
Rgba rgba_of_hsl(float h, float s, float l);

using DrumTable = std::array<Song::DrumRow, MAX_INSTRUMENTS>;
using VoiceColours = std::array<Rgba, 3>;

// A percussive instrument's drum note and its shade of the voice's colour; none otherwise.
std::optional<std::pair<uint8_t, Rgba>> drum_shade(const DrumTable& table, std::size_t voice,
                                                   const VoiceColours& colours, std::size_t instrument);
// The notes with percussive instruments' notes moved to their drum rows in their shades.
std::vector<ClipNote> drum_view_notes(std::vector<ClipNote> notes, const DrumTable& table, std::size_t voice,
                                      const VoiceColours& colours);

// One program of the waveform program picker, and what it draws and lists for it.
struct ProgramGroup {
  std::vector<uint16_t> lanes;
  std::vector<uint8_t> instruments;
};
struct ProgramEntry {
  std::vector<uint16_t> lanes;
  std::vector<int8_t> offsets;
  std::size_t loop_back = 0;
  std::string instrument_text;
  std::size_t instrument_count = 0;
  // The lane the picker's instrument can share, or the sentence why not; none without others.
  std::optional<std::variant<uint16_t, std::string>> sharing;
};

// Part of a lane's program as signed offsets (from its start, one past it when start and repeat
// differ, to its end) and its repeat position minus its start; none for a curve or a lane out
// of order.
std::optional<std::pair<std::vector<int8_t>, int>> arp_cycle(const Song& song, uint16_t lane);

std::vector<ProgramEntry> program_entries(const Song& song, const std::vector<ProgramGroup>& groups,
                                          uint16_t own_lane, std::size_t instrument);

}  // namespace app
