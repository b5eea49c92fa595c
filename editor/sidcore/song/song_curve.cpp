// Curve rows: expansion frame by frame, dots, the player's byte form and single-row edits.
#include "sidcore/song/song_curve.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Slots other than 3 and 4 fall to the pulse range, so the slot has to be checked before the call,
// as instr_curve does by refusing slots outside 2 to 4.
Song::CurveRange Song::CurveRange::for_slot(uint8_t slot) {
  switch (slot) {
    case 3: return from_word(song::RANGE_CUTOFF);
    case 4: return from_word(song::RANGE_VIBRATO);
    default: return from_word(song::RANGE_PULSE);
  }
}

int64_t Song::CurveRange::clamp(int64_t v) const {
  return std::clamp(v, lowest(), highest());
}

// Brings v into the range by modulus, where clamp would stop at the edge. The flag tells whether
// the value had to change. With a signed range and modulus 65536, -1 goes to 65535 and is read
// back as -1, so it is no wrap, while 40000 comes out as -25536 and is one.
std::pair<int64_t, bool> Song::CurveRange::wrap(int64_t v) const {
  int64_t r = v % modulus();
  // C++ keeps the sign of the dividend in %, so a negative remainder is lifted before the unsigned
  // cast below.
  if (r < 0) r += modulus();
  if (is_signed) r = static_cast<int16_t>(static_cast<uint16_t>(r));
  return {r, r != v};
}

int64_t Song::CurveRange::clamp_step(int64_t d) const {
  return std::clamp(d, -step_limit(), step_limit());
}

