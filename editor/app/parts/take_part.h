// The take recorder's frame side: while voices are armed it asks the take-heard worker for the
// heard tables of their instruments; a take starts once the song plays with Record on and voices
// armed (after any count-in), gathers what the play-along logged on those voices, places each
// note where the engine sounded it (moved by its instrument's heard table once measured),
// splits laps when the song loops, and when it ends lands its clips named "Take" as the one
// undoable edit "Record" and writes its log. Stopping or pausing the song turns Record off.
//
// Threads: UI thread; the play-along state is locked briefly to take its log.
#pragma once

#include "live/live_state.h"
#include "live/midi_input.h"
#include "live/take_log.h"

#include "sidcore/engine/engine_readouts.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct App;

// An event waiting to be timed: a logged note (`chord` the 1-based index of the Arp chord it
// stands for), a switch of the vibrato stick or a pitch-wheel bend. Each carries its engine
// serial, the moment it came in and the heard position estimated then in `note`.
struct TakeRingEvent {
  enum Kind : uint8_t { note_kind = 0, stick_kind = 1, bend_kind = 2 };
  live::NoteEvent note;
  uint8_t chord = 0;
  uint8_t kind = note_kind;
  uint8_t value = 0;  // stick: 1 on, 0 off; bend: the voices it reaches
  float semitones = 0;
  // The sound the engine is asked about: 0 a struck note, 1 a tied note, 2 a gate off, 3 a
  // struck chord, 4 a changed chord, 5 the stick, 6 a bend.
  uint8_t onset = 0;
  // The instrument the voice plays at the event (a gate off: the voice's last note's), whose
  // heard table times it.
  uint8_t voice_instrument = 0;
};

// A loop jump seen by the heard position going back: when, the audio clock then (0 without
// one) and the position heard then.
struct TakeWrap {
  live::Moment at{};
  double clock = 0;
  double heard = 0;
};

// The take being recorded.
struct TakeState {
  live::Moment begun{};
  std::chrono::system_clock::time_point wall{};
  double start_heard = 0;  // the song position heard when the take began
  // Where the current pass of the song began (the engine's played frame and step): events the
  // engine played before it land on its step. While unknown, the output clock at the take's
  // beginning waits for the engine to have played that far.
  std::optional<lib::PlayJump> start;
  std::optional<double> start_pending;
  double lap_start = 0;    // the song position heard when the current lap began
  uint8_t armed = 0;
  bool one_take = false;
  bool later_lap = false;
  // Logged, not yet timed: the notes of V1 to V3, the stick, the bends (the engine's channels).
  std::array<std::deque<TakeRingEvent>, 5> rings;
  std::vector<live::TakeChord> chords;               // the whole take's Arp chords
  std::array<std::vector<live::TakeNote>, 3> notes;  // the current lap's
  // When each voice's last note pushed took over from a sounding note (none after a release).
  std::array<std::optional<live::Moment>, 3> took_over_at;
  std::vector<live::TakeBend> bends;                 // the current lap's pitch wheel
  std::vector<live::TakeStick> stick;                // the current lap's stick switches
  bool stick_now = false;                            // the stick when the current lap began
  live::TakeBend lap_bend;                           // the wheel when the current lap began
  std::vector<live::TakeClip> clips;                 // every landed lap's
  std::vector<live::TakeLogLap> laps;
  double last_heard = 0;
  double last_clock = 0;  // the output sample heard at the last frame (0 without a clock)
  std::optional<TakeWrap> wrap;
  std::array<uint8_t, 2> vib{};
  std::array<uint8_t, 3> voice_instrument{};  // the instrument each voice last started
  std::array<uint8_t, 3> play_instrument{};   // each voice's play-along instrument this frame
  std::vector<std::string> ports;         // the raw MIDI log's port names, each once
  std::vector<live::TakeRawMidi> midi;    // the current lap's raw MIDI messages
};

// The voices a running take records (the play-along logs them), 0 without a take.
uint8_t take_voices(const App& a);
// A MIDI message from a listened port, kept in a running take's raw log.
void note_take_midi(App& a, const live::MidiEvent& e);
// The vibrato stick switched (the engine took it with `serial`) at `at`: a take recording
// voices keeps it, to be placed where the engine sounded it.
void note_take_stick(App& a, uint32_t serial, bool on, live::Moment at);
// Once a frame after the input pass: turns Record off when the song stopped or paused, then
// starts, advances or ends the take.
void take_frame_step(App& a);

}  // namespace app
