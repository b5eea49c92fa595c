// Re-finding the open clip after an edit inserted, removed or reordered clips, and reading its
// window.
#include "views/clip/clip_find.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace clip {

// Copies the placements of the three voices into a plain snapshot and uses an older snapshot to
// tell which clip a reference means after an edit. The caller keeps the snapshot with the
// reference it was taken for, and refind_clip compares the two snapshots without touching the
// song. clip_at_tick and read_window do read the song, one going from a time to a clip index, the
// other from a reference to the values a frame draws. Both answer nullopt for a voice above 2.
ClipLayout read_layout(const Song& song) {
  ClipLayout out;
  for (std::size_t v = 0; v < 3; ++v)
    for (const ClipInst& c : song.arrangement[v])
      out[v].push_back({c.start, c.offset, c.len, c.seq, int8_t(c.transpose)});
  return out;
}

std::optional<ClipRef> refind_clip(const std::optional<ClipLayoutCache>& cache, ClipRef open, const ClipLayout& now) {
  if (!cache || cache->clip != open || cache->layout == now) return open;
  const ClipLayout& old = cache->layout;
  const std::size_t voice = app::ref_voice(open), index = app::ref_index(open);
  if (voice > 2 || index >= old[voice].size()) return std::nullopt;
  const ClipPlacement was = old[voice][index];
  const auto& list = now[voice];
  // Offset, length and transpose are left out here, so a clip trimmed or transposed in place stays
  // open.
  if (index < list.size() && list[index].start == was.start && list[index].seq == was.seq) return open;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] == was) return app::clip_ref(voice, i);
  // The placements the old lists do not hold, counting repeats.
  std::optional<std::pair<std::size_t, std::size_t>> best;
  // Ranks by voice first, then pattern, then distance from the old start. The last test is strict,
  // so with an old start of 16, new clips at 8 and 24 tie and the first one found stays.
  auto better = [&](std::size_t v, const ClipPlacement& p) {
    if (!best) return true;
    const ClipPlacement& b = now[best->first][best->second];
    if ((v == voice) != (best->first == voice)) return v == voice;
    if ((p.seq == was.seq) != (b.seq == was.seq)) return p.seq == was.seq;
    const auto dist = [&](const ClipPlacement& q) { return std::llabs(int64_t(q.start) - int64_t(was.start)); };
    return dist(p) < dist(b);
  };
  for (std::size_t v = 0; v < 3; ++v) {
    // Each old placement can account for one new one: two equal clips now against one before leave
    // the second as new.
    std::vector<bool> used(old[v].size(), false);
    for (std::size_t i = 0; i < now[v].size(); ++i) {
      const ClipPlacement& p = now[v][i];
      bool found = false;
      for (std::size_t j = 0; j < old[v].size() && !found; ++j)
        if (!used[j] && old[v][j] == p) used[j] = found = true;
      if (found) continue;
      const bool candidate = p.seq == was.seq || (v == voice && p.start == was.start);
      if (candidate && better(v, p)) best = std::pair(v, i);
    }
  }
  if (!best) return std::nullopt;
  return app::clip_ref(best->first, best->second);
}

std::optional<std::size_t> clip_at_tick(const Song& song, std::size_t voice, double tick) {
  // Clamped before the cast, because converting a negative or too large double to an unsigned
  // integer is undefined.
  if (voice > 2) return std::nullopt;
  // The clip that sounds there: where clips overlap, the one placed later.
  const uint64_t t = uint64_t(std::clamp(std::floor(tick), 0.0, 4294967295.0));
  for (const VisibleSpan& span : song.visible_spans(voice))
    if (t >= span.tick && t < uint64_t(span.tick) + span.len) return span.clip;
  return std::nullopt;
}

std::optional<OpenWindow> read_window(const Song& song, ClipRef ref) {
  const std::size_t voice = app::ref_voice(ref), index = app::ref_index(ref);
  if (voice > 2 || index >= song.arrangement[voice].size()) return std::nullopt;
  const ClipInst& c = song.arrangement[voice][index];
  OpenWindow w;
  w.voice = uint8_t(voice);
  w.index = index;
  w.start = c.start;
  w.transpose = int8_t(c.transpose);
  w.name = c.name;
  w.clip.pattern = c.seq;
  w.clip.offset = c.offset;
  const int64_t steps = int64_t(song.pattern_step_count(c.seq));
  // A stored length of 0 means the rest of the pattern: 64 steps with offset 16 give 48, and an
  // offset past the end gives 0.
  w.clip.length = c.len ? int64_t(c.len) : std::max<int64_t>(steps - int64_t(c.offset), 0);
  // What sounds into the clip: the last note byte before its start that is not empty.
  if (const auto lead = app::lead_in_steps(song, voice, index, song.visible_spans(voice))) {
    uint8_t last = 0;
    for (std::size_t t = 0; t < lead->ticks(); ++t)
      if (const uint8_t n = lead->steps[4 * t]; n != 0) last = n;
    if (app::strikes(last)) w.clip.lead_in = true, w.clip.lead_in_note = last;
  }
  return w;
}

}  // namespace clip
