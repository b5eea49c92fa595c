// The output box under the timeline: the song's main output as a wave, or a spectrum of the
// three voices in one of four layouts (a click steps to the next), with a "detach" button that
// moves the spectrum into a window of its own. draw_spectrum serves that window too.
//
// Threads: UI thread only (the drawing reads the engine's published scope rings).
#pragma once

#include "deckwork/color.h"
#include "deckwork/interact.h"
#include "deckwork/scope/scope.h"
#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace signal_view {

// The box's layout, kept by number in the editor settings (output_view, spectrum_view).
enum class ScopeMode : uint8_t { Wave = 0, Merged = 1, Split = 2, Boxes = 3, Fft = 4 };
inline constexpr uint8_t kScopeModes = 5;

// The mode's saved name ("wave", "merged", "split", "boxes", "fft"); "wave" above 4.
std::string_view mode_name(uint8_t mode);
// The hover text on the box in a mode: what the next click shows.
std::string_view mode_hover(uint8_t mode);

// The voices the spectrum draws silenced: with any voice soloed, those not soloed; otherwise
// the muted ones.
std::array<bool, 3> silenced_voices(const std::array<bool, 3>& mute, const std::array<bool, 3>& solo);

// dB an octave for the tilt setting (0 to 4) and the smoothing width in octaves for the
// smoothing setting (0 to 3); out of range counts as the last.
float tilt_db(uint8_t setting);
float smoothing_octaves(uint8_t setting);

struct LevelLine {
  int32_t level = 0;  // dB of full scale
  std::string label;  // empty: unlabelled
  bool operator==(const LevelLine&) const = default;
};
// The level lines of the FFT layout for the range from..to (dB) in a box `height` high, at a
// UI scale of `scale`.
std::vector<LevelLine> fft_level_lines(int32_t from, int32_t to, float height, float scale = 1.0f);

// The eight frequency marks of the FFT axis (40 Hz to 16 kHz on a log scale).
std::vector<deckwork::FreqMark> fft_axis_marks();

// Kept between frames by the box (and one for the detached window's spectrum).
struct OutputBoxState {
  deckwork::Scope spectrum;
  ImRect rect;  // where the box was drawn last
  // The engine publishes no output while it stands faded out: the wave runs on in silence
  // from the last publication, at the pairs' rate.
  uint64_t seen_total = 0;
  double seen_at = -1;  // the toolkit's clock when the count last moved
};

// What the box reads and writes of the application's fields.
struct OutputBoxContext {
  uint8_t& mode;              // the box's layout, 0 to 4
  bool& detached;             // the spectrum shows in its own window
  uint8_t& window_mode;       // that window's layout, 1 to 4
  std::array<deckwork::Color32, 3> voice_colours{};
  std::array<deckwork::Color32, 3> wave_colours{};  // band, outline (none when 0), centre line
  std::array<bool, 3> silenced{};
  uint8_t fft_tilt = 0, fft_smooth = 0;
  int32_t range_from = -84, range_to = -12;
  bool help_lens = false;
};

struct OutputBoxResult {
  ImRect rect;
  std::string hover;                      // the box's hover text this frame
  std::optional<std::string> lens_label;  // the text the box registers while the lens is on
  bool detach_drawn = false;
};

// Draws the box at the UI's current place, the full available width wide and `height` high,
// and handles its click and the detach button.
OutputBoxResult draw_output_box(OutputBoxState& state, OutputBoxContext& ctx, float height,
                                const deckwork::Theme& theme);

// One spectrum layout (mode 1 to 4) at the UI's current place, the full available width wide;
// the response of its area.
deckwork::Response draw_spectrum(deckwork::Scope& scope, const deckwork::Theme& theme, float height, uint8_t mode,
                   const std::array<deckwork::Color32, 3>& colours, const std::array<bool, 3>& silenced,
                   float tilt, float smoothing, int32_t range_from, int32_t range_to);

}  // namespace signal_view
