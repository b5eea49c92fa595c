// Moving curve dots: the Absolute move of one dot, exact landing, and dragging picked dots.
#include "sidcore/song/song_curve.h"

#include <algorithm>
#include <cmath>

namespace {

// std::round takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int64_t round_away(double x) { return static_cast<int64_t>(std::round(x)); }

// The row holds its value without the low bits that the range drops. Shifting it back up gives a
// number on the same scale as the traced values, so the two can be subtracted.
int64_t set_value(const CurveRow& r, const CurveRange& range) {
  return range.read(static_cast<uint16_t>(uint32_t{std::get<CurveSet>(r).value} << range.shift));
}

// The clamp comes first so that the cast to 16 bits cannot wrap a value outside the range. The
// shift then drops low bits, so reading the row back can give less than v: with a shift of 4, 1000
// is stored as 62 and reads back as 992.
CurveRow make_set(int64_t v, const CurveRange& range) {
  return CurveSet{static_cast<uint16_t>(static_cast<uint16_t>(range.clamp(v)) >> range.shift)};
}

// The first row from `from` on that is not a 0-frame ramp.
std::size_t first_real_row(const std::vector<CurveRow>& rows, std::size_t from) {
  while (from < rows.size() && song::is_empty_ramp(rows[from])) ++from;
  // Equals rows.size() when nothing but 0-frame ramps is left, so callers have to check the index
  // before they use it.
  return from;
}

// Re-slopes ramp q of `out` so that it still lands where it did, after `shift` more change.
void keep_landing(std::vector<CurveRow>& out, const CurveTrace& trace, std::size_t q, int64_t extra,
                  const CurveRange& range) {
  // A set row plays its own value whatever came before it, so there is no landing to protect.
  if (q >= out.size() || !song::is_ramp(out[q])) return;
  auto& r = std::get<CurveRamp>(out[q]);
  if (r.n == 0) return;
  // This is the old landing value. It holds only while the trace and the slope in out[q] both date
  // from before the edit.
  const int64_t land = trace.row_start_values[q] + int64_t{r.n} * r.d;
  const auto [lo, hi] = song::curve_span_extremes(out, trace, q, land, range);
  // `extra` is how far the start of the ramp has dropped, so the ramp has to climb that much more.
  // If a 10-frame ramp of slope 10 now starts 50 lower, it needs (100 + 50) / 10 = 15 to end where
  // it did. The landing can still be off by what rounding to a whole slope loses.
  r.d = static_cast<int16_t>(song::ramp_slope(int64_t{r.n} * r.d + extra, r.n, lo, hi, range));
}

// Moves the start of row r towards frame F by trading frames between the ramp before it and the
// next real ramp, so that later rows keep their frames. If no ramp follows, only the ramp before
// changes and the curve gets longer or shorter. The trace has to match `out` as it is on entry.
void move_in_time(std::vector<CurveRow>& out, const CurveTrace& trace, std::size_t r, bool own,
                  bool end_dot, int64_t F, const CurveRange& range) {
  if (r == 0 || r > out.size() || !song::is_ramp(out[r - 1])) return;
  const auto prev = std::get<CurveRamp>(out[r - 1]);
  const int64_t m = prev.n, d = prev.d;
  if (m == 0) return;
  // A jump's dot sits on the first frame of its own row, a plain dot on the last frame of the ramp
  // before it. The end dot has no row start to read, so it takes the last traced frame.
  const int64_t p = end_dot ? static_cast<int64_t>(trace.values.size()) - 1
                            : int64_t{trace.row_starts[r]} - (own ? 0 : 1);
  const bool row_is_set = r < out.size() && song::is_set(out[r]);
  // When row r is a jump it moves along unchanged, and the ramp behind it pays for the frames.
  const std::size_t q = first_real_row(out, row_is_set ? r + 1 : r);
  const bool q_ramp = q < out.size() && song::is_ramp(out[q]) && std::get<CurveRamp>(out[q]).n > 0;
  // Both ramps must end up with 1 to 250 frames. For ramps of 10 and 30 frames the limits are -9
  // and 29: going further would leave one of them without a frame.
  int64_t lo = 1 - m, hi = 250 - m;
  if (q_ramp) {
    const int64_t n = std::get<CurveRamp>(out[q]).n;
    lo = std::max(lo, n - 250);
    hi = std::min(hi, n - 1);
  }
  if (lo > hi) return;
  const int64_t delta = std::clamp(F - p, lo, hi);
  const int64_t e = trace.row_start_values[r - 1] + m * d;
  // The same climb is spread over the new length, so the dot keeps its value as nearly as a whole
  // slope allows.
  const int64_t s = song::ramp_slope(m * d, m + delta, e, e, range);
  out[r - 1] = CurveRamp{static_cast<int16_t>(s), static_cast<uint8_t>(m + delta)};
  if (!q_ramp) return;
  const auto qr = std::get<CurveRamp>(out[q]);
  const int64_t n = qr.n;
  // This is the climb lost to rounding, which the next ramp makes up so that it lands as before. A
  // climb of 100 over 39 frames with slope 3 gives 117, so eps is -17. After a jump nothing
  // carries over, because the jump sets the value afresh.
  const int64_t eps = row_is_set ? 0 : m * d - (m + delta) * s;
  const int64_t land = trace.row_start_values[q] + n * qr.d;
  const auto [qlo, qhi] = song::curve_span_extremes(out, trace, q, land, range);
  out[q] = CurveRamp{static_cast<int16_t>(song::ramp_slope(n * qr.d + eps, n - delta, qlo, qhi, range)),
                     static_cast<uint8_t>(n - delta)};
}

}  // namespace

