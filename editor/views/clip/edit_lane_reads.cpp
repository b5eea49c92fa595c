/*
 * Reads what the command rows of a clip hold and works out each frame of a mark drag without
 * writing the song. A mark's id packs its step and row as step * 4 + row; the CMD row reads
 * pattern cells counted from the window's first step, while the lane rows read automation at the
 * clip's start tick plus the step. A drag keeps a snapshot taken at its start, and every frame is
 * computed afresh from it, then tested for competing commands on a scratch copy of the song. The
 * caller receives a snapshot to write, a status, or neither.
 */
#include <algorithm>

#include "mapping/compete_texts.h"
#include "mapping/store_reads.h"
#include "sidcore/store/command_values.h"
#include "sidcore/store/lib.h"
#include "views/clip/clip_edits.h"

namespace clip {
// File-local helpers, named so that a unity batch never meets another file's.
namespace lane_reads_parts {

// A voice or index that names no clip gives none, so a stale clip reference reads as no clip.
std::optional<uint32_t> start_tick_of(const Song& song, std::size_t voice, std::size_t index) {
  if (voice >= VOICES || index >= song.arrangement[voice].size()) return std::nullopt;
  return song.arrangement[voice][index].start;
}

// Sums in 64 bits and then checks the 16-bit range, so a tick never wraps: start 65530 with step 5
// gives 65535, with step 10 none.
std::optional<uint16_t> lane_tick(uint32_t start, int64_t step) {
  const int64_t tick = int64_t(start) + step;
  if (tick < 0 || tick > 65535) return std::nullopt;
  return uint16_t(tick);
}

// Answers the first event on the tick, as a pointer into the lane that holds only while the lane
// is unchanged.
const LaneEvent* event_at(const std::vector<LaneEvent>& lane, uint16_t tick) {
  const auto it = std::find_if(lane.begin(), lane.end(), [&](const LaneEvent& e) { return e.tick == tick; });
  return it == lane.end() ? nullptr : &*it;
}

// The global lane sits at index 3, after the voices. Any other row falls through to the voice's
// lane, so callers must sort out the CMD and velocity rows first.
std::size_t lane_of(uint8_t row, std::size_t voice) { return row == ROW_GLOBAL_LANE ? 3 : voice; }

// A byte offset, not a step number: with 3 bytes per command, first 4 and step 1 give 15. Negative
// steps clamp to offset 0.
std::size_t cell_index(uint64_t first, int64_t step) {
  return std::size_t(std::max<int64_t>(int64_t(first) + step, 0)) * CMD_BYTES;
}

// Moves the marks within their rows by the delta; false when a destination is taken or outside.
bool move_within_rows(app::CommandSnapshot& snap, const std::vector<CommandMark>& marks, int64_t delta,
                      bool copy, uint64_t first, uint64_t count, uint32_t start) {
  // A move lifts all its marks before any destination is tested, so marks on steps 1 and 2 can go
  // one step right although step 2 was taken. A copy leaves the originals in place, and the same
  // shift is refused.
  if (!copy)
    for (const CommandMark& m : marks) {
      if (m.row == ROW_CMD) {
        const std::size_t i = cell_index(first, m.step);
        if (i + CMD_BYTES <= snap.cells.size())
          std::fill_n(snap.cells.begin() + std::ptrdiff_t(i), CMD_BYTES, 0);
      } else if (const auto t = lane_tick(start, m.step)) {
        std::erase_if(snap.lanes[lane_of(m.row, snap.voice)],
                      [&](const LaneEvent& e) { return e.tick == *t; });
      }
    }
  for (const CommandMark& m : marks) {
    const int64_t g = m.step + delta;
    // The range is the shown window, not the pattern: with a count of 8, step 2 moved by 6 lands
    // on 8 and is refused. By now the marks may already be lifted from the snapshot, so the caller
    // must discard it on false.
    if (g < 0 || uint64_t(g) >= count) return false;
    if (m.row == ROW_CMD) {
      const std::size_t i = cell_index(first, g);
      if (i + CMD_BYTES <= snap.cells.size() && snap.cells[i] != 0) return false;
    } else if (const auto t = lane_tick(start, g)) {
      if (event_at(snap.lanes[lane_of(m.row, snap.voice)], *t)) return false;
    }
  }
  // Writing waits until all destinations have passed, so the marks are never tested against each
  // other's new places.
  for (const CommandMark& m : marks)
    app::write_command_to_row(snap, m.row, first, start, m.step + delta,
                              app::CommandWrite::of(m.kind, m.p1, m.p2));
  return true;
}

// The first moved mark that competes at its new place on the song holding the moved marks.
std::optional<std::string> moved_mark_competitor(const Song& song, const std::vector<CommandMark>& marks,
                                                 uint8_t pattern, std::size_t voice, uint64_t first,
                                                 uint32_t start) {
  // The song already holds the moved marks, so each query skips the mark's own command, which
  // would otherwise compete with itself. Marks whose step or tick is out of range are passed over.
  for (const CommandMark& m : marks) {
    std::optional<std::string> text;
    if (m.row == ROW_CMD) {
      const int64_t step = int64_t(first) + m.step;
      if (step < 0 || step > int64_t(UINT32_MAX)) continue;
      text =
          app::first_competitor(song, app::CommandPlace::clip_step(pattern, uint32_t(step)),
                                {false, m.kind, m.p1}, app::skip_own_clip_command(pattern, uint32_t(step)));
    } else {
      const auto tick = lane_tick(start, m.step);
      if (!tick) continue;
      const std::size_t lane = lane_of(m.row, voice);
      text = app::first_competitor(song, app::CommandPlace::lane_tick(lane, *tick), {false, m.kind, m.p1},
                                   app::skip_own_lane_event(lane));
    }
    if (text) return lib::no_command_here(m.kind, *text);
  }
  return std::nullopt;
}

}  // namespace lane_reads_parts

// An empty cell inside the pattern comes back as a command of kind 0; none means there is no such
// cell or no song.
std::optional<PatternCommand> command_cell_at(uint8_t pattern, uint64_t step) {
  return lib::with_song([&](const Song* s) -> std::optional<PatternCommand> {
    if (!s) return std::nullopt;
    return s->pattern_command(pattern, step);
  });
}

std::optional<PatternCommand> row_command_at_step(std::optional<ClipRef> open_clip, uint8_t pattern,
                                                  uint64_t first, uint64_t mark) {
  // Id 17, for example, is step 4 on row 1, the voice lane.
  const uint8_t row = uint8_t(mark % 4);
  const uint64_t step = mark / 4;
  return lib::with_song([&](const Song* s) -> std::optional<PatternCommand> {
    if (!s) return std::nullopt;
    // Only cells add the window's first step; the lane rows below count the step from the clip's
    // start tick.
    if (row == ROW_CMD) return s->pattern_command(pattern, first + step);
    if (row == ROW_VELOCITY || !open_clip) return std::nullopt;
    const std::size_t voice = app::ref_voice(*open_clip);
    const auto start = lane_reads_parts::start_tick_of(*s, voice, app::ref_index(*open_clip));
    if (!start) return std::nullopt;
    const auto tick = lane_reads_parts::lane_tick(*start, int64_t(step));
    if (!tick) return std::nullopt;
    const LaneEvent* e =
        lane_reads_parts::event_at(s->automation[lane_reads_parts::lane_of(row, voice)], *tick);
    if (!e) return std::nullopt;
    return PatternCommand{e->kind, e->p1, e->p2};
  });
}

std::optional<uint32_t> clip_start_tick(std::size_t voice, std::size_t index) {
  return lib::with_song([&](const Song* s) -> std::optional<uint32_t> {
    if (!s) return std::nullopt;
    return lane_reads_parts::start_tick_of(*s, voice, index);
  });
}

// Only the two lane rows have a place here. A clip starting at 65530 puts step 0 of the global row
// at lane 3, tick 65530.
std::optional<LanePlace> lane_place_of_row(std::optional<ClipRef> open_clip, uint8_t row, int64_t step) {
  if (!open_clip || (row != ROW_VOICE_LANE && row != ROW_GLOBAL_LANE)) return std::nullopt;
  const std::size_t voice = app::ref_voice(*open_clip);
  const auto start = clip_start_tick(voice, app::ref_index(*open_clip));
  if (!start) return std::nullopt;
  const auto tick = lane_reads_parts::lane_tick(*start, step);
  if (!tick) return std::nullopt;
  return LanePlace{lane_reads_parts::lane_of(row, voice), *tick};
}

std::optional<std::pair<std::size_t, uint32_t>> open_clip_voice(std::optional<ClipRef> open_clip) {
  if (!open_clip) return std::nullopt;
  const std::size_t voice = app::ref_voice(*open_clip);
  const auto start = clip_start_tick(voice, app::ref_index(*open_clip));
  if (!start) return std::nullopt;
  return std::pair{voice, *start};
}

// Only a mask value of exactly 1 keeps a row, and kept rows stay in the order given.
std::vector<uint8_t> collect_masked_bytes(const std::array<uint8_t, 4>& row_kinds,
                                          const std::array<uint8_t, 4>& mask) {
  std::vector<uint8_t> out;
  for (std::size_t i = 0; i < 4; ++i)
    if (mask[i] == 1) out.push_back(row_kinds[i]);
  return out;
}

// Ids that hold no command are dropped without failing the drag, so the result can have no marks
// at all. None is returned only without a song, for a voice out of range or when no snapshot can
// be taken.
std::optional<LaneDrag> command_drag_start(uint8_t pattern, std::size_t voice,
                                           const std::vector<uint64_t>& ids, uint64_t first,
                                           uint32_t start_tick) {
  return lib::with_song([&](const Song* s) -> std::optional<LaneDrag> {
    if (!s || voice >= VOICES) return std::nullopt;
    auto snapshot = app::snapshot_commands(*s, pattern, voice);
    if (!snapshot) return std::nullopt;
    LaneDrag drag{*snapshot, pattern, {}};
    for (const uint64_t id : ids) {
      const uint8_t row = uint8_t(id % 4);
      const int64_t step = int64_t(id / 4);
      if (row == ROW_CMD) {
        const std::size_t i = lane_reads_parts::cell_index(first, step);
        // A kind of 0 marks an empty cell, which has nothing to drag.
        if (i + CMD_BYTES <= snapshot->cells.size() && snapshot->cells[i] != 0)
          drag.marks.push_back(
              {row, step, snapshot->cells[i], snapshot->cells[i + 1], snapshot->cells[i + 2]});
      } else if (row != ROW_VELOCITY) {
        const auto tick = lane_reads_parts::lane_tick(start_tick, step);
        if (!tick) continue;
        if (const LaneEvent* e =
                lane_reads_parts::event_at(snapshot->lanes[lane_reads_parts::lane_of(row, voice)], *tick))
          drag.marks.push_back({row, step, e->kind, e->p1, e->p2});
      }
    }
    return drag;
  });
}

LaneDragFrame drag_command_marks(const LaneDrag& drag, std::optional<uint8_t> target_row, int64_t step_delta,
                                 bool copy, uint64_t first, uint64_t count, uint32_t start_tick) {
  const bool change_rows = marks_change_rows(drag.marks, target_row);
  return lib::with_song([&](const Song* s) -> LaneDragFrame {
    if (!s) return {};
    // Each frame works on its own copy, so the delta counts from where the drag began and a
    // refused frame leaves nothing behind.
    app::CommandSnapshot snap = drag.snapshot;
    if (change_rows) {
      std::vector<app::CommandMove> moves;
      for (const CommandMark& m : drag.marks) moves.push_back({m.row, m.step, m.kind, m.p1, m.p2});
      const app::MoveCheck check = app::check_command_move_to_lane(
          snap, *s, moves, *target_row, step_delta, copy, drag.pattern, first, start_tick, count);
      if (check.outcome == app::MoveCheck::refused) {
        // A refusal without a text stays silent: the frame has neither a write nor a status.
        if (check.text.empty()) return {};
        return {std::nullopt, app::StatusMessage{app::StatusCode::L04, check.text}};
      }
    } else if (step_delta != 0 && !lane_reads_parts::move_within_rows(snap, drag.marks, step_delta, copy,
                                                                      first, count, start_tick)) {
      return {};
    }
    // Back at the start, the original snapshot is returned before the competition test, so a
    // command that already competed there can still be put back.
    if (!change_rows && step_delta == 0) return {drag.snapshot, std::nullopt};
    // Competition depends on the whole song, so the moved commands are put into a copy of it and
    // the store's song stays as it was.
    Song moved = *s;
    app::restore_commands(snap, moved, drag.pattern);
    std::vector<CommandMark> marks = drag.marks;
    // The marks must follow their commands to the new steps and row, since the competition test
    // looks them up by position.
    for (CommandMark& m : marks) {
      m.step += step_delta;
      if (change_rows) m.row = *target_row;
    }
    if (auto text = lane_reads_parts::moved_mark_competitor(moved, marks, drag.pattern, snap.voice, first,
                                                            start_tick))
      return {std::nullopt, app::StatusMessage{app::StatusCode::C02, std::move(*text)}};
    return {std::move(snap), std::nullopt};
  });
}

// The row changes only between CMD and the voice lane, and only if all marks sit on the other of
// the two. An empty or mixed selection, or any other target, keeps its rows.
bool marks_change_rows(const std::vector<CommandMark>& marks, std::optional<uint8_t> target_row) {
  const auto all_on = [&](uint8_t row) {
    return !marks.empty() &&
           std::all_of(marks.begin(), marks.end(), [&](const CommandMark& m) { return m.row == row; });
  };
  return target_row && ((*target_row == ROW_VOICE_LANE && all_on(ROW_CMD)) ||
                        (*target_row == ROW_CMD && all_on(ROW_VOICE_LANE)));
}

// Uses the same row rule as the drag frame, so the ids match where the marks land: CMD steps 1 and
// 2 moved by 1 become 8 and 12, or 9 and 13 on the voice lane.
std::vector<uint64_t> moved_mark_ids(const std::vector<CommandMark>& marks, int64_t step_delta,
                                     std::optional<uint8_t> target_row) {
  const bool change = marks_change_rows(marks, target_row);
  std::vector<uint64_t> out;
  for (const CommandMark& m : marks) {
    const int64_t g = m.step + step_delta;
    // A negative step would wrap to a huge unsigned id.
    if (g < 0) continue;
    out.push_back(uint64_t(g) * 4 + (change ? *target_row : m.row));
  }
  return out;
}

}  // namespace clip
