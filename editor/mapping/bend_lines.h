// The bend line of every note of a pattern window (its pitch step by step, by the packer's own
// bend rules), the dots on those lines (bend points, glide arrivals, measured slide dots), the
// take's pitch wheel as played, and the timeline miniatures' form of the lines.
//
// Thread contract: UI thread, inside the store's song read; pure. The slides measurement is a
// finished result, only read.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mapping/clip_notes.h"
#include "mapping/lead.h"
#include "sidcore/render/analysis/slide_lines.h"
#include "sidcore/song/song.h"

namespace app {

// (x in steps from the window's first step, pitch in note numbers).
using BendLine = std::vector<std::pair<double, float>>;

inline constexpr uint64_t kDotGlide = uint64_t{1} << 40;
inline constexpr uint64_t kDotSlide = uint64_t{2} << 40;

struct BendDot {
  bool owner_present = false;
  uint64_t owner_step = 0;
  std::string label;
  uint64_t id = 0;  // kind << 40 | window step
  int64_t step = 0;
  float pitch = 0;
  bool hollow = false;
  bool orphan = false;
  bool operator==(const BendDot&) const = default;
};

struct BendLines {
  std::vector<BendLine> lines;
  std::vector<BendDot> dots;
  std::vector<BendLine> wheel_lines;
  bool operator==(const BendLines&) const = default;
};

// A converted slide's dot, as `slides::clip_slides` gives it.
struct SlideDot {
  uint32_t step = 0;
  uint8_t pattern = 0;
  int8_t semitones = 0;
  uint8_t fine = 0;  // 256ths of a semitone
  bool operator==(const SlideDot&) const = default;
};
std::vector<SlideDot> slide_dots_of(const std::vector<slides::DotMark>& marks);

// The slides measurement with the voice and the tick the window's first step plays at.
struct SlidesAt {
  const slides::SlideLines* lines = nullptr;
  std::size_t voice = 0;
  uint32_t tick = 0;
};

struct DraggedDot {
  uint64_t id = 0;
  int64_t step = 0;
};

struct BendInputs {
  std::vector<ClipNote> notes;           // the window's clip notes
  std::map<uint64_t, double> glide_lengths;  // window step -> glide length in steps
  std::optional<DraggedDot> dragged;
  float fallback_pitch = 0;
  std::optional<LeadSteps> lead_in;
  std::optional<LeadSteps> lead_out;
  std::optional<SlidesAt> slides;
  std::vector<SlideDot> slide_dots;
};

// The glide map of a window's notes: step -> glide arrival, for the notes that have one.
std::map<uint64_t, double> glide_map(const std::vector<ClipNote>& notes);

BendLines bend_lines(const Song& song, uint8_t pattern, uint64_t first, uint64_t count, const BendInputs& in);

// The measured slide that a clip step started: its key is the step's flags & 0xb0, its fourth
// byte and its cell's kind, p1 and p2.
const slides::SlideLine* slide_for_step(const slides::SlideLines& m, std::size_t voice, uint32_t tick,
                                        const std::array<uint8_t, 5>& key);
const slides::SlideLine* slide_for_lane_event(const slides::SlideLines& m, std::size_t voice, uint32_t tick,
                                              uint8_t kind, uint8_t p1, uint8_t p2);

// The lines in a clip miniature's coordinates: lines that bend, folded into 24-semitone bands
// around the voice's base pitch.
std::vector<std::vector<std::pair<float, float>>> timeline_bend_lines(const std::vector<BendLine>& lines,
                                                                      const std::vector<ClipNote>& notes,
                                                                      std::optional<uint8_t> lead_in_pitch,
                                                                      uint32_t base_pitch);

// A line bends: some point's pitch differs from its first point's.
bool line_bends(const BendLine& line);

}  // namespace app