namespace song {
namespace {

// A Set's stored value as a curve value read by the range's sign.
int64_t set_value(const CurveSet& s, const CurveRange& range) {
  // The stored value is shifted back up to full scale and cut to 16 bits before the sign is read,
  // so the sign bit is that of the scaled word.
  return range.read(static_cast<uint16_t>(uint32_t{s.value} << range.shift));
}

std::size_t row_count(const CurveTrace& t) { return t.row_starts.size(); }

}  // namespace

// Walks the rows once and notes for each the frame it begins on and the value it begins from. A
// kind is 1 for a Set's frame, 2 for a ramp frame that wrapped and 0 otherwise. A ramp adds its
// step before it writes, so Ramp{5, 3} from 10 gives 15, 20, 25. An empty ramp gets a row entry
// but no frame, and shares its start frame with the row after it.
CurveTrace curve_trace(const std::vector<CurveRow>& rows, const CurveRange& range, int64_t start) {
  CurveTrace t;
  int64_t cur = start;
  for (const CurveRow& row : rows) {
    t.row_starts.push_back(static_cast<uint32_t>(t.values.size()));
    // Taken before a Set replaces cur, so a Set's entry holds the value it jumps away from.
    // jump_to_ramp needs that to work out the height of the jump.
    t.row_start_values.push_back(static_cast<int32_t>(cur));
    if (const auto* s = std::get_if<CurveSet>(&row)) {
      cur = set_value(*s, range);
      t.values.push_back(static_cast<int32_t>(cur));
      t.kinds.push_back(1);
      continue;
    }
    const auto& r = std::get<CurveRamp>(row);
    for (unsigned k = 0; k < r.n; ++k) {
      const auto [w, wrapped] = range.wrap(cur + r.d);
      cur = w;
      t.values.push_back(static_cast<int32_t>(cur));
      t.kinds.push_back(wrapped ? 2 : 0);
    }
  }
  // At least one value is left in the trace, because curve_row_point indexes size() - 1 and
  // curve_ramp_keeps_laps reads back() without a test.
  if (t.values.empty()) {
    t.values.push_back(static_cast<int32_t>(start));
    t.kinds.push_back(0);
  }
  return t;
}

std::vector<int32_t> curve_expand(const std::vector<CurveRow>& rows, const CurveRange& range) {
  return curve_trace(rows, range, 0).values;
}

// Plays from row 0 to the end, then from loop_row again, and carries the value across the loop, so
// a lap made of ramps alone drifts on from lap to lap.
std::vector<int32_t> curve_play(const std::vector<CurveRow>& rows, std::size_t loop_row,
                                const CurveRange& range, std::size_t count) {
  std::vector<int32_t> out;
  out.reserve(count);
  const std::size_t n = rows.size();
  bool loop_has_frames = false;
  // A loop of empty ramps yields no frame, and the while below would spin on it without end. In
  // that case, and with no rows at all, the rest is filled with the last value reached.
  for (std::size_t i = loop_row; i < n; ++i) loop_has_frames |= !is_empty_ramp(rows[i]);
  int64_t cur = 0;
  std::size_t row = 0;
  while (out.size() < count) {
    if (row >= n) {
      if (!loop_has_frames) {
        out.resize(count, static_cast<int32_t>(cur));
        break;
      }
      row = std::min(loop_row, n - 1);
    }
    if (const auto* s = std::get_if<CurveSet>(&rows[row])) {
      cur = set_value(*s, range);
      out.push_back(static_cast<int32_t>(cur));
    } else {
      const auto& r = std::get<CurveRamp>(rows[row]);
      for (unsigned k = 0; k < r.n && out.size() < count; ++k) {
        cur = range.wrap(cur + r.d).first;
        out.push_back(static_cast<int32_t>(cur));
      }
    }
    ++row;
  }
  return out;
}

// The last value of the trace is the start of the lap, so the trace must belong to these same
// rows. A loop row past the end is taken as the last row.
CurveTrace curve_from_row(const std::vector<CurveRow>& rows, std::size_t loop_row,
                          const CurveRange& range, const CurveTrace& trace) {
  const std::size_t from = rows.empty() ? 0 : std::min(loop_row, rows.size() - 1);
  const std::vector<CurveRow> lap(rows.begin() + static_cast<std::ptrdiff_t>(from), rows.end());
  return curve_trace(lap, range, trace.values.empty() ? 0 : trace.values.back());
}

// A dot marks where the row before it lands, so dot i lies one frame ahead of row i. After Ramp{5,
// 3} from 10, dot 1 is (2, 25). With jump set and a Set starting there, the dot lies on the Set's
// own frame and value instead. An index past the rows gives the last frame. The trace must hold a
// value, which curve_trace sees to.
std::pair<int64_t, int64_t> curve_row_point(const CurveTrace& trace, std::size_t i, bool jump) {
  const std::size_t last = trace.values.size() - 1;
  if (i >= row_count(trace)) return {static_cast<int64_t>(last), trace.values[last]};
  if (i == 0) return {0, trace.values[0]};
  const std::size_t p = trace.row_starts[i];
  if (jump && p < trace.kinds.size() && trace.kinds[p] == 1)
    return {static_cast<int64_t>(p), trace.values[p]};
  // A row after nothing but empty ramps starts on frame 0 and has no frame before it.
  const std::size_t before = p == 0 ? 0 : std::min(p - 1, last);
  return {static_cast<int64_t>(before), trace.row_start_values[i]};
}

// A Set fixes the value afresh, so a shift in row i's landing carries through the ramps after it
// and stops at the next Set. The frames between are scanned, with the landing value itself counted
// in.
std::pair<int64_t, int64_t> curve_span_extremes(const std::vector<CurveRow>& rows,
                                                const CurveTrace& trace, std::size_t i,
                                                int64_t value, const CurveRange&) {
  int64_t lo = value, hi = value;
  if (i >= rows.size() || i >= row_count(trace)) return {lo, hi};
  std::size_t next = i + 1;
  while (next < rows.size() && !is_set(rows[next])) ++next;
  const std::size_t from = trace.row_starts[i] + row_frames(rows[i]);
  const std::size_t to = next < rows.size() && next < row_count(trace) ? trace.row_starts[next]
                                                                       : trace.values.size();
  for (std::size_t f = from; f < to && f < trace.values.size(); ++f) {
    lo = std::min<int64_t>(lo, trace.values[f]);
    hi = std::max<int64_t>(hi, trace.values[f]);
  }
  return {lo, hi};
}

// Whole steps seldom hit the total, and the miss shifts the frames that follow. For 10 over 4
// frames the exact step is 2.5, and the tie gives 2, which lands 2 short. If that would push the
// lowest following value below the range, 3 is tried, which lands 2 too high. When neither fits,
// the nearest step stays.
int64_t ramp_slope(int64_t total, int64_t n, int64_t lowest, int64_t highest,
                   const CurveRange& range) {
  if (n <= 0) return 0;
  const double x = static_cast<double>(total) / static_cast<double>(n);
  const auto fl = static_cast<int64_t>(std::floor(x));
  const auto ce = static_cast<int64_t>(std::ceil(x));
  // The nearest whole step; a tie goes to the floor.
  int64_t o = (x - static_cast<double>(fl) <= 0.5) ? fl : ce;
  auto fits = [&](int64_t step) {
    const int64_t err = n * step - total;
    return lowest + err >= range.lowest() && highest + err <= range.highest();
  };
  if (!fits(o)) {
    const int64_t other = o == fl ? ce : fl;
    if (fits(other)) o = other;
  }
  // The step limit comes last and outranks the landing, so a steep total can end short of its
  // target.
  return range.clamp_step(o);
}

// A Set takes two bytes, with the top bit set in the first and the value's low 12 bits. A ramp
// takes three: a frame count, then the step, low byte first. Counts stop at 126, which keeps the
// top bit clear and the two kinds apart, so a ramp of 250 frames becomes pieces of 126 and 124. An
// empty ramp writes nothing.
std::pair<std::vector<uint8_t>, std::size_t> curve_bytes(const std::vector<CurveRow>& rows,
                                                         std::size_t loop_row) {
  std::vector<uint8_t> out;
  std::size_t loop_at = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i == loop_row) loop_at = out.size();
    if (const auto* s = std::get_if<CurveSet>(&rows[i])) {
      out.push_back(static_cast<uint8_t>(0x80 | ((s->value >> 8) & 0x0F)));
      out.push_back(static_cast<uint8_t>(s->value & 0xFF));
      continue;
    }
    const auto& r = std::get<CurveRamp>(rows[i]);
    const auto d = static_cast<uint16_t>(r.d);
    for (unsigned left = r.n; left > 0;) {
      const unsigned k = std::min(left, 126u);
      out.insert(out.end(), {static_cast<uint8_t>(k), static_cast<uint8_t>(d & 0xFF),
                             static_cast<uint8_t>(d >> 8)});
      left -= k;
    }
  }
  return {out, loop_at};
}

