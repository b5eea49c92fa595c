// The curve editor's song operations: finding a slot's curve, single-row edits, the Absolute
// move of dots and the removal of dots. Every edit ends with the lane in its normal form.
#include "sidcore/tables/curve.h"
#include "sidcore/song/song_curve.h"

#include <algorithm>
#include <cmath>

namespace {

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3, unlike ramp_slope, where a tie goes
// to the floor.
int64_t round_away(double x) { return static_cast<int64_t>(std::round(x)); }

}  // namespace

// A setting of 1 or 2 decides by itself. With 0 the song's origin decides, and other settings mean
// no seed.
bool Song::cutoff_seeded() const {
  const uint8_t c = params.cutoff_seed;
  return c == 1 || c == 2 || (c == 0 && (params.origin == 1 || params.origin == 5));
}

int64_t Song::curve_start_value(std::size_t i, uint8_t slot) const {
  if (i >= MAX_INSTRUMENTS) return 0;
  // The player starts every pulse program of the instrument from its PW Start, so a pulse curve
  // that begins with a ramp goes on from there.
  if (slot == 2) return instr_pw12[i][3] & 0xFFF;
  if (slot != 3 || !cutoff_seeded()) return 0;
  // The start byte is the high byte of the curve's 16-bit value, so 0x40 starts the curve at
  // 0x4000.
  return int64_t{instruments[i][13]} * 256;
}

// The common entry of the edits below, and more than a lookup: it clears the low flag bit of the
// slot's generator, and for slot 4 two vibrato bytes as well. This comes with the lookup itself,
// ahead of the checks an edit makes later. The trace returned is a snapshot of the rows before the
// edit and does not follow changes to them.
std::optional<Song::InstrCurve> Song::instr_curve(std::size_t i, uint8_t slot) {
  if (i >= MAX_INSTRUMENTS || slot < 2 || slot > 4) return std::nullopt;
  const uint16_t x = instr_lanes[i][slot];
  if (x >= lanes.size() || lanes[x].rows.empty()) return std::nullopt;
  if (slot == 2) instr_sweepgen[i][0] &= static_cast<uint8_t>(~1u);
  if (slot == 3) instr_sweepgen[i][4] &= static_cast<uint8_t>(~1u);
  if (slot == 4) {
    instr_vibgen[i][4] &= static_cast<uint8_t>(~1u);
    instr_vibrato[i][0] = instr_vibrato[i][1] = 0;
  }
  InstrCurve c;
  c.lane = x;
  c.range = CurveRange::for_slot(slot);
  c.trace = song::curve_trace(lanes[x].rows, c.range, curve_start_value(i, slot));
  return c;
}

// Gives the cutoff of a note's first frame on an 11-bit scale. A start byte is multiplied by 8 and
// a 12-bit Set value is halved, so byte 0x80 and Set 0x800 both give 0x400. A curve that opens
// with a ramp falls back to the start byte, without the ramp's first step.
uint16_t Song::note_start_cutoff(std::size_t i) const {
  if (i >= MAX_INSTRUMENTS) return 0;
  const uint16_t start8 = static_cast<uint16_t>(instruments[i][13] * 8);
  const uint8_t c = params.cutoff_seed;
  if (c == 1 || (c == 0 && params.origin == 1)) return start8;
  const uint16_t x = instr_lanes[i][3];
  if (x >= lanes.size()) return start8;
  const Lane& l = lanes[x];
  if (!l.rows.empty()) {
    if (const auto* s = std::get_if<CurveSet>(&l.rows.front())) return static_cast<uint16_t>((s->value >> 1) & 0x7FF);
    return start8;
  }
  // A lane without rows still has its byte form, so its first frame is played out from that.
  auto frames = pack3::curve::lane_frames({l.data, l.ctl, l.start, l.end, l.repeat, l.speed});
  if (!frames || frames->values.empty()) return start8;
  return static_cast<uint16_t>(frames->values.front() * 8);
}

