/*
 * Turns the notes and bend dots of step patterns into frequency lines, and those lines into
 * commands keyed by voice and tick. note_events flattens each pattern into events, segments pairs
 * them into lines, and pack_bends chooses a command for each line that moves, simulating the
 * fixed-point arithmetic where a pitch line is to be fitted. Packing runs in tick order because a
 * line may continue from the frequency the previous one really reached, rounding included. It also
 * edits the caller's cells, clearing dots that end up without a command. The last two functions
 * answer questions about a single pattern through the same events.
 */
#include "sidcore/pack3/builders/bend.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace bend {
namespace {

// An index past the table's end reads as 0, so callers need no bounds check of their own.
uint32_t entry(const FreqTable& t, std::size_t i) { return i < t.size() ? t[i] : 0; }

// Rounds and clamps to 1..65535. The negated test also sends NaN to 1, and keeping 0 out matters
// because frequencies are later divided and put through logarithms.
uint16_t freq16(double f) {
  double r = std::round(f);
  if (!(r >= 1.0)) r = 1.0;
  if (r > 65535.0) r = 65535.0;
  return uint16_t(r);
}

double cents(double a, double b) { return std::log(a / b) * 1200.0 / std::log(2.0); }

}  // namespace

// Reads four bytes a step and three a cell, appending to `out`. On a step with both, the note goes
// in before the dot; segments depends on that order to see that a dot shares its tick with a note.
void note_events(const std::vector<uint8_t>& steps, const std::vector<uint8_t>& cells,
                 uint8_t transpose, int32_t first_tick, std::vector<BendEvent>& out) {
  const std::size_t n = steps.size() / 4;
  for (std::size_t i = 0; i < n; ++i) {
    const int32_t tick = int32_t(int64_t(first_tick) + int64_t(i));
    const uint8_t note = steps[4 * i], flags = steps[4 * i + 1];
    if (note >= 1 && note <= 95) {
      BendEvent e;
      // Without flag $40 the transpose is added modulo 256, so $FE acts as -2: note 48 gives 302,
      // stored as 46.
      e.pitch = (flags & 0x40) ? note : uint8_t(note + transpose);
      e.tie = (flags & 0x80) ? 1 : 0;
      // Only a step with $10 set and $80 clear glides; a tie counts as a jump even when $10 is
      // set.
      e.jumps = (!(flags & 0x10) || (flags & 0x80)) ? 1 : 0;
      e.tick = tick;
      out.push_back(e);
    }
    if (3 * i + 2 < cells.size() && cells[3 * i] == 15) {
      BendEvent d;
      d.kind = 1;
      d.tick = tick;
      // The high byte is signed and the low byte is not, in 256ths of a table step: $FF $80 is
      // -256 + 128 = -128, half a step down.
      d.value = int32_t(int8_t(cells[3 * i + 1])) * 256 + cells[3 * i + 2];
      out.push_back(d);
    }
  }
}

// Frequency of `note` bent by `value`. Inside the table it interpolates geometrically between
// neighbouring entries, so equal value steps are equal pitch steps. With value -128 the shift
// gives -1 and the fraction 0.5, halfway between note - 1 and note.
double bend_value_at(const FreqTable& table, int32_t top_note, uint8_t note, int32_t value) {
  const int32_t i = int32_t(note) + (value >> 8);
  if (i > 0 && i <= top_note) {
    const double base = entry(table, std::size_t(i));
    const double f = double(value & 255) / 256.0;
    if (f == 0.0) return base;
    if (i + 1 <= top_note && base > 0) return base * std::pow(entry(table, std::size_t(i) + 1) / base, f);
  }
  // Off the table, or with no upper neighbour for the fraction, the note's own entry is scaled in
  // equal temperament: 3072 is 12 semitones of 256, so +3072 doubles it.
  return entry(table, note & 127) * std::pow(2.0, value / 3072.0);
}

