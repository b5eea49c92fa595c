// The clip editor: the page around the piano roll that shows one clip's pattern, its view state
// kept between frames, and the request it hands back to the App each frame.
//
// Thread contract: UI thread. The song is read through the store (`lib::with_song`) and changed
// only through labelled edits (or quiet changes during a drag, recorded as one step at its end).
// The state keeps no copy of the song between frames beyond the clip layout it re-finds the open
// clip by.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "deckwork/piano_roll/piano_roll.h"
#include "deckwork/theme.h"
#include "mapping/clip_ref.h"
#include "ui/midi_texts.h"
#include "ui/requests.h"
#include "views/clip/command_lane_state.h"

namespace deckwork { class Ui; }
namespace slides { struct SlideLines; }
namespace app { struct SlideDot; }

namespace clip {

using app::ClipRef;

// What the editor compares to re-find its clip after an edit: one per placed clip.
struct ClipPlacement {
  uint32_t start = 0;   // first tick the clip occupies
  uint32_t offset = 0;  // first pattern step shown
  uint32_t len = 0;     // steps shown, 0 = to the pattern's end
  uint8_t seq = 0;      // pattern number
  int8_t transpose = 0;
  bool operator==(const ClipPlacement&) const = default;
};
using ClipLayout = std::array<std::vector<ClipPlacement>, 3>;

// The placements seen last frame and the clip open then.
struct ClipLayoutCache {
  ClipRef clip = 0;
  ClipLayout layout;
};

// The note the ear holds: it sounds until `until` (the frame clock's seconds).
struct EarNote {
  uint8_t voice = 0, note = 0, instrument = 0;
  double until = 0;
};

// The right-click note menu: the notes it acts on, and whether it opened this frame.
struct NoteMenuNotes {
  std::vector<uint64_t> notes;
  bool just_opened = true;
};

// The ARP list popup: its steps, where it opened, the first step's offset.
struct ArpPopup {
  std::vector<uint64_t> steps;
  float x = 0, y = 0;
  int32_t first_offset = 0;
  bool just_opened = true;
};

// One note of the clip editor's own clipboard: its step relative to the first copied note, its
// four step bytes, whether it had an end and its length.
struct NoteClipboardEntry {
  int64_t rel_step = 0;
  uint8_t note = 0, flags = 0, instrument = 0, fourth = 0;
  bool has_end = false;
  uint64_t length = 1;
  bool operator==(const NoteClipboardEntry&) const = default;
};

// The three zoom toggles with the views they put back, and the fit buttons a clip switch carries
// over to the next clip.
struct FitState {
  bool fit_width = false;
  float saved_zoom = 24, fitted_zoom = 0;
  double saved_scroll = 0;
  bool fit_height = false, rows_fitted = false;
  float saved_row_height = 11, saved_top = 84, fitted_row_height = 0, fitted_top = 0;
  std::pair<int32_t, int32_t> fitted_range{0, 0};  // the pitches last fitted, kept fitted
  float fitted_room = -1;                          // the room's height they were fitted to
  bool zoom_picked = false;
  double zoom_saved_scroll = 0, zoom_set_scroll = 0;
  float zoom_saved_px = 24, zoom_saved_row = 11, zoom_saved_top = 84, zoom_set_px = 0, zoom_set_top = 0;
  bool pending_set = false, pending_width = false, pending_height = false;
  bool zoom_set_now = false;  // zoom to the picks set the view this frame, before the roll bounded it
};

// The arp notes of the open clip with what they were built for.
struct ArpCache {
  bool built = false, up = true;
  uint32_t generation = 0;
  uint8_t voice = 0;
  std::size_t index = 0;
  std::vector<piano_roll::RollNote> notes;
};

// Everything the clip editor keeps between frames; the App holds one. The open clip itself is
// the App's note selection's clip (`NoteSelection::clip`), and the switches kept in editor.txt
// are the App's settings: one owner each.
struct ClipEditorState {
  std::optional<bool> vbc_rows_request;  // the VBC gallery's tabs changed its view to this
  std::optional<uint8_t> arp_view_request;  // the ARP list's tabs changed the arpeggio lists' view to this
  piano_roll::PianoRoll roll;  // the widget's memory and the view (scroll, zoom, rows)

