// The shell's small popups and warnings: the warning before recording when the song is nearly
// out of room for bends, the menu rows every popup body draws, the bodies other views open
// (an action menu, "Paste here", "Copy to Vib", "Copy link", a control's settings menu) and the
// placing of a popup area on screen.
//
//   Record pressed:        record_pressed(app)    (arms, disarms or sets app.bend_room)
//   dialog host:           draw_bend_room(app, theme) while app.bend_room is set
//   a song opened/created: forget_song_popups(app)
//   an opener, each frame while open:  begin_popup_area(id, at, theme); bool done = body(...);
//                                      if (end_popup_area(size, done, first_frame)) it closes
//
// Thread contract: UI thread.
#pragma once

#include "app/app.h"

#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {

// ---- The bend-room warning
// The first sentence for a room figure: 0, 1 and more lines.
std::string bend_room_sentence(uint32_t room);
// Whether a Record press (not armed) asks first: a room figure below 32 and the flag off.
bool record_asks_first(std::optional<uint32_t> room, bool never_ask);
// The Record press: disarms when armed; else arms at once unless the song is nearly out of room
// for bends (a figure below 32, the song's don't-show-again flag off), which asks first.
void record_pressed(App& app);
// Record off, in the App and in the engine.
void record_off(App& app);
// The warning's answer: Record arms; every answer closes it, keeps a ticked "Don't show this
// again" for the song and turns the checkbox off.
void answer_bend_room(App& app, bool record);
// A song was opened or created: the don't-show-again flag and a pending warning go.
void forget_song_popups(App& app);
// The body: heading, text, checkbox and the Record / Cancel row, from the current cursor.
// Returns the size it took; `answer` true Record, false Cancel.
ImVec2 bend_room_warning(const std::string& first_sentence, bool& checkbox, const deckwork::Theme& theme,
                         std::optional<bool>& answer);
// The host's modal window `rec_room` for the pending warning.
void draw_bend_room(App& app, const deckwork::Theme& theme);

// ---- Menu rows
struct MenuRow {
  std::string label, shortcut, hover;
  bool enabled = true;
  bool separator = false;  // a line, not an entry
};
// Draws the rows from the current cursor, `width` wide at least; gives the index of the row
// clicked (a right-click counts as a click). `size` gets the area the rows took.
std::optional<size_t> menu_rows(const char* id, const std::vector<MenuRow>& rows, const deckwork::Theme& theme,
                                ImVec2& size);

// ---- Popup bodies (each draws its rows; its opener acts on the result)
struct ActionMenuEntry {
  int64_t code = -1;  // -1 ends the list
  std::string label;
  bool enabled = true;
  std::string shortcut, hover;
};
using ActionMenu = std::array<ActionMenuEntry, 11>;
// The rows of an action menu: the entries up to the first code -1, with separators before the
// 4th, 9th and 11th.
std::vector<MenuRow> action_menu_rows(const ActionMenu& menu);
// The code of the entry clicked, -1 without a click.
int64_t action_menu_body(const ActionMenu& menu, const deckwork::Theme& theme, ImVec2& size);
// "Paste here" with the Paste action's shortcut text; disabled with nothing copied.
bool paste_here_popup(bool something_copied, const deckwork::Theme& theme, ImVec2& size);
// "Copy to Vib", with its hover text.
bool copy_to_vib_popup(const deckwork::Theme& theme, ImVec2& size);
// "Copy link": a click puts `address` on the clipboard.
bool copy_link_menu(const std::string& address, const deckwork::Theme& theme, ImVec2& size);
// "Settings", a separator and the control's MIDI learning rows (none yet); true on "Settings".
bool control_menu_settings(const std::vector<MenuRow>& learn_rows, const deckwork::Theme& theme, ImVec2& size);

// ---- Placing a popup area
// P kept on screen: at most the screen's right less 320 and bottom less 220, then at least its
// left and top plus 4 (the lower bound wins).
ImVec2 place_popup(ImVec2 at, const ImRect& screen);
// A popup area at `at` (placed as above), drawn over everything; End with end_popup_area, which
// tells whether it closes: its body asked, Escape was pressed, or a click of this frame landed
// outside it (not in the frame it opened).
void begin_popup_area(const char* id, ImVec2 at, const deckwork::Theme& theme);
bool end_popup_area(ImVec2 size, bool body_closes, bool opened_this_frame);

}  // namespace app
