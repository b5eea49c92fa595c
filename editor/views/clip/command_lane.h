// The clip editor's command lane beyond its marks: the command entry list and the placing of a
// command on a slot or on the picked notes, the gutter with its row switches and operand fields,
// the value edits they make, the ARP list, and the lane clipboard with its text.
//
// Thread contract: UI thread. Functions naming a label make one undo step on the store; the
// gutter's edits are quiet and the clip editor records their step when the pointer is released.
// Functions taking a `Song&` run inside the caller's edit or read and lock nothing.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "deckwork/painter.h"
#include "mapping/pattern_text.h"
#include "sidcore/base/result.h"
#include "sidcore/song/song.h"
#include "ui/status.h"
#include "views/clip/clip_parts.h"
#include "views/clip/command_lane_state.h"

namespace clip {

// ---- Kinds --------------------------------------------------------------------------------------

// The entry list's row text: the mnemonic left-aligned in four, a space and the name
// ("VOL  Volume"); "---  (none)" for 0 and "???" alone above 16.
std::string entry_row_text(uint8_t kind);
// The operands a new command of the kind starts with: the ones last given to it while the song
// takes them, else the song's defaults.
std::pair<uint8_t, uint8_t> new_command_operands(const Song& song, const CommandLaneState& lane, uint8_t kind);

// ---- The command entry list ---------------------------------------------------------------------

// What the list shows this frame, worked out anew from the song.
struct EntryContext {
  std::vector<uint8_t> offered;
  std::optional<uint16_t> tick;
  uint8_t slot_kind = 0;
  bool slot_taken = false;
  uint8_t current = 0;
  std::map<uint8_t, std::string> reasons;  // the dimmed kinds with their hover text
};
// The slot's tick: the clip's start plus the clip step (negative as 0), below 65536.
std::optional<uint16_t> slot_tick(uint32_t clip_start, int64_t clip_step);
EntryContext entry_context(const Song& song, const CommandEntryPopup& popup, uint32_t clip_start,
                           const CommandLaneState& lane);

// Puts the command on the list's slot: "Add automation lane event" on a lane row with a tick,
// else "Add command" in the pattern's cell. Gives the new mark's id (clip step x 4 + row code),
// or, for a TMP or SWG after which the song no longer plays its tempos and swings, the refusal's
// text (C02) with the song left as it was.
morvane::Expected<uint64_t, std::string> add_command_at_slot(const CommandEntryPopup& slot,
                                                             std::optional<uint16_t> tick, uint8_t kind,
                                                             uint8_t p1, uint8_t p2);

// The plan of a command put on picked notes, made on a copy of the commands.
struct NoteCommandPlan {
  app::CommandSnapshot copy;
  std::size_t placed = 0, no_room = 0;
  std::optional<std::string> first_reason, first_competitor;
  uint8_t lanes_touched = 0;
};
std::optional<NoteCommandPlan> plan_note_commands(const Song& song, uint8_t pattern, std::size_t voice,
                                                  const std::vector<uint64_t>& notes, bool keep, uint8_t kind,
                                                  uint8_t p1, uint8_t p2);
// The plan applied as one "Add command" step when a note took it; the status it gives. A TMP or
// SWG after which the song no longer plays its tempos and swings places nothing (C02).
struct NotesOutcome {
  std::size_t placed = 0;
  uint8_t lanes_touched = 0;
  std::optional<app::StatusMessage> status;
};
NotesOutcome add_command_to_notes(uint8_t pattern, std::size_t voice, const std::vector<uint64_t>& notes, bool keep,
                                  uint8_t kind, uint8_t p1, uint8_t p2);

// The note menu's "Add velocity": every listed note (pattern steps) struck with no velocity and
// nothing competing takes its instrument's sustain (at least 1), as one step; gives the steps
// that took one and, when some could not, the C02 sentence.
struct VelocityOutcome {
  std::vector<uint64_t> took;
  std::optional<std::string> refusal;
};
VelocityOutcome add_velocities(uint8_t pattern, const std::vector<uint64_t>& steps);
// Whether any listed note can take a velocity.
bool can_take_velocity(const Song& song, uint8_t pattern, uint64_t step);

// The list while it is open, once a frame after the roll.
void draw_command_entry(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d,
                        const deckwork::Theme& theme, app::Requests& requests, ClipEditorRequest& out);
// A double press on an empty lane row (the roll's AddMark, `shown_row` counted among the shown
// rows) opens the list on that slot; on the Velocity row it gives the note struck there a
// velocity, or says on the status line why it cannot.
void open_entry_from_lane(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d, int64_t step,
                          uint64_t shown_row, app::Requests& requests);

// ---- Value edits ---------------------------------------------------------------------------------

// One target of a value edit: the mark's id and place with its present operands.
struct MarkTarget {
  uint64_t id = 0;
  bool on_lane = false;
  std::size_t lane = 0;
  uint16_t tick = 0;
  uint32_t step = 0;  // pattern step (clip places)
  uint8_t p1 = 0, p2 = 0;
};
// Every picked mark holding the kind when the changed mark is picked, else the changed mark.
std::vector<MarkTarget> value_edit_targets(const Song& song, const FrameData& d, const std::vector<uint64_t>& picked,
                                           uint64_t mark, uint8_t kind);
// Writes the change quietly on every target; gives the label the release records, none when
// nothing changed. A change of TMPs or SWGs after which the song no longer plays the tempos and
// swings it played is not written: it gives the refusal's text (status C02) instead.
struct MarkValuesEdit {
  std::optional<std::string> label, refusal;
};
MarkValuesEdit set_mark_values(CommandLaneState& lane, const FrameData& d,
                               const std::vector<uint64_t>& picked, uint64_t mark, uint8_t kind, uint8_t p1,
                               uint8_t p2, uint8_t new_p1, uint8_t new_p2);

// The gutter at the lane's left, once a frame after the roll.
void draw_command_gutter(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d,
                         const deckwork::Theme& theme, app::Requests& requests, ClipEditorRequest& out);

// A swing's (p1, p2): the step count (1..4) in bits 12-15 and the first `count` steps' added
// frames (low 3 bits of each) in bits 0-2, 3-5, 6-8 and 9-11; one step adding none is the word 0.
std::pair<uint8_t, uint8_t> swing_word(uint8_t count, const std::array<uint8_t, 4>& frames);
// A VIB's (p1, p2) after its leg, depth or follow switch changed: the depth stays within 127
// while it follows the note.
std::pair<uint8_t, uint8_t> vibrato_operands(uint8_t leg, uint8_t depth, bool follows);

// What the marks hold, read in the order given; places holding nothing give no item.
std::vector<CommandMark> read_lane_marks(const Song& song, const FrameData& d, const std::vector<uint64_t>& ids);

// ---- Arpeggios ------------------------------------------------------------------------------------

struct ArpListEntry {
  std::string name;
  std::vector<int8_t> offsets;
  uint32_t start = 0, repeat = 0;
  uint8_t speed = 0;
  std::size_t instruments = 0, commands = 0;
  uint8_t number = 0;
};
// The song's arpeggios that an ARP can name, named ones first in case-folded name order.
std::vector<ArpListEntry> arp_picker_entries(const Song& song);
// A cell's hover text.
std::string arp_cell_hover(const ArpListEntry& e);
// The list inside an open popup: the Keyboard and Guitar tabs over its cells, drawn for `view`
// around `note` (semitones from C-0, the note the step plays), each recorded with its text in
// `cells`; gives the picked number, the hovered one and whether the pointer rests on a cell or
// a gap between cells. A click on a tab changes `view`.
struct ArpListReport {
  std::optional<uint8_t> picked, hovered;
  bool over_cell = false;
};
ArpListReport draw_arp_list(const std::vector<ArpListEntry>& entries, uint8_t present, const deckwork::Theme& theme,
                            std::vector<std::pair<std::string, ImRect>>& cells, int columns, uint8_t& view, int note);
// The note (1..95, with the clip's transpose) and instrument sounding at the clip step, if any.
std::optional<std::pair<uint8_t, uint8_t>> note_at_step(const FrameData& d, int64_t step);
// How the list lays out beside its anchor (left and right x) on a screen this wide: its columns
// of 138 points, and whether it opens towards the left for want of room on the right.
struct ArpListPlace {
  int columns = 1;
  bool leftwards = false;
  bool operator==(const ArpListPlace&) const = default;
};
ArpListPlace arp_list_place(float anchor_left, float anchor_right, float screen_width);
// Opens the list (popup `id`) under the anchor rectangle, in the place the room gives.
ArpListPlace open_arp_list(const char* id, const ImRect& anchor);
// The hovered entry heard on the note at the ARP's clip step (none: the preview stops); once a
// frame while the list is open. `ended_arp_preview` stops it once the list has closed.
void preview_hovered_arpeggio(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d, int64_t step,
                              std::optional<uint8_t> hovered, ClipEditorRequest& out);
void ended_arp_preview(ClipEditorState& st, ClipEditorRequest& out);

// An ARP to re-point: a clip cell (pattern step) or a lane event.
struct ArpTarget {
  bool on_lane = false;
  std::size_t lane = 0;
  uint16_t tick = 0;
  uint32_t step = 0;
};
// "Set arpeggio" when some target's p1 differs; gives whether a step was made.
bool set_arpeggio(const std::vector<ArpTarget>& targets, uint8_t pattern, uint8_t p1);
// The note menu's ARP list (`arp_popup`), once a frame.
void draw_arp_popup(ClipEditorState& st, const FrameData& d, const deckwork::Theme& theme, uint8_t arp_view);

// ---- VBC and RPT: curve thumbnails and program galleries -----------------------------------------

// What a program shows in a small cell: Stop, None, Rows (a curve's rows and loop row, drawn in
// the range of `lane_kind`), Steps (a waveform program's control bytes with its loop step) or
// Frames (per-frame values).
struct ProgramPreview {
  enum Kind : uint8_t { None, Stop, Steps, Rows, Frames } kind = None;
  std::vector<int8_t> steps;
  std::vector<CurveRow> rows;
  int loop = 0;
  uint8_t lane_kind = 2;
  bool operator==(const ProgramPreview&) const = default;
};
// The preview of an RPT's (kind, lane): lane 0 stops (a waveform's lane 0 shows none); a waveform
// program its steps, a pulse or filter curve its rows, a filter table its frames.
ProgramPreview program_preview(const Song& song, uint8_t kind, uint16_t lane);
// One RPT gallery entry: its label, how many instruments hold the lane in `slot` (0 for lane 0),
// its lane and its preview, appended to `list`.
struct ProgramEntryCell {
  std::string label;
  std::size_t uses = 0;
  uint8_t lane = 0;
  ProgramPreview preview;
};
void rpt_gallery_entry(const Song& song, uint8_t kind, uint8_t slot, uint8_t lane, std::vector<ProgramEntryCell>& list);
// The RPT gallery of the kind shown (1..3; a stop entry first for pulse and filter) with the
// command's own preview and text; none with no song.
struct ProgramGallery {
  uint8_t kind = 1;
  std::vector<ProgramEntryCell> entries;
  ProgramPreview own;
  std::string text;
};
std::optional<ProgramGallery> rpt_picker_data(uint8_t kind_shown, uint8_t kind, uint8_t lane);
// The VBC gallery: every vibrato curve with rows, in lane order, and the picked curve's rows.
struct CurveGallery {
  struct Entry {
    std::string label;
    std::vector<CurveRow> rows;
    uint8_t repeat = 0;
    std::size_t users = 0;
    uint8_t lane = 0;
  };
  std::vector<Entry> entries;
  std::vector<CurveRow> rows;
  uint8_t repeat = 0;
  std::string text;
};
std::optional<CurveGallery> vbc_picker_data(uint8_t curve, uint8_t row);
// A curve's values over its first pass and one lap of its loop in `r` (lane kind 4 signed, with
// its zero line); gives each row's start point.
std::vector<ImVec2> draw_curve_thumbnail(const deckwork::Painter& p, const ImRect& r, const deckwork::Theme& theme,
                                         const std::vector<CurveRow>& rows, uint8_t repeat, uint8_t kind);
void program_cell(const deckwork::Painter& p, const ImRect& r, const deckwork::Theme& theme, const ProgramPreview& pv);
// The room the gutter's flyouts may fill: from the clip editor panel's top to the gutter's bottom.
float flyout_height_limit(const ImRect& panel, const ImRect& gutter);
// The gutter's VBC and RPT buttons with their flyouts, each at most `max_height` tall (never below
// 120 points); give the picked (p1, p2) when it differs.
// The VBC's gallery shows its Rows view when `rows_view`; a click on its tabs sets
// st.vbc_rows_request.
std::optional<std::pair<uint8_t, uint8_t>> vbc_field(ClipEditorState& st, uint8_t curve, uint8_t row, float width,
                                                      float max_height, const deckwork::Theme& theme, bool rows_view);
std::optional<std::pair<uint8_t, uint8_t>> rpt_field(ClipEditorState& st, uint8_t kind, uint8_t lane, float width,
                                                      float max_height, const deckwork::Theme& theme);

// ---- The lane clipboard ---------------------------------------------------------------------------

// "CMD", "Voice lane", "Global lane", "Velocity" by row code; a code above 3 reads as CMD.
std::string_view lane_row_label(uint8_t row);
std::optional<uint8_t> lane_row_by_name(std::string_view label);
std::string write_lane_clip_text(const std::vector<CommandMark>& items);
std::optional<std::vector<CommandMark>> read_lane_clip_text(std::string_view text);
// The commands a Tracker block carries as CMD items at their row indexes; none when the block does
// not carry its command columns or no row has a command.
std::optional<std::vector<CommandMark>> lane_items_of_block(const app::BlockText& block);
// A cut's or delete's label (cut) or a paste's (paste).
std::string lane_edit_label(const std::vector<CommandMark>& items, bool cut);
std::string lane_paste_label(const std::vector<CommandMark>& items);
// Puts the items into the song or takes them out (at pattern step offset + step, tick start + step).
void apply_lane_items(Song& song, uint8_t pattern, uint64_t offset, std::size_t voice, uint32_t start,
                      const std::vector<CommandMark>& items, bool remove);
// Copy, cut, delete and paste of the lane's picks while the lane has the keys.
void lane_clipboard_keys(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d, app::Requests& requests,
                         ClipEditorRequest& out);

}  // namespace clip
