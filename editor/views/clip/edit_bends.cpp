/*
 * Adds, removes and drags bend points, which are CMD_BND commands in a pattern's command cells,
 * and turns slides into such points. An edit reads the song inside lib::with_song, decides, and
 * then writes with set_step_command or set_song_quietly. A note's slides become points before a
 * new point goes in, so add_bend_point converts first and then reads the cell again. Positions
 * arrive as steps of the edit window; adding its offset gives the pattern step. A drag keeps its
 * state in the caller's drag object, filled on the first frame and updated after a write.
 */
#include <algorithm>
#include <cmath>
#include <variant>

#include "mapping/compete_texts.h"
#include "mapping/lead.h"
#include "mapping/note_moves.h"
#include "sidcore/pack3/builders/bend.h"
#include "sidcore/render/analysis/slide_bends.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_tracker.h"
#include "sidcore/tables/freq.h"
#include "views/clip/clip_edits.h"
#include "views/clip/edit_steps.h"

namespace clip {
// File-local helpers, named so that a unity batch never meets another file's.
namespace bends_parts {

// A dot's id is its window step, with bits 40 and 41 marking dots that do not stand for a bend
// point; bit 41 marks a slide's dot. Masking them off gives the step back: 5 + 2^41 becomes 5.
constexpr uint64_t kTagBits = uint64_t{3} << 40;
constexpr uint64_t kSlideBit = uint64_t{2} << 40;

bool struck_at(const Song& song, uint8_t pattern, uint64_t step) {
  const auto s = song.pattern_step(pattern, step);
  return s && edit_steps::strikes(s->note);
}

bool is_slide(const std::optional<PatternCommand>& c) { return c && c->kind == CMD_FX && c->p1 != 0; }

int64_t clamped_step(int64_t step, uint64_t len) {
  return std::clamp<int64_t>(step, 0, len == 0 ? 0 : int64_t(len) - 1);
}

// The note a point on the window step bends: struck there or before it in the window, else the
// lead-in.
std::optional<uint8_t> bending_note(const Song& song, const EditWindow& w, int64_t step,
                                    std::optional<uint8_t> lead_in) {
  if (step < 0) return lead_in;
  return app::base_note(song, w.pattern, w.offset, uint64_t(step), lead_in);
}

// The steps [from, to) of the note sounding on `at`: from the last struck note at or before it
// (down to `lowest`, else `lowest`) to the next struck note after it (below `end`, else `end`).
std::pair<uint64_t, uint64_t> note_span(const Song& song, uint8_t pattern, uint64_t at, uint64_t lowest,
                                        uint64_t end) {
  uint64_t from = lowest, to = end;
  // The test comes before the count down, so the loop visits `at` first and `lowest` last and does
  // not wrap below 0. With notes struck on 2 and 8, an `at` of 5 gives [2, 8).
  for (uint64_t k = at + 1; k-- > lowest;)
    if (struck_at(song, pattern, k)) {
      from = k;
      break;
    }
  for (uint64_t k = at + 1; k < end; ++k)
    if (struck_at(song, pattern, k)) {
      to = k;
      break;
    }
  return {from, to};
}

// Every slide on the steps [from, to) of the pattern, each at its tick on the voice, turned into
// bend points on a copy of the song (with the slides chained to them), or the refusal.
std::variant<Song, slides::Left> convert_slides_in(
    const slides::SlideBends& bends, const Song& song, std::size_t voice, uint8_t pattern, uint64_t from,
    uint64_t to, const std::function<std::optional<uint32_t>(uint64_t)>& tick_of) {
  std::vector<slides::SlideStart> starts;
  for (uint64_t k = from; k < to; ++k)
    if (is_slide(song.pattern_command(pattern, k)))
      if (const auto tick = tick_of(k)) starts.push_back({{pattern, uint32_t(k)}, *tick});
  return slides::convert_at(bends, song, voice, starts);
}

// The converted copy's command cells and automation lanes become the current song's, quietly.
void install_slide_points(const Song& converted) {
  // This replaces the whole song's cells and lanes with the copy's, so it has to run right after
  // the conversion: an edit made between the two would be lost. The rest of the song is left
  // alone.
  lib::set_song_quietly([&](Song& s) {
    s.cmds = converted.cmds;
    s.automation = converted.automation;
  });
}

std::string no_bend_point_message(const std::string& reason) {
  return "No bend point here: this note's slide cannot become points -- " + reason + ".";
}

// Holds a value in semitones inside the span the step allows, when the context gives one.
double held_to_span(double value, const ClipPitchContext* context, int64_t window_step) {
  if (!context) return value;
  const auto span = bend_value_span(*context, window_step);
  if (!span) return value;
  // The span is in 1/256 semitone: with -512 to 512, a value of 3.0 becomes 768, is held to 512
  // and comes back as 2.0.
  return std::clamp(value * 256.0, double(span->first), double(span->second)) / 256.0;
}

// Neither field set means there was nothing to convert and the edit may go on; `converted` means
// the song was changed; a status means the slides stayed as they were and the edit has to stop.
struct ConversionAnswer {
  bool converted = false;
  std::optional<app::StatusMessage> status;
};

// Step 3 of a click on a bend line: a note with slides has them turned into points first.
ConversionAnswer convert_note_slides(std::optional<ClipRef> open_clip, const EditWindow& w, uint64_t m,
                                     const slides::SlideLines* measured) {
  if (!open_clip) return {};
  const std::size_t voice = app::ref_voice(*open_clip), index = app::ref_index(*open_clip);
  struct Read {
    bool slide = false;
    std::optional<std::variant<Song, slides::Left>> outcome;
    std::string refusal;
  };
  const Read r = lib::with_song([&](const Song* s) -> Read {
    if (!s || voice >= VOICES || index >= s->arrangement[voice].size()) return {};
    const uint32_t start_tick = s->arrangement[voice][index].start;
    const auto [from, to] = note_span(*s, w.pattern, m, w.offset, w.offset + w.len);
    Read out;
    for (uint64_t k = from; k < to && !out.slide; ++k) out.slide = is_slide(s->pattern_command(w.pattern, k));
    if (!out.slide || !measured) return out;
    out.outcome = convert_slides_in(*measured, *s, voice, w.pattern, from, to,
                                    [&](uint64_t k) -> std::optional<uint32_t> {
                                      // A step is one tick: in a clip that starts at tick 100 with
                                      // window offset 4, pattern step 6 plays at 102. note_span
                                      // keeps k at or above the offset, so the subtraction cannot
                                      // wrap.
                                      const uint64_t tick = uint64_t(start_tick) + (k - w.offset);
                                      if (tick > UINT32_MAX) return std::nullopt;
                                      return uint32_t(tick);
                                    });
    if (const auto* left = std::get_if<slides::Left>(&*out.outcome))
      out.refusal = app::slide_refusal_text(*s, *left);
    return out;
  });
  if (!r.slide) return {};
  if (!measured)
    return {false, app::StatusMessage{app::StatusCode::B02,
                                      "No bend point yet: this note's slides are still being measured."}};
  if (const auto* converted = std::get_if<Song>(&*r.outcome)) {
    install_slide_points(*converted);
    return {true, std::nullopt};
  }
  return {false, app::StatusMessage{app::StatusCode::B03, no_bend_point_message(r.refusal)}};
}

}  // namespace bends_parts

// Measurements count only for the song generation they were taken from; a run in progress or a
// changed generation gives null. The pointer belongs to m and must not outlive its results.
const slides::SlideLines* usable_slides(const SlidesMeasurement& m) {
  if (!m.results || m.running || m.generation != lib::song_generation()) return nullptr;
  return m.results.get();
}

std::pair<uint8_t, uint8_t> bend_operands(double semitones) { return app::bnd_operands(semitones); }

// The order matters: a competing command or a missing note ends the click before the slides are
// touched, then the slides are converted, then the cell is read again. `changed` also comes back
// true when the slides became points but the cell had no room for the new one.
BendOutcome add_bend_point(std::optional<ClipRef> open_clip, const EditWindow& window,
                           std::optional<uint8_t> lead_in, int64_t clicked, float pitch,
                           const slides::SlideLines* measured) {
  if (window.len == 0) return {};
  const int64_t l = bends_parts::clamped_step(clicked, window.len);
  const uint64_t m = window.offset + uint64_t(l);
  struct First {
    bool song = false;
    std::optional<std::string> competitor;
    std::optional<uint8_t> note;
  };
  const First first = lib::with_song([&](const Song* s) -> First {
    if (!s) return {};
    return {true, bend_point_competition_text(*s, window.pattern, m),
            bends_parts::bending_note(*s, window, l, lead_in)};
  });
  if (!first.song) return {};
  if (first.competitor) return {false, app::StatusMessage{app::StatusCode::C02, *first.competitor}};
  if (!first.note) return {};
  const bends_parts::ConversionAnswer conversion =
      bends_parts::convert_note_slides(open_clip, window, m, measured);
  if (conversion.status) return {false, conversion.status};
  BendOutcome out{conversion.converted, std::nullopt};
  struct Room {
    bool takes = false;
    bool on_note = false;
  };
  // Read again because the conversion may have changed this cell. An empty cell or an existing
  // bend point takes the new value; another command is kept.
  const Room room = lib::with_song([&](const Song* s) -> Room {
    if (!s) return {};
    const auto c = s->pattern_command(window.pattern, m);
    return {c && (c->kind == 0 || c->kind == CMD_BND), bends_parts::struck_at(*s, window.pattern, m)};
  });
  if (!room.takes) return out;
  // A point on a struck note's own step is written as 0, whatever the click's height. Elsewhere it
  // is the distance from the note: a click at 62.5 over note 60 gives 2.5.
  const double value = room.on_note ? 0.0 : double(pitch) - double(*first.note);
  const auto [p1, p2] = bend_operands(value);
  lib::set_step_command(window.pattern, uint32_t(m), CMD_BND, p1, p2);
  out.changed = true;
  return out;
}

bool remove_bend_point(const EditWindow& window, uint64_t id) {
  // Tagged dots come from slides and glides, so there is no bend point to clear for them.
  if ((id & bends_parts::kTagBits) || window.len == 0) return false;
  const uint64_t step = window.offset + std::min<uint64_t>(id, window.len - 1);
  const bool is_point = lib::with_song([&](const Song* s) {
    if (!s) return false;
    const auto c = s->pattern_command(window.pattern, step);
    return c && c->kind == CMD_BND;
  });
  // Only a bend point is cleared, so a stale id never takes another command with it.
  if (!is_point) return false;
  lib::set_step_command(window.pattern, uint32_t(step), 0, 0, 0);
  lib::record_undo_step("Remove bend point");
  return true;
}

std::vector<DraggedPoint> picked_bend_points(const std::vector<uint64_t>& ids, uint8_t pattern,
                                             uint64_t first, std::optional<uint8_t> lead_in) {
  return lib::with_song([&](const Song* s) {
    std::vector<DraggedPoint> out;
    if (!s) return out;
    for (const app::DotPitch& d : app::picked_dot_pitches(ids, *s, pattern, first, lead_in))
      out.push_back({d.step, d.pitch});
    return out;
  });
}

// Lays the lead-in, the window and the lead-out end to end, so the steps around the window count
// when a bend's range is worked out. ctx.lead_in is the number of ticks put in front, which
// bend_value_span adds to a window step. Returns nothing for a voice or clip the song lacks.
std::optional<ClipPitchContext> clip_pitch_context(const Song& song, std::size_t voice, std::size_t index,
                                                   uint8_t pattern, uint64_t first, uint64_t count) {
  if (voice >= VOICES || index >= song.arrangement[voice].size()) return std::nullopt;
  const std::vector<VisibleSpan> spans = song.visible_spans(voice);
  ClipPitchContext ctx;
  ctx.transpose = song.arrangement[voice][index].transpose;
  if (const auto in = app::lead_in_steps(song, voice, index, spans)) {
    ctx.steps = in->steps;
    ctx.cells = in->cells;
    ctx.lead_in = in->ticks();
  }
  for (uint64_t k = first; k < first + count; ++k) {
    const PatternStep s = edit_steps::at(song, pattern, k);
    const PatternCommand c = song.pattern_command(pattern, k).value_or(PatternCommand{});
    ctx.steps.insert(ctx.steps.end(), {s.note, s.flags, s.instr, s.vel});
    ctx.cells.insert(ctx.cells.end(), {c.kind, c.p1, c.p2});
  }
  const app::LeadSteps out = app::lead_out_steps(song, voice, index, spans);
  ctx.steps.insert(ctx.steps.end(), out.steps.begin(), out.steps.end());
  ctx.cells.insert(ctx.cells.end(), out.cells.begin(), out.cells.end());
  const pack3::FrequencyTable table = pack3::song_frequency_table(song.params);
  for (std::size_t i = 0; i < table.lo.size(); ++i) ctx.freqs.push_back(table.entry(i));
  ctx.top_note = int32_t(table.note_count);
  return ctx;
}

std::optional<ClipPitchContext> clip_pitch_context(std::size_t voice, std::size_t index, uint8_t pattern,
                                                   uint64_t first, uint64_t count) {
  return lib::with_song([&](const Song* s) -> std::optional<ClipPitchContext> {
    if (!s) return std::nullopt;
    return clip_pitch_context(*s, voice, index, pattern, first, count);
  });
}

std::optional<std::pair<int32_t, int32_t>> bend_value_span(const ClipPitchContext& context,
                                                           int64_t window_step) {
  // With a lead-in of 8 ticks, window step 3 is tick 11 and step -8 is tick 0; step -9 lies before
  // the context and gives nothing.
  const int64_t tick = window_step + int64_t(context.lead_in);
  if (tick < 0 || tick > INT32_MAX) return std::nullopt;
  return bend::dot_value_range(context.steps, context.cells, uint8_t(context.transpose), context.freqs,
                               context.top_note, int32_t(tick));
}

// Works on a copy of the pattern's cells, so a refusal leaves the song as it was. Nothing comes
// back if even one point cannot land: outside the window, on a taken cell, or where no note
// sounds. The points hold their places at the drag's start; last_step_delta tells where they lie
// now.
std::optional<std::vector<uint8_t>> moved_bend_point_cells(const Song& song, uint8_t pattern, uint64_t first,
                                                           const std::vector<DraggedPoint>& points,
                                                           int64_t last_step_delta, int64_t step_delta,
                                                           uint64_t count, std::optional<uint8_t> lead_in,
                                                           const ClipPitchContext* context,
                                                           float pitch_delta) {
  if (pattern >= song.cmds.size()) return std::nullopt;
  std::vector<uint8_t> cells = song.cmds[pattern];
  const auto cell_at = [&](int64_t step) -> uint8_t* {
    if (step < 0 || uint64_t(step + 1) * CMD_BYTES > cells.size()) return nullptr;
    return cells.data() + uint64_t(step) * CMD_BYTES;
  };
  // The whole group's old cells are emptied before the first point is put down, so points may move
  // onto each other's places. Points on 3 and 4 moved by 1 land on 4 and 5, and cell 4 must be
  // free by then.
  for (const DraggedPoint& p : points) {
    uint8_t* c = cell_at(std::max<int64_t>(int64_t(first + p.id) + last_step_delta, 0));
    if (!c) return std::nullopt;
    std::fill_n(c, CMD_BYTES, 0);
  }
  const EditWindow w{pattern, first, count};
  for (const DraggedPoint& p : points) {
    const int64_t l = int64_t(p.id) + step_delta;
    if (l < 0 || uint64_t(l) >= count) return std::nullopt;
    uint8_t* c = cell_at(int64_t(first) + l);
    if (!c || c[0] != 0) return std::nullopt;
    const auto note = bends_parts::bending_note(song, w, l, lead_in);
    if (!note) return std::nullopt;
    // The pitch is kept, not the bend: pitch 64 over note 60 is a bend of 4, but over note 62 it
    // is 2.
    double value =
        bends_parts::held_to_span(double(p.pitch) + double(pitch_delta) - double(*note), context, l);
    if (bends_parts::struck_at(song, pattern, first + uint64_t(l))) value = 0;
    const auto [p1, p2] = bend_operands(value);
    c[0] = CMD_BND, c[1] = p1, c[2] = p2;
  }
  return cells;
}

DotsDragFrame drag_bend_points(std::optional<ClipRef> open_clip, const EditWindow& window,
                               std::optional<uint8_t> lead_in, std::optional<DotsDrag>& drag,
                               const std::vector<uint64_t>& ids, int64_t step_delta, float pitch_delta) {
  // The first frame notes the points' steps and pitches. Both deltas count from that start, not
  // from the last frame, so rounding to the operands does not add up.
  if (!drag) drag = DotsDrag{picked_bend_points(ids, window.pattern, window.offset, lead_in), 0, 0};
  if (drag->points.empty()) return {};
  std::optional<ClipPitchContext> context;
  if (open_clip)
    context = clip_pitch_context(app::ref_voice(*open_clip), app::ref_index(*open_clip), window.pattern,
                                 window.offset, window.len);
  const auto cells = lib::with_song([&](const Song* s) -> std::optional<std::vector<uint8_t>> {
    if (!s) return std::nullopt;
    return moved_bend_point_cells(*s, window.pattern, window.offset, drag->points, drag->last_step_delta,
                                  step_delta, window.len, lead_in, context ? &*context : nullptr,
                                  pitch_delta);
  });
  // A refused frame leaves the song and last_step_delta alone, so the points wait at the last
  // place that took them and the next frame still clears the right cells.
  if (!cells) return {};
  std::vector<uint64_t> dragged;
  for (const DraggedPoint& p : drag->points) dragged.push_back(p.id);
  if (step_delta != 0)
    if (auto text = moved_bend_points_refusal(window.pattern, *cells, dragged, window.offset, step_delta))
      return {false, {}, app::StatusMessage{app::StatusCode::C02, std::move(*text)}};
  lib::set_song_quietly([&](Song& s) {
    if (window.pattern < s.cmds.size()) s.cmds[window.pattern] = *cells;
  });
  DotsDragFrame out{true, {}, std::nullopt};
  for (const uint64_t id : dragged) out.picked_dots.push_back(uint64_t(int64_t(id) + step_delta));
  drag->last_step_delta = step_delta;
  drag->last_pitch_delta = pitch_delta;
  return out;
}

BendOutcome drag_bend_point(std::optional<ClipRef> open_clip, const EditWindow& window,
                            std::optional<uint8_t> lead_in, std::optional<BendDotDrag>& drag, uint64_t dot,
                            int64_t target, float pitch) {
  if (window.len == 0) return {};
  const uint8_t pattern = window.pattern;
  const int64_t start = bends_parts::clamped_step(int64_t(dot & ~bends_parts::kTagBits), window.len);
  if (!drag || drag->dot != dot) {
    const uint64_t own = window.offset + uint64_t(start);
    struct Start {
      bool keeps = false, bnd = false;
    };
    const Start at_start = lib::with_song([&](const Song* s) -> Start {
      if (!s) return {};
      const auto c = s->pattern_command(pattern, own);
      const bool bnd = c && c->kind == CMD_BND;
      // A point on a struck note's step is otherwise set to 0; one that already holds a bend there
      // may go on holding one while it stays on that step.
      return {bnd && bends_parts::struck_at(*s, pattern, own) && (c->p1 != 0 || c->p2 != 0), bnd};
    });
    // A point of the user's own moves off its cell; so does a slide's dot, which became the
    // point on its cell as the drag began. A glide's landing dot has no cell of its own.
    const bool owns = (dot & bends_parts::kTagBits) == 0 || ((dot & bends_parts::kSlideBit) && at_start.bnd);
    drag = BendDotDrag{dot, start, at_start.keeps, owns};
  }
  const int64_t o = bends_parts::clamped_step(target, window.len);
  const uint64_t at = window.offset + uint64_t(o);
  std::optional<ClipPitchContext> context;
  if (open_clip)
    context = clip_pitch_context(app::ref_voice(*open_clip), app::ref_index(*open_clip), pattern,
                                 window.offset, window.len);
  struct Read {
    std::optional<uint8_t> note;
    bool on_note = false;
    bool empty = false;
  };
  const Read r = lib::with_song([&](const Song* s) -> Read {
    if (!s) return {};
    const auto c = s->pattern_command(pattern, at);
    return {bends_parts::bending_note(*s, window, o, lead_in), bends_parts::struck_at(*s, pattern, at),
            c && c->kind == 0};
  });
  if (!r.note) return {};
  double value = bends_parts::held_to_span(double(pitch) - double(*r.note), context ? &*context : nullptr, o);
  if (r.on_note && !(drag->keeps_value && o == start)) value = 0;
  const auto [p1, p2] = bend_operands(value);
  if (o != drag->at) {
    // Moving needs an empty target. Both checks come before the old cell is cleared, so a refused
    // move leaves the point where it was.
    if (!r.empty) return {};
    if (auto text = bend_point_refusal_at(pattern, window.offset, o))
      return {false, app::StatusMessage{app::StatusCode::C02, std::move(*text)}};
    if (drag->owns_cell)
      lib::set_step_command(pattern, uint32_t(window.offset + uint64_t(drag->at)), 0, 0, 0);
  }
  lib::set_step_command(pattern, uint32_t(at), CMD_BND, p1, p2);
  drag->at = o;
  // Whatever dot the drag began on, the point now has a cell, and the next move clears it. A
  // glide's landing dot clears nothing on its first move.
  drag->owns_cell = true;
  return {true, std::nullopt};
}

// Finds the slide whose dot lies on the step, then converts the slides of its whole note. Returns
// true only once the points are in the song; a missing measurement, dot or place, or a refusal,
// returns false with the song unchanged.
bool slides_to_dots_for_drag(const slides::SlideLines* measured, uint8_t pattern, uint64_t step) {
  if (!measured || step > UINT32_MAX) return false;
  std::optional<slides::StepRef> key;
  // The dot's step and the slide's may differ: the dot is matched by its own place, and the key
  // then names the step the slide is looked up by.
  for (const slides::DotMark& d : slides::clip_slides(*measured))
    if (d.dot.pattern == pattern && d.dot.step == step) {
      key = d.key;
      break;
    }
  if (!key) return false;
  const auto converted = lib::with_song([&](const Song* s) -> std::optional<Song> {
    if (!s) return std::nullopt;
    const auto places = measured->places.find(*key);
    if (places == measured->places.end() || places->second.empty()) return std::nullopt;
    // A pattern can play in several places; the first one names the voice, and the ticks below are
    // taken on that voice alone.
    const std::size_t voice = std::size_t(places->second.front().voice);
    // The note the slide bends runs from the last struck note at or before it to the next one.
    const auto [from, to] = bends_parts::note_span(*s, pattern, key->step, 0, s->pattern_step_count(pattern));
    const auto tick_of = [&](uint64_t k) -> std::optional<uint32_t> {
      const auto it = measured->places.find({pattern, uint32_t(k)});
      // A slide without a tick here is left out of the conversion by convert_slides_in.
      if (it == measured->places.end()) return std::nullopt;
      for (const slides::SlidePlace& p : it->second)
        if (p.voice == voice) return p.tick;
      return std::nullopt;
    };
    auto outcome = bends_parts::convert_slides_in(*measured, *s, voice, pattern, from, to, tick_of);
    if (auto* song = std::get_if<Song>(&outcome)) return std::move(*song);
    return std::nullopt;
  });
  if (!converted) return false;
  bends_parts::install_slide_points(*converted);
  return true;
}

}  // namespace clip
