// Preferences > MIDI: the pitch bend range, take logs, and for one controller at a time whether
// the editor listens to it, whether its keys play notes and the bindings learned on it. The page
// draws what it is handed and reports what the musician changed; the App applies it and writes
// midi.txt. UI thread.
#pragma once

#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pages {

struct SettingsRows;

struct MidiPageEnv {
  const deckwork::Theme& theme;
  uint8_t bend_range = 2;
  bool take_logs = false;
  std::optional<std::string> takes_folder;  // none without a config folder
  std::vector<std::string> entries;         // one picker line per controller
  std::size_t selected = 0;
  bool listen = true, notes = true;         // the selected controller's
  std::vector<std::string> bindings;        // the selected controller's rows, texts as shown
  // Draws a controller's number badge (its place from 1) with its left centre at the point; its
  // rectangle. None: a plain round badge.
  std::function<ImRect(ImDrawList*, ImVec2, std::size_t)> badge{};
};

// What the page keeps between frames.
struct MidiPageState {
  bool picker_open = false;
  bool picker_was_open = false;
  // The controls' rectangles as last drawn, by name ("bend", "take_logs", "show_take_logs",
  // "takes_folder" (the folder's lines), "look_again", "picker", "listen", "notes"; "page" the
  // page's own), for the help and the tests.
  std::map<std::string, ImRect> drawn;
};

struct MidiPageResult {
  std::optional<uint8_t> bend_range;
  std::optional<bool> take_logs;
  bool show_take_logs = false;
  bool look_again = false;   // "Look again", or the picker's list opened
  std::optional<std::size_t> select;
  std::optional<bool> listen, notes;
  std::optional<std::size_t> remove_binding;
};

// The page's texts.
inline constexpr const char* kMidiPageDescription =
    "This editor's, not the song's: kept with the MIDI bindings between runs, and nothing here reaches the song "
    "or the export.";
inline constexpr const char* kNoMidiInput = "No MIDI input found";
inline constexpr const char* kNoBindings =
    "None yet. Right-click a control, pick Learn MIDI, then move a knob or press a key on this controller.";

// `rows`, when given, gets each row's label and band for the help beside the page.
MidiPageResult draw_midi_page(MidiPageState& st, const MidiPageEnv& env, const ImRect& rect,
                              SettingsRows* rows = nullptr);

}  // namespace pages
