// The Tracker's cell edits, each one labelled undo step: a step written in place and then
// recorded, block edits recorded once, lane events through one labelled edit; and the
// refusals and new values of commands.
#include "views/tracker/tracker.h"
#include "views/tracker/tracker_edits.h"

#include "mapping/command_writes.h"
#include "mapping/compete_texts.h"
#include "mapping/store_reads.h"

#include "sidcore/store/command_values.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_edits.h"
#include "sidcore/store/lib_tracker.h"
#include "sidcore/store/timing_edits.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tracker {

// ---- Commands: refusals and new values ----

std::pair<uint8_t, uint8_t> new_command_values(const LastValues* last, uint8_t kind) {
  // A missing song gives {0, 0}, the same two bytes an empty command cell holds, so callers need
  // no test of their own.
  return lib::with_song([&](const Song* s) -> std::pair<uint8_t, uint8_t> {
    return s ? lib::new_command_values(*s, last, kind) : std::pair<uint8_t, uint8_t>{0, 0};
  });
}

std::vector<uint8_t> lane_kinds(uint8_t lane) { return app::lane_kinds(lane); }

// The refusal that holds for the kind wherever in the song it would stand. No song gives no
// refusal, so an empty result alone does not say that a song is there.
std::optional<std::string> song_command_refusal(uint8_t kind) {
  return lib::with_song([&](const Song* s) { return s ? s->command_unavailable(kind) : std::nullopt; });
}

// Competition is judged on the kind and p1 alone; p2 has no part in it. That is why
// typed_command_value asks for a competitor only when p1 changes.
std::optional<std::string> step_competitor(uint8_t pattern, uint32_t step, uint8_t kind, uint8_t p1) {
  return lib::with_song([&](const Song* s) -> std::optional<std::string> {
    if (!s) return std::nullopt;
    // The command already in this step is left out of the search: the new one takes its place, so
    // the two never stand together.
    return app::first_competitor(*s, app::CommandPlace::clip_step(pattern, step), {false, kind, p1},
                                 app::skip_own_clip_command(pattern, step));
  });
}

// Tests run from the widest to the narrowest: first the song's own refusal of the kind, then a
// competitor of the p1 that a new command of this kind would be given. Tempo rules are not tried
// here; tracker_set_command tries them just before it writes.
std::optional<std::string> step_command_refusal(const LastValues* last, uint8_t pattern, uint32_t step, uint8_t kind) {
  if (auto r = song_command_refusal(kind)) return r;
  const uint8_t p1 = new_command_values(last, kind).first;
  if (auto c = step_competitor(pattern, step, kind, p1)) return lib::no_command_here(kind, *c);
  return std::nullopt;
}

std::optional<std::pair<StatusCode, std::string>> lane_command_refusal(const LastValues* last, uint8_t lane,
                                                                       uint32_t row, uint8_t kind) {
  const std::vector<uint8_t> kinds = lane_kinds(lane);
  // A kind the lane never takes is answered first and with its own code, L05; a competing command
  // gives C02. The kinds depend on the lane, with lane 3 being the global one.
  if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
    return std::pair{StatusCode::L05, (lane == 3 ? std::string("The global lane takes no ") : std::string("A voice's automation lane takes no ")) +
                                          std::string(mnemonic(kind)) + "."};
  const uint8_t p1 = new_command_values(last, kind).first;
  if (auto c = app::first_competitor_of_lane_event(lane, row, kind, p1))
    return std::pair{StatusCode::C02, lib::no_command_here(kind, *c)};
  return std::nullopt;
}

