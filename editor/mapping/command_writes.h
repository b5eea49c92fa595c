// Writes of commands and lane events that several edits share: a try-then-commit copy of one
// pattern's command cells and the four automation lanes, the primitive writes on it, the bulk
// move of lane events with replacement, and which command-lane rows a song uses at all.
//
// Thread contract: UI thread, inside the store's song read or edit; no state of its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sidcore/song/song.h"

namespace app {

struct CommandSnapshot {
  std::vector<uint8_t> cells;  // the pattern's command bytes, 3 a step
  std::array<std::vector<LaneEvent>, AUTOMATION_LANES> lanes;
  std::size_t voice = 0;  // the voice the Voice lane row means
  bool operator==(const CommandSnapshot&) const = default;
};

// A command to write: put (kind, p1, p2), or clear.
struct CommandWrite {
  bool put = false;
  uint8_t kind = 0, p1 = 0, p2 = 0;
  static CommandWrite clear() { return {}; }
  static CommandWrite of(uint8_t kind, uint8_t p1, uint8_t p2) { return {true, kind, p1, p2}; }
  // Packed: bit 0 put, the bytes above it kind, p1 and p2.
  uint32_t packed() const { return (put ? 1u : 0u) | uint32_t(kind) << 8 | uint32_t(p1) << 16 | uint32_t(p2) << 24; }
  static CommandWrite unpacked(uint32_t w) {
    return {(w & 1) != 0, uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
  }
  bool operator==(const CommandWrite&) const = default;
};

struct LaneEventMove {
  std::size_t source_lane = 0, target_lane = 0;
  uint16_t source_tick = 0, target_tick = 0;
  uint8_t kind = 0, p1 = 0, p2 = 0;
  bool operator==(const LaneEventMove&) const = default;
};

// Write rows: 0 the clip's cell, 1 the snapshot's voice lane, 2 the Global lane.
enum WriteRow : uint8_t { WRITE_CMD = 0, WRITE_VOICE_LANE = 1, WRITE_GLOBAL_LANE = 2 };

std::optional<CommandSnapshot> snapshot_commands(const Song& song, std::size_t pattern, std::size_t voice);
void restore_commands(CommandSnapshot snapshot, Song& song, std::size_t pattern);
// Removes every event on the tick, then appends the event for a put.
void put_lane_event(CommandSnapshot& snapshot, std::size_t lane, uint16_t tick, const CommandWrite& event);
void put_lane_event(std::vector<LaneEvent>& lane, uint16_t tick, const CommandWrite& event);
// The writes put one after another with put_lane_event, in one pass over the lane (a paste of
// thousands of marks costs no pass of the lane for each): the lane ends the same, the events on
// no written tick in their order, then each tick's last put in the order of those last writes.
void put_lane_events(std::vector<LaneEvent>& lane, const std::vector<std::pair<uint16_t, CommandWrite>>& writes);
void write_command_to_row(CommandSnapshot& snapshot, uint8_t row, uint64_t first_step, uint32_t first_tick,
                          int64_t offset, const CommandWrite& command);
void move_lane_events(Song& song, const std::vector<LaneEventMove>& moves, bool copy);
// Why a command brought in whole from outside the song (a pasted block or lane text, which may
// come from a text editor or from another song, where a VBC or ARP names a lane this song fills
// otherwise) cannot stand in this song, held to what the typed values are held to: a kind no
// command has, a kind the song cannot take, or values the player build does not play. The reason
// is worded to follow "No VBC here: "; none when the command fits (kind 0 always does).
std::optional<std::string> pasted_command_refusal(const Song& song, uint8_t kind, uint8_t p1, uint8_t p2);
// CMD, Voice lane, Velocity, Global lane: whether the song uses each row at all.
std::array<bool, 4> command_rows_in_use(const Song& song);

}  // namespace app
