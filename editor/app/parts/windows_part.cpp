/*
 * Runs the hosts' window drawing in two passes over the same App, the help window and lens in the
 * later one.
 */
#include "app/parts/windows_part.h"

#include "app/app.h"
#include "app/frame_parts.h"
#include "app/hosts/help_host.h"
#include "app/windows/detached.h"
#include "app/windows/help_lens.h"
#include "app/hosts/prefs_host.h"

#include "views/help/help_window.h"

namespace app {

// Defined here because the header only forward-declares HelpState, and its unique_ptr needs the
// complete type to destroy it.
WindowsPart::WindowsPart() = default;
WindowsPart::~WindowsPart() = default;

void windows_frame(App& a, WindowHost& host, const deckwork::Theme& t) {
  draw_preferences(a, t);
  draw_shortcuts_popup(a, t);
  draw_open_menu(a, host);
  draw_menus_and_dialogs(a, host, t);
}

void windows_frame_end(App& a, WindowHost& host, const deckwork::Theme& t, bool help_pressed) {
  help_frame(a, host, help_pressed);
  help_lens_frame(a, t);
}

}  // namespace app
