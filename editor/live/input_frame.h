// The per-frame input pass of the play-along: the notes a MIDI thread left waiting are handed to
// the engine, the computer keyboard's note keys that went down this frame join the held keys,
// those released leave them, and the voices follow; then the setup is published again and the
// keys' instruments prepared. The App calls it once a frame, before the views are drawn.
//
// Threads: UI thread only.
#pragma once

#include "live/live_state.h"
#include "live/play_along.h"

#include "deckwork/input.h"

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace live {

// What the input pass keeps between frames (the App holds one).
struct LiveInput {
  // The computer keys held: the held key and the toolkit key slot its press came in on, so its
  // release is seen whatever the layout or the modifiers do meanwhile.
  struct Down {
    HeldKey key;
    int slot = 0;
  };
  std::vector<Down> computer;
  std::vector<uint8_t> key_instruments;  // the instruments last prepared
  uint32_t phrase_count = 0;             // copied from the shared state once a frame
};

struct InputFrame {
  std::optional<uint8_t> last_note;  // a note started this frame (before the transpose)
  bool keys_changed = false;         // the held keys changed
};

// One frame. `input` and `keys_down` are this frame's presses and the toolkit's key-down table;
// `play_keys` is off while a text field has the keyboard or the keys enter notes elsewhere (the
// Tracker): presses then play nothing, releases still end their notes. A press plays only with
// Shift, Alt and Ctrl up and not as an auto-repeat.
InputFrame handle_input_frame(LiveInput& in, Shared& sh, const PlayAlongSetup& setup,
                              const deckwork::FrameInput& input, const bool (&keys_down)[512],
                              bool play_keys, Moment now = Clock::now());

// The computer keys held go up (focus lost, the Keys page takes the keyboard).
void release_computer_keys(LiveInput& in, Shared& sh, const PlayAlongSetup& setup);

}  // namespace live