namespace song {

// Returns a copy of the rows with dot k moved; dot k is the start of row k, and dot n is the end
// of the curve. The value is changed first and the time second, and the time step works on the
// already changed rows. A move that cannot be made gives the rows back unchanged.
std::vector<CurveRow> move_dot_rows(const std::vector<CurveRow>& rows, int64_t start, std::size_t k,
                                    bool jump, bool in_time, int64_t F, bool in_value, int64_t V,
                                    const CurveRange& range) {
  std::vector<CurveRow> out = rows;
  const std::size_t n = rows.size();
  if (n == 0 || k > n) return out;
  // The dot belongs to a jump if row k is a set, or if row k - 1 is a set and no other set starts
  // here. Both dots around a set can therefore move it.
  const bool own = jump && ((k < n && is_set(rows[k])) ||
                            ((k == n || is_ramp(rows[k])) && k >= 1 && is_set(rows[k - 1])));
  // Dot 0 has no ramp before it, so all it can do is change the value of a jump in row 0. This
  // check also keeps k - 1 below from running under zero.
  if (k == 0 && !(own && in_value)) return out;
  const std::size_t j = (k < n && is_set(rows[k])) ? k : k - 1;
  CurveTrace trace = curve_trace(rows, range, start);
  if (in_value) {
    if (own) {
      const int64_t old_jump = set_value(rows[j], range);
      out[j] = make_set(V, range);
      // The difference is taken from the value the row really stores, not from V, so the next ramp
      // also makes up for the low bits that were dropped.
      keep_landing(out, trace, first_real_row(out, j + 1), old_jump - set_value(out[j], range), range);
    } else if (k >= 1 && is_ramp(rows[k - 1]) && std::get<CurveRamp>(rows[k - 1]).n > 0) {
      auto& prev = std::get<CurveRamp>(out[k - 1]);
      const int64_t m = prev.n, old_d = prev.d;
      // V is passed as both extremes, so rounding is judged by the dot's own value.
      const int64_t s = ramp_slope(V - trace.row_start_values[k - 1], m, V, V, range);
      prev.d = static_cast<int16_t>(s);
      // A set in row k needs no correction, since it ignores the value the ramp before it reaches.
      if (k < n && !is_set(rows[k])) keep_landing(out, trace, first_real_row(out, k), (old_d - s) * m, range);
    }
  }
  if (in_time && k != 0) {
    // The value step has changed slopes, so the old trace no longer gives the right row starts.
    trace = curve_trace(out, range, start);
    move_in_time(out, trace, own ? j : k, own, !own && k == n, F, range);
  }
  return out;
}

// Looks for whole slopes that make row j end exactly on V by letting the dot before it give way a
// little. The total number of frames stays the same. An empty result means that no combination
// within the search limits works, and the caller keeps its rows.
std::optional<std::vector<CurveRow>> land_dot_exactly(const std::vector<CurveRow>& rows,
                                                      const CurveTrace& trace, std::size_t j,
                                                      int64_t V, const CurveRange& range) {
  if (j < 1 || j >= rows.size() || j >= trace.row_starts.size() || !is_ramp(rows[j])) return std::nullopt;
  const int64_t c = std::get<CurveRamp>(rows[j]).n;
  const int64_t f = trace.row_start_values[j];
  const int64_t L = range.step_limit();
  const auto in_range = [&](int64_t b) { return b >= range.lowest() && b <= range.highest(); };
  std::vector<CurveRow> out = rows;
  if (is_ramp(rows[j - 1])) {
    const int64_t m = std::get<CurveRamp>(rows[j - 1]).n;
    if (m == 0 || c == 0) return std::nullopt;
    const int64_t o = trace.row_start_values[j - 1];
    std::optional<std::tuple<double, int64_t, int64_t, int64_t>> best;  // cost, i, s1, s2
    // The dot between the two ramps may shift up to 16 frames either way; what one ramp gains the
    // other loses.
    for (int64_t i = -16; i <= 16; ++i) {
      const int64_t a = m + i, b = c - i;
      if (a < 1 || a > 250 || b < 1 || b > 250) continue;
      const int64_t J = round_away(static_cast<double>(V - f) / static_cast<double>(b));
      // These slopes cover every remainder modulo a, so if some slope makes the first ramp come
      // out whole, one near J is tried.
      for (int64_t s2 = J - a; s2 <= J + a; ++s2) {
        // Working back from V gives the value the middle dot must have. From 0 with ramps of 5 and
        // 3 frames and V = 100, slope 30 needs B = 10, which slope 2 over 5 frames reaches
        // exactly.
        const int64_t B = V - s2 * b;
        if (!in_range(B) || (B - o) % a != 0) continue;
        const int64_t s1 = (B - o) / a;
        if (std::abs(s1) > L || std::abs(s2) > L) continue;
        // Prefers the smallest change to the middle dot. One frame of shift costs as much as 1/256
        // of the range in value, and on a tie the first candidate stays.
        const double cost = static_cast<double>(std::abs(B - f)) +
                            static_cast<double>(std::abs(i)) * static_cast<double>(range.span()) / 256.0;
        if (!best || cost < std::get<0>(*best)) best = {cost, i, s1, s2};
      }
    }
    if (!best) return std::nullopt;
    const auto [cost, i, s1, s2] = *best;
    out[j - 1] = CurveRamp{static_cast<int16_t>(s1), static_cast<uint8_t>(m + i)};
    out[j] = CurveRamp{static_cast<int16_t>(s2), static_cast<uint8_t>(c - i)};
    return out;
  }
  // Here row j - 1 is a jump, so its value can be adjusted and no frames need to move.
  if (c == 0) return std::nullopt;
  const int64_t o = round_away(static_cast<double>(V - f) / static_cast<double>(c));
  std::optional<std::pair<int64_t, int64_t>> best;  // |B - f|, s
  int64_t best_b = 0;
  for (int64_t s = o - 16; s <= o + 16; ++s) {
    const int64_t B = V - s * c;
    if (!in_range(B) || std::abs(s) > L) continue;
    // The jump can only hold multiples of 1 << shift. With a shift of 4, V = 1000 and 3 frames
    // from 0, slope 328 needs a jump to 16, which fits; slope 333 would need 1, which does not.
    const int64_t q = (range.clamp(B) >> range.shift) << range.shift;
    if (q != B) continue;
    if (!best || std::abs(B - f) < best->first) {
      best = {std::abs(B - f), s};
      best_b = B;
    }
  }
  if (!best) return std::nullopt;
  out[j - 1] = make_set(best_b, range);
  out[j] = CurveRamp{static_cast<int16_t>(best->second), static_cast<uint8_t>(c)};
  return out;
}

// Moves the picked dots by up to dt frames and returns the new rows with a map from each new row
// to the old row it came from. A flat ramp put in to fill a gap has no old row. In absolute mode
// ramps that change length are re-sloped towards their old landing; otherwise everything from the
// first picked dot on moves along.
std::pair<std::vector<CurveRow>, std::vector<std::optional<std::size_t>>> shift_dots(
    const std::vector<CurveRow>& rows, int64_t start, const std::vector<Song::CurvePick>& picks,
    int64_t dt, bool absolute, const CurveRange& range) {
  const std::size_t n = rows.size();
  std::vector<std::optional<std::size_t>> identity;
  for (std::size_t k = 0; k < n; ++k) identity.emplace_back(k);
  // One mark for each dot, so row k lies between mark[k] and mark[k + 1] and changes length only
  // when the two differ.
  std::vector<uint8_t> mark(n + 1, 0);
  for (const auto& p : picks) {
    if (p.dot > n) continue;
    // Both dots around a jump are marked, so that the jump moves whole.
    if (p.dot < n && is_set(rows[p.dot])) {
      mark[p.dot] = mark[p.dot + 1] = 1;
    } else if (p.dot >= 1 && is_set(rows[p.dot - 1])) {
      mark[p.dot - 1] = mark[p.dot] = 1;
    } else {
      mark[p.dot] = 1;
    }
  }
  const bool any = std::find(mark.begin(), mark.end(), 1) != mark.end();
  // The start of the curve cannot move in time, so a pick that includes dot 0 leaves all rows
  // alone.
  if (dt == 0 || mark[0] || !any) return {rows, identity};
  if (absolute) {
    // Jumps and empty ramps have no frames to give, so the movement is passed on to the dot behind
    // them. Going upwards lets it run through several such rows in a row.
    for (std::size_t k = 0; k < n; ++k)
      if (mark[k] && (is_set(rows[k]) || is_empty_ramp(rows[k]))) mark[k + 1] = 1;
  } else {
    const auto first = static_cast<std::size_t>(std::find(mark.begin(), mark.end(), 1) - mark.begin());
    std::fill(mark.begin() + static_cast<std::ptrdiff_t>(first), mark.end(), 1);
  }
  int64_t lo = -250, hi = 250;
  for (std::size_t i = 0; i < n; ++i) {
    if (mark[i] == mark[i + 1]) continue;
    if (is_set(rows[i])) {
      // A jump cannot get shorter, so the dot behind it can only move later, and the gap is filled
      // with a flat ramp.
      lo = std::max<int64_t>(lo, 0);
      continue;
    }
    const auto& r = std::get<CurveRamp>(rows[i]);
    // A sloped ramp keeps at least one frame, because without any it would lose its climb. A flat
    // one may shrink to nothing.
    const int64_t t = r.n, keep = r.d != 0 ? 1 : 0;
    if (mark[i + 1]) {
      lo = std::max(lo, keep - t);
      hi = std::min(hi, 250 - t);
    } else {
      lo = std::max(lo, t - 250);
      hi = std::min(hi, t - keep);
    }
  }
  if (lo > hi) return {rows, identity};
  const int64_t delta = std::clamp(dt, lo, hi);
  const CurveTrace old = curve_trace(rows, range, start);
  std::vector<CurveRow> out;
  std::vector<std::optional<std::size_t>> map;
  int64_t running = start;
  for (std::size_t k = 0; k < n; ++k) {
    const int64_t Lk = delta * (int64_t{mark[k + 1]} - int64_t{mark[k]});
    if (is_set(rows[k])) {
      out.push_back(rows[k]);
      map.emplace_back(k);
      running = set_value(rows[k], range);
      if (Lk > 0) {
        out.push_back(CurveRamp{0, static_cast<uint8_t>(Lk)});
        map.emplace_back(std::nullopt);
      }
      continue;
    }
    const auto& r = std::get<CurveRamp>(rows[k]);
    const int64_t len = r.n + Lk;
    // Ramps without frames are dropped here, along with their map entry.
    if (len <= 0) continue;
    int64_t step = r.d;
    if (absolute && Lk != 0) {
      // Earlier rows may now end elsewhere, so the ramp also has to cover the gap to its old
      // start, taken the short way round. With a modulus of 4096, an old start of 4090 and a
      // running value of 10 give -16, not 4080.
      int64_t diff = (old.row_start_values[k] - running) % range.modulus();
      if (diff < 0) diff += range.modulus();
      if (diff >= range.modulus() / 2) diff -= range.modulus();
      const int64_t land = old.row_start_values[k] + int64_t{r.n} * r.d;
      const auto [elo, ehi] = curve_span_extremes(rows, old, k, land, range);
      step = ramp_slope(diff + int64_t{r.n} * r.d, len, elo, ehi, range);
    }
    out.push_back(CurveRamp{static_cast<int16_t>(step), static_cast<uint8_t>(len)});
    map.emplace_back(k);
    // Keeps the value that the new rows really reach, rounding included, for the next re-sloped
    // ramp to start from.
    running = range.wrap(running + len * step).first;
  }
  return {out, map};
}

}  // namespace song

