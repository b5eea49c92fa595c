// The Note menu's choices and the roll's connection, gate, paste and bend point events, handed
// to the edits that serve them; and the drag sessions of bend points kept between frames.
#include "views/clip/clip_parts.h"
#include "views/clip/note_edits.h"
#include "views/clip/command_lane.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "sidcore/store/lib.h"

namespace clip {
namespace {

namespace ev = piano_roll::ev;

// Takes a step counted from the clip's start and adds the clip's offset to reach the pattern's
// step.
std::optional<PatternStep> word_at(const app::ClipWindow& w, uint64_t clip_step) {
  return lib::with_song([&](const Song* s) -> std::optional<PatternStep> {
    return s ? s->pattern_step(w.pattern, uint64_t(w.offset) + clip_step) : std::nullopt;
  });
}
// A step that can't be read counts as not tied.
bool tied(const app::ClipWindow& w, uint64_t clip_step) {
  const auto s = word_at(w, clip_step);
  return s && (s->flags & PatternStep::TIE);
}
// Both the argument and the result count from the clip's start, so callers can subtract or compare
// them directly.
std::optional<uint64_t> next_struck(const app::ClipWindow& w, uint64_t clip_step) {
  return lib::with_song([&](const Song* s) -> std::optional<uint64_t> {
    return s ? app::next_note_after(*s, w, clip_step) : std::nullopt;
  });
}

// Without a new message the one on show is left standing.
void show(app::Requests& requests, const std::optional<app::StatusMessage>& status) {
  if (status) requests.set_status(status->code, status->text);
}

// Pastes at the clicked cell, or at the playhead when none was clicked, and picks the pasted
// notes.
void paste(ClipEditorState& st, const ClipEditorInput& in, const OpenWindow& ow) {
  if (st.note_clipboard.empty()) return;
  const app::ClipWindow& w = ow.clip;
  // The return above keeps this from dereferencing the end of an empty list.
  const NoteClipboardEntry& first = *std::min_element(
      st.note_clipboard.begin(), st.note_clipboard.end(),
      [](const NoteClipboardEntry& a, const NoteClipboardEntry& b) { return a.rel_step < b.rel_step; });
  const int64_t target = st.clicked_cell ? int64_t(st.clicked_cell->first) : int64_t(st.playhead_step);
  // The earliest note lands on the clicked row and the others keep their distance: 49 and 56
  // pasted on row 52 move by 3 to 52 and 59. In the drum view the pitches stay.
  const int32_t shift = st.clicked_cell && !in.drums ? st.clicked_cell->second - int32_t(first.note) : 0;
  paste_notes_edit(edit_window(w), st.note_clipboard, target, shift);
  std::vector<uint64_t> picks;
  for (const NoteClipboardEntry& e : st.note_clipboard)
    if (const int64_t at = e.rel_step + target; at >= 0 && at < w.length) picks.push_back(uint64_t(at));
  // Notes that would fall outside the clip were left out of the picks above.
  st.roll.set_id_list(std::move(picks));
}

// Shift+T, Shift+G and the Note menu's four connection rows: `key` 'T' or 'G' sets (or, on
// notes that all have it, removes), 't' or 'g' removes.
void connect_by_key(ClipEditorState& st, const OpenWindow& ow, const std::vector<uint64_t>& notes, char key) {
  const app::ClipWindow& w = ow.clip;
  const uint8_t mask = std::tolower(static_cast<unsigned char>(key)) == 't' ? kTie : kGlide;
  const std::vector<Connection> targets = lib::with_song([&](const Song* s) {
    return s ? connection_targets(*s, notes, w, mask, key) : std::vector<Connection>{};
  });
  if (targets.empty()) return;
  // Notes that are partly connected are all connected first; only when every one has the flag does
  // the capital key remove it. The check must follow the empty test, since no targets at all would
  // count as all flagged.
  const bool all = lib::with_song([&](const Song* s) { return s && all_steps_flagged(*s, w.pattern, targets, mask); });
  const bool removal = std::islower(static_cast<unsigned char>(key)) != 0;
  const uint8_t flag = removal || all ? kDisconnect : mask;
  // The length kept from the last glide time drag goes along, so that a new glide can take it.
  std::optional<uint64_t> memo;
  if (st.glide_length) memo = *st.glide_length;
  connect_notes(w.pattern, targets, flag, lead_in_of(w), memo);
}

// One frame of a glide's landing dot dragged sideways: the glide retimed quietly to arrive
// where the dot is, or put back when the dot returns to its step; whether the drag is a glide
// time drag (else it goes on as a bend).
bool glide_time(ClipEditorState& st, const OpenWindow& ow, DragSessions& drags, const ev::MovePoint& e) {
  const app::ClipWindow& w = ow.clip;
  // The low 40 bits of a dot's id are its step from the clip's start; kDotGlide and kDotSlide are
  // tested on the same id.
  const uint64_t note_step = e.point & ((uint64_t(1) << 40) - 1);
  const auto word = word_at(w, note_step);
  if (!word || !app::strikes(word->note)) return false;
  const uint64_t step = uint64_t(w.offset) + note_step;
  std::optional<GlideTimeDrag>& g = drags.glide;
  if (!g || g->dot != e.point) {
    // A drag already running as a bend stays one, and a dot that starts half a semitone or more
    // off its note's pitch isn't a time drag.
    if (drags.dot || std::abs(e.pitch - float(word->note)) >= 0.5f) return false;
    int64_t start = e.tick;
    for (const auto& [id, at] : st.glide_dots)
      if (id == e.point) start = int64_t(at);
    // The word and the speed table are copied before the first write, since every later frame
    // overwrites the song and restore has only these to go back to.
    const auto speeds = lib::with_song([](const Song* s) { return s ? s->speeds : std::vector<std::array<uint8_t, 2>>{}; });
    g = GlideTimeDrag{e.point, step, *word, speeds, start, start, std::nullopt};
  }
  // Besides putting the song back, this drops the length and the undo label, so nothing of the
  // drag is kept.
  const auto restore = [&] {
    const GlideTimeDrag kept = *g;
    lib::set_song_quietly([&](Song& s) { app::restore_glide(s, w.pattern, kept.step, kept.word, kept.speeds); });
    g->length.reset();
    st.pending_undo_label.reset();
  };
  // Still on its first step but a whole semitone off, the dot is being bent: the session ends and
  // the caller carries on with the bend.
  if (std::abs(e.pitch - float(word->note)) >= 1.0f && g->at == g->start) {
    restore();
    g.reset();
    return false;  // on as a bend
  }
  const int64_t target = int64_t(held_step(e.tick, w.length));
  g->at = target;
  // Back on its own step the glide gets its first word and speeds again, not a length worked out
  // anew.
  if (target == g->start) {
    restore();
    return true;
  }
  // The glide's length: to the target, at most up to the next struck note.
  uint64_t length = uint64_t(std::max<int64_t>(target - int64_t(note_step), 1));
  // For a note at 8 with its dot pulled to 14 and the next note struck at 12, the 6 steps are cut
  // to 4.
  if (const auto next = next_struck(w, note_step)) length = std::min<uint64_t>(length, *next - note_step);
  const uint8_t note = word->note;
  lib::set_song_quietly([&](Song& s) { app::set_glide_steps(s, w, step, note, length); });
  // end_drag_sessions takes this as the length for later glides.
  g->length = length;
  st.pending_undo_label = "Glide time";
  return true;
}

// A slide's hollow dot as its drag begins: the note's slides become bend points first, quietly
// (the drag's "Edit command lane" step takes them); whether the drag goes on. Later frames of
// the same drag go on.
bool slide_dot_drag_start(ClipEditorState& st, const ClipEditorInput& in, const OpenWindow& ow, DragSessions& drags,
                          uint64_t dot) {
  // The slides are converted only once per drag; by now the session's dot shows that it was done.
  if (drags.dot && drags.dot->dot == dot) return true;
  const app::ClipWindow& w = ow.clip;
  const uint64_t step = uint64_t(w.offset) + held_step(int64_t(dot & ((uint64_t(1) << 40) - 1)), w.length);
  // Nothing was converted, so the caller drops this move event.
  if (!slides_to_dots_for_drag(in.slides_measured, w.pattern, step)) return false;
  st.lane_drag_dirty = true;
  return true;
}

// One frame of a drag of picked command-lane marks: worked out from the drag's start, written
// quietly; the step is recorded at the release ("Edit command lane" when clip commands move or
// marks change between the CMD and Voice lane rows, else the automation lane event's label).
void drag_marks(ClipEditorState& st, const ClipEditorInput& in, const OpenWindow& ow, DragSessions& drags,
                const ev::MoveMarks& e, app::Requests& requests) {
  const app::ClipWindow& w = ow.clip;
  // Captured once, on the first frame. Every later frame is worked out from these marks, so
  // e.ticks is the whole distance from the start, not the distance since the last frame.
  if (!drags.lane) drags.lane = command_drag_start(w.pattern, ow.voice, e.marks, uint64_t(w.offset), ow.start);
  if (!drags.lane) return;
  // The target row: the shown rows in display order, counted from the top.
  std::optional<uint8_t> target;
  uint64_t shown = 0;
  for (std::size_t i = 0; i < 4; ++i)
    if (in.rows[i] && shown++ == e.row) target = kDisplayRows[i];
  const LaneDragFrame f =
      drag_command_marks(*drags.lane, target, e.ticks, e.copy, uint64_t(w.offset), uint64_t(w.length), ow.start);
  // A message is shown even when the frame writes nothing.
  show(requests, f.status);
  if (!f.write) return;
  const app::CommandSnapshot snapshot = *f.write;
  const uint8_t pattern = w.pattern;
  // Installing the whole snapshot replaces what the last frame wrote, so passing over other marks
  // doesn't pile up changes.
  lib::set_song_quietly([&](Song& s) { app::install_command_snapshot(s, snapshot, pattern); });
  // The ids follow the moved marks, or the selection would stay on the cells they left.
  st.roll.set_mark_list(moved_mark_ids(drags.lane->marks, e.ticks, target));
  const bool clip_command = std::any_of(drags.lane->marks.begin(), drags.lane->marks.end(),
                                        [](const CommandMark& m) { return m.row == ROW_CMD; });
  // Decided again each frame, because the target row can change back during the drag. The dirty
  // flag and the label exclude each other, so a drag ends up under one name.
  if (clip_command || marks_change_rows(drags.lane->marks, target)) {
    st.lane_drag_dirty = true;
    st.pending_undo_label.reset();
  } else {
    st.lane_drag_dirty = false;
    st.pending_undo_label = e.copy ? "Copy automation lane event" : "Move automation lane event";
  }
}

}  // namespace

// Pairs each picked note with the struck note before it in the clip, if there is one. A lower-case
// key also leaves out the notes that don't have the flag, as there is nothing to remove.
std::vector<Connection> connection_targets(const Song& song, const std::vector<uint64_t>& picked, const app::ClipWindow& w,
                                           uint8_t mask, char key) {
  std::vector<Connection> out;
  if (w.length <= 0) return out;
  const uint64_t first = uint64_t(w.offset);
  for (uint64_t id : picked) {
    const uint64_t c = held_step(int64_t(id), w.length);
    Connection t;
    t.step = first + c;
    // The test comes before the decrement, so the clip's first step is still looked at and the
    // unsigned counter can't run below it, even at step 0.
    for (uint64_t k = first + c; k-- > first;)
      if (const auto s = song.pattern_step(w.pattern, k); s && app::strikes(s->note)) {
        t.after_note = true, t.previous = k;
        break;
      }
    // A glide needs something to come from: an earlier note or a sound leading into the clip. A
    // tie is let through without either.
    if (!t.after_note && mask == kGlide && !w.lead_in) continue;
    if (std::islower(static_cast<unsigned char>(key))) {
      const auto s = song.pattern_step(w.pattern, t.step);
      if (!s || !(s->flags & mask)) continue;
    }
    out.push_back(t);
  }
  return out;
}

// True for an empty list, which connect_by_key turns away beforehand. A step that can't be read
// counts as not flagged.
bool all_steps_flagged(const Song& song, uint8_t pattern, const std::vector<Connection>& targets, uint8_t mask) {
  return std::all_of(targets.begin(), targets.end(), [&](const Connection& c) {
    const auto s = song.pattern_step(pattern, c.step);
    return s && (s->flags & mask);
  });
}

// The menu's pattern steps: the note ids held to the clip and moved by its first step.
std::vector<uint64_t> menu_steps(const app::ClipWindow& w, const std::vector<uint64_t>& targets) {
  std::vector<uint64_t> out;
  // With no length, length - 1 below would wrap to a huge step.
  if (w.length <= 0) return out;
  // With offset 16 and length 32, id 40 is held to 31 and becomes pattern step 47.
  for (uint64_t id : targets) out.push_back(uint64_t(w.offset) + std::min<uint64_t>(id, uint64_t(w.length - 1)));
  return out;
}

// Gathers what the menu can offer over all targets. A mixed choice sets both directions, so one
// tied and one untied note turn on both tie and untie.
NoteMenuFlags note_menu_flags(const ClipEditorState&, const FrameData& d, const std::vector<uint64_t>& targets) {
  NoteMenuFlags f;
  f.connect_built = f.paste_built = true;
  lib::with_song([&](const Song* s) {
    if (!s) return;
    for (uint64_t step : menu_steps(d.w.clip, targets)) {
      // Bend commands don't count here, so a step with only a CMD_BND leaves this flag off.
      if (const auto c = s->pattern_command(d.w.clip.pattern, step); c && c->kind != 0 && c->kind != CMD_BND)
        f.commands = true;
      if (const auto c = s->pattern_command(d.w.clip.pattern, step); c && c->kind == CMD_ARP) f.arps = true;
      f.take_velocity |= can_take_velocity(*s, d.w.clip.pattern, step);
      if (const auto w = s->pattern_step(d.w.clip.pattern, step); w && app::strikes(w->note) &&
                                                                   !(w->flags & PatternStep::GLIDE) && (w->vel & 0xF0))
        f.velocities = true;
    }
  });
  // The clip's first note can take a glide only when something leads into the clip; any note after
  // it has an earlier note. That is why `earlier` is set for every note, target or not.
  bool earlier = d.w.clip.lead_in;
  for (const app::ClipNote& n : d.notes) {
    const bool target = std::find(targets.begin(), targets.end(), n.step) != targets.end();
    if (target) {
      f.tie |= !n.tie;
      f.untie |= n.tie;
      f.glide |= !n.glide && earlier;
      f.unglide |= n.glide;
    }
    earlier = true;
  }
  return f;
}

void run_note_choice(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d, NoteChoice choice,
                     const std::vector<uint64_t>& targets, app::Requests& requests, ClipEditorRequest& out) {
  switch (choice) {
    case NoteChoice::Copy: apply_note_edit(st, in, d.w, ev::Copy{targets}, requests, out); break;
    // The copy must come first, while the notes are still there to be read.
    case NoteChoice::Cut:
      apply_note_edit(st, in, d.w, ev::Copy{targets}, requests, out);
      apply_note_edit(st, in, d.w, ev::Delete{targets, {}, true}, requests, out);
      st.roll.picked_notes.clear();  // gone with the notes, as after Ctrl+X
      st.roll.picked_points.clear();
      break;
    case NoteChoice::Tie: connect_by_key(st, d.w, targets, 'T'); break;
    case NoteChoice::Untie: connect_by_key(st, d.w, targets, 't'); break;
    case NoteChoice::Glide: connect_by_key(st, d.w, targets, 'G'); break;
    case NoteChoice::Unglide: connect_by_key(st, d.w, targets, 'g'); break;
    case NoteChoice::PasteHere: paste(st, in, d.w); break;
    case NoteChoice::AddCommand: {
      const auto steps = menu_steps(d.w.clip, targets);
      if (steps.empty()) break;
      // The popup stands at the first target but carries all the steps; its third value is that
      // step counted from the clip's start again.
      st.lane.entry = CommandEntryPopup{d.w.clip.pattern, uint32_t(steps[0]), int64_t(steps[0]) - d.w.clip.offset,
                                        std::nullopt, st.popup_anchor, steps, true};
      break;
    }
    case NoteChoice::AddVelocity: {
      const VelocityOutcome v = add_velocities(d.w.clip.pattern, menu_steps(d.w.clip, targets));
      // A refusal can come together with some steps that did take a velocity, so it doesn't end
      // the case.
      if (v.refusal) requests.set_status(app::StatusCode::C02, *v.refusal);
      // Without a new mark the selection stays, and marks[0] below would not exist.
      if (v.took.empty()) break;
      std::vector<uint64_t> marks;
      // A mark's id is its clip step times 4 plus its row, so step 5 gives 20 + ROW_VELOCITY, and
      // dividing by 4 gives the step back.
      for (const uint64_t k : v.took) marks.push_back((k - uint64_t(d.w.clip.offset)) * 4 + ROW_VELOCITY);
      st.roll.lane_cursor = {int64_t(marks[0] / 4), 1, marks[0]};
      st.roll.set_mark_list(std::move(marks));
      out.rows_on[2] = true;
      break;
    }
    case NoteChoice::Arpeggio:
      st.arp_popup = ArpPopup{menu_steps(d.w.clip, targets), st.popup_anchor.x, st.popup_anchor.y, 0, true};
      break;
    case NoteChoice::RemoveCommands: {
      const auto steps = menu_steps(d.w.clip, targets);
      lib::edit_song("Remove commands", [&](Song& s) { app::remove_commands(s, d.w.clip.pattern, steps); });
      break;
    }
    case NoteChoice::RemoveVelocities: {
      const auto steps = menu_steps(d.w.clip, targets);
      // Tried on a copy first: if the pool comes out the same there was no velocity to remove, and
      // edit_song isn't called at all.
      const bool any = lib::with_song([&](const Song* s) {
        if (!s) return false;
        Song copy = *s;
        app::remove_velocities(copy, d.w.clip.pattern, steps);
        return copy.pool != s->pool;
      });
      if (any) lib::edit_song("Remove velocities", [&](Song& s) { app::remove_velocities(s, d.w.clip.pattern, steps); });
      break;
    }
    default: break;
  }
}

// Turns each event into one edit, with steps held to the clip and then moved by its offset. Drags
// come here once per frame and keep their state in st.drags until end_drag_sessions.
void apply_connection_edit(ClipEditorState& st, const ClipEditorInput& in, const OpenWindow& ow,
                           const piano_roll::RollEvent& e, app::Requests& requests, ClipEditorRequest&) {
  const app::ClipWindow& w = ow.clip;
  const EditWindow win = edit_window(w);
  const uint64_t first = uint64_t(w.offset);
  const ClipRef open = app::clip_ref(ow.voice, ow.index);
  if (!st.drags) st.drags = std::make_shared<DragSessions>();
  DragSessions& drags = *st.drags;
  if (std::holds_alternative<ev::Paste>(e)) {
    paste(st, in, ow);
  } else if (const auto* k = std::get_if<ev::TieOrGlide>(&e)) {
    connect_by_key(st, ow, k->notes, char(k->code));
  } else if (const auto* drop = std::get_if<ev::SocketDrop>(&e)) {
    // A socket can be tied only to the next struck note after its source; dropped anywhere else,
    // it does nothing. Dropping it on a note already tied removes the tie.
    if (!drop->over_next) return;
    const uint64_t source = held_step(int64_t(drop->source), w.length), target = held_step(int64_t(drop->next), w.length);
    if (next_struck(w, source) != target) return;
    tie_glide_edit(w.pattern, first + source, first + target, tied(w, target) ? kDisconnect : kTie);
  } else if (const auto* rel = std::get_if<ev::Disconnect>(&e)) {
    const uint64_t source = held_step(int64_t(rel->source), w.length);
    // Only a tie that exists is removed, so letting go of a loose socket changes nothing.
    if (const auto next = next_struck(w, source); next && tied(w, *next))
      connect_note(w.pattern, Connection{true, first + source, first + *next}, kDisconnect);
  } else if (const auto* tin = std::get_if<ev::ToggleTieIn>(&e)) {
    const uint64_t step = held_step(int64_t(tin->note), w.length);
    // No previous note is named, because this tie joins the note to what sounds into the clip.
    connect_note(w.pattern, Connection{false, 0, first + step}, tied(w, step) ? kDisconnect : kTie);
  } else if (const auto* g = std::get_if<ev::ToggleGate>(&e)) {
    gate_click(w.pattern, first + held_step(g->tick, w.length), g->gate_on);
  } else if (const auto* mg = std::get_if<ev::MoveGate>(&e)) {
    drag_gate_off(w.pattern, first + held_step(mg->from, w.length), first + held_step(mg->to, w.length));
  } else if (const auto* ap = std::get_if<ev::AddPoint>(&e)) {
    const BendOutcome o = add_bend_point(open, win, lead_in_of(w), ap->tick, ap->pitch, in.slides_measured);
    st.lane_drag_dirty |= o.changed;
    show(requests, o.status);
    // The line's pitch at the click is kept for the whole drag, as read_surroundings measures from
    // it how far the dot was pulled.
    if (!o.status && w.length > 0) drags.pulled = PulledDot{held_step(ap->tick, w.length), ap->pitch};
  } else if (const auto* rp = std::get_if<ev::RemovePoint>(&e)) {
    remove_bend_point(win, rp->point);
  } else if (const auto* mps = std::get_if<ev::MovePoints>(&e)) {
    const DotsDragFrame f = drag_bend_points(open, win, lead_in_of(w), drags.dots, mps->points, mps->ticks, mps->pitch);
    if (f.changed) {
      st.lane_drag_dirty = true;
      // The dots get new ids as they move, so the selection is set from the ids the drag returns.
      st.roll.set_point_list(f.picked_dots);
    }
    show(requests, f.status);
  } else if (const auto* lm = std::get_if<ev::LaneMenu>(&e)) {
    // A right-click on a VIB mark of the CMD row opens its menu.
    const int64_t step = int64_t(lm->clicked / 4);
    // The id holds the row in its remainder by 4 and the clip step in the quotient; a step past
    // the clip's end opens nothing.
    if (lm->clicked % 4 == ROW_CMD && step < w.length)
      if (const auto c = command_cell_at(w.pattern, first + uint64_t(step)); c && c->kind == CMD_VIB) {
        st.vib_menu_step = uint64_t(step);
        st.vib_menu_opening = true;
      }
  } else if (const auto* mm = std::get_if<ev::MoveMarks>(&e)) {
    drag_marks(st, in, ow, drags, *mm, requests);
  } else if (const auto* mp = std::get_if<ev::MovePoint>(&e)) {
    // When glide_time gives the drag up, the same event falls through and is handled as a bend.
    if ((mp->point & app::kDotGlide) && glide_time(st, ow, drags, *mp)) return;
    if ((mp->point & app::kDotSlide) && !slide_dot_drag_start(st, in, ow, drags, mp->point)) return;
    const BendOutcome o =
        drag_bend_point(open, win, lead_in_of(w), drags.dot, mp->point, int64_t(held_step(mp->tick, w.length)), mp->pitch);
    st.lane_drag_dirty |= o.changed;
    show(requests, o.status);
  }
}

// Must run once a drag is over: the sessions start only when empty or for another dot, so one left
// behind would make the next drag go on from the old start.
void end_drag_sessions(ClipEditorState& st) {
  if (!st.drags) return;
  // A landing dot's drag that kept its glide leaves its length for Shift+G.
  if (st.drags->glide && st.drags->glide->length) st.glide_length = st.drags->glide->length;
  *st.drags = {};
}

}  // namespace clip
