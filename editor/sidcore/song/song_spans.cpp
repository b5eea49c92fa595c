// Visible spans: which stretches of a voice's clips play when clips overlap.
#include <algorithm>
#include <limits>
#include <map>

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
  // The ticks the later clips cover, as disjoint intervals [first, last) keyed by their first
  // tick; touching intervals are merged. Each clip visits only the intervals it meets, and those
  // merge into one, so the whole pass is O(n log n).
  std::map<uint32_t, uint32_t> covered;
  for (std::size_t ci = clips.size(); ci-- > 0;) {
    const ClipInst& c = clips[ci];
    const std::optional<uint32_t> len = span_length(*this, c);
    if (!len) continue;
    const uint32_t d = add_saturating(c.start, *len);
    if (d <= c.start) continue;
    auto emit = [&](uint32_t from, uint32_t to) {
      out.push_back({ci, from, add_saturating(c.offset, from - c.start), to - from});
    };
    auto it = covered.upper_bound(c.start);
    if (it != covered.begin()) {
      if (auto before = std::prev(it); before->second >= c.start) it = before;
    }
    uint32_t e = c.start, lo = c.start, hi = d;
    while (it != covered.end() && it->first <= d) {
      if (it->first < d && it->second > e) {
        if (it->first > e) emit(e, it->first);
        e = std::min(it->second, d);
      }
      lo = std::min(lo, it->first);
      hi = std::max(hi, it->second);
      it = covered.erase(it);
    }
    if (e < d) emit(e, d);
    covered.emplace(lo, hi);
  }
  // Spans never overlap, so their ticks differ and the order by tick is total.
  std::sort(out.begin(), out.end(),
            [](const VisibleSpan& a, const VisibleSpan& b) { return a.tick < b.tick; });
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
