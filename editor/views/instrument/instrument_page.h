// The instrument page of the middle panel: the instrument list on the left (rows, picks, solo
// and mute, rename, add, remove, sort) and the instrument panels in a column beside it
// (ENVELOPE, INSTRUMENT, VIBRATO, PULSE, FILTER, SPEED TABLE). The page reads the song through
// the store every frame and changes it through the store's labelled edits and quiet sets; what
// it asks of the App comes back in one PageRequest.
#pragma once

#include "views/instrument/lanes_panel.h"
#include "views/instrument/note_envelope.h"
#include "views/instrument/picker.h"
#include "views/signal/frames_graph.h"

#include "sidcore/files/records.h"

#include "ui/midi_texts.h"
#include "ui/vibrato_knobs.h"
#include "ui/status.h"

#include "deckwork/color.h"
#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace instrument {

// The six column panels, numbered as their fold bits.
enum Panel : uint8_t { kEnvelope = 0, kFlags = 1, kVibrato = 2, kPulse = 3, kFilter = 4, kSpeed = 5, kLanes = 6 };
inline constexpr std::array<std::string_view, 7> kPanelTitles{"ENVELOPE", "INSTRUMENT", "VIBRATO", "PULSE",
                                                               "FILTER", "SPEED TABLE", "LANES"};

// What the page keeps between frames: the picks, the rename in progress, the folds, the list's
// width, the quiet edit waiting for the pointer's release, the panels' last refusals.
struct PageState {
  uint64_t picked = 0;  // bit n: instrument n is picked
  uint8_t pick_anchor = 0;
  std::optional<uint8_t> rename_row;
  std::string rename_text;
  bool rename_fresh = false;  // the field takes the keyboard when first drawn
  // The panel lifted by its header while a drag runs: its kind, the grab offset, its size.
  struct Lift {
    uint8_t kind = 0;
    ImVec2 grab{0, 0}, size{0, 0};
  };
  std::optional<Lift> lifted;
  std::optional<ImRect> plus_zone;  // the "+" beside the one column while a panel is lifted
  float list_width = 200;  // 140 to 280: narrowed first where the columns reach past the page
  ImRect page_rect;        // the page this frame
  bool columns_bar = false;  // the columns right of the list scroll sideways: their bar shows
  std::optional<std::string> pending_undo_label;
  std::optional<std::pair<uint8_t, uint8_t>> pending_gate_lead;  // (instrument, lead) until released
  std::optional<std::pair<uint8_t, std::string>> vibrato_not_applied;
  std::optional<std::pair<uint8_t, std::string>> sweep_not_applied;
  bool scroll_to_open = false;
  std::vector<InstrData> copied;  // the instruments last copied in the editor
  // Where the panels and the row menu's entries stood in the last frame.
  std::array<ImRect, 6> panel_rects{};
  std::vector<std::pair<std::string, ImRect>> menu_rects;
  std::vector<std::pair<std::string, std::string>> menu_tips;  // each entry's hover text, dimmed or not
  // The filter response plot of the last frame: its rectangle and its curve's points.
  ImRect filter_plot;
  std::vector<ImVec2> filter_points;
  LanesState lanes;  // the LANES panel's slot, edits in progress and waiting changes
  EnvStripCache note_strip;  // the "On a note" strip's columns of its last run
  PickerState pickers;       // the program pickers of the LANES strips, their preview
  // The columns right of the panels as drawn last: LANES (its panel clipped to its column), the
  // grip that widens it, the FRAMES VIEW panel; the widest LANES may be, for the next frame.
  std::optional<ImRect> lanes_rect, lanes_grip, frames_rect;
  float lanes_max = 0;
  bool columns_stacked = false;  // the second panel column stands under the first
  float columns_scroll = 0;      // how far the columns right of the list are scrolled sideways
  // The step of a lane program under the pointer this frame, for the frames view.
  std::optional<signal_view::HoveredLaneStep> hovered_lane_step;
};

// The panels' arrangement, view state the App keeps with its pages; the page changes it.
struct PanelLayout {
  uint8_t folds = 0;                            // bit k: panel k folded (bit 6 LANES)
  std::array<uint8_t, 6> order{0, 1, 2, 3, 4, 5};  // the six column panels in display order
  uint8_t split = 6;                            // how many of order the first column holds (6: one)
  bool operator==(const PanelLayout&) const = default;
};

