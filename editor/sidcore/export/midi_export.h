// The MIDI export from a voice-by-voice view of the song: each voice's steps, command cells and
// pitch lines, the live player's call numbers per tick, and the song's settings. The caller fills
// these from the song and the player; this turns them into the bytes of a Standard MIDI File.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/export/midi_clock.h"
#include "sidcore/export/midi_file.h"
#include "sidcore/export/midi_notes.h"
#include "sidcore/files/records.h"

namespace midifile {

struct VoiceInput {
  std::vector<std::array<uint8_t, 4>> steps;  // ticks 0 to end - 1, zero where no clip plays
  std::vector<std::array<uint8_t, 3>> cells;
  std::map<unsigned, PitchLine> pitch_lines;  // keyed by step tick
};

struct MidiExportInput {
  Params params;
  MidiExport midi;
  uint32_t start_tick = 0;
  uint32_t end_tick = 0;
  std::string title;          // the song's export title; may be empty
  std::string fallback_name;  // the conductor track's name when there is no title
  std::vector<std::string> instrument_names;
  std::array<VoiceInput, 3> voices;
  // The player call at which each tick starts, for start + beats x ticks a beat + 1 ticks: the
  // live player's tick frames.
  std::vector<uint32_t> calls;
  bool arp_lane_in_effect = false;
  // The offsets of a segment of a note (its instrument's pitch-lane arpeggio joined with the lane
  // arpeggio in play); none given means no arpeggios.
  std::function<OffsetList(const ExportNote&, const ArpSegment&)> segment_offsets;
  // Note by note: the second player run's frames and the frequency-to-note map.
  std::vector<ExportFrame> frames;
  std::map<uint16_t, uint8_t> freq_notes;
};

morvane::Result<std::vector<uint8_t>> export_midi(const MidiExportInput& in);

}  // namespace midifile
