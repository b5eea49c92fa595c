// The Tracker view: the song as an order list and three voice columns of hex cells (note,
// instrument, command type, p1, p2), with the automation lanes as further columns, the cursor
// that is the playhead for the keyboard, the marked block and its clipboard, and the tables
// column beside it. The view keeps its state struct here; the App holds it, passes what it reads
// and acts on the requests the view hands back.
//
// Thread contract: UI thread only; every song read and edit goes through the store.
#pragma once

#include "sidcore/store/command_values.h"
#include "views/tracker/tracker_rows.h"
#include "views/tracker/tracker_text.h"

#include "ui/keys.h"
#include "ui/status.h"

#include "deckwork/input.h"
#include "deckwork/scope/scope.h"
#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <limits>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tracker {

using app::StatusCode;

// The scopes band's height in points: its first, and the least and most a drag of its strip gives.
inline constexpr float kScopeBandFirst = 72, kScopeBandLowest = 40, kScopeBandHighest = 240;

// Voice 0 to 2; column 0 note, 1 instrument, 2 type, 3 p1, 4 p2, 5 to 7 the voice's lane,
// 8 to 10 the global lane; row a song tick.
struct Cursor {
  uint8_t voice = 0, column = 0;
  uint32_t row = 0;
  bool operator==(const Cursor&) const = default;
};
// Lane 0 the note lane (note, instrument), 1 the command lane (type, p1, p2).
struct Block {
  uint8_t voice = 0;
  uint32_t anchor = 0, moving = 0;
  uint8_t anchor_lane = 0, moving_lane = 0;
  uint32_t top() const { return std::min(anchor, moving); }
  uint32_t rows() const { return (anchor > moving ? anchor - moving : moving - anchor) + 1; }
  bool notes() const { return std::min(anchor_lane, moving_lane) == 0; }
  bool commands() const { return std::max(anchor_lane, moving_lane) == 1; }
  bool operator==(const Block&) const = default;
};
struct StepMemory {
  uint8_t voice = 0;
  uint32_t row = 0;
};
struct LaneMemory {
  uint8_t lane = 0;
  uint32_t row = 0;
  uint8_t kind = 0;
};
// A parameter digit that the command could not take, kept to lead the next digit typed in the
// same cell: so a two-digit value is reached where its first digit alone is none the song takes.
struct ValueMemory {
  uint8_t voice = 0, column = 0;
  uint32_t row = 0;
  uint8_t digit = 0;
};

// The App's values last given to each command kind, shared by every view that edits commands.
using LastValues = lib::LastCommandValues;

// The frame's geometry, kept for the hit test and the tests.
struct Geometry {
  ImRect area;
  float ch = 8, rh = 17;
  float yh = 0, yr = 0, yf = 0;
  float x0 = 0, w = 0, xg = 0, xe = 0;
  // Where the voice columns begin on screen: x0 unless the columns are slid left to bring the
  // cursor's column into a view too narrow for all of them, which hides those left of this.
  float left = 0;
  bool automation = false;
  std::array<int64_t, 3> focus{};
  int64_t lead = 0;
  uint32_t last = 0;  // the song's last row
};
struct Hit {
  uint8_t voice = 0, column = 0;
  uint32_t row = 0;
  bool operator==(const Hit&) const = default;
};

struct TrackerState {
  Cursor cursor;
  std::optional<Block> block;
  std::optional<StepMemory> step_memory;
  std::optional<LaneMemory> lane_memory;
  std::optional<ValueMemory> value_memory;
  std::optional<BlockText> own_copy;  // the last block copied or cut
  bool show_automation = false, show_tables = true;
  std::optional<Hit> drag_start;
  // The entry note sounding until its key is let go: voice and the key that typed it.
  std::optional<std::pair<uint8_t, int>> sounding;
  // The gate-off spans, rebuilt when the song generation moves.
  std::optional<uint32_t> spans_generation;
  uint32_t spans_end = 0;
  std::array<std::vector<GateOffSpan>, 3> spans;
  std::array<int64_t, 3> voice_focus_rows{};
  // The tables column's instrument per voice at its focus row, and the row last searched.
  std::array<int64_t, 3> tables_searched{-1, -1, -1};
  std::array<std::optional<uint8_t>, 3> tables_instrument{};
  // The VBC in force at each voice's focus row (curve lane, entry row), searched with the
  // instrument, and the Vib row it marks this frame.
  std::array<std::optional<std::pair<uint8_t, uint8_t>>, 3> tables_vbc{};
  std::array<std::optional<uint32_t>, 3> vbc_marks{};
  // The scopes band: its height, the WAVE mode's level follower kept from frame to frame, the
  // boxes and each voice's swing (largest sample less smallest) as drawn this frame, and the
  // mode switch.
  float scope_band_height = kScopeBandFirst;
  ImRect scope_resize_rect;  // the strip under the boxes that drags the band's height
  float wave_level = std::numeric_limits<float>::quiet_NaN();
  // FFT mode: each box's spectrum picture with its falling peaks, kept from frame to frame.
  std::array<deckwork::Scope, 3> fft_scopes{};
  std::array<ImRect, 3> scope_boxes{};
  std::array<int, 3> scope_spans{};
  ImRect scope_switch_rect;
  double scope_switch_seen = -10;
  Geometry geo;
  std::optional<ImRect> cursor_box;             // as drawn this frame
  std::vector<std::pair<uint8_t, ImRect>> command_lines;  // the command list's lines this frame
};

