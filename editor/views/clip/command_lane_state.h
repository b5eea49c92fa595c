// What the clip editor keeps between frames for its command lane: the command entry list while
// it is open, the ARP list, the gutter's relative switch and the relative base of a drag, the
// operands each kind was last given, and the lane's own clipboard.
//
// Thread contract: UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "imgui.h"

#include "sidcore/store/command_values.h"

namespace clip {

// One command-lane mark as copied, pasted or dragged: its row code (0 CMD, 1 Voice lane,
// 2 Global lane, 3 Velocity), its clip step and its bytes (a velocity's in p1).
struct CommandMark {
  uint8_t row = 0;
  int64_t step = 0;
  uint8_t kind = 0, p1 = 0, p2 = 0;
  bool operator==(const CommandMark&) const = default;
};

// The command entry list: the slot it opened on, or the picked notes it acts on.
struct CommandEntryPopup {
  uint8_t pattern = 0;
  uint32_t pattern_step = 0;
  int64_t clip_step = 0;        // negative in the lead-in
  std::optional<uint8_t> lane;  // the target row: none the CMD cells, 0..2 the voice lane, 3 global
  ImVec2 anchor{0, 0};
  std::vector<uint64_t> notes;  // the picked notes' pattern steps
  bool just_opened = true;
  bool closing = false;  // Escape: the list closes on its next frame
};

// The relative base of one drag of the gutter's fields: every target's operands when the drag's
// first change was made, and the changed mark's.
struct RelativeBase {
  std::vector<std::pair<uint64_t, std::pair<uint8_t, uint8_t>>> marks;  // (mark id, (p1, p2))
  uint64_t id = 0;
  uint8_t p1 = 0, p2 = 0;
};

struct CommandLaneState {
  std::optional<CommandEntryPopup> entry;
  bool relative_edits = false;
  std::optional<RelativeBase> relative_base;
  // The App's values last given to each command kind (App::last_command_values), which the
  // entry list starts a new command on and every value edit writes; none: nothing is kept.
  lib::LastCommandValues* last_command_values = nullptr;
  std::vector<CommandMark> clipboard;  // steps relative to the first copied
  // The arpeggio a hovered entry of the ARP list lets the user hear: the store's audition gives
  // the note's instrument that arpeggio, and the clip editor's ear sounds the note.
  struct ArpPreview {
    uint8_t number = 0, instrument = 0, voice = 0;
    bool seen = false;      // the list was drawn this frame
    bool sounding = false;  // the note was started (a frame after the first audition)
    double since = 0;       // the frame time the entry was first heard
  };
  std::optional<ArpPreview> arp_preview;
  // The program kind (1..3) the RPT gallery lists in place of the command's own, while it is open.
  std::optional<uint8_t> rpt_kind_shown;
};

}  // namespace clip
