// The signal path strip: what the chip did for one instrument over a window of chip cycles,
// stage by stage (the writes, the gate, the envelope, the oscillator, the output, and with a
// held-frame run the filter and the chip's output), with its header of buttons, its frame grid,
// its scrub bar and a readout of the chip state at a cursor. The strip plans its window first
// (plan_window), the caller fetches what the window covers, then the strip draws it and hands
// back one request of what the user asked for.
//
// Threads: UI thread only; the strip reads nothing but its arguments.
#pragma once

#include "deckwork/color.h"
#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace signal_view {

inline constexpr uint64_t kFrameCycles = 19656;
inline constexpr float kSongLongestZoom = 512;

// One voice's chip state at one instant (128 a frame, sample j after cycle 153 (j + 1)).
struct VoicePoint {
  uint32_t accumulator = 0;
  uint16_t pulse = 0;
  uint8_t envelope = 0;
  uint8_t control = 0;
  uint8_t state = 0;  // 0 attack, 1 decay-sustain, 2 release
  uint8_t sustain = 0;
};

// One register store: its cycle from the window's first frame's start.
struct ChipWrite {
  uint32_t cycle = 0;
  uint8_t reg = 0;
  uint8_t value = 0;
};

using Registers = std::array<uint8_t, 25>;

// The strip's own fields, kept by the application between frames (never saved).
struct SignalPathState {
  bool still = false;  // the source: song (false) or the held-frame run
  float zoom = 64, zoom_other = 64;  // frames across, for this source and the other
  std::optional<uint64_t> park, park_other;  // none: live; some: the window's left edge
  uint64_t voice = 0;
  bool audition = false;  // the audition button is held
  std::optional<uint32_t> hold;  // the run's hold in steps, none = auto
  uint8_t note = 0;              // the run's note, 0 none
  std::optional<float> drag;     // the running value of a hold or note drag
  // The fanned-out cluster of writes: its first write's absolute cycle, and the UI time the
  // pointer was last near it.
  std::optional<std::pair<uint64_t, double>> fan;
};

// The fan strip of a cluster of n ticks: cells `pitch` apart from `left`, kept inside the plot.
struct FanLayout {
  float left = 0, pitch = 0, width = 0;
};
FanLayout fan_layout(size_t n, float first_x, float last_x, float plot_left, float plot_right, float s);

// A cluster of the writes row's ticks: [first, end) into their positions, never empty.
using TickSpan = std::pair<size_t, size_t>;
// How far the pointer's x lies from a span: 0 between its first and last tick, else to the
// nearer of them.
float span_distance(const TickSpan& span, const std::vector<float>& xs, float x);
// The first of the spans from `next` on at most `limit` from x, with its distance; `next` is
// left just past it.
std::optional<std::pair<size_t, float>> first_span_within(const std::vector<TickSpan>& spans, size_t& next,
                                                          const std::vector<float>& xs, float x, float limit);
// The nearest span, from `found` (index and distance) on: a span from `next` on replaces it only
// when within the limit and strictly nearer, so of equally near spans the earlier stays.
std::pair<size_t, float> nearest_span(const std::vector<TickSpan>& spans, size_t next, const std::vector<float>& xs,
                                      float x, float limit, std::pair<size_t, float> found);

// The window of cycles shown: Part of the plan made before the rows are fetched.
struct Window {
  uint64_t start = 0, end = 0;  // the source's first and end cycle
  uint64_t left = 0;            // the window's left edge
  uint64_t width = 1;           // cycles across
  uint64_t first_frame = 0, frames = 0;
  uint32_t step = 1;            // every step-th sample of a frame is fetched
  float zoom = 1;               // frames across, clamped
  float cycles_per_point = 1;
};

// The frames across, clamped to 1 and the longest zoom; the left edge live or parked; the frames
// in view plus two; the thinning step that leaves about two samples a point.
Window plan_window(float zoom, std::optional<uint64_t> park, uint64_t first_frame, uint64_t frame_count,
                   float plot_width, float longest);
// The samples a frame the thinning step leaves: 128 div step, plus one when it does not divide.
uint32_t samples_per_frame(uint32_t step);