  std::optional<ClipRef> view_clip;  // the clip the roll's view was last set up for
  std::optional<ClipLayoutCache> clip_layout_cache;
  bool drums_seen = false;  // the drum view as the last frame drew it
  bool clip_view_seeded = false;
  bool pitch_bends = false, lane_full = false;
  FitState fit;
  std::optional<uint64_t> glide_length;  // steps of a glide's arrival as last dragged
  std::shared_ptr<struct DragSessions> drags;  // the bend point drags under way

  std::optional<NoteMenuNotes> note_menu_notes;
  std::optional<ArpPopup> arp_popup;
  std::optional<uint64_t> vib_menu_step;
  bool vib_menu_opening = false;
  CommandLaneState lane;  // the command entry list, the gutter and the lane clipboard
  std::vector<NoteClipboardEntry> note_clipboard;
  std::optional<EarNote> ear_note;
  std::optional<std::string> pending_undo_label;  // a live drag's undo label, recorded on release
  bool lane_drag_dirty = false;
  std::vector<std::pair<uint64_t, uint64_t>> glide_dots;  // (dot id, step), rebuilt every frame
  uint64_t playhead_step = 0;  // the playhead's step inside the open clip, 0 outside it
  ImVec2 popup_anchor{0, 0};   // the pointer's latest position: where the roll's menus open
  std::optional<std::pair<uint64_t, int32_t>> clicked_cell;  // (clip step, pitch) last clicked
  uint8_t focus = 0;  // 1 the notes were last clicked, 2 the command lane
  std::optional<uint8_t> keys_held_note;  // the roll's keyboard key the live keys hold
  std::optional<int> transpose_drag;  // the Transpose field's value while dragged or typed
  std::optional<std::pair<uint8_t, std::string>> clip_name_edit;  // (pattern, name) typed in the name field
  ArpCache arp_cache;
  // The fit buttons' lit states (across, rows) a recalled page asks for: pressed where they differ
  // in the next frame, then forgotten.
  std::optional<std::array<bool, 2>> page_fit_wish;

