// Tempo words of the song settings and the default test of the audio export settings.
#pragma once

#include <cstdint>

#include "sidcore/files/records.h"

namespace song {

// Player calls a frame: 1 under per-lane rates (multispeed_mode 1), else multispeed, at least 1.
uint8_t song_calls_per_frame(const Params& p);
// swing | speed << 16 | calls a frame << 24.
uint32_t tempo_word(const Params& p);
// Every field of the audio export settings holds its default (the project writer then leaves
// the key out).
bool audio_export_is_default(const AudioExport& a);

}  // namespace song
