// The frames view's Graph: the instrument's lanes one under another along the frames of a
// held-frame run. Each table step is a block as wide as the frames it plays, a curve is the
// value it gives the chip, and over the Pitch row a thin line shows the pitch the chip plays.
// The data (rows, spans, values, lit frames, the texts that name a step) is derived from the
// FrameRows model, the song's lanes and, per frame, the step each lane program plays; the
// drawing hands back the hovered frame and the row clicked.
//
// Threads: UI thread only; the data functions are pure.
#pragma once

#include "views/signal/frame_rows.h"

#include "sidcore/song/song.h"

#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace signal_view {

// Lane kinds in the instrument's slot order.
enum LaneKind : uint8_t { kLanePitch = 0, kLaneWaveform, kLanePulse, kLaneFilter, kLaneVibrato, kLaneArp };
inline constexpr std::array<const char*, 6> kLaneNames{"Pitch", "Waveform", "Pulse", "Filter", "Vibrato", "Arp"};

// Which step or curve row a lane program plays on one frame. State 0 or 1: it plays (1 also
// carries the frame of the curve played, past the curve's end folded into its loop); 2: it
// plays nothing.
struct LaneStep {
  uint8_t state = 2;
  uint16_t lane = 0;
  uint16_t position = 0;
  uint32_t value_index = 0;
  bool operator==(const LaneStep&) const = default;
};
using FrameLaneSteps = std::array<LaneStep, 6>;

// The step or curve frame the lane view's pointer rests on (state 2: nothing).
struct HoveredLaneStep {
  uint8_t kind = 0;
  uint8_t state = 2;
  uint16_t lane = 0;
  uint16_t position = 0;
  uint32_t value_index = 0;
};

// One row's program: a table's steps or a Vibrato curve's values. A Pulse or Filter row with no
// program that plays (none in the slot, or the panel's sweep in its place) but whose value the
// chip was given is a `chip` row: it draws the pulse or cutoff of every frame of the note.
struct GraphLane {
  std::vector<uint8_t> data;
  std::vector<bool> fixed;
  std::vector<int32_t> curve;  // a Vibrato curve's value on each frame of the note
  uint64_t first = 0;  // the position numbered 1 when steps are named
  uint16_t lane = 0;
  bool table = true;
  bool chip = false;
};

struct LaneSpan {
  uint64_t first = 0, last = 0;
  uint16_t position = 0;
  bool repeat = false;  // the row played this position earlier in the note
  bool operator==(const LaneSpan&) const = default;
};

// Everything the Graph reads beside the FrameRows model, built once per run.
struct GraphModel {
  std::vector<FrameLaneSteps> lane_steps;  // one per frame of the note
  std::vector<uint8_t> kinds;              // the rows' lane kinds: Pitch to Vibrato, Arp with the setting
  std::vector<std::optional<GraphLane>> lanes;  // one per row; none: "no program"
  uint16_t note_freq = 1;
  uint8_t note = 0;
  bool hex = false;
};

// Where the player stood in a pulse or filter curve on one frame of a run, as its lane readout
// after the frame names it: the lane its program was packed from, the lane row and the frames
// played of that row.
struct CurveReading {
  uint16_t lane = 0;
  uint16_t row = 0;
  uint32_t elapsed = 0;
  bool operator==(const CurveReading&) const = default;
};
// Per frame of the note: the pulse reading (0) and the filter reading (1); none where the
// readout names no row.
using FrameCurveReadings = std::array<std::optional<CurveReading>, 2>;

// The steps each lane program of `instrument` plays, frame by frame from the note's first
// frame, as the player walks them: a table's first step on the note's first frame, each later
// one held for the lane's speed, once through and then round its loop; a curve's values one a
// frame. With the run's `readings`, a pulse or filter curve is placed where the chip plays it:
// on the curve frame the reading names, and on a frame after which the reading stands still
// (the player held its walker) on the frame before's. A pulse or filter lane that the panel's
// sweep bypasses plays nothing.
std::vector<FrameLaneSteps> frame_lane_steps(const Song& song, uint8_t instrument, size_t frames,
                                             const std::vector<FrameCurveReadings>* readings = nullptr);
