// Clip text (sidclips): copied clips as plain text, the clipboard's form of a clip copy. A plain
// copy carries notes and commands only; a copy with what it uses also carries the instruments,
// programs and speed-table rows the clips name. Pure functions of their input.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/song/song.h"

namespace clipfile {

// The text of the given (voice, clip) pairs, voices and starts relative to the lowest copied.
std::string write_clips(const Song& song, const std::vector<std::pair<std::size_t, ClipInst>>& clips,
                        bool with_uses);

// None: not clip text at all. Otherwise the tested record (commands in numbering 4) or the
// sentence why the clips cannot be used.
std::optional<morvane::Result<Clips>> read_clips(std::string_view text);

// Brings the clips into the song: their instruments, programs, speed rows and patterns, all or
// nothing. Gives one placed clip per copied clip (relative voice, start from tick `at`) for the
// caller to place; refuses clips that would play past the longest song the player holds from
// there. With `linked`, a clip plays an existing pattern that holds the same notes.
morvane::Result<std::vector<std::pair<std::size_t, ClipInst>>> paste_clips(Song& song, const Clips& clips,
                                                                           bool linked, uint32_t at = 0);

}  // namespace clipfile
