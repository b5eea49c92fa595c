// The Tracker's keys: the Tracker actions, note entry on the note column and hex digits on the
// others, the two-digit command codes, the marked block and the block clipboard.
#include "views/tracker/tracker.h"
#include "views/tracker/tracker_edits.h"

#include "ui/actions.h"
#include "ui/keys.h"

#include "mapping/store_reads.h"
#include "sidcore/store/command_values.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_tracker.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace tracker {

namespace {

constexpr uint8_t kFirst = keys::kind::RowUp, kLast = keys::kind::RetroGlide;

const std::vector<keys::Action>& tracker_actions() {
  static const std::vector<keys::Action> list = [] {
    std::vector<keys::Action> l;
    for (uint8_t k = kFirst; k <= kLast; ++k) l.push_back({k, 0});
    return l;
  }();
  return list;
}

// The actions other than the Tracker's own that the executor runs from a key in the Tracker: a
// press that sets one of them off (Ctrl + Alt + Z for History) types nothing here.
const std::vector<keys::Action>& other_actions() {
  static const std::vector<keys::Action> list = [] {
    std::vector<keys::Action> l;
    for (const keys::ActionDef& row : keys::action_rows()) {
      const keys::Action a = row.action;
      if (a.is_note() || row.fixed.key == keys::kValueKnob || !(row.views & keys::kTracker)) continue;
      if (a.kind >= kFirst && a.kind <= kLast) continue;
      l.push_back(a);
    }
    return l;
  }();
  return list;
}

// A key acts where the view shows the cursor: when the cursor's row has left the view (the wheel
// or playback moved the playhead away from it), the cursor first comes to the focus row.
void cursor_into_view(TrackerState& s, const TrackerContext& ctx, TrackerRequests& out, uint32_t last_row) {
  const Geometry& g = s.geo;
  if (g.area.GetHeight() <= 0 || !std::isfinite(ctx.playhead)) return;
  const uint32_t focus = uint32_t(std::clamp<double>(std::trunc(ctx.playhead), 0, last_row));
  const float y = g.yf + (float(int64_t(s.cursor.row) - int64_t(focus))) * g.rh;
  if (y >= g.yr && y <= g.area.Max.y) return;
  s.cursor.row = focus;
  out.cursor_row = focus;
}

std::optional<uint8_t> hex_digit(const deckwork::KeyPress& p) {
  if (p.key >= SDLK_0 && p.key <= SDLK_9) return uint8_t(p.key - SDLK_0);
  if (p.key >= SDLK_a && p.key <= SDLK_f) return uint8_t(10 + p.key - SDLK_a);
  return std::nullopt;
}

// The cursor's place in the column list: each voice's five clip columns (and three lane
// columns with AUTOMATION), then the global lane's three.
void move_column(TrackerState& s, int step) {
  struct Place {
    uint8_t voice, column;
  };
  std::vector<Place> list;
  const uint8_t per = s.show_automation ? 8 : 5;
  for (uint8_t v = 0; v < 3; ++v)
    for (uint8_t c = 0; c < per; ++c) list.push_back({v, c});
  if (s.show_automation)
    for (uint8_t c = 8; c <= 10; ++c) list.push_back({255, c});
  std::size_t at = 0;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].column == s.cursor.column && (list[i].voice == 255 || list[i].voice == s.cursor.voice)) at = i;
  const std::size_t n = list.size();
  const Place p = list[(at + n + std::size_t(step + int(n))) % n];
  if (p.voice != 255) s.cursor.voice = p.voice;
  s.cursor.column = p.column;
}

// A block starts at the cursor: both rows the cursor row, both lanes by the cursor's column.
void start_block(TrackerState& s) {
  const uint8_t lane = s.cursor.column <= 1 ? 0 : 1;
  s.block = Block{s.cursor.voice, s.cursor.row, s.cursor.row, lane, lane};
}

void move_in_clip(TrackerState& s, TrackerRequests& out, int step) {
  if (s.cursor.column >= 5) return;
  const auto span = clip_run_at_row(s.cursor.voice, s.cursor.row);
  if (!span) return;
  if (!s.block || s.block->voice != s.cursor.voice) start_block(s);
  const int64_t row = std::clamp<int64_t>(int64_t(s.cursor.row) + step, span->first, span->last);
  if (row != s.cursor.row) move_cursor_row(s, out, uint32_t(row));
  s.block->moving = s.cursor.row;
}

