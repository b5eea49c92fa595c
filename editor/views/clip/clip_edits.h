// The clip editor's edits behind its gestures: pasting notes, ties and glides, gate steps, lane
// event removal, bend points (added, removed, dragged, slides turned into points), the reads of
// the command lane and the frame of a mark drag, and the competition checks that refuse a paste,
// a velocity or a bend point with a whole sentence.
//
// Thread contract: UI thread. A function that names a label is one undo step on the store
// (`lib::edit_song`, or `lib::record_undo_step` after quiet writes); the others read the store
// once (`lib::with_song`) or change it quietly for a drag that the caller closes with one step.
// Functions that take a `Song&` or `const Song&` run inside the caller's edit or read and lock
// nothing. Steps are pattern steps unless a name says clip step (pattern step = offset + clip
// step).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mapping/clip_ref.h"
#include "mapping/command_writes.h"
#include "sidcore/render/analysis/slide_lines.h"
#include "sidcore/song/song.h"
#include "ui/status.h"
#include "views/clip/clip_editor.h"
#include "views/clip/note_edits.h"

namespace clip {

using app::ClipRef;

// The open clip as the edits see it: its pattern, first shown pattern step and shown step count.
struct EditWindow {
  uint8_t pattern = 0;
  uint64_t offset = 0;
  uint64_t len = 0;
};
// The note operations' window as these edits take it (negative numbers as 0).
inline EditWindow edit_window(const app::ClipWindow& w) {
  return {w.pattern, uint64_t(w.offset < 0 ? 0 : w.offset), uint64_t(w.length < 0 ? 0 : w.length)};
}
// What sounds into the clip, when anything does.
inline std::optional<uint8_t> lead_in_of(const app::ClipWindow& w) {
  return w.lead_in ? std::optional<uint8_t>(w.lead_in_note) : std::nullopt;
}

// ---- Paste notes ------------------------------------------------------------------------------

// The entries are the note clipboard's (`NoteClipboardEntry`, clip_editor.h).
// Lays the entries from clip step `target` on, each note shifted in pitch (held to 1..95).
void paste_notes(Song& song, uint8_t pattern, const std::vector<NoteClipboardEntry>& entries, int64_t target,
                 int32_t pitch_shift, uint64_t offset, uint64_t len);
// "Paste notes": paste_notes as one undo step.
void paste_notes_edit(const EditWindow& window, const std::vector<NoteClipboardEntry>& entries,
                      int64_t target, int32_t pitch_shift);

// ---- Ties and glides --------------------------------------------------------------------------

// One note to connect: to the struck note at `previous` (after_note), else to what sounds in.
struct Connection {
  bool after_note = false;
  uint64_t previous = 0;
  uint64_t step = 0;
  bool operator==(const Connection&) const = default;
};

inline constexpr uint8_t kTie = 0x80, kGlide = 0x10, kDisconnect = 0;

// "Tie notes" for 0x80, "Glide to note" for 0x10, "Disconnect notes" otherwise.
std::string_view connection_label(uint8_t flag);
// The per-note rule: ties, glides (rate from the glide memo, the instrument or the note's end)
// or disconnects the note at `c.step`.
void set_connection(Song& song, uint8_t pattern, const Connection& c, uint8_t flag,
                    std::optional<uint8_t> lead_in, std::optional<uint64_t> glide_memo);
// Stores a glide rate on a step: direct below 256, else a speed-table entry (found or appended).
void set_glide_rate(Song& song, uint8_t pattern, uint64_t step, uint16_t rate);
// One step labelled by connection_label(flag): set_connection on every item in order.
void connect_notes(uint8_t pattern, const std::vector<Connection>& items, uint8_t flag,
                   std::optional<uint8_t> lead_in, std::optional<uint64_t> glide_memo);
// One step labelled by connection_label(flag) for a single item, with nothing sounding in.
void connect_note(uint8_t pattern, const Connection& item, uint8_t flag);
// connect_note of the note at `step` to the struck note at `previous`.
void tie_glide_edit(uint8_t pattern, uint64_t previous, uint64_t step, uint8_t flag);

// ---- Gate steps and lane events ---------------------------------------------------------------

inline constexpr PatternStep kGateOffWord{PatternStep::NOTE_OFF, 0, 0, 0};
inline constexpr PatternStep kGateOnWord{0, PatternStep::TIE, 0, 0};
inline constexpr PatternStep kEmptyWord{0, 0, 0, 0};

// What a Ctrl+click (gate off) or Ctrl+Shift+click (gate on) writes, with its label.
struct GateEdit {
  std::string label;
  PatternStep word;
  bool operator==(const GateEdit&) const = default;
};
// The edit a gate click on the step makes; none without a song, past the pattern or on a note.
std::optional<GateEdit> gate_click_edit(uint8_t pattern, uint64_t step, bool gate_on);
// The two steps differ, `from` holds a gate off and `to` is empty of notes and gate ons.
bool gate_off_can_move(uint8_t pattern, uint64_t from, uint64_t to);
// One step under `label`: the step's four bytes become the word (when the step exists).
void put_step_word(std::string_view label, uint8_t pattern, uint64_t step, const PatternStep& word);
// "Move gate off": the gate off's step is emptied, the target gets a gate off.
void move_gate_off(uint8_t pattern, uint64_t from, uint64_t to);
// "Remove automation lane event": every event of the lane (0..3) at the tick is removed.
void remove_lane_event(std::size_t lane, uint16_t tick);
// The whole gate click: gate_click_edit then put_step_word; whether a step was made.
bool gate_click(uint8_t pattern, uint64_t step, bool gate_on);
// The whole gate-off drag: "Move gate off" when gate_off_can_move allows; whether it moved.
bool drag_gate_off(uint8_t pattern, uint64_t from, uint64_t to);

// ---- Competition checks -----------------------------------------------------------------------

// "No bend point here: {competitor}." for a BND at the step of `song` (the current or a copy).
std::optional<std::string> bend_point_competition_text(const Song& song, uint8_t pattern, uint64_t step);
// bend_point_competition_text on the current song at pattern step offset + clip step.
std::optional<std::string> bend_point_refusal_at(uint8_t pattern, uint64_t offset, int64_t clip_step);
// The first dragged dot that would compete on a copy holding `cells` as the pattern's cells.
std::optional<std::string> moved_bend_points_refusal(uint8_t pattern, const std::vector<uint8_t>& cells,
                                                     const std::vector<uint64_t>& dot_steps, uint64_t first,
                                                     int64_t shift);
// The step's cell is a BND that bends (p1 or p2 not 0).
bool step_has_bend(uint8_t pattern, uint64_t step);
// "No {mnemonic} here: {competitor}." for the first row of a pasted block that would compete.
std::optional<std::string> first_competing_in_block(std::size_t voice, std::size_t clip,
                                                    const std::vector<PatternCommand>& block, uint64_t first);
// What a velocity at the step would compete with, or none.
std::optional<std::string> velocity_competitor(uint8_t pattern, uint64_t step);
// "No velocity here: {competitor}." for a velocity at the step, or none.
std::optional<std::string> velocity_competition_text(uint8_t pattern, uint64_t step);

// ---- Bend points ------------------------------------------------------------------------------

// The slides measurement as the main window's worker keeps it.
struct SlidesMeasurement {
  std::shared_ptr<const slides::SlideLines> results;
  uint32_t generation = 0;  // the song generation the results were measured for
  bool running = false;     // a measurement of a newer generation runs
};
// The results when they were measured for the current song and no measurement runs; else null.
const slides::SlideLines* usable_slides(const SlidesMeasurement& m);

// A BND's (p1, p2) for a value in semitones (held to -128 .. 127.99, rounded to 256ths).
std::pair<uint8_t, uint8_t> bend_operands(double semitones);

// What a bend-point gesture did: the song changed quietly (the caller sets its pending
// "Edit command lane" flag) and/or a refusal for the status bar.
struct BendOutcome {
  bool changed = false;
  std::optional<app::StatusMessage> status;
};

// A click on a bend line at clip step `clicked`, pitch `pitch`: converts the note's slides first
// when it has any, then writes the point quietly; C02, B02 and B03 refuse with their sentence.
BendOutcome add_bend_point(std::optional<ClipRef> open_clip, const EditWindow& window,
                           std::optional<uint8_t> lead_in, int64_t clicked, float pitch,
                           const slides::SlideLines* measured);
// A double-click on a bend dot (or its x): clears its cell and records "Remove bend point";
// whether a step was made (never for a glide's or a slide's dot).
bool remove_bend_point(const EditWindow& window, uint64_t id);

// One dragged point as the drag began: its id and absolute pitch.
struct DraggedPoint {
  uint64_t id = 0;
  float pitch = 0;
  bool operator==(const DraggedPoint&) const = default;
};
// The drag of picked points (the App's `dots_drag_origin`): taken on its first frame.
struct DotsDrag {
  std::vector<DraggedPoint> points;
  int64_t last_step_delta = 0;
  float last_pitch_delta = 0;
};
// The picked ids (tag bits clear) that hold a BND, with their absolute pitches.
std::vector<DraggedPoint> picked_bend_points(const std::vector<uint64_t>& ids, uint8_t pattern,
                                             uint64_t first, std::optional<uint8_t> lead_in);

// The open clip's voice as the player meets it around the clip: lead-in, window, lead-out.
struct ClipPitchContext {
  std::vector<uint8_t> steps;   // 4 bytes a step
  std::vector<uint8_t> cells;   // 3 bytes a step
  std::vector<uint32_t> freqs;  // the song's note frequencies
  int32_t top_note = 0;         // notes in the frequency table
  uint64_t lead_in = 0;         // lead-in steps before the window
  int8_t transpose = 0;
};
std::optional<ClipPitchContext> clip_pitch_context(const Song& song, std::size_t voice, std::size_t index,
                                                   uint8_t pattern, uint64_t first, uint64_t count);
std::optional<ClipPitchContext> clip_pitch_context(std::size_t voice, std::size_t index, uint8_t pattern,
                                                   uint64_t first, uint64_t count);
// The (lowest, highest) BND value in 256ths that keeps the pitch in range at the window step.
std::optional<std::pair<int32_t, int32_t>> bend_value_span(const ClipPitchContext& context,
                                                           int64_t window_step);

// The pattern's command cells with the dragged points moved by (step_delta, pitch_delta) from the
// drag's start; none when the frame is refused.
std::optional<std::vector<uint8_t>> moved_bend_point_cells(const Song& song, uint8_t pattern, uint64_t first,
                                                           const std::vector<DraggedPoint>& points,
                                                           int64_t last_step_delta, int64_t step_delta,
                                                           uint64_t count, std::optional<uint8_t> lead_in,
                                                           const ClipPitchContext* context,
                                                           float pitch_delta);

// One frame of a drag of picked points; `drag` is the App's drag state (none on the first frame,
// dropped by the caller when the drag ends).
struct DotsDragFrame {
  bool changed = false;               // written quietly: set the pending "Edit command lane" flag
  std::vector<uint64_t> picked_dots;  // the dots to pick (when changed)
  std::optional<app::StatusMessage> status;
};
DotsDragFrame drag_bend_points(std::optional<ClipRef> open_clip, const EditWindow& window,
                               std::optional<uint8_t> lead_in, std::optional<DotsDrag>& drag,
                               const std::vector<uint64_t>& ids, int64_t step_delta, float pitch_delta);

// The drag of one dot as a bend point (the App's `dot_drag`): a bend point, or a glide's landing
// dot or a slide's dot that goes on as a bend.
struct BendDotDrag {
  uint64_t dot = 0;          // the id the drag began with, tag bits included
  int64_t at = 0;            // the clip step the point sits on now
  bool keeps_value = false;  // it began on a struck note's step holding a value that bends
  bool owns_cell = true;     // the cell at `at` is the point's own (a tagged dot's is not, at first)
};
// One frame of it: the point follows to clip step `target` and pointer pitch `pitch`.
BendOutcome drag_bend_point(std::optional<ClipRef> open_clip, const EditWindow& window,
                            std::optional<uint8_t> lead_in, std::optional<BendDotDrag>& drag, uint64_t dot,
                            int64_t target, float pitch);

// When a slide's dot is dragged: turns that slide's note into bend points quietly; whether it did.
bool slides_to_dots_for_drag(const slides::SlideLines* measured, uint8_t pattern, uint64_t step);

// ---- Command-lane reads and the mark drag -----------------------------------------------------

// Mark-id rows: id = clip step x 4 + row.
enum CommandRow : uint8_t { ROW_CMD = 0, ROW_VOICE_LANE = 1, ROW_GLOBAL_LANE = 2, ROW_VELOCITY = 3 };

// One command-lane mark as copied or dragged: `CommandMark` (command_lane_state.h).

// An automation-lane position: lane 0..2 a voice's, 3 the global lane.
struct LanePlace {
  std::size_t lane = 0;
  uint16_t tick = 0;
  bool operator==(const LanePlace&) const = default;
};

// The pattern's cell at the step (kind 0 included), or none past its cells.
std::optional<PatternCommand> command_cell_at(uint8_t pattern, uint64_t step);
// What the mark's row holds at its step: the cell (CMD), the lane's event (Voice / Global lane).
std::optional<PatternCommand> row_command_at_step(std::optional<ClipRef> open_clip, uint8_t pattern,
                                                  uint64_t first, uint64_t mark);
// The clip's start tick; none past the voice's clips.
std::optional<uint32_t> clip_start_tick(std::size_t voice, std::size_t index);
// Where a Voice lane (1) or Global lane (2) mark at the clip step lives; none for other rows.
std::optional<LanePlace> lane_place_of_row(std::optional<ClipRef> open_clip, uint8_t row, int64_t step);
// The open clip's voice and start tick.
std::optional<std::pair<std::size_t, uint32_t>> open_clip_voice(std::optional<ClipRef> open_clip);
// The row kinds of the shown rows, in display order (CMD, Voice lane, Velocity, Global lane).
std::vector<uint8_t> collect_masked_bytes(const std::array<uint8_t, 4>& row_kinds,
                                          const std::array<uint8_t, 4>& mask);
inline constexpr std::array<uint8_t, 4> kDisplayRows{ROW_CMD, ROW_VOICE_LANE, ROW_VELOCITY, ROW_GLOBAL_LANE};

// The drag of picked marks (the App's `lane_drag_snapshot`), taken on its first frame.
struct LaneDrag {
  app::CommandSnapshot snapshot;
  uint8_t pattern = 0;
  std::vector<CommandMark> marks;
};
std::optional<LaneDrag> command_drag_start(uint8_t pattern, std::size_t voice,
                                           const std::vector<uint64_t>& ids, uint64_t first,
                                           uint32_t start_tick);
// One frame: the cells and lanes to write quietly, or a refusal (its status, when it has one).
struct LaneDragFrame {
  std::optional<app::CommandSnapshot> write;
  std::optional<app::StatusMessage> status;
};
LaneDragFrame drag_command_marks(const LaneDrag& drag, std::optional<uint8_t> target_row, int64_t step_delta,
                                 bool copy, uint64_t first, uint64_t count, uint32_t start_tick);
// Whether a drag over `target_row` moves the marks between rows: all of them from CMD to the Voice
// lane, or all from the Voice lane to CMD; any other target leaves every mark on its row.
bool marks_change_rows(const std::vector<CommandMark>& marks, std::optional<uint8_t> target_row);
// The ids of the moved marks: (step + delta) x 4 + (the target row when the marks change rows,
// else each mark's own row).
std::vector<uint64_t> moved_mark_ids(const std::vector<CommandMark>& marks, int64_t step_delta,
                                     std::optional<uint8_t> target_row);

}  // namespace clip
