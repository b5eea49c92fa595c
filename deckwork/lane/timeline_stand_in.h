// Stand-ins for the timeline's drawing services inside the clip lane's callbacks, until the
// timeline view brings its own: notes and bend lines painted into a clip, and a clip content
// callback built from per-clip maps (notes, content offsets, bends, transpose badges, flashes).
#pragma once

#include "deckwork/lane/clip_lane.h"

#include <unordered_map>

namespace deckwork::timeline {

struct ClipNote {
  float start = 0, row = 0, length = 0;  // ticks from the clip's content start; row 0..28 from the top
};
struct BendPoint {
  float tick = 0, row = 0;
};
using BendLine = std::vector<BendPoint>;

// Nothing when the length is 0 or less or there are no notes.
void paint_clip_notes(const Painter& p, const ImRect& rect, const std::vector<ClipNote>& notes,
                      float length, float offset, Color32 colour);
// Returns the mapped points of every line.
std::vector<std::vector<ImVec2>> paint_clip_bends(const Painter& p, const ImRect& rect,
                                                  const std::vector<BendLine>& lines, float length,
                                                  float offset);

struct Flash {
  bool on = false;
  uint8_t bit = 0;
  float strength = 0;
};

// The data the timeline refills each frame for its clip content callback.
struct ClipContentData {
  std::unordered_map<uint64_t, std::vector<ClipNote>> notes_a, notes_b;
  std::unordered_map<uint64_t, double> content_start;
  std::unordered_map<uint64_t, std::vector<BendLine>> bends;
  std::unordered_map<uint64_t, int8_t> transpose;
  Flash flash;
  std::unordered_map<uint64_t, uint64_t> flash_bits;
  bool hex_data = false;
};

// "+05" / "-0C" in hex, "+3" / "+0" / "-12" in decimal.
std::string transpose_text(int8_t t, bool hex);

// The clip content callback over `data` (which must outlive it), in the theme's colours.
ClipContentFn clip_content(const ClipContentData& data, const Theme& theme);

}  // namespace deckwork::timeline
