/*
 * Finds the tick a marker or clip jump lands on, and starts one clip looping. jump_reference gives
 * the position that marker_before, marker_after and clip_edge_target then search from, and each of
 * those answers with a tick or with none. marker_ticks, heard_place and play_clip_loop go through
 * lib, while the rest work purely on their arguments.
 */
#include "jumps.h"

#include "locators.h"

#include "sidcore/engine/control.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

#include <algorithm>

namespace toolbar {

double jump_reference(bool backward, double playhead, const LastJump& last, bool playing, double ui_time,
                      uint32_t tpb) {
  if (last && playing && ui_time - last->second < 1.0)
    return backward ? double(last->first) : std::max(double(last->first), playhead);
  // Without the beat taken off, a marker just passed would catch each backward press. At tick 66
  // with 4 ticks a beat the reference is 62, so a marker at 64 is skipped for the one before it.
  if (backward && playing) return playhead - double(std::max<uint32_t>(tpb, 1));
  return playhead;
}

// Scans from the back and stops at the first hit, so the result is the nearest marker only when
// ticks ascends. The comparison is strict: from 32 in {0, 16, 32} it gives 16.
std::optional<uint32_t> marker_before(std::span<const uint32_t> ticks, double ref) {
  for (std::size_t i = ticks.size(); i-- > 0;)
    if (double(ticks[i]) < ref) return ticks[i];
  return std::nullopt;
}

std::optional<uint32_t> marker_after(std::span<const uint32_t> ticks, double ref) {
  for (uint32_t t : ticks)
    if (double(t) > ref) return t;
  return std::nullopt;
}

std::optional<uint32_t> marker_at(std::span<const uint32_t> ticks, uint8_t index) {
  if (index >= ticks.size()) return std::nullopt;
  return ticks[index];
}

std::vector<uint32_t> marker_ticks() {
  return lib::with_song([](const Song* s) {
    std::vector<uint32_t> out;
    if (s)
      for (const Marker& m : s->markers) out.push_back(m.tick);
    return out;
  });
}

ClipSpan clip_span(const Song& song, const ClipInst& clip) {
  // Added in 64 bits so that a clip near the top of the tick range is capped instead of wrapping
  // to a small end.
  const uint64_t end = uint64_t(clip.start) + song.clip_length(clip);
  return {clip.start, uint32_t(std::min<uint64_t>(end, UINT32_MAX))};
}

std::optional<ClipSpan> picked_clip_spans(const Song& song, std::span<const uint64_t> picked) {
  std::optional<ClipSpan> out;
  for (uint64_t id : picked) {
    const std::size_t voice = std::size_t(id >> 32), index = std::size_t(id & 0xFFFFFFFFu);
    // An id that no longer matches a clip is passed over and the rest still count.
    if (voice >= 3 || index >= song.arrangement[voice].size()) continue;
    const ClipSpan s = clip_span(song, song.arrangement[voice][index]);
    if (!out) out = s;
    else out = ClipSpan{std::min(out->start, s.start), std::max(out->end, s.end)};
  }
  return out;
}

std::optional<uint32_t> clip_edge_target(const Song& song, std::size_t voice, std::optional<std::size_t> open,
                                         uint8_t jump, double ref) {
  if (voice >= 3) return std::nullopt;
  const auto& clips = song.arrangement[voice];
  if (open && *open >= clips.size()) open.reset();
  std::optional<uint32_t> best;
  if (jump == 1) {
    if (open) {
      const ClipSpan s = clip_span(song, clips[*open]);
      if (double(s.end) > ref) return s.end;
    }
    // With an open clip a start equal to ref counts too, so a clip butting against the open one's
    // end is found.
    for (const ClipInst& c : clips)
      if (open ? double(c.start) >= ref : double(c.start) > ref) best = best ? std::min(*best, c.start) : c.start;
    return best;
  }
  if (open) {
    const ClipSpan s = clip_span(song, clips[*open]);
    if (ref > double(s.start)) return s.start;
  }
  for (const ClipInst& c : clips)
    if (double(c.start) < ref) best = best ? std::max(*best, c.start) : c.start;
  return best;
}

double keep_in_view(double scroll, double tick, float rect_width, float margins, double ppt) {
  const double width = double(std::max(rect_width - margins, 1.0f)) / std::max(ppt, 1e-9);
  // With 400 ticks visible from scroll 0, tick 361 lies past 360 and the scroll becomes 261.
  if (tick < scroll || tick > scroll + 0.9 * width) return std::max(0.0, tick - 0.25 * width);
  return scroll;
}

uint32_t heard_place(double playhead, lib::Instant event, bool snap, uint32_t grid_step) {
  double at = playhead;
  if (lib::transport_state() == lib::PlayState::playing && !lib::count_in_running()) at = lib::heard_tick(event).tick;
  return snap_position(at, snap, grid_step);
}

bool play_clip_loop(std::optional<ClipSpan> span, bool& record, double& playhead, app::Requests& requests) {
  if (!span || span->start >= span->end) {
    requests.set_status(app::StatusCode::K02, "No clip to play: open one, pick one on the timeline, or put the playhead on one");
    return false;
  }
  // Both the caller's flag and the engine's are cleared before playback starts, so the loop does
  // not begin with Record on.
  record = false;
  lib::set_record(false);
  playhead = double(span->start);
  lib::play_range(span->start, span->end);
  return true;
}

}  // namespace toolbar
