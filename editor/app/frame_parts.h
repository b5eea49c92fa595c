// The pieces of the main window's frame, each drawn by App::frame in its fixed order.
#pragma once

#include "app/app.h"

#include "deckwork/interact.h"
#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace timeline { struct TimelineInputs; }

namespace app {

const deckwork::Theme& theme_of(const App& app);

// The menu bar along the top with the File, Edit, View and Help menus; the open menu's popup.
void show_menu_bar(App& app, const ImRect& bar, WindowHost& host);
void draw_open_menu(App& app, WindowHost& host);
// Escape or a press elsewhere closes an open menu; true when Escape was taken.
bool menu_escape(App& app);

// The transport row: Rewind, To the clip's start, Stop, Play / Pause, To the clip's end,
// Record, then Loop, Chase notes and Metronome. Returns the row's right edge.
float draw_transport_row(App& app, ImVec2 at, const deckwork::Theme& theme);


// The tab strip, the sides and the splash of the middle panel; with `hold_clip_page` the clip
// editor's side shows only its background this frame.
void draw_middle_panel(App& app, const ImRect& area, WindowHost& host, const deckwork::Theme& theme,
                       bool hold_clip_page = false);
std::string tab_label(const App& app, uint8_t tab);

// A middle-panel tab's page in its side's rectangle (the hosted views; the rest stay empty).
void draw_tab_page(App& app, uint8_t tab, const ImRect& r, const deckwork::Theme& theme);
// The Export window while it is open (File > Export...), and its file window behind Choose...
void export_window_frame(App& app, const deckwork::Theme& theme);

// Step 39: the toolbar row from `at`, at most `width` wide.
void toolbar_frame(App& app, ImVec2 at, float width, const deckwork::Theme& theme);

// App::focus_region while the Clip list was clicked last: the list has the keys, not the timeline.
inline constexpr uint8_t kClipListFocus = 4;

// The copy, cut and paste the executor was asked for, put in this frame's input as the system's
// clipboard events; the views read them there.
void edit_requests_to_input(App& app);

// Step 42: the DAW timeline in its area (the clip lane, its headers and its edits).
void timeline_frame(App& app, const ImRect& area, const deckwork::Theme& theme);
// The timeline's state, made when first asked for, with the App's last command values.
void make_timeline(App& app);
// What the App hands the timeline this frame: the values it owns that the timeline reads.
timeline::TimelineInputs timeline_inputs(const App& app);
// The timeline's last refusal into the status line (after each piece of its work the App runs).
void take_timeline_refusal(App& app);

// The dialog host: the About window, the New song dialog, the bend-room warning, the
// unsaved-changes prompt, the drop hint.
void draw_menus_and_dialogs(App& app, WindowHost& host, const deckwork::Theme& theme);

// The sentence of a request's kind in the unsaved-changes prompt.
std::string request_sentence(SongRequest kind);

}  // namespace app