namespace {

// The hold put back after an edit of the other rows, with its per-row entries.
struct HeldRows {
  std::vector<CurveRow> rows;
  std::optional<CurveRow> hold;
};

}  // namespace

bool Song::curve_set_loop(std::size_t i, uint8_t slot, std::size_t r) {
  auto c = instr_curve(i, slot);
  if (!c) return false;
  song::normalize_curve(lanes[c->lane], r);
  return true;
}

// Cuts the curve after row k and ends it with a one-frame ramp of step 0 that loops on itself, so
// the value reached is held. The hold takes over row k's entry in the per-row lists, whose length
// is compared with the row count from before the cut.
bool Song::curve_hold_from(std::size_t i, uint8_t slot, std::size_t k) {
  auto c = instr_curve(i, slot);
  if (!c) return false;
  Lane& l = lanes[c->lane];
  const std::size_t n = l.rows.size();
  if (k >= n) return false;
  l.rows.resize(k + 1);
  l.rows.push_back(CurveRamp{0, 1});
  for (std::vector<uint8_t>* list : {&l.ctl, &l.routes}) {
    if (list->size() != n) continue;
    list->resize(k + 1);
    list->push_back((*list)[k]);
  }
  song::normalize_curve(l, l.rows.size() - 1);
  return true;
}

// What is written depends on the dot: the instrument's start byte, the Set under the dot, or the
// step of the ramp that leads to it. Rows after the dot keep their steps, so their values shift
// along up to the next Set.
bool Song::curve_set_value(std::size_t i, uint8_t slot, std::size_t dot, bool jump, int64_t v) {
  auto c = instr_curve(i, slot);
  if (!c) return false;
  Lane& l = lanes[c->lane];
  auto& rows = l.rows;
  // The first frame of a seeded cutoff ramp is start plus step, so the step is taken off before
  // the start byte is found. For v = 16640 and a step of 100, 16540 / 256 rounds to 65, and the
  // frame then plays 16740. The rows stay as they are, so the lane needs no normal form here.
  if (slot == 3 && dot == 0 && cutoff_seeded() && song::is_ramp(rows.front())) {
    const int64_t d0 = std::get<CurveRamp>(rows.front()).d;
    instruments[i][13] = static_cast<uint8_t>(std::clamp<int64_t>(round_away((v - d0) / 256.0), 0, 255));
    return true;
  }
  if (jump && dot < rows.size() && song::is_set(rows[dot])) {
    rows[dot] = CurveSet{static_cast<uint16_t>(static_cast<uint16_t>(c->range.clamp(v)) >> c->range.shift)};
  } else if (dot >= 1 && dot - 1 < rows.size() && song::is_ramp(rows[dot - 1]) &&
             std::get<CurveRamp>(rows[dot - 1]).n > 0) {
    auto& r = std::get<CurveRamp>(rows[dot - 1]);
    // The step is a whole number, so the landing can miss v: from 0 to 100 over 8 frames the step
    // is 13 and the ramp lands on 104.
    const double want = static_cast<double>(static_cast<float>(v - c->trace.row_start_values[dot - 1]) /
                                            static_cast<float>(r.n));
    r.d = static_cast<int16_t>(c->range.clamp_step(round_away(want)));
  } else {
    return false;
  }
  song::normalize_curve(l, l.repeat);
  return true;
}

// Moves a dot in time by changing the length of the ramp before it, so the rows after it move by
// the same amount. A ramp of 10 frames from frame 0 has its dot on frame 9, and moving that to 14
// gives 14 + 10 - 9 = 15 frames. The length stays between 1 and 250.
bool Song::curve_row_set(std::size_t i, uint8_t slot, std::size_t dot, int64_t frame) {
  auto c = instr_curve(i, slot);
  if (!c) return false;
  Lane& l = lanes[c->lane];
  if (dot < 1 || dot - 1 >= l.rows.size() || !song::is_ramp(l.rows[dot - 1])) return false;
  auto& r = std::get<CurveRamp>(l.rows[dot - 1]);
  const int64_t p = song::curve_row_point(c->trace, dot, true).first;
  r.n = static_cast<uint8_t>(std::clamp<int64_t>(frame + r.n - p, 1, 250));
  song::normalize_curve(l, l.repeat);
  return true;
}