namespace {

// Must agree with curve_bytes, since the cursor and the row offsets are worked out from this size.
// The division rounds up: 126 frames take 3 bytes, 127 take 6, and 0 take none.
std::size_t row_byte_size(const CurveRow& r) {
  if (is_set(r)) return 2;
  return 3 * ((std::get<CurveRamp>(r).n + 125u) / 126u);
}

}  // namespace

std::vector<RowOffset> curve_row_offsets(const std::vector<CurveRow>& rows) {
  std::vector<RowOffset> out;
  uint32_t frame = 0;
  std::size_t offset = 0;
  for (const CurveRow& r : rows) {
    out.push_back({frame, static_cast<uint8_t>(offset), row_frames(r)});
    frame += row_frames(r);
    offset += row_byte_size(r);
  }
  return out;
}

// Turns the player's place, a byte offset b and the frames c left in the piece there, back into a
// frame of the curve. For a ramp of 250 frames at byte 0, b = 3 is the second piece, so o = 126
// and k = 124. Then c = 124 gives frame 126 and c = 1 gives frame 249. A countdown larger than the
// piece has no frame.
std::optional<uint32_t> curve_cursor_frame(const std::vector<CurveRow>& rows, std::size_t loop_row,
                                           std::size_t b, uint32_t c) {
  std::vector<std::size_t> offsets;
  std::vector<uint32_t> firsts;
  std::size_t total = 0;
  uint32_t frame = 0;
  for (const CurveRow& r : rows) {
    offsets.push_back(total);
    firsts.push_back(frame);
    total += row_byte_size(r);
    frame += row_frames(r);
  }
  std::size_t row = 0;
  uint32_t o = 0;
  if (b < total) {
    std::optional<std::size_t> found;
    // Searched from the end for the last row that starts at or before b. Empty ramps are passed
    // over, as they share their offset with the next row.
    for (std::size_t i = rows.size(); i-- > 0;)
      if (row_frames(rows[i]) > 0 && offsets[i] <= b) {
        found = i;
        break;
      }
    if (!found) return std::nullopt;
    row = *found;
    if (is_ramp(rows[row])) o = static_cast<uint32_t>((b - offsets[row]) / 3 * 126);
  } else {
    if (rows.empty()) return std::nullopt;
    // An offset at or past the end means the player is about to loop, so the cursor goes to the
    // loop row with o still 0.
    row = std::min(rows.size() - 1, loop_row);
  }
  if (is_set(rows[row])) return firsts[row];
  const uint32_t n = std::get<CurveRamp>(rows[row]).n;
  const uint32_t k = o >= n ? 0 : std::min(n - o, 126u);
  if (k == 0) return std::nullopt;
  if (c == 0) return firsts[row] + o;
  if (k >= c) return firsts[row] + o + k - c;
  return std::nullopt;
}

