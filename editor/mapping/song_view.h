// The derived view of the whole song that the timeline, the clip editor and the frame draw
// from: the clip table, each clip's miniature (note bars and bend lines folded into two
// octaves), the instruments each clip makes heard, transposes, per-voice pitch ranges, the
// longest clip, the song's end and the automation lanes by tick; with the two caches that keep
// the costly parts (miniature bend lines, competition sentences of lane events) across rebuilds.
//
// Thread contract: UI thread. `build_song_view` takes the store's song read; the `_of` form runs
// on a song the caller holds.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "mapping/clip_notes.h"
#include "mapping/clip_ref.h"
#include "mapping/lead.h"
#include "sidcore/render/analysis/slide_lines.h"
#include "sidcore/song/song.h"

namespace app {

struct ViewClip {
  std::string label;
  ClipRef id = 0;
  uint64_t row = 0;
  double start = 0;
  double length = 0;
  unsigned pattern = 0;
  Rgba colour;
  bool marked = false;
  bool operator==(const ViewClip&) const = default;
};

struct ThumbNote {
  float x = 0, y = 0, width = 0;
  bool operator==(const ThumbNote&) const = default;
};

using ThumbLine = std::vector<std::pair<float, float>>;

struct ViewLaneEvent {
  double tick = 0;
  uint8_t kind = 0, p1 = 0, p2 = 0;
  bool operator==(const ViewLaneEvent&) const = default;
};

struct SongView {
  std::vector<ViewClip> clips;
  std::map<ClipRef, std::vector<ThumbNote>> thumb_notes;
  std::map<ClipRef, std::shared_ptr<const std::vector<ThumbLine>>> thumb_lines;
  std::map<ClipRef, int8_t> transposes;
  std::map<ClipRef, uint64_t> clip_instruments;
  std::array<std::pair<int32_t, int32_t>, 3> pitch_ranges{};
  double longest_clip = 0;
  double song_end = 0;
  std::array<std::vector<ViewLaneEvent>, 4> lanes;
};

// The song-wide inputs that miniature bend lines are made from.
struct ThumbInputs {
  std::vector<std::array<uint8_t, 2>> speeds;
  std::array<uint8_t, MAX_INSTRUMENTS> glides{};
  uint8_t freq_table = 0;
  int16_t tuning = 0;
  uint8_t speed = 0;
  uint16_t swing = 0;
  uint8_t bend_rule = 0;
  uint8_t pitch_layer = 0;
  bool moves_first_frame = false;
  uint64_t slides_serial = 0;
  bool operator==(const ThumbInputs&) const = default;
};

struct ThumbEntry {
  std::vector<uint8_t> steps;
  std::vector<uint8_t> cells;
  bool lead_need = false;
  std::optional<LeadSteps> lead_in;
  bool bends = false;
  std::shared_ptr<const std::vector<ThumbLine>> lines;
};

struct ThumbCache {
  std::optional<ThumbInputs> inputs;
  std::map<std::pair<std::size_t, std::size_t>, ThumbEntry> entries;  // (voice, clip index)
};

// Per placed clip: voice, start, offset, pattern, len.
using PlacementSummary = std::vector<std::tuple<std::size_t, uint32_t, uint32_t, uint8_t, uint32_t>>;

struct CompetitionCache {
  bool filled = false;
  std::array<std::vector<LaneEvent>, AUTOMATION_LANES> automation;
  std::vector<std::vector<uint8_t>> cmds;
  std::vector<std::vector<uint8_t>> pool;
  PlacementSummary placement;
  // Per lane (V1, V2, V3, Global): event tick -> what it competes with.
  std::array<std::map<uint16_t, std::string>, AUTOMATION_LANES> texts;
};

// The view through the store's song read; none when the store holds no song.
std::optional<SongView> build_song_view(ThumbCache& thumbs, uint64_t slides_serial, CompetitionCache& competition,
                                        const slides::SlideLines* slides);
SongView build_song_view_of(const Song& song, ThumbCache& thumbs, uint64_t slides_serial,
                            CompetitionCache& competition, const slides::SlideLines* slides,
                            bool moves_first_frame);

// What the application object keeps for the song view: the view, its two caches, and the
// slides measurement last taken over with its serial number.
struct SongViewState {
  SongView view;
  ThumbCache thumbs;
  CompetitionCache competition;
  std::shared_ptr<const slides::SlideLines> slides;
  uint64_t slides_serial = 0;
};
// Takes over a new slides measurement: the serial rises, so bent miniatures are made again.
void take_slides(SongViewState& state, std::shared_ptr<const slides::SlideLines> slides);
// Rebuilds the view from the store's song (an empty view without one). The caller then rebuilds
// its track rows and sets each clip's `row`.
void refresh_song_view(SongViewState& state);

std::pair<int32_t, int32_t> voice_pitch_range(const Song& song, std::size_t voice);
void competition_marks(CompetitionCache& cache, const Song& song);
// The bars of a window's notes: `steps` the pattern's step bytes.
std::vector<ThumbNote> clip_thumbnail_notes(const Song& song, const std::vector<uint8_t>& steps, uint64_t first,
                                            uint64_t count);

// "02: Verse", or "12" for an unnamed clip of pattern 12.
std::string clip_label(const ClipInst& clip);
Rgba clip_colour(unsigned pattern);

}  // namespace app
