// Placing, keeping and listing clips, and the two pattern orders of the clip list.
#include <algorithm>
#include <numeric>
#include <tuple>

#include "sidcore/song/song.h"
#include "sidcore/song/song_clip.h"
#include "sidcore/song/song_clip_util.h"
#include "sidcore/song/song_data.h"

using morvane::fail;

namespace {

// keep_clip asks this to avoid keeping a pattern that some clip already holds.
bool plays_or_keeps(const Song& s, uint8_t pattern) {
  for (const auto& voice : s.arrangement)
    for (const auto& c : voice)
      if (c.seq == pattern) return true;
  return std::any_of(s.kept.begin(), s.kept.end(),
                     [&](const ClipInst& c) { return c.seq == pattern; });
}

// The result is a view into the caller's text, so it is valid only as long as that text is.
std::string_view trimmed(std::string_view t) {
  const auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!t.empty() && ws(t.front())) t.remove_prefix(1);
  while (!t.empty() && ws(t.back())) t.remove_suffix(1);
  return t;
}

// A clip on a new pattern copied from another clip's window, the way the list adds one.
ClipInst clip_on(const ClipInst& from, uint8_t pattern, uint32_t start) {
  // The window fields stay at their defaults: the new pattern already holds just the window, and
  // carrying the old offset over would cut it a second time.
  ClipInst c;
  c.name = from.name;
  c.transpose = from.transpose;
  c.seq = pattern;
  c.start = start;
  return c;
}

}  // namespace

// Returns null for a place out of range. The pointer leads into a vector of the song, so adding or
// removing clips there can invalidate it.
const ClipInst* Song::clip_at(ClipPlace p) const {
  if (p.is_kept) return p.index < kept.size() ? &kept[p.index] : nullptr;
  if (p.voice >= VOICES || p.index >= arrangement[p.voice].size()) return nullptr;
  return &arrangement[p.voice][p.index];
}

Result<void> Song::add_clip(std::size_t voice, uint32_t start, std::vector<uint8_t> steps,
                            std::vector<uint8_t> cells, int8_t transpose, std::string name) {
  if (voice >= VOICES) return fail("no such voice");
  if (steps.empty()) return {};  // no steps: no clip to add
  if (pool.size() >= MAX_PATTERNS) return fail(song_clip::kFullPatterns);
  // Every refusal comes before the first change, so a failed call leaves the song as it was. The
  // byte count is divided to give the length in steps.
  if (auto fits = song_clip::fits_song_length(voice, name, start, steps.size() / STEP_BYTES); !fits)
    return fits;
  song_clip::even_cmds(*this);
  const uint8_t n = song_clip::append_pattern(*this, std::move(steps), std::move(cells));
  ClipInst c;
  c.name = std::move(name);
  c.start = start;
  // The signed transpose is stored as a byte, so -2 becomes 254.
  c.transpose = static_cast<uint8_t>(transpose);
  c.seq = n;
  arrangement[voice].push_back(std::move(c));
  return {};
}

// Adds only the pattern; the caller must add a clip for it, or clean_patterns will see it as
// unused.
Result<uint8_t> Song::pattern_from_window(const ClipInst& clip) {
  if (pool.size() >= MAX_PATTERNS) return fail(song_clip::kFullPatterns);
  song_clip::even_cmds(*this);
  Window w = song_clip::padded_window(*this, clip);
  return song_clip::append_pattern(*this, std::move(w.steps), std::move(w.cells));
}

// The clip is taken by value because duplicate_clip passes one that may live in kept, and the
// push_back below can move that list.
Result<uint8_t> Song::keep_copy(ClipInst clip) {
  auto n = pattern_from_window(clip);
  if (!n) return n;
  kept.push_back(clip_on(clip, *n, 0));
  return n;
}

Result<uint8_t> Song::duplicate_clip(ClipPlace place) {
  const ClipInst* c = clip_at(place);
  if (!c) return fail("no such clip");
  return keep_copy(*c);
}