// The new row takes one frame whatever the old one took, so turning a longer ramp into a jump
// pulls the later rows forward. A row already of the wanted kind is left alone and still counts as
// success.
bool Song::curve_set_row_kind(std::size_t i, uint8_t slot, std::size_t row, bool to_jump) {
  auto c = instr_curve(i, slot);
  if (!c) return false;
  Lane& l = lanes[c->lane];
  if (row >= l.rows.size()) return false;
  if (to_jump && song::is_ramp(l.rows[row])) {
    const auto& r = std::get<CurveRamp>(l.rows[row]);
    // One wrap of the whole change lands where a wrap on each frame would, since both work by the
    // same modulus.
    const int64_t land = c->range.wrap(c->trace.row_start_values[row] + int64_t{r.n} * r.d).first;
    l.rows[row] = CurveSet{static_cast<uint16_t>(static_cast<uint16_t>(land) >> c->range.shift)};
  } else if (!to_jump && song::is_set(l.rows[row])) {
    // A Set's value is not kept: the row becomes a one-frame hold of whatever came before it.
    l.rows[row] = CurveRamp{0, 1};
  }
  song::normalize_curve(l, l.repeat);
  return true;
}

// Makes the curve open with a Set of its own first value, so it no longer depends on the
// instrument's start value. The split works on a copy, and the lane is untouched if the rows would
// grow too many.
bool Song::curve_rewrite(std::size_t i, uint8_t slot) {
  auto c = instr_curve(i, slot);
  if (!c) return false;
  Lane& l = lanes[c->lane];
  if (!song::is_ramp(l.rows.front())) return false;
  std::vector<CurveRow> rows = l.rows;
  auto split = song::curve_split_at(rows, c->trace, 0, c->range);
  if (!split || rows.size() > song::MAX_CURVE_ROWS) return false;
  const std::size_t added = std::get<2>(*split);
  const std::size_t old = l.rows.size();
  std::size_t loop = l.repeat;
  l.rows = std::move(rows);
  song::copy_row_bytes(l, old, 0, 0, added);
  // A loop to row 0 stays on the new Set, so later laps begin from the pinned value. A later loop
  // row moves with the rows added.
  if (loop > 0) loop += added;
  song::normalize_curve(l, loop);
  return true;
}

bool Song::curve_add_dot(std::size_t i, uint8_t slot, int64_t f) {
  auto c = instr_curve(i, slot);
  if (!c) return false;
  Lane& l = lanes[c->lane];
  if (l.rows.size() >= song::MAX_CURVE_ROWS) return false;
  std::vector<CurveRow> rows = l.rows;
  auto at = song::split_ramp_at(rows, c->trace, f);
  if (!at) return false;
  const std::size_t old = l.rows.size();
  std::size_t loop = l.repeat;
  l.rows = std::move(rows);
  song::copy_row_bytes(l, old, *at, *at - 1, 1);
  // A loop on the split row stays with its first half. If row 2 is split, the new row is 3, so a
  // loop row of 3 becomes 4 and one of 2 remains.
  if (loop >= *at) ++loop;
  song::normalize_curve(l, loop);
  return true;
}

