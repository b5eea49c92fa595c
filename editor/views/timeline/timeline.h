// The DAW timeline: its view state, the rows and voice headers, the frame that draws the clip
// lane from the song view, and the clip, marker and automation-lane edits its events end in.
//
// Thread contract: UI thread. The song is read through the store (`lib::with_song`) and changed
// only through its labelled edits; the state keeps no copy of the song between frames, only the
// derived song view, rebuilt when the store's song generation changes.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "deckwork/lane/clip_lane.h"
#include "deckwork/svg/icon_paint.h"
#include "deckwork/theme.h"
#include "mapping/command_writes.h"
#include "mapping/small_maps.h"
#include "mapping/song_view.h"
#include "sidcore/store/command_values.h"
#include "ui/actions.h"
#include "ui/status.h"

namespace timeline {

struct ClipListState;

using app::ClipRef;

// One row of the clip lane: 0 the Markers row, 1 a voice track (id the voice), 2 an automation
// lane's header (id the lane, 3 Global), 3 one parameter track of an open lane (param its kind).
struct TimelineRow {
  uint8_t kind = 0;
  uint8_t param = 0;
  uint64_t id = 0;
  bool operator==(const TimelineRow&) const = default;
};

// The voice headers' state: view state, never an edit. The one place these values live: the
// App and the play-along read them here.
struct HeaderState {
  std::array<bool, 3> voice_mute{}, voice_solo{};
  uint64_t instr_solo = 0, instr_mute = 0;
  std::array<std::optional<uint8_t>, 3> voice_instr{}, voice_oct{};
  uint8_t arp_voices = 0;
  std::array<uint8_t, 3> arp_order{}, arp_speed{};
  // keys_voices: where the keys play while no voice is record-armed; record_armed: the R
  // switches; play_along_voices: the play-along set as last worked out.
  uint8_t keys_voices = 1, record_armed = 0, legato_voices = 0, play_along_voices = 1;
  std::array<bool, 4> lane_open{};
  std::array<std::vector<uint8_t>, 4> lane_tracks{}, hidden_lane_tracks{};
};

// What the voice headers ask of the App after a frame's events: the play-along setup changed
// (R, L, an arm click), so the held keys are re-voiced; the voices whose A was clicked, whose
// Arp mode the App switches through the play-along; and the voice whose menu opens.
struct HeaderRequest {
  bool follow_keys = false;
  uint8_t arp_flips = 0;
  std::optional<uint8_t> voice_menu;  // a right-click on a voice header: its play-along menu
  // A right-click on a voice's R, L or A: the learn menu of that action (kind, voice).
  std::optional<std::pair<uint8_t, uint8_t>> learn_menu;
};

struct PastePlace {
  std::size_t voice = 0;
  double tick = 0;
};

// A clip drag in progress, as the clip lane reports it frame by frame.
struct ClipDragRecord {
  std::vector<ClipRef> clips;  // in drag order
  ClipRef grabbed = 0;
  double grab_start = 0, grab_length = 0;
  uint64_t grab_row = 0;
  bool resize = false, linked = false, copy = false;
  double start = 0, length = 0;  // the grabbed clip as last previewed
  uint64_t row = 0;
};

struct LaneEventRef {
  std::size_t lane = 0;
  uint16_t tick = 0;
  bool operator==(const LaneEventRef&) const = default;
};

enum class DropMode : uint8_t { move, linked, copy };

struct ClipMove {
  ClipRef source = 0;
  std::size_t voice = 0;
  uint32_t start = 0;
  bool operator==(const ClipMove&) const = default;
};

struct ClipResize {
  ClipRef clip = 0;
  uint32_t start = 0, length = 1;
};

// A drag of one automation lane event: its lane, its tick at the press and now, its kind, and
// the pointer's tick less the event's at the press.
struct LaneEventDrag {
  std::size_t lane = 0;
  uint16_t from = 0, now = 0;
  uint8_t kind = 0;
  double grab = 0;
  bool moved = false;
  std::optional<uint8_t> p1;  // on a value track: the value the pointer's height gives now
};

struct LaneEventRecord {
  std::size_t lane = 0;
  uint16_t tick = 0;
  uint8_t kind = 0, p1 = 0, p2 = 0;
  bool operator==(const LaneEventRecord&) const = default;
};

// A drag of the picked lane events (or a copy of one): the events as at the press, the delta
// that fits now, the pressed event's tick and the pointer's offset from it, and the lanes as
// the song view held them at the press (the preview is drawn over them).
struct LaneGroupDrag {
  std::vector<LaneEventRecord> events;
  int32_t delta = 0;
  bool copy = false;
  uint16_t anchor = 0;
  double grab = 0;
  std::array<std::vector<app::ViewLaneEvent>, 4> lanes;
};

// A marker's label on the Markers row as drawn this frame.
struct MarkerHit {
  uint32_t tick = 0;
  ImRect rect;
};
// A press on the Markers row: the part pressed (0 a marker, 1 its remove mark, 2 none), the
// marker's tick at the press and now, whether it moved, the pointer's offset from it.
struct MarkerDrag {
  uint8_t part = 2;
  uint32_t from = 0, to = 0;
  bool moved = false;
  double grab = 0;
};

// The clip menu's entries and what it was opened on.
enum class ClipMenuAction : uint8_t {
  Open, SplitHere, MergePicked, MergeWithNext, Copy, CopyWithWhatItUses, Cut, PasteHere, Delete, CopyAfter, Quantize
};
struct ClipMenuEntry {
  ClipMenuAction action = ClipMenuAction::Open;
  std::string label, shortcut;
  bool enabled = true;
  std::string hover;
  bool separator_before = false;
  ClipRef next = 0;     // MergeWithNext: the clip after it
  bool linked = false;  // CopyAfter: a linked copy
};
struct ClipMenuPlace {
  ClipRef clip = 0;
  uint32_t start = 0;  // the clip's start when right-clicked
  uint32_t tick = 0;   // the tick right-clicked, on the grid while Snap is on
};

// The automation lane event popup: the event it edits (lane 3 the Global lane).
struct EventPopup {
  std::size_t lane = 0;
  uint8_t kind = 0;
  uint16_t tick = 0;
  bool operator==(const EventPopup&) const = default;
};
// What the popup's body reports in a frame.
struct LaneEventOutcome {
  enum Tag : uint8_t { apply = 0, remove = 1, nothing = 2 } tag = nothing;
  uint8_t p1 = 0, p2 = 0;
  uint16_t tick = 0;
};

// Everything the timeline keeps between frames; the App holds one.
// What the timeline hands the App's executor for an entry that is no action of the table.
struct TimelineCommand {
  enum class Kind : uint8_t { OpenClip, Split, Merge, Quantize, SetLocator, ClearRecordRange };
  Kind kind = Kind::OpenClip;
  ClipRef clip = 0;            // OpenClip, Split: the clip
  std::vector<ClipRef> clips;  // Merge, Quantize: the clips they work on
  uint32_t tick = 0;           // Split: where; SetLocator: the tick right-clicked on the ruler
  uint8_t which = 0;           // SetLocator: 0 the start point, 1 the loop point, 2 the end point
  static TimelineCommand of(Kind kind, ClipRef clip = 0, std::vector<ClipRef> clips = {}, uint32_t tick = 0,
                            uint8_t which = 0) {
    TimelineCommand c;
    c.kind = kind, c.clip = clip, c.clips = std::move(clips), c.tick = tick, c.which = which;
    return c;
  }
};

// What the App hands the timeline each frame: the values it owns that the timeline reads.
struct TimelineInputs {
  bool snap = true;      // the toolbar's Snap: to the grid the ruler shows, or not at all
  bool anchor = false;   // the toolbar's anchor: voice-lane events move with their clips
  bool follow_playback = false;
  bool scopes_shown = false;
  float scope_width = 240;  // the width of the scope column, 120..720
  std::array<double, 3> voice_playheads{};
  // The box maximised over the work area: the column then has no width.
  std::optional<std::size_t> max_scope;
  const deckwork::SvgIcon* max_scope_icon = nullptr;  // the maximise button's icon
  std::array<deckwork::Color32, 3> voice_colours{};   // the Voice colours preference
  // The toolbar's Instr and Oct, which the voice headers show where a voice has none of its own.
  uint8_t entry_instrument = 0, entry_octave = 3;
  // The clip open in the clip editor (the App's selection): a new one brings its track into view.
  std::optional<ClipRef> open_clip;
};

struct TimelineState {
  deckwork::ClipLane lane;  // scroll, zoom, row height, snap and the lane's gesture state
  std::string header_title = "Voices";
  std::optional<std::pair<float, double>> fit_memory;
  float fitted_zoom = 0;
  // A page kept fitted was recalled: the next frame fits the song across (keeping the zoom from
  // before a fit already made) and clears it.
  bool refit_request = false;

