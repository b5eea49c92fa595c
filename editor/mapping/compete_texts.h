// The question every placement of a command, velocity or bend dot asks (what already there would
// it compete with), the tries of moving commands between a clip's CMD row and its voice's
// automation lane, and the wording of why a slide cannot become bend points.
//
// Thread contract: UI thread, inside the store's song read; pure (the lane move changes only the
// snapshot it is given).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mapping/command_writes.h"
#include "sidcore/render/analysis/slides.h"
#include "sidcore/song/song_compete.h"

namespace app {

// Where a command is put or tested: a clip step, or an automation lane tick (lane 3 Global).
struct CommandPlace {
  bool on_lane = false;
  uint8_t pattern = 0;
  uint32_t step = 0;
  std::size_t lane = 0;
  uint32_t tick = 0;
  static CommandPlace clip_step(uint8_t pattern, uint32_t step) { return {false, pattern, step, 0, 0}; }
  static CommandPlace lane_tick(std::size_t lane, uint32_t tick) { return {true, 0, 0, lane, tick}; }
};

struct Candidate {
  bool velocity = false;
  uint8_t kind = 0;
  uint8_t p1 = 0;
};

using SkipSounding = std::function<bool(const compete::CompeteItem&)>;

// "{} at tick {} sets {} too", or none.
std::optional<std::string> first_competitor(const Song& song, const CommandPlace& place, const Candidate& candidate,
                                            const SkipSounding& skip);

// The kinds an automation lane takes, ascending (lane 3 the Global lane).
std::vector<uint8_t> lane_kinds(std::size_t lane);

struct CommandMove {
  uint8_t source_row = 0;  // 0 CMD, 1 Voice lane
  int64_t step = 0;        // in the window
  uint8_t kind = 0, p1 = 0, p2 = 0;
};

struct MoveCheck {
  enum Outcome { done, refused } outcome = done;
  std::string text;  // a refusal's sentence; empty for a silent one
  bool operator==(const MoveCheck&) const = default;
};

MoveCheck check_command_move_to_lane(CommandSnapshot& snapshot, const Song& song, const std::vector<CommandMove>& moves,
                                     uint8_t target_row, int64_t offset, bool copy, uint8_t pattern,
                                     uint64_t first_step, uint32_t first_tick, uint64_t length);

// Per pattern step the song plays: the (voice, tick) places it plays at.
std::map<uint32_t, std::vector<std::pair<std::size_t, uint32_t>>> pattern_step_places(const Song& song,
                                                                                       uint8_t pattern);

struct ShiftedPlace {
  std::size_t lane = 0;
  uint16_t source = 0, target = 0;
  bool operator==(const ShiftedPlace&) const = default;
};
std::vector<ShiftedPlace> shift_places(const std::vector<std::pair<std::size_t, uint32_t>>& places, int64_t offset,
                                       bool& overflow);

// The text of status B03 for a slide that stays as it was.
std::string slide_refusal_text(const Song& song, const slides::Left& refusal);

}  // namespace app
