// The MIDI export's tracks and file: a conductor track with the time signature and the tempo beat
// by beat, one track per instrument with its notes and pitch bends, encoded as a format-1
// Standard MIDI File.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/export/midi_clock.h"
#include "sidcore/export/midi_notes.h"

namespace midifile {

// One point of a note's pitch line: a position in song ticks and an offset in semitones.
struct PitchPoint {
  double position = 0.0;
  float value = 0.0f;
};
struct PitchLine {
  double end_tick = 0.0;
  std::vector<PitchPoint> points;
};
float pitch_value(const PitchLine* line, double p);

// One encoded event: its delta time and its message bytes (status first, or FF for a meta event).
struct TrackEvent {
  uint32_t delta = 0;
  std::vector<uint8_t> bytes;
};
using Track = std::vector<TrackEvent>;

struct TimedMessage {
  uint32_t tick = 0;
  std::vector<uint8_t> bytes;
};

// Sorts by tick (stable), gives deltas and closes with End of Track at the later of the last
// event's tick and end. A delta too long for the file's four-byte form is refused.
morvane::Result<Track> track_from_events(std::vector<TimedMessage> events, uint32_t end);
std::vector<std::string> track_names(const std::vector<unsigned>& instruments,
                                     const std::vector<std::string>& names);
std::vector<uint8_t> melodic_channels();
std::vector<unsigned> notes_of_instrument(const std::vector<SoundingNote>& sounding,
                                          const std::vector<ExportNote>& notes, unsigned instrument);
// A variable-length quantity of at most 28 bits.
std::vector<uint8_t> vlq(uint32_t v);

struct NoteEvent {
  unsigned note_index = 0;
  uint32_t tick = 0;
  uint8_t kind = 0;  // 0 note off, 1 note on, 2 pitch bend
  uint8_t key = 0;
  uint8_t velocity = 0;
  float bend = 0.0f;
};

// Everything the tracks are made from.
struct TrackInput {
  const MidiSettings* settings = nullptr;
  const BeatClock* clock = nullptr;
  const std::vector<uint32_t>* calls = nullptr;  // the player's call numbers per tick
  uint32_t start_tick = 0, end_tick = 0;
  std::string title;  // the conductor track's name
  std::vector<std::string> instrument_names;
  const std::vector<ExportNote>* notes = nullptr;
  const std::vector<SoundingNote>* sounding = nullptr;
  // The pitch line of an ExportNote, or null.
  std::function<const PitchLine*(const ExportNote&)> pitch_line;
};

morvane::Result<std::vector<Track>> build_tracks(const TrackInput& in);
// The file's bytes: header (format 1, the division) and the tracks.
morvane::Result<std::vector<uint8_t>> smf_bytes(const std::vector<Track>& tracks, uint16_t division);
// The whole file from the tracks' inputs.
morvane::Result<std::vector<uint8_t>> midi_file_bytes(const TrackInput& in);
// Writes bytes to PATH.tmp and renames it into place.
morvane::Result<void> write_midi_file(const std::filesystem::path& path,
                                      const std::vector<uint8_t>& bytes);

}  // namespace midifile
