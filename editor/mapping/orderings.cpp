/*
 * Sorting rules for clips, file lists and names, and the search for the nearest clip with a note
 * before or after a given one. The clip orders return indices into the caller's list and leave the
 * list itself alone. The two comparison functions are strict, giving false both ways for equal
 * items, as the standard sorts require.
 */
#include "mapping/orderings.h"

#include <algorithm>
#include <locale>
#include <numeric>

namespace app {
namespace {

// Changes ASCII letters alone, whatever the locale; other bytes pass through.
std::string upper(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

// The text in lower case by the full Unicode mapping (the C.UTF-8 locale's; ASCII alone where the
// system has no such locale), still UTF-8. Bytes that are no UTF-8 stay as they are.
std::string lower_utf8(const std::string& s) {
  // Looked up once. The locale is static as well, because the facet pointer is valid only while a
  // locale holding it lives.
  static const std::ctype<wchar_t>* const facet = []() -> const std::ctype<wchar_t>* {
    try {
      static const std::locale utf8("C.UTF-8");
      return &std::use_facet<std::ctype<wchar_t>>(utf8);
    } catch (const std::exception&) {
      return nullptr;
    }
  }();
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence's length; 0 marks a byte that can't start one.
    const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    bool whole = n > 0 && i + n <= s.size();
    char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (std::size_t k = 1; whole && k < n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      whole = (t >> 6) == 2;
      c = c << 6 | (t & 0x3F);
    }
    // Just one byte is copied before trying again, so a valid character right after a broken one
    // is still lowered.
    if (!whole) {
      out += s[i++];
      continue;
    }
    i += n;
    if (facet) c = char32_t(facet->tolower(wchar_t(c)));
    else if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6), out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | c >> 12), out += char(0x80 | (c >> 6 & 0x3F)), out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | c >> 18), out += char(0x80 | (c >> 12 & 0x3F)), out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

// Pairs compare by their first number, then by the second; equal clips keep their given order.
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

// Finds a struck note in the nearest clip on the voice that has one: the first note going forward,
// the last going back. Clips starting at the same tick as the given one are never candidates.
std::optional<NeighbourNote> neighbour_clip_note(const Song& song, std::size_t voice, std::size_t clip, bool forward) {
  if (voice >= VOICES || clip >= song.arrangement[voice].size()) return std::nullopt;
  const auto& clips = song.arrangement[voice];
  const uint32_t s = clips[clip].start;
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < clips.size(); ++i)
    if (forward ? clips[i].start > s : clips[i].start < s) candidates.push_back(i);
  candidates = clip_start_order(clips, std::move(candidates));
  // Going back, the latest start must come first, so the ascending order is turned round.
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
      // Going back there is no early exit, so found ends up on the clip's last struck step.
      if (forward) break;
    }
    if (found) return NeighbourNote{i, voice, *found};
  }
  return std::nullopt;
}

// Folders come first in both directions. Equal sizes or dates fall through to the name, and
// entries without a date count as the oldest.
bool file_order(const FileEntry& a, const FileEntry& b, unsigned column, bool down) {
  if (a.folder != b.folder) return a.folder;
  if (column == 1 && a.size != b.size) return down ? a.size > b.size : a.size < b.size;
  if (column == 2) {
    if (a.modified.has_value() != b.modified.has_value()) return down ? a.modified.has_value() : !a.modified.has_value();
    if (a.modified && *a.modified != *b.modified) return down ? *a.modified > *b.modified : *a.modified < *b.modified;
  }
  const std::string x = upper(a.name), y = upper(b.name);
  // Swapping the operands, not negating the result, keeps equal names equal when sorting down.
  return down ? y < x : x < y;
}

// Named items come before unnamed ones; a missing name and an empty one count the same.
bool cmp_names_folded(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  const bool a_named = a && !a->empty(), b_named = b && !b->empty();
  if (a_named != b_named) return a_named;
  if (!a_named) return false;
  // Byte by byte, as unsigned bytes: the UTF-8 order of the lower-cased texts.
  const std::string x = lower_utf8(*a), y = lower_utf8(*b);
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
    return static_cast<unsigned char>(p) < static_cast<unsigned char>(q);
  });
}

}  // namespace app
