// What the clip editor draws around the edited clip: the dimmed clips of its own voice (notes,
// bend lines, spans and command-lane marks, with the automation lanes' events between clips),
// and the shadow notes of the other two voices, all in the edited clip's coordinates.
//
// Thread contract: UI thread, inside the store's song read; pure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mapping/bend_lines.h"
#include "mapping/lane_marks.h"
#include "mapping/small_maps.h"
#include "mapping/song_view.h"

namespace app {

struct ClipSpan {
  ClipRef clip = 0;
  double start = 0;  // ticks from the edited clip's start
  double end = 0;
  std::string label;
  bool operator==(const ClipSpan&) const = default;
};

struct SpanNotes {
  std::vector<ClipNote> notes;  // each carries its clip's ClipRef in `step`
  std::vector<BendLine> bend_lines;
  std::vector<ClipSpan> spans;
  std::vector<LaneMark> marks;  // steps relative to the edited clip (wrapping below it)
};

SpanNotes voice_notes_in_span(const Song& song, std::size_t voice, std::size_t clip,
                              const std::vector<VisibleSpan>& spans, double span_start, double span_end,
                              const slides::SlideLines* slides, const std::vector<CommandRow>& rows,
                              const VoiceColours& colours, bool drum_view);

std::vector<ClipNote> shadow_notes(const Song& song, std::size_t voice, std::size_t clip, double span_start,
                                   double span_end, const VoiceColours& colours, bool drum_view);

}  // namespace app
