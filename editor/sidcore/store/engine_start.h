// The engine's start and end as the program's window start-up calls them.
// Thread contract: UI thread only.
#pragma once

#include "sidcore/engine/device.h"
#include "sidcore/song/song.h"

namespace lib {

// Stores the silent switch: with it on, the audio supervisor opens no output device and drives
// the engine on its own clock. Called once, before engine_start.
void set_silent(bool on);

// Makes `song` the current song with the one history step "Open", asks the callback to start
// from its image, and starts the supervisor (on `hosts`), scope and replay threads.
void engine_start(Song song, engine::AudioHosts hosts);

// Stops playback and any file preview (waiting for its thread to return), and gives the
// callbacks 150 ms to fall silent before the process ends.
void stop_audio_for_exit();

}  // namespace lib
