// How loud each note of the open clip plays, from the level trace the slides analysis records
// while it plays the song: a note with no end gets the levels along its length (a fading tail, or
// a lit one while it sustains), a note with an end its release after the bar, for as long as it
// sounds and never past the next note. Pure functions; the clip editor calls them every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "mapping/clip_notes.h"
#include "sidcore/render/analysis/slide_lines.h"

namespace app {

// (ticks after the note's start, level 0 to 1)
using LoudnessPoint = std::pair<double, float>;

// The notes (in clip-step order, starts in clip ticks) each given its curve in `points`; with no
// trace every curve is empty.
std::vector<ClipNote> notes_with_loudness(std::vector<ClipNote> notes, const std::vector<slides::SlideFrame>* trace,
                                          uint32_t clip_start, std::size_t voice);
// The points of frames [from, to) of the trace for the note starting at song tick `start`.
std::vector<LoudnessPoint> loudness_points(std::span<const slides::SlideFrame> trace, std::size_t from, std::size_t to,
                                           double start, const ClipNote& note, std::size_t voice);
// The first and last point and every point whose level differs from its neighbour's before or
// after it: a run of equal levels keeps its ends.
std::vector<LoudnessPoint> thin_curve(const std::vector<LoudnessPoint>& points);

}  // namespace app
