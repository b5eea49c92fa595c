// The UI thread's side of the play-along: the App's play-along settings copied into the shared
// state (publish), re-voicing after the keys or the setup changed (follow_held_keys), a voice's
// Arp switch, and the instruments the keys will play made part of the image between notes.
//
// Threads: UI thread only; each call takes the shared state's lock briefly, never while the
// song lock is held.
#pragma once

#include "live/live_state.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace live {

// The App's play-along settings, as the App hands them over each frame.
struct PlayAlongSetup {
  uint8_t octave = 4;       // the toolbar's Oct
  uint8_t instrument = 0;   // the toolbar's Instr
  std::array<std::optional<uint8_t>, 3> voice_instrument{};
  std::array<std::optional<uint8_t>, 3> voice_octave{};
  uint8_t play_along_voices = 1;  // the voices the keys play on while none is record-armed
  uint8_t rec_armed = 0;          // the track headers' R
  uint8_t legato = 0;
  uint8_t arp_mask = 0;
  std::array<uint8_t, 3> arp_order{};
  std::array<uint8_t, 3> arp_speed{};
  uint8_t computer_voices = 0;    // voices taking the computer's keys when no controller has them
  // Per controller in list order: its state and the voices given to it with their ranges.
  struct Controller {
    LiveController live;
    uint8_t voices = 0;
    std::array<std::pair<uint8_t, uint8_t>, 3> range{{{0, 127}, {0, 127}, {0, 127}}};
  };
  std::vector<Controller> controllers;
  uint16_t strike_window_ms = 40;
  uint8_t bend_range = 2;
  bool strip_held = false;
  uint8_t take_voices = 0;   // the voices a running take records, 0 without a take
  bool hold_back = false;    // chord learning, a key-range learn or a MIDI learn of a button waits
  bool arp_lane = true;      // the song's Arpeggio lane (on without a song)
  int32_t transpose = 0;     // the clip editor's clip's transpose, 0 without one

  // The play-along voices: the record-armed voices while any is armed, else play_along_voices.
  uint8_t play_mask() const { return rec_armed ? rec_armed : play_along_voices; }
};

// Copies the setup into the shared state (all published fields at once); voices that left the
// play-along voices lose their MIDI bend bit.
void publish_play_along(Shared& sh, const PlayAlongSetup& setup);

// After the held keys or the setup changed: publishes, then re-voices the play-along at the
// input's moment (the present moment when none is given).
void follow_held_keys(Shared& sh, const PlayAlongSetup& setup, std::optional<Moment> input_time = std::nullopt);

// Flips a voice's Arp mode in the setup; its sounding note is released first, so the keys
// still held strike afresh in the new mode.
void toggle_voice_arp(Shared& sh, PlayAlongSetup& setup, uint8_t voice);

// While the song does not play and no voice sounds a key, has the engine include the
// instruments the voices' keys play (each once, ascending) and remembers them in `prepared`;
// while it plays, forgets them.
void prepare_key_instruments(Shared& sh, const PlayAlongSetup& setup, std::vector<uint8_t>& prepared);

}  // namespace live
