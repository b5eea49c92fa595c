// The band along the foot of the main window: the piano-keys bar while the instrument editor is
// open, else the output box under its drag handle, or the maximised voice scope; and the
// detached spectrum window.
#pragma once

#include "app/app.h"

#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace app {

// Whether the instrument editor is open on either side.
bool instrument_editor_open(const App& app);
// The height the band takes this frame (0: none).
float foot_band_height(const App& app);
// Draws the band in `band` (inside the main window).
void draw_foot_band(App& app, const ImRect& band, const deckwork::Theme& theme);
// The spectrum in the current window (its own, or the panel in its place); true when clicked.
bool draw_spectrum_body(App& app, const deckwork::Theme& theme);

}  // namespace app