// Compares what is played, so different rows with the same sound count as identical. The window is
// the longer of the two curves plus two more laps, as drift shows only after the loop: 10 frames
// with a loop of 4 give 18. It is held between 1 and 4096 frames, and differences past it go
// unseen. The distance is the mean absolute difference as a share of the range's maximum.
std::pair<bool, float> curve_distance(const std::vector<CurveRow>& a_rows, std::size_t a_loop,
                                      const std::vector<CurveRow>& b_rows, std::size_t b_loop,
                                      const CurveRange& range) {
  auto length = [](const std::vector<CurveRow>& rows, std::size_t loop) {
    std::size_t all = 0, lap = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      all += row_frames(rows[i]);
      if (i >= loop) lap += row_frames(rows[i]);
    }
    return all + 2 * lap;
  };
  const std::size_t len =
      std::clamp<std::size_t>(std::max(length(a_rows, a_loop), length(b_rows, b_loop)), 1, 4096);
  const auto a = curve_play(a_rows, a_loop, range, len);
  const auto b = curve_play(b_rows, b_loop, range, len);
  double sum = 0;
  for (std::size_t i = 0; i < len; ++i) sum += std::abs(int64_t{a[i]} - int64_t{b[i]});
  const double scale = static_cast<double>(len) * std::max<double>(range.max, 1);
  return {a == b, static_cast<float>(sum / scale)};
}

// The run is half open, counts forward from pos only, and is empty when pos lies past the bytes.
std::pair<std::size_t, std::size_t> equal_run(const std::vector<uint8_t>& bytes, std::size_t pos) {
  if (pos >= bytes.size()) return {pos, pos};
  std::size_t end = pos;
  while (end < bytes.size() && bytes[end] == bytes[pos]) ++end;
  return {pos, end};
}

// The order must be strict: two equal neighbours, or fewer than two steps, give 2.
uint8_t step_direction(const std::vector<int8_t>& steps) {
  if (steps.size() < 2) return 2;
  bool up = true, down = true;
  for (std::size_t i = 1; i < steps.size(); ++i) {
    up &= steps[i] > steps[i - 1];
    down &= steps[i] < steps[i - 1];
  }
  return up ? 1 : down ? 0 : 2;
}

bool same_rows(const std::vector<CurveRow>& a, const std::vector<CurveRow>& b) { return a == b; }

// The lane fields are one byte wide, so the rows must number at most MAX_CURVE_ROWS before this is
// called. With no rows, end and repeat are both 0.
void normalize_curve(Lane& lane, std::size_t loop_row) {
  const std::size_t n = lane.rows.size();
  lane.start = 0;
  lane.end = static_cast<uint8_t>(n == 0 ? 0 : n - 1);
  lane.repeat = static_cast<uint8_t>(std::min<std::size_t>(lane.end, loop_row));
  lane.len = static_cast<uint8_t>(n);
}

// A trailing hold is a last ramp with step 0 that loops on itself. A curve made of that one row is
// not split, so the body keeps at least one row.
std::pair<std::vector<CurveRow>, std::optional<CurveRow>> split_trailing_hold(
    const std::vector<CurveRow>& rows, std::size_t loop_row) {
  if (rows.size() >= 2 && loop_row == rows.size() - 1 && is_ramp(rows.back()) &&
      std::get<CurveRamp>(rows.back()).d == 0)
    return {std::vector<CurveRow>(rows.begin(), rows.end() - 1), rows.back()};
  return {rows, std::nullopt};
}

// Runs after the rows have changed, so the old row count has to be saved beforehand. A list of any
// other length does not follow the rows and is left as it is.
void copy_row_bytes(Lane& lane, std::size_t old_rows, std::size_t at, std::size_t from,
                    std::size_t count) {
  for (std::vector<uint8_t>* list : {&lane.ctl, &lane.routes}) {
    if (list->size() != old_rows || list->empty()) continue;
    const uint8_t entry = (*list)[std::min(from, list->size() - 1)];
    list->insert(list->begin() + static_cast<std::ptrdiff_t>(std::min(at, list->size())), count,
                 entry);
  }
}

