// The pieces of the clip editor's frame, each run once a frame in the order the frame gives.
//
// Thread contract: UI thread.
#pragma once

#include <algorithm>
#include <optional>
#include <vector>

#include "deckwork/theme.h"
#include "mapping/clip_notes.h"
#include "views/clip/clip_editor.h"
#include "views/clip/clip_edits.h"
#include "views/clip/clip_find.h"

namespace clip {

// What the frame read of the open clip.
struct FrameData {
  OpenWindow w;
  std::vector<app::ClipNote> notes;
  std::vector<piano_roll::RollNote> rolled;
  std::vector<piano_roll::LaneMark> marks;
  piano_roll::BendOverlay bends;
  piano_roll::RollContext context;
  std::vector<uint64_t> gate_offs, gate_ons;  // clip steps
  std::optional<std::vector<uint64_t>> arp_frames;  // the tick table, when the arp notes are built again
  uint32_t bar = 16, beat = 4;
  // What the drawn pitch range takes beside the clip's own notes: the arp notes while shown,
  // else the other voices' shadow notes while they are on.
  const std::vector<piano_roll::RollNote>* arp_notes = nullptr;
  bool shadows = false;
};

// ---- The song reads (clip_reads.cpp) ----

std::vector<piano_roll::RollNote> roll_notes(const std::vector<app::ClipNote>& notes, bool drums);
// The image's tick table for the arp notes, read outside the song's lock, when they are stale.
void read_arp_frames(const ClipEditorState& st, FrameData& d);
// The bend lines and dots, the command-lane marks, the clips around in view and the shadows.
void read_surroundings(const Song& song, ClipEditorState& st, const ClipEditorInput& in, FrameData& d);

// A clip step from an event held to 0 .. length - 1 (the caller has length > 0).
inline uint64_t held_step(int64_t s, int64_t length) { return uint64_t(std::min(std::max<int64_t>(s, 0), length - 1)); }

// ---- The view (clip_view.cpp) ----

// The editor follows another clip keeping the view: the scroll shifts by the two clips' starts
// and the rows by their transposes (not in the drum view); menus close and drags end.
void switch_clip(ClipEditorState& st, ClipRef from, ClipRef to, ClipEditorRequest& out);
// The clip on the voice above (or below) with the most ticks in view.
std::optional<ClipRef> clip_on_other_voice(const ClipEditorState& st, ClipRef open, bool up);
// The placed clip a dimmed region of the roll stands for.
std::optional<ClipRef> clip_of_region(uint64_t region);
// The clip before (or after) the open one on its voice that holds a note, with the clip step of
// its last (first) note.
std::optional<std::pair<ClipRef, uint64_t>> neighbour_clip_with_note(ClipRef open, bool forward);
void follow_playback(ClipEditorState& st, const ClipEditorInput& in, ClipRef open, ClipEditorRequest& out);
// The view switches' keys: each flips its switch in `in` for the rest of this frame and asks the
// App to keep the flip.
void view_switch_keys(ClipEditorInput& in, ClipEditorRequest& out);
// Zoom to fit and zoom to the picked notes.
void view_keys(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d, const ImRect& body);
void fit_across(ClipEditorState& st, const FrameData& d, const ImRect& body);
void fit_rows(ClipEditorState& st, const FrameData& d, const ImRect& body);
bool fit_across_lit(const ClipEditorState& st);
bool fit_rows_lit(const ClipEditorState& st);
// The rows a fit produced, with the range and room it fitted, kept fitted from then on.
void note_rows_fitted(ClipEditorState& st, std::pair<int32_t, int32_t> range, float room);
// Fitted rows stay fitted while the room's height changes (by more than half a point); rows
// zoomed or scrolled by hand are no longer fitted.
void keep_rows_fitted(ClipEditorState& st, const ImRect& body);
// The view zoom to the picks set this frame, as the roll holds it after bounding it: the next
// Alt+Z knows it for its own.
void note_zoom_view(ClipEditorState& st);
// The view of a newly opened clip.
void set_up_view(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d, const ImRect& body, ClipRef open);
// The lowest and highest pitch drawn between two steps, none without notes there.
std::optional<std::pair<int32_t, int32_t>> drawn_pitch_range(const FrameData& d, double from, double to, bool drums);

// ---- The edits (clip_edits_dispatch.cpp) ----

// Runs one event the widget reported as its labelled edit, quiet change or view change.
void apply_note_edit(ClipEditorState& st, const ClipEditorInput& in, const OpenWindow& w,
                     const piano_roll::RollEvent& e, app::Requests& requests, ClipEditorRequest& out);
// The copy of the picked notes after themselves that the duplicate key asks for.
std::optional<piano_roll::RollEvent> duplicate_request(const ClipEditorState& st, const FrameData& d);

// ---- The edits the Note menu, the connection keys and the gate and bend gestures reach
// (clip_wiring.cpp) ----

enum class NoteChoice : uint8_t {
  AddCommand, AddVelocity, Arpeggio, RemoveCommands, RemoveVelocities, Tie, Untie, Glide, Unglide, Copy, Cut,
  PasteHere
};
// Which of the note menu's entries apply to its targets, and which edits this program has.
struct NoteMenuFlags {
  bool tie = false, untie = false, glide = false, unglide = false, commands = false, velocities = false, arps = false,
       take_velocity = false;
  bool connect_built = false, paste_built = false;
};
NoteMenuFlags note_menu_flags(const ClipEditorState& st, const FrameData& d, const std::vector<uint64_t>& targets);
void run_note_choice(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d, NoteChoice choice,
                     const std::vector<uint64_t>& targets, app::Requests& requests, ClipEditorRequest& out);
// The drags of bend points kept across the frames of one drag.
// The glide-time drag of a glide's landing dot: the gliding note's step and its word and the
// speed table as they were, the dot's step at the start and where it is now.
struct GlideTimeDrag {
  uint64_t dot = 0, step = 0;  // step: the gliding note's pattern step
  PatternStep word;
  std::vector<std::array<uint8_t, 2>> speeds;
  int64_t start = 0, at = 0;
  std::optional<uint64_t> length;  // steps of the glide once it was retimed
};
// A bend point put down by a press on a bend line and pulled from there: its dot, and the line's
// pitch where it was put down.
struct PulledDot {
  uint64_t dot = 0;
  float line_pitch = 0;
};
struct DragSessions {
  std::optional<PulledDot> pulled;
  std::optional<DotsDrag> dots;
  std::optional<BendDotDrag> dot;
  std::optional<GlideTimeDrag> glide;
  std::optional<LaneDrag> lane;  // a drag of picked command-lane marks
};
void end_drag_sessions(ClipEditorState& st);
// The notes Shift+T or Shift+G (or their removals, `key` lower case) connect, in pick order.
std::vector<Connection> connection_targets(const Song& song, const std::vector<uint64_t>& picked,
                                           const app::ClipWindow& w, uint8_t mask, char key);
// Every target's step carries the flag.
bool all_steps_flagged(const Song& song, uint8_t pattern, const std::vector<Connection>& targets, uint8_t mask);
// The events of ties, glides, gates, pastes and bend points.
void apply_connection_edit(ClipEditorState& st, const ClipEditorInput& in, const OpenWindow& w,
                           const piano_roll::RollEvent& e, app::Requests& requests, ClipEditorRequest& out);

// ---- The header and menus (clip_header.cpp) ----

// A signed value's text: "+5", "-12", "+0"; in hexadecimal "+05", "-0C", "+12C".
std::string signed_value_text(double value, bool hex);
// The key text of an action's first key, "no key" without one.
std::string key_or_none(uint8_t kind);

void draw_header(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d, const ImRect& band,
                 const deckwork::Theme& theme, ClipEditorRequest& out);
// The footer band with its Pitch bends switch.
void draw_footer(ClipEditorState& st, const ImRect& band, const deckwork::Theme& theme);
// The menu on a VIB mark: "Copy to Vib" hands its rate and depth to the toolbar's Vib.
void draw_vib_menu(ClipEditorState& st, const FrameData& d, ClipEditorRequest& out);
void draw_note_menu(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d,
                    const deckwork::Theme& theme, app::Requests& requests, ClipEditorRequest& out);

// ---- The help lens (clip_lens.cpp) ----

void add_lens_labels(const ClipEditorState& st, const ClipEditorInput& in, const FrameData& d, ClipEditorRequest& out);

// ---- The ear and the lit keys (clip_ear.cpp) ----

void light_keys(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d);
void run_ear(ClipEditorState& st, const ClipEditorInput& in, const FrameData& d, const piano_roll::KeyFlags& keys,
             bool moved, const std::vector<uint64_t>& picked_before, ClipEditorRequest& out);

}  // namespace clip
