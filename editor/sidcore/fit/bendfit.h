// Continuous pitch curves (a MIDI pitch wheel, a bend drawn freehand) turned into the few bend
// points that keep each note's bend line within a tolerance of them.
#pragma once

#include <cstdint>
#include <vector>

namespace bendfit {

// A sample of the curve: time in steps (fractional), value in semitones from the note.
struct BendSample {
  double time = 0;
  float value = 0;
};

// A fitted point: the pitch the bend line reaches on a step, a multiple of 1/256 semitone.
struct BendPoint {
  uint32_t step = 0;
  float value = 0;
  bool operator==(const BendPoint&) const = default;
};

// The whole semitones of the bend held at a step: 0 inside the 0.03 dead zone.
int32_t note_offset_at(const std::vector<BendSample>& samples, double step);

// Every note's points, note by note; each note's offset is taken out of its samples first.
// `note_starts` ascending; the last note runs to `end_step`. Tolerance in cents.
std::vector<BendPoint> fit_note_bends(const std::vector<BendSample>& samples,
                                      const std::vector<uint32_t>& note_starts, uint32_t end_step,
                                      float tolerance);

// The points strictly between two fixed bend points of a clip, (start_step, start_value) and
// (end_step, end_value): one piece a note between them, the last closed on the end value.
std::vector<BendPoint> fit_bend_span(const std::vector<BendSample>& samples, const std::vector<uint32_t>& note_starts,
                                     uint32_t start_step, float start_value, uint32_t end_step, float end_value,
                                     float tolerance);

}  // namespace bendfit