// The note key a press hits, whatever modifiers it has: by the key it types, or by its place.
std::optional<uint8_t> note_number(const keys::KeyEvent& e) {
  const std::array<keys::KeyChord, 3> chords = {keys::KeyChord{e.key, 0}, keys::KeyChord{e.physical, keys::kPlace},
                                                keys::KeyChord{e.physical, 0}};
  for (const keys::KeyChord& c : chords) {
    if (c.key == keys::key::kNone) continue;
    const keys::Action a = keys::note_key_holding(c);
    if (!a.is_none()) return a.param;
  }
  return std::nullopt;
}

void note_entry(TrackerState& s, const TrackerContext& ctx, TrackerRequests& out, const deckwork::KeyPress& p,
                const keys::KeyEvent& e) {
  const auto number = note_number(e);
  if (!number) return;
  s.block.reset();
  const int index = int(*number) + 12 * (int(ctx.entry_octave) - 1);
  if (index < 0 || index >= 95) return;
  const auto c = clip_at_row(s.cursor.voice, s.cursor.row);
  if (!c) return;
  lib::set_pattern_step(c->pattern, uint8_t(c->step), uint8_t(index + 1), 0, ctx.entry_instrument, 0);
  lib::record_undo_step("Enter note");
  // It sounds as the song will play it: moved by the clip's transpose.
  const uint8_t heard = uint8_t(std::clamp(index + 1 + int(c->transpose), 1, 95));
  out.audition = TrackerRequests::Audition{s.cursor.voice, heard, ctx.entry_instrument};
  s.sounding = std::pair{s.cursor.voice, deckwork::key_index(p.key, p.scancode)};
  advance_in_clip(s, out);
}

void instrument_digit(TrackerState& s, uint8_t digit) {
  s.block.reset();
  const auto c = clip_at_row(s.cursor.voice, s.cursor.row);
  if (!c) return;
  Cell cell = read_cell(c->pattern, c->step);
  const uint8_t old = cell.step[2];
  cell.step[2] = old <= 3 ? uint8_t(old * 16 + digit) : digit;
  lib::set_pattern_step(c->pattern, uint8_t(c->step), cell.step[0], cell.step[1], cell.step[2], cell.step[3]);
  lib::record_undo_step("Set instrument");
}

// Whether the song's player build plays these values with this kind of command (kind 0 takes any).
bool values_valid_for(uint8_t kind, std::pair<uint8_t, uint8_t> v) {
  if (kind == 0) return true;
  return lib::with_song(
      [&](const Song* so) { return so && !lib::command_value_refusal(*so, kind, v.first, v.second); });
}

void type_digit(TrackerState& s, const TrackerContext& ctx, TrackerRequests& out, uint8_t digit) {
  s.block.reset();
  const auto c = clip_at_row(s.cursor.voice, s.cursor.row);
  if (!c) return;
  const Cell cell = read_cell(c->pattern, c->step);
  const uint8_t old = cell.cmd[0];
  const bool remembered = s.step_memory && s.step_memory->voice == s.cursor.voice && s.step_memory->row == s.cursor.row;
  const uint8_t kind = remembered && old * 16 + digit <= 16 ? uint8_t(old * 16 + digit) : digit;
  std::pair<uint8_t, uint8_t> v{cell.cmd[1], cell.cmd[2]};
  // The values stay with a new kind only where it takes them: an FX. over a TMP 0A would name
  // slide kind 10, which no FX. has.
  if (old == 0 || (remembered && v == new_command_values(ctx.last_command_values, old)) ||
      !values_valid_for(kind, v))
    v = new_command_values(ctx.last_command_values, kind);
  s.step_memory = StepMemory{s.cursor.voice, s.cursor.row};
  if (kind == 0) {
    lib::set_step_command(c->pattern, uint8_t(c->step), 0, 0, 0);
  } else {
    if (song_command_refusal(kind)) {
      out.status = {StatusCode::C04, "No VBC: this song has no vibrato curve."};
      return;
    }
    if (auto comp = step_competitor(c->pattern, c->step, kind, v.first)) {
      out.status = {StatusCode::C02, lib::no_command_here(kind, *comp)};
      return;
    }
    if (auto r = step_kind_timing_refusal(c->pattern, c->step, kind, v.first, v.second)) {
      out.status = {StatusCode::C02, std::move(*r)};
      return;
    }
    lib::set_step_command(c->pattern, uint8_t(c->step), kind, v.first, v.second);
  }
  lib::record_undo_step("Set command");
}