// Walks the events with at most one open line. A dot closes the open line and opens the next; a
// note opens one only if a dot follows it. A line still open at the end is dropped, having no end
// value. The second result holds one start frequency per note.
std::pair<std::vector<BendSegment>, std::vector<uint16_t>> segments(
    const std::vector<BendEvent>& events, const FreqTable& table, int32_t top_note) {
  enum class State { None, FromDot, FromNote };
  std::vector<BendSegment> segs;
  std::vector<uint16_t> starts;
  State state = State::None;
  bool seen_note = false;
  uint32_t seg_tick = 0;
  uint16_t seg_start = 0, seg_base = 0;
  uint8_t seg_fresh = 0;
  uint8_t pitch = 0;
  uint16_t note_start = 0;
  bool glides = false;
  std::size_t note_index = 0;
  uint16_t carried = 0;
  for (std::size_t j = 0; j < events.size(); ++j) {
    const BendEvent& e = events[j];
    const BendEvent* next = j + 1 < events.size() ? &events[j + 1] : nullptr;
    const BendEvent* prev = j > 0 ? &events[j - 1] : nullptr;
    if (e.kind == 0) {
      const uint16_t f = uint16_t(entry(table, e.pitch & 127) & 0xFFFF);
      // A gliding note starts from `carried`, the last note's or dot's frequency; a jumping note,
      // or the first of all, starts on its own.
      const uint16_t start = (e.jumps || !seen_note) ? f : carried;
      starts.push_back(start);
      note_index = starts.size() - 1;
      pitch = e.pitch;
      note_start = start;
      glides = !e.jumps;
      carried = f;
      seen_note = true;
      const bool dot_next = next && next->kind == 1;
      if (dot_next && next->tick > e.tick) {
        state = State::FromNote;
        seg_tick = uint32_t(e.tick);
        seg_start = seg_base = start;
        seg_fresh = (e.jumps && !e.tie) ? 1 : 0;
      } else if (!(dot_next && next->tick == e.tick)) {
        // Reached when no dot follows the note directly. A dot on the note's own tick leaves the
        // state alone instead, because that dot still has to close the line arriving here.
        state = State::None;
      }
      continue;
    }
    if (!seen_note) continue;
    const uint16_t freq = freq16(bend_value_at(table, top_note, pitch, e.value));
    bool closed = false;
    if (state != State::None) {
      BendSegment s;
      s.start_tick = seg_tick;
      s.end_tick = uint32_t(e.tick);
      s.end_value = e.value;
      s.start_freq = seg_start;
      s.end_freq = freq;
      s.base_freq = seg_base;
      s.note = pitch;
      s.from_note = state == State::FromNote ? 1 : 0;
      s.fresh = seg_fresh;
      s.lands_on_note = (prev && prev->kind == 0 && !prev->tie && prev->tick == e.tick) ? 1 : 0;
      segs.push_back(s);
      closed = true;
    }
    seg_tick = uint32_t(e.tick);
    seg_start = freq;
    seg_base = note_start;
    seg_fresh = 0;
    state = State::FromDot;
    carried = freq;
    if (prev && prev->kind == 0 && prev->tick == e.tick) {
      // A line ending on a gliding note hands over its end frequency, so the glide sets out from
      // where the line arrived and not from the earlier `carried`.
      if (closed && glides) {
        starts[note_index] = freq;
        note_start = freq;
      }
      // With a note on the same tick the new line leaves from the note's start, overriding the
      // dot's frequency set just above.
      state = State::FromNote;
      seg_start = seg_base = note_start;
      carried = uint16_t(entry(table, pitch & 127) & 0xFFFF);
      seg_fresh = (prev->jumps && !prev->tie) ? 1 : 0;
    }
  }
  return {segs, starts};
}

