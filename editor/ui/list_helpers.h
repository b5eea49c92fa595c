// List-building helpers of the main window around take recording, table labels and snapping.
// Pure functions of their inputs.
#pragma once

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

}  // namespace app
