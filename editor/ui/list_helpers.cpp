#include "ui/list_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace app {

namespace {

// Rounded to the nearest whole number (halves away from zero), NaN as 0, saturating.
int64_t round_ticks(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (r <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return int64_t(r);
}

uint32_t to_u32(int64_t v) {
  return uint32_t(std::clamp<int64_t>(v, 0, int64_t(std::numeric_limits<uint32_t>::max())));
}

int64_t sat_add(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

const ClipInst* clip_of(ClipRef r, const Song& song) {
  if (!clip_ref_valid(r, song)) return nullptr;
  return &song.arrangement[ref_voice(r)][ref_index(r)];
}

const LaneItem* item_of(std::span<const LaneItem> items, ClipRef r) {
  for (const LaneItem& it : items)
    if (it.ref == r) return &it;
  return nullptr;
}

}  // namespace

bool clip_ref_valid(ClipRef r, const Song& song) {
  const std::size_t v = ref_voice(r);
  return v < 3 && ref_index(r) < song.arrangement[v].size();
}

std::vector<VoiceClip> clips_by_id(std::span<const ClipRef> refs, const Song& song) {
  std::vector<VoiceClip> out;
  for (ClipRef r : refs)
    if (const ClipInst* c = clip_of(r, song)) out.push_back({uint32_t(ref_voice(r)), *c});
  return out;
}

std::vector<ClipTranspose> clip_transposes(std::span<const ClipRef> refs, const Song& song) {
  std::vector<ClipTranspose> out;
  for (ClipRef r : refs)
    if (const ClipInst* c = clip_of(r, song)) out.push_back({uint32_t(ref_voice(r)), uint32_t(ref_index(r)), c->transpose});
  return out;
}

std::vector<uint8_t> clip_patterns(std::span<const ClipRef> refs, const Song& song) {
  std::vector<uint8_t> out;
  for (ClipRef r : refs)
    if (const ClipInst* c = clip_of(r, song)) out.push_back(c->seq);
  return out;
}

std::vector<DragRecord> drag_clip_set(std::span<const LaneItem> items,
                                      std::span<const ClipRef> picked, bool grabbed_is_picked,
                                      ClipRef grabbed) {
  std::vector<DragRecord> out;
  for (const LaneItem& it : items) {
    const bool in = grabbed_is_picked
                        ? std::find(picked.begin(), picked.end(), it.ref) != picked.end()
                        : it.ref == grabbed;
    if (in) out.push_back({it.ref, it.start, uint32_t(ref_voice(it.ref)), it.len});
  }
  return out;
}

std::vector<ClipMove> clip_move_targets(std::span<const DragRecord> drags, int32_t dv, int64_t dt) {
  std::vector<ClipMove> out;
  for (const DragRecord& d : drags) {
    const int64_t voice = std::clamp<int64_t>(int64_t(d.voice) + dv, 0, 2);
    const int64_t start = std::max<int64_t>(0, sat_add(dt, round_ticks(d.start)));
    out.push_back({d.voice, uint32_t(ref_index(d.ref)), uint32_t(voice), to_u32(start)});
  }
  return out;
}

std::vector<ClipResize> changed_lane_items(std::span<const DragRecord> drags,
                                           std::span<const LaneItem> items) {
  std::vector<ClipResize> out;
  for (const DragRecord& d : drags) {
    const LaneItem* it = item_of(items, d.ref);
    if (!it) continue;
    if (it->start == d.start && it->len == d.len) continue;
    const uint32_t start = to_u32(round_ticks(it->start));
    const uint32_t len = std::max<uint32_t>(1, to_u32(round_ticks(it->len)));
    out.push_back({d.voice, uint32_t(ref_index(d.ref)), start, len});
  }
  return out;
}

std::vector<ItemStart> lane_item_starts(std::span<const LaneItem> items) {
  std::vector<ItemStart> out;
  for (const LaneItem& it : items) out.push_back({it.start, uint32_t(ref_voice(it.ref)), uint32_t(ref_index(it.ref))});
  return out;
}

std::vector<ClipRef> remap_clip_ids(std::span<const ClipRef> picked,
                                    std::span<const ClipRef> old_refs,
                                    std::span<const ClipRef> new_refs) {
  std::vector<ClipRef> out;
  for (ClipRef p : picked) {
    auto it = std::find(old_refs.begin(), old_refs.end(), p);
    if (it == old_refs.end()) continue;
    const auto i = std::size_t(it - old_refs.begin());
    if (i < new_refs.size()) out.push_back(new_refs[i]);
  }
  return out;
}

std::vector<VoiceInstrument> armed_voice_instruments(
    uint8_t arm_mask, const std::array<std::optional<uint8_t>, 3>& own, uint8_t current) {
  std::vector<VoiceInstrument> out;
  for (uint8_t v = 0; v < 3; ++v)
    if (arm_mask & (1u << v)) out.push_back({v, own[v].value_or(current)});
  return out;
}

std::vector<VoiceInstrument> take_event_instruments(
    std::span<const std::vector<TakeEventInfo>> rings) {
  std::vector<VoiceInstrument> out;
  for (const auto& ring : rings)
    for (const TakeEventInfo& e : ring) out.push_back({e.voice, e.instrument});
  return out;
}

Song take_song(const Song& song, std::span<const RecordedClip> clips) {
  Song copy = song;
  for (const RecordedClip& c : clips) copy.add_clip(c.voice, c.start, c.steps, c.cells, 0, "Take");
  return copy;
}

std::vector<std::string> two_digit_labels(uint32_t first, uint32_t end) {
  std::vector<std::string> out;
  for (uint32_t i = first; i < end; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u", unsigned(i));
    out.emplace_back(buf);
  }
  return out;
}

std::vector<std::string> three_bit_fields(uint16_t word, uint32_t first, uint32_t end) {
  std::vector<std::string> out;
  for (uint32_t i = first; i < end; ++i) {
    const uint32_t shift = 3 * i;
    const unsigned digit = shift < 16 ? (unsigned(word) >> shift) & 7 : 0;
    out.push_back(std::to_string(digit));
  }
  return out;
}

std::optional<std::pair<double, double>> nearest_snap(std::span<const SnapCandidate> candidates,
                                                      uint8_t kind, double target, double scale) {
  const double r = std::max(6.0 / scale, 0.5);
  std::optional<std::pair<double, double>> best;
  for (const SnapCandidate& c : candidates) {
    if (c.kind != kind) continue;
    const double d = std::fabs(c.position - target);
    if (!(d <= r)) continue;
    if (!best || d < best->second) best = {c.position, d};
  }
  return best;
}

}  // namespace app