// Runs a line in 16.8 fixed point and returns the integer frequency after each frame, or nothing
// once the accumulator leaves 24 bits or the slope leaves 16. With zero frames the result is
// empty, so a caller using back() must ask for at least one.
std::optional<std::vector<uint32_t>> simulate_pitch_line(uint16_t start, bool rising,
                                                         uint16_t slope, uint16_t step,
                                                         uint32_t frames) {
  std::vector<uint32_t> out;
  out.reserve(frames);
  int64_t acc = int64_t(start) * 256;
  int64_t sl = slope;
  for (uint32_t f = 0; f < frames; ++f) {
    const int64_t before = acc;
    acc += rising ? sl : -sl;
    if (acc < 0 || acc > 0xFFFFFF) return std::nullopt;
    // The slope changes once when the frequency's high byte changes, effective from the next
    // frame. Rising from $10F0 at slope $1000, the first frame gives $1100 and later ones add
    // $1000 + step.
    if ((acc >> 16) != (before >> 16)) {
      sl += rising ? step : -int64_t(step);
      if (sl < 0 || sl > 0xFFFF) return std::nullopt;
    }
    out.push_back(uint32_t(acc >> 8));
  }
  return out;
}

// Searches for the slope and step that best imitate a constant pitch change per frame. An
// exponential line moves by h times its frequency each frame, so its slope grows by 65536 * h per
// 256 of frequency. From $1000 to $2000 in 64 frames h is about 0.01089, giving a step near 714
// and a first slope near 11775.
PitchFit fit_pitch_line(uint16_t start, uint16_t target, uint32_t frames, double tolerance) {
  PitchFit fit;
  if (frames < 2 || frames > 255 || start == 0 || start == target) return fit;
  const bool rising = target > start;
  const double ratio = double(target) / double(start);
  const double r = std::exp(std::log(ratio) / frames);
  const double h = rising ? r - 1.0 : 1.0 - r;
  const double x = 65536.0 * h;
  if (x > 65535.0) return fit;
  // Middle of the page the line first crosses. A fall from exactly $2000 is at once in page $1F,
  // hence the start - 1.
  const uint32_t page = ((rising ? start : start - 1u) & 0xFF00u) | 0x80u;
  const double mid = h * page * 256.0;
  if (!(mid >= 0.5 && mid < 65535.5)) return fit;
  std::vector<int64_t> candidates;
  // Tries 3% either way in half-percent steps. For small steps these round to the same few
  // integers, so the next loop adds the direct neighbours.
  for (int i = -6; i <= 6; ++i) candidates.push_back(std::llround((1.0 + i / 200.0) * x));
  for (int i = -3; i <= 3; ++i) candidates.push_back(std::llround(x) + i);
  std::erase_if(candidates, [](int64_t c) { return c < 0 || c > 65535; });
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  const double slope_per_frame = std::log(ratio) / frames;
  auto deviation = [&](const std::vector<uint32_t>& v) {
    double worst = 0;
    for (std::size_t j = 0; j < v.size(); ++j) {
      const double d = std::abs(std::log(std::max<double>(v[j], 1) / start) -
                                double(j + 1) * slope_per_frame) * 1200.0 / std::log(2.0);
      worst = std::max(worst, d);
    }
    return worst;
  };
  double limit = tolerance;
  for (int64_t step : candidates) {
    uint32_t lo = 1, hi = 0xFFFF;
    // Finds the smallest slope that reaches the target on the last frame. A simulation that fails
    // counts as past it and lowers the upper bound.
    while (lo < hi) {
      const uint32_t m = (lo + hi) / 2;
      auto sim = simulate_pitch_line(start, rising, uint16_t(m), uint16_t(step), frames);
      const bool past = sim && (rising ? sim->back() >= target : sim->back() <= target);
      if (!sim || past)
        hi = m;
      else
        lo = m + 1;
    }
    // The window of 6 either side is clipped to 1..65535, so the casts to 16 bits below cannot
    // wrap.
    const uint32_t from = lo > 6 ? lo - 6 : 1;
    const uint32_t to = std::min<uint32_t>(lo, 0xFFF9) + 6;
    for (uint32_t s = from; s <= to; ++s) {
      auto sim = simulate_pitch_line(start, rising, uint16_t(s), uint16_t(step), frames);
      if (!sim) continue;
      // The end must be within 6 cents of the target however well the frames between follow the
      // line.
      if (std::abs(cents(std::max<double>(sim->back(), 1), target)) > 6.0) continue;
      const double dev = deviation(*sim);
      if (dev < limit) {
        fit = {true, uint16_t(s), uint16_t(step), dev};
        limit = std::min(dev, tolerance);
      }
    }
  }
  return fit;
}

