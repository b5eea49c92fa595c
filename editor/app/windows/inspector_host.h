// The App's side of the Inspector: the picks it hands over each frame, the edit it applies, and
// the one undo step a quiet change leaves once the pointer is let go. UI thread only.
#pragma once

namespace deckwork { struct Theme; }

namespace app {

struct App;

// The Inspector's content at the layout cursor of the window or panel that holds it; whether a
// pointer button was held in that window.
bool inspector_body(App& a, const deckwork::Theme& t);
// The Inspector as a floating panel titled "Inspector" of the main window, kept inside it;
// closing it clears `inspector_open`. Whether a pointer button was held in it.
bool inspector_panel(App& a, const deckwork::Theme& t);
// After the Inspector was drawn (also on the frame it closes): with no pointer button held,
// records the waiting label as one undo step, then applies a waiting gate lead.
void inspector_release_step(App& a, bool button_held);

}  // namespace app
