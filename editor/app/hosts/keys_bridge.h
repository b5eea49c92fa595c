// The shell's reach into the key bindings: action kinds by name, whether an action fired this
// frame (held actions first, then this frame's key presses), the text of an action's first key,
// and the held-actions list the executor queues kinds on. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app {

// Action kinds of the action table that the shell names.
namespace act {
inline constexpr uint8_t oct_up = 9, oct_down = 10, instr_up = 11, instr_down = 12;
inline constexpr uint8_t legato = 13, arp = 14, rec_arm = 16;
inline constexpr uint8_t to_start = 17, play = 18, stop = 19, record = 20, metronome = 21;
inline constexpr uint8_t loop = 22, chase = 23, rec_start = 24, rec_end = 25;
inline constexpr uint8_t set_start = 26, set_loop = 27, set_end = 28, play_top = 29;
inline constexpr uint8_t play_clip = 30, clip_back = 31, clip_next = 32, loop_start = 33;
inline constexpr uint8_t loop_end = 34, marker_prev = 35, marker_next = 36, marker = 37;
inline constexpr uint8_t arm = 38, voices_legato = 39, voices_rec_arm = 40, voices_mute = 41;
inline constexpr uint8_t voices_solo = 42, anchor = 43, undo = 44, redo = 45, flip = 46;
inline constexpr uint8_t history = 47, preferences = 48, copy = 49, cut = 50, paste = 51;
inline constexpr uint8_t copy_with = 52, del = 53, select_all = 54, duplicate = 55;
inline constexpr uint8_t duplicate_linked = 56, new_song = 57, new_instance = 58, open = 59;
inline constexpr uint8_t save = 60, save_as = 61, help = 62, lens = 63, full_screen = 64;
inline constexpr uint8_t fill = 65, transport_window = 66, inspector = 67, close = 68;
inline constexpr uint8_t flash = 71, page = 72, pages = 73, page_back = 74, page_fwd = 75;
inline constexpr uint8_t open_at = 84, open_selected = 85;
inline constexpr uint8_t note = 134;
}  // namespace act

// The action fired this frame: it stands on the held-actions list, or one of its keys is among
// this frame's presses (an auto-repeat counts only with `repeats`).
bool action_fired(uint8_t kind, uint8_t param = 0, bool repeats = true);
// The display text of the action's first key ("Space", "Ctrl+S"), or none without a key.
std::optional<std::string> shortcut_text(uint8_t kind, uint8_t param = 0);
// As shortcut_text, "no key" without one.
std::string key_or_no_key(uint8_t kind, uint8_t param = 0);

// The held-actions list: emptied at the start of every frame, appended to by the executor.
void push_held(uint8_t kind, uint8_t param);
void clear_held();
bool held(uint8_t kind, uint8_t param = 0);

}  // namespace app