namespace {

// The largest gap, in cents, between the frequency line and the straight pitch line.
double line_deviation(uint16_t g, uint16_t l, uint32_t k) {
  const double gd = std::max<double>(g, 1);
  const uint32_t d = g > l ? g - l : l - g;
  // Rounded up, so the line arrives by frame k and then holds: 1000 in 3 frames moves 334, 668,
  // 1000.
  const uint32_t rate = (d + k - 1) / k;
  double worst = 0;
  for (uint32_t i = 1; i <= k; ++i) {
    const double moved = std::min<double>(double(i) * rate, d);
    const double v = g < l ? gd + moved : gd - moved;
    const double dv = std::abs(std::log(std::max(v, 1.0) / gd) - i * std::log(std::max<double>(l, 1) / gd) / k);
    worst = std::max(worst, dv * 1200.0 / std::log(2.0));
  }
  return worst;
}

}  // namespace

// For each voice, lines that move are tried as a pitch line, then a portamento, then a frequency
// line with a target, which always applies. Layered and probe modes bypass that choice. `voices`
// is modified at the end of each voice's pass.
Packing pack_bends(Voices& voices, const FreqTable& table, int32_t top_note,
                   const std::function<uint32_t(uint32_t)>& step_frames, const BendFlags& flags,
                   const std::shared_ptr<const pack3::LineTimings>& line_timings,
                   const EndFrames& end_frames) {
  Packing out;
  std::map<std::tuple<uint16_t, uint16_t, uint32_t>, PitchFit> fits;
  for (uint8_t v = 0; v < 3; ++v) {
    std::vector<BendEvent> events;
    for (const auto& w : voices[v])
      note_events(w.steps, w.cells, uint8_t(w.transpose), int32_t(w.first_tick), events);
    std::vector<BendSegment> moving;
    for (const BendSegment& s : segments(events, table, top_note).first)
      if (s.start_freq != s.end_freq) moving.push_back(s);
    std::optional<uint32_t> prev_end;
    uint16_t last_freq = 0;
    for (std::size_t idx = 0; idx < moving.size(); ++idx) {
      const BendSegment& s = moving[idx];
      const auto key = std::make_pair(v, s.start_tick);
      auto steps_between = [&](uint32_t per_step_less) {
        int64_t total = 0;
        for (uint32_t t = s.start_tick; t < s.end_tick; ++t)
          total += std::max<int64_t>(0, int64_t(step_frames(t)) - per_step_less);
        return total;
      };
      if (flags.layered) {
        const int64_t frames = std::clamp<int64_t>(steps_between(1), 1, 65535);
        const int64_t delta = (int64_t(s.end_freq) - s.start_freq) * 256;
        // Rounded to nearest in 256ths: from $1000 to $1100 over 20 frames is (65536 + 10) / 20 =
        // 3277.
        int64_t rate = (std::abs(delta) + frames / 2) / frames;
        if (delta < 0) rate = -rate;
        rate = std::clamp<int64_t>(rate, -8388607, 8388607);
        BendCmd c;
        c.kind = BendCmd::Layered;
        c.target = uint16_t(s.end_freq - s.base_freq);
        c.frames = uint16_t(frames);
        c.layered_rate = int32_t(rate);
        out.commands[key] = c;
        continue;
      }
      uint16_t start_freq = s.start_freq;
      int64_t k = 0;
      const bool next_here = idx + 1 < moving.size() && moving[idx + 1].start_tick == s.end_tick;
      // A portamento needs a stop at its end unless a note or the next line takes over there.
      const bool stop_needed = !s.lands_on_note && !next_here;
      const uint32_t at_end = end_frames ? end_frames(v, s.end_tick) : 0;
      // The note a line from a note leaves from.
      const BendEvent* from = nullptr;
      if (s.from_note)
        for (const BendEvent& e : events)
          if (e.kind == 0 && int64_t(e.tick) == int64_t(s.start_tick)) from = &e;
      const pack3::LineTimings* timings = line_timings.get();
      auto measured = timings ? timings->find(key) : pack3::LineTimings::const_iterator{};
      if (timings && measured != timings->end()) {
        k = std::max<int64_t>(1, measured->second.first);
        if (measured->second.second) start_freq = *measured->second.second;
      } else {
        // A line from a note struck on its step waits out the note's start; one from a tie or a
        // glide moves from its own frames (neither starts the note anew).
        const int64_t struck = from && (!from->jumps || from->tie) ? 0 : flags.struck_note_frames;
        // A frame count from the callback takes precedence; otherwise one frame is given up when
        // the next line has to be fetched at this end.
        const int64_t end = at_end != 0 ? at_end : (flags.fetch_takes_frame && next_here ? 1 : 0);
        k = steps_between(flags.whole_frames ? 0 : 1) - (s.from_note ? struck : 0) - end;
        k = std::max<int64_t>(k, 1);
      }
      // The stop is an event of its own, which the measured probe line did not have: where it
      // is the only event at the end, its fetch takes the line's last frame.
      const int64_t stop_frames = flags.fetch_takes_frame && stop_needed && at_end == 0 ? 1 : 0;
      // Decides whether the line starts from its nominal frequency or from where the last one
      // landed. A jumping note restarts it even on either boundary tick, a gliding note only
      // strictly between them.
      bool restart = !prev_end;
      if (prev_end) {
        for (const BendEvent& e : events) {
          if (e.kind != 0 || e.tick < 0) continue;
          const uint32_t t = uint32_t(e.tick);
          if (e.jumps && t >= *prev_end && t <= s.start_tick) restart = true;
          if (!e.jumps && t > *prev_end && t < s.start_tick) restart = true;
        }
      }
      const uint16_t g = restart ? start_freq : last_freq;
      const uint16_t l = s.end_freq;
      const int64_t d = std::abs(int64_t(g) - l);
      // The portamento's first frame only arms it.
      const int64_t m = flags.porta_skips_first && !s.fresh ? 1 : 0;
      const int64_t sign = l > g ? 1 : (l < g ? -1 : 0);
      BendCmd c;
      bool done = false;
      if (flags.pitch_mode && !flags.probe && k >= 2 && k <= 255) {
        // The pitch line must deviate less than the plain frequency line would, or less than 3
        // cents if that is larger. This depends only on g, l and k, so the cache key covers it.
        const double tol = std::max(3.0, line_deviation(g, l, uint32_t(k)));
        const auto fk = std::make_tuple(g, l, uint32_t(k));
        auto it = fits.find(fk);
        if (it == fits.end()) it = fits.emplace(fk, fit_pitch_line(g, l, uint32_t(k), tol)).first;
        if (it->second.found) {
          c.kind = BendCmd::Pitch;
          c.frames = uint16_t(k);
          c.up = l > g;
          c.slope = it->second.slope;
          c.step = it->second.step;
          c.target = l;
          last_freq = l;
          done = true;
        }
      }
      if (!done && flags.probe) {
        c.kind = BendCmd::Frequency;
        c.rate = 1;
        c.target = 0x8000;
        last_freq = l;
        done = true;
      }
      if (!done && k - m - stop_frames >= 1) {
        const int64_t n = k - m - stop_frames;
        // A portamento has no target, so its rounded rate must land closely enough: the miss may
        // be at most half of what one unit of bend value changes. From 4096 to 4352 in 20 frames
        // the rate is 13 and the landing 4356; a unit there is about 1, so a miss of 4 is refused.
        const int64_t rate = (d + n / 2) / n;
        const int64_t q = int64_t(g) + sign * n * rate;
        const int32_t nudged = s.end_value + (q > l ? 1 : -1);
        const int64_t r = freq16(bend_value_at(table, top_note, s.note, nudged));
        if (rate <= 0x7FFF && rate >= 1 && q >= 1 && q <= 65535 &&
            2 * std::abs(int64_t(l) - q) <= std::abs(r - int64_t(l))) {
          c.kind = BendCmd::Portamento;
          c.up = l > g;
          c.rate = uint16_t(rate);
          last_freq = uint16_t(int64_t(g) + sign * rate * n);
          done = true;
          if (stop_needed) {
            BendCmd stop;
            stop.kind = BendCmd::Stop;
            out.commands[std::make_pair(v, s.end_tick)] = stop;
          }
        }
      }
      if (!done) {
        c.kind = BendCmd::Frequency;
        // Rounding up gets the line to its target by frame k unless the $7FFF cap bites; the
        // target absorbs the excess, so no Stop is added.
        c.rate = uint16_t(std::clamp<int64_t>((d + k - 1) / k, 1, 0x7FFF));
        c.target = l;
        last_freq = l;
      }
      out.commands[key] = c;
      out.lines.push_back({v, s.start_tick, s.end_tick, s.start_freq});
      prev_end = s.end_tick;
    }
    for (auto& w : voices[v]) {
      const std::size_t n = w.cells.size() / 3;
      for (std::size_t i = 0; i < n; ++i) {
        if (w.cells[3 * i] != 15) continue;
        const uint64_t tick = uint64_t(w.first_tick) + i;
        // Runs after all the voice's lines are packed, since a Stop also keeps the cell at its
        // tick.
        if (tick <= UINT32_MAX && out.commands.contains(std::make_pair(v, uint32_t(tick)))) continue;
        w.cells[3 * i] = w.cells[3 * i + 1] = w.cells[3 * i + 2] = 0;
      }
    }
  }
  return out;
}