// Walks from the present value in strides of `step` to the first value the song accepts. The
// result holds either the new (p1, p2), or the reason for the first tempo refusal met, or neither
// when the range ends first. `step` must not be 0: a refused value would then be tried again
// without end.
SteppedValue step_value_step(uint8_t kind, uint8_t which, uint8_t p1, uint8_t p2, int step,
                             const PutValues& put) {
  SteppedValue out;
  lib::with_song([&](const Song* s) {
    if (!s) return;
    // The range of p2 can depend on p1, so p1 goes into the query even when p2 is the one stepped.
    const auto [lo, hi] = s->command_range(kind, which, p1);
    // A value outside the range is pulled to one place beyond its nearer end, so that a single
    // step enters at that end. With a range of 1 to 15 and a stored 200, v starts at 16: step -1
    // tries 15, step +1 gives 17 and returns with nothing changed.
    int v = std::clamp<int>(which == 0 ? p1 : p2, int(lo) - 1, int(hi) + 1);
    for (;;) {
      v += step;
      if (v < lo || v > hi) return;
      const uint8_t a = which == 0 ? uint8_t(v) : p1, b = which == 0 ? p2 : uint8_t(v);
      // Values the command itself cannot take are skipped without a message; only tempo refusals
      // leave a reason behind.
      if (lib::command_value_refusal(*s, kind, a, b)) continue;
      // A tempo or swing the song could play before and not after the step is passed over.
      if (auto r = lib::timing_edit_refusal_on(*s, kind, [&](Song& so) { put(so, a, b); })) {
        // The first reason is kept, as it belongs to the value nearest the present one. It is
        // dropped again if a later value is accepted, so a status never comes with values.
        if (!out.status) out.status = {StatusCode::C02, std::move(r->text)};
        continue;
      }
      out.values = std::pair{a, b};
      out.status.reset();
      return;
    }
  });
  return out;
}

// ---- Edits ----

namespace {

// Writes the note half of a step: byte 0 the note (0 none, 96 gate off), byte 1 the flags, byte 2
// the instrument. It records no undo step; the caller does so after the write.
void write_step(const ClipAtRow& c, const std::array<uint8_t, 4>& b) {
  lib::set_pattern_step(c.pattern, uint8_t(c.step), b[0], b[1], b[2], b[3]);
}
void write_cmd(const ClipAtRow& c, uint8_t kind, uint8_t p1, uint8_t p2) {
  lib::set_step_command(c.pattern, uint8_t(c.step), kind, p1, p2);
}

// The cursor's step, when a clip covers the cursor row on its voice.
std::optional<ClipAtRow> cursor_clip(const TrackerState& s) { return clip_at_row(s.cursor.voice, s.cursor.row); }

// Writers of a command's (p1, p2) into a copy of the song: the step's cell, the lane's event.
PutValues put_step_values(const ClipAtRow& c) {
  // The clip position is captured by value, since the writer is called after this function has
  // returned. The kind at k stays as it is; only p1 and p2 behind it change. A pattern or step
  // outside the song's data leaves the copy untouched.
  return [c](Song& so, uint8_t a, uint8_t b) {
    if (c.pattern >= so.cmds.size()) return;
    auto& cells = so.cmds[c.pattern];
    const std::size_t k = std::size_t(c.step) * CMD_BYTES;
    if (k + CMD_BYTES > cells.size()) return;
    cells[k + 1] = a;
    cells[k + 2] = b;
  };
}
PutValues put_lane_values(uint8_t lane, uint16_t tick) {
  return [lane, tick](Song& so, uint8_t a, uint8_t b) {
    if (lane >= so.automation.size()) return;
    // Only the first event at the tick is written, and its kind is kept. With no event there, the
    // copy stays as it was.
    for (LaneEvent& e : so.automation[lane])
      if (e.tick == tick) {
        e.p1 = a;
        e.p2 = b;
        return;
      }
  };
}

}  // namespace

void move_cursor_row(TrackerState& s, TrackerRequests& out, uint32_t row) {
  s.cursor.row = row;
  out.seek = row;
  out.cursor_row.reset();  // the seek moves the App's cursor row too
}

