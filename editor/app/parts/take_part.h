// The take recorder's frame side: a take starts once the song plays with Record on and voices
// armed (after any count-in), gathers what the play-along logged on those voices, places each
// note where the engine sounded it, splits laps when the song loops, and when it ends lands its
// clips named "Take" as the one undoable edit "Record" and writes its log.
//
// Threads: UI thread; the play-along state is locked briefly to take its log.
#pragma once

#include "live/live_state.h"
#include "live/midi_input.h"
#include "live/take_log.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct App;

// A logged note waiting to be timed; `chord` the 1-based index of the Arp chord it stands for.
struct TakeRingEvent {
  live::NoteEvent note;
  uint8_t chord = 0;
};

// A pitch-wheel move during a take: when it came in, and the bend.
struct TakeBendIn {
  live::Moment at{};
  live::TakeBend bend;
};

// The take being recorded.
struct TakeState {
  live::Moment begun{};
  std::chrono::system_clock::time_point wall{};
  double start_heard = 0;  // the song position heard when the take began
  double lap_start = 0;    // the song position heard when the current lap began
  uint8_t armed = 0;
  bool one_take = false;
  bool later_lap = false;
  std::array<std::deque<TakeRingEvent>, 3> rings;    // logged, not yet timed
  std::vector<live::TakeChord> chords;               // the whole take's Arp chords
  std::array<std::vector<live::TakeNote>, 3> notes;  // the current lap's
  std::vector<TakeBendIn> bends;                     // the current lap's pitch wheel
  live::TakeBend lap_bend;                           // the wheel when the current lap began
  std::vector<live::TakeClip> clips;                 // every landed lap's
  std::vector<live::TakeLogLap> laps;
  double last_heard = 0;
  std::optional<std::pair<live::Moment, double>> wrap;  // a loop jump seen: when, heard then
  std::array<uint8_t, 2> vib{};
  std::vector<std::string> ports;         // the raw MIDI log's port names, each once
  std::vector<live::TakeRawMidi> midi;    // the current lap's raw MIDI messages
};

// The voices a running take records (the play-along logs them), 0 without a take.
uint8_t take_voices(const App& a);
// A MIDI message from a listened port, kept in a running take's raw log.
void note_take_midi(App& a, const live::MidiEvent& e);
// The pitch wheel of a known controller moved (after the play-along took it): a running take
// keeps the bend, heard where the message came in.
void note_take_bend(App& a, const live::MidiEvent& e);
// Once a frame after the input pass: starts, advances or ends the take.
void take_frame_step(App& a);

}  // namespace app
