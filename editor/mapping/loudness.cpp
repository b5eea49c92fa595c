/*
 * Gives notes their loudness curves from a recorded level trace. notes_with_loudness picks a range
 * of frames for a note, along the bar if it is open and after the bar if it ends; loudness_points
 * turns the range into offsets and levels, and thin_curve drops the middle of level runs. Frames
 * must be in ascending position, since the range ends are found by binary search.
 */
#include "mapping/loudness.h"

#include <algorithm>
#include <limits>

namespace app {

std::vector<LoudnessPoint> loudness_points(std::span<const slides::SlideFrame> trace, std::size_t from, std::size_t to,
                                           double start, const ClipNote& note, std::size_t voice) {
  std::vector<LoudnessPoint> out;
  for (std::size_t k = from; k < to && k < trace.size(); ++k) {
    // A frame's level is placed where the next frame begins; the last frame has no next one and
    // uses its own position.
    const double end = trace[k + 1 < trace.size() ? k + 1 : k].position;
    const double offset = end - start;
    if (offset < 0 || (note.open && offset > note.length)) continue;
    out.emplace_back(offset, float(trace[k].levels[voice]) / 255.0f);
  }
  return out;
}

std::vector<LoudnessPoint> thin_curve(const std::vector<LoudnessPoint>& points) {
  std::vector<LoudnessPoint> out;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Testing the ends first also keeps i - 1 and i + 1 inside the vector. Levels 1, 1, 1, 0.5
    // keep the first, third and fourth points.
    const bool ends = i == 0 || i + 1 == points.size();
    if (ends || points[i].second != points[i - 1].second || points[i].second != points[i + 1].second)
      out.push_back(points[i]);
  }
  return out;
}

std::vector<ClipNote> notes_with_loudness(std::vector<ClipNote> notes, const std::vector<slides::SlideFrame>* trace,
                                          uint32_t clip_start, std::size_t voice) {
  for (ClipNote& n : notes) n.points.clear();
  if (!trace || trace->empty() || voice > 2) return notes;
  const std::vector<slides::SlideFrame>& f = *trace;
  // The number of frames before song tick x.
  const auto first = [&](double x) {
    return std::size_t(std::partition_point(f.begin(), f.end(), [x](const slides::SlideFrame& s) { return s.position < x; }) -
                       f.begin());
  };
  for (std::size_t i = 0; i < notes.size(); ++i) {
    ClipNote& n = notes[i];
    const double s = double(clip_start) + n.start;
    const double next = i + 1 < notes.size() ? double(clip_start) + notes[i + 1].start : std::numeric_limits<double>::infinity();
    std::size_t from = 0, to = 0;
    if (n.open) {
      from = first(s), to = first(s + n.length);
    } else {
      // The release after the bar: until the voice falls silent or the level rises again (a new
      // attack), and never past the next note's start.
      from = first(s + n.length);
      const std::size_t limit = first(next);
      to = from;
      // Levels 200, 120, 0 take in three frames, the silent one included, so the curve reaches
      // zero; 200, 120, 180 stop after two.
      if (from < limit)
        for (to = from + 1; to < limit && f[to - 1].levels[voice] != 0 && f[to].levels[voice] <= f[to - 1].levels[voice];)
          ++to;
    }
    // Starts one frame early because that frame's level is placed at its end, which can lie at or
    // after the searched tick.
    const std::vector<LoudnessPoint> points = loudness_points(f, from > 0 ? from - 1 : from, to, s, n, voice);
    if (!n.open && std::all_of(points.begin(), points.end(), [](const LoudnessPoint& p) { return p.second == 0; })) continue;
    n.points = thin_curve(points);
  }
  return notes;
}

}  // namespace app