// One row down when the row lies before the last row of the clip span under it.
void advance_in_clip(TrackerState& s, TrackerRequests& out) {
  // On the span's last row, or with no clip under it, the cursor stays, so repeated entry does not
  // run on into the next clip.
  if (auto span = clip_span_at_row(s.cursor.voice, s.cursor.row); span && s.cursor.row < span->last)
    move_cursor_row(s, out, s.cursor.row + 1);
}

void tracker_gate(TrackerState& s, TrackerRequests& out, bool on) {
  const auto c = cursor_clip(s);
  if (!c) return;
  // The four note bytes are all replaced, so a note, its flags and its instrument are lost; the
  // step's command is not touched. Gate on is the tie flag 0x80 with no note, gate off is note 96
  // with no flags.
  write_step(*c, on ? std::array<uint8_t, 4>{0, 0x80, 0, 0} : std::array<uint8_t, 4>{96, 0, 0, 0});
  lib::record_undo_step(on ? "Gate on" : "Gate off");
  advance_in_clip(s, out);
}

// `flag` is 0x80 for tie or 0x10 for glide. Without a block it toggles the cursor's note; with one
// it brings all the block's notes to the same state.
void tracker_tie_or_glide(TrackerState& s, uint8_t flag) {
  auto flipped = [flag](uint8_t f, bool set) {
    // Setting one flag clears the other, so a note is never left with both: 0x10 set to tie gives
    // 0x80. Clearing removes just the given flag and keeps the remaining bits.
    return set ? uint8_t((f & ~(0x80 | 0x10)) | flag) : uint8_t(f & ~flag);
  };
  if (!s.block) {
    const auto c = cursor_clip(s);
    if (!c) return;
    Cell cell = read_cell(c->pattern, c->step);
    // Only real notes are flagged. An empty step given 0x80 would hold the bytes of a gate on, and
    // 96 is a gate off.
    if (cell.step[0] == 0 || cell.step[0] == 96) return;
    cell.step[1] = flipped(cell.step[1], !(cell.step[1] & flag));
    write_step(*c, cell.step);
    lib::record_undo_step(flag == 0x80 ? "Tie note" : "Glide note");
    return;
  }
  if (!s.block->notes()) return;
  // The clip is looked up at the block's top row only; the rows below are taken as the next steps
  // of that same pattern. The block must therefore lie within one clip.
  const auto c = clip_at_row(s.block->voice, s.block->top());
  if (!c) return;
  std::vector<std::pair<uint32_t, Cell>> notes;
  for (uint32_t k = 0; k < s.block->rows(); ++k) {
    const Cell cell = read_cell(c->pattern, c->step + k);
    if (cell.step[0] != 0 && cell.step[0] != 96) notes.emplace_back(c->step + k, cell);
  }
  if (notes.empty()) return;
  // One note without the flag is enough to set it on all; it is cleared only when every note has
  // it. Of three notes with two tied, the first press ties the third and the next press unties all
  // three.
  const bool set = std::any_of(notes.begin(), notes.end(), [&](const auto& n) { return !(n.second.step[1] & flag); });
  for (auto& [step, cell] : notes) {
    const uint8_t f = flipped(cell.step[1], set);
    if (f == cell.step[1]) continue;
    lib::set_pattern_step(c->pattern, uint8_t(step), cell.step[0], f, cell.step[2], cell.step[3]);
  }
  // The steps are already written by now. The edit with an empty body is there to record them
  // together under one label.
  lib::edit_song(flag == 0x80 ? "Tie notes" : "Glide notes", [](Song&) {});
}

// Lanes 0 to 2 belong to the voices and lane 3 is the global one, which columns 8 to 10 show
// whichever voice the cursor is on.
uint8_t lane_of_column(const TrackerState& s) { return s.cursor.column >= 8 ? 3 : s.cursor.voice; }