// Finds or makes a Set row at f in one of three ways: after a Set already there, past the end of
// the curve, or inside a row. Without with_value the Set takes the value already played, and the
// edit is refused if later laps would sound different. With it, v is written into that row at the
// end.
bool Song::curve_add_jump(std::size_t i, uint8_t slot, int64_t f, bool with_value, int64_t v,
                          bool absolute) {
  auto c = instr_curve(i, slot);
  if (!c) return false;
  Lane& l = lanes[c->lane];
  const CurveTrace& T = c->trace;
  const CurveRange& range = c->range;
  const std::size_t old = l.rows.size();
  std::size_t loop = l.repeat;
  std::vector<CurveRow> rows = l.rows;
  std::size_t jump_row = 0;
  const auto fi = static_cast<std::size_t>(std::max<int64_t>(f, 0));
  if (with_value && f >= 0 && fi < T.values.size() && T.kinds[fi] == 1) {
    // The jump's own frame: the row starting there is copied right after itself.
    const auto it = std::find(T.row_starts.begin(), T.row_starts.end(), fi);
    // The first row listed with this start frame may be an empty ramp, so the search goes on to
    // the Set that owns the frame.
    std::size_t r = static_cast<std::size_t>(it - T.row_starts.begin());
    while (r < rows.size() && !song::is_set(rows[r])) ++r;
    if (r >= rows.size() || rows.size() + 1 > song::MAX_CURVE_ROWS) return false;
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(r) + 1, rows[r]);
    l.rows = std::move(rows);
    song::copy_row_bytes(l, old, r + 1, r, 1);
    if (r < loop) ++loop;
    jump_row = r + 1;
  } else if (with_value && f >= 0 && fi >= T.values.size()) {
    // A trailing hold has to remain the last row, so the new rows go in ahead of it. e is the
    // frame they begin on, and the value is taken from the frame before, which is why e = 0 is
    // refused.
    const bool held = song::split_trailing_hold(rows, loop).second.has_value();
    const std::size_t k = held ? rows.size() - 1 : rows.size();
    const int64_t e = k == rows.size() ? static_cast<int64_t>(T.values.size()) : T.row_starts[k];
    if (e == 0) return false;
    std::vector<CurveRow> put;
    // Flat ramps bridge the gap so that the Set falls on frame f. A gap of 600 frames is filled
    // with 250, 250 and 100.
    for (int64_t rest = f - e; rest > 0; rest -= 250) put.push_back(CurveRamp{0, static_cast<uint8_t>(std::min<int64_t>(rest, 250))});
    put.push_back(CurveSet{static_cast<uint16_t>(static_cast<uint16_t>(T.values[static_cast<std::size_t>(e - 1)]) >> range.shift)});
    if (rows.size() + put.size() > song::MAX_CURVE_ROWS) return false;
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(k), put.begin(), put.end());
    l.rows = std::move(rows);
    song::copy_row_bytes(l, old, k, k == 0 ? 0 : k - 1, put.size());
    // With a hold the loop row is k itself, and it has to move along so that the loop still points
    // at the hold.
    if (loop >= k) loop += put.size();
    jump_row = k + put.size() - 1;
  } else {
    if (!with_value && !song::curve_jump_keeps_laps(rows, T, f, loop, range)) return false;
    auto split = song::curve_split_at(rows, T, f, range);
    if (!split || rows.size() > song::MAX_CURVE_ROWS) return false;
    const auto [row, jr, added] = *split;
    l.rows = std::move(rows);
    song::copy_row_bytes(l, old, row, row, added);
    if (row < loop) loop += added;
    jump_row = jr;
    if (!with_value) {
      song::normalize_curve(l, loop);
      return true;
    }
  }
  auto& rs = l.rows;
  const auto new_set = CurveSet{static_cast<uint16_t>(static_cast<uint16_t>(range.clamp(v)) >> range.shift)};
  // An absolute edit keeps what follows in place by giving the next ramp a new step. If the value
  // goes from 100 to 140 ahead of Ramp{10, 8}, the ramp must still land on 180, so its step
  // becomes (80 + 100 - 140) / 8 = 5. The trace is taken before the Set is replaced, since the
  // span check needs the old values.
  if (absolute) {
    const int64_t old_value = range.read(static_cast<uint16_t>(std::get<CurveSet>(rs[jump_row]).value << range.shift));
    const CurveTrace before = song::curve_trace(rs, range, curve_start_value(i, slot));
    rs[jump_row] = new_set;
    // Read back from the stored Set, because the shift may have dropped bits of v and the ramp
    // starts from what is stored.
    const int64_t new_value = range.read(static_cast<uint16_t>(new_set.value << range.shift));
    std::size_t q = jump_row + 1;
    while (q < rs.size() && song::is_empty_ramp(rs[q])) ++q;
    if (q < rs.size() && song::is_ramp(rs[q]) && !(song::split_trailing_hold(rs, loop).second && q == rs.size() - 1)) {
      auto& r = std::get<CurveRamp>(rs[q]);
      const int64_t land = before.row_start_values[q] + int64_t{r.n} * r.d;
      const auto [lo, hi] = song::curve_span_extremes(rs, before, q, land, range);
      r.d = static_cast<int16_t>(song::ramp_slope(int64_t{r.n} * r.d + old_value - new_value, r.n, lo, hi, range));
    }
  } else {
    rs[jump_row] = new_set;
  }
  song::normalize_curve(l, loop);
  return true;
}