// Where the strip's parts lie in a region: its scale, the plot's edges and the rows.
// Sizes that hold text also grow with the text size (`text`, at least 1): the label gutter is
// as wide as the widest label, the header's buttons and lines as tall as their text, and the
// readout wraps where it is wider than the strip; at 100 % the strip keeps its own sizes.
// The header text moves to a line of its own under the buttons where the buttons would cover
// it; the strip is tall enough only while its rows keep at least the height the smallest strip
// gives them at 100 %.
struct Geometry {
  float s = 1;
  float text = 1;  // the text size, at least 1
  ImRect region;
  float plot_left = 0, plot_right = 0;
  float rows_top = 0;
  float rows_area_top = 0;  // the rows' own area, below the frame numbers
  float button_h = 15;      // the header buttons' height
  float head_y = 0;         // the header line's middle
  float head_text_y = 0;    // the header text's middle: the header line's, or the line below
  bool head_below = false;  // the header text has the line under the buttons
  ImVec2 readout_at{0, 0};  // the readout's first line, its left end and middle
  float readout_width = 0;  // the readout wraps at its fields to fit this width
  float readout_pitch = 0;  // from one readout line to the next
  bool tall_enough = true;
};
// `st` and `detached` choose the header's buttons, whose widths lay the header out.
Geometry strip_geometry(ImVec2 top_left, float width, float lowest_y, const SignalPathState& st,
                        bool detached);
// The least height a strip `width` wide needs to draw at the text size (120 at 100 %).
float strip_least_height(float width, const SignalPathState& st, bool detached);

// Texts the strip and its readout write.
std::string wave_name(uint8_t control);
std::string note_label(uint8_t note);  // "C-4" for 49; "---" for 0
std::string note_name_cents(double hz);
// The phase between two samples at fraction t: the accumulator advances linearly, mod 2^24.
uint32_t phase_between(uint32_t a, uint32_t b, double t);
// The readout's lines within a width at a font: the line itself when it fits, else its fields
// (each begun by a name after two spaces or more) one space apart when that fits, else as many
// fields to a line as fit; one field wider than the width has a line of its own.
std::vector<std::string> wrap_readout(const std::string& line, float width, deckwork::FontId font);
// The readout line at a cursor cycle, or none when the cursor lies outside the samples.
std::optional<std::string> readout_text(uint64_t cursor, uint64_t first_frame, const std::vector<VoicePoint>& samples,
                                        uint32_t per_frame, const Registers& regs, bool hex);
// The hover card's lines for a write.
std::vector<std::string> write_card(const ChipWrite& w, uint64_t first_frame, bool hex);
// The waveform level at a phase, -1 to +1, from the chip model's waveform tables (`wave`);
// noise a texture of the accumulator's top bits.
using WaveTable = std::function<std::optional<uint16_t>(uint8_t waveform, uint32_t accumulator, uint16_t pulse)>;
float wave_level(uint8_t control, uint32_t accumulator, uint16_t pulse, const WaveTable& wave);

// The envelope's stalls over point columns (x, the column's sample): a change of state that
// leaves the counter due to move (attack below 255, decay above the sustain level, release above
// 0) begins one; the first column of the same state whose counter differs ends it. A stall still
// open at the end is not given.
std::vector<std::pair<float, float>> envelope_stalls(const std::vector<std::pair<float, VoicePoint>>& columns);

// What the strip draws this frame.
struct StripInputs {
  uint8_t instrument = 0;
  uint64_t voice = 0;
  bool run_shown = false;
  bool detached = false;
  bool hex = false;
  bool behind = false;  // the still view waits for a newer run
  double ui_time = 0;
  std::optional<std::string> message;  // nothing to draw: this, centred
  Window window;
  uint64_t frame_count = 0;  // N, the source's frames
  std::vector<VoicePoint> samples;
  uint32_t per_frame = 128;
  std::vector<ChipWrite> writes;
  std::function<Registers(uint64_t frame)> regs_at;  // zeros when none
  WaveTable wave;
  std::vector<std::pair<uint16_t, uint16_t>> step_marks;  // song only
  // The run's chip output between two absolute cycles (still only).
  std::function<std::optional<std::pair<int16_t, int16_t>>(double, double)> chip_out;
  float longest = kSongLongestZoom;
};

// What the user asked for this frame; the caller carries it out.
struct StripRequest {
  bool toggle_detach = false;
  std::optional<bool> source_still;  // a click on the other source's button
  bool go_live = false;
  std::optional<uint64_t> park;      // pan, zoom, scrub: parked at this left edge
  std::optional<float> zoom;         // with park
  bool hold_click = false, note_click = false, fit = false;
  std::optional<float> hold_drag, note_drag;  // the running value of a drag
  bool audition_held = false;
  bool repaint = false;
  std::optional<double> repaint_in;  // another frame within this many seconds
  std::optional<std::pair<uint64_t, double>> fan;  // the fan open now
  bool fan_clear = false;
  std::optional<std::string> readout;  // the line the readout wrote
};

// Draws the strip into `g` with the theme's colours; `state` is read, never changed.
StripRequest draw_strip(const Geometry& g, const SignalPathState& state, const StripInputs& in,
                        const deckwork::Theme& t);

}  // namespace signal_view
