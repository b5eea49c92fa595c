// The shell's reach into the key bindings: whether an action fired this frame (held actions
// first, then this frame's key presses) and the text of an action's first key; the kinds are
// keys::kind's. UI thread only.
#pragma once

#include "ui/actions.h"

#include <cstdint>
#include <optional>
#include <string>

namespace app {

// The action fired this frame: it stands on the held-actions list, or one of its keys is among
// this frame's presses (an auto-repeat counts only with `repeats`).
bool action_fired(uint8_t kind, uint8_t param = 0, bool repeats = true);
// The display text of the action's first key ("Space", "Ctrl+S"), or none without a key.
std::optional<std::string> shortcut_text(uint8_t kind, uint8_t param = 0);
// As shortcut_text, "no key" without one.
std::string key_or_no_key(uint8_t kind, uint8_t param = 0);

}  // namespace app