void tracker_clear_cell(TrackerState& s) {
  if (s.cursor.column >= 5) {
    const uint8_t lane = lane_of_column(s);
    // The lane edit carries its own undo label, so no separate record follows; an empty lane cell
    // makes no edit at all.
    if (lane_event_at(lane, s.cursor.row))
      lib::set_lane_event("Remove automation lane event", lane, uint16_t(s.cursor.row), std::nullopt);
    return;
  }
  const auto c = cursor_clip(s);
  if (!c) return;
  // Columns 0 and 1 clear the note half of the step, columns 2 to 4 the command half. The other
  // half is kept.
  const bool notes = s.cursor.column <= 1;
  // A cell already empty changes nothing: no step.
  const Cell cell = read_cell(c->pattern, c->step);
  if (notes ? cell.step == decltype(cell.step){} : cell.cmd == decltype(cell.cmd){}) return;
  if (notes)
    write_step(*c, {0, 0, 0, 0});
  else write_cmd(*c, 0, 0, 0);
  lib::record_undo_step("Clear cell");
}

void tracker_delete_block(TrackerState& s) {
  if (!s.block) return;
  const auto c = clip_at_row(s.block->voice, s.block->top());
  if (!c) return;
  // A block of empty cells changes nothing: no step.
  bool any = false;
  // This first pass only reads, and stops at the first filled cell. It looks just at the halves
  // the block covers, so a notes block over rows that hold only commands counts as empty.
  for (uint32_t k = 0; k < s.block->rows() && c->step + k <= 255 && !any; ++k) {
    const Cell cell = read_cell(c->pattern, c->step + k);
    any = (s.block->notes() && cell.step != decltype(cell.step){}) ||
          (s.block->commands() && cell.cmd != decltype(cell.cmd){});
  }
  if (!any) return;
  for (uint32_t k = 0; k < s.block->rows(); ++k) {
    const uint32_t step = c->step + k;
    // Steps are addressed by one byte. Without this stop, step 256 would wrap to 0 in the cast and
    // clear the start of the pattern.
    if (step > 255) break;
    if (s.block->notes()) lib::set_pattern_step(c->pattern, uint8_t(step), 0, 0, 0, 0);
    if (s.block->commands()) lib::set_step_command(c->pattern, uint8_t(step), 0, 0, 0);
  }
  lib::edit_song("Delete block", [](Song&) {});
}

std::optional<std::string> step_kind_timing_refusal(uint8_t pattern, uint32_t step, uint8_t kind, uint8_t p1,
                                                    uint8_t p2) {
  // The command is written only into the Song handed to the callback, as a trial; the caller does
  // the real write once no refusal comes back.
  auto r = lib::timing_edit_refusal_now(
      kind, [&](Song& so) { lib::write_step_command(so, pattern, step, kind, p1, p2); });
  if (r) return std::move(r->text);
  return std::nullopt;
}

std::optional<std::string> lane_kind_timing_refusal(uint8_t lane, uint16_t tick, uint8_t kind, uint8_t p1,
                                                    uint8_t p2) {
  auto r = lib::timing_edit_refusal_now(kind, [&](Song& so) {
    lib::write_lane_event(so, lane, tick, lib::LaneEventValue{kind, p1, p2});
  });
  if (r) return std::move(r->text);
  return std::nullopt;
}

// Puts a whole command with fresh values into the cursor's step, or empties the cell for kind 0.
// Only the tempo rules are tested here; whether the kind may stand in this place is asked
// beforehand through step_command_refusal, as tracker_step_value does.
void tracker_set_command(TrackerState& s, const TrackerContext& ctx, TrackerRequests& out, uint8_t kind) {
  const auto c = cursor_clip(s);
  if (!c) return;
  // The marked block and the step memory go as soon as a clip is found, even if the command is
  // then refused or already there.
  s.block.reset();
  s.step_memory.reset();
  const Cell cell = read_cell(c->pattern, c->step);
  // Choosing the kind the cell already has keeps its p1 and p2, where writing on would replace
  // them with the values for a new command.
  if (cell.cmd[0] == kind) return;
  const auto v = kind == 0 ? std::pair<uint8_t, uint8_t>{0, 0} : new_command_values(ctx.last_command_values, kind);
  if (auto r = step_kind_timing_refusal(c->pattern, c->step, kind, v.first, v.second)) {
    out.status = {StatusCode::C02, std::move(*r)};
    return;
  }
  write_cmd(*c, kind, v.first, v.second);
  lib::record_undo_step("Set command");
}

