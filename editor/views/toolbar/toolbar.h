// The toolbar row at the top of the main window, after the transport row the App draws: Snap to
// grid, Follow playback, the anchor, the views well, Fill the window, the editor mode switch,
// the note-entry fields (Oct, Instr, Vib, Transp), the MIDI-learn prompt and the take warning,
// the voice readout, the position box with its typed places and the Raster box. It keeps its
// own fields in ToolbarState (the App holds one), reads the App's values from the ToolbarContext
// the App hands it every frame, and gives back what its controls changed of them, and what only
// the App can do, as ToolbarRequests (and the shared request fields).
//
// Threads: UI thread only, inside the toolkit's frame.
#pragma once

#include "locators.h"
#include "places.h"
#include "raster.h"

#include "ui/actions.h"
#include "ui/midi_texts.h"
#include "ui/requests.h"
#include "ui/status.h"

#include "deckwork/color.h"
#include "deckwork/svg/svg_icon.h"
#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace toolbar {

// A clickable number of the position box, rebuilt every frame.
enum class PlaceKind : uint8_t { Tick, Playhead, Locator, RangeEnd };
struct Place {
  PlaceKind kind = PlaceKind::Tick;
  uint8_t which = 0;  // the locator point (0 start, 1 loop, 2 end) or range end (0 start, 1 end)
  ImRect rect;
  std::string text;
};
struct PlaceEdit {
  PlaceKind kind = PlaceKind::Tick;
  uint8_t which = 0;
  std::string text;
};

// The toolbar's own fields, kept between frames.
struct ToolbarState {
  bool follow_playback = true;
  uint8_t mode_switched = 0;    // 1 once the editor mode switch changed the view

  // The views well.
  bool scopes_on = true;

  // The note-entry fields.
  std::optional<double> instr_list_click;
  bool instr_field_focused = false;
  bool instr_list_open = false;
  std::optional<std::string> instr_typing;  // the text typed into Instr (its double click starts it)
  bool instr_typing_focus = false;
  std::array<uint8_t, 2> stick_vib{0x88, 0x58};  // midi.txt "stick_vib"
  std::optional<int32_t> pending_transpose;
  std::vector<uint64_t> transpose_clips;        // the picked clips Transp works on

  // The position box.
  std::optional<PlaceEdit> place_edit;
  bool place_edit_focus = false;
  std::vector<Place> places;

  // The Raster box.
  FlashMemory flash;
  float tail_width = INFINITY;

  std::optional<std::string> take_warning;  // "Take not kept: ..."
  std::optional<ImRect> learn_prompt_rect;

  // The height of a line of the row, as last drawn: room for the captioned fields' boxes.
  float row_height = 0;

  // What each control drew this frame, by id ("snap", "tb_scopes", "raster", ...), for the
  // help lens and the tests.
  std::vector<std::pair<std::string, ImRect>> controls;
  std::optional<ImRect> control(std::string_view id) const;
};

// The icons the App hands over (a null icon shows its label instead).
struct ToolbarIcons {
  const deckwork::SvgIcon* snap = nullptr;
  const deckwork::SvgIcon* follow = nullptr;
  const deckwork::SvgIcon* anchor = nullptr;
  const deckwork::SvgIcon* fill = nullptr;
  const deckwork::SvgIcon* scopes = nullptr;
  const deckwork::SvgIcon* signal = nullptr;
  const deckwork::SvgIcon* frames = nullptr;
  const deckwork::SvgIcon* daw = nullptr;
};

using LearnEntry = keys::LearnEntry;
// The App's MIDI-learn hook for a drawn control: outlines it while a learn waits for one of its
// actions and gives it its right-click menu (Learn MIDI, Forget MIDI).
using LearnHook = keys::LearnHook;