  HeaderState headers;
  HeaderRequest header_request;  // taken by the App after each frame's events
  app::SongViewState song_view;
  uint32_t seen_generation = UINT32_MAX;
  std::vector<TimelineRow> rows;
  std::vector<deckwork::LaneRow> lane_rows;
  std::vector<deckwork::LaneClip> song_clips;  // from the song view
  std::vector<deckwork::LaneClip> shown_clips;  // this frame's, with a drag's preview

  std::vector<ClipRef> picked_clips;
  std::optional<PastePlace> paste_place;
  std::size_t focus_voice = 0;
  double song_ticks = 0;
  ImRect timeline_rect;
  std::optional<ClipDragRecord> drag;
  std::vector<LaneEventRef> picked_lane_events;
  std::optional<LaneEventDrag> lane_drag;
  std::optional<LaneGroupDrag> lane_group_drag;
  std::optional<LaneEventRef> pick_toggle;  // pressed with the pick gesture: toggled on release
  bool lane_dragged = false;                // the lane press has become a drag
  std::optional<std::size_t> track_picker_lane;  // the lane whose "+" list is open
  // The scope column.
  std::optional<float> scope_width_request;  // the grip dragged: the width the App takes
  ImRect scope_grip;                     // the column's left-edge grip this frame
  std::optional<float> scope_grip_from;  // the pointer's x while the grip is dragged
  std::optional<std::size_t> maximise_request;  // a box's maximise button: the App maximises it
  std::array<ImRect, 3> scope_max_buttons{};           // the maximise buttons as drawn this frame
  std::vector<ImRect> scope_box_rects;                 // the boxes as drawn this frame
  ImRect scope_switch_rect;      // the mode switch as last shown (empty while hidden)
  double scope_switch_seen = -10;  // when the pointer was last over the boxes or the switch
  float scope_peak = std::numeric_limits<float>::quiet_NaN();
  uint8_t scope_mode = 1;  // 0 OSC, 1 WAVE, 2 ENV, 3 FFT
  bool normalise_scopes = false;  // the preference "Normalise scopes"
  std::string kept_copy_text;  // the clip text of the last copy
  std::vector<ClipInst> kept_copy_clips;  // the clips of the last copy, as they were
  std::optional<std::string> hover_text;  // the competing-event hover of this frame
  // The Clip list, whose rows dragged out land here: the App links the one it draws.
  std::shared_ptr<ClipListState> clip_list;
  // The last refusal of the timeline's work (a drop, paste or edit it could not make): the App
  // takes it into its status line.
  std::optional<app::StatusMessage> refusal;
  // Context menus: the clip menu (with what it was opened on), the lane menu, and the id byte
  // that makes each opening a new popup.
  std::optional<ClipMenuPlace> clip_menu;
  bool lane_menu = false;
  std::optional<uint32_t> ruler_menu;  // the ruler's locator menu: the tick right-clicked
  // A ruler drag changed the locators or the record range: its undo step is recorded once no
  // pointer button is down.
  bool locator_drag_pending = false, record_range_drag_pending = false;
  // The points of locators that were on when a ruler drag of them began: a drag that comes back
  // onto them switches the locators off.
  std::optional<std::array<uint32_t, 3>> locator_drag_from;
  bool locator_drag_seen = false;
  bool menu_opening = false;
  bool menu_closing = false;  // Escape: the open menu closes in its next frame
  uint8_t menu_id = 0;
  // The entries drawn this frame with their rectangles (for the hit tests of the tests).
  std::vector<std::pair<std::string, ImRect>> menu_rects;
  // A menu entry or gesture that is no action of the table (open, split, merge, quantize, a
  // locator point, clearing the record range): the App's executor runs it after the menus drew.
  std::optional<TimelineCommand> command_request;
  std::vector<std::pair<ClipRef, ClipRef>> moved_clips;  // this frame's plain moves: old and new place
  // A menu entry that is an action of the table (copy, cut, paste, delete, the copies after):
  // the App runs it through its one executor, as the entry's key would, before the keys are read.
  std::optional<keys::Action> action_request;
  // The automation lane event popup, its anchor, its fields' rectangles this frame, and the
  // App's values last given to each command kind (App::last_command_values; none: nothing is
  // kept), which a new event starts on and the popup writes.
  std::optional<EventPopup> event_popup;
  std::optional<ImVec2> event_popup_anchor;
  std::vector<std::pair<std::string, ImRect>> event_popup_rects;
  lib::LastCommandValues* last_command_values = nullptr;
  // The Markers row: the song's markers in tick order (not re-read while one is dragged), the
  // labels drawn, what the pointer is over (tick, part 0 label, 1 remove mark, 2 nothing), the
  // press, the rename field, and a playhead the App is asked to take.
  std::vector<Marker> view_markers;
  std::vector<MarkerHit> marker_hits;
  std::pair<uint32_t, uint8_t> marker_hover{0, 2};
  std::optional<MarkerDrag> marker_drag;
  double last_remove_click = -10;
  std::optional<std::string> marker_edit;
  uint32_t marker_edit_tick = 0;
  bool marker_edit_focus = false;
  std::optional<uint32_t> playhead_request;
  std::array<ImRect, 2> fit_buttons{};  // the corner's fit buttons as drawn this frame
  int fit_button_pressed = -1;
  // The fit-rows toggle's saved height.
  std::optional<float> saved_row_height;
  // The rows' height as last drawn (the asked one shrunk to the room, or filling it); 0 before
  // the first frame. `lane.row_height` keeps the asked one.
  float drawn_row_height = 0;
  // The rows' offsets from the first row's top at `drawn_row_height` (unscrolled), one more than
  // the rows: worked out once a frame where the rows and their height are known, and again where
  // the rows are rebuilt (settle_row_offsets).
  std::vector<float> row_offsets{0};
  // The tracks scroll under the ruler, a whole row at a time: the row shown first (the rows
  // above it are out of view), the wheel's turn not yet a whole row, and the tracks' scroll bar
  // right of the lanes as drawn this frame (shown while the rows do not all fit), with the
  // pointer's offset from the thumb's top while the thumb is dragged.
  std::size_t first_row = 0;
  float row_wheel = 0;
  bool row_bar_shown = false;
  float row_bar_width = 0;  // its part of `lane.side_width`, between the lanes and the scopes
  ImRect row_bar_track, row_bar_thumb;
  std::optional<float> row_bar_grab;
  // The paste place's voice, the voice with the keys and the picks as last drawn or placed by the
  // pointer: one changed since by a key or another view brings its track into view.
  std::optional<std::size_t> seen_paste_voice;
  std::size_t seen_focus_voice = 0;
  std::vector<ClipRef> seen_picks;
  std::optional<ClipRef> seen_open_clip;  // the clip open in the clip editor as last drawn
};

// ---- Rows and headers ----
// Rebuilds the rows and their headers from the header state and the song view.
void timeline_tracks(TimelineState& s);
// The voice headers' chips, every frame before drawing: each voice's instrument and octave (its
// own, else the toolbar's Instr and Oct, dimmed) and, in Arp mode, its speed.
void header_chips(TimelineState& s, uint8_t entry_instrument, uint8_t entry_octave);
// The voice headers' live parts, every frame between rebuilds: the level meters (each voice's
// level now and its peak, falling back slowly), whether the voice runs through the filter and
// the filter's mode from the chip's registers as last written.
void live_header_fields(TimelineState& s, const std::array<float, 3>& levels, const std::array<uint8_t, 25>& regs);
// The engine's voice mute mask: with any voice soloed the voices not soloed, else the muted.
uint8_t voice_mute_mask(const HeaderState& h);
// The play-along set: the record-armed voices, or the armed ones while none is.
uint8_t play_along_set(const HeaderState& h);
// Header clicks: M, S, R, L and a plain click on a voice header (the arm gesture held or not).
// R, L and the click change the header state and ask the App to re-voice the held keys.
void toggle_mute(TimelineState& s, std::size_t voice);
void toggle_solo(TimelineState& s, std::size_t voice);
void toggle_record_arm(TimelineState& s, std::size_t voice);
void toggle_legato(TimelineState& s, std::size_t voice);
void header_click(TimelineState& s, std::size_t voice, bool arm_gesture);
// The header state as the song's ui object (none when it says nothing), and back; reading also
// resets the per-song view state and hands the engine the mute and solo sets.
std::optional<Json> header_state_to_json(const HeaderState& h);
void header_state_from_json(TimelineState& s, const std::optional<Json>& ui);

// ---- The frame ----
// Rebuilds the song view, rows and clips when the store's song changed; cheap otherwise.
void refresh(TimelineState& s);
// Draws the timeline in `area` and returns the clip lane's events of this frame.
// The voice headers' chips come from `in` here too.
std::vector<deckwork::ClipLaneEvent> draw_timeline(TimelineState& s, const TimelineInputs& in, const ImRect& area,
                                                   bool allow_follow, const deckwork::Theme& theme);
// Carries out the events of this frame (picks, drag previews, splits, header buttons, locators,
// the record range, new clips, markers on the Markers row), then ends a clip drag whose button
// came up: one labelled edit. Call right after draw_timeline, every frame.
void apply_timeline_events(TimelineState& s, const TimelineInputs& in, const std::vector<deckwork::ClipLaneEvent>& events);
// The drag's end alone (apply_timeline_events calls it); `anchor`: voice-lane events move along.
void end_clip_drag(TimelineState& s, bool anchor);
// A clip block's miniature: its notes as bars (rows 0..28 over the block's height) and its pitch
// lines, `span` steps across the block from `offset`.
void draw_clip_note_bars(const deckwork::Painter& p, const ImRect& r, const std::vector<app::ThumbNote>& notes,
                         float span, float offset, deckwork::Color32 colour);
std::vector<std::vector<ImVec2>> draw_clip_pitch_lines(const deckwork::Painter& p, const ImRect& r,
                                                       const std::vector<app::ThumbLine>& lines, float span,
                                                       float offset);
// The height the rows without one of their own are drawn at in a timeline `height` high: the
// asked row height (all the room while the rows fill it), shrunk to fit, at least 12 (scaled).
float fitted_row_height(const TimelineState& s, float height);
// Works out `row_offsets` from the rows and their height as drawn (the asked one before the
// first frame).
void settle_row_offsets(TimelineState& s);
// The rows' offsets from the lanes' top as last drawn, scrolled to `first_row` as it is now.
std::vector<float> drawn_row_offsets(const TimelineState& s);
// The lanes' top-left corner: right of the track headers, under the strip and the ruler.
ImVec2 lanes_top_left(const TimelineState& s);
// Where a clip of this frame's shown clips is drawn on the rows; none when none is shown.
std::optional<ImRect> shown_clip_rect(const TimelineState& s, ClipRef key);
// With the tracks scrolled, the rows above the first shown lie above the lanes' top (their
// offsets below 0).
// The height the rows show in: the timeline's, less its strip, ruler and time scroll bar.
float rows_room(const TimelineState& s);
// The last row the tracks' scroll puts first under the ruler: the first row from which the rest
// fit the room; 0 when every row fits.
std::size_t last_first_row(const TimelineState& s);
// The top of a voice's track on the screen as last drawn (above the lanes' top while scrolled
// out of view); none when no row is that voice's track.
std::optional<float> track_top(const TimelineState& s, std::size_t voice);
// The header of a voice's track as last drawn (at the rows' drawn height, scrolled); none when no
// row is that voice's track or the track lies out of view.
std::optional<deckwork::HeaderLayout> drawn_voice_header(const TimelineState& s, std::size_t voice);
// Whether a rectangle of the track headers lies in the band the rows show in, as last drawn.
bool in_rows_band(const TimelineState& s, const ImRect& r);
// The height that shows every row at the asked row height (at the least one while they fill).
float wanted_timeline_height(const TimelineState& s);
// Zoom to fit and back (action "fit").
void toggle_fit(TimelineState& s);
// Whether the song is fitted across: a fit made, its zoom kept and the view at the song's start.
bool song_fitted(const TimelineState& s);
// Another song was opened or made: the view goes back to its start (the zoom stays); the paste
// place, the Clip list's state and the kept copy's clips, all of the old song, are gone.
void forget_song_view(TimelineState& s);

// ---- Clip edits (each one labelled undo step) ----
std::vector<app::LaneEventMove> anchored_lane_events(const Song& song, const std::vector<ClipMove>& moves);
// The drop on the song: every clip placed through the song's checked placing; a refusal (a clip
// past what the player reaches) comes back with the song's sentence, the song then half done.
morvane::Result<void> apply_clip_drop(Song& song, const std::vector<ClipMove>& moves, DropMode mode, bool anchor);
// A clip edit tried on a copy of the song first: refused, the status shows A02 with `refused`
// and the song's sentence and nothing is recorded; a change that leaves the song as it was
// records nothing either, silently; else one labelled edit.
bool checked_clip_edit(TimelineState& s, std::string_view label, std::string_view refused,
                       const std::function<morvane::Result<void>(Song&)>& change);
bool check_room_for_copies(TimelineState& s, std::size_t needed);
void drop_clip_drag(TimelineState& s, const std::vector<ClipRef>& dragged, int64_t voice_offset, int64_t tick_offset,
                    DropMode mode, bool anchor);
void copy_after_selection(TimelineState& s, bool linked, bool anchor);
void split_clip(TimelineState& s, ClipRef clip, uint32_t tick);
void resize_clips(TimelineState& s, const std::vector<ClipResize>& resizes);
std::optional<std::vector<uint32_t>> mergeable_clips(const Song& song, std::size_t voice,
                                                     const std::vector<ClipRef>& picked);
void merge_clips(TimelineState& s);
void delete_clips(TimelineState& s, bool cut);
// The picked clips as clip text (kept as the last copy); empty when none is picked.
std::string copy_clips(TimelineState& s, bool with_uses);
// How many clips `clips` would place from tick `at`, tried on a copy of the song; none without a
// song, or when the song refuses them (the refusal then goes to status A03).
std::optional<std::size_t> pasted_count(TimelineState& s, const Clips& clips, bool linked, uint32_t at = 0);
// Pastes clip text at the paste place (or the focus voice at tick 0); refusals to status A03.
void paste_clips(TimelineState& s, std::string_view text);
// A new clip of 16 steps ("New clip"); a song without room for it refuses it (A02).
void new_clip(TimelineState& s, std::size_t voice, uint32_t tick);

// The timeline's keys, run by the App while the keys belong to the timeline:
// `select_all` picks every drawn clip; `delete` takes the picked clips off ("Delete clip(s)")
// and then the picked lane events ("Remove automation lane event(s)"), each its own step.
void select_all_clips(TimelineState& s);
void delete_picked(TimelineState& s);

// ---- Context menus ----
// The clip menu's entries as the song stands; none when its clip is gone or moved.
std::optional<std::vector<ClipMenuEntry>> clip_menu_entries(const TimelineState& s);
// Runs a picked entry of the clip menu (or the lane menu's "Paste here"): the entries that are
// actions of the table are handed back in `action_request`, the others run here.
void run_clip_menu_action(TimelineState& s, const ClipMenuEntry& e);
// Shows the open menu (after apply_timeline_events, every frame, before the keys are read) and
// runs what was picked.
void draw_context_menus(TimelineState& s);
// Escape, pressed this frame: closes the open context menu (in its next drawing); whether one
// was open.
bool escape_closes(TimelineState& s);
// Escape, pressed this frame with nothing else open: closes the automation lane event popup and
// forgets its place; whether it was open.
bool escape_closes_event_popup(TimelineState& s);
// The picked clips' late-recorded notes put back on their steps: "Quantize".
void quantize_clips(TimelineState& s);
// "Ctrl+Alt": the names of a gesture's modifiers joined by "+".
std::string gesture_text(const deckwork::MouseMods& m);

// ---- Keys ----
// What the window system and the menus handed the timeline this frame.
struct TimelineKeyInput {
  bool copy = false, cut = false;
  std::optional<std::string> paste;  // the text of a paste: the clipboard's, else the last copy
  bool anchor = false;  // the toolbar's anchor, for the copies after
};
// The timeline's keys, run while the keys belong to the timeline: select all, duplicate,
// copy, cut, delete, paste and the moves between clips.
void timeline_keys(TimelineState& s, const TimelineKeyInput& in, double playhead);
// The fit keys, while the timeline is laid out this frame.
void fit_keys(TimelineState& s);
// The rows fill the room, and back (action "fit_rows").
void toggle_fit_rows(TimelineState& s);
// A move between clips: dc columns (clips) or dr rows (voices) from the paste place.
void step_between_clips(TimelineState& s, int dc, int dr, bool add, double playhead);

// ---- The automation lane event popup ----
// The body: the event's rows and the delete row; what the user did this frame.
LaneEventOutcome lane_event_window_body(TimelineState& s, std::size_t lane, uint8_t kind, uint16_t tick, uint8_t p1,
                                        uint8_t p2, const deckwork::Theme& theme);
// What the frame does with an outcome: the checks, then one labelled edit.
void apply_event_outcome(TimelineState& s, const LaneEventOutcome& o);
// The popup, every frame while it is open.
void draw_event_popup(TimelineState& s, const deckwork::Theme& theme);

// ---- Markers, locators and the record range ----
bool add_marker_at(uint32_t tick);
bool remove_marker_at(uint32_t tick);
bool move_marker(uint32_t from, uint32_t to);
// The rename: the name trimmed, the markers kept sorted with one a tick; whether it changed.
bool rename_marker(uint32_t tick, std::string_view name);
// The Markers row's press, drag, release, double-click and right-click.
void markers_pointer(TimelineState& s, const deckwork::ClipLaneEvent& e);
// Draws the Markers row's labels, records their hits and what the pointer is over.
void draw_markers(TimelineState& s, const ImRect& row, const deckwork::LaneView& v, const deckwork::Painter& p,
                  const deckwork::Theme& t);
// The rename field over the marker being named, while it is open.
void draw_marker_editor(TimelineState& s);
// Both write the song at once, without an undo step, and say whether they changed it; the
// ruler drag records its one step when the button is let go.
bool set_locators_from_ruler(double a, double r, double b);
bool set_record_range_from_ruler(double start, double end);

// ---- Automation lanes ----
// Adds an event at the first free tick from `tick` on (within 64), unless it competes there.
bool add_lane_event(TimelineState& s, std::size_t lane, uint32_t tick, uint8_t kind, std::optional<uint8_t> p1,
                    std::optional<uint8_t> p2);
// The event of `kind` at `from` moved to `to`, with p1 set when given (a value track's drag):
// "Move automation lane event"; refused (L01, C02) when the tick is taken or it competes there.
bool move_lane_event(TimelineState& s, std::size_t lane, uint16_t from, uint16_t to, uint8_t kind,
                     std::optional<uint8_t> p1 = std::nullopt);
// The kinds drawn as a value over time and their p1 ranges: TMP 1..15, VOL 0..15, CTO 0..255.
// A drawn lane point's tick as the song holds it: whole, within 0..65535.
inline uint16_t lane_tick(double t) { return uint16_t(std::clamp(std::trunc(t), 0.0, 65535.0)); }
std::optional<std::pair<uint8_t, uint8_t>> value_track_range(uint8_t kind);
// A value track's p1 at a pointer `f` of the way down the track (0 top, 1 bottom).
uint8_t value_at_height(uint8_t kind, float f);
void remove_lane_events(TimelineState& s, const std::vector<LaneEventRef>& events);
// The largest delta from `wanted` toward 0 at which every dragged event lands on a free tick
// (for a move, ticks the dragged events leave count as free) where it competes with nothing.
int32_t fitting_lane_delta(const LaneGroupDrag& g, int32_t wanted);
// The group drag's end: "Move automation lane events" or "Copy automation lane event(s)".
void drop_lane_event_drag(TimelineState& s, const LaneGroupDrag& g);
// The lane pointer's press, drag, release, double-click and right-click on a lane row: picks,
// one event's drag (one "Move automation lane event" at the release), an event added on a
// parameter track, an event removed with a right-click.
void lane_pointer(TimelineState& s, const deckwork::ClipLaneEvent& e);
// The "+" list of an open lane: one row per kind the lane takes.
struct TrackPickerRow {
  uint8_t kind = 0;
  std::size_t count = 0;
  std::string text;  // "  2 TMP  Tempo"
  bool enabled = false;  // the lane shows no track of the kind yet
};
std::vector<TrackPickerRow> track_picker_rows(const TimelineState& s, std::size_t lane);
void add_lane_track(TimelineState& s, std::size_t lane, uint8_t kind);
// The popup, while `track_picker_lane` is set (draw_timeline calls it).
void draw_track_picker(TimelineState& s);
// What the lane event at (lane, tick) competes with, from the song view's competition cache.
std::optional<std::string> lane_event_competition(const TimelineState& s, std::size_t lane, uint16_t tick);

// ---- Automation lane tracks: drawing and hit testing ----
// What one track of an open lane draws besides the lane's events: its kind, where the last value
// segment ends (the song's end), the event the pointer is over, the picked ticks (the event open
// in the popup first) and the lane's competing ticks with their sentences.
struct LaneTrackView {
  uint8_t kind = 0;
  double end_tick = 0;
  std::optional<uint16_t> hovered;
  std::vector<uint16_t> picked;
  const std::map<uint16_t, std::string>* competing = nullptr;
};
// A command kind's colour on the lanes; a competing event is drawn in the warning red instead.
deckwork::Color32 lane_kind_colour(uint8_t kind);
// A value track's height for p1 in a track from `top` to `bottom`: the kind's least on
// bottom - 4, its most on top + 4, p1 held within the kind's range.
float lane_value_y(uint8_t kind, uint8_t p1, float top, float bottom);
// One track: a value kind as a stepped envelope with a handle at each event, any other kind as
// blocks with the text of what they set; a track without events shows how to add one.
void draw_lane_track(const deckwork::Painter& p, const ImRect& r, const deckwork::LaneView& v,
                     const std::vector<app::ViewLaneEvent>& items, const LaneTrackView& t,
                     const deckwork::Theme& theme);
// A lane's own row: its line, and while the lane is closed every event as a plain block.
void draw_lane_row(const deckwork::Painter& p, const ImRect& r, const deckwork::LaneView& v,
                   const std::vector<app::ViewLaneEvent>& items, bool open,
                   const std::map<uint16_t, std::string>& competing, const deckwork::Theme& theme);
// The hit test of a track of `kind` (none: a closed lane's row, every kind) in `r`. A value
// track measures from the pointer to the handle (x(tick), y(p1)); any other track across only,
// to x(tick + 0.5). The first gives the first event within `reach` and its distance; the nearest
// goes on from it and keeps an event only when strictly nearer (equal distances keep the lower
// tick). Both give the event's index in `items`.
struct LanePointInReach {
  std::size_t index = 0;
  float distance = 0;
};
std::optional<LanePointInReach> first_lane_point_in_reach(const std::vector<app::ViewLaneEvent>& items,
                                                          std::optional<uint8_t> kind, const ImRect& r,
                                                          const deckwork::LaneView& v, ImVec2 pointer,
                                                          float reach);
std::optional<std::size_t> nearest_lane_point(const std::vector<app::ViewLaneEvent>& items,
                                              std::optional<uint8_t> kind, const ImRect& r,
                                              const deckwork::LaneView& v, ImVec2 pointer, float reach);
// The reach of the hit test: 7 points on a value track, on any other at least half a tick.
float lane_point_reach(std::optional<uint8_t> kind, float px_per_tick);

// ---- The automation event editor ----
const char* command_name(uint8_t kind);
// "Voice 2 - Cutoff", "Global - Tempo".
std::string event_editor_title(std::size_t lane, uint8_t kind);
// A SWG word's fields: the cycle's steps (1..4) and four offsets of 0..7 frames.
struct SwingFields {
  uint8_t steps = 1;
  std::array<uint8_t, 4> offsets{};
  bool operator==(const SwingFields&) const = default;
};
SwingFields swing_fields(uint8_t p1, uint8_t p2);
// The word as (p1, p2): offsets past the steps dropped; one step with no offset is no swing (0).
std::pair<uint8_t, uint8_t> swing_bytes(const SwingFields& f);
uint8_t with_nibble(uint8_t v, bool high, uint8_t digit);
// The form's rows in a grid "autoedit", over a working copy; `changed` set when a field changed.
void lane_event_form(bool& changed, uint16_t& tick, uint8_t kind, uint8_t& p1, uint8_t& p2);
// The working copy applied: one "Edit automation lane event"; a taken tick is refused (L01), and
// so is a TMP or SWG after which the song no longer plays its tempos and swings (C02).
bool apply_event_editor(TimelineState& s, std::size_t lane, uint16_t from, uint8_t kind, uint16_t tick, uint8_t p1,
                        uint8_t p2);

// ---- The scope column ----
// Per voice the smallest rectangle holding its track's and its lane's row rectangles.
std::array<ImRect, 3> voice_scope_rects(const std::vector<ImRect>& row_rects, const std::vector<TimelineRow>& rows);
// 0.9, or in WAVE 1.9, or normalised to the loudest voice with a decaying peak.
using app::scope_gain;
// The boxes, drawn by draw_timeline while the column has width; a click on a box toggles M.
void draw_scope_boxes(TimelineState& s, const TimelineInputs& in, const deckwork::Theme& theme);

// ---- Small song queries for other views ----
// The picks as their lanes hold them now; picks whose tick holds no event are left out.
std::vector<LaneEventRecord> picked_lane_event_records(const std::vector<LaneEventRef>& picks,
                                                       const std::array<std::vector<app::ViewLaneEvent>, 4>& lanes);
struct LaneCompetitor {
  bool no_song = false;
  std::optional<std::string> text;
};
// What a command of (kind, p1) put on a lane at a tick would compete with.
LaneCompetitor lane_competitor(std::size_t lane, uint32_t tick, uint8_t kind, uint8_t p1);
// 1 when the instruments are in the order sorting by name gives, 0 when not, 2 without a song.
uint8_t instruments_in_order();

}  // namespace timeline
