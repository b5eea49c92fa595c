// The roll's key commands: the built-in key mapping and the app's one-frame override.
#include "deckwork/piano_roll/piano_roll.h"

namespace piano_roll {

namespace {

// Either match is enough, so a key still counts by its physical position when the layout gives it
// another keycode.
bool is(const deckwork::KeyPress& p, SDL_Keycode k, SDL_Scancode sc) {
  return p.key == k || p.scancode == sc;
}

}  // namespace

KeyFlags default_keys(const deckwork::FrameInput& in) {
  KeyFlags f{};
  const deckwork::Mods m = in.mods;
  const bool none = !m.alt && !m.ctrl && !m.shift && !m.super && !m.command();
  const bool no_cmd = !m.ctrl && !m.super && !m.command();
  // Flags are ORed over the frame's presses, so one frame can raise several commands.
  for (const deckwork::KeyPress& p : in.presses) {
    const bool up = is(p, SDLK_UP, SDL_SCANCODE_UP), down = is(p, SDLK_DOWN, SDL_SCANCODE_DOWN);
    const bool left = is(p, SDLK_LEFT, SDL_SCANCODE_LEFT);
    const bool right = is(p, SDLK_RIGHT, SDL_SCANCODE_RIGHT);
    // Shift alone tells the vertical arrow commands apart; alt, ctrl and command do not block them
    // as they do the horizontal ones.
    f[0] |= up && !m.shift;
    f[1] |= down && !m.shift;
    f[2] |= up && m.shift;
    f[3] |= down && m.shift;
    f[4] |= left && m.alt && m.shift && no_cmd;
    f[5] |= right && m.alt && m.shift && no_cmd;
    f[6] |= left && none;
    f[7] |= right && none;
    f[8] |= left && m.shift && !m.alt && no_cmd;
    f[9] |= right && m.shift && !m.alt && no_cmd;
    f[10] |= is(p, SDLK_DELETE, SDL_SCANCODE_DELETE) || is(p, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
    // Letter keys are matched by keycode alone, so they follow the keyboard layout.
    f[11] |= m.shift && p.key == SDLK_t;
    f[12] |= m.shift && p.key == SDLK_g;
    f[13] |= m.shift && p.key == SDLK_q;
    f[14] |= m.command() && p.key == SDLK_a;
  }
  return f;
}

// An override replaces the built-in mapping outright, but slots 15 to 17 still come from the
// clipboard events.
InputFlags read_keys(const deckwork::FrameInput& in, const std::optional<KeyFlags>& override_keys) {
  InputFlags out{};
  const KeyFlags k = override_keys ? *override_keys : default_keys(in);
  std::copy(k.begin(), k.end(), out.begin());
  for (const deckwork::ClipboardEvent& c : in.clipboard) {
    if (c.kind == deckwork::ClipKind::Cut) out[15] = true;
    if (c.kind == deckwork::ClipKind::Copy) out[16] = true;
    if (c.kind == deckwork::ClipKind::Paste) out[17] = true;
  }
  return out;
}

}  // namespace piano_roll