// The laps are checked on a copy first, as jump_to_ramp looks at the first pass alone and changes
// the rows at once.
bool Song::curve_make_ramp(std::size_t i, uint8_t slot, std::size_t row) {
  auto c = instr_curve(i, slot);
  if (!c) return false;
  Lane& l = lanes[c->lane];
  if (!song::curve_ramp_keeps_laps(l.rows, c->trace, row, l.repeat, c->range,
                                   curve_start_value(i, slot)))
    return false;
  if (!song::jump_to_ramp(l.rows, c->trace, row, c->range)) return false;
  song::normalize_curve(l, l.repeat);
  return true;
}

// ---- Removing dots ---------------------------------------------------------------------------

namespace song {

// Works in two passes: the first marks which rows to join or drop, the second writes the new rows.
// Two ramps around a removed dot are joined. A removed Set is dropped, or in absolute mode joined
// with the ramp behind it so that the ramp's landing is aimed at again. The first dot and the end
// of the curve cannot be removed, nor can the dot between a Set and a ramp.
std::optional<RemovedDots> remove_dots(const std::vector<CurveRow>& rows, const CurveTrace& trace,
                                       const std::vector<std::size_t>& dots,
                                       const CurveRange& range, bool absolute) {
  const std::size_t n = rows.size();
  std::vector<uint8_t> removed_dot(n + 1), removed_jump(n + 1), touched(n + 1);
  for (std::size_t v : dots) {
    if (v == 0 || v >= n) continue;
    bool marked = false;
    if (is_set(rows[v])) {
      if (absolute && v + 1 < n && is_ramp(rows[v + 1]) && row_frames(rows[v + 1]) > 0) {
        removed_dot[v + 1] = 1;
      } else {
        removed_jump[v] = 1;
      }
      marked = true;
    } else if (is_ramp(rows[v - 1])) {
      removed_dot[v] = 1;
      marked = true;
    }
    if (marked) touched[v] = 1;
  }
  RemovedDots out;
  out.dot_map.assign(n + 1, 0);
  std::size_t l = 0;
  while (l < n) {
    if (removed_jump[l]) {
      // A dropped Set has no row of its own any more, so its dot maps to the next row written.
      out.dot_map[l] = out.rows.size();
      ++l;
      continue;
    }
    std::size_t e = l;
    while (e + 1 < n && removed_dot[e + 1] && !removed_jump[e + 1]) ++e;
    uint64_t v = 0;
    for (std::size_t k = l; k <= e; ++k) v += row_frames(rows[k]);
    // The run is replaced by one slope from the value entering it to the landing of its last ramp.
    // Ramp{10, 4} and Ramp{0, 4} from 0 go from 0 to 40 over 8 frames, which gives Ramp{5, 8}. A
    // run without frames has no slope and is copied as it stands.
    if (e > l && is_ramp(rows[e]) && v > 0) {
      const int64_t a = trace.row_start_values[l];
      const auto& last = std::get<CurveRamp>(rows[e]);
      const int64_t b = trace.row_start_values[e] + int64_t{last.n} * last.d;
      const auto [lo, hi] = curve_span_extremes(rows, trace, e, b, range);
      const int64_t s = ramp_slope(b - a, static_cast<int64_t>(v), lo, hi, range);
      // Rounded up so that no piece is longer than 250 frames: 600 frames give 3 pieces of 200 and
      // count as 2 joins.
      const auto p = static_cast<uint32_t>(std::max<uint64_t>(1, (v + 249) / 250));
      const auto pieces = even_ramp_pieces(static_cast<uint32_t>(v), p, static_cast<int16_t>(s));
      out.joins += p - 1;
      std::size_t src = l;
      // The pieces inherit the per-row entries of one old row, by preference the first in the run
      // whose dot was not picked for removal.
      bool found = false;
      for (std::size_t k = l; k < e; ++k)
        if (!touched[k]) { src = k; found = true; break; }
      if (!found) src = touched[e] ? l : e;
      const std::size_t first_piece = out.rows.size();
      for (const CurveRow& piece : pieces) {
        out.rows.push_back(piece);
        out.source.push_back(src);
      }
      // A removed dot goes to the row after the pieces, or to the first when the run ends the curve.
      const std::size_t after = e + 1 == n ? first_piece : out.rows.size();
      for (std::size_t k = l; k <= e; ++k)
        out.dot_map[k] = (touched[k] && removed_dot[k]) ? after : first_piece;
    } else {
      for (std::size_t k = l; k <= e; ++k) {
        out.dot_map[k] = out.rows.size();
        out.rows.push_back(rows[k]);
        out.source.push_back(k);
      }
    }
    l = e + 1;
  }
  out.dot_map[n] = out.rows.size();
  // An edit that changes nothing is reported as a failure, so the caller leaves the lane alone.
  if (same_rows(out.rows, rows) || out.rows.size() >= 256) return std::nullopt;
  return out;
}

bool remove_dots_in_place(std::vector<CurveRow>& rows, const CurveTrace& trace, std::size_t dot,
                          const CurveRange& range, bool absolute) {
  auto r = remove_dots(rows, trace, {dot}, range, absolute);
  if (!r) return false;
  rows = std::move(r->rows);
  return true;
}

}  // namespace song

