// What the roll draws besides the open clip's notes: its bend lines and dots, its command-lane
// marks, the dimmed clips of its voice in view and the other voices' shadow notes.
#include "views/clip/clip_parts.h"

#include <algorithm>

#include "mapping/arp_notes.h"
#include "mapping/bend_lines.h"
#include "mapping/lane_marks.h"
#include "mapping/texts.h"
#include "mapping/voice_notes.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

namespace clip {
namespace {

deckwork::Color32 colour_of(const app::Rgba& c) { return deckwork::Color32::unmultiplied(c.r, c.g, c.b, c.a); }

piano_roll::RollNote roll_note(const app::ClipNote& n, bool drums) {
  piano_roll::RollNote r;
  r.id = n.step;
  r.start = n.start;
  r.len = n.length;
  r.delay = n.delay;
  r.pitch = int32_t(n.pitch);
  r.colour = colour_of(n.colour);
  r.label = n.label;
  r.bare = n.open;
  r.tied = n.tie;
  // Every note but the clip's first names the note before it: only the first keeps the socket
  // that ties it to what sounds into the clip.
  r.prev_note = n.prev_step;
  r.glide = n.glide_arrival;
  r.tail = n.points;
  if (drums && n.drum_row) r.is_drum = true, r.drum_pitch = int32_t(*n.drum_row);
  return r;
}

piano_roll::LaneMark roll_mark(const app::LaneMark& m) {
  piano_roll::LaneMark r;
  r.label = m.label;
  r.text = m.block_text;
  r.tooltip = m.hover;
  for (const app::MarkOperand& o : m.operands) r.operands.push_back({o.name, o.hex, o.value, o.min, o.max});
  r.id = m.id;
  r.step = int64_t(m.step);
  r.row = m.row_index;
  r.kind = m.bar ? 1 : 0;
  r.value = m.bar_value, r.min = m.bar_min, r.max = m.bar_max;
  r.colour = colour_of(m.colour);
  r.dashed = m.on_lane;
  return r;
}

piano_roll::BendLine roll_line(const app::BendLine& l) {
  piano_roll::BendLine out;
  out.reserve(l.size());
  for (const auto& [x, p] : l) out.push_back({x, p});
  return out;
}

std::vector<app::CommandRow> shown_rows(const std::array<bool, 4>& rows) {
  std::vector<app::CommandRow> out;
  for (uint8_t i = 0; i < 4; ++i)
    if (rows[i]) out.push_back(app::CommandRow(i));
  return out;
}

app::VoiceColours voice_colours(const ClipEditorInput& in) {
  app::VoiceColours c;
  for (std::size_t v = 0; v < 3; ++v) {
    const deckwork::Color32 k = in.voice_colours[v];
    c[v] = app::Rgba{k.r, k.g, k.b, 255};
  }
  return c;
}

// The notes the arpeggios and pitch programs play, from the packed image's tick table; built
// again only for another song generation or clip, or once the pointer is let go after a drag.
std::vector<piano_roll::RollNote> arp_roll_notes(const Song& song, ClipEditorState& st, const ClipEditorInput& in,
                                                 const FrameData& d) {
  ArpCache& c = st.arp_cache;
  if (d.arp_frames) {
    c.notes = roll_notes(app::arp_notes(song, d.w.voice, d.w.clip.pattern, uint64_t(d.w.clip.offset),
                                        uint64_t(d.w.clip.length), d.w.start, *d.arp_frames),
                         in.drums);
    c.built = true, c.generation = lib::song_generation(), c.voice = d.w.voice, c.index = d.w.index;
    c.up = !ImGui::IsAnyMouseDown();
  }
  return c.notes;
}

}  // namespace

void read_arp_frames(const ClipEditorState& st, FrameData& d) {
  const ArpCache& c = st.arp_cache;
  const bool up = !ImGui::IsAnyMouseDown();
  if (c.built && c.generation == lib::song_generation() && c.voice == d.w.voice && c.index == d.w.index && !(up && !c.up))
    return;
  d.arp_frames.emplace();
  // A table from before the last edit (a tempo change) would place the bars for the old tempo:
  // ask for a fresh one, except during a drag, which is read again fresh once the button is up.
  if (const auto view = lib::packed_image_view(d.w.start, uint32_t(d.w.clip.length + 1), up))
    d.arp_frames->assign(view->begin(), view->end());
}

std::vector<piano_roll::RollNote> roll_notes(const std::vector<app::ClipNote>& notes, bool drums) {
  std::vector<piano_roll::RollNote> out;
  out.reserve(notes.size());
  for (const app::ClipNote& n : notes) out.push_back(roll_note(n, drums));
  return out;
}

void read_surroundings(const Song& song, ClipEditorState& st, const ClipEditorInput& in, FrameData& d) {
  const OpenWindow& w = d.w;
  const uint64_t first = uint64_t(w.clip.offset), count = uint64_t(w.clip.length);
  const auto spans = song.visible_spans(w.voice);
  // Bend lines and their dots.
  app::BendInputs bi;
  bi.notes = d.notes;
  bi.glide_lengths = app::glide_map(d.notes);
  bi.lead_in = app::lead_in_steps(song, w.voice, w.index, spans);
  bi.lead_out = app::lead_out_steps(song, w.voice, w.index, spans);
  bi.fallback_pitch = float(12 * in.entry_octave + 1);
  // The measured slides bend their notes' lines and show their hollow dots.
  if (in.slides_drawn) bi.slides = app::SlidesAt{in.slides_drawn, w.voice, w.start};
  if (in.slide_dots) bi.slide_dots = *in.slide_dots;
  // The dot under a drag keeps its id as it moves (a slide's dot also once it became a point).
  if (st.drags && st.drags->dot) bi.dragged = app::DraggedDot{st.drags->dot->dot, st.drags->dot->at};
  const app::BendLines lines = app::bend_lines(song, w.clip.pattern, first, count, bi);
  d.bends = {};
  for (const app::BendLine& l : lines.lines) d.bends.lines.push_back(roll_line(l));
  for (const app::BendLine& l : lines.wheel_lines) d.bends.wheel_traces.push_back(roll_line(l));
  st.glide_dots.clear();
  for (const app::BendDot& dot : lines.dots) {
    piano_roll::BendPoint p;
    if (dot.owner_present) p.owner = dot.owner_step;
    p.label = dot.label;
    p.id = dot.id;
    p.tick = dot.step;
    p.pitch = dot.pitch;
    p.hollow = dot.hollow;
    // A dot pulled from its line says what letting go does: the bend from the line's pitch.
    if (st.drags && st.drags->pulled && st.drags->pulled->dot == dot.id && st.roll.point_drag.state == 1 &&
        st.roll.point_drag.id == dot.id)
      p.label = "let go here to bend the line, " + app::signed_two_decimals(double(dot.pitch) - st.drags->pulled->line_pitch);
    d.bends.points.push_back(std::move(p));
    if (dot.id & app::kDotGlide) st.glide_dots.emplace_back(dot.id, uint64_t(dot.step));
  }
  // The gate steps.
  d.gate_offs.clear(), d.gate_ons.clear();
  for (uint64_t c = 0; c < count; ++c)
    if (const auto step = song.pattern_step(w.clip.pattern, first + c)) {
      if (step->note == PatternStep::NOTE_OFF) d.gate_offs.push_back(c);
      else if (step->note == 0 && (step->flags & PatternStep::TIE)) d.gate_ons.push_back(c);
    }
  // The command lane's marks.
  const auto rows = shown_rows(in.rows);
  d.marks.clear();
  for (const app::LaneMark& m :
       app::command_lane_marks(song, app::MarkWindow{true, w.clip.pattern, first}, count, w.voice, w.start, rows))
    d.marks.push_back(roll_mark(m));
  // The clips around it over the view, and the shadow notes: the view's span in song ticks.
  const double from = double(w.start) + st.roll.scroll_tick;
  const double to = from + double(st.roll.grid_rect.GetWidth()) / double(std::max(st.roll.px_per_tick, 1.0f));
  d.context = {};
  const app::VoiceColours colours = voice_colours(in);
  const app::SpanNotes around =
      app::voice_notes_in_span(song, w.voice, w.index, spans, from, to, in.slides_drawn, rows, colours, in.drums);
  d.context.neighbour_notes = roll_notes(around.notes, in.drums);
  for (const app::BendLine& l : around.bend_lines) d.context.neighbour_bend_lines.push_back(roll_line(l));
  for (const app::ClipSpan& s : around.spans) d.context.regions.push_back({s.clip, s.start, s.end, s.label});
  for (const app::LaneMark& m : around.marks) d.context.neighbour_marks.push_back(roll_mark(m));
  if (in.arp) d.context.arp_notes = arp_roll_notes(song, st, in, d);
  if (in.shadows)
    d.context.shadow_notes = roll_notes(app::shadow_notes(song, w.voice, w.index, from, to, colours, in.drums), in.drums);
}

}  // namespace clip
