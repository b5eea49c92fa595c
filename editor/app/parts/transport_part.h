// The App's transport and live playing: the playhead and the voices' positions, record, the
// entry keys' octave and instrument, the transport row's popups, the piano-keys bar's mouse, the
// play-along's held keys and the live keys' voices.
#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace live { struct LiveInput; }

namespace app {

struct App;
struct TakeState;

// What the mouse holds on the piano-keys bar: a note, the bend strip, the mod strip.
struct PianoMouse {
  bool held = false;
  uint8_t note = 0;
  bool bend_held = false, stick_held = false;
  uint8_t stick = 0;       // the vibrato stick's value, 0 to 127
  uint8_t bend_range = 2;  // semitones either way, 1 to 24
};

// A host's request that the live keys hold voices (a mask of 1..7) until a time of the frame
// clock: the clip editor's ear and keyboard, the Tracker's entry note, the chord learning, the
// signal path's audition (live_host.h).
enum KeysHolder : uint8_t {
  kHoldClipEar,
  kHoldClipKeyboard,
  kHoldTrackerNote,
  kHoldChordLearn,
  kHoldSignalAudition,
  kKeysHolders
};
struct KeysVoicesHold {
  uint8_t voices = 0;
  double until = -1;
};

// The Record and Metronome buttons' popups: their right-click menu ("Settings") and their
// options, opened by a double click or by that menu.
enum class TransportPopup : uint8_t { None, RecordMenu, MetronomeMenu, RecordOptions, MetronomeOptions };

struct TransportPart {
  double playhead = 0;
  uint32_t tracker_row = 0;
  std::array<double, 3> voice_positions{};
  bool was_playing = false;
  bool record = false;
  // The engine's transport state (lib::PlayState) the take step saw last; 0xFF before the first
  // frame. Record goes off when the state changes to anything but playing.
  uint8_t transport_seen = 0xFF;
  std::optional<double> record_click;
  uint8_t entry_octave = 3, entry_instrument = 0;
  uint64_t open_instrument = 0;
  // Mute, solo, the armed and R-armed voices, legato and each voice's own Instr and Oct live
  // in the voice headers' state (app/hosts/header_host.h).
  uint64_t tracker_voice = 0;
  std::optional<std::pair<uint32_t, double>> last_jump;
  float transport_height = 28;
  TransportPopup transport_popup = TransportPopup::None;
  ImVec2 transport_popup_at{0, 0};
  bool transport_popup_new = false;  // opened in this frame
  PianoMouse piano;
  // The play-along's computer keys held between frames.
  std::unique_ptr<live::LiveInput> live_input;
  // The live keys' voices (live_host.h alone hands them to the engine): the set sent last, the
  // play-along's own hold, and what the other hosts asked to hold for a while.
  uint8_t keys_voices_sent = 0xFF;  // 0xFF: never sent
  double keys_hold_until = -1;      // the live keys keep their voices until then
  std::array<KeysVoicesHold, kKeysHolders> keys_holds{};
  // The take being recorded (take_part.h), and why the last take was not kept.
  std::unique_ptr<TakeState> take;
  std::optional<std::string> take_message;
  std::optional<uint32_t> take_wait_mark;  // the step a take waits for (count-in end, start point)

  TransportPart();
  TransportPart(const TransportPart&) = delete;
  TransportPart& operator=(const TransportPart&) = delete;
  ~TransportPart();
};

// The transport's input at the frame's start: what the MIDI ports received, then the
// play-along's note keys.
void transport_frame_input(App& app);
// The playhead after the requests: where the engine is heard while it plays.
void transport_frame_playhead(App& app);

}  // namespace app