void remember_values(const TrackerContext& ctx, uint8_t kind, uint8_t p1, uint8_t p2) {
  // These are the values new_command_values is given for the next new command of the kind. Kind 0
  // has none to keep, and without the App's table nothing is remembered.
  if (ctx.last_command_values && kind != 0) (*ctx.last_command_values)[kind] = {p1, p2};
}

// Digits shift in from the right: the low digit of the present value moves up and the typed one
// follows, so 0x12 with 3 typed becomes 0x23. Nothing is written to the song here; the caller gets
// the accepted pair or a status to show.
TypedValue typed_command_value(TrackerState& st, uint8_t kind, uint8_t which, uint8_t p1, uint8_t p2,
                               uint8_t digit, const std::function<void(Song&, uint8_t, uint8_t)>& put,
                               const std::function<std::optional<std::string>(uint8_t)>& competitor) {
  const Cursor& at = st.cursor;
  // The kept digit counts only in the cell where it was refused. Once the cursor is on another
  // voice, column or row, the cell's own value leads again.
  const bool led = st.value_memory && st.value_memory->voice == at.voice &&
                   st.value_memory->column == at.column && st.value_memory->row == at.row;
  // Say the cell holds 0x10 and 2 is typed: 0x02 is tried and, if refused, the 2 is kept while the
  // cell stays 0x10. Typing 8 next then tries 0x28, where the cell alone would have led to 0x08.
  const uint8_t lead = led ? st.value_memory->digit : uint8_t((which == 0 ? p1 : p2) & 0x0F);
  // Cleared before any test, so a kept digit serves for one keystroke; a new refusal stores the
  // newer digit below.
  st.value_memory.reset();
  const uint8_t rolled = uint8_t((lead << 4) | digit);
  const auto [a, b] = which == 0 ? std::pair{rolled, p2} : std::pair{p1, rolled};
  // The step of no command keeps the bytes as typed: nothing reads them.
  if (kind == 0) return {std::pair{a, b}, std::nullopt};
  // The value the player build cannot play, or after which the song no longer plays its tempos
  // and swings, is refused with the reason; so is one that would compete with another command.
  std::optional<std::string> why = lib::with_song([&](const Song* s) -> std::optional<std::string> {
    if (!s) return std::nullopt;
    if (auto r = lib::command_value_refusal(*s, kind, a, b)) return lib::no_command_here(kind, *r);
    if (auto r = lib::timing_edit_refusal_on(*s, kind, [&](Song& so) { put(so, a, b); }))
      return std::move(r->text);
    return std::nullopt;
  });
  // A typed p2 leaves p1 as it was and cannot bring a new competitor, so the search is skipped.
  // The search also waits until the value itself has passed, so its reason never replaces an
  // earlier one.
  if (!why && a != p1)
    if (auto comp = competitor(a)) why = lib::no_command_here(kind, *comp);
  if (!why) return {std::pair{a, b}, std::nullopt};
  // The digit refused leads the next one typed in the cell, so the last two digits typed make the
  // value.
  st.value_memory = ValueMemory{at.voice, at.column, at.row, digit};
  return {std::nullopt, std::pair{StatusCode::C02, std::move(*why)}};
}

