// Whether a song would build: the preview's own build of a song that is not the current one (a
// take applied to a copy, say), run without publishing anything.
// Thread contract: UI thread (it reads the engine values the republish reads); it holds no
// store lock while it builds.
#pragma once

#include <optional>
#include <string>

#include "sidcore/song/song.h"

namespace lib {

// UI thread: packs the song and builds its player image as the preview would (the playback copy,
// the file stem, the keep list and the live-input options the republish gives the song now, each
// given up in turn while the player refuses, then the data-image pass when the song holds
// material for it); the packer's refusal, or none when it builds. Nothing is published and no
// slot changes.
std::optional<std::string> build_error_for(Song song);

}  // namespace lib