// What the App hands the view each frame.
struct TrackerContext {
  bool playing = false;
  bool follow_playback = true;
  std::array<double, 3> voice_positions{};
  double playhead = 0;
  uint8_t entry_octave = 3, entry_instrument = 0;
  bool text_focus = false;
  LastValues* last_command_values = nullptr;  // the App's (App::last_command_values)
  std::array<deckwork::Color32, 3> voice_colours{};
  // The scopes band: shown, the scope mode (0 OSC, 1 WAVE, 2 ENV, 3 FFT), Normalise scopes, and
  // the live voice mask (bit v set: voice v silenced by its mute or another's solo).
  bool scopes_shown = false;
  uint8_t scope_mode = 1;
  bool normalise_scopes = false;
  uint8_t silenced = 0;
  // The FFT picture's settings (the Preferences' tilt in dB an octave, smoothing in octaves and
  // range in dB) and the level and frequency lines the App works out for the box height.
  struct Fft {
    float tilt = 0, smoothing = 0;
    int32_t from = -72, to = 0;
    std::vector<deckwork::LevelMark> levels;
    std::vector<deckwork::FreqMark> axis;
  } fft;
  // This frame's key presses, the keys held down now (by deckwork::key_index), and the
  // clipboard's copy, cut and paste.
  std::vector<deckwork::KeyPress> presses;
  const bool* keys_down = nullptr;
  bool copy = false, cut = false;
  std::optional<std::string> paste;
};

// What the view asks of the App.
struct TrackerRequests {
  std::optional<uint32_t> seek;  // the cursor moved the playhead here
  std::optional<std::pair<StatusCode, std::string>> status;
  std::optional<std::string> clipboard;  // text for the system clipboard
  struct Audition {
    uint8_t voice = 0, note = 0, instrument = 0;
  };
  std::optional<Audition> audition;   // an entered note sounds until silenced
  std::optional<uint8_t> silence;     // the voice whose entry note ends
  std::optional<uint32_t> seek_only;  // the wheel moved the playhead (the cursor stays)
  std::optional<uint32_t> cursor_row;  // a click or a drag moved the cursor alone (the playhead stays)
  std::optional<uint8_t> flip_mute;   // a click on this voice's scope box
  std::optional<uint8_t> scope_mode;  // the scope mode picked on the switch
};

// ---- The frame ----
// The height the view needs to show `rows` whole rows under its head (the scopes band while
// `scopes`) and its header row.
float height_for_rows(const TrackerState& s, bool scopes, int rows);
// The width of one voice column, as the view lays them out.
float voice_column_width(const TrackerState& s);
// One frame of the view in `area`; the head toggles drawn unless the tables column is shown.
TrackerRequests draw_tracker_view(TrackerState& s, const TrackerContext& ctx, const ImRect& area,
                                  const deckwork::Theme& theme);
// The tables column: the player's shared tables as the last good image packed them. Gives the
// horizontal drag of the grip on its left edge this frame (the column widens by dragging left).
float draw_tables_column(TrackerState& s, const ImRect& area, const deckwork::Theme& theme,
                        const std::array<deckwork::Color32, 3>& voice_colours);
// The INSTRUMENTS and AUTOMATION toggles, right edge at `right`.
void draw_tracker_toggles(TrackerState& s, const deckwork::Theme& theme, float right, float top);
std::optional<Hit> tracker_hit(const Geometry& g, uint8_t cursor_voice, float x, float y);

// ---- Keys and edits (no painting) ----
// The frame's key handling while the song is stopped: clipboard, key presses, releases. The
// Tracker actions come from the held actions the App's executor pushed this frame; a press of
// such an action's key acts in its place among the presses, and only so.
void tracker_input(TrackerState& s, const TrackerContext& ctx, TrackerRequests& out, uint32_t last_row);
// One Tracker action (kinds 111 to 133).
void tracker_keys(TrackerState& s, const TrackerContext& ctx, TrackerRequests& out, uint8_t kind, bool repeat,
                  uint32_t last_row);
// The cursor's step (or lane event) set to a command of `kind`: refused on the status line (C02)
// for a TMP or SWG after which the song no longer plays the tempos and swings it played.
void tracker_set_command(TrackerState& s, const TrackerContext& ctx, TrackerRequests& out, uint8_t kind);
void tracker_set_lane_command(TrackerState& s, const TrackerContext& ctx, TrackerRequests& out, uint8_t lane,
                              uint8_t kind);

// ---- Commands: refusals and new values ----
std::pair<uint8_t, uint8_t> new_command_values(const LastValues* last, uint8_t kind);
std::vector<uint8_t> lane_kinds(uint8_t lane);
std::optional<std::string> step_command_refusal(const LastValues* last, uint8_t pattern, uint32_t step, uint8_t kind);
std::optional<std::pair<StatusCode, std::string>> lane_command_refusal(const LastValues* last, uint8_t lane,
                                                                       uint32_t row, uint8_t kind);
// The refusal's text (C02) when the step's cell (or the lane's event at `tick`) set to (kind, p1,
// p2) is a TMP or SWG after which the song no longer plays the tempos and swings it played.
std::optional<std::string> step_kind_timing_refusal(uint8_t pattern, uint32_t step, uint8_t kind, uint8_t p1,
                                                    uint8_t p2);
std::optional<std::string> lane_kind_timing_refusal(uint8_t lane, uint16_t tick, uint8_t kind, uint8_t p1,
                                                    uint8_t p2);

}  // namespace tracker
