// The App's side of the clip editor: the page drawn in the middle panel's Clip editor tab with
// what it reads from the App, and what it asks back carried out (the ear's notes on the live
// layer, the switches in the settings, the clip it follows).
//
// Thread contract: UI thread.
#pragma once

#include "app/app.h"
#include "mapping/clip_ref.h"

namespace app {

// The clip editor's page in a side of the middle panel.
void clip_editor_tab(App& a, const ImRect& r, const deckwork::Theme& t);
// Opens a clip in the clip editor and shows its page (the timeline's double-click and key).
void open_clip(App& a, ClipRef clip);
// A song opened or made new: the glide length Shift+G takes and the ear's note are the old
// song's (the live layer has released its voices already).
void forget_clip_song_state(App& a);
// When the ear's short note (a key move's) is to end: the frame that lets it go.
std::optional<double> clip_ear_wake(const App& a);
// Escape closes the command entry list while it is open (and only the list); whether it did.
bool clip_escape_closes(App& a);
// The ear's note let go (a song opened, the editor closed).
void silence_clip_ear(App& a);
// A clip is open and its page shows on a side of the middle panel.
bool clip_editor_in_front(const App& a);
// One of the clip editor's actions (note keys, view switches, voice keys) handed to the clip
// editor in front, which acts on it as it draws this frame; nothing without it.
void clip_editor_action(App& a, uint8_t kind);

}  // namespace app
