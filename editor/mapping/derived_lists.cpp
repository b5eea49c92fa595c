/*
 * Computes display lists and small decisions from a song or from plain values: axis labels, curve
 * and instrument entries, voice flag toggles and outline points. The functions keep no state
 * between calls and return new values. For a toggle, flip_state picks the new state first and
 * voices_to_flip then lists the voices to change, both reading flags through voice_flag.
 * slides_worker_body differs in handing its result to a callback.
 */
#include "mapping/derived_lists.h"

#include <algorithm>
#include <cmath>

#include "mapping/strf.h"
#include "mapping/texts.h"

namespace app {

std::vector<AxisLabel> db_axis_labels(const std::vector<AxisTick>& ticks, int32_t lo, int32_t span,
                                      std::optional<int32_t> last_labelled) {
  // At least 1, so an empty span does not divide by zero.
  const float s = float(std::max(span, 1));
  std::vector<AxisLabel> out;
  for (const AxisTick& t : ticks) {
    AxisLabel l;
    // The subtraction is done in 64 bits, as two int32_t values can differ by more than one holds.
    // With lo -60 and span 60, a tick at -30 sits at 0.5.
    l.position = float(int64_t(t.value) - lo) / s;
    if (t.labelled) {
      l.label = std::to_string(t.value);
      if (last_labelled && *last_labelled == t.value) l.label += " dB";
    }
    out.push_back(std::move(l));
  }
  return out;
}

std::vector<CurveEntry> curve_entries(const Song& song, const std::vector<uint16_t>& lanes) {
  std::vector<CurveEntry> out;
  for (const uint16_t l : lanes) {
    if (l >= song.lanes.size()) continue;
    out.push_back({song.lane_label(l), song.lane_users(l), song.lanes[l].rows, song.lanes[l].kind, uint8_t(l)});
  }
  return out;
}

// Puts first ahead of the lanes, without removing it if they list it again. Uses count only users
// in the same slot, and lane 0 shows 0.
std::vector<CurvePickerEntry> curve_picker_entries(const Song& song, uint8_t kind, uint8_t slot,
                                                   std::optional<uint16_t> first, const std::vector<uint16_t>& lanes) {
  std::vector<uint16_t> all;
  if (first) all.push_back(*first);
  all.insert(all.end(), lanes.begin(), lanes.end());
  std::vector<CurvePickerEntry> out;
  for (const uint16_t l : all) {
    uint64_t uses = 0;
    if (l != 0)
      for (const auto& [instr, s] : song.lane_users(l)) uses += s == slot ? 1 : 0;
    out.push_back({curve_label(song, kind, l), uses, uint8_t(l)});
  }
  return out;
}

std::vector<std::pair<uint64_t, std::string>> unused_instrument_labels(const Song& song,
                                                                       const std::vector<uint64_t>& indices) {
  std::vector<std::pair<uint64_t, std::string>> out;
  for (const uint64_t i : indices) {
    // At least two hex digits: 10 becomes "0A".
    std::string label = strf("%02llX", (unsigned long long)i);
    if (i < song.names.size() && !song.names[i].empty()) label += " " + song.names[i];
    out.push_back({i, label});
  }
  return out;
}

std::vector<uint64_t> keep_unlisted(const std::vector<uint64_t>& candidates, const std::vector<uint64_t>& listed) {
  std::vector<uint64_t> out;
  for (const uint64_t c : candidates)
    if (std::find(listed.begin(), listed.end(), c) == listed.end()) out.push_back(c);
  return out;
}

bool voice_flag(const VoiceFlags& f, uint8_t kind, std::size_t v) {
  // Guards the mute and solo arrays as well as the shifts.
  if (v > 2) return false;
  switch (kind) {
    case 39: return (f.legato_mask >> v) & 1;
    case 40: return (f.rec_arm_mask >> v) & 1;
    case 41: return f.mute[v];
    case 42: return f.solo[v];
    default: return false;
  }
}

// One voice that is off is enough to turn all on; only when all are on is the new state off. No
// voices give false.
bool flip_state(const std::vector<std::size_t>& voices, uint8_t kind, const VoiceFlags& flags) {
  return std::any_of(voices.begin(), voices.end(), [&](std::size_t v) { return !voice_flag(flags, kind, v); });
}

std::vector<std::size_t> voices_to_flip(const std::vector<std::size_t>& voices, uint8_t kind, bool new_state,
                                        const VoiceFlags& flags) {
  std::vector<std::size_t> out;
  for (const std::size_t v : voices)
    if (voice_flag(flags, kind, v) != new_state) out.push_back(v);
  return out;
}

// Walks clockwise from the top left corner. With w 10, h 4 and perimeter 28, distance 12 is 2
// below the top right corner, and -1 wraps to 27, 3 above the bottom left.
std::vector<OutlinePoint> rect_outline_points(float left, float top, float right, float bottom, float w, float h,
                                              float perimeter, const std::vector<float>& distances) {
  std::vector<OutlinePoint> out;
  for (const float d : distances) {
    float c = perimeter != 0 ? std::fmod(d, perimeter) : 0;
    // fmod keeps the sign of d, so negative distances are brought back into range here.
    if (c < 0) c += std::fabs(perimeter);
    if (c < w) out.push_back({left + c, top});
    else if (c < w + h) out.push_back({right, top + (c - w)});
    else if (c < 2 * w + h) out.push_back({right - (c - w - h), bottom});
    else out.push_back({left, bottom - (c - 2 * w - h)});
  }
  return out;
}

// The song comes by value, so the worker reads its own copy.
void slides_worker_body(Song song, std::shared_ptr<const std::atomic<bool>> cancel,
                        const std::function<bool(SlidesOutcome)>& send) {
  static const std::atomic<bool> never{false};
  SlidesOutcome outcome = slides::slide_lines(song, cancel ? *cancel : never);
  const bool cancelled = cancel && cancel->load();
  // An empty outcome without a cancel is still sent, and so is a finished one when the cancel came
  // too late.
  if (!outcome && cancelled) return;  // a cancelled run hands nothing back
  (void)send(std::move(outcome));  // a receiver that has gone simply drops it
}

}  // namespace app