// The App's values the toolbar reads this frame.
struct ToolbarContext {
  double playhead = 0;              // ticks
  uint8_t view = 1;                 // 0 Tracker, 1 DAW
  uint8_t entry_octave = 3;         // 0..7
  uint8_t entry_instrument = 0;     // 0..63
  uint64_t open_instrument = 0;
  std::array<std::optional<uint8_t>, 3> voice_instrument{};
  uint8_t tab_left = 255;           // middle-panel tabs, 255 none
  uint8_t tab_right = 255;
  bool snap = true;                 // editor.txt "snap"
  bool anchor = true;               // editor.txt "anchor"
  bool clock_bars = false;          // editor.txt "clock_bars"
  bool raster_bars = false;         // editor.txt "raster_bars"
  bool split_panes = false;
  bool fill_on = false;  // the App's Fill the window switch, lit in the DAW view
  uint8_t play_along_voices = 1;
  std::array<deckwork::Color32, 3> voice_colours{};
  float transport_height = 28;      // the transport group's height (the row height)
  bool transport_detached = false;
  // The signal path: shown under the instrument editor, or in a window of its own.
  bool signal_open = false, signal_detached = false;
  bool frames_open = false;  // the frames view
  const std::optional<app::StatusMessage>* status = nullptr;
  bool take_running = false;
  keys::Action midi_learn_target = keys::Action::none();
  bool learn_marked = false;
  uint8_t listen_mode = 2;
  std::span<const uint64_t> picked_clips;  // voice << 32 | index
  bool clip_drag_running = false;
  bool hex_data = false;
  double ui_time = 0;
  double double_click_time = 0.30;
  ToolbarIcons icons;
  LearnHook learn;  // none: the controls have no learn menus
  // The App's right-hand group (the help lens and Merge), drawn right to left with its right
  // edge at `right_top.x` on the row's last line; returns what it drew by id. None: nothing.
  std::function<std::vector<std::pair<std::string, ImRect>>(ImVec2 right_top, float row_height)> right_group;
};

// What the toolbar asks of the App beyond the shared requests: the App's values its controls
// changed (none: unchanged), the tab to show, and the toolbar's own asks.
struct ToolbarRequests {
  std::optional<double> playhead;   // a typed place: the playhead there, and the engine
  std::optional<uint8_t> view;
  std::optional<uint8_t> entry_octave, entry_instrument;
  std::optional<uint64_t> open_instrument;
  std::optional<std::array<std::optional<uint8_t>, 3>> voice_instrument;
  std::optional<bool> snap, anchor, raster_bars;
  std::optional<uint8_t> open_tab;  // a middle-panel tab to show, where the App's tab rule puts it
  std::optional<bool> signal_open;  // the Signal switch: the strip under the instrument editor, or none
  std::optional<bool> frames_open;  // the Frames switch: the frames view shown, or not
  bool clear_status = false;          // the Raster box's ERR was clicked
  bool fill = false;                  // Fill was clicked: the App flips its switch by its rule
  bool pick_capacity_over = false;    // CANNOT PLAY was clicked: pick the first table over
  bool stick_vib_sent = false;        // the stick vibrato reached the engine: write midi.txt
  std::optional<double> repaint_in;   // seconds until the toolbar wants another frame
};

// Draws the row from `at` (the transport row's right end) on, at most `width` wide. Returns the
// row's height.
float draw_toolbar(ToolbarState& s, const ToolbarContext& ctx, app::Requests& requests, ToolbarRequests& out,
                   const deckwork::Theme& theme, ImVec2 at, float width);

// ---- Rules the toolbar's controls apply -------------------------------------------------------

// The instrument editor is open in the middle panel.
bool instrument_editor_open(uint8_t tab_left, uint8_t tab_right, bool split_panes);

// The Instr field's typed text: the text before the first ":", trimmed, an optional leading
// "+", then hex digits (either case) of at most a byte; none otherwise.
std::optional<uint8_t> parse_instrument_number(std::string_view text);
// The Instr clamps: the open instrument to the last, the entry and voice instruments to
// min(last, 63), last being the names' count less 1 (0 without names).
void clamp_instruments(std::size_t names, uint8_t& entry, uint64_t& open, std::array<std::optional<uint8_t>, 3>& voices);
// An instrument list row: "3F: Bass", or "3F" without a name.
std::string instrument_row_text(uint8_t index, std::string_view name);

// Applies a typed place's text (Enter): the playhead and the engine's position for a Tick or
// Playhead place, the locator or record range for the others. False when the text is refused
// (nothing changes).
bool apply_typed_place(const PlaceEdit& edit, double& playhead, const SongTiming& timing);

// The song's timing for the box; the defaults without a song.
SongTiming song_timing();

}  // namespace toolbar
