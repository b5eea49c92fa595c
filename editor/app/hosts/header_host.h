// The voice headers in the App: their state (the timeline's, the one place it lives), the rules
// the keys and the header clicks share, the play-along set worked out each frame, and the
// header state as the song's ui object at a save and after a song was installed. UI thread.
#pragma once

#include "app/app.h"

#include "sidcore/files/json.h"

#include <optional>

namespace timeline { struct HeaderState; }

namespace app {

// The voice headers' state, the timeline's (made on first use).
timeline::HeaderState& headers(App& a);
// The engine's voice mute mask from the headers' M and S.
void send_voice_mutes(App& a);
// The header rules run from keys and buttons: R, L, the arm gesture, A.
void flip_record_arm(App& a, uint8_t voice);
void flip_legato(App& a, uint8_t voice);
void flip_arm(App& a, uint8_t voice);
void toggle_voice_arp(App& a, uint8_t voice);
// The group switches (legato, R, M, S) over the play-along voices: on for all unless all are on.
void voices_switch(App& a, uint8_t kind);
// What the headers asked for in this frame's events, carried out.
void take_header_request(App& a);
// Once a frame: the play-along set (the R voices, else the armed; plus the Tracker's cursor
// voice while the Tracker is in front).
void play_along_step(App& a);
// The header state as the song's ui object (none when it says nothing), put in the store before
// a save; and read back after a song was installed (resetting the per-song view state).
std::optional<Json> header_ui_object(App& a);
void store_header_state(App& a);
void read_header_state(App& a);

}  // namespace app
