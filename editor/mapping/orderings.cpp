#include "mapping/orderings.h"

#include <algorithm>
#include <numeric>

namespace app {
namespace {

std::string upper(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

}  // namespace

std::vector<std::size_t> take_clip_order(const std::vector<std::pair<std::size_t, uint32_t>>& clips) {
  std::vector<std::size_t> order(clips.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return clips[a] < clips[b]; });
  return order;
}

std::vector<std::size_t> clip_start_order(const std::vector<ClipInst>& clips, std::vector<std::size_t> indices) {
  std::stable_sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) {
    return clips[a].start != clips[b].start ? clips[a].start < clips[b].start : a < b;
  });
  return indices;
}

std::optional<NeighbourNote> neighbour_clip_note(const Song& song, std::size_t voice, std::size_t clip, bool forward) {
  if (voice >= VOICES || clip >= song.arrangement[voice].size()) return std::nullopt;
  const auto& clips = song.arrangement[voice];
  const uint32_t s = clips[clip].start;
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < clips.size(); ++i)
    if (forward ? clips[i].start > s : clips[i].start < s) candidates.push_back(i);
  candidates = clip_start_order(clips, std::move(candidates));
  if (!forward) std::reverse(candidates.begin(), candidates.end());
  for (const std::size_t i : candidates) {
    const ClipInst& c = clips[i];
    if (c.seq >= song.pool.size()) continue;
    const uint64_t len = song.clip_length(c);
    std::optional<uint64_t> found;
    for (uint64_t k = 0; k < len; ++k) {
      const auto st = song.pattern_step(c.seq, uint64_t(c.offset) + k);
      if (!st || st->note == 0 || st->note == 96) continue;
      found = k;
      if (forward) break;
    }
    if (found) return NeighbourNote{i, voice, *found};
  }
  return std::nullopt;
}

bool file_order(const FileEntry& a, const FileEntry& b, unsigned column, bool down) {
  if (a.folder != b.folder) return a.folder;
  if (column == 1 && a.size != b.size) return down ? a.size > b.size : a.size < b.size;
  if (column == 2) {
    if (a.modified.has_value() != b.modified.has_value()) return down ? a.modified.has_value() : !a.modified.has_value();
    if (a.modified && *a.modified != *b.modified) return down ? *a.modified > *b.modified : *a.modified < *b.modified;
  }
  const std::string x = upper(a.name), y = upper(b.name);
  return down ? y < x : x < y;
}

bool cmp_names_folded(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (a.has_value() != b.has_value()) return a.has_value();
  if (!a) return false;
  return upper(*a) < upper(*b);
}

}  // namespace app
