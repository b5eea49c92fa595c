/*
 * Collects what surrounds an edited clip and moves it into that clip's coordinates: positions
 * become ticks from its start, and pitches shift by the difference of the two transposes. For the
 * clip's own voice, voice_notes_in_span first sweeps the gaps between clips for lane marks, then
 * walks the visible neighbours for notes, bend lines, marks and labelled spans. For the other
 * voices, shadow_notes gathers notes alone, through span_notes. Both return an empty result when
 * the voice or clip index is out of range.
 */
#include "mapping/voice_notes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "mapping/strf.h"

namespace app {
namespace {

uint32_t tick_of(double t) {
  // Written as a negation so that NaN also becomes 0. Both limits are tested before the cast,
  // since converting an out-of-range double to an integer is undefined.
  if (!(t > 0)) return 0;
  if (t >= 4294967295.0) return UINT32_MAX;
  return uint32_t(t);
}

int64_t whole_saturating(double x) {
  if (std::isnan(x)) return 0;
  // The bounds sit just inside the int64_t range of about 9.223e18, so the cast below is reached
  // only with values that fit.
  if (x <= -9.2e18) return std::numeric_limits<int64_t>::min();
  if (x >= 9.2e18) return std::numeric_limits<int64_t>::max();
  return int64_t(x);
}

// Spans are half-open: one covering 8 to 12 does not overlap a view starting at 12. Adding in
// double keeps tick + len from wrapping.
bool overlaps(double a, double b, const VisibleSpan& s) {
  return a < double(s.tick) + double(s.len) && double(s.tick) < b;
}

// A neighbouring span's notes in the edited clip's coordinates.
std::vector<ClipNote> span_notes(const Song& song, std::size_t v, const VisibleSpan& s, double x_shift,
                                 int pitch_shift, ClipRef ref, const DrumTable* drums, const VoiceColours& colours) {
  const ClipInst& c = song.arrangement[v][s.clip];
  std::vector<ClipNote> notes = clip_notes(song, c.seq, s.step, s.len);
  if (drums) notes = drum_view_notes(std::move(notes), *drums, v, colours);
  for (ClipNote& n : notes) {
    n.start += x_shift;
    n.pitch = uint32_t(int64_t(n.pitch) + pitch_shift);
    n.step = ref;
  }
  return notes;
}

}  // namespace

SpanNotes voice_notes_in_span(const Song& song, std::size_t voice, std::size_t clip,
                              const std::vector<VisibleSpan>& spans, double span_start, double span_end,
                              const slides::SlideLines* slides, const std::vector<CommandRow>& rows,
                              const VoiceColours& colours, bool drum_view) {
  SpanNotes out;
  if (voice >= VOICES || clip >= song.arrangement[voice].size()) return out;
  const ClipInst& me = song.arrangement[voice][clip];
  std::optional<DrumTable> drums;
  if (drum_view) drums = song.drum_note_rows();

  // Lane events in the stretches between clips.
  std::vector<std::pair<uint64_t, uint64_t>> stretches;
  for (const VisibleSpan& s : spans) stretches.push_back({s.tick, uint64_t(s.tick) + s.len});
  // The edited clip counts with its full length, so lane events under it are left out of the gaps.
  stretches.push_back({me.start, uint64_t(me.start) + song.clip_length(me)});
  std::sort(stretches.begin(), stretches.end());
  uint64_t g = tick_of(span_start);
  // An exclusive end, one past the tick that holds span_end; 64 bits leave room for the increment
  // after saturation.
  const uint64_t j = uint64_t(tick_of(span_end)) + 1;
  auto gap = [&](uint64_t from, uint64_t to) {
    auto marks = command_lane_marks(song, MarkWindow{}, to - from, voice, uint32_t(from), rows);
    for (LaneMark& m : marks) {
      // Marks arrive counted from the gap's start. For a gap before the clip the unsigned
      // difference wraps on purpose: an event at tick 4 with the clip at 16 reads as -12 when cast
      // to int64_t.
      m.step += from - uint64_t(me.start);
      out.marks.push_back(std::move(m));
    }
  };
  // g is the first tick not yet passed, which needs the stretches sorted. With one clip at 16 to
  // 24 and a view of 0 to 40, the gaps are 0 to 16 and 24 to 41.
  for (const auto& [a, b] : stretches) {
    if (g < a && g < j) gap(g, std::min(j, a));
    // The maximum keeps g from moving back when a stretch lies inside an earlier one.
    g = std::max(g, b);
  }
  if (g < j) gap(g, j);

  for (const VisibleSpan& s : spans) {
    if (s.clip == clip || s.clip >= song.arrangement[voice].size() || !overlaps(span_start, span_end, s)) continue;
    const ClipInst& c = song.arrangement[voice][s.clip];
    const ClipRef ref = clip_ref(voice, s.clip);
    const double x_shift = double(s.tick) - double(me.start);
    // Transposes are read as signed bytes: a neighbour at +2 beside an edited clip at -1 is raised
    // by 3, so pitch 40 shows as 43.
    const int pitch_shift = int(int8_t(c.transpose)) - int(int8_t(me.transpose));
    BendInputs in;
    in.notes = clip_notes(song, c.seq, s.step, s.len);
    if (drums) in.notes = drum_view_notes(std::move(in.notes), *drums, voice, colours);
    in.glide_lengths = glide_map(in.notes);
    if (!first_step_stands_alone(song, c)) in.lead_in = lead_in_steps(song, voice, s.clip, spans);
    in.lead_out = lead_out_steps(song, voice, s.clip, spans);
    if (slides) in.slides = SlidesAt{slides, voice, s.tick};
    // Bend lines are computed from the notes while they are still in the neighbour's own
    // coordinates; lines and notes are then shifted separately, once each.
    const BendLines lines = bend_lines(song, c.seq, s.step, s.len, in);
    for (const BendLine& line : lines.lines) {
      if (!line_bends(line)) continue;
      BendLine moved;
      for (const auto& [x, p] : line) moved.push_back({x + x_shift, p + float(pitch_shift)});
      out.bend_lines.push_back(std::move(moved));
    }
    for (ClipNote n : in.notes) {
      n.start += x_shift;
      n.pitch = uint32_t(int64_t(n.pitch) + pitch_shift);
      n.step = ref;
      n.instrument = 0;
      out.notes.push_back(std::move(n));
    }
    auto marks = command_lane_marks(song, MarkWindow{true, c.seq, s.step}, s.len, voice, s.tick, rows);
    // A neighbour to the left gives a negative shift that wraps as unsigned, so a mark at step 2
    // of a clip 16 ticks earlier lands on -14.
    const uint64_t shift = uint64_t(whole_saturating(x_shift));
    for (LaneMark& m : marks) {
      m.step += shift;
      out.marks.push_back(std::move(m));
    }
    // The end comes from the visible length, so a partly covered clip is outlined only where it
    // shows.
    out.spans.push_back({ref, x_shift, x_shift + double(s.len), clip_label(c)});
  }
  return out;
}

std::vector<ClipNote> shadow_notes(const Song& song, std::size_t voice, std::size_t clip, double span_start,
                                   double span_end, const VoiceColours& colours, bool drum_view) {
  std::vector<ClipNote> out;
  if (voice >= VOICES || clip >= song.arrangement[voice].size()) return out;
  const ClipInst& me = song.arrangement[voice][clip];
  std::optional<DrumTable> drums;
  if (drum_view) drums = song.drum_note_rows();
  for (std::size_t v = 0; v < VOICES; ++v) {
    if (v == voice) continue;
    for (const VisibleSpan& s : song.visible_spans(v)) {
      if (s.clip >= song.arrangement[v].size() || !overlaps(span_start, span_end, s)) continue;
      const ClipInst& c = song.arrangement[v][s.clip];
      const ClipRef ref = clip_ref(v, s.clip);
      const double x_shift = double(s.tick) - double(me.start);
      const int pitch_shift = int(int8_t(c.transpose)) - int(int8_t(me.transpose));
      const std::string label = clip_label(c);
      for (ClipNote n : span_notes(song, v, s, x_shift, pitch_shift, ref, drums ? &*drums : nullptr, colours)) {
        // Voices are numbered from 1 in the label, and the note's own label is kept at its end.
        n.label = strf("Voice %zu, clip %s: %s\nClick to edit that clip.", v + 1, label.c_str(), n.label.c_str());
        // Notes placed on a drum row keep the colour they already have; the rest take their
        // voice's colour.
        if (!n.drum_row) n.colour = colours[v];
        out.push_back(std::move(n));
      }
    }
  }
  return out;
}

}  // namespace app
