// The view keys and pages of editor.txt onto the App at start, and the App's view state as the
// shared settings writer takes it at exit. UI thread only.
#pragma once

#include "ui/editor_prefs.h"

#include <string>
#include <utility>
#include <vector>

namespace app {

struct App;

using SettingPairs = std::vector<std::pair<std::string, std::string>>;

SettingPairs pairs_of(const std::vector<EditorLine>& lines);

// The second pass: the view keys onto the App.
void apply_view_settings(App& app, const SettingPairs& pending);
// The stored pages and the start view from the "pages", "page" and "pagename" lines.
void apply_page_settings(App& app, const SettingPairs& pending);

// The fresh view lines, after the lines of `kept` whose keys no part of this program reads (a
// later version's settings, say), in their order: those are kept, never dropped.
std::string with_unknown_lines(const std::string& kept, const std::string& fresh);

// The App's view state (its window size given) as the settings writer's record.
EditorViewPrefs view_prefs_of(const App& app, std::optional<std::pair<float, float>> window);

// The window-state lines of this frame: the lines no part of this program reads, as last
// written, then the App's view lines with the main window's inner size in pixels.
std::string window_state_text(const App& app);
// Once a frame: writes editor.txt once the window state has stood still, changed, for a second,
// and asks for the frame that does it.
void window_state_step(App& app);
// At exit: the newest window state is written at once.
void window_state_exit(App& app);

}  // namespace app
