#include "sidcore/fit/bendfit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace bendfit {
namespace {

constexpr float kDead = 0.03f;

float dead(float v) { return std::abs(v) < kDead ? 0.0f : v; }

// The value of the last sample at or before `at`; before the first, the first; none: 0.
float held(const std::vector<BendSample>& s, double at) {
  if (s.empty()) return 0;
  auto it = std::upper_bound(s.begin(), s.end(), at,
                             [](double t, const BendSample& x) { return t < x.time; });
  if (it == s.begin()) return s.front().value;
  return std::prev(it)->value;
}

float held_dead(const std::vector<BendSample>& s, double at) { return dead(held(s, at)); }

int32_t round_offset(float v) {
  if (std::isnan(v) || std::abs(v) < kDead) return 0;
  const double r = std::round(double(v));
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(r);
}

uint64_t clamp_step(double x) {
  if (std::isnan(x) || x <= 0) return 0;
  if (x >= 4294967295.0) return 4294967295u;
  return uint64_t(x);
}

bool line_fits(const std::vector<BendSample>& s, uint64_t a, float p, uint64_t z, float q,
               float limit) {
  auto line = [&](double x) {
    const double frac = z == a ? 0.0 : (x - double(a)) / (double(z) - double(a));
    return p + (q - p) * float(frac);
  };
  auto ok = [&](float l, float v) {
    const float d = std::abs(l - v);
    return !std::isnan(d) && d <= limit;
  };
  // Samples are in time order (a leading point before every step may come first).
  for (const BendSample& x : s) {
    if (x.time > double(z)) break;
    if (x.time > double(a) && !ok(line(x.time), dead(x.value))) return false;
  }
  // Every step in (a, z]: the held value is one value from a sample up to the next, and a
  // straight line is farthest from one value at the ends of such a run, so only the ends of
  // each run are checked (a long note with few samples costs the samples, not its steps).
  uint64_t k = a + 1;
  while (k <= z) {
    const float v = held_dead(s, double(k));
    uint64_t end = z;
    auto next = std::upper_bound(s.begin(), s.end(), double(k),
                                 [](double t, const BendSample& x) { return t < x.time; });
    if (next != s.end()) {
      const uint64_t change = clamp_step(std::ceil(next->time));  // first step that holds it
      if (change > k && change <= z) end = change - 1;
    }
    if (!ok(line(double(k)), v) || !ok(line(double(end)), v)) return false;
    k = end + 1;
  }
  return true;
}

struct Fitted {
  uint64_t step;
  float value;
  float error;
};

// The points of one fit from step b (value c) towards step d; a closed fit ends on the fixed
// point (d, f), which the caller already has.
std::vector<BendPoint> fit_bend(const std::vector<BendSample>& s, uint64_t b, float c, uint64_t d, bool closed,
                                float f_end, float tolerance) {
  const float m = std::max(tolerance, 0.1f) / 100.0f;
  const uint64_t K = d == 0 ? 0 : d - 1;
  const uint64_t h = closed ? d : K;
  if (b >= h) return {};
  // Turning points.
  std::vector<std::pair<double, float>> turns;
  enum { None, Rising, Falling } state = None;
  float t = 0;
  double u = 0;
  for (const BendSample& x : s) {
    if (!(x.time > double(b) && x.time < double(h))) continue;
    const float w = dead(x.value);
    switch (state) {
      case None:
        if (w > c + m) state = Rising, t = w, u = x.time;
        else if (w < c - m) state = Falling, t = w, u = x.time;
        break;
      case Rising:
        if (w > t) t = w, u = x.time;
        else if (w < t - m) turns.push_back({u, t}), state = Falling, t = w, u = x.time;
        break;
      case Falling:
        if (w < t) t = w, u = x.time;
        else if (w > t + m) turns.push_back({u, t}), state = Rising, t = w, u = x.time;
        break;
    }
  }
  std::vector<Fitted> pts;
  auto into = [&](uint64_t v) { return std::min(std::max(v, b + 1), h); };
  for (const auto& [tu, tv] : turns) {
    uint64_t st = into(clamp_step(std::ceil(tu)));
    if (std::abs(held_dead(s, double(st)) - tv) > m) st = into(clamp_step(std::round(tu)));
    if (closed && st == h) continue;
    const float e = std::abs(tv - held_dead(s, double(st)));
    if (!pts.empty() && pts.back().step == st) {
      if (std::abs(tv - c) > std::abs(pts.back().value - c)) pts.back().value = tv, pts.back().error = e;
    } else {
      pts.push_back({st, tv, e});
    }
  }
  // The end point: the fixed one, or where the bend settles on its final value.
  if (closed) {
    pts.push_back({d, f_end, 0});
  } else {
    const float v = held_dead(s, double(K));
    const uint64_t o = pts.empty() ? b + 1 : pts.back().step + 1;
    uint64_t at = K;
    if (o < K) {
      // Steady from o2 on: no sample from o2 to K is off the final value, so o2 must pass the
      // last sample up to K that is off it.
      double off = -std::numeric_limits<double>::infinity();
      for (const BendSample& x : s)
        if (x.time <= double(K) && !(std::abs(dead(x.value) - v) < kDead)) off = std::max(off, x.time);
      for (uint64_t o2 = o; o2 < K; ++o2) {
        if (!(double(o2) > off)) {
          o2 = std::max(o2, clamp_step(std::floor(off)));  // the loop's step moves past it
          continue;
        }
        if (std::abs(held_dead(s, double(o2)) - v) < kDead) {
          at = o2;
          break;
        }
      }
    }
    pts.push_back({at, v, 0});
  }
  // Straight lines between the points.
  std::vector<Fitted> out;
  uint64_t cs = b;
  float cv = c, E = 0;
  for (const Fitted& f : pts) {
    while (cs < f.step) {
      if (f.step == cs + 1 || line_fits(s, cs, cv, f.step, f.value, std::max(E, f.error) + m)) break;
      uint64_t j = cs + 1;
      while (j + 1 < f.step && line_fits(s, cs, cv, j + 1, held_dead(s, double(j + 1)), E + m)) ++j;
      const float hv = held_dead(s, double(j));
      out.push_back({j, hv, 0});
      cs = j, cv = hv, E = 0;
    }
    if (cs >= f.step) {
      E = f.error;
      continue;
    }
    out.push_back(f);
    cs = f.step, cv = f.value, E = f.error;
  }
  if (closed && !out.empty()) out.pop_back();
  // Flat runs.
  std::vector<BendPoint> res;
  float prev = c;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const bool last = i + 1 == out.size();
    if (!last && out[i].value == prev && out[i + 1].value == out[i].value) continue;
    if (last && out[i].value == prev && (!closed || out[i].value == f_end)) continue;
    prev = out[i].value;
    const float q = float(std::round(double(out[i].value) * 256.0) / 256.0);
    res.push_back({uint32_t(std::min<uint64_t>(out[i].step, 4294967295u)), q});
  }
  return res;
}

}  // namespace

