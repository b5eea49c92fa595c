/*
 * Turns a frame of keyboard input into changes of the shared held keys, then lets the voices
 * follow them. LiveInput remembers which computer keys are down, while sh.state.held can also hold
 * keys from elsewhere, so additions and removals go through two small helpers. Each helper takes
 * and frees sh.lock by itself, and follow_held_keys and publish_play_along are called with it
 * free. The final block locks again to collect what was started.
 */
#include "live/input_frame.h"

#include "live/note_keys.h"

#include "ui/env_flags.h"
#include "ui/keys.h"

#include "sidcore/store/lib_engine.h"

#include <algorithm>

namespace live {

namespace {

// Hands the engine the notes a MIDI thread could not start (their instrument was missing).
void start_pending(Shared& sh) {
  std::lock_guard<std::mutex> g(sh.lock);
  for (uint8_t v = 0; v < 3; ++v) {
    // The exchange empties the slot while the lock is held, so a waiting note is started once.
    std::optional<PendingNote> p = std::exchange(sh.state.pending[v], std::nullopt);
    if (!p) continue;
    if (p->tie) lib::live_note_legato(v, p->note, p->instrument);
    else lib::live_note_strike(v, p->note, p->instrument);
    if (app::debug()) record_latency(sh.state, p->at);
  }
}

// A key already held is refused, so a repeated press changes no voice; the event time is updated
// even then.
bool add_held(Shared& sh, HeldKey k, Moment now) {
  std::lock_guard<std::mutex> g(sh.lock);
  LiveState& s = sh.state;
  s.last_key_event = now;
  if (std::any_of(s.held.begin(), s.held.end(), [&](HeldKey h) { return h.same(k); })) return false;
  s.held.push_back(k);
  return true;
}

bool remove_held(Shared& sh, HeldKey k, Moment now) {
  std::lock_guard<std::mutex> g(sh.lock);
  LiveState& s = sh.state;
  s.last_key_event = now;
  const auto before = s.held.size();
  std::erase_if(s.held, [&](HeldKey h) { return h.same(k); });
  return s.held.size() != before;
}

}  // namespace

InputFrame handle_input_frame(LiveInput& in, Shared& sh, const PlayAlongSetup& setup,
                              const deckwork::FrameInput& input, const bool (&keys_down)[512],
                              bool play_keys, Moment now) {
  InputFrame out;
  start_pending(sh);

  // Releases first: a key whose slot is up leaves the held keys.
  for (std::size_t i = 0; i < in.computer.size();) {
    const int slot = in.computer[i].slot;
    if (slot >= 0 && slot < 512 && keys_down[slot]) {
      ++i;
      continue;
    }
    // i does not advance here: the erase moves the next entry into this place.
    out.keys_changed |= remove_held(sh, in.computer[i].key, now);
    in.computer.erase(in.computer.begin() + std::ptrdiff_t(i));
  }

  if (play_keys)
    for (const deckwork::KeyPress& p : input.presses) {
      if (p.repeat || p.mods.ctrl || p.mods.shift || p.mods.alt) continue;
      const keys::KeyEvent e = keys::key_event(p);
      const std::optional<uint8_t> physical =
          e.physical == keys::key::kNone ? std::nullopt : std::optional<uint8_t>(e.physical);
      const std::optional<keys::KeyChord> chord = keys::note_key_of(e.key, physical);
      if (!chord) continue;
      const int slot = deckwork::key_index(p.key, p.scancode);
      if (slot < 0 || slot >= 512 || !keys_down[slot]) continue;  // already up again
      const HeldKey k = HeldKey::computer(chord->key, chord->mods);
      if (add_held(sh, k, now)) {
        in.computer.push_back({k, slot});
        out.keys_changed = true;
      }
    }

  if (out.keys_changed) follow_held_keys(sh, setup, now);
  else publish_play_along(sh, setup);
  prepare_key_instruments(sh, setup, in.key_instruments);

  std::lock_guard<std::mutex> g(sh.lock);
  // Reading clears the flag, so a start is reported in one frame; of several starts since the last
  // frame just the latest note remains.
  if (std::exchange(sh.state.note_started, 0)) out.last_note = sh.state.started_note;
  in.phrase_count = sh.state.phrase_count;
  return out;
}

void release_computer_keys(LiveInput& in, Shared& sh, const PlayAlongSetup& setup) {
  bool changed = false;
  for (const LiveInput::Down& d : in.computer) changed |= remove_held(sh, d.key, Clock::now());
  // With the list emptied, the next frame's release pass does not remove these keys a second time.
  in.computer.clear();
  if (changed) follow_held_keys(sh, setup);
}

}  // namespace live
