// The LANES panel of the instrument page: one of the open instrument's six lane slots at a time
// under a row of tabs, with its header strip (New, Clone, Clear and the slot's program picker),
// its speed row (First frame, Fit | Full, length, Speed, Rate) and the editor of a table program:
// the waveform matrix with its typed boxes and loop bar, the pitch and arpeggio bars with the FIXED
// strip, the pulse and filter tables with the pass-band rows. Cell clicks, typed bytes and drags
// change the song quietly and leave a label (or a loop, speed or rate) waiting; the page records
// it as one undo step once no pointer button is down.
#pragma once

#include "views/curve/curve_editor.h"

#include "deckwork/lane/bar_grid.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace instrument {

enum class FitMode : uint8_t { Fit = 0, Full = 1, ByHand = 2 };

// The box being typed into: the first-frame box or a step's, its text so far, whose lane.
struct LaneBoxEdit {
  bool first_box = false;
  std::size_t index = 0;
  std::string text;
  uint8_t instrument = 0, slot = 0;
  bool just_opened = true;
};

// A loop change waiting for the pointer's release: the lane data indices.
struct PendingLoop {
  uint8_t instrument = 0, slot = 0;
  std::size_t start = 0, loop = 0, end = 0;
};

// The value axis of the bar grids: whose lane, how it is framed, the hand zoom and the last fit.
struct LaneValueView {
  uint8_t instrument = 255, slot = 255;
  FitMode mode = FitMode::Fit;
  std::pair<float, float> by_hand{0, 0}, fitted{0, 0};
};

// Learn chord: while on, the keys held write the pitch (0) or arpeggio (5) lane of an
// instrument, a step a key in the order pressed, in semitones from the first; each finished
// chord is one undo step. The App runs it; the speed row draws its button.
struct ChordLearn {
  enum State : uint8_t { Off, Silent, Sounding } state = Off;
  uint8_t voice = 0;                 // the voice the chord's first note sounds on
  std::vector<uint8_t> notes;        // the chord's notes, in the order their keys went down
  std::vector<uint8_t> held;         // the held keys' notes at the last update
  std::optional<std::vector<uint8_t>> snapshot;  // the lane as it was when the chord began
  uint8_t instrument = 0, slot = 0;
  int last_seen = -10;               // the frame the button of this lane was last drawn
  std::size_t held_count = 0;
  std::optional<uint8_t> clicked;    // the slot whose button was clicked this frame
  bool here(uint8_t instr, uint8_t s) const { return state != Off && instrument == instr && slot == s; }
};

// What the panel keeps across frames.
struct LanesState {
  uint8_t open_slot = 1;  // the slot shown: 0 pitch, 1 waveform, 2 pulse, 3 filter, 4 vibrato, 5 arp
  bool first_cell_split = false;
  std::optional<std::string> pending_line_label;
  struct LoopDrag {
    bool dragging = false;
    uint8_t handle = 0;
    float grab = 0;
  } loop_drag;
  std::optional<PendingLoop> pending_loop;
  std::optional<std::array<uint8_t, 3>> pending_speed;  // instrument, slot, speed nibble
  std::optional<std::array<uint8_t, 3>> pending_rate;   // instrument, slot, rate
  LaneValueView value_view;
  deckwork::BarGridState grid;
  deckwork::BarGridState resonance_grid;  // the Resonance bars under a filter table
  std::optional<LaneBoxEdit> box_edit;
  std::array<std::optional<float>, 6> column_width{};
  std::optional<float> scroll_request;
  float scroll_x = 0;
  float block_width = 0;  // the speed row's length block as wide as it was drawn last
  // The step under the pointer (slot, lane, data index), for the frames view.
  std::optional<std::array<std::size_t, 3>> hovered_step;
  // The rate field's text while it is typed into.
  std::optional<std::string> rate_text;
  bool rate_text_fresh = false;
  // Where the last frame drew the panel's parts, by name ("wave Noise 3", "box 2", "first box",
  // "wave loop", "grid", "fixed 1", "pass Low 0", "add table", ...), for the page's tests.
  std::vector<std::pair<std::string, ImRect>> rects;
  std::array<float, 3> loop_handles{};  // the waveform loop bar's drawn handle positions
  ChordLearn learn;
  // The lane resize grip's drag: where it began (pointer x, length shown) and the length proposed.
  std::optional<std::pair<float, std::size_t>> resize_origin;
  std::optional<std::size_t> resize_preview;
  curve::CurveEditorState curve;       // the curve editor of a pulse, filter or vibrato curve
};

// ---- Texts and readings (no song access)

// The index of the Rate field a typed text means, with d the field's lowest rate; none when the
// text is no rate.
std::optional<float> parse_lane_rate(uint8_t d, std::string_view text);
// The Rate field's text of a rate: "Voice rate" for 0, else "Rate {}x".
std::string lane_rate_text(uint8_t rate);
// A pitch step's text: a fixed note's name ("C-4"), "0", "FIX" for 127, a signed offset.
std::string pitch_step_text(int32_t value, bool fixed, bool hex);
// A typed pitch number (-64..63 taken by the caller), or none.
std::optional<int> parse_pitch_number(std::string_view text, bool hex);
// A typed note name ("C-4", "c4", "A#7") as a note 1 to 95, or none.
std::optional<uint8_t> parse_note_name(std::string_view text);
// A typed lane byte: "$", "0x" and a "+" allowed, at most $FF.
std::optional<uint8_t> parse_hex_byte(std::string_view text);
// The text of a dimmed routing button of a filter program: under the per-program rule, how to add
// the control (a curve's button or under a table's grid); under another rule, the song's own
// routing in base 2 and the rule's name.
std::string filter_routing_disabled_text(bool per_program, bool is_curve, bool any_voice, uint8_t song_routing);
// The fitted value ranges of the pitch bars and of a byte table.
std::pair<float, float> pitch_fitted_range(const std::vector<int32_t>& bars);
std::pair<float, float> table_fitted_range(const std::vector<int32_t>& values);

// The steps a lane editor shows: whether the first cell stands apart (a pitch or waveform lane
// whose start is the window's first cell and whose loop comes back elsewhere), the shift of
// the first shown step, and the shown start, loop point and end.
struct ShownSteps {
  bool split = false;
  std::size_t first = 0;
  std::vector<int32_t> steps;
  std::size_t start = 0, loop = 0, end = 0;
};
ShownSteps shown_steps(uint8_t slot, std::size_t window_first, const std::vector<int32_t>& steps, uint8_t start,
                       uint8_t loop, uint8_t end);

}  // namespace instrument
