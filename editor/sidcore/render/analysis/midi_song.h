// The MIDI export of a song end to end: the song packed and played on a live player for its real
// tick timing, its slides measured, each voice's steps, cells and pitch lines gathered, its
// arpeggios rendered as the settings ask, and the Standard MIDI File's bytes made.
//
// Thread contract: runs start to end on the calling thread with players of its own; the song is
// only read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sidcore/base/result.h"
#include "sidcore/export/midi_notes.h"
#include "sidcore/files/records.h"
#include "sidcore/song/song.h"

namespace midifile {

// The arpeggio an instrument's pitch lane loops on (only with Pitch accumulates off).
OffsetList pitch_lane_arpeggio(const Song& song, std::size_t instrument);
// The arpeggio of a lane from its repeat row to its end row.
OffsetList lane_arpeggio(const Song& song, std::size_t lane);

// The bytes of a format-1 Standard MIDI File of ticks start to end of the song, or a sentence.
morvane::Result<std::vector<uint8_t>> export_midi(const Song& song, uint32_t start_tick, uint32_t end_tick,
                                                  const std::string& fallback_name,
                                                  const MidiExport& settings);

}  // namespace midifile