// What the App hands the page each frame.
struct PageInputs {
  const deckwork::Theme* theme = nullptr;
  uint8_t open = 0;          // the open instrument
  uint64_t solo = 0, mute = 0;
  std::array<std::optional<uint8_t>, 3> voice_instrument{};  // what each voice sounds now
  std::array<deckwork::Color32, 3> voice_colours{};
  bool hex_data = false;
  bool keys = false;         // the page has the keyboard (last clicked, no text field)
  bool delete_request = false;  // the delete action came this frame (its keys, the Edit menu)
  bool insert_pastes = true;  // Shift+Insert pastes (in the Tracker view it inserts rows there)
  PanelLayout layout;        // the App's panel arrangement
  std::optional<uint8_t> arp_view;  // the App's arpeggio list view (0 offsets, 1 keyboard, 2 guitar); none: the page's own
  bool curve_relative = false;  // the curve editor's drags bring the dots after along
  keys::LearnHook learn;     // the knobs' MIDI learn (none: no learn menus)
  // The frames view: shown in a column right of LANES, as its Graph (else its List); the width
  // the user gave LANES (none: its narrowest, or the rest of the page while no frames show).
  bool frames_shown = false, frames_graph = false;
  std::optional<float> lanes_width;
  // The frame the frames view points at: its instrument, and per lane slot the curve lane played
  // there and the frame of the curve (the curve plot draws its head there).
  struct FramesHead {
    uint8_t instrument = 0;
    std::array<std::optional<std::pair<uint16_t, uint32_t>>, 6> curves{};
  };
  std::optional<FramesHead> frames_head;
  // Draws the frames view's body `height` high, given the lane step hovered in LANES and the
  // open lane slot; gives back a lane slot a click in it opened.
  std::function<std::optional<uint8_t>(float height, const std::optional<signal_view::HoveredLaneStep>& hovered,
                                        uint8_t open_slot)>
      frames_view;
  std::function<void(EnvStripCache&)> note_strip;  // draws the "On a note" strip (none: no strip)
};

// What the page asks of the App after a frame.
struct PageRequest {
  std::optional<uint8_t> open;            // open this instrument (and make it the entry one)
  std::optional<uint64_t> solo, mute;     // the new sets, to keep and hand to the engine
  std::optional<uint8_t> removed;         // an instrument went: renumber the App's references
  std::vector<uint8_t> sorted;            // the sort's old-to-new map
  std::optional<std::string> status;      // a refusal for the status line
  std::optional<app::StatusMessage> coded_status;  // a message that carries its own code
  std::optional<PanelLayout> layout;      // the panels were folded or moved: the new arrangement
  std::optional<uint8_t> arp_view;        // the arpeggio list's view was switched
  std::optional<bool> curve_relative;     // the curve editor's Absolute/Relative switch changed
  std::optional<bool> frames_graph;       // the FRAMES VIEW panel's List | Graph choice changed
  std::optional<std::optional<float>> lanes_width;  // the LANES grip was dragged (none: cleared)
  std::optional<std::pair<bool, uint8_t>> file;  // the file window for (load, slot): load or save
  bool close = false;
};

// The instruments an edit of instrument `i` reaches: the picks while the open instrument is
// among them and they hold `i` and more than one, else `i` alone.
std::vector<uint8_t> edit_targets(uint64_t picked, uint8_t open, std::size_t count, uint8_t i);
// The picked instruments in [from, to).
std::vector<uint8_t> picked_instruments(uint64_t picked, std::size_t from, std::size_t to);
// A 64-bit set with bit i taken out (the bits above move down).
uint64_t drop_bit(uint64_t set, uint8_t i);
// A 64-bit set moved through an old-to-new map (a number above 63 lands on 63).
uint64_t map_bits(uint64_t set, const std::vector<uint8_t>& map);

// Moves a panel into a gap of a column of panel_order split at `split` (view state): a second
// column lives only while it holds a panel.
void move_panel(std::array<uint8_t, 6>& order, uint8_t& split, uint8_t kind, uint8_t column, std::size_t gap);

// The whole page in `r`.
PageRequest draw_instrument_page(PageState& st, const PageInputs& in, const ImRect& r);

// ---- Envelope math (the chip's rates), shared by the graph and the readouts

// Seconds of the attack, decay (none at sustain 15) and release (none at sustain 0).
double attack_seconds(uint8_t a);
std::optional<double> decay_seconds(uint8_t d, uint8_t s);
std::optional<double> release_seconds(uint8_t r, uint8_t s);
// "2.3 ms", "38 ms", "1.20 s".
std::string time_text(double seconds);

// ---- Filter response plot

// The x of a frequency (20 Hz to 20 kHz over three decades) and the y of a gain in dB (+12 at
// the top, -30 the floor) in a plot rectangle.
float plot_x(const ImRect& plot, double hz);
double plot_hz(const ImRect& plot, float x);
float plot_y(const ImRect& plot, std::optional<float> db);

// ---- Vibrato math: vibrato_step and swing_cents (ui/vibrato_knobs.h)

}  // namespace instrument