// Moves one dot and reports whether the lane changed. The result is computed from `rows`, not from
// the lane, so a caller can pass an earlier state. `rows` may also be the lane's own rows, which
// is why the new list is finished before it is stored.
bool Song::curve_move_dot(std::size_t i, uint8_t slot, const std::vector<CurveRow>& rows,
                          uint8_t cutoff_start, std::size_t k, bool jump, bool in_time, int64_t F,
                          bool in_value, int64_t V) {
  auto c = instr_curve(i, slot);
  if (!c) return false;
  Lane& l = lanes[c->lane];
  // With a seeded cutoff, the value at dot 0 comes from the instrument's start byte plus one step
  // of the first ramp, so both are solved together.
  if (slot == 3 && cutoff_seeded() && k == 0 && !rows.empty() && song::is_ramp(rows.front())) {
    if (!in_value) return false;
    std::vector<CurveRow> out = rows;
    auto& first = std::get<CurveRamp>(out.front());
    const double u = first.n, t = first.d;
    const double v = cutoff_start * 256.0 + u * t;
    // The first frame should play V and the ramp should still end on v, which leaves u - 1 steps
    // between them. From start 16 with slope 256 over 10 frames, v is 6656; V = 2048 gives slope
    // 512 and start 6.
    const double slope = u < 2 ? t : (v - static_cast<double>(V)) / (u - 1);
    const auto start = static_cast<uint8_t>(std::clamp<int64_t>(round_away((V - slope) / 256.0), 0, 255));
    // The start byte counts in steps of 256, so the slope is worked out again from the rounded
    // start to keep the end in place.
    if (u > 1) first.d = static_cast<int16_t>(c->range.clamp_step(round_away((v - start * 256.0) / u)));
    const bool changed = out != l.rows || start != instruments[i][13];
    instruments[i][13] = start;
    l.rows = std::move(out);
    song::normalize_curve(l, l.repeat);
    return changed;
  }
  const int64_t start = slot != 3         ? curve_start_value(i, slot)
                        : cutoff_seeded() ? int64_t{cutoff_start} * 256
                                          : 0;
  // A trailing hold is set aside so that the last dot is the end of the moving part and no frames
  // or slope are traded with the hold.
  auto [body, hold] = song::split_trailing_hold(rows, l.repeat);
  std::vector<CurveRow> out =
      song::move_dot_rows(body, start, k, jump, in_time, F, in_value, V, c->range);
  if (hold) out.push_back(*hold);
  const bool changed = out != l.rows;
  l.rows = std::move(out);
  song::normalize_curve(l, l.repeat);
  return changed;
}