// Without copy the new clip shares the pattern and its window, so a later edit of the steps is
// heard in both. With copy it gets a pattern of its own, which fails when the pool is full.
Result<void> Song::place_clip(ClipPlace place, std::size_t voice, uint32_t start, bool copy) {
  const ClipInst* at = clip_at(place);
  if (!at) return fail("no such clip");
  if (voice >= VOICES) return fail("no such voice");
  if (auto fits = song_clip::fits_song_length(voice, at->name, start, song_clip::length_of(*this, *at)); !fits)
    return fits;
  // Copied out before the push_back, which may reallocate the very list that at points into.
  ClipInst c = *at;
  if (copy) {
    auto n = pattern_from_window(c);
    // The error is passed on by hand because the two Result types differ.
    if (!n) return morvane::unexpected(n.error());
    c = clip_on(c, *n, start);
  }
  c.start = start;
  arrangement[voice].push_back(std::move(c));
  return {};
}

// Does nothing while any clip, placed or kept, holds the pattern, so a caller moving a clip here
// must take it out of the arrangement first. The start is reset, the window and transpose stay.
void Song::keep_clip(ClipInst clip) {
  if (plays_or_keeps(*this, clip.seq)) return;
  clip.start = 0;
  kept.push_back(std::move(clip));
}

// Works in two stages: the first call takes a placed pattern out of the arrangement and keeps its
// earliest clip, the next call drops the kept clip. The steps stay in the pool both times.
void Song::unplace_pattern(uint8_t pattern) {
  const auto rows = pattern_order();
  const auto row = std::find_if(rows.begin(), rows.end(),
                                [&](const ClipListRow& r) { return r.pattern == pattern; });
  if (row == rows.end()) return;
  const auto on_pattern = [&](const ClipInst& c) { return c.seq == pattern; };
  // pattern_order gives a kept row only when no voice plays the pattern, so there is nothing to
  // erase from the arrangement.
  if (row->place.is_kept) {
    std::erase_if(kept, on_pattern);
    return;
  }
  // This must be a copy, since the next line erases the clip. The erase must also come before
  // keep_clip, which would otherwise find the pattern still placed and refuse.
  const ClipInst first = *clip_at(row->place);
  for (auto& voice : arrangement) std::erase_if(voice, on_pattern);
  keep_clip(first);
}

void Song::remove_clip(std::size_t voice, std::size_t index) {
  if (voice >= VOICES || index >= arrangement[voice].size()) return;
  arrangement[voice].erase(arrangement[voice].begin() + static_cast<std::ptrdiff_t>(index));
}

// The name belongs to each clip, not to the pattern, so every placed and kept clip on it is
// changed to keep them alike.
void Song::rename_pattern(uint8_t pattern, const std::string& name) {
  for (auto& voice : arrangement)
    for (auto& c : voice)
      if (c.seq == pattern) c.name = name;
  for (auto& c : kept)
    if (c.seq == pattern) c.name = name;
}

std::optional<Song::ClipCopy> Song::clip_copy(std::size_t voice, std::size_t index) const {
  const ClipInst* c = clip_at(ClipPlace::placed(voice, index));
  if (!c) return std::nullopt;
  Window w = song_clip::padded_window(*this, *c);
  return ClipCopy{std::move(w.steps), std::move(w.cells), c->transpose, c->name};
}

// Builds one row for each pattern that has a clip, in ascending pattern order because rows is
// indexed by pattern number. Patterns without a clip get no row.
std::vector<Song::ClipListRow> Song::pattern_order() const {
  std::vector<std::optional<ClipListRow>> rows(MAX_PATTERNS);
  std::vector<uint32_t> first_start(MAX_PATTERNS, 0);
  for (std::size_t v = 0; v < VOICES; ++v)
    for (std::size_t i = 0; i < arrangement[v].size(); ++i) {
      const ClipInst& c = arrangement[v][i];
      auto& row = rows[c.seq];
      if (!row) {
        row = ClipListRow{ClipPlace::placed(v, i), 1, c.seq, static_cast<uint8_t>(1u << v)};
        first_start[c.seq] = c.start;
        continue;
      }
      ++row->places;
      row->voices = static_cast<uint8_t>(row->voices | (1u << v));
      // The row points at the earliest clip, and on a tie at the lowest voice. Clips at 32 on
      // voices 1 and 2 give voice 1, two places and the voice mask 0b110.
      if (c.start < first_start[c.seq] || (c.start == first_start[c.seq] && v < row->place.voice)) {
        row->place = ClipPlace::placed(v, i);
        first_start[c.seq] = c.start;
      }
    }
  // A kept clip makes a row only when the pattern is not placed, and the first kept one wins. Its
  // 0 places and empty mask mark it as unplayed.
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (!rows[kept[i].seq]) rows[kept[i].seq] = ClipListRow{ClipPlace::kept_at(i), 0, kept[i].seq, 0};
  std::vector<ClipListRow> out;
  for (const auto& r : rows)
    if (r) out.push_back(*r);
  return out;
}

