// Learn chord on the App: the keys held while it is on write the open lane (pitch or
// arpeggio) a step a key, the first note sounding on one voice so the chord is heard as the
// lane plays it; the play-along plays nothing else meanwhile. Each finished chord is one undo
// step "Learn chord".
#pragma once

namespace live { struct PlayAlongSetup; }

namespace app {

struct App;

// Whether learning is on (the play-along then sounds no held key itself).
bool chord_learning(const App& a);
// Ends learning if it is on: the chord in progress finished, the held keys let go.
void stop_chord_learning(App& a);
// After the instrument page's frame: a click on a Learn chord button stops learning, and starts
// it on that lane unless it was learning there.
void chord_learn_clicks(App& a);
// Once a frame after the play-along's input: stops learning whose button was not drawn in the
// last frame; else follows the held keys into the lane.
void chord_learn_frame(App& a);

}  // namespace app
