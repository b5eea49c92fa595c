// Curve tables and curve rows as the player reads them: plain functions over rows and bytes.
#pragma once

#include "sidcore/base/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pack3 {

// One curve row as the builders work on it: a ramp (value = step, frames) or a set (value).
struct CurveTriple {
  bool ramp = true;
  int32_t value = 0;
  uint32_t frames = 0;
  bool operator==(const CurveTriple&) const = default;
};

// Triples with the row the curve loops to.
struct CurveTriples {
  std::vector<CurveTriple> rows;
  std::size_t loop_row = 0;
  bool operator==(const CurveTriples&) const = default;
};

// The first ramp (d, n) becomes a set at (seed + d) mod 4096, then ramp (d, n - 1) when n >= 2;
// a loop row past 0 moves on by one when that second row is added.
morvane::Result<CurveTriples> seed_first_step(const CurveTriples& in, int32_t seed);

namespace curve {

// One player byte table under construction; offsets are 1-based player pointers.
class CurveTable {
 public:
  explicit CurveTable(const char* name) : name_(name) {}

  bool contains(const std::vector<uint8_t>& bytes, std::optional<std::size_t> loop) const;
  // The sequence's offset: an equal one's, or with tails shared the offset inside the table
  // where the same bytes stand already (its loop entry pointing at the same place); else it is
  // appended.
  std::size_t intern(const std::vector<uint8_t>& bytes, std::optional<std::size_t> loop);
  // Interns each sequence, the longest first (equal lengths in the order given): with tails
  // shared, a shorter one can then stand inside a longer one whatever order they are asked for.
  void intern_longest_first(std::vector<std::pair<std::vector<uint8_t>, std::optional<std::size_t>>> seqs);
  // Whether intern may place a sequence inside the bytes of those before it.
  void share_tails(bool on) { share_tails_ = on; }
  std::size_t push(const std::vector<uint8_t>& bytes, std::optional<std::size_t> loop);
  std::vector<uint8_t> to_bytes() const;

  std::size_t size() const { return data_.size(); }
  const std::vector<uint16_t>& data() const { return data_; }
  const std::vector<std::pair<std::size_t, std::size_t>>& spans() const { return spans_; }
  const char* name() const { return name_; }

 private:
  struct Key {
    std::vector<uint8_t> bytes;
    std::optional<std::size_t> loop;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept;
  };
  std::size_t append(const std::vector<uint8_t>& bytes, std::optional<std::size_t> loop);

  const char* name_;
  std::vector<uint16_t> data_;
  std::vector<std::pair<std::size_t, std::size_t>> spans_;
  std::unordered_map<Key, std::size_t, KeyHash> index_;
  bool share_tails_ = false;
};

// Puts a sequence on the first page, or on the second when the first is full.
std::pair<std::size_t, bool> intern_paged(CurveTable& first, CurveTable* second,
                                          const std::vector<uint8_t>& bytes,
                                          std::optional<std::size_t> loop);

// How a row sequence ends: held (the caller appends 0xFF) or looping to a byte position.
struct RowBytes {
  enum class Ending { Hold, Loop, Error };
  std::vector<uint8_t> bytes;
  std::vector<std::size_t> row_starts;
  std::vector<std::pair<std::size_t, uint32_t>> runs;
  Ending ending = Ending::Hold;
  std::size_t loop_pos = 0;
  std::string error;
};

// Pulse and vibrato row bytes: ramps in pieces of at most 126 frames, sets as two bytes.
RowBytes rows_to_bytes(const std::vector<CurveTriple>& rows, std::size_t loop_row, bool hold);

// A table program expanded frame by frame.
struct FrameSeries {
  std::vector<uint8_t> values;
  std::vector<std::pair<bool, uint8_t>> controls;
  std::vector<uint16_t> rows;
  std::optional<std::size_t> loop_frame;
  bool holds = false;
};

// The fields of a table lane that its frame expansion reads.
struct TableView {
  const std::vector<uint8_t>& data;
  const std::vector<uint8_t>& ctl;
  uint8_t start = 0;
  uint8_t end = 0;
  uint8_t repeat = 0;
  uint8_t speed = 0;
};

// The bytes a table program plays frame by frame, lead-in then loop.
morvane::Result<FrameSeries> lane_frames(const TableView& lane);

}  // namespace curve
}  // namespace pack3