// The trailing hold is set aside first, so its dot cannot be removed and no join takes it in. It
// was the last row, so body indices still match the trace. The number returned counts the extra
// pieces that long joins were cut into.
std::pair<bool, unsigned> Song::curve_remove_dots(std::size_t i, uint8_t slot,
                                                  const std::vector<std::size_t>& dots,
                                                  bool absolute) {
  auto c = instr_curve(i, slot);
  if (!c) return {false, 0};
  Lane& l = lanes[c->lane];
  const std::size_t old_n = l.rows.size();
  auto [body, hold] = song::split_trailing_hold(l.rows, l.repeat);
  auto r = song::remove_dots(body, c->trace, dots, c->range, absolute);
  if (!r || r->rows.size() + (hold ? 1 : 0) > song::MAX_CURVE_ROWS) return {false, 0};
  // Done before the lane's rows are replaced. The source list says which old entry belongs to
  // which new row, and the hold's entry is the old list's last.
  for (std::vector<uint8_t>* list : {&l.ctl, &l.routes}) {
    if (list->size() != old_n) continue;
    std::vector<uint8_t> rebuilt;
    for (std::size_t src : r->source) rebuilt.push_back((*list)[src]);
    if (hold) rebuilt.push_back(list->back());
    *list = std::move(rebuilt);
  }
  const std::size_t body_n = body.size();
  // With a hold the loop row is the hold itself, which comes right after the new body. Otherwise
  // the old loop row is looked up in the dot map, so a loop onto a removed row moves to what took
  // its place.
  std::size_t loop = hold ? r->rows.size() : r->dot_map[std::min<std::size_t>(l.repeat, body_n)];
  l.rows = r->rows;
  if (hold) l.rows.push_back(*hold);
  song::normalize_curve(l, loop);
  return {true, r->joins};
}