// Range of dot values at `tick` whose frequency rounds into 1..65535 without clamping, for the
// last note at or before that tick. Nothing is returned when there is no such note or no such
// value.
std::optional<std::pair<int32_t, int32_t>> dot_value_range(const std::vector<uint8_t>& steps,
                                                           const std::vector<uint8_t>& cells,
                                                           uint8_t transpose,
                                                           const FreqTable& table,
                                                           int32_t top_note, int32_t tick) {
  std::vector<BendEvent> events;
  note_events(steps, cells, transpose, 0, events);
  std::optional<uint8_t> pitch;
  for (const BendEvent& e : events)
    if (e.kind == 0 && e.tick <= tick) pitch = e.pitch;
  if (!pitch) return std::nullopt;
  // The smallest value whose frequency reaches `at_least`, or 32768 when none does.
  auto first_reaching = [&](double at_least) {
    // The bisection relies on frequency not falling as the value rises. 32768 is only the "none"
    // result and is never evaluated.
    int32_t lo = -32768, hi = 32768;
    while (lo < hi) {
      // Halving the distance rounds towards lo for negative values too; (lo + hi) / 2 would turn
      // -3 and -2 into -2 and never finish.
      const int32_t mid = lo + (hi - lo) / 2;
      if (bend_value_at(table, top_note, *pitch, mid) >= at_least)
        hi = mid;
      else
        lo = mid + 1;
    }
    return lo;
  };
  const int32_t lowest = first_reaching(0.5);
  const int32_t highest = first_reaching(65535.5) - 1;
  if (highest < lowest) return std::nullopt;
  return std::make_pair(lowest, highest);
}

// Ticks, counted from the pattern's start, of gliding notes where a line ends on the same tick at
// exactly the note's own table frequency. Each such note is reported once.
std::vector<int32_t> glides_met_by_lines(const std::vector<uint8_t>& steps,
                                         const std::vector<uint8_t>& cells, uint8_t transpose,
                                         const FreqTable& table, int32_t top_note) {
  std::vector<BendEvent> events;
  note_events(steps, cells, transpose, 0, events);
  const auto segs = segments(events, table, top_note).first;
  std::vector<int32_t> out;
  for (const BendEvent& e : events) {
    if (e.kind != 0 || e.jumps) continue;
    const uint16_t f = uint16_t(entry(table, e.pitch & 127) & 0xFFFF);
    for (const BendSegment& s : segs)
      if (int64_t(s.end_tick) == e.tick && s.end_freq == f) {
        out.push_back(e.tick);
        break;
      }
  }
  return out;
}

}  // namespace bend
