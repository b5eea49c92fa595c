/*
 * Packs a kind and a parameter into a keys::Action and asks the key bindings about it.
 */
#include "app/hosts/keys_bridge.h"

#include "ui/keys.h"

#include "deckwork/kit.h"

namespace app {

bool action_fired(uint8_t kind, uint8_t param, bool repeats) {
  const keys::Action a{kind, param};
  // A held action counts in this frame even when no key was pressed in it.
  return keys::action_active(a) || keys::action_triggered(deckwork::kit().input, a, repeats);
}

std::optional<std::string> shortcut_text(uint8_t kind, uint8_t param) {
  return keys::shortcut_text(keys::Action{kind, param});
}

std::string key_or_no_key(uint8_t kind, uint8_t param) {
  return shortcut_text(kind, param).value_or("no key");
}

}  // namespace app
