// The measurements behind a heard table for one (voice, instrument) pair: the note to play, the
// two test songs that carry probe notes and commands on the voice, and their player images.
// Pure functions of their inputs; nothing here changes the song or any shared state.
#pragma once

#include <cstdint>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/pack3/image/image.h"
#include "sidcore/song/song.h"

namespace takeheard {

// One event handed to a measurement run.
struct ProbeEvent {
  uint8_t source = 0;  // 1 a live input event at a frame and cycle, 0 a song step to watch
  // Live: 0 note on, 1 tied change, 2 release, 3 vibrato stick. Step: the note's delay in frames.
  uint8_t kind = 0;
  uint8_t note = 0;        // live only: the note, or the stick byte; 0 for a release
  uint8_t instrument = 0;  // live note on only: the packed instrument index
  uint32_t when = 0;       // live: the cycle within the frame; step: the step number
  uint64_t frame = 0;      // live only
  uint64_t voice = 0;      // 0 to 2
  uint8_t type = 0;        // 0 note start, 1 tied change, 2 release, 3 command or stick
  bool operator==(const ProbeEvent&) const = default;
};

// What a test song's probe event stands for, at the same index as the event.
struct ProbeKind {
  enum : uint64_t { plain = 0, delayed = 1, before_tie = 2, tied = 3, release = 4, vib = 5, bnd = 6 };
  uint64_t kind = 0;
  uint64_t note_index = 0;  // a release: the index of the note it ends
  bool operator==(const ProbeKind&) const = default;
};

struct TestSongs {
  Song a;  // with the command probes' commands
  Song b;  // the same without them
  std::vector<ProbeEvent> events;
  std::vector<ProbeKind> kinds;
};

// The note the voice plays most often with the instrument (the higher on a tie) over its
// visible spans up to tick 4000, transposed and held to 1..95; 49 when it plays none.
uint8_t probe_note(const Song& song, std::size_t voice, uint8_t instrument);

// The two test songs: the song with the voice's clips replaced by probe notes, releases, ties
// and the VIB (`stick_vibrato`, high byte first) and BND commands, from step 16 on.
TestSongs test_songs(const Song& song, std::size_t voice, uint8_t note, uint8_t instrument,
                     uint16_t stick_vibrato, bool note_delays);

// The song packed as a live pack is (without measuring bend lines) and placed at $0800; the
// build's error text when it is refused.
morvane::Result<pack3::PlayerImage> build_image(const Song& song);

}  // namespace takeheard
