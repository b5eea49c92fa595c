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
  CoveredTicks covered;
  for (std::size_t ci = clips.size(); ci-- > 0;) {
    const ClipInst& c = clips[ci];
    const std::optional<uint32_t> len = span_length(*this, c);
    if (!len) continue;
    const uint32_t d = add_saturating(c.start, *len);
    if (d <= c.start) continue;
    auto emit = [&](uint32_t from, uint32_t to) {
      out.push_back({ci, from, add_saturating(c.offset, from - c.start), to - from});
    };
    uint32_t e = c.start;
    for (const auto& [first, last] : covered) {
      if (last <= e) continue;
      if (first >= d) break;
      if (first > e) emit(e, first);
      e = std::min(last, d);
      if (e >= d) break;
    }
    if (e < d) emit(e, d);
    song::add_covered(covered, {c.start, d});
  }
  std::stable_sort(out.begin(), out.end(),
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