void tracker_set_command_value(TrackerState& s, const TrackerContext& ctx, TrackerRequests& out,
                               uint8_t which, uint8_t digit) {
  const auto c = cursor_clip(s);
  if (!c) return;
  Cell cell = read_cell(c->pattern, c->step);
  const TypedValue t =
      typed_command_value(s, cell.cmd[0], which, cell.cmd[1], cell.cmd[2], digit, put_step_values(*c),
                          [&](uint8_t a) { return step_competitor(c->pattern, c->step, cell.cmd[0], a); });
  // A refused digit leaves the cell, the remembered values and the undo history as they were; only
  // the status line is told.
  if (!t.values) {
    if (t.status) out.status = t.status;
    return;
  }
  cell.cmd[1] = t.values->first;
  cell.cmd[2] = t.values->second;
  write_cmd(*c, cell.cmd[0], cell.cmd[1], cell.cmd[2]);
  remember_values(ctx, cell.cmd[0], cell.cmd[1], cell.cmd[2]);
  lib::record_undo_step("Set command value");
}

void tracker_set_lane_command(TrackerState& s, const TrackerContext& ctx, TrackerRequests& out, uint8_t lane,
                              uint8_t kind) {
  s.block.reset();
  s.lane_memory.reset();
  // Lane ticks are 16 bits wide: row 65536 would wrap to tick 0 and change the event at the song's
  // start.
  if (s.cursor.row >= 65536) return;
  const auto old = lane_event_at(lane, s.cursor.row);
  // A missing event counts as kind 0, so removing from an empty cell does nothing, and setting the
  // kind already there keeps its values.
  if ((old ? old->kind : 0) == kind) return;
  const uint16_t tick = uint16_t(s.cursor.row);
  if (kind == 0) {
    lib::set_lane_event("Remove automation lane event", lane, tick, std::nullopt);
    return;
  }
  const auto v = new_command_values(ctx.last_command_values, kind);
  if (auto r = lane_kind_timing_refusal(lane, tick, kind, v.first, v.second)) {
    out.status = {StatusCode::C02, std::move(*r)};
    return;
  }
  // Unlike a step's command, the event is written and labelled in one call, so no record_undo_step
  // follows.
  lib::set_lane_event(old ? "Edit automation lane event" : "Add automation lane event", lane, tick,
                      lib::LaneEventValue{kind, v.first, v.second});
}

void tracker_shift_rows(TrackerState& s, bool insert, bool both) {
  // Lane columns do not shift; rows move only in the pattern's own cells.
  if (s.cursor.column > 4) return;
  const auto c = cursor_clip(s);
  if (!c) return;
  s.block.reset();
  // Without `both`, exactly one half moves: the notes from columns 0 and 1, the commands from
  // columns 2 to 4. The other half keeps its rows, so notes and commands slide against each other.
  const bool notes = both || s.cursor.column <= 1, cmds = both || s.cursor.column >= 2;
  // Rows shifted where they and the rows after them are empty move nothing.
  if (!lib::would_change(
          [&](Song& so) { so.shift_steps(s.cursor.voice, c->index, c->step, insert, notes, cmds); }))
    return;
  lib::shift_rows(s.cursor.voice, c->index, c->step, insert, notes, cmds);
}

