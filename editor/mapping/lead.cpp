/*
 * Collects the ticks around a clip on its voice: back to the last struck note before its start,
 * and forward to the next struck note or bend point after its end. Both searches walk the voice's
 * visible spans, which must come in ascending tick order, read covered ticks through read_tick and
 * fill gaps between spans with zeros. Notes are rewritten against the asked clip's transpose, so
 * they fit beside its own steps.
 */
#include "mapping/lead.h"

#include <algorithm>

#include "mapping/clip_notes.h"

namespace app {
namespace {

// The step and cell of a clip's pattern at a pattern step, the note re-expressed.
void read_tick(const Song& song, const ClipInst& src, int8_t to, uint64_t step, uint8_t out_step[4],
               uint8_t out_cell[3]) {
  // Zeroed first, so a step or command the pattern does not return reads as empty.
  std::fill(out_step, out_step + 4, 0);
  std::fill(out_cell, out_cell + 3, 0);
  if (const auto s = song.pattern_step(src.seq, step)) {
    out_step[0] = reexpress_note(s->note, s->flags, int8_t(src.transpose), to);
    out_step[1] = s->flags;
    out_step[2] = s->instr;
    out_step[3] = s->vel;
  }
  if (const auto c = song.pattern_command(src.seq, step)) {
    out_cell[0] = c->kind;
    out_cell[1] = c->p1;
    out_cell[2] = c->p2;
  }
}

}  // namespace

uint8_t reexpress_note(uint8_t note, uint8_t flags, int8_t from, int8_t to) {
  if (!strikes(note) || (flags & PatternStep::NO_TRANSPOSE)) return note;
  // Note 40 from a clip at +12, shown against one at 0, becomes 52.
  return uint8_t(note + from - to);
}

bool first_step_stands_alone(const Song& song, const ClipInst& clip) {
  const auto s = song.pattern_step(clip.seq, clip.offset);
  return s && strikes(s->note) && !glides_untied(s->flags);
}

std::optional<LeadSteps> lead_in_steps(const Song& song, std::size_t voice, std::size_t clip,
                                       const std::vector<VisibleSpan>& spans) {
  if (voice >= VOICES || clip >= song.arrangement[voice].size()) return std::nullopt;
  const ClipInst& me = song.arrangement[voice][clip];
  const int8_t to = int8_t(me.transpose);
  const uint64_t s = me.start;
  uint64_t t = s;
  // Collected back to front, one tick at a time.
  std::vector<std::array<uint8_t, 4>> steps;
  std::vector<std::array<uint8_t, 3>> cells;
  for (std::size_t k = spans.size(); k-- > 0;) {
    const VisibleSpan& span = spans[k];
    if (span.tick >= s) continue;
    if (span.clip >= song.arrangement[voice].size()) continue;
    const ClipInst& src = song.arrangement[voice][span.clip];
    const uint64_t e = std::min<uint64_t>(s, uint64_t(span.tick) + span.len);
    // Ticks between this span and the later one are empty. With the clip at 6 and a span over
    // ticks 0 to 3, ticks 5 and 4 are added before tick 3 is read.
    for (; t > e; --t) {
      steps.push_back({});
      cells.push_back({});
    }
    // Compares before decrementing, so the body sees e - 1 down to span.tick, tick 0 included.
    for (uint64_t tick = e; tick-- > span.tick;) {
      std::array<uint8_t, 4> st;
      std::array<uint8_t, 3> ce;
      read_tick(song, src, to, span.step + (tick - span.tick), st.data(), ce.data());
      steps.push_back(st);
      cells.push_back(ce);
      if (strikes(st[0])) {
        LeadSteps out;
        for (std::size_t i = steps.size(); i-- > 0;) {
          out.steps.insert(out.steps.end(), steps[i].begin(), steps[i].end());
          out.cells.insert(out.cells.end(), cells[i].begin(), cells[i].end());
        }
        return out;
      }
    }
    t = span.tick;
  }
  return std::nullopt;
}

LeadSteps lead_out_steps(const Song& song, std::size_t voice, std::size_t clip,
                         const std::vector<VisibleSpan>& spans) {
  LeadSteps out;
  if (voice >= VOICES || clip >= song.arrangement[voice].size()) return out;
  const ClipInst& me = song.arrangement[voice][clip];
  const int8_t to = int8_t(me.transpose);
  const uint64_t e0 = uint64_t(me.start) + song.clip_length(me);
  uint64_t t = e0;
  for (const VisibleSpan& span : spans) {
    const uint64_t end = uint64_t(span.tick) + span.len;
    if (end <= e0 || span.clip >= song.arrangement[voice].size()) continue;
    const ClipInst& src = song.arrangement[voice][span.clip];
    // A span that straddles the end is entered at e0 rather than at its own first tick.
    const uint64_t from = std::max<uint64_t>(span.tick, e0);
    for (; t < from; ++t) {
      out.steps.insert(out.steps.end(), 4, 0);
      out.cells.insert(out.cells.end(), 3, 0);
    }
    for (uint64_t tick = from; tick < end; ++tick) {
      uint8_t st[4], ce[3];
      read_tick(song, src, to, span.step + (tick - span.tick), st, ce);
      out.steps.insert(out.steps.end(), st, st + 4);
      out.cells.insert(out.cells.end(), ce, ce + 3);
      if (ce[0] == CMD_BND || strikes(st[0])) return out;
    }
    t = end;
  }
  // Unlike the lead-in, a search that meets no stopping tick keeps what it has read.
  return out;
}

}  // namespace app