namespace {

// The row holding frame f: first frame <= f < first frame + frames.
std::optional<std::size_t> row_holding(const std::vector<CurveRow>& rows, const CurveTrace& trace,
                                       int64_t f) {
  for (std::size_t i = 0; i < rows.size() && i < row_count(trace); ++i) {
    const int64_t p = trace.row_starts[i];
    if (p <= f && f < p + row_frames(rows[i])) return i;
  }
  return std::nullopt;
}

// The shift drops low bits, so the stored value can lie below the one asked for. With a shift of
// 4, 0x1237 is stored as 0x123 and reads back as 0x1230.
CurveRow set_row(int64_t value, const CurveRange& range) {
  const auto raw = static_cast<uint16_t>(range.clamp(value));
  return CurveSet{static_cast<uint16_t>(raw >> range.shift)};
}

}  // namespace

// Puts a Set on frame f and keeps the frame total. Ramp{5, 10} split at its fifth frame becomes
// Ramp{5, 4}, a Set and Ramp{5, 5}, and the result is (i, i + 1, 2). On the first or last frame
// the empty side is left out, and a one-frame ramp is simply replaced, with 0 rows added. A Set
// already there is returned untouched.
std::optional<std::tuple<std::size_t, std::size_t, std::size_t>> curve_split_at(
    std::vector<CurveRow>& rows, const CurveTrace& trace, int64_t f, const CurveRange& range) {
  const auto at = row_holding(rows, trace, f);
  if (!at) return std::nullopt;
  const std::size_t i = *at;
  if (is_set(rows[i])) return std::tuple{i, i, std::size_t{0}};
  const auto r = std::get<CurveRamp>(rows[i]);
  const int64_t p = trace.row_starts[i];
  std::vector<CurveRow> put;
  if (f > p) put.push_back(CurveRamp{r.d, static_cast<uint8_t>(f - p)});
  const std::size_t jump = i + put.size();
  put.push_back(set_row(trace.values[static_cast<std::size_t>(f)], range));
  if (p + r.n - f - 1 > 0) put.push_back(CurveRamp{r.d, static_cast<uint8_t>(p + r.n - f - 1)});
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
  rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(i), put.begin(), put.end());
  return std::tuple{i, jump, put.size() - 1};
}

// Both halves keep the step, so the curve plays as before. Ramp{5, 10} from frame 0 cut at 4 gives
// 4 and 6 frames, with the new dot on frame 3. A cut on the ramp's first frame is refused, as one
// half would be empty.
std::optional<std::size_t> split_ramp_at(std::vector<CurveRow>& rows, const CurveTrace& trace,
                                         int64_t f) {
  for (std::size_t i = 0; i < rows.size() && i < row_count(trace); ++i) {
    if (!is_ramp(rows[i])) continue;
    const auto r = std::get<CurveRamp>(rows[i]);
    const int64_t p = trace.row_starts[i];
    if (!(p < f && f < p + r.n)) continue;
    rows[i] = CurveRamp{r.d, static_cast<uint8_t>(f - p)};
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                CurveRamp{r.d, static_cast<uint8_t>(p + r.n - f)});
    return i + 1;
  }
  return std::nullopt;
}

// Turns a Set into a ramp without changing the number of frames. A jump within the step limit
// becomes one frame that lands on the same value. A higher one borrows the first frame of the ramp
// behind it: with a limit of 1000, a jump from 0 to 1500 before Ramp{100, 5} becomes Ramp{800, 2}
// and Ramp{100, 4}, so 1600 is still met one frame later. Row 0 is refused, and a refusal leaves
// the rows alone.
bool jump_to_ramp(std::vector<CurveRow>& rows, const CurveTrace& trace, std::size_t i,
                  const CurveRange& range) {
  if (i < 1 || i >= rows.size() || i >= row_count(trace) || !is_set(rows[i])) return false;
  const int64_t f = trace.row_start_values[i];
  const int64_t h = set_value(std::get<CurveSet>(rows[i]), range);
  const int64_t diff = h - f;
  const int64_t limit = range.step_limit();
  if (std::abs(diff) <= limit) {
    rows[i] = CurveRamp{static_cast<int16_t>(diff), 1};
    return true;
  }
  if (i + 1 >= rows.size() || !is_ramp(rows[i + 1]) || std::get<CurveRamp>(rows[i + 1]).n < 2)
    return false;
  auto next = std::get<CurveRamp>(rows[i + 1]);
  const int64_t m = diff + next.d;
  if (std::abs(m) > 2 * limit) return false;
  const auto [lo, hi] = curve_span_extremes(rows, trace, i, f + m, range);
  rows[i] = CurveRamp{static_cast<int16_t>(ramp_slope(m, 2, lo, hi, range)), 2};
  next.n = static_cast<uint8_t>(next.n - 1);
  rows[i + 1] = next;
  return true;
}

