/*
 * Encodes curve rows as bytes, stores byte sequences in shared tables, and unrolls a lane table
 * into one value a frame. Sequences carry loop positions relative to their own start; a table
 * turns them into absolute 1-based offsets when it stores them, so stored bytes depend on where
 * they lie. Interning reuses an equal sequence, and the paged form spreads sequences over two
 * tables.
 */
#include "sidcore/tables/curve.h"

#include <algorithm>
#include <string>

namespace pack3 {

// Turns a leading ramp into a fixed start: with seed 0x100, a ramp of 5 over 4 frames becomes a
// set to 0x105 for one frame and a ramp of 5 over 3. The sum wraps at 12 bits.
morvane::Result<CurveTriples> seed_first_step(const CurveTriples& in, int32_t seed) {
  if (in.rows.empty() || !in.rows.front().ramp)
    return morvane::fail("internal error: entered unreachable code: seed_first_step on a Set row");
  const CurveTriple first = in.rows.front();
  CurveTriples out;
  out.loop_row = in.loop_row;
  out.rows.push_back({false, (seed + first.value) & 0xFFF, 1});
  if (first.frames >= 2) {
    out.rows.push_back({true, first.value, first.frames - 1});
    // The ramp's remainder is an extra row, so a loop row behind it moves down by one; a loop to
    // row 0 stays on the new set row.
    if (out.loop_row > 0) ++out.loop_row;
  }
  out.rows.insert(out.rows.end(), in.rows.begin() + 1, in.rows.end());
  return out;
}

namespace curve {

std::size_t CurveTable::KeyHash::operator()(const Key& k) const noexcept {
  // The added 1 gives a loop at index 0 a different start from no loop at all.
  std::size_t h = k.loop ? *k.loop * 0x9E3779B97F4A7C15ull + 1 : 0;
  for (uint8_t b : k.bytes) h = (h ^ b) * 0x100000001B3ull;
  return h;
}

bool CurveTable::contains(const std::vector<uint8_t>& bytes, std::optional<std::size_t> loop) const {
  return index_.contains(Key{bytes, loop});
}

std::size_t CurveTable::append(const std::vector<uint8_t>& bytes, std::optional<std::size_t> loop) {
  const std::size_t o = data_.size() + 1;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A loop byte of 1 in a sequence stored at offset 10 becomes 11, the sequence's second byte.
    uint16_t e = bytes[i];
    // The loop byte holds a position within the sequence; the table makes it absolute.
    if (loop && *loop == i) e = static_cast<uint16_t>(e + o);
    data_.push_back(e);
  }
  spans_.emplace_back(o, bytes.size());
  return o;
}

std::size_t CurveTable::intern(const std::vector<uint8_t>& bytes, std::optional<std::size_t> loop) {
  Key key{bytes, loop};
  if (auto it = index_.find(key); it != index_.end()) return it->second;
  // An empty sequence would match at any place, so it skips the search.
  if (share_tails_ && !bytes.empty())
    for (std::size_t at = 0; at + bytes.size() <= data_.size(); ++at) {
      const std::size_t o = at + 1;  // the 1-based offset the sequence would have there
      bool same = true;
      // The loop byte is compared as it would read at this very offset, so a match also loops to
      // the right place.
      for (std::size_t i = 0; same && i < bytes.size(); ++i)
        same = data_[at + i] == static_cast<uint16_t>(bytes[i] + (loop && *loop == i ? o : 0));
      if (same) {
        index_.emplace(std::move(key), o);
        return o;
      }
    }
  const std::size_t o = append(bytes, loop);
  index_.emplace(std::move(key), o);
  return o;
}

void CurveTable::intern_longest_first(
    std::vector<std::pair<std::vector<uint8_t>, std::optional<std::size_t>>> seqs) {
  // Longer sequences go in first so that shorter ones can be found inside them; the stable sort
  // keeps equal lengths in the given order, which makes the layout repeatable.
  std::stable_sort(seqs.begin(), seqs.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  for (const auto& [bytes, loop] : seqs) intern(bytes, loop);
}

// Stores a new copy each time and leaves the index alone, so contains does not report it.
std::size_t CurveTable::push(const std::vector<uint8_t>& bytes, std::optional<std::size_t> loop) {
  return append(bytes, loop);
}

std::vector<uint8_t> CurveTable::to_bytes() const {
  std::vector<uint8_t> out;
  out.reserve(data_.size());
  for (uint16_t e : data_) out.push_back(static_cast<uint8_t>(e & 0xFF));
  return out;
}

std::pair<std::size_t, bool> intern_paged(CurveTable& first, CurveTable* second,
                                          const std::vector<uint8_t>& bytes,
                                          std::optional<std::size_t> loop) {
  // A sequence already held needs no room, so that is asked before the size. When neither table
  // has room the first one takes it and grows past 255.
  const bool on_first = first.contains(bytes, loop) || second == nullptr ||
                        first.size() + bytes.size() <= 255;
  if (!on_first && (second->contains(bytes, loop) || second->size() + bytes.size() <= 255))
    return {second->intern(bytes, loop), true};
  return {first.intern(bytes, loop), false};
}

RowBytes rows_to_bytes(const std::vector<CurveTriple>& rows, std::size_t loop_row, bool hold) {
  RowBytes out;
  for (const CurveTriple& r : rows) {
    // A ramp of 0 frames writes no bytes, so its start equals that of the next row.
    out.row_starts.push_back(out.bytes.size());
    if (r.ramp) {
      const uint16_t d = static_cast<uint16_t>(r.value);
      for (uint32_t left = r.frames; left > 0;) {
        // Counts up to 126 keep bit 7 clear, which tells a ramp from a set row. A ramp of 300
        // frames is split into 126, 126 and 48.
        const uint32_t k = std::min<uint32_t>(left, 126);
        out.runs.emplace_back(out.bytes.size(), k);
        out.bytes.insert(out.bytes.end(), {static_cast<uint8_t>(k), static_cast<uint8_t>(d & 0xFF),
                                           static_cast<uint8_t>(d >> 8)});
        left -= k;
      }
    } else {
      const uint32_t v = static_cast<uint32_t>(r.value);
      out.runs.emplace_back(out.bytes.size(), 1);
      // Bit 7 marks a set row and the low four bits carry the top of the 12-bit value: 0x3A5
      // becomes 0x83 0xA5.
      out.bytes.push_back(static_cast<uint8_t>(0x80 | ((v >> 8) & 0x0F)));
      out.bytes.push_back(static_cast<uint8_t>(v & 0xFF));
    }
  }
  const std::size_t n = rows.size();
  // Catches an empty curve too, as 0 >= 0. The bytes written so far are still returned with the
  // error.
  if (loop_row >= n) {
    out.ending = RowBytes::Ending::Error;
    out.error = "curve repeat row " + std::to_string(loop_row) + " past its " + std::to_string(n) + " rows";
    return out;
  }
  // Looping on a final set row, or on ramps of 0, never changes the value, so it can end as a
  // hold; the ramps do so only when the caller asks.
  const bool lone_set = loop_row + 1 == n && !rows[loop_row].ramp;
  const bool flat = std::all_of(rows.begin() + static_cast<std::ptrdiff_t>(loop_row), rows.end(),
                                [](const CurveTriple& r) { return r.ramp && r.value == 0; });
  if (lone_set || (hold && flat)) {
    out.ending = RowBytes::Ending::Hold;
  } else {
    out.ending = RowBytes::Ending::Loop;
    out.loop_pos = out.row_starts[loop_row];
  }
  return out;
}

morvane::Result<FrameSeries> lane_frames(const TableView& lane) {
  const std::size_t n = lane.data.size();
  // A repeat before the start pulls the window down to it and leaves no lead: start 4, repeat 2
  // plays from 2. With start 4 and repeat 6 the lead is steps 4 and 5.
  const std::size_t lo = std::min(lane.start, lane.repeat);
  const std::size_t lead = static_cast<std::size_t>(lane.repeat) - lo;
  const std::size_t last = n == 0 ? 0 : std::min<std::size_t>(lane.end, n - 1);
  if (lane.end < lo || lo >= n || lo + lead > last)
    return morvane::fail("cutoff table lane window " + std::to_string(lane.start) + ".." +
                         std::to_string(lane.end) + " repeat " + std::to_string(lane.repeat) +
                         " outside " + std::to_string(n) + " rows");
  // Controls count only when there is one for each row; otherwise each frame is marked as having
  // none.
  const bool with_ctl = lane.ctl.size() == n;
  const std::size_t hold = (lane.speed >> 4) + 1;
  FrameSeries out;
  auto put = [&](std::size_t step, std::size_t frames) {
    for (std::size_t f = 0; f < frames; ++f) {
      out.values.push_back(lane.data[step]);
      out.controls.emplace_back(with_ctl, with_ctl ? lane.ctl[step] : 0);
      out.rows.push_back(static_cast<uint16_t>(step));
    }
  };
  for (std::size_t s = lo; s <= last; ++s) {
    if (s == lo + lead) out.loop_frame = out.values.size();
    // The first step lasts one frame, the others the full hold: speed 0x20 gives 3 frames each.
    put(s, s == lo ? 1 : hold);
  }
  out.holds = lo + lead == last;
  // When the loop returns to the first step, later passes hold it in full, unlike the first. With
  // a hold of 2, steps A B give A B B A A, looping from frame 1, so the short A is heard once.
  if (!out.holds && lane.repeat <= lane.start && (lane.speed >> 4) != 0) {
    put(lo, hold);
    out.loop_frame = 1;
  }
  return out;
}

}  // namespace curve
}  // namespace pack3
