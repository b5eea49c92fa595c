// The open clip's place among the placed clips, re-found after edits, and its window.
//
// Thread contract: UI thread, inside the store's song read; pure.
#pragma once

#include <optional>
#include <string>

#include "mapping/clip_notes.h"
#include "mapping/lead.h"
#include "sidcore/song/song.h"
#include "views/clip/clip_editor.h"
#include "views/clip/note_edits.h"

namespace clip {

ClipLayout read_layout(const Song& song);

// The clip `open` is after the edits that turned the cached layout into `now`: the same index
// when its start and pattern stay, else an equal placement on its voice, else the best new
// placement with its pattern or on its voice at its start; none when it is gone.
std::optional<ClipRef> refind_clip(const std::optional<ClipLayoutCache>& cache, ClipRef open, const ClipLayout& now);

// The index of the voice's clip that plays at the tick (the one placed later where clips
// overlap); none between clips.
std::optional<std::size_t> clip_at_tick(const Song& song, std::size_t voice, double tick);

// The open clip as the frame draws it.
struct OpenWindow {
  app::ClipWindow clip;
  uint8_t voice = 0;
  std::size_t index = 0;
  uint32_t start = 0;  // first tick
  int8_t transpose = 0;
  std::string name;
};
std::optional<OpenWindow> read_window(const Song& song, ClipRef ref);

}  // namespace clip
