// MIDI learn in the App (learn_host.cpp): the learnable controls' hook and their right-click
// menu (Learn MIDI, Forget MIDI), the learn a controller's message completes, and the amber
// callout that says what to do while a learn waits. The learn target is the App's one
// (`App::listen.midi_learn_target`, shared with the Keys page's Listen). UI thread only.
#pragma once

#include "app/app.h"

#include "live/midi_input.h"

#include "ui/midi_texts.h"

#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace app {

// What the learn keeps between frames: whether the waiting control was drawn (this frame and
// the last), where, the learn menu a right-click opened, and what the menu and the callout drew.
struct MidiLearnView {
  bool seen = false, seen_last = false;
  std::optional<ImRect> control;
  std::vector<keys::LearnEntry> menu;
  bool menu_opening = false;
  // This frame's menu buttons by text, "callout", and "control" (where the callout points).
  std::map<std::string, ImRect> drawn;
};

// The MIDI settings' bindings as the binding texts and the Keys page read them.
keys::MidiBindingsView midi_bindings_view(App& a);
// A learn waits for the action (replacing any other), or none waits.
void start_midi_learn(App& a, keys::Action target);
void cancel_midi_learn(App& a);
// A learnable control right after it is drawn: its rectangle is noted while the learn waits for
// one of its entries, and a right-click opens its learn menu.
void midi_learn_control(App& a, const ImRect& control, bool right_clicked, std::span<const keys::LearnEntry> entries);
// Opens the learn menu of a control that draws no menu of its own.
void open_learn_menu(App& a, std::span<const keys::LearnEntry> entries);
// The MIDI part of a right-click menu, drawn in the open popup; true when an entry was used
// (the menu closes).
bool learn_midi_menu_item(App& a, std::span<const keys::LearnEntry> entries);
// At the start of a frame, before the MIDI events: the seen flags moved on.
void midi_learn_frame_start(App& a);
// A message from the controller at `controller`: completes a waiting learn when it suits it
// (the binding stored on that controller, midi.txt written); whether it did.
bool take_learn_event(App& a, std::size_t controller, const live::MidiEvent& e);
// After the main window: the learn menu a control opened, then the callout.
void midi_learn_frame_end(App& a, const deckwork::Theme& t);

// A controller's number badge (its place from 1) at `at` (left, vertically centred); its size.
ImVec2 controller_badge_size(std::size_t place);
ImRect controller_badge(ImDrawList* list, ImVec2 at, std::size_t place, const deckwork::Theme& t, int theme_index);

}  // namespace app