// Makes the normal move first, then corrects what whole slopes missed. Reaching 100 from 0 in 3
// frames gives slope 33 and stops at 99, and the second step then looks for an exact fit.
bool Song::curve_drag(std::size_t i, uint8_t slot, std::size_t dot, bool jump, int64_t V,
                      bool absolute) {
  auto c = instr_curve(i, slot);
  if (!c) return false;
  bool changed = absolute ? curve_move_dot(i, slot, lanes[c->lane].rows, instruments[i][13], dot,
                                           jump, false, 0, true, V)
                          : curve_set_value(i, slot, dot, jump, V);
  if (dot < 1) return changed;
  // The move has changed the rows, so the trace has to be fetched again before the dot is
  // measured.
  auto again = instr_curve(i, slot);
  Lane& l = lanes[again->lane];
  if (song::curve_row_point(again->trace, dot, jump).second == V) return changed;
  // If no exact fit is found, the rounded result of the first move stays.
  if (auto landed = song::land_dot_exactly(l.rows, again->trace, dot - 1, V, again->range)) {
    changed |= *landed != l.rows;
    l.rows = std::move(*landed);
    song::normalize_curve(l, l.repeat);
  }
  return changed;
}

std::vector<Song::CurvePick> Song::curve_move_dots(std::size_t i, uint8_t slot, const Lane& saved,
                                                   uint8_t saved_start,
                                                   const std::vector<CurvePick>& picks, int64_t dt,
                                                   int64_t dv, bool absolute) {
  auto c = instr_curve(i, slot);
  if (!c) return picks;
  // Each call starts again from the saved lane and start byte, so dt and dv count from the
  // beginning of the drag and do not add up from call to call.
  lanes[c->lane] = saved;
  instruments[i][13] = saved_start;
  const int64_t w = slot != 3 ? curve_start_value(i, slot) : cutoff_seeded() ? int64_t{saved_start} * 256 : 0;
  // A value change takes precedence: when dv is not 0, dt is not used.
  if (dv != 0) {
    const CurveTrace trace = song::curve_trace(saved.rows, c->range, w);
    std::vector<CurvePick> sorted = picks;
    // Goes from left to right, so a ramp between two picked dots gets its final slope after its
    // start has moved.
    std::sort(sorted.begin(), sorted.end(), [](const CurvePick& a, const CurvePick& b) {
      return std::pair{a.dot, a.jump} < std::pair{b.dot, b.jump};
    });
    for (const CurvePick& p : sorted) {
      if (p.dot > saved.rows.size()) continue;
      // Targets come from the saved curve, so moving one dot does not add to the target of the
      // next.
      const int64_t target = song::curve_row_point(trace, p.dot, p.jump).second + dv;
      if (absolute)
        curve_move_dot(i, slot, lanes[c->lane].rows, instruments[i][13], p.dot, p.jump, false, 0,
                       true, target);
      else
        curve_set_value(i, slot, p.dot, p.jump, target);
    }
    return picks;
  }
  auto [body, hold] = song::split_trailing_hold(saved.rows, saved.repeat);
  auto [rows, map] = song::shift_dots(body, w, picks, dt, absolute, c->range);
  // Too many rows refuses the move, and the lane keeps the saved state restored above.
  if (rows.size() + (hold ? 1 : 0) > song::MAX_CURVE_ROWS) return picks;
  // Finds where an old row went. If it was dropped, the next surviving row stands in; inserted
  // rows are passed over. With the map 0, none, 1, 2, old row 1 is new row 2.
  auto first_from = [&](std::size_t old) {
    for (std::size_t k = 0; k < map.size(); ++k)
      if (map[k] && *map[k] >= old) return k;
    return map.size();
  };
  // A hold loops on itself, and it will sit right behind the moved rows. Otherwise the loop
  // follows its old row, or falls back to the last row if nothing from there on is left.
  std::size_t loop = hold ? rows.size() : first_from(saved.repeat);
  if (!hold && loop >= rows.size() && !rows.empty()) loop = rows.size() - 1;
  Lane& l = lanes[c->lane];
  for (std::vector<uint8_t>* list : {&l.ctl, &l.routes}) {
    // These lists run parallel to the rows, so one that does not have an entry for each row is
    // left as it is.
    if (list->size() != saved.rows.size() || list->empty()) continue;
    std::vector<uint8_t> rebuilt;
    for (const auto& from : map)
      rebuilt.push_back(from ? (*list)[*from] : (rebuilt.empty() ? 0 : rebuilt.back()));
    if (hold) rebuilt.push_back(list->back());
    *list = std::move(rebuilt);
  }
  l.rows = rows;
  if (hold) l.rows.push_back(*hold);
  song::normalize_curve(l, loop);
  std::vector<CurvePick> out;
  // Row numbers may have shifted, so the picks are returned with their new ones, in the caller's
  // order.
  for (const CurvePick& p : picks) out.push_back({first_from(p.dot), p.jump});
  return out;
}