// A Set pins one value for every lap, so it is harmless only where the second lap already meets
// the first. A loop of Ramp{5, 4} from 0 has 10 on frame 1 and 30 a lap later, so a Set there
// would stop the drift. Frames ahead of the loop row play once and pass.
bool curve_jump_keeps_laps(const std::vector<CurveRow>& rows, const CurveTrace& trace, int64_t f,
                           std::size_t loop_row, const CurveRange& range) {
  const std::size_t r = std::min(rows.empty() ? 0 : rows.size() - 1, loop_row);
  if (r >= row_count(trace)) return true;
  const int64_t q = trace.row_starts[r];
  if (f < q) return true;
  const CurveTrace lap = curve_from_row(rows, loop_row, range, trace);
  const auto idx = static_cast<std::size_t>(f - q);
  const bool in_first = static_cast<std::size_t>(f) < trace.values.size();
  if (idx < lap.values.size())
    return in_first && lap.values[idx] == trace.values[static_cast<std::size_t>(f)];
  return !in_first;
}

// The reverse case: a Set hides what the lap before left behind, and a ramp lets it through. The
// change is tried on a copy, and the value entering row i must be the same in both laps.
bool curve_ramp_keeps_laps(const std::vector<CurveRow>& rows, const CurveTrace& trace,
                           std::size_t i, std::size_t loop_row, const CurveRange& range,
                           int64_t start) {
  std::vector<CurveRow> copy = rows;
  if (!jump_to_ramp(copy, trace, i, range)) return false;
  const std::size_t r = std::min(rows.size() - 1, loop_row);
  if (i >= r) {
    const CurveTrace first = curve_trace(copy, range, start);
    const std::vector<CurveRow> lap(copy.begin() + static_cast<std::ptrdiff_t>(r), copy.end());
    const CurveTrace second = curve_trace(lap, range, first.values.back());
    if (i - r >= second.row_start_values.size() || i >= first.row_start_values.size()) return false;
    return second.row_start_values[i - r] == first.row_start_values[i];
  }
  // Row i plays ahead of the loop here, but jump_to_ramp may have shortened row i + 1, which can
  // be the loop row itself.
  return std::equal(copy.begin() + static_cast<std::ptrdiff_t>(r), copy.end(),
                    rows.begin() + static_cast<std::ptrdiff_t>(r), rows.end());
}

// Takes the lowest free number, so a gap is filled: with Pulse 1 and Pulse 3 in the pool, the next
// is Pulse 2.
std::string new_curve_name(const std::vector<Lane>& pool, uint8_t kind) {
  const char* base = kind == 2 ? "Pulse" : kind == 3 ? "Cutoff" : kind == 4 ? "Vibrato" : "Curve";
  for (unsigned n = 1;; ++n) {
    std::string name = std::string(base) + " " + std::to_string(n);
    if (std::none_of(pool.begin(), pool.end(), [&](const Lane& l) { return l.name == name; }))
      return name;
  }
}

// Lengths are differences of rounded-down shares, so they add up to v and differ by one at most:
// 251 in 2 pieces gives 125 and 126. The caller must ask for enough pieces that a length fits one
// byte.
std::vector<CurveRow> even_ramp_pieces(uint32_t v, uint32_t p, int16_t step) {
  std::vector<CurveRow> out;
  for (uint64_t k = 0; k < p; ++k) {
    const uint64_t len = (k + 1) * v / p - k * v / p;
    out.push_back(CurveRamp{step, static_cast<uint8_t>(len)});
  }
  return out;
}

}  // namespace song