// Steps the value under the cursor by the rule of its column: the instrument by number, a command
// type to the next kind allowed there, a parameter to the next value the song accepts. Each branch
// makes at most one undo step.
void tracker_step_value(TrackerState& s, const TrackerContext& ctx, TrackerRequests& out, int step) {
  const uint8_t col = s.cursor.column;
  if (col == 1) {
    const auto c = cursor_clip(s);
    if (!c) return;
    Cell cell = read_cell(c->pattern, c->step);
    const int next = int(cell.step[2]) + step;
    const std::size_t count = lib::with_song([](const Song* so) { return so ? so->names.size() : std::size_t{0}; });
    // Only the way up is held to the song's instrument count. With 4 instruments, 3 does not step
    // to 4, but a stored 9 can still be stepped down to 8 and so back into range.
    if (next < 0 || (step > 0 && (count == 0 || next > int(count) - 1))) return;
    cell.step[2] = uint8_t(next);
    write_step(*c, cell.step);
    lib::record_undo_step("Set instrument");
  } else if (col == 2) {
    const auto c = cursor_clip(s);
    if (!c) return;
    // Kinds run from 1 to 16 and 0 is no command. The loop below passes over refused kinds: from 4
    // upwards, with 5 refused and 6 allowed, the result is 6. Kind 0 ends the loop untested, so
    // the way down to an empty cell stays open.
    int k = int(read_cell(c->pattern, c->step).cmd[0]) + step;
    while (k >= 1 && k <= 16 && step_command_refusal(ctx.last_command_values, c->pattern, c->step, uint8_t(k))) k += step;
    // Running off either end means that no kind was left in that direction; the present command
    // stays.
    if (k > 16 || k < 0) return;
    tracker_set_command(s, ctx, out, uint8_t(k));
  } else if (col == 3 || col == 4) {
    const auto c = cursor_clip(s);
    if (!c) return;
    const Cell cell = read_cell(c->pattern, c->step);
    if (cell.cmd[0] == 0) return;
    const SteppedValue t =
        step_value_step(cell.cmd[0], uint8_t(col - 3), cell.cmd[1], cell.cmd[2], step, put_step_values(*c));
    // A status is set here only when no value was accepted, so a reason is shown just when the
    // cell stays as it is.
    if (t.status) out.status = t.status;
    if (!t.values) return;
    const auto& v = t.values;
    write_cmd(*c, cell.cmd[0], v->first, v->second);
    remember_values(ctx, cell.cmd[0], v->first, v->second);
    lib::record_undo_step("Set command value");
  } else if (col == 5 || col == 8) {
    const uint8_t lane = lane_of_column(s);
    const auto ev = lane_event_at(lane, s.cursor.row);
    if (s.cursor.row >= 65536) return;
    // A row without an event starts from 0, so the first step up adds an event, and stepping down
    // from the lowest kind allowed removes it.
    int k = int(ev ? ev->kind : 0) + step;
    while (k >= 1 && k <= 16 && lane_command_refusal(ctx.last_command_values, lane, s.cursor.row, uint8_t(k))) k += step;
    if (k > 16 || k < 0) return;
    tracker_set_lane_command(s, ctx, out, lane, uint8_t(k));
  } else {
    const uint8_t lane = lane_of_column(s);
    const auto ev = lane_event_at(lane, s.cursor.row);
    if (!ev) return;
    // Maps both lane groups to p1 or p2: columns 6 and 9 give 0, columns 7 and 10 give 1.
    const uint8_t which = uint8_t((col - 6) % 3);
    const SteppedValue t =
        step_value_step(ev->kind, which, ev->p1, ev->p2, step, put_lane_values(lane, uint16_t(s.cursor.row)));
    if (t.status) out.status = t.status;
    if (!t.values) return;
    const auto& v = t.values;
    lib::set_lane_event("Edit automation lane event", lane, uint16_t(s.cursor.row),
                        lib::LaneEventValue{ev->kind, v->first, v->second});
    remember_values(ctx, ev->kind, v->first, v->second);
  }
}

// ---- The block clipboard ----

void tracker_copy_block(TrackerState& s, TrackerRequests& out) {
  if (!s.block) return;
  const auto c = clip_at_row(s.block->voice, s.block->top());
  if (!c) return;
  BlockText b;
  // Each row below is copied with all seven bytes, whatever the block covers. These two flags tell
  // the paste which half of them to use.
  b.notes = s.block->notes();
  b.commands = s.block->commands();
  for (uint32_t k = 0; k < s.block->rows(); ++k) {
    const Cell cell = read_cell(c->pattern, c->step + k);
    b.rows.push_back({cell.step[0], cell.step[1], cell.step[2], cell.step[3], cell.cmd[0], cell.cmd[1], cell.cmd[2]});
  }
  out.clipboard = write_block_text(b);
  // The view's own copy is what a paste falls back on when the clipboard text is not a block. The
  // text has to be written first, since the move empties b.
  s.own_copy = std::move(b);
}

