// What the running player's voices and filter are doing, in song terms: the instrument and note
// each voice sounds and, for its wave program and its pulse, vibrato-curve, arpeggio and filter
// lanes, which packed program the table pointer is in and which row of it. Read from the state
// the player had at the start of the play call whose writes are heard now (one call earlier
// again under buffered writes); it only reads.
//
// Thread contract: runs on the thread that owns the live player (the audio thread, a render
// worker); allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "sidcore/engine/live_player.h"
#include "sidcore/pack3/packed.h"

namespace engine {

// Where a program comes from: the sounding instrument's own, packed instrument n's, or the
// packed song's list of programs no instrument owns (entry n).
enum class ProgramSource : uint8_t { none, own, instrument, extra };

struct ProgramHit {
  ProgramSource source = ProgramSource::none;
  uint64_t index = 0;
  uint16_t first_row = 0;
  uint16_t rows = 0;
};

struct WaveReadout {
  ProgramSource source = ProgramSource::none;
  uint64_t index = 0;
  std::optional<uint16_t> value_a;  // the row's waveform byte
  std::optional<uint16_t> value_b;  // the row's pitch byte
  uint32_t program_word = 0;
  uint8_t pointer = 0;  // the raw v_waveptr byte
  uint8_t time = 0;     // the raw v_wavetime byte
};

// On the pulse, vibrato-curve and filter lanes, from the packer's row map of the program: the
// lane it was packed from (program_word: lane << 16 | 1), the lane row played (label) and the
// frames played of that row (elapsed); 0 and none without a map.
struct LaneReadout {
  ProgramSource source = ProgramSource::none;
  uint64_t index = 0;
  uint32_t program_word = 0;
  std::optional<uint16_t> label;
  std::optional<uint16_t> elapsed;
  uint8_t pointer = 0;  // the raw table pointer
  uint8_t row = 0;      // pointer minus the program's first row, 0 below it
  uint8_t timer = 0;    // the raw lane timer
};

struct AfterWave {
  uint16_t tag = 2;  // 2: not applicable; else bit 0 tells whether `first` is present
  uint16_t first = 0;
  uint16_t second_present = 0;
  uint16_t second = 0;
};

struct VoiceReadout {
  std::optional<WaveReadout> wave;
  std::optional<LaneReadout> pulse;
  std::optional<LaneReadout> vibrato;  // only under curve vibrato (v_fx 5)
  std::optional<LaneReadout> arp;
  AfterWave after_wave;
  uint8_t sound = 0;       // the packed instrument the voice plays
  uint8_t instr = 0;       // the instrument of the current event
  uint8_t song_instr = 0;  // the song instrument `sound` was packed from; 0 beyond the list
  uint8_t note = 0;
  uint8_t arp_note = 0;    // the note with the arpeggio's own offset
  uint8_t gate = 0;
};

struct FilterReadout {
  LaneReadout lane;
  uint8_t second_page = 0;  // the cutoff walker reads the table's second page
};

struct PlayerReadout {
  std::array<VoiceReadout, 3> voices{};
  std::optional<FilterReadout> filter;
  uint8_t speed_counter = 0, swing_idx = 0;
  uint8_t fcut = 0, fctl = 0, ftype = 0, fvol = 0, swld = 0, swlen = 0;  // 0 without the operand
  uint8_t flt_rout = 0;
};

// Audio thread (or the player's owner): the readout of the player after a frame. With
// `held_frames` a lane whose step the heard call skipped (the player holds pulse and vibrato on
// some tick frames) reads as the frame the chip still plays, the one before; without, every lane
// reads as the frame its step plays on the call (a caller that compares frames tells holds itself).
PlayerReadout read_voice_state(const LivePlayer& player, bool held_frames = true) noexcept;

// Any thread: the lane program (0 pulse, 1 vibrato curve, 2 filter, 3 arpeggio) holding table
// row `row`: packed instrument `instrument`'s own first, then every packed instrument's in order,
// then the programs no instrument owns; none for row 0. The page flag is compared for the
// filter lane only, the one lane whose table has two pages.
std::optional<ProgramHit> lane_program_at(const pack3::Packed& packed, uint8_t lane,
                                          uint8_t instrument, uint8_t row, uint8_t page) noexcept;

}  // namespace engine
