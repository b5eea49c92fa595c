// List-building helpers of the main window around clip gestures, copy and paste of clips, take
// recording, snapping and the help lens. Pure functions of their inputs.
#pragma once

#include "mapping/clip_ref.h"
#include "sidcore/files/records.h"
#include "sidcore/song/song.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace app {

// The voice is below 3 and the index below the voice's clip count.
bool clip_ref_valid(ClipRef r, const Song& song);

// One clip as the clip lane shows it.
struct LaneItem {
  ClipRef ref = 0;
  double start = 0;
  double len = 0;
};

// A clip when a drag began: its reference, start, voice and length.
struct DragRecord {
  ClipRef ref = 0;
  double start = 0;
  uint32_t voice = 0;
  double len = 0;
  bool operator==(const DragRecord&) const = default;
};

struct VoiceClip {
  uint32_t voice = 0;
  ClipInst clip;
  bool operator==(const VoiceClip&) const = default;
};
struct ClipTranspose {
  uint32_t voice = 0, index = 0;
  uint8_t transpose = 0;
  bool operator==(const ClipTranspose&) const = default;
};
struct ClipMove {
  uint32_t voice = 0, index = 0, new_voice = 0, new_start = 0;
  bool operator==(const ClipMove&) const = default;
};
struct ClipResize {
  uint32_t voice = 0, index = 0, new_start = 0, new_len = 0;
  bool operator==(const ClipResize&) const = default;
};
struct ItemStart {
  double start = 0;
  uint32_t voice = 0, index = 0;
  bool operator==(const ItemStart&) const = default;
};

// For each valid reference, in order (invalid ones are left out).
std::vector<VoiceClip> clips_by_id(std::span<const ClipRef> refs, const Song& song);
std::vector<ClipTranspose> clip_transposes(std::span<const ClipRef> refs, const Song& song);
std::vector<uint8_t> clip_patterns(std::span<const ClipRef> refs, const Song& song);

// The clips a drag moves, in lane order: the picked ones when the grabbed clip is picked, else
// the grabbed one alone.
std::vector<DragRecord> drag_clip_set(std::span<const LaneItem> items,
                                      std::span<const ClipRef> picked, bool grabbed_is_picked,
                                      ClipRef grabbed);
// Where each dragged clip lands: the voice limited to 0 to 2, the start rounded (halves away
// from zero) plus dt, at least 0.
std::vector<ClipMove> clip_move_targets(std::span<const DragRecord> drags, int32_t dv, int64_t dt);
// The dragged clips whose lane item changed: its start and length rounded (length at least 1).
std::vector<ClipResize> changed_lane_items(std::span<const DragRecord> drags,
                                           std::span<const LaneItem> items);
std::vector<ItemStart> lane_item_starts(std::span<const LaneItem> items);
// The picked references carried over an edit that renumbered old[i] to new[i]; others dropped.
std::vector<ClipRef> remap_clip_ids(std::span<const ClipRef> picked,
                                    std::span<const ClipRef> old_refs,
                                    std::span<const ClipRef> new_refs);

struct VoiceInstrument {
  uint8_t voice = 0;
  uint8_t instrument = 0;
  bool operator==(const VoiceInstrument&) const = default;
};
// For each armed voice (mask bits 1, 2, 4) in order: its own record instrument, else `current`.
std::vector<VoiceInstrument> armed_voice_instruments(
    uint8_t arm_mask, const std::array<std::optional<uint8_t>, 3>& own, uint8_t current);
// A waiting take event's voice and instrument; rings oldest first, ring after ring.
struct TakeEventInfo {
  uint8_t voice = 0;
  uint8_t instrument = 0;
};
std::vector<VoiceInstrument> take_event_instruments(
    std::span<const std::vector<TakeEventInfo>> rings);

// A clip the take recorder made.
struct RecordedClip {
  uint8_t voice = 0;
  uint32_t start = 0;
  std::vector<uint8_t> steps;  // 4 bytes a step
  std::vector<uint8_t> cells;  // 3 bytes a step
};
// A copy of the song with the recorded clips added (transpose 0, name "Take"); the play spans of
// the take are this song's (the mapping's voice_play_spans of voices 0 to 2).
Song take_song(const Song& song, std::span<const RecordedClip> clips);

// "07", "08", ... for first..end-1 (at least two digits).
std::vector<std::string> two_digit_labels(uint32_t first, uint32_t end);
// The 3-bit fields first..end-1 of a word as digits 0 to 7.
std::vector<std::string> three_bit_fields(uint16_t word, uint32_t first, uint32_t end);

struct SnapCandidate {
  double position = 0;
  uint8_t kind = 0;
};
// The nearest candidate of the kind within max(6 / scale, 0.5) of the target (the first of
// equals): its position and distance.
std::optional<std::pair<double, double>> nearest_snap(std::span<const SnapCandidate> candidates,
                                                      uint8_t kind, double target, double scale);

// Drops every entry whose label equals the one just before it (a list sorted nearest first).
template <class T, class Label>
void drop_repeated_labels(std::vector<T>& spots, Label label) {
  std::vector<bool> keep(spots.size(), true);
  for (std::size_t i = 1; i < spots.size(); ++i) keep[i] = !(label(spots[i]) == label(spots[i - 1]));
  std::vector<T> kept;
  kept.reserve(spots.size());
  for (std::size_t i = 0; i < spots.size(); ++i)
    if (keep[i]) kept.push_back(std::move(spots[i]));
  spots = std::move(kept);
}

}  // namespace app
