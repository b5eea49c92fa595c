// The MIDI export's note lists: the notes each voice plays (from its steps and the player's call
// numbers), and the notes the file holds once arpeggios are rendered as written, note by note or
// as chords.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace midifile {

struct ExportNote {
  uint8_t voice = 0;
  unsigned instrument = 0;
  double start = 0.0;
  double end = 0.0;
  unsigned step_tick = 0;
  uint8_t note = 0;
  uint8_t key = 0;
};

struct SoundingNote {
  unsigned note_index = 0;
  double start = 0.0;
  double end = 0.0;
  uint8_t key = 0;
  uint8_t velocity = 100;
};

struct ArpChange {
  uint32_t tick = 0;
  bool active = false;
  uint8_t lane = 0;
};

// One note's stretch under one ARP state.
struct ArpSegment {
  double start = 0.0;
  bool active = false;
  uint8_t lane = 0;
};

using OffsetList = std::vector<int>;

// A voice's notes from its steps (4 bytes a tick: note, flags, instrument, byte 3) for ticks
// 0 to end - 1; calls are the player's call numbers per tick.
std::vector<ExportNote> voice_notes(uint8_t voice, const std::vector<std::array<uint8_t, 4>>& steps,
                                    uint32_t end_tick, const std::vector<uint32_t>& calls,
                                    uint32_t calls_per_frame);
// A voice's ARP changes from its steps and command cells (3 bytes a tick: kind, p1, p2), starting
// with an inactive entry at tick 0; a struck note clears the arpeggio unless it is sticky.
std::vector<ArpChange> arp_changes(const std::vector<std::array<uint8_t, 4>>& steps,
                                   const std::vector<std::array<uint8_t, 3>>& cells,
                                   uint32_t end_tick, bool sticky);
// Drops the notes outside [start, end) and cuts the rest to it, keeping the order.
std::vector<ExportNote> cut_to_stretch(std::vector<ExportNote> notes, uint32_t start, uint32_t end);

// Rows (value byte, fixed) to an offset list: not fixed, not 127, low 7 bits as signed; sorted,
// without repeats, empty unless at least two.
OffsetList arpeggio_offsets(const std::vector<std::pair<uint8_t, bool>>& rows);
// Sorted, without repeats.
OffsetList join_offsets(const OffsetList& a, const OffsetList& b);
std::vector<ArpSegment> arp_segments(const std::vector<ArpChange>& changes, double s, double e);
// The frequency value to note number map, the lowest note winning a shared value.
std::map<uint16_t, uint8_t> frequency_note_map(const std::vector<uint8_t>& lo,
                                               const std::vector<uint8_t>& hi);
// The MIDI key of note + offset: 0 below -10, capped at 127.
uint8_t offset_key(int note, int offset);

// One frame of the second player run, for note-by-note rendering.
struct ExportFrame {
  uint32_t tick = 0;
  double position = 0.0;
  std::array<uint16_t, 3> freq{};
  std::array<uint8_t, 3> level{};
};

struct ArpInput {
  const std::vector<ExportNote>* notes = nullptr;
  // Per voice, its ARP changes.
  std::array<std::vector<ArpChange>, 3> changes;
  uint32_t end_tick = 0;
  uint8_t arps = 0;
  // The offsets of one segment of a note (instrument and lane arpeggios joined).
  std::function<OffsetList(const ExportNote&, const ArpSegment&)> segment_offsets;
  // Note by note only.
  const std::vector<ExportFrame>* frames = nullptr;
  const std::map<uint16_t, uint8_t>* freq_notes = nullptr;
};

std::vector<SoundingNote> render_arpeggios(const ArpInput& in);

}  // namespace midifile
