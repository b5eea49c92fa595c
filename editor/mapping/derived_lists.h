// Lists the views derive from the song or their own state before they draw: dB axis labels,
// curve lists, labels of unused instruments, the play-along voices an action flips, points
// round a rectangle's outline, and the slides worker's body.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sidcore/render/analysis/slide_lines.h"
#include "sidcore/song/song.h"

namespace app {

struct AxisTick {
  int32_t value = 0;
  bool labelled = false;
};
struct AxisLabel {
  float position = 0;
  std::string label;
  bool operator==(const AxisLabel&) const = default;
};
std::vector<AxisLabel> db_axis_labels(const std::vector<AxisTick>& ticks, int32_t lo, int32_t span,
                                      std::optional<int32_t> last_labelled);

struct CurveEntry {
  std::string label;
  std::vector<std::pair<uint8_t, uint8_t>> users;  // (instrument, slot)
  std::vector<CurveRow> rows;
  uint8_t kind = 0;
  uint8_t lane = 0;
  bool operator==(const CurveEntry&) const = default;
};
std::vector<CurveEntry> curve_entries(const Song& song, const std::vector<uint16_t>& lanes);

// The picker entries without their previews (the clip editor adds those).
struct CurvePickerEntry {
  std::string label;
  uint64_t uses = 0;
  uint8_t lane = 0;
  bool operator==(const CurvePickerEntry&) const = default;
};
std::vector<CurvePickerEntry> curve_picker_entries(const Song& song, uint8_t kind, uint8_t slot,
                                                   std::optional<uint16_t> first, const std::vector<uint16_t>& lanes);

std::vector<std::pair<uint64_t, std::string>> unused_instrument_labels(const Song& song,
                                                                       const std::vector<uint64_t>& indices);
std::vector<uint64_t> keep_unlisted(const std::vector<uint64_t>& candidates, const std::vector<uint64_t>& listed);

// The four per-voice flags the play-along actions flip (kinds 39 legato, 40 record arm,
// 41 mute, 42 solo).
struct VoiceFlags {
  uint8_t legato_mask = 0;
  uint8_t rec_arm_mask = 0;
  std::array<bool, 3> mute{};
  std::array<bool, 3> solo{};
};
bool voice_flag(const VoiceFlags& flags, uint8_t kind, std::size_t voice);
// On when any play-along voice has its flag off; off when all have it on.
bool flip_state(const std::vector<std::size_t>& voices, uint8_t kind, const VoiceFlags& flags);
std::vector<std::size_t> voices_to_flip(const std::vector<std::size_t>& voices, uint8_t kind, bool new_state,
                                        const VoiceFlags& flags);

struct OutlinePoint {
  float x = 0, y = 0;
  bool operator==(const OutlinePoint&) const = default;
};
std::vector<OutlinePoint> rect_outline_points(float left, float top, float right, float bottom, float w, float h,
                                              float perimeter, const std::vector<float>& distances);

using SlidesOutcome = morvane::Result<slides::SlideLines>;
// The slides worker's body on its own song copy: the result goes to `send` unless the run was
// cancelled; `send` returns false when the receiver is gone, and the outcome is dropped.
void slides_worker_body(Song song, std::shared_ptr<const std::atomic<bool>> cancel,
                        const std::function<bool(SlidesOutcome)>& send);

}  // namespace app