int32_t note_offset_at(const std::vector<BendSample>& samples, double step) {
  return round_offset(held(samples, step));
}

namespace {

// The samples less the whole semitones held at a note's start, or as they are.
std::vector<BendPoint> fit_on_note(const std::vector<BendSample>& samples, std::optional<uint32_t> note, uint64_t b,
                                   float c, uint64_t d, bool closed, float f, float tolerance) {
  const int32_t o = note ? round_offset(held(samples, double(*note))) : 0;
  if (o == 0) return fit_bend(samples, b, c, d, closed, f, tolerance);
  std::vector<BendSample> moved = samples;
  for (BendSample& x : moved) x.value -= float(o);
  return fit_bend(moved, b, c, d, closed, f, tolerance);
}

}  // namespace

std::vector<BendPoint> fit_bend_span(const std::vector<BendSample>& samples, const std::vector<uint32_t>& note_starts,
                                     uint32_t start_step, float start_value, uint32_t end_step, float end_value,
                                     float tolerance) {
  std::vector<BendPoint> result;
  if (samples.empty()) return result;
  std::vector<uint32_t> inner;
  std::optional<uint32_t> sounding;
  for (uint32_t n : note_starts) {
    if (n > start_step && n < end_step) inner.push_back(n);
    if (n <= start_step) sounding = n;
  }
  auto add = [&](const std::vector<BendPoint>& pts) { result.insert(result.end(), pts.begin(), pts.end()); };
  if (inner.empty()) {
    add(fit_on_note(samples, sounding, start_step, start_value, end_step, true, end_value, tolerance));
    return result;
  }
  add(fit_on_note(samples, sounding, start_step, start_value, inner.front(), false, 0, tolerance));
  for (std::size_t i = 0; i + 1 < inner.size(); ++i)
    add(fit_on_note(samples, inner[i], inner[i], 0, inner[i + 1], false, 0, tolerance));
  add(fit_on_note(samples, inner.back(), inner.back(), 0, end_step, true, end_value, tolerance));
  return result;
}

std::vector<BendPoint> fit_note_bends(const std::vector<BendSample>& samples,
                                      const std::vector<uint32_t>& note_starts, uint32_t end_step,
                                      float tolerance) {
  std::vector<BendPoint> result;
  if (samples.empty()) return result;
  for (std::size_t i = 0; i < note_starts.size(); ++i) {
    const uint32_t s = note_starts[i];
    const uint32_t stop = i + 1 < note_starts.size() ? note_starts[i + 1] : end_step;
    const std::vector<BendPoint> pts = fit_on_note(samples, s, s, 0.0f, stop, false, 0.0f, tolerance);
    result.insert(result.end(), pts.begin(), pts.end());
  }
  return result;
}

}  // namespace bendfit
