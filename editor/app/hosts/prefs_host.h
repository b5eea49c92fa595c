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
// Escape closes the Preferences window (the section stays the one it opens on next time); whether
// it took the key. Not while a text field is edited or the Keys page listens for a key.
bool prefs_escape_closes(App& a);
// The Shortcuts popup while it is open; a press outside it or Escape closes it.
void draw_shortcuts_popup(App& a, const deckwork::Theme& t);
// Applies what the popup handed back: a page stored, emptied or renamed.
void apply_shortcuts_result(App& a, const pages::ShortcutsPageResult& r);

}  // namespace app
