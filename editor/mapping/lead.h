// What sounds into a clip from before its start and what follows its end on its voice, as
// plain step data in a pattern's own layout (4 bytes a tick, 3 bytes a command cell).
//
// Thread contract: UI thread, inside the store's song read; pure.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sidcore/song/song.h"

namespace app {

struct LeadSteps {
  std::vector<uint8_t> steps;  // 4 bytes a tick, notes re-expressed against the clip asked about
  std::vector<uint8_t> cells;  // 3 bytes a tick, as stored
  std::size_t ticks() const { return steps.size() / 4; }
  bool operator==(const LeadSteps&) const = default;
};

// Every tick from the last note struck before the clip's start up to that start; none when
// no tick before it strikes a note (or the voice or clip does not exist).
std::optional<LeadSteps> lead_in_steps(const Song& song, std::size_t voice, std::size_t clip,
                                       const std::vector<VisibleSpan>& spans);
// Every tick from the clip's end up to and including the next that strikes a note or holds a
// bend point; empty when nothing follows.
LeadSteps lead_out_steps(const Song& song, std::size_t voice, std::size_t clip,
                         const std::vector<VisibleSpan>& spans);

// A step's note shown against a clip of another transpose (mod 256; empty, gate off and
// untransposed notes stay).
uint8_t reexpress_note(uint8_t note, uint8_t flags, int8_t from, int8_t to);

// The clip's first step needs no lead-in: it strikes a note that does not glide untied.
bool first_step_stands_alone(const Song& song, const ClipInst& clip);

}  // namespace app
