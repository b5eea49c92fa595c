// The orders in which views walk their lists: a take's clips, a voice's clips by start (and the
// search for the next or previous clip's note), the file window's entries, the arpeggio names
// and the actions of the keys pages. Every order is a stable sort.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sidcore/song/song.h"

namespace app {

// (voice, start) of a take's clips, in the order they were recorded; gives the visiting order.
std::vector<std::size_t> take_clip_order(const std::vector<std::pair<std::size_t, uint32_t>>& clips);
// The given clip indices of a voice ordered by start, ties by index.
std::vector<std::size_t> clip_start_order(const std::vector<ClipInst>& clips, std::vector<std::size_t> indices);

struct NeighbourNote {
  std::size_t clip = 0;
  std::size_t voice = 0;
  uint64_t step = 0;  // within the clip, from 0
  bool operator==(const NeighbourNote&) const = default;
};
std::optional<NeighbourNote> neighbour_clip_note(const Song& song, std::size_t voice, std::size_t clip, bool forward);

struct FileEntry {
  std::string name;
  uint64_t size = 0;
  std::optional<int64_t> modified;
  bool folder = false;
};
// Entry a comes before entry b under a sort column (0 Name, 1 Size, 2 Modified) and direction.
bool file_order(const FileEntry& a, const FileEntry& b, unsigned column, bool down);

// a comes before b in the arpeggio lists: named entries by their lower-cased names (full Unicode),
// unnamed (none or empty) last; names equal but for case are not before one another.
bool cmp_names_folded(const std::optional<std::string>& a, const std::optional<std::string>& b);

}  // namespace app