namespace {

// Why a pasted block cannot go into the song, naming its first row that does not fit: a note byte
// past the gate off, an instrument past the song's 64, a command the typed values would refuse.
// The block may come from a text editor or another song (the own copy outlives the song it was
// copied from), so nothing in it is taken on trust.
std::optional<std::string> block_refusal(const Song& song, const BlockText& b) {
  // Stops at the first bad row and names it counting from 1. Only the halves the block carries are
  // tested, so bytes in an unused half cannot cause a refusal.
  for (std::size_t k = 0; k < b.rows.size(); ++k) {
    const BlockRow& r = b.rows[k];
    const std::string row = "Nothing pasted, row " + std::to_string(k + 1) + ": ";
    if (b.notes && r[0] > PatternStep::NOTE_OFF)
      return row + "a note byte of " + std::to_string(r[0]) + " (a step takes 0 to " +
             std::to_string(PatternStep::NOTE_OFF) + ").";
    if (b.notes && r[2] >= MAX_INSTRUMENTS) {
      // Two hex digits and the closing zero.
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", r[2]);
      return row + "instrument " + hex + " (a song holds 00 to 3F).";
    }
    if (b.commands)
      if (auto why = app::pasted_command_refusal(song, r[4], r[5], r[6]))
        return row + lib::no_command_here(r[4], *why);
  }
  return std::nullopt;
}

}  // namespace

void tracker_paste(TrackerState& s, TrackerRequests& out, const std::string& text) {
  std::optional<BlockText> b = read_block_text(text);
  // Text that reads as a block wins over the view's own copy, so a block copied elsewhere since
  // then is the one pasted.
  if (!b) b = s.own_copy;
  if (!b) return;
  const auto c = cursor_clip(s);
  if (!c) return;
  // All rows are tested before anything is written: a block goes in whole or not at all.
  if (auto why = lib::with_song([&](const Song* so) { return so ? block_refusal(*so, *b) : std::nullopt; })) {
    out.status = {StatusCode::C02, std::move(*why)};
    return;
  }
  // The block is flattened into two byte runs, four bytes a row for notes and three for commands:
  // 3 rows with both halves give 12 and 9. A half the block lacks leaves its run empty.
  std::vector<uint8_t> steps, cells;
  for (std::size_t k = 0; k < b->rows.size(); ++k) {
    const BlockRow& r = b->rows[k];
    if (b->notes) steps.insert(steps.end(), r.begin(), r.begin() + 4);
    if (b->commands) {
      cells.insert(cells.end(), r.begin() + 4, r.end());
      // A row without a command has nothing to compete with. Its zero bytes are already in the
      // run, so the rows after it keep their places.
      if (r[4] == 0) continue;
      if (auto comp = step_competitor(c->pattern, uint32_t(c->step + k), r[4], r[5])) {
        out.status = {StatusCode::C02, lib::no_command_here(r[4], *comp)};
        return;
      }
    }
  }
  // One writer serves both the tempo trial and the test for change. Its arguments must stay the
  // same as those of paste_pattern below, or the tests would judge a different edit from the one
  // made.
  const auto write = [&](Song& so) { (void)so.write_steps(s.cursor.voice, c->index, c->step, steps, cells); };
  // A block that places a TMP or SWG is tried once, whole, against the song's tempo rules.
  if (const auto kind = lib::timing_kind_in_cells(cells))
    if (auto r = lib::timing_edit_refusal_now(*kind, write)) {
      out.status = {StatusCode::C02, std::move(r->text)};
      return;
    }
  // Rows pasted over the same rows (empty over empty, a block over itself) change nothing: no
  // step, and the block stays as it is.
  if (!lib::would_change(write)) return;
  lib::paste_pattern(s.cursor.voice, c->index, c->step, steps, cells);
  // The mark is dropped only after a paste that went through; after a refusal it stays in place.
  s.block.reset();
}

}  // namespace tracker
