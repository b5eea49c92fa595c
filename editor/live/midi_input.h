// MIDI input on the play-along: each message a port receives is parsed on the port's own
// thread, its notes and pitch bend played at once under the play-along lock, and every message
// queued for the UI thread, which drains the queue once a frame. The ports themselves come from a
// device layer behind MidiDevice (the App installs one; tests may give their own).
//
// Threads: midi_input_message runs on a port's thread; it takes the play-along lock, lets it go,
// then takes the queue's lock (never both at once). Everything else is for the UI thread.
#pragma once

#include "live/live_state.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace live {

enum class MidiEventKind : uint8_t { NoteOn = 0, NoteOff = 1, Control = 2, Bend = 3, Start = 4, Continue = 5, Stop = 6 };

// One queued message. For Bend, data1 (low) and data2 (high) hold the signed 16-bit wheel
// position less 8192 (-8192 to 8191, 0 at rest).
struct MidiEvent {
  Moment time{};
  std::shared_ptr<const std::string> port;
  MidiEventKind kind = MidiEventKind::NoteOn;
  uint8_t channel = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  bool handled = false;  // played already on the port's thread

  int16_t bend() const { return int16_t(uint16_t(data1 | (data2 << 8))); }
  // kind bits 0-7, channel 8-15, data1 16-23, data2 24-31.
  uint32_t packed() const {
    return uint32_t(kind) | uint32_t(channel) << 8 | uint32_t(data1) << 16 | uint32_t(data2) << 24;
  }
};

// A message's kind, channel and data bytes; none for an empty, short, running-status or
// unsupported message (pressure, program change, system exclusive, clock, active sensing).
struct ParsedMidi {
  MidiEventKind kind;
  uint8_t channel = 0, data1 = 0, data2 = 0;
};
std::optional<ParsedMidi> parse_midi_message(std::span<const uint8_t> bytes);

// The queue every open port appends to and the UI empties each frame.
struct MidiQueue {
  std::mutex lock;
  std::vector<MidiEvent> events;
};

// What a port's thread is handed with each message.
struct MidiPortContext {
  std::shared_ptr<const std::string> name;
  std::shared_ptr<MidiQueue> queue;
  std::function<void()> wake;  // asks the UI for a frame (may be empty)
};

// Set by a port's thread when it queues a note, cleared by drain_midi_events: the frame pacer
// does not sleep while it is set.
extern std::atomic<bool> MIDI_NOTE_WAITING;

// One message from a port (the port's thread): notes and bend of a controller the play-along
// knows are played now and marked handled; every message that parses is queued.
void midi_input_message(const MidiPortContext& port, std::span<const uint8_t> bytes, Shared& sh = shared());

// The queued events in arrival order; the queue is left empty.
std::vector<MidiEvent> drain_midi_events(MidiQueue& q);

// The key-event stamp rule (caller holds the lock): a note-on with no MIDI key held and none in
// the last half second starts a new phrase; the moment becomes the last key event.
void stamp_key_event(LiveState& s, bool note_on, Moment moment);

// A MIDI key pressed (`on`) or let go on a channel (caller holds the lock): the key-event stamp,
// the held keys and the voices; with the debug flag, a note that sounds at once keeps its wait
// since `arrived`. `from_ui` as live_apply takes it.
void press_midi_key(LiveState& s, HeldKey key, bool on, Moment arrived, bool from_ui, uint8_t channel);

// The controller numbers of All Sound Off and All Notes Off.
inline constexpr uint8_t kAllSoundOff = 120;
inline constexpr uint8_t kAllNotesOff = 123;
// All Notes Off (or All Sound Off) on a channel of the controller at `controller` (caller holds
// the lock): every key held from that channel goes up as its note-off would take it; whether any
// did (the voices are re-voiced then, as `from_ui` says).
bool release_midi_channel(LiveState& s, uint8_t controller, uint8_t channel, Moment arrived, bool from_ui);

// The pitch wheel at `value` (-8192 to 8191) bends the voices MIDI keys sound (and, while the
// bend strip is held, every sounding voice) by the bend range; an unchanged bend posts nothing;
// a running take logs it with the moment the wheel moved (caller holds the lock).
void apply_midi_bend(LiveState& s, int16_t value, Moment moment);

// Lets go of every held MIDI key; whether any was held (the caller then re-voices).
bool release_midi_keys(Shared& sh);

// The ports a MIDI library offers, as the device layer implements them.
class MidiDevice {
 public:
  virtual ~MidiDevice() = default;
  // The input ports present now, by name, in the library's order ("Midi Through" left out).
  virtual std::vector<std::string> list_inputs() = 0;
  // An open connection; dropping it closes the port.
  class Connection {
   public:
    virtual ~Connection() = default;
  };
  // Opens the first port named `name` with `on_message` called on the port's thread for every
  // message; none when it is not there or cannot be opened.
  virtual std::unique_ptr<Connection> open_input(
      const std::string& name, std::function<void(std::span<const uint8_t>)> on_message) = 0;
};

// Whether the name is left out of every listing: it holds "Midi Through" (this case only).
bool hidden_midi_port(const std::string& name);

// The port name less an address suffix: a last space followed by digits, a colon and digits
// ("Keys 20:0" gives "Keys"); the whole name without one.
std::string_view without_port_address(std::string_view name);

}  // namespace live
