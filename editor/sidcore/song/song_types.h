// Small value types of the song model: step and command cells, lane events, take wheels,
// visible spans and the per-voice order lists.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// One instrument slot's 19-byte record; all bytes zero marks the slot free.
using InstrRecord = std::array<uint8_t, 19>;

// The six lane slots of an instrument, in slot order; slots 0 and 1 form one program.
enum class LaneSlot : uint8_t { pitch = 0, wave = 1, pulse = 2, filter = 3, vibrato = 4, arp = 5 };

// Command codes of pattern cells and lane events (the current numbering). Cells hold raw bytes,
// so codes above 16 can occur and mean no known command.
enum CommandKind : uint8_t {
  CMD_NONE = 0,
  CMD_TMP = 1,
  CMD_VOL = 2,
  CMD_FLT = 3,
  CMD_MRK = 4,
  CMD_SWG = 5,
  CMD_ADS = 6,
  CMD_CTO = 7,
  CMD_VBC = 8,
  CMD_AD = 9,
  CMD_SR = 10,
  CMD_FX = 11,
  CMD_RPT = 12,
  CMD_FRT = 13,
  CMD_VIB = 14,
  CMD_BND = 15,
  CMD_ARP = 16,
};

// The three-letter mnemonic of a command code: "---" for 0 up to "ARP" for 16, "???" above.
const char* command_mnemonic(uint8_t kind);

// One pattern step, 4 bytes in `Song::pool`.
struct PatternStep {
  static constexpr uint8_t NOTE_EMPTY = 0;
  static constexpr uint8_t NOTE_OFF = 96;        // gate off
  static constexpr uint8_t NOTE_MAX = 95;        // 1..95 are C-0..A#7
  static constexpr uint8_t TIE = 0x80;           // on an empty step: gate on
  static constexpr uint8_t NO_TRANSPOSE = 0x40;  // the clip's transpose leaves the note alone
  static constexpr uint8_t GLIDE_SPEED = 0x20;   // with GLIDE: byte 3 names a speed-table entry
  static constexpr uint8_t GLIDE = 0x10;
  static constexpr uint8_t DELAY_MASK = 0x0E;    // note delay in frames, bits 1..3

  uint8_t note = 0;
  uint8_t flags = 0;
  uint8_t instr = 0;
  uint8_t vel = 0;  // velocity in the high nibble, or a glide's rate / speed entry

  uint8_t delay() const { return static_cast<uint8_t>((flags & DELAY_MASK) >> 1); }
  bool operator==(const PatternStep&) const = default;
};

// One command cell, 3 bytes in `Song::cmds`.
struct PatternCommand {
  uint8_t kind = 0;
  uint8_t p1 = 0;
  uint8_t p2 = 0;
  bool operator==(const PatternCommand&) const = default;
};

// One automation event; saved as 5 bytes: tick low, tick high, kind, p1, p2.
struct LaneEvent {
  uint16_t tick = 0;
  uint8_t kind = 0;
  uint8_t p1 = 0;
  uint8_t p2 = 0;

  static LaneEvent from_bytes(const std::array<uint8_t, 5>& b) {
    return {static_cast<uint16_t>(b[0] | (b[1] << 8)), b[2], b[3], b[4]};
  }
  std::array<uint8_t, 5> bytes() const {
    return {static_cast<uint8_t>(tick & 0xFF), static_cast<uint8_t>(tick >> 8), kind, p1, p2};
  }
  bool operator==(const LaneEvent&) const = default;
};

// The pitch wheel of a live take as played; replaced whole, never changed in place.
struct TakeWheel {
  std::vector<std::pair<double, float>> points;  // (steps from the pattern's start, semitones)
  float tolerance = 0.0f;
  bool operator==(const TakeWheel&) const = default;
};

// One stretch of a placed clip that plays.
struct VisibleSpan {
  std::size_t clip = 0;  // index into the voice's arrangement list
  uint32_t tick = 0;     // first tick of the stretch
  uint32_t step = 0;     // pattern step playing at `tick`
  uint32_t len = 0;      // ticks, at least 1
  bool operator==(const VisibleSpan&) const = default;
};

// A list of tick intervals [first, end), ordered, never overlapping or touching.
using CoveredTicks = std::vector<std::pair<uint32_t, uint32_t>>;

// One entry of a voice's order list: a clip's span (or a rest, clip -1) for 1..255 ticks.
struct OrderPiece {
  int32_t clip = -1;
  uint32_t steps = 0;
  bool operator==(const OrderPiece&) const = default;
};

// One voice's order list and the piece it goes back to when it ends.
struct OrderList {
  std::vector<OrderPiece> pieces;
  uint8_t restart = 0;
  bool operator==(const OrderList&) const = default;
};

using OrderLists = std::array<OrderList, 3>;

// Timing of one voice's order list.
struct OrderTiming {
  std::vector<uint32_t> lengths;                    // each piece's steps
  std::vector<std::pair<uint32_t, uint32_t>> runs;  // per piece: (start tick, length) of its run
  uint32_t total = 0;                               // the voice's length in ticks
  uint32_t loop_start = 0;                          // ticks before the restart piece
  bool operator==(const OrderTiming&) const = default;
};

// Where a voice stands in its order list.
struct OrderPosition {
  uint8_t piece = 0;
  uint16_t step = 0;
  bool operator==(const OrderPosition&) const = default;
};

// What an order-list position names: the piece's clip (-1: rest or past the list) and its tick.
struct OrderEntry {
  int32_t clip = -1;
  uint32_t tick = 0;
  bool operator==(const OrderEntry&) const = default;
};

// One state-setting command in force before a tick; a global-lane event counts as voice 0.
struct StateCommand {
  uint8_t voice = 0;
  uint8_t kind = 0;
  uint8_t p1 = 0;
  uint8_t p2 = 0;
  bool operator==(const StateCommand&) const = default;
};

// The state before a tick: the last command of each kind per voice, and ticks since the last SWG.
struct StateBefore {
  std::vector<StateCommand> commands;
  uint32_t since_swing = 0;
  bool operator==(const StateBefore&) const = default;
};
