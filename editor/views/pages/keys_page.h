// The Keys page of the Preferences window: every action of the action table by its group, one
// row each with its Listen dot, label, key caps and MIDI column; the note-key section switches;
// the strip along the top with Load keys..., Save keys... and Restore default keys; the Mouse
// block of the 13 mouse gestures under the columns. Everything shown is read afresh each frame
// from the binding store, the listen state and the MIDI bindings handed in; every change is one
// history step (keys::record_keys_change) and rewrites keys.txt. UI thread.
#pragma once

#include "ui/key_capture.h"
#include "ui/keys.h"
#include "ui/midi_texts.h"
#include "ui/requests.h"
#include "ui/status.h"

#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pages {

// Where one action's row was laid out in the last frame (screen points).
struct KeysRowLayout {
  keys::Action action;
  ImRect row, dot, label, midi;
  std::vector<std::pair<keys::KeyChord, ImRect>> caps;  // each chord shown, last rightmost
  std::vector<std::pair<keys::KeyChord, ImRect>> xs;    // the x boxes drawn this frame
};

struct MouseRowLayout {
  std::size_t gesture = 0;
  ImRect row, list;
  bool red = false;
};

// What the page keeps between frames: only what the last frame laid out (for the App's hit
// tests and the tests' driver) and the row whose right-click menu is open.
struct KeysPageState {
  std::vector<KeysRowLayout> rows;
  std::array<ImRect, 3> switches{};  // the note-key sections' switches
  ImRect strip, load_button, save_button, restore_button;
  std::vector<MouseRowLayout> mouse_rows;
  bool mouse_side_by_side = false;
  std::size_t columns = 1;
  std::string strip_text;             // the strip's text as drawn
  // The link to the manual in the help window, drawn while the page is too narrow for the manual
  // beside it; empty otherwise.
  ImRect manual_link;
  std::string hover;                  // the hover text shown this frame, if any
  std::optional<keys::Action> menu_for;
  // The entries of an open row menu or mouse list as laid out (text, rectangle).
  std::vector<std::pair<std::string, ImRect>> menu_items;

  const KeysRowLayout* row_of(std::string_view action_id) const;
};

// What the page is handed each frame.
struct KeysPageEnv {
  keys::ListenState& listen;   // the App's listen state
  app::Status& status;         // K01 from the row menu
  app::Requests& requests;     // Load keys... and Save keys... set `file`
  const deckwork::Theme& theme;
  const keys::MidiBindingsView* midi = nullptr;  // none: every MIDI column reads "-"
  bool settings_help = false;  // the settings window's help switch
  // Adds the MIDI entries of an action to its open row menu (Learn MIDI, Forget MIDI); none
  // leaves them out.
  std::function<void(keys::Action)> midi_menu_items;
};

// What the App does after the page.
struct KeysPageResult {
  // The help column, when shown: the App draws the manual page "Keys" into it.
  std::optional<ImRect> help_column;
  // A note-key section was switched (0 to 2): the App drops the computer keys held on notes
  // that no longer play (keys::note_of_key finds none) and runs follow_held_keys.
  std::optional<uint8_t> section_switched;
};

// The whole page in `page` (the Preferences window's rectangle for the Keys section): the
// strip, its buttons, the help column and the scroll area "input_page" with the rows.
KeysPageResult draw_input_page(KeysPageState& state, const KeysPageEnv& env, const ImRect& page);
// The columns of groups and the Mouse block, at the layout cursor of the current window (the
// scroll area), `width` wide.
void draw_keys_page(KeysPageState& state, const KeysPageEnv& env, float width,
                    KeysPageResult& result);

// For each column, the groups it holds [first, end), for an area `width` wide.
std::vector<std::pair<std::size_t, std::size_t>> split_columns(float width);
// The listen strip's text for a state ("A row's dot listens: ..." or "Listening for ...").
std::string strip_text(const keys::ListenState& listen);

// One chord's caps drawn right to left from `right`, centred on `cy`; the rectangle they cover.
ImRect draw_chord_caps(const deckwork::Painter& p, const deckwork::Theme& theme, uint8_t key,
                       uint8_t mods, float right, float cy, deckwork::Color32 text, bool dimmed);
float chord_caps_width(uint8_t key, uint8_t mods);

}  // namespace pages