  // What the last frame drew, for the App and its tests.
  ImRect header_rect, roll_rect;
  std::vector<std::pair<std::string, ImRect>> header_buttons, menu_rects;
  // The notes (by id) drawn with a loudness curve, and the curve: (ticks after the start, level).
  std::vector<std::pair<uint64_t, std::vector<std::pair<double, float>>>> note_loudness;
};

// What the frame reads from the App, as arguments.
struct ClipEditorInput {
  ClipRef clip = 0;
  ImRect rect;  // the panel side the editor fills
  double frame_time = 0;
  bool playing = false;
  std::array<double, 3> voice_playheads{};
  uint8_t entry_instrument = 0, entry_octave = 3;
  bool snap = true, anchor = true;
  uint8_t record_voices = 0, play_voices = 0;  // the record-armed voices; the play-along set
  bool text_focus = false;
  bool keys_here = false;
  bool lens_on = false;  // the keys are the clip editor's (it was clicked last, no text focus)
  deckwork::Ui* ui = nullptr;
  std::array<deckwork::Color32, 3> voice_colours{};
  // The switches kept in editor.txt.
  bool hear = true, shadows = false, arp = false, drums = false, follow = false;
  std::array<bool, 4> rows{true, false, false, false};
  // The slides measurement: the latest one, which the bend lines draw, and the same only when it
  // was made for the current song (none while the song is measured again: a slide then waits).
  const slides::SlideLines* slides_drawn = nullptr;
  const std::vector<app::SlideDot>* slide_dots = nullptr;  // the drawn measurement's hollow dots
  const slides::SlideLines* slides_measured = nullptr;
  bool cmd_keep = false, hex_data = false;
  bool vbc_rows = false;  // the VBC gallery shows its Rows view (the App's setting)
  uint8_t arp_view = 0;   // what the ARP list's cells show: 0 offsets, 1 keyboard, 2 guitar (the App's setting)
  keys::LearnHook learn;  // the header buttons' MIDI learn (none: no learn menus)
  // The frame's copy, cut and paste (keys, menus), for the command lane while it has the keys.
  bool copy = false, cut = false;
  std::optional<std::string> paste;
};

// A note the ear starts on a voice (until 0: held while the pointer holds it).
struct EarStart {
  uint8_t voice = 0, note = 0, instrument = 0;
  double until = 0;
};

// What a help-lens label's card shows: a step's Tracker row (kind 0 a note's or gate's row,
// 1 a tied or glided note's row, 2 a command's or bend dot's row), or the automation lane event
// at a tick (kind 3 the voice's lane, 4 the global lane).
struct LensRow {
  uint8_t kind = 0, voice = 0, pattern = 0;
  uint32_t tick = 0;  // where the song plays the step
  uint64_t step = 0;  // the pattern step
};
// A help-lens label of the clip editor: where, its text, and its card (a row, or a text).
struct ClipLensLabel {
  ImRect rect;
  std::string text;
  std::optional<LensRow> row;
  std::optional<std::string> card_text;
};

// What the frame hands back to the App, which acts on it in the same frame.
struct ClipEditorRequest {
  bool close = false;                 // the clip is gone: the editor closes
  bool close_tab = false;             // the header's X: the editor closes and its tab goes
  std::optional<ClipRef> switch_to;   // the editor follows its clip to another ref (view kept)
  std::optional<double> seek;         // move the playhead there (ticks)
  bool play = false;                  // and start playback
  std::optional<EarStart> ear_start;  // the App sets `ear_note` when the live layer starts it
  std::optional<uint8_t> ear_silence; // a voice the ear lets go
  std::optional<uint8_t> entry_instrument;  // a double-clicked note's instrument, for the Instr box
  bool open_instrument_page = false;
  std::optional<std::string> clipboard_text;  // for the system clipboard
  // The switches toggled by the view keys and header buttons this frame.
  bool toggle_hear = false, toggle_follow = false, toggle_shadows = false, toggle_arp = false,
       toggle_drums = false;
  std::optional<size_t> toggle_row;
  std::array<bool, 4> rows_on{};  // rows (display order) a new command switches on
  bool toggle_cmd_keep = false;
  std::vector<ClipLensLabel> lens_labels;  // while the help lens is on
  std::optional<uint8_t> keyboard_note;  // the key held on the roll's keyboard (1..94), every frame
  std::optional<std::array<uint8_t, 2>> toolbar_vib;  // "Copy to Vib": the toolbar's Vib takes these
};

// In a short page the piano roll keeps this many points of notes (three rows of 11) above its
// lanes, which give way down to lanes_least(): the height of the four lane row switches.
inline constexpr float kNotesLeast = 33;
inline float lanes_least() { return 4 * (deckwork::scaled(15) + 2) + 2; }

// One frame of the clip editor in the current window: re-finds the open clip, runs the view
// keys, draws the header bar and the roll, and runs the edits the roll reports.
void draw_clip_editor(ClipEditorState& st, const ClipEditorInput& in, const deckwork::Theme& theme,
                      app::Requests& requests, ClipEditorRequest& out);

// Whether the header's two fit buttons are lit: fit across, fit the rows.
std::array<bool, 2> fit_buttons_lit(const ClipEditorState& st);

// Forgets the per-clip state of the roll (picks, drags, clicked cell, bands) for a newly opened
// clip.
void reset_clip_state(ClipEditorState& st);

}  // namespace clip
