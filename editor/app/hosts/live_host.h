// The play-along's input pass in the App (live_host.cpp). UI thread only.
#pragma once

#include "app/app.h"

#include "live/play_along.h"

namespace app {

// The App's play-along settings (the toolbar's Instr and Oct, the voice headers' state) as the
// play-along's setup.
live::PlayAlongSetup play_along_setup(App& a);
// Once a frame, after the key capture and before the views: the computer's note keys.
void live_input_frame(App& a);
// The held keys follow a change of the note keys (a Keys page section switched).
void follow_held_keys(App& a);
// A host's request that the live keys hold `voices` until the frame clock reaches `until` (a
// later request of the same holder replaces its earlier one). The engine takes them at once, so
// a note struck in the same frame sounds on them; the live keys hand them back when it ends.
// With the frame's own pass above, the only way to the engine's keys voices.
void hold_keys_voices(App& a, KeysHolder holder, uint8_t voices, double until);

}  // namespace app
