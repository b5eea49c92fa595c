// What the roll reports, turned into the song's labelled edits and the editor's view changes.
#include "views/clip/clip_parts.h"
#include "views/clip/note_edits.h"

#include <algorithm>
#include <cmath>

#include "mapping/note_moves.h"
#include "sidcore/store/lib.h"

namespace clip {
namespace {

namespace ev = piano_roll::ev;
// Bits 40 and 41 of a bend point's id. move_notes treats a point with neither bit as a plain step
// of the window and adds the window's offset to it.
constexpr uint64_t kDotTags = (uint64_t(1) << 40) | (uint64_t(1) << 41);

// The roll counts note ids from the window's first step, while the song edits take steps of the
// whole pattern: with an offset of 64, id 5 becomes step 69. Order and duplicates are kept.
std::vector<uint64_t> abs_steps(const app::ClipWindow& w, const std::vector<uint64_t>& ids) {
  std::vector<uint64_t> out;
  for (uint64_t id : ids) out.push_back(uint64_t(w.offset) + id);
  return out;
}

void draw_note(ClipEditorState& st, const ClipEditorInput& in, const app::ClipWindow& w, const ev::DrawNote& e) {
  const uint64_t step = held_step(e.start, w.length);
  // At least one step, and no further than the window's end: in a window of 64 steps, a note of 10
  // drawn at step 60 is cut to 4.
  const uint64_t length = uint64_t(std::min<int64_t>(std::max<int64_t>(e.len, 1), w.length - int64_t(step)));
  const uint8_t instrument = in.entry_instrument;
  lib::edit_song("Draw note", [&](Song& song) {
    app::draw_note(song, w, uint64_t(w.offset) + step, length, int32_t(e.pitch), instrument);
  });
  // The roll picks by window step, so it gets the step without the offset that the song edit
  // needed.
  st.roll.set_id_list({step});
}

void draw_notes(ClipEditorState& st, const ClipEditorInput& in, const app::ClipWindow& w, const ev::Scribble& e) {
  std::vector<std::pair<uint64_t, int32_t>> cells;
  std::vector<uint64_t> picks;
  for (const auto& [tick, pitch] : e.cells)
    if (tick >= 0 && tick < w.length) {
      // Ticks outside the window are dropped, but a pitch outside 1..95 is pulled to the nearer
      // end, so the cell is still drawn.
      cells.emplace_back(uint64_t(w.offset + tick), std::min(std::max(pitch, 1), 95));
      picks.push_back(uint64_t(tick));
    }
  // Returning here leaves the song and the current pick as they were when the whole stroke missed
  // the window.
  if (cells.empty()) return;
  const uint8_t instrument = in.entry_instrument;
  // All the cells go into a single edit, so one stroke is one labelled step.
  lib::edit_song("Draw notes", [&](Song& song) { app::draw_notes(song, w, instrument, cells); });
  st.roll.set_id_list(std::move(picks));
}

void move_notes(ClipEditorState& st, const ClipEditorInput& in, const app::ClipWindow& w, const ev::Move& e) {
  // Where each note would land, in window steps, leaving out those that fall outside. Only a copy
  // uses the list, to pick the new notes.
  std::vector<uint64_t> moved_ids;
  for (uint64_t id : e.notes)
    if (const int64_t to = int64_t(id) + e.ticks; to >= 0 && to < w.length) moved_ids.push_back(uint64_t(to));
  // A copy with no note landing in the window edits nothing and puts the pick back on the
  // originals. A copy of bend points alone ends here too, since it has no notes to land.
  if (e.copy && moved_ids.empty()) {
    st.roll.set_id_list(e.notes);
    st.roll.set_point_list(e.points);
    return;
  }
  app::NoteMove mv;
  mv.pattern = w.pattern;
  mv.first = uint64_t(w.offset);
  mv.length = uint64_t(w.length);
  mv.notes = abs_steps(w, e.notes);
  mv.dots = e.points;
  // Untagged points are handed over twice: as they came in dots, and as pattern steps in excluded.
  for (uint64_t d : e.points)
    if ((d & kDotTags) == 0) mv.excluded.push_back(uint64_t(w.offset) + d);
  mv.offset = e.ticks;
  mv.semitones = e.pitch;
  if (w.lead_in) mv.lead_in_note = w.lead_in_note;
  mv.anchor = in.anchor;
  mv.copy = e.copy;
  mv.snap = in.snap;
  const char* label = e.copy ? "Copy notes" : e.notes.empty() ? "Move bend points" : "Move notes";
  // Filled inside the edit and read after it, because the points to pick are known only once the
  // move has been made.
  std::vector<uint64_t> dots;
  lib::edit_song(label, [&](Song& song) { dots = app::move_or_copy_notes(song, mv); });
  if (e.copy) st.roll.set_id_list(std::move(moved_ids));
  st.roll.set_point_list(std::move(dots));
}

// The clipboard entries of the picked notes, in step order, each relative to the earliest.
std::vector<NoteClipboardEntry> copied_notes(const Song& song, const app::ClipWindow& w,
                                             std::vector<uint64_t> ids) {
  // Sorting makes the first note accepted the earliest one, and dropping duplicates keeps a note
  // picked twice from being copied twice.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  const uint64_t limit = app::edit_limit(song, w);
  std::vector<NoteClipboardEntry> out;
  std::optional<uint64_t> first;
  for (uint64_t id : ids) {
    const uint64_t s = uint64_t(w.offset) + id;
    const auto st = song.pattern_step(w.pattern, s);
    if (!st || !app::strikes(st->note) || s >= limit) continue;
    // Set only by a note that passed the test above, so a skipped id does not shift the rest: ids
    // 4 (skipped), 8 and 12 give relative steps 0 and 4.
    if (!first) first = id;
    NoteClipboardEntry e;
    e.rel_step = int64_t(id - *first);
    e.note = st->note, e.flags = st->flags, e.instrument = st->instr, e.fourth = st->vel;
    // The note lasts through the steps after it that hold no note value. A strike at 8, empty
    // steps 9 and 10 and a note at 11 give a length of 3. A missing step or the limit also ends
    // it.
    uint64_t k = s + 1;
    for (; k < limit; ++k)
      if (const auto next = song.pattern_step(w.pattern, k); !next || next->note != 0) break;
    e.length = k - s;
    // Only a note-off in the step that ended the scan marks an end. A note cut by another strike
    // or by the limit keeps the default.
    if (k < limit)
      if (const auto next = song.pattern_step(w.pattern, k)) e.has_end = next->note == PatternStep::NOTE_OFF;
    out.push_back(e);
  }
  return out;
}

void copy_notes(ClipEditorState& st, const app::ClipWindow& w, const ev::Copy& e, ClipEditorRequest& out) {
  auto entries = lib::with_song([&](const Song* song) {
    return song ? copied_notes(*song, w, e.notes) : std::vector<NoteClipboardEntry>{};
  });
  // An empty result keeps the notes copied earlier on the clipboard.
  if (entries.empty()) return;
  // The text counts the entries, so it is built before they are moved into the clipboard below.
  out.clipboard_text = std::to_string(entries.size()) + " note" + (entries.size() == 1 ? "" : "s") +
                       " copied in Morvane's clip editor";
  st.note_clipboard = std::move(entries);
}

void open_instrument(const ClipEditorInput&, const app::ClipWindow& w, const ev::NoteDoubleClicked& e,
                     ClipEditorRequest& out) {
  const auto heard = lib::with_song([&](const Song* song) -> std::optional<uint8_t> {
    if (!song) return std::nullopt;
    return app::heard_instrument_at(*song, w, e.note);
  });
  // Instrument 0 stands in when there is no song or nothing is heard at the note; the page opens
  // either way.
  out.entry_instrument = heard.value_or(0);
  out.open_instrument_page = true;
}

}  // namespace

// Each event takes exactly one branch, and kinds not named here go on to apply_connection_edit.
// The helpers rely on the length check below: their clamps need a window of at least one step.
void apply_note_edit(ClipEditorState& st, const ClipEditorInput& in, const OpenWindow& ow,
                     const piano_roll::RollEvent& e, app::Requests& requests, ClipEditorRequest& out) {
  const app::ClipWindow& w = ow.clip;
  if (w.length <= 0) return;
  if (const auto* d = std::get_if<ev::DrawNote>(&e)) {
    draw_note(st, in, w, *d);
  } else if (const auto* sc = std::get_if<ev::Scribble>(&e)) {
    draw_notes(st, in, w, *sc);
  } else if (const auto* m = std::get_if<ev::Move>(&e)) {
    move_notes(st, in, w, *m);
  } else if (const auto* r = std::get_if<ev::Resize>(&e)) {
    const auto notes = abs_steps(w, r->notes);
    lib::edit_song("Resize notes", [&](Song& song) { app::resize_notes(song, w, notes, r->ticks, r->start_edge); });
  } else if (const auto* del = std::get_if<ev::Delete>(&e)) {
    const auto notes = abs_steps(w, del->notes);
    const auto dots = app::own_dot_steps(w, del->points);
    // A cut removes the same notes as a delete and differs only in its label; the clipboard is not
    // filled here.
    lib::edit_song(del->notes.empty() ? "Remove bend points"
                   : del->cut         ? "Cut notes"
                                      : "Delete notes",
                   [&](Song& song) { app::delete_notes(song, w, notes, dots); });
  } else if (const auto* c = std::get_if<ev::Copy>(&e)) {
    copy_notes(st, w, *c, out);
  } else if (const auto* s = std::get_if<ev::Seek>(&e)) {
    // The roll's tick counts from the window, so the window's start is added. The upper bound
    // keeps the conversion to 32 bits in range. With a start of 192, tick 10.5 seeks to 202.5 in
    // the view and to 202 in the request.
    const double tick = std::min(std::max(s->tick, 0.0) + double(ow.start), 4294967295.0);
    out.seek = tick;
    requests.seek_tick = uint32_t(tick);
  } else if (const auto* p = std::get_if<ev::PlayFrom>(&e)) {
    const double tick = std::min(std::max(p->tick, 0.0) + double(ow.start), 4294967295.0);
    out.seek = tick;
    out.play = true;
    requests.seek_tick = uint32_t(tick);
    requests.transport = app::TransportRequest::Play;
  } else if (const auto* q = std::get_if<ev::Quantize>(&e)) {
    // The targets are gathered before any edit begins, so notes that need no quantizing leave no
    // empty step behind.
    const auto targets = lib::with_song([&](const Song* song) {
      return song ? app::quantize_targets(*song, w, q->notes) : std::vector<uint64_t>{};
    });
    if (!targets.empty())
      lib::edit_song("Quantize notes", [&](Song& song) { app::quantize_notes(song, w.pattern, targets); });
  } else if (const auto* nm = std::get_if<ev::NoteMenu>(&e)) {
    st.note_menu_notes = NoteMenuNotes{nm->notes, true};
    st.focus = 1;
  } else if (const auto* od = std::get_if<ev::NoteDoubleClicked>(&e)) {
    open_instrument(in, w, *od, out);
  } else {
    apply_connection_edit(st, in, ow, e, requests, out);
  }
}

// Builds the copying move that places the picked notes right after themselves; the caller gets an
// event in the form apply_note_edit takes.
std::optional<piano_roll::RollEvent> duplicate_request(const ClipEditorState& st, const FrameData& d) {
  if (st.roll.picked_notes.empty()) return std::nullopt;
  std::optional<uint64_t> first;
  double end = 0;
  for (const piano_roll::RollNote& n : d.rolled)
    if (std::find(st.roll.picked_notes.begin(), st.roll.picked_notes.end(), n.id) != st.roll.picked_notes.end()) {
      if (!first || n.id < *first) first = n.id;
      // A bare note counts as one step and no other note as less, so the end lies past the start
      // of the last picked note.
      end = std::max(end, n.start + (n.bare ? 1.0 : std::max(n.len, 1.0)));
    }
  // The pick can name notes that are not among those rolled this frame; with none found there is
  // no span to repeat.
  if (!first) return std::nullopt;
  const double beat = std::max<uint32_t>(d.beat, 1);
  // The span is rounded up to whole beats: notes from 4 to 10 with a beat of 4 span 6, so the copy
  // lands 8 further on.
  const int64_t distance = int64_t(std::ceil((end - double(*first)) / beat) * beat);
  return piano_roll::RollEvent(ev::Move{st.roll.picked_notes, st.roll.picked_points, std::max<int64_t>(distance, 1), 0, true});
}

}  // namespace clip
