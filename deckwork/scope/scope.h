// Oscilloscope traces (a voice's recent samples, the output wave) and spectrum views (LED bars
// merged, split or boxed per voice, and the analyzer curves), with the peak smoothing they share.
#pragma once

#include "deckwork/interact.h"
#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace deckwork {

struct TraceOptions {
  float height = 40;
  bool dimmed = false;    // the voice is muted
  bool envelope = false;  // the min/max band from the foot
};

struct WaveOptions {
  uint64_t window = 1024;  // slots across the width
  float height = 88;
  static WaveOptions make(uint64_t slots) { return {std::max<uint64_t>(slots, 1), 88.0f}; }
};

struct PeakCell {
  float level = 0, peak = 0, hold = 0;
};

struct FreqMark {
  float position = 0;  // 0..1 across
  std::string label;
};
struct LevelMark {
  float level = 0;  // 0..1 up
  std::string label;
};

using Bands = std::vector<std::vector<float>>;

struct Scope {
  std::vector<std::vector<PeakCell>> peaks;
  float height = 80;

  // True while any level is still falling or any peak is above its level.
  bool update_peaks(const Bands& bands, float dt);
  // The analyzer view.
  Response show(const Theme& theme, const Bands& bands, const std::vector<Color32>& colours,
                const std::vector<bool>& hidden, const std::vector<FreqMark>& freq,
                const std::vector<LevelMark>& levels);
  // kind 0 merged, 1 split, 2 boxes.
  Response show_bars(const Theme& theme, const Bands& bands, const std::vector<Color32>& colours,
                     const std::vector<bool>& hidden, uint8_t kind);
};

namespace scope {

uint32_t points_for_width(float width);
uint32_t bars_per_panel(float width, uint32_t panels);
std::vector<size_t> shown_voices(const std::vector<bool>& hidden, size_t voices);
std::vector<std::pair<size_t, Color32>> shown_voice_colours(const std::vector<bool>& hidden,
                                                            const std::vector<Color32>& colours);
// LED segments of one rect: s = whole (H - 6) / 5 within 4..40.
int segments_for(float height);
void paint_bars(const std::vector<std::vector<PeakCell>>& peaks, const Painter& p, const ImRect& rect,
                const std::vector<std::pair<size_t, Color32>>& voices, size_t split);

Response show_trace(const TraceOptions& o, const Theme& theme, const std::vector<int16_t>& samples,
                    Color32 colour, float gain);
Response show_output_wave(const WaveOptions& o, const Theme& theme, const std::vector<int16_t>& pairs,
                          uint64_t end, double position, Color32 stroke, Color32 outline,
                          Color32 centre, float gain);

}  // namespace scope

}  // namespace deckwork
