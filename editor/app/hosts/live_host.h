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

}  // namespace app
