// A take's played notes turned into clips: the take phrase (the length the take is cut into),
// the clip boundaries, and the recorded notes of one voice as pattern steps and command cells.
//
// Threads: any; pure functions over copies.
#pragma once

#include "sidcore/song/song.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace live {

// One recorded event of a voice: a struck or tied note, or a release (note 96).
struct TakeNote {
  double position = 0;  // steps with fraction
  uint8_t tie = 0;
  uint8_t frame = 0;    // frame within the step
  uint8_t note = 0;     // 96: the voice's note ended
  uint8_t instrument = 0;
  uint8_t chord = 0;    // 1-based chord index, 0 none
  bool operator==(const TakeNote&) const = default;
};

// One clip a take adds: its start step, pattern steps (4 bytes each) and command cells (3 each).
struct TakeClip {
  uint8_t voice = 0;
  uint32_t start = 0;
  std::vector<uint8_t> steps;
  std::vector<uint8_t> cells;
  // The pitch wheel as played over the clip, (steps from its start, semitones), and the
  // tolerance in cents its bend points were fitted to; empty when the wheel did not move.
  std::vector<std::pair<double, float>> wheel;
  float tolerance = 0;
  bool operator==(const TakeClip&) const = default;
};

// The pitch wheel moved during a take: where it was heard, the bend in semitones and the
// voices it reached.
struct TakeBend {
  double position = 0;
  float semitones = 0;
  uint8_t mask = 0;
  bool operator==(const TakeBend&) const = default;
};

// One voice's wheel over a lap, (position, semitones): the bend in force when the lap began,
// then each bend, each counting as 0 where it did not reach the voice. Empty when it stays 0.
std::vector<std::pair<double, float>> take_bend_line(uint8_t voice, TakeBend at_start, const std::vector<TakeBend>& bends);

// The wheel fitted into each clip's bend points (BND cells, in cells left free) note by note,
// to `tolerance` cents, and kept with the clip. A clip with no note keeps none. Each note first
// moves by the whole semitones the wheel holds at its step (0 within 0.03 of rest; the note
// within 1 to 95), so that the clip plays the pitch heard.
void add_take_bends(std::vector<TakeClip>& clips, const std::vector<std::pair<double, float>>& line, float tolerance);
// The same fitting over clips whose notes were already moved by that wheel: the notes stay.
void refit_take_bends_on_notes(std::vector<TakeClip>& clips, const std::vector<std::pair<double, float>>& line,
                               float tolerance);

// The vibrato stick switched during a take: where it was heard, and on (1) or off (0).
struct TakeStick {
  double position = 0;
  uint8_t state = 0;
  bool operator==(const TakeStick&) const = default;
};

// The stick's stretches as Vibrato commands in the clips: a VIB with the stick's two bytes on
// the step nearest each switch on (and on the first clip's first step while it was held when
// the lap began), an FX. 0 (the instrument's own effect again) on the step nearest each
// switch off; a cell already taken moves the command to the clip's next free one.
void add_take_stick(std::vector<TakeClip>& clips, const std::vector<TakeStick>& stick, bool held_at_start,
                    std::array<uint8_t, 2> vib);

// The instruments whose vibrato the take's bend lines stop (with the song's Layered pitch off,
// a bend point on or after the step of a note, while it sounds, of an instrument with a
// vibrato), each once, in the order first met.
std::vector<uint8_t> take_bends_stopping_vibrato(const Song& song, const std::vector<TakeClip>& clips);


// A chord an Arp voice played in a take: its keys' offsets above the lowest and the Arp speed.
struct TakeChord {
  std::vector<int8_t> offsets;
  uint8_t speed = 0;
  bool operator==(const TakeChord&) const = default;
};

// The chord's 1-based index in the take's list, appended when new; 0 once 255 are listed.
uint8_t take_chord_index(std::vector<TakeChord>& chords, const TakeChord& chord);

// How notes land on steps: on the nearest step, or (the song's Quantize off) on the step they
// were played in, as many player calls late as they were played (frame times `scale`) while
// that is at most `longest`.
struct TakeTiming {
  bool delays = false;
  uint8_t longest = 0;  // player calls
  uint8_t scale = 1;    // player calls a frame
  bool operator==(const TakeTiming&) const = default;
};

struct TakePhrase {
  uint32_t length = 64;  // 1..255
  uint32_t phase = 0;
  bool operator==(const TakePhrase&) const = default;
};

// Per voice V1 to V3, the steps [first, end) its clips that show a note or a command cover,
// the take's `earlier` clips (those of its laps landed so far) among them, overlapping and
// touching clips joined (the song as a take sees it).
std::array<std::vector<std::pair<uint32_t, uint32_t>>, 3> voice_play_stretches(const Song& song,
                                                                                const std::vector<TakeClip>& earlier = {});

// The phrase a take over steps [first, last] is cut into: the most frequent played length of the
// clips on the voices not in `armed` that overlap the range, are not named "Take" and show a note
// or a command (of equal counts the longer; the phase from the earliest such clip); without
// any, four bars (fewer when a bar exceeds 63 steps) and phase 0.
TakePhrase take_phrase(const Song& song, uint32_t first, uint32_t last, uint8_t armed);

// The ascending boundaries of [first, last]: first, every phase + k * length inside, last.
std::vector<uint32_t> take_clip_bounds(uint32_t first, uint32_t last, TakePhrase phrase);

// Notes placed from `start` - `lead` - 0.5 up to `start` move onto `start` with frame 0 (a key
// played a little before the window's start lands on it).
std::vector<TakeNote> take_notes_in_window(std::vector<TakeNote> notes, uint32_t start, uint32_t lead);

// One voice's recorded events as clips. Each note goes to its position rounded to the nearest
// step (or delayed by frames as `timing` permits); a release with no note before it is dropped, one on a note's own step moves to the next
// step (dropped when that is taken too). `window` [start, end) drops what lies outside; without
// one the take runs from its first entry to the step after its last (to `reached` when its last
// entry is a note still held). The range is cut at the phrase's boundaries. A note standing for
// a chord gets an ARP cell holding the chord's index.
std::vector<TakeClip> take_events_to_clips(uint8_t voice, const std::vector<TakeNote>& events,
                                           std::optional<std::pair<uint32_t, uint32_t>> window,
                                           double reached, TakePhrase phrase, TakeTiming timing = {});

}  // namespace live
