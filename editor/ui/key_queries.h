// Questions the main window and the Keys page ask of the bindings beyond the lookups of keys.h:
// which of a list of actions were pressed this frame, an action's fixed key, which mouse
// gestures collide, the mouse lines of the keys text, the keys a gesture's list offers.
// UI thread (the store's own locks are taken per call).
#pragma once

#include "ui/keys.h"

#include "deckwork/input.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace keys {

// The fixed key and modifiers of the first row (table order) of the action whose fixed key is a
// real key; none otherwise.
std::optional<KeyChord> fixed_key_of(Action a);

// Two lists of gesture words collide when a word of each names the same object ("clip") and the
// verbs are the same or one of them is "press".
bool words_collide(std::span<const std::string_view> a, std::span<const std::string_view> b);
// The lowest other gesture of the same view, with the same modifiers, whose words collide with
// gesture i's; none when it collides with none.
std::optional<std::size_t> mouse_conflict_of(const MouseKeys& mods, std::size_t i);
// For each gesture from `first` up to (not including) `last`: the gesture it collides with.
std::vector<std::optional<std::size_t>> mouse_conflicts(const MouseKeys& mods,
                                                        std::size_t first = 0,
                                                        std::size_t last = kMouseGestures);
// The keys text's mouse lines ("mouse tl_copy Ctrl+Alt\n" for each gesture not as shipped).
std::string mouse_lines(const MouseKeys& mods);
// What a gesture's list offers, in order: Shift, Ctrl, Alt, Ctrl+Shift, Alt+Shift, Ctrl+Alt.
std::span<const deckwork::MouseMods> mouse_key_choices();
// The entries of a gesture's list: each choice's keys text, the shipped one "{} (as it ships)".
std::vector<std::string> mouse_keys_menu(std::size_t gesture);

}  // namespace keys

namespace app {

// The actions of the list, in order, then the markers first..last-1 (marker_1 is index 0), that
// were pressed this frame: held, or one of their keys pressed (repeats not counted).
std::vector<keys::Action> pressed_actions(const deckwork::FrameInput& input,
                                          std::span<const keys::Action> actions,
                                          uint8_t first_marker = 0, uint8_t last_marker = 9);
// The voices 0 to 2 whose arm_v1..arm_v3 were pressed this frame, in voice order.
std::vector<uint8_t> pressed_arm_voices(const deckwork::FrameInput& input);
// The main window's per-frame list (stop ... marker_next), in the order it runs them.
std::span<const keys::Action> main_window_actions();

}  // namespace app
