// Visible spans: which stretches of a voice's clips play when clips overlap.
#include <algorithm>
#include <limits>

#include "sidcore/song/song.h"

namespace {

uint32_t add_saturating(uint32_t a, uint32_t b) {
  constexpr uint32_t MAX = std::numeric_limits<uint32_t>::max();
  return b > MAX - a ? MAX : a + b;
}

// The clip's length for span purposes; none when a `len` 0 clip shows nothing.
std::optional<uint32_t> span_length(const Song& s, const ClipInst& c) {
  if (c.len != 0) return c.len;
  if (c.seq >= s.pool.size()) return std::nullopt;
  const uint32_t steps = s.pattern_step_count(c.seq);
  if (c.offset >= steps) return std::nullopt;
  return steps - c.offset;
}

}  // namespace

std::vector<VisibleSpan> Song::visible_spans(std::size_t voice) const {
  std::vector<VisibleSpan> out;
  if (voice >= VOICES) return out;
  const auto& clips = arrangement[voice];
  // A tick plays the latest clip in the list that covers it. One sweep over the clips in start
  // order with a heap of the clips begun, the latest on top (those ended leave it when they
  // reach the top): every step either takes in a clip or ends one, so the work is O(n log n).
  // A clip is sorted as one number, its start above its index.
  if (clips.size() > std::numeric_limits<uint32_t>::max()) return out;
  std::vector<uint64_t> by_start;
  std::vector<uint32_t> ends(clips.size(), 0);
  by_start.reserve(clips.size());
  for (std::size_t ci = 0; ci < clips.size(); ++ci) {
    const ClipInst& c = clips[ci];
    const std::optional<uint32_t> len = span_length(*this, c);
    if (!len) continue;
    const uint32_t d = add_saturating(c.start, *len);
    if (d <= c.start) continue;
    ends[ci] = d;
    by_start.push_back(uint64_t{c.start} << 32 | ci);
  }
  if (!std::is_sorted(by_start.begin(), by_start.end())) std::sort(by_start.begin(), by_start.end());
  out.reserve(by_start.size());
  auto start_of = [](uint64_t key) { return static_cast<uint32_t>(key >> 32); };
  std::vector<uint32_t> begun;  // a max-heap of clip indexes
  std::size_t next = 0;
  uint32_t t = 0;
  while (next < by_start.size() || !begun.empty()) {
    if (begun.empty()) t = std::max(t, start_of(by_start[next]));
    while (next < by_start.size() && start_of(by_start[next]) <= t) {
      begun.push_back(static_cast<uint32_t>(by_start[next++]));
      std::push_heap(begun.begin(), begun.end());
    }
    while (!begun.empty() && ends[begun.front()] <= t) {
      std::pop_heap(begun.begin(), begun.end());
      begun.pop_back();
    }
    if (begun.empty()) continue;
    const uint32_t top = begun.front();
    const uint32_t until =
        next < by_start.size() ? std::min(ends[top], start_of(by_start[next])) : ends[top];
    if (!out.empty() && out.back().clip == top && out.back().tick + out.back().len == t) {
      out.back().len += until - t;
    } else {
      const ClipInst& c = clips[top];
      out.push_back({top, t, add_saturating(c.offset, t - c.start), until - t});
    }
    t = until;
  }
  return out;
}

namespace song {

void add_covered(CoveredTicks& covered, std::pair<uint32_t, uint32_t> interval) {
  covered.push_back(interval);
  std::stable_sort(covered.begin(), covered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  CoveredTicks merged;
  merged.reserve(covered.size());
  for (const auto& iv : covered) {
    if (!merged.empty() && iv.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, iv.second);
    else
      merged.push_back(iv);
  }
  covered = std::move(merged);
}

}  // namespace song
