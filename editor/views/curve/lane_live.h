// Where the voices stand in the open instrument's lane programs now, for the follow cursors of
// the lane editors and the curve plot: the live player's table pointers (published by the audio
// callback after every frame) turned back into lane rows through the row maps the packer kept
// in the published player image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace curve {

// One voice playing a lane program now.
struct LiveSpot {
  uint8_t voice = 0;
  bool stopped = false;  // the program stepped and has stopped there
  std::size_t row = 0;   // a curve's row, or a table's lane data index
  uint32_t frame = 0;    // a curve's frame (frames into the curve)
};

// UI thread: bit v when voice v sounds: its gate is on, its envelope is not silent, or it went
// silent less than 0.3 seconds ago.
uint8_t sounding_voices();

// UI thread: the voices that play lane `lane` on lane slot `slot` (0 pitch ... 5 arpeggio) now,
// each where it stands; `voice_instrument` is what each voice sounds (none: nothing). A voice
// counts when its instrument has this lane in the slot, it sounds, and its program on the slot
// runs or has stopped; on the filter slot, when the chip's one filter runs this lane.
std::vector<LiveSpot> live_lane_spots(uint8_t slot, uint16_t lane,
                                      const std::array<std::optional<uint8_t>, 3>& voice_instrument);

}  // namespace curve
