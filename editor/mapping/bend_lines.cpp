/*
 * Builds the pitch lines and dots drawn over a pattern window, and folds such lines into the
 * coordinates of the timeline miniatures. `bend_lines` joins the lead-in, window and lead-out
 * steps into one run and passes it to `bend::note_pitch_lines`, with two callbacks that supply
 * glide lengths and measured slides. The resulting records give the glide dots and the lines; bend
 * and slide dots come from the cells and the inputs. Dots are built before lines, because a line
 * is extended to reach the dots on it.
 */
#include "mapping/bend_lines.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "mapping/strf.h"
#include "mapping/texts.h"
#include "sidcore/pack3/builders/pitch_lines.h"
#include "sidcore/tables/freq.h"

namespace app {
namespace {

std::optional<bend::SlideLine> as_bend_slide(const slides::SlideLine& s) {
  bend::SlideLine b;
  b.kind = s.kind;
  if (s.arrived) b.arrival = s.arrival;
  b.points = s.points;
  // The interval serves as base from kind 2 up; lower kinds start from 0.
  b.base = s.kind >= 2 ? s.interval : 0.0f;
  return b;
}

// Rounds half away from zero into the signed 64-bit range; not a number gives 0.
int64_t round_saturating(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  // The limits lie just inside the 64-bit range (about 9.22e18), so the cast below never gets a
  // value it can't hold.
  if (r <= -9.2e18) return std::numeric_limits<int64_t>::min();
  if (r >= 9.2e18) return std::numeric_limits<int64_t>::max();
  return int64_t(r);
}

// The pitch of a line's points at x: linear between the point at or before x and the next.
float pitch_at(const std::vector<bend::PitchPoint>& pts, double x, float p, double shift) {
  if (pts.empty()) return p;
  std::size_t last = pts.size();
  for (std::size_t i = 0; i < pts.size(); ++i)
    if (pts[i].tick - shift <= x) last = i;
  // An x before the first point holds that point's offset, and an x past the last holds the last
  // one's.
  if (last == pts.size()) return p + pts[0].semitones;
  if (last + 1 < pts.size()) {
    const double x0 = pts[last].tick - shift, x1 = pts[last + 1].tick - shift;
    if (x > x0 && x < x1 && x1 > x0) {
      const double f = (x - x0) / (x1 - x0);
      return float(double(p) + pts[last].semitones + f * (double(pts[last + 1].semitones) - pts[last].semitones));
    }
  }
  return p + pts[last].semitones;
}

}  // namespace

std::vector<SlideDot> slide_dots_of(const std::vector<slides::DotMark>& marks) {
  std::vector<SlideDot> out;
  // The cell's second byte is a signed semitone count, so 0xFF becomes -1; the third is the
  // fraction.
  for (const slides::DotMark& m : marks)
    out.push_back({m.dot.step, m.dot.pattern, int8_t(m.cell[1]), m.cell[2]});
  return out;
}

std::map<uint64_t, double> glide_map(const std::vector<ClipNote>& notes) {
  std::map<uint64_t, double> out;
  for (const ClipNote& n : notes)
    if (n.glide_arrival) out[n.step] = *n.glide_arrival;
  return out;
}

const slides::SlideLine* slide_for_step(const slides::SlideLines& m, std::size_t voice, uint32_t tick,
                                        const std::array<uint8_t, 5>& key) {
  if (voice > 2) return nullptr;
  const auto& lines = m.lines[voice];
  // The binary search relies on each voice's lines being sorted by start tick. Several lines may
  // share a tick, so the loop below tries them in turn until the source matches.
  auto it = std::lower_bound(lines.begin(), lines.end(), tick,
                             [](const slides::SlideLine& l, uint32_t t) { return l.start_tick < t; });
  for (; it != lines.end() && it->start_tick == tick; ++it)
    if (!it->from_lane && it->source == key) return &*it;
  return nullptr;
}

const slides::SlideLine* slide_for_lane_event(const slides::SlideLines& m, std::size_t voice, uint32_t tick,
                                              uint8_t kind, uint8_t p1, uint8_t p2) {
  if (voice > 2) return nullptr;
  const auto& lines = m.lines[voice];
  auto it = std::lower_bound(lines.begin(), lines.end(), tick,
                             [](const slides::SlideLine& l, uint32_t t) { return l.start_tick < t; });
  // Lane lines are matched by the last three source bytes alone, as a lane event has no step flags
  // or fourth byte to compare.
  for (; it != lines.end() && it->start_tick == tick; ++it)
    if (it->from_lane && it->source[2] == kind && it->source[3] == p1 && it->source[4] == p2) return &*it;
  return nullptr;
}

bool line_bends(const BendLine& line) {
  for (const auto& pt : line)
    if (pt.second != line.front().second) return true;
  return false;
}

BendLines bend_lines(const Song& song, uint8_t pattern, uint64_t first, uint64_t count, const BendInputs& in) {
  BendLines out;
  if (pattern >= song.pool.size() || pattern >= song.cmds.size()) return out;
  const auto& pool = song.pool[pattern];
  const auto& cmds = song.cmds[pattern];
  // The window's steps and cells, the cells kept in step with the steps.
  const uint64_t held = pool.size() / 4;
  // Clips the window to the steps the pattern holds: 16 steps held, first 12 and count 8 give w =
  // 4. A start past the end gives 0, and the bounds below then form an empty range.
  const uint64_t w = first < held ? std::min(count, held - first) : 0;
  std::vector<uint8_t> wsteps(pool.begin() + std::ptrdiff_t(4 * std::min(first, held)),
                              pool.begin() + std::ptrdiff_t(4 * (std::min(first, held) + w)));
  // Cells missing from a shorter command list stay zero, so there are still three bytes for each
  // window step.
  std::vector<uint8_t> wcells(3 * w, 0);
  for (uint64_t i = 0; i < 3 * w; ++i)
    if (3 * first + i < cmds.size()) wcells[i] = cmds[3 * first + i];

  const LeadSteps empty;
  const LeadSteps& lin = in.lead_in ? *in.lead_in : empty;
  const LeadSteps& lout = in.lead_out ? *in.lead_out : empty;
  // From here on indexes count from the start of the joined run: index i is window step i - l0,
  // and negative steps belong to the lead-in.
  const int64_t l0 = int64_t(lin.ticks());
  std::vector<uint8_t> steps = lin.steps, cells = lin.cells;
  steps.insert(steps.end(), wsteps.begin(), wsteps.end());
  cells.insert(cells.end(), wcells.begin(), wcells.end());
  steps.insert(steps.end(), lout.steps.begin(), lout.steps.end());
  cells.insert(cells.end(), lout.cells.begin(), lout.cells.end());
  const int64_t total = int64_t(steps.size() / 4);
  // Out-of-range indexes read as 0, so the callbacks and the loops below can look up a step
  // without checking bounds first.
  auto step_byte = [&](int64_t i, int b) -> uint8_t {
    return i >= 0 && i < total ? steps[std::size_t(4 * i + b)] : 0;
  };
  auto cell_byte = [&](int64_t i, int b) -> uint8_t {
    const std::size_t at = std::size_t(3 * i + b);
    return i >= 0 && at < cells.size() ? cells[at] : 0;
  };

  // The glide into the window's first note starts from what sounds into the window.
  std::optional<std::pair<int64_t, double>> first_glide;
  if (in.lead_in && lin.ticks() > 0) {
    // Stops at the first striking note, whether or not it glides, since later notes have a
    // predecessor inside the window.
    for (uint64_t j = 0; j < w; ++j) {
      const uint8_t note = wsteps[4 * j];
      if (!strikes(note)) continue;
      const uint8_t flags = wsteps[4 * j + 1];
      if (glides_untied(flags))
        first_glide = {l0 + int64_t(j), glide_curve(song, lin.steps[0], note, flags, wsteps[4 * j + 3], lin.steps[2],
                                                    glide_moves_first_frame())};
      break;
    }
  }
  // The length computed from the lead-in takes precedence over the map, which is keyed by window
  // step and so is asked just from l0 on.
  bend::GlideQuery glide = [&](int32_t i) -> std::pair<bool, double> {
    if (first_glide && first_glide->first == i) return {true, first_glide->second};
    if (i >= l0) {
      const auto it = in.glide_lengths.find(uint64_t(i - l0));
      if (it != in.glide_lengths.end()) return {true, it->second};
    }
    return {false, 0.0};
  };
  bend::SlideQuery slide;
  if (in.slides && in.slides->lines) {
    slide = [&](int32_t i) -> std::optional<bend::SlideLine> {
      // Worked out in 64 bits because a lead-in step can fall before tick 0; such ticks have no
      // measured slide.
      const int64_t t = int64_t(in.slides->tick) + i - l0;
      if (t < 0 || t > int64_t(UINT32_MAX)) return std::nullopt;
      // The byte order has to match the `source` of a slide line, which is compared whole: masked
      // flags, fourth byte, then the three cell bytes.
      const std::array<uint8_t, 5> key{uint8_t(step_byte(i, 1) & 0xB0), step_byte(i, 3), cell_byte(i, 0),
                                       cell_byte(i, 1), cell_byte(i, 2)};
      const slides::SlideLines& m = *in.slides->lines;
      if (const auto* s = slide_for_step(m, in.slides->voice, uint32_t(t), key)) return as_bend_slide(*s);
      // When the step's own key finds nothing, a lane event on the same tick is tried. The first
      // event on that tick decides, even if it has no measured line.
      if (in.slides->voice <= 3)
        for (const LaneEvent& e : song.automation[in.slides->voice])
          if (e.tick == t) {
            if (const auto* s = slide_for_lane_event(m, in.slides->voice, uint32_t(t), e.kind, e.p1, e.p2))
              return as_bend_slide(*s);
            break;
          }
      return std::nullopt;
    };
  }

  const pack3::FrequencyTable ft = pack3::song_frequency_table(song.params);
  bend::FreqTable table;
  for (std::size_t i = 0; i < std::min(ft.lo.size(), ft.hi.size()); ++i) table.push_back(ft.entry(i));
  const bool even_in_pitch = song.params.bend_rule == 1 && !song.params.pitch_layer;
  // Records come back in joined-run indexes, with point offsets relative to the note's own pitch.
  const std::vector<bend::NoteLine> records =
      bend::note_pitch_lines(steps, cells, table, int32_t(ft.note_count), glide, slide, even_in_pitch);

  // Bend points.
  for (uint64_t s = 0; s < w; ++s) {
    if (wcells[3 * s] != CMD_BND) continue;
    BendDot d;
    // The whole part is signed and the fraction is added upwards: bytes 0xFF and 0x80 give -1 +
    // 0.5 = -0.5.
    const float o = float(int8_t(wcells[3 * s + 1])) + float(wcells[3 * s + 2]) / 256.0f;
    std::optional<uint64_t> owner;
    // Testing before decrementing visits s down to 0 without wrapping the unsigned counter. The
    // step itself counts, so a bend on a note's own step belongs to that note.
    for (uint64_t k = s + 1; k-- > 0;)
      if (strikes(wsteps[4 * k])) {
        owner = k;
        break;
      }
    d.owner_present = owner.has_value();
    d.owner_step = owner.value_or(0);
    float base;
    if (owner) {
      base = wsteps[4 * *owner];
    } else if (in.lead_in && lin.ticks() > 0) {
      base = lin.steps[0];
    } else {
      // With no note before it in the window or lead-in, the dot borrows the pitch of the next
      // clip note, or the fallback if there is none, so it still has a place to be drawn.
      d.orphan = true;
      base = in.fallback_pitch;
      for (const ClipNote& n : in.notes)
        if (n.start > double(s)) {
          base = float(n.pitch);
          break;
        }
    }
    d.pitch = base + o;
    d.label = signed_two_decimals(o) + (d.orphan ? ", no note before it" : "");
    d.id = s;
    d.step = int64_t(s);
    out.dots.push_back(std::move(d));
  }
  // Glide arrivals.
  for (const bend::NoteLine& r : records) {
    // Glides that start in the lead-in or lead-out, or don't reach their target, get no dot.
    if (r.start < l0 || r.start >= l0 + int64_t(w) || !r.arrived) continue;
    const int64_t n = r.start;
    BendDot d;
    // The dot sits on the nearest whole step, while its label keeps the exact length. It marks the
    // arrival, but its id below holds the step the glide starts on.
    d.step = round_saturating(r.arrival - double(l0));
    d.pitch = float(step_byte(n, 0));
    d.id = kDotGlide | uint64_t(n - l0);
    d.hollow = true;
    const uint8_t flags = step_byte(n, 1), fourth = step_byte(n, 3), instr = step_byte(n, 2);
    uint32_t rate;
    if (flags & PatternStep::GLIDE_SPEED) {
      // The fourth byte counts speed entries from 1, so 1 reads entry 0. The high byte comes
      // first: {0x01, 0x20} gives 0x0120. An index past the table gives a rate of 0.
      const uint16_t e = uint16_t(fourth - 1);
      rate = e < song.speeds.size() ? uint32_t(song.speeds[e][0]) * 256 + song.speeds[e][1] : 0;
    } else if (fourth != 0) {
      rate = fourth;
    } else {
      // A zero fourth byte without the speed flag falls back to the instrument's rate, which the
      // label then says.
      rate = instr < MAX_INSTRUMENTS ? song.instr_glide[instr] : 0;
    }
    const bool own = !(flags & PatternStep::GLIDE_SPEED) && fourth == 0;
    d.label = strf("glide %.1f steps, %srate $%s", r.arrival - double(n), own ? "the instrument's " : "",
                   (rate < 256 ? strf("%02x", rate) : strf("%04x", rate)).c_str());
    out.dots.push_back(std::move(d));
  }
  // Measured slide dots.
  for (const SlideDot& sd : in.slide_dots) {
    if (sd.pattern != pattern || sd.step < first || sd.step >= first + count) continue;
    std::optional<float> base;
    // Looks back from the dot's step to the window's first step for the note it belongs to;
    // failing that the lead-in's first note serves, and without either the dot is dropped.
    for (uint64_t p = uint64_t(sd.step) + 1; p-- > first;) {
      const auto s = song.pattern_step(pattern, p);
      if (s && strikes(s->note)) {
        base = s->note;
        break;
      }
    }
    if (!base && in.lead_in && lin.ticks() > 0) base = lin.steps[0];
    if (!base) continue;
    BendDot d;
    const float o = float(sd.semitones) + float(sd.fine) / 256.0f;
    d.pitch = *base + o;
    d.label = signed_two_decimals(o);
    d.step = int64_t(sd.step - first);
    d.id = kDotSlide + (sd.step - first);
    d.hollow = true;
    out.dots.push_back(std::move(d));
  }
  // The dragged dot keeps its identity.
  if (in.dragged)
    for (BendDot& d : out.dots)
      if (!d.hollow && d.step == in.dragged->step) {
        d.id = in.dragged->id;
        break;
      }

  // Lines.
  for (const bend::NoteLine& r : records) {
    const int64_t h = r.start;
    // Lead-out notes give context but are not drawn. Lead-in notes are kept, because their lines
    // can reach into the window.
    if (h >= l0 + int64_t(w)) continue;
    const double shift = double(l0);
    const int64_t d = h - l0, e = int64_t(r.end) - l0;
    const float p = float(step_byte(h, 0));
    double f = double(e);
    if (h < l0) {
      // A lead-in note has no entry among the clip notes, so its end is taken from the next step
      // with a nonzero note byte, or stays at the record's end.
      for (int64_t k = h + 1; k < total; ++k)
        if (step_byte(k, 0) != 0) {
          f = double(k - l0);
          break;
        }
    } else {
      for (const ClipNote& n : in.notes)
        if (int64_t(n.step) == d) {
          f = n.start + n.length;
          break;
        }
    }
    double g = 0;
    // Finds where the pitch last changes, so that a bend going on after the note's end is still
    // drawn.
    for (std::size_t i = 1; i < r.points.size(); ++i)
      if (r.points[i].semitones != r.points[i - 1].semitones) g = r.points[i].tick - shift;
    int64_t j = 0;
    for (const BendDot& dot : out.dots)
      if (dot.step >= d && dot.step <= e) j = std::max(j, dot.step);
    j = std::max<int64_t>(j, 0);
    // The line runs to the latest of note end, last pitch change and last dot, but not past the
    // record's end. With e = 8, f = 3, g = 5 and a dot on step 4, it ends at 5.
    const double x_end = std::min(double(e), std::max({f, g, double(j)}));
    BendLine line;
    // A line from the lead-in is cut at the window's left edge with an interpolated pitch. Its
    // points at or before x = 0 are skipped below, as this one stands for them.
    if (h < l0) line.push_back({0.0, pitch_at(r.points, 0.0, p, shift)});
    for (const bend::PitchPoint& pt : r.points) {
      const double x = pt.tick - shift;
      if (x > x_end || (h < l0 && x <= 0)) continue;
      line.push_back({x, p + pt.semitones});
    }
    // Closes a line whose last point falls short of x_end, so a held pitch is drawn as a level
    // stretch.
    if (!line.empty() && line.back().first < x_end) line.push_back({x_end, pitch_at(r.points, x_end, p, shift)});
    // A single point at the left edge means the lead-in note doesn't reach into the window.
    if (h < l0 && line.size() < 2) continue;
    out.lines.push_back(std::move(line));
  }

  // The take's pitch wheel as played.
  if (pattern < song.wheels.size() && song.wheels[pattern]) {
    const auto& pts = song.wheels[pattern]->points;
    // The wheel holds its value between points instead of sloping. Before the first point that
    // point's value applies, and without points it is 0.
    auto v = [&](double x) -> float {
      if (pts.empty()) return 0;
      float val = pts[0].second;
      for (const auto& [px, ps] : pts)
        if (px <= x) val = ps;
      return val;
    };
    // Wheel positions count from the pattern's start and notes from the window's, so `first` is
    // added for lookups and taken off again for drawing.
    const double base = double(first);
    for (std::size_t i = 0; i < in.notes.size(); ++i) {
      const double s = in.notes[i].start;
      // Each wheel line runs up to the next note's start, or to the window's end for the last
      // note, even if the note itself is shorter.
      const double e = i + 1 < in.notes.size() ? in.notes[i + 1].start : double(count);
      const float q = float(in.notes[i].pitch);
      BendLine line;
      line.push_back({s, v(base + s) + q});
      for (const auto& [px, ps] : pts)
        if (px > base + s && px < base + e) line.push_back({px - base, ps + q});
      // Samples just before the end, so a wheel point exactly on the next note's start belongs to
      // that note's line alone.
      line.push_back({e, v(base + e - 0.000001) + q});
      out.wheel_lines.push_back(std::move(line));
    }
  }
  return out;
}

std::vector<std::vector<std::pair<float, float>>> timeline_bend_lines(const std::vector<BendLine>& lines,
                                                                      const std::vector<ClipNote>& notes,
                                                                      std::optional<uint8_t> lead_in_pitch,
                                                                      uint32_t base_pitch) {
  std::vector<std::vector<std::pair<float, float>>> out;
  for (const BendLine& line : lines) {
    if (line.empty() || !line_bends(line)) continue;
    std::optional<uint32_t> n;
    for (const ClipNote& c : notes)
      if (c.start == line.front().first) {
        n = c.pitch;
        break;
      }
    if (!n && line.front().first == 0 && lead_in_pitch) n = *lead_in_pitch;
    if (!n) continue;
    // Adding 24 before the second remainder keeps r in 0 to 23 for notes below the base too: note
    // 50 with base 60 gives -10, then 14.
    const int r = ((int(uint8_t(*n)) - int(base_pitch)) % 24 + 24) % 24;
    // The band follows the line's starting note, so a bend crossing a band edge stays in one
    // piece. For note 62 and base 60, r is 2 and top is 85.5: pitch 62 lands at 23.5 and 63 at
    // 22.5, so higher pitches get smaller values.
    const float top = float(uint8_t(*n)) + 25.5f - float(r);
    std::vector<std::pair<float, float>> pts;
    for (const auto& [x, pitch] : line) pts.push_back({float(x), top - pitch});
    out.push_back(std::move(pts));
  }
  return out;
}

}  // namespace app
