/*
 * Draws each note's pitch as a list of points, in semitones relative to the note's own table
 * frequency. The step and cell bytes become events, and the events become bend segments and
 * starting frequencies. For each note the code first places its opening (held, gliding or
 * sliding), then merges the bend segments and slides inside it in tick order, filling gaps with
 * holds. The current pitch is carried along twice, as the frequency g and as the semitones f, and
 * both must be updated together.
 */
#include "sidcore/pack3/builders/pitch_lines.h"

#include <cmath>

namespace bend {
namespace {

double semis(double f, double nf) {
  // Written as a negation so that NaN is caught as well as zero and negative frequencies; all of
  // them give 0 semitones instead of a broken logarithm.
  if (!(f > 0) || !(nf > 0)) return 0;
  return 12.0 * std::log2(f / nf);
}

// Moves from frequency b at tick a to frequency d at tick c. The frequency is interpolated
// linearly and converted point by point, so the line bows when seen in semitones: halfway up an
// octave is 1.5 times the frequency, about 7 semitones and not 6.
void nine_points(std::vector<PitchPoint>& out, double a, double b, double c, double d, double nf) {
  for (int k = 0; k <= 8; ++k) {
    const double t = k / 8.0;
    out.push_back({a + t * (c - a), float(semis(b + t * (d - b), nf))});
  }
}

}  // namespace

std::vector<NoteLine> note_pitch_lines(const std::vector<uint8_t>& steps,
                                       const std::vector<uint8_t>& cells, const FreqTable& table,
                                       int32_t top_note, const GlideQuery& glide,
                                       const SlideQuery& slide, bool straight) {
  std::vector<BendEvent> events;
  note_events(steps, cells, 0, 0, events);
  const auto [segs, starts] = segments(events, table, top_note);
  std::vector<BendEvent> notes;
  for (const BendEvent& e : events)
    if (e.kind == 0) notes.push_back(e);
  const int32_t step_count = int32_t(steps.size() / 4);
  auto freq_of = [&](uint8_t pitch) -> double {
    // The top bit of the pitch byte is ignored. A pitch past the table's end gives 0, which semis
    // turns into a flat line.
    const std::size_t i = pitch & 127;
    return i < table.size() ? double(table[i]) : 0.0;
  };
  std::vector<NoteLine> out;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const BendEvent& n = notes[i];
    NoteLine line;
    line.start = n.tick;
    line.end = i + 1 < notes.size() ? notes[i + 1].tick : step_count;
    const double start = n.tick, end = line.end;
    const double nf = freq_of(n.pitch);
    const double p = i < starts.size() ? starts[i] : nf;
    std::vector<BendSegment> within;
    for (const BendSegment& s : segs)
      if (int64_t(s.start_tick) >= n.tick && int64_t(s.start_tick) < line.end) within.push_back(s);
    std::optional<SlideLine> own;
    // Kind 3 is the note's own slide and belongs to its opening; the other kinds are collected
    // further down, which skips kind 3 in turn, so no slide is drawn twice.
    if (!n.jumps && slide) {
      own = slide(n.tick);
      if (own && own->kind != 3) own.reset();
    }
    const bool line_at_start = !within.empty() && int64_t(within[0].start_tick) == n.tick;
    auto& pts = line.points;
    double g = nf;
    auto plain = [&] {
      pts.push_back({start, 0});
      g = nf;
    };
    auto slide_part = [&] {
      for (const auto& [off, st] : own->points) {
        if (start + off > end) break;
        pts.push_back({start + off, st + own->base});
      }
      if (own->arrival) {
        line.arrival = start + *own->arrival;
        line.arrived = line.arrival <= end;
      }
      g = nf * std::pow(2.0, (pts.empty() ? 0.0 : pts.back().semitones) / 12.0);
    };
    // The first note has no note before it to glide from, so the glide query is not asked.
    if (i == 0) {
      if (own && !line_at_start && !n.jumps)
        slide_part();
      else
        plain();
    } else {
      auto [is_glide, w] = glide ? glide(n.tick) : std::make_pair(false, 0.0);
      const double prev_nf = freq_of(notes[i - 1].pitch);
      // The glide's length is meant for the whole way from the previous note. If the note starts
      // from elsewhere, it shrinks or grows with the distance left: 10 steps for 100 to 200 become
      // 5 when starting at 150.
      if (is_glide && nf != prev_nf) w = w * std::abs(nf - p) / std::abs(nf - prev_nf);
      if (n.jumps) {
        plain();
      } else if (line_at_start) {
        pts.push_back({start, float(semis(p, nf))});
        g = nf;
      } else if (own) {
        slide_part();
      } else if (is_glide && p != nf && w > 0) {
        const double q = start + w;
        if (q <= end) {
          nine_points(pts, start, p, q, nf, nf);
          line.arrived = true;
          line.arrival = q;
          g = nf;
        } else {
          // The glide outlasts the note, so it is cut at the frequency reached by then. From 100
          // to 200 in 10 steps, a 4-step note gets to 140, and arrived stays false.
          g = p + (end - start) * (nf - p) / w;
          nine_points(pts, start, p, end, g, nf);
        }
      } else {
        plain();
      }
    }
    double f = semis(g, nf);
    struct Slide {
      int32_t tick;
      SlideLine line;
    };
    std::vector<Slide> slides;
    if (slide)
      for (int32_t t = line.start; t < line.end; ++t)
        if (auto s = slide(t); s && s->kind != 3) slides.push_back({t, *s});
    auto last_tick = [&] { return pts.empty() ? start : pts.back().tick; };
    std::size_t a = 0, b = 0;
    while (a < within.size() || b < slides.size()) {
      // On equal ticks the bend segment goes first. The clamp below then gives it no length and it
      // is skipped, so the slide takes over from the held pitch.
      if (b < slides.size() && (a >= within.size() || slides[b].tick < int64_t(within[a].start_tick))) {
        const Slide& s = slides[b++];
        const double l = s.tick;
        if (last_tick() < l) pts.push_back({l, float(f)});
        if (s.line.kind == 2) f = s.line.base;
        // The slide's first point is skipped, since the hold before it has already brought the
        // line to the slide's tick.
        for (std::size_t k = 1; k < s.line.points.size(); ++k) {
          const double t = l + s.line.points[k].first;
          if (t > end) break;
          pts.push_back({t, float(s.line.points[k].second + f)});
        }
        g = nf * std::pow(2.0, (pts.empty() ? 0.0 : pts.back().semitones) / 12.0);
        f = semis(g, nf);
        continue;
      }
      const BendSegment& s = within[a++];
      const double h = s.start_tick;
      if (last_tick() < h) pts.push_back({h, float(f)});
      double m = s.end_tick;
      // A slide that starts during the segment shortens it in time but not in pitch: the whole
      // change is squeezed in before the slide's tick.
      if (b < slides.size()) m = std::clamp<double>(slides[b].tick, h, s.end_tick);
      if (m == h) continue;
      if (straight) {
        const double s0 = semis(s.start_freq, nf), s1 = semis(s.end_freq, nf);
        for (int k = 0; k <= 8; ++k) pts.push_back({h + k * (m - h) / 8.0, float(s0 + (s1 - s0) * k / 8.0)});
      } else {
        nine_points(pts, h, s.start_freq, m, s.end_freq, nf);
      }
      g = s.end_freq;
      f = semis(g, nf);
    }
    // Holds the last pitch to the note's end, so that the line covers the note's full length.
    if (last_tick() < end) pts.push_back({end, float(f)});
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace bend