void lane_digit(TrackerState& s, const TrackerContext& ctx, TrackerRequests& out, uint8_t digit) {
  s.block.reset();
  const uint8_t lane = lane_of_column(s);
  const auto ev = lane_event_at(lane, s.cursor.row);
  const uint8_t col = s.cursor.column;
  const uint16_t tick = uint16_t(s.cursor.row);
  if (col != 5 && col != 8) {
    if (!ev) return;
    LaneCommand e = *ev;
    const TypedValue t = typed_command_value(
        s, e.kind, (col == 6 || col == 9) ? 0 : 1, e.p1, e.p2, digit,
        [&](Song& so, uint8_t a, uint8_t b) {
          if (lane >= so.automation.size()) return;
          for (LaneEvent& le : so.automation[lane])
            if (le.tick == tick) {
              le.p1 = a;
              le.p2 = b;
              return;
            }
        },
        [&](uint8_t a) { return app::first_competitor_of_lane_event(lane, s.cursor.row, e.kind, a); });
    if (!t.values) {
      if (t.status) out.status = t.status;
      return;
    }
    e.p1 = t.values->first;
    e.p2 = t.values->second;
    lib::set_lane_event("Edit automation lane event", lane, tick, lib::LaneEventValue{e.kind, e.p1, e.p2});
    remember_values(ctx, e.kind, e.p1, e.p2);
    return;
  }
  if (s.cursor.row >= 65536) return;
  const bool remembered = s.lane_memory && s.lane_memory->lane == lane && s.lane_memory->row == s.cursor.row;
  const uint8_t kind = remembered && s.lane_memory->kind * 16 + digit <= 16 ? uint8_t(s.lane_memory->kind * 16 + digit) : digit;
  s.lane_memory = LaneMemory{lane, s.cursor.row, kind};
  const uint8_t old = ev ? ev->kind : 0;
  if (kind == 0) {
    if (ev) lib::set_lane_event("Remove automation lane event", lane, tick, std::nullopt);
    return;
  }
  if (kind == old) return;
  // A 1 refused where the lane takes kind 16 may begin a 10: it is refused without a word.
  const auto refuse = [&](std::pair<StatusCode, std::string> r) {
    const std::vector<uint8_t> kinds = lane_kinds(lane);
    const bool first_of_ten = kind == 1 && std::find(kinds.begin(), kinds.end(), 16) != kinds.end();
    if (!first_of_ten) out.status = std::move(r);
  };
  if (auto r = lane_command_refusal(ctx.last_command_values, lane, s.cursor.row, kind)) return refuse(*r);
  std::pair<uint8_t, uint8_t> v = new_command_values(ctx.last_command_values, kind);
  if (ev && !(remembered && std::pair{ev->p1, ev->p2} == new_command_values(ctx.last_command_values, old)) &&
      values_valid_for(kind, {ev->p1, ev->p2}))
    v = {ev->p1, ev->p2};
  if (auto r = lane_kind_timing_refusal(lane, tick, kind, v.first, v.second))
    return refuse({StatusCode::C02, std::move(*r)});
  lib::set_lane_event(ev ? "Edit automation lane event" : "Add automation lane event", lane, tick,
                      lib::LaneEventValue{kind, v.first, v.second});
}

// This frame's Tracker actions the App's executor handed over (its one route of the keys), and
// the kinds among them a key press of this frame sets off.
struct Routed {
  std::vector<keys::Action> left;
  std::vector<uint8_t> kinds;
};

void key_press(TrackerState& s, const TrackerContext& ctx, TrackerRequests& out, const deckwork::KeyPress& p,
               uint32_t last_row, Routed& routed) {
  const keys::KeyEvent e = keys::key_event(p);
  if (auto a = keys::action_for_key(e, tracker_actions()); a && !a->is_note()) {
    // A Tracker action's key acts once, in its place among the frame's presses, and only where
    // the executor passed its action on.
    if (std::find(routed.kinds.begin(), routed.kinds.end(), a->kind) == routed.kinds.end()) return;
    if (auto it = std::find(routed.left.begin(), routed.left.end(), *a); it != routed.left.end()) routed.left.erase(it);
    cursor_into_view(s, ctx, out, last_row);
    tracker_keys(s, ctx, out, a->kind, p.repeat, last_row);
    return;
  }
  if ((e.mods & keys::kCtrl) && !(e.mods & keys::kAlt)) return;
  if (p.key == SDLK_ESCAPE) {
    s.block.reset();
    return;
  }
  if (keys::action_for_key(e, other_actions())) return;
  cursor_into_view(s, ctx, out, last_row);
  const uint8_t col = s.cursor.column;
  if (col == 0) {
    note_entry(s, ctx, out, p, e);
    return;
  }
  const auto d = hex_digit(p);
  if (!d) return;
  if (col == 1) instrument_digit(s, *d);
  else if (col == 2) type_digit(s, ctx, out, *d);
  else if (col <= 4) {
    s.block.reset();
    tracker_set_command_value(s, ctx, out, uint8_t(col - 3), *d);
  } else lane_digit(s, ctx, out, *d);
}

}  // namespace