// The row's program for lane kind `kind` of `instrument`; none for no program.
std::optional<GraphLane> graph_lane(const Song& song, uint8_t instrument, uint8_t kind);
// The Graph's model of a run of `instrument` on `note`, `frames` frames of the note long. With
// the run's `chip` values, a Pulse or Filter row with no program becomes a chip row where some
// frame of the note has a pulse width or the pulse waveform (a cutoff or the voice routed through
// the filter).
GraphModel build_graph_model(const Song& song, uint8_t instrument, uint8_t note, size_t frames, bool arp_on,
                             const std::vector<FrameCurveReadings>* readings = nullptr,
                             const std::vector<FrameChip>* chip = nullptr);

// The frames shown: the smaller of the model's and the rows' lengths.
size_t graph_frames(const GraphModel& g, const FrameRows& m);
std::vector<LaneSpan> lane_spans(const GraphModel& g, size_t row);
std::optional<int32_t> lane_value_at(const GraphModel& g, const FrameRows& m, size_t row, size_t frame);
std::vector<std::optional<int32_t>> lane_values(const GraphModel& g, const FrameRows& m, size_t row, size_t first,
                                                size_t end);
std::vector<bool> lit_frames(const GraphModel& g, const HoveredLaneStep& h, size_t first, size_t end);

struct StepLabel {
  std::string value;
  const char* word = "step";
  uint64_t number = 0;
};
std::optional<StepLabel> lane_step_label(const GraphModel& g, const FrameRows& m, size_t row, size_t frame);
// "Pitch +3 (step 2)"
std::optional<std::string> lane_frame_text(const GraphModel& g, const FrameRows& m, size_t row, size_t frame);
// "Waveform steps 1, 2, 3" over the frames of the ranges (first, last inclusive).
std::optional<std::string> lane_steps_text(const GraphModel& g, const FrameRows& m, size_t row,
                                           const std::vector<std::pair<size_t, size_t>>& ranges);
// "7" or "3-40".
std::string range_label(std::pair<size_t, size_t> range);
// One height per row: the rows with spans share the band by their kinds' factors, the others
// get `empty_h`.
std::vector<float> graph_row_heights(const GraphModel& g, const std::vector<bool>& has_spans, float band,
                                     float empty_h);
// The pitch of a frequency in semitones against the note's.
double chip_semitones(uint16_t freq, uint16_t note_freq);
// The text of a Pitch or Arp step: a fixed note's name, else a signed offset ("0", "FIX").
std::string pitch_step_text(uint8_t byte, bool fixed, bool hex);

// The Graph's kept view.
struct GraphState {
  float zoom = 0;    // frame width in pixels, 0 automatic
  float scroll = 0;  // the frame at the plot's left edge
};

struct GraphInputs {
  const FrameRows* rows = nullptr;
  const GraphModel* model = nullptr;
  bool behind = false;
  uint8_t open_lane = 255;
  std::optional<HoveredLaneStep> hovered_step;
  std::optional<uint64_t> hovered_frame;  // last frame's, for the repaint on a change
  float height = 240;
};

struct GraphResult {
  std::optional<uint64_t> hovered_frame;
  std::optional<uint8_t> open_lane;  // a click on a row with a program
  std::string line1, line2;
  float frame_width = 0, plot_left = 0, plot_right = 0, rows_top = 0, rows_bottom = 0;
  size_t first_drawn = 0, last_drawn = 0;
  std::vector<float> row_tops;  // and the band's bottom last
  bool repaint = false;
};

// Draws the Graph at the layout cursor, the available width wide.
GraphResult draw_frames_graph(GraphState& st, const GraphInputs& in, const deckwork::Theme& t);

// The waveform shapes of a control byte's set bits in four bands (noise, pulse, saw, triangle);
// "T" for the test bit alone.
void draw_waveform_glyphs(const deckwork::Painter& p, const ImRect& r, uint8_t control, deckwork::Color32 c);

}  // namespace signal_view
