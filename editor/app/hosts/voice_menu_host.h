// A voice's play-along menu in the App (voice_menu_host.cpp): opened by a right-click on the
// voice's track header, it edits the voice's instrument, octave and Arp (the header state, kept
// with the song) and where its keys come from (the MIDI settings, midi.txt), then re-voices the
// held keys. UI thread only.
#pragma once

#include "app/app.h"

#include "deckwork/theme.h"

#include <cstdint>

namespace app {

// The menu the timeline's headers asked for this frame opens (before the App takes the rest of
// their request): a voice's play-along menu, or the learn menu of its R, L or A.
void take_voice_menu_request(App& a);
// Opens the voice's menu (the header's right-click).
void open_voice_menu(App& a, uint8_t voice);
// The open menu, once a frame after the timeline.
void voice_menu_frame(App& a, const deckwork::Theme& t);

}  // namespace app