void tracker_keys(TrackerState& s, const TrackerContext& ctx, TrackerRequests& out, uint8_t kind, bool repeat,
                  uint32_t last_row) {
  namespace k = keys::kind;
  auto row_move = [&](int64_t step) {
    s.block.reset();
    const int64_t row = std::clamp<int64_t>(int64_t(s.cursor.row) + step, 0, last_row);
    if (row != s.cursor.row) move_cursor_row(s, out, uint32_t(row));
  };
  switch (kind) {
    case k::RowUp: row_move(-1); break;
    case k::RowDown: row_move(1); break;
    case k::RowsUp: row_move(-4); break;
    case k::RowsDown: row_move(4); break;
    case k::ColLeft: case k::ColRight:
      s.block.reset();
      move_column(s, kind == k::ColLeft ? -1 : 1);
      break;
    case k::ClipStart: case k::ClipEnd:
      if (auto span = clip_span_at_row(s.cursor.voice, s.cursor.row)) {
        s.block.reset();
        const uint32_t row = kind == k::ClipStart ? span->first : span->last;
        if (row != s.cursor.row) move_cursor_row(s, out, row);
      }
      break;
    case k::SongStart: case k::SongEnd:
      s.block.reset();
      move_cursor_row(s, out, kind == k::SongStart ? 0 : last_row);
      break;
    case k::SelUp: move_in_clip(s, out, -1); break;
    case k::SelDown: move_in_clip(s, out, 1); break;
    case k::SelLeft: case k::SelRight:
      if (s.cursor.column >= 5) break;
      if (!s.block) start_block(s);
      s.block->moving_lane = kind == k::SelLeft ? 0 : 1;
      break;
    case k::RowIns: case k::RowDel: case k::RowsIns: case k::RowsDel:
      tracker_shift_rows(s, kind == k::RowIns || kind == k::RowsIns, kind == k::RowsIns || kind == k::RowsDel);
      break;
    case k::Clear:
      if (s.block) tracker_delete_block(s);
      else tracker_clear_cell(s);
      break;
    case k::GateOff: case k::GateOn:
      s.block.reset();
      if (s.cursor.column == 0) tracker_gate(s, out, kind == k::GateOn);
      else tracker_step_value(s, ctx, out, kind == k::GateOn ? 1 : -1);
      break;
    case k::RetroTie: case k::RetroGlide:
      if (!repeat) tracker_tie_or_glide(s, kind == k::RetroTie ? 0x80 : 0x10);
      break;
    default: break;
  }
}

void tracker_input(TrackerState& s, const TrackerContext& ctx, TrackerRequests& out, uint32_t last_row) {
  if (ctx.text_focus) return;
  if (s.step_memory && !(s.cursor.column == 2 && s.step_memory->voice == s.cursor.voice && s.step_memory->row == s.cursor.row))
    s.step_memory.reset();
  if (s.lane_memory && !((s.cursor.column == 5 || s.cursor.column == 8) && s.lane_memory->lane == lane_of_column(s) &&
                         s.lane_memory->row == s.cursor.row))
    s.lane_memory.reset();
  if (s.value_memory && !(s.value_memory->voice == s.cursor.voice &&
                          s.value_memory->column == s.cursor.column && s.value_memory->row == s.cursor.row))
    s.value_memory.reset();
  if (ctx.copy || ctx.cut) tracker_copy_block(s, out);
  if (ctx.cut && s.block) tracker_delete_block(s);
  if (ctx.paste) {
    cursor_into_view(s, ctx, out, last_row);
    tracker_paste(s, out, *ctx.paste);
  }
  Routed routed{keys::take_held(tracker_actions()), {}};
  for (const keys::Action& a : routed.left) routed.kinds.push_back(a.kind);
  for (const deckwork::KeyPress& p : ctx.presses) key_press(s, ctx, out, p, last_row, routed);
  // The actions no key press of this frame set off (a menu, a MIDI-learned key) run after them.
  for (const keys::Action& a : routed.left) {
    cursor_into_view(s, ctx, out, last_row);
    tracker_keys(s, ctx, out, a.kind, false, last_row);
  }
  if (s.sounding && ctx.keys_down && !ctx.keys_down[s.sounding->second]) {
    out.silence = s.sounding->first;
    s.sounding.reset();
  }
}

}  // namespace tracker
