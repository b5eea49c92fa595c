// The Preferences window and the Shortcuts popup (prefs_host.cpp). UI thread only.
#pragma once

#include "app/app.h"

#include "deckwork/theme.h"
#include "views/pages/settings_page.h"

namespace app {

// The Preferences window while a section is open (prefs_page 0 to 3); its close button closes it.
void draw_preferences(App& a, const deckwork::Theme& t);
// The manual's page beside a settings page, its section of the row under the pointer marked.
void settings_help_column(App& a, const pages::HelpColumn& c, const deckwork::Theme& t);
// At the frame's start, a window in front of the song has the keyboard: the frame's key presses,
// typed text and copy, cut and paste (with what the windows of their own forwarded) are kept
// aside for the Export window while it is open, else for Preferences, so that no key reaches the
// song behind them. Not while the file window is open (it takes them first, itself), nor for
// Preferences while the Keys page listens (its row takes the key from the frame's input first).
void windows_take_keys(App& a);
// The frame's key presses, typed text and copy, cut and paste, with what the windows of their own
// forwarded: taken out of the frame's input and the forwarded, which keep none.
KeptInput take_frame_keys(App& a);
// In the window's own frame: the keys kept aside for it join the frame's input; whether there
// were any (none in the frame that opens it, nor while a window over it has them).
bool hand_kept_keys(std::optional<KeptInput> kept);
// The frame's key presses, typed text and copy, cut and paste go: no one after the window that
// had them sees them.
void drop_frame_keys();
// Escape closes the Preferences window (the section stays the one it opens on next time); whether
// it took the key. Not while a text field is edited or the Keys page listens for a key.
bool prefs_escape_closes(App& a);
// The Shortcuts popup while it is open; a press outside it or Escape closes it.
void draw_shortcuts_popup(App& a, const deckwork::Theme& t);
// Applies what the popup handed back: a page stored, emptied or renamed.
void apply_shortcuts_result(App& a, const pages::ShortcutsPageResult& r);

// The window's zoom, at the start of every frame: the saved zoom goes onto the toolkit (from the
// first frame on, and whenever the saved one changes); a zoom changed on the toolkit's side
// becomes the saved one and editor.txt is written at once.
void window_zoom_step(App& a);
// When the text size changed since the last frame: the timeline's ruler and its rows grow or
// shrink with it (the asked row height and the one the fit-rows toggle keeps), and the tracks
// are built again, so the voice headers keep room for their buttons.
void ui_scale_step(App& a);

}  // namespace app
