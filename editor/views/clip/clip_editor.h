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
#include <optional>
#include <string>
#include <vector>

#include "deckwork/piano_roll/piano_roll.h"
#include "mapping/clip_ref.h"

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

// The Add command list (drawn by the command lane).
struct AddCommandPopup {
  uint32_t first_step = 0, clip_step = 0;
  uint8_t pattern = 0;
  float x = 0, y = 0;
  std::vector<uint32_t> steps;
};

// One command-lane mark copied: its row, its step within the clip and its cell's bytes.
struct LaneClipEntry {
  uint8_t row = 0;
  uint32_t step = 0;
  std::array<uint8_t, 4> cell{};
};

// The three zoom toggles and the fit buttons a clip switch carries over to the next clip.
struct FitState {
  bool fit_width = false, fit_height = false, zoom_picked = false;
  bool pending_width = false, pending_height = false;
};

// Everything the clip editor keeps between frames; the App holds one. The open clip itself is
// the App's note selection's clip (`NoteSelection::clip`): one owner.
struct ClipEditorState {
  piano_roll::PianoRoll roll;  // the widget's memory and the view (scroll, zoom, rows)

  std::optional<ClipRef> view_clip;  // the clip the roll's view was last set up for
  std::optional<ClipLayoutCache> clip_layout_cache;

  // Switches kept in editor.txt.
  std::array<bool, 4> clip_rows{true, false, false, false};  // CMD, Voice lane, Velocity, Global lane
  bool clip_hear = true, clip_shadows = false, clip_arp = false, clip_drums = false,
       clip_follow = false, cmd_keep = false;
  bool pitch_bends = false, lane_full = false;
  bool clip_view_seeded = false;
  FitState fit;
  double glide_length = 0;  // steps of a glide's arrival as last dragged

  std::optional<NoteMenuNotes> note_menu_notes;
  std::optional<ArpPopup> arp_popup;
  std::optional<uint64_t> vib_menu_step;
  std::optional<AddCommandPopup> add_command_popup;
  std::vector<LaneClipEntry> lane_clipboard;
  std::optional<EarNote> ear_note;
  std::optional<std::string> pending_undo_label;  // a live drag's undo label, recorded on release
  bool lane_drag_dirty = false;
  std::vector<std::pair<uint64_t, uint64_t>> glide_dots;  // (dot id, step), rebuilt every frame
  uint64_t playhead_step = 0;  // the playhead's step inside the open clip, 0 outside it
  float popup_anchor_x = 0, popup_anchor_y = 0;
};

}  // namespace clip