std::vector<uint8_t> Song::patterns_by_name() const {
  const std::size_t n = std::min(pool.size(), MAX_PATTERNS);
  // Key class: 0 a non-empty name, 1 an empty name, 2 no clip at all.
  std::vector<std::pair<int, std::string_view>> key(n, {2, {}});
  for (const auto& row : pattern_order())
    if (row.pattern < n) {
      // The key views the clip's own name, which stays valid because nothing here changes the
      // song. A name of spaces only counts as empty.
      const std::string_view name = trimmed(clip_at(row.place)->name);
      key[row.pattern] = {name.empty() ? 1 : 0, name};
    }
  std::vector<uint8_t> order(n);
  std::iota(order.begin(), order.end(), uint8_t{0});
  // Only non-empty names are compared; equal names and the two other classes stay in pattern order
  // through the stable sort.
  std::stable_sort(order.begin(), order.end(), [&](uint8_t a, uint8_t b) {
    if (key[a].first != key[b].first) return key[a].first < key[b].first;
    return key[a].first == 0 && song::natural_cmp(key[a].second, key[b].second) < 0;
  });
  return order;
}

std::vector<uint8_t> Song::patterns_by_time() const {
  const std::size_t n = std::min(pool.size(), MAX_PATTERNS);
  // Keys compare class first, then start, then voice: 0 is placed, 1 kept, 2 no clip. Full ties
  // stay in pattern order.
  std::vector<std::tuple<int, uint32_t, std::size_t>> key(n, {2, 0, 0});
  for (const auto& row : pattern_order())
    if (row.pattern < n)
      key[row.pattern] = row.place.is_kept
                             ? std::tuple<int, uint32_t, std::size_t>{1, 0, 0}
                             : std::tuple<int, uint32_t, std::size_t>{0, clip_at(row.place)->start,
                                                                      row.place.voice};
  std::vector<uint8_t> order(n);
  std::iota(order.begin(), order.end(), uint8_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](uint8_t a, uint8_t b) { return key[a] < key[b]; });
  return order;
}

// order lists the old numbers in their new sequence, and the returned map goes the other way, from
// old to new. An order of {2, 0, 1} gives the map {1, 2, 0}. An empty result for a song with
// patterns means the order was refused.
std::vector<uint8_t> Song::reorder_patterns(std::span<const uint8_t> order) {
  const std::size_t n = pool.size();
  std::vector<uint8_t> map(n, 0);
  // Only a whole permutation renumbers; anything else would lose patterns.
  std::vector<bool> seen(n, false);
  // With the right length, no number out of range and none repeated, each pattern must occur
  // exactly once. This has to be settled before the loop below moves data out of the pool.
  if (order.size() != n) return {};
  for (const uint8_t o : order) {
    if (o >= n || seen[o]) return {};
    seen[o] = true;
  }
  for (std::size_t j = 0; j < n; ++j) map[order[j]] = static_cast<uint8_t>(j);
  std::vector<std::vector<uint8_t>> new_pool, new_cmds;
  song::Wheels new_wheels;
  for (const uint8_t o : order) {
    new_pool.push_back(std::move(pool[o]));
    // cmds and wheels may be shorter than the pool; the gaps are filled so that positions match,
    // and the empty wheels at the end are dropped afterwards.
    new_cmds.push_back(o < cmds.size() ? std::move(cmds[o]) : std::vector<uint8_t>{});
    new_wheels.push_back(o < wheels.size() ? wheels[o] : nullptr);
  }
  while (!new_wheels.empty() && !new_wheels.back()) new_wheels.pop_back();
  pool = std::move(new_pool);
  cmds = std::move(new_cmds);
  wheels = std::move(new_wheels);
  auto renumber = [&](ClipInst& c) {
    if (c.seq < n) c.seq = map[c.seq];
  };
  for (auto& voice : arrangement) std::for_each(voice.begin(), voice.end(), renumber);
  std::for_each(kept.begin(), kept.end(), renumber);
  return map;
}
