/*
 * Decides how a GoatTracker song's pulse and filter programs are stored, weighing their sizes
 * against kTableBudget. plan_tables parses the bytes and hands the song to plan_song, which turns
 * tempo into frames per row, then rows into the longest time a program sounds, and only then picks
 * the forms, because flat programs are cut to those durations. Pulse programs all take the same
 * form, while filter programs may be split between curves and flat rows. A program is named by its
 * 1-based start row, with 0 for none.
 */
#include "sidcore/import/goattracker/gt_plan.h"
#include "sidcore/import/goattracker/gt_routines.h"

#include <algorithm>
#include <set>

namespace import::gt {
namespace {

using morvane::fail;
using morvane::Result;

Column col(const GtSong& s, Table t, bool right) {
  return right ? Column(s.table_right[t]) : Column(s.table_left[t]);
}

// A note that restarts the program of its voice: its row counted from the start of the voice, and
// the start row, 0 when the note has no program.
struct Event {
  std::size_t pos;
  uint8_t start;
};

// Every row of a voice in order, with the orderlist entry it belongs to.
template <class Fn>
void each_voice_row(const GtSong& s, std::size_t v, Fn fn) {
  // pos runs on across orderlist entries, so it can index the result of row_frames directly.
  std::size_t pos = 0;
  for (std::size_t e = 0; e < s.voices[v].size(); ++e)
    for (const auto& row : pattern_rows(s, s.voices[v][e].pattern)) fn(e, pos++, row);
}

std::size_t voice_rows(const GtSong& s, std::size_t v) {
  std::size_t n = 0;
  for (const auto& e : s.voices[v]) n += pattern_rows(s, e.pattern).size();
  return n;
}

// Keeps the longest duration per start. An unbounded entry stays unbounded whatever comes later,
// and an unbounded d replaces a number.
void widen(Durations& map, uint8_t start, std::optional<uint64_t> d) {
  auto it = map.find(start);
  if (it == map.end()) map[start] = d;
  else if (it->second) it->second = d ? std::max(*it->second, *d) : d;
}

// Two bytes for the program itself, 2 for a set row and 3 for a ramp: two set rows cost 6, the
// hold curve 5.
std::size_t curve_bytes(const std::vector<CurveRow>& rows) {
  std::size_t n = 2;
  for (const CurveRow& r : rows) n += std::holds_alternative<CurveSet>(r) ? 2 : 3;
  return n;
}

std::vector<FlatProgram<PulseRow>> flat_pulse(const GtSong& s, const TablePlan& plan,
                                              const std::vector<uint8_t>& starts) {
  return walk_and_cut_pulse(col(s, PULSE, false), col(s, PULSE, true), starts, plan.pulse_durations);
}

std::vector<FlatProgram<FilterRow>> flat_filter(const GtSong& s, const TablePlan& plan,
                                                const std::vector<uint8_t>& starts) {
  return walk_and_cut(col(s, FILTER, false), col(s, FILTER, true), starts, plan.filter_durations);
}

// Whether a note may play with no pulse program: an instrument without one, or a 9XY $00 on a
// note row.
bool plays_without_pulse(const GtSong& s) {
  for (std::size_t i = 1; i < s.instruments.size(); ++i)
    if (s.instruments[i].pulse_ptr == 0) return true;
  for (uint8_t p : s.used_patterns)
    for (const auto& row : pattern_rows(s, p))
      if (is_note(row[0]) && row[2] == 9 && row[3] == 0) return true;
  return false;
}

Result<void> plan_pulse(const GtSong& s, TablePlan& plan) {
  const std::vector<uint8_t> starts = program_starts(s, ProgramKind::Pulse);
  std::size_t total = 0;
  for (uint8_t st : starts) total += curve_bytes(pulse_curve(col(s, PULSE, false), col(s, PULSE, true), st).rows);
  // The program that holds the width for a note with none, in a song with pulse programs.
  if (!starts.empty() && plays_without_pulse(s)) total += curve_bytes(pulse_hold_curve());
  // All or nothing: one byte over the budget makes every pulse program flat. pulse_steps stays
  // empty when curves are chosen.
  plan.pulse_as_curves = total <= std::size_t(kTableBudget);
  if (plan.pulse_as_curves) return {};
  // The 2 bytes each flat program costs besides its rows come off first: 63 programs leave 253 -
  // 126 = 127 for rows.
  auto fit = fit_flat_table(flat_pulse(s, plan, starts), kTableBudget - 2 * int64_t(starts.size()), false);
  if (!fit) return fail(fit.error());
  plan.pulse_steps = **fit;
  return {};
}

Result<void> plan_filter(const GtSong& s, TablePlan& plan, bool filter_stop) {
  const std::vector<uint8_t> starts = program_starts(s, ProgramKind::Filter);
  const Column left = col(s, FILTER, false), right = col(s, FILTER, true);
  // Bytes per start as a curve (c) and as flat rows before any coarser sampling (f).
  std::map<uint8_t, int64_t> c, f;
  for (const auto& [st, size] : filter_program_size(left, right, starts, filter_stop)) c[st] = size;
  for (const auto& [st, size] : looped_program_size(left, right, starts, plan.filter_durations))
    f[st] = size;
  std::vector<uint8_t> a, b;
  // Only programs whose curve reproduces the table frame by frame may be curves (a); the others
  // start out flat (b).
  for (uint8_t st : starts) (filter_curve_exact(left, right, st, filter_stop) ? a : b).push_back(st);
  // Ascending f - c, so the program that saves the most by going flat is moved first.
  const std::vector<uint8_t> order = sort_by_difference(a, f, c);
  auto sum = [](const std::vector<uint8_t>& v, std::map<uint8_t, int64_t>& m) {
    int64_t t = 0;
    for (uint8_t st : v) t += m[st];
    return t;
  };
  for (uint8_t st : order) {
    // Checked before each move, so no more curves are given up than needed. With curve sizes 150
    // and 120 and flat sizes 40 and 200, 270 is over 253; the first has difference -110 and moves,
    // and 120 + 40 = 160 fits.
    if (sum(a, c) + sum(b, f) <= kTableBudget) break;
    a.erase(std::find(a.begin(), a.end(), st));
    b.push_back(st);
  }
  if (!a.empty() && sum(a, c) <= kTableBudget) {
    auto fit = fit_flat_table(flat_filter(s, plan, b), kTableBudget - sum(a, c) - 2 * int64_t(b.size()), true);
    // An error or an empty result here is not final: both fall through to the plan with every
    // filter program flat.
    if (fit && *fit) {
      // The moves and the split leave no promise of order, and filter_curve_starts must be
      // ascending.
      std::sort(a.begin(), a.end());
      plan.filter_curve_starts = a;
      plan.filter_steps = **fit;
      return {};
    }
  }
  auto fit = fit_flat_table(flat_filter(s, plan, starts), kTableBudget - 2 * int64_t(starts.size()), false);
  if (!fit) return fail(fit.error());
  plan.filter_curve_starts.clear();
  plan.filter_steps = **fit;
  return {};
}

}  // namespace

uint32_t largest_swing_offset(uint32_t swing) {
  uint32_t best = 0;
  const uint32_t count = swing >> 12;
  // The bits from 12 up give the number of 3-bit offsets, read from the lowest bits. $2011 has
  // two, 1 and 2, so the result is 2. The limit of 10 keeps the shift at 27 or less, within 32
  // bits.
  for (uint32_t k = 0; k < count && k < 10; ++k) best = std::max(best, swing >> (3 * k) & 7);
  return best;
}

std::vector<FilterRow> filter_rows(const FilterWalk& walk) {
  std::vector<FilterRow> rows;
  // A row that sets no control byte carries 0 in its place, so a leftover value cannot make two
  // such rows differ.
  for (const FilterFrame& f : walk.rows)
    rows.push_back({f.cutoff, f.ctl_set, uint8_t(f.ctl_set ? f.ctl : 0)});
  return rows;
}

std::vector<uint8_t> program_starts(const GtSong& s, ProgramKind kind) {
  // The set drops duplicates and yields the starts in ascending order.
  std::set<uint8_t> starts;
  const uint8_t cmd = kind == ProgramKind::Pulse ? 9 : 10;
  for (const GtInstrument& in : s.instruments) {
    const uint8_t p = kind == ProgramKind::Pulse ? in.pulse_ptr : in.filter_ptr;
    if (p != 0) starts.insert(p);
  }
  for (uint8_t pat : s.used_patterns)
    for (const auto& row : pattern_rows(s, pat))
      if (row[2] == cmd && row[3] != 0) starts.insert(row[3]);
  return {starts.begin(), starts.end()};
}

std::vector<uint64_t> row_frames(const GtSong& s) {
  // At least one row, so the result has two or more entries even for empty voices; its last entry
  // is the tempo past the end.
  std::size_t song_rows = 1;
  for (std::size_t v = 0; v < 3; ++v) song_rows = std::max(song_rows, voice_rows(s, v));
  const uint32_t off = largest_swing_offset(s.swing);
  std::vector<std::pair<std::size_t, uint64_t>> events;
  const auto& sl = s.table_left[SPEED];
  const auto& sr = s.table_right[SPEED];
  for (std::size_t v = 0; v < 3; ++v)
    each_voice_row(s, v, [&](std::size_t, std::size_t pos, const std::array<uint8_t, 4>& row) {
      const uint8_t c = row[2], x = row[3];
      if (c == 0x0E && x != 0 && std::size_t(x - 1) < sl.size()) {
        // The two columns can hold different tempos; the longer one counts, and never less than 1
        // frame.
        const uint8_t m = std::max(sl[x - 1], sr[x - 1]);
        events.emplace_back(pos, m == 0 ? 1 : m);
      } else if (c == 0x0F && x >= 3 && x <= 0x7F) {
        events.emplace_back(pos, uint64_t(x) + off);
      }
    });
  // Stable, so events on the same row stay in voice order and the last voice wins: F09 in voice 1
  // and F04 in voice 3 give 4.
  std::stable_sort(events.begin(), events.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<uint64_t> frames(song_rows + 1, uint64_t(s.speed) + off);
  std::size_t e = 0;
  uint64_t cur = uint64_t(s.speed) + off;
  for (std::size_t r = 0; r <= song_rows; ++r) {
    while (e < events.size() && events[e].first <= r) cur = events[e++].second;
    frames[r] = cur;
  }
  return frames;
}

Durations program_durations(const GtSong& s, const std::vector<uint64_t>& F, ProgramKind kind) {
  Durations map;
  const uint8_t cmd = kind == ProgramKind::Pulse ? 9 : 10;
  const std::size_t n = F.size();
  for (std::size_t v = 0; v < 3; ++v) {
    std::vector<Event> events;
    // cur is the instrument in force, 1 until a row names another; lead counts the rows before the
    // loop point.
    std::size_t cur = 1, total = 0, lead = 0;
    const std::size_t loop_entries = std::min(s.voices[v].size(), s.loop_index);
    each_voice_row(s, v, [&](std::size_t e, std::size_t pos, const std::array<uint8_t, 4>& row) {
      // Taken before the note test, since a row without a note can also change the instrument.
      if (row[1] != 0) cur = row[1];
      ++total;
      if (e < loop_entries) ++lead;
      // A 3XY note slides on without restarting the program, so it neither starts nor ends a
      // duration.
      if (!is_note(row[0]) || row[2] == 3) return;
      uint8_t start = 0;
      // The command overrides the instrument's program, also with $00: such a note ends the
      // previous program and starts none.
      if (row[2] == cmd) start = row[3];
      else if (cur < s.instruments.size())
        start = kind == ProgramKind::Pulse ? s.instruments[cur].pulse_ptr : s.instruments[cur].filter_ptr;
      events.push_back({pos, start});
    });
    if (events.empty()) continue;
    // The first note at or after the loop point, which is what follows the last note once the
    // voice repeats.
    const Event* looped = nullptr;
    for (const Event& ev : events)
      if (ev.pos >= lead) {
        looped = &ev;
        break;
      }
    for (std::size_t i = 0; i < events.size(); ++i) {
      const auto [pos, start] = events[i];
      std::size_t w = 0;
      if (i + 1 < events.size()) {
        w = events[i + 1].pos;
      } else if (looped) {
        // The row of that note on the second pass. With 6 rows, 2 of them before the loop, and the
        // note at row 3, it is 3 + 6 - 2 = 7.
        w = looped->pos + total - lead;
      } else {
        // No note follows after the loop, so nothing ends this program; this overwrites any number
        // stored earlier.
        if (start != 0) map[start] = std::nullopt;
        continue;
      }
      if (start == 0) continue;
      uint64_t d = 0;
      // Includes the row of the next note. Rows beyond the song use the last entry of F, which
      // therefore must not be empty.
      for (std::size_t r = pos; r <= w; ++r) d += F[std::min(r, n - 1)];
      widen(map, start, d);
    }
  }
  return map;
}

// Plays the curve and the table side by side for up to 1200 frames and compares the cutoff byte of
// each frame. Control bytes are not compared.
bool filter_curve_exact(Column left, Column right, std::size_t start, bool filter_stop) {
  constexpr std::size_t kFrames = 1200;
  const FilterCurve curve = filter_curve(left, right, start, filter_stop);
  std::vector<uint8_t> a;
  int32_t acc = 0;
  uint32_t count = 0;
  std::size_t i = 0;
  while (a.size() < kFrames) {
    if (i >= curve.rows.size()) {
      i = curve.loop;
      if (i >= curve.rows.size()) break;
    }
    if (const auto* set = std::get_if<CurveSet>(&curve.rows[i])) {
      a.push_back(uint8_t(set->value >> 4));
      // The accumulator holds the cutoff byte above 8 fraction bits: value $300 gives $3000, which
      // reads back as $30.
      acc = int32_t(set->value & 0xFF0) * 16;
      ++i;
      continue;
    }
    const auto& ramp = std::get<CurveRamp>(curve.rows[i]);
    // A ramp lasts n frames, at least one; count carries the remainder from one pass to the next.
    if (count == 0) count = std::max<uint32_t>(ramp.n, 1);
    acc += ramp.d;
    a.push_back(uint8_t(uint32_t(acc) >> 8));
    if (--count == 0) ++i;
  }
  std::vector<uint8_t> b;
  uint8_t k = 0;
  // Start 0 becomes an index past any table, so the walk below yields no frames.
  std::size_t j = start == 0 ? SIZE_MAX : start - 1;
  const std::size_t n = std::min(left.size(), right.size());
  // Jumps add no frame, so a ring of jumps would never fill b; the limit on executed rows ends it.
  for (std::size_t executed = 0; b.size() < kFrames && executed < 4096 && j < n; ++executed) {
    const uint8_t l = left[j], r = right[j];
    if (l == 0xFF) {
      if (r == 0 || std::size_t(r - 1) == j) break;
      j = r - 1;
    } else if (l >= 0x80) {
      // A control row takes the cutoff row right after it into the same frame, so both are
      // consumed for one output.
      if (j + 1 < n && left[j + 1] == 0) k = right[j + 1], j += 2;
      else j += 1;
      b.push_back(k);
    } else if (l == 0) {
      k = r;
      b.push_back(k);
      ++j;
    } else {
      for (unsigned t = 0; t < l && b.size() < kFrames; ++t) b.push_back(k = uint8_t(k + r));
      ++j;
    }
  }
  // A table that stops holds its last cutoff for the remaining frames.
  if (!b.empty()) {
    const uint8_t last = b.back();
    b.resize(kFrames, last);
  }
  return a == b;
}

std::vector<CurveRow> pulse_hold_curve() { return {CurveRamp{0, 1}}; }

// The durations must be in the plan before either planner runs, since both read them to cut flat
// programs.
Result<TablePlan> plan_song(const GtSong& s, bool filter_stop) {
  TablePlan plan;
  const std::vector<uint64_t> F = row_frames(s);
  plan.pulse_durations = program_durations(s, F, ProgramKind::Pulse);
  plan.filter_durations = program_durations(s, F, ProgramKind::Filter);
  if (auto ok = plan_pulse(s, plan); !ok) return fail(ok.error());
  if (auto ok = plan_filter(s, plan, filter_stop); !ok) return fail(ok.error());
  return plan;
}

Result<TablePlan> plan_tables(Bytes bytes, uint64_t subtune, std::optional<uint32_t> multiplier,
                              bool filter_stop) {
  auto song = parse_gt_song(bytes, subtune, multiplier);
  if (!song) return fail(song.error());
  return plan_song(*song, filter_stop);
}

}  // namespace import::gt
