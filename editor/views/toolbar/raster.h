// The Raster box's faces: the player's rasterlines a frame as numbers or bars, "CANNOT PLAY"
// while the packer refuses the song (flashing on each new refusal), "ERR: " and the code while a
// file operation's failure stands. The texts, the flash and the hover are worked out here;
// the toolbar frames and paints the box.
#pragma once

#include "ui/status.h"

#include <cstdint>
#include <optional>
#include <string>

namespace toolbar {

struct RasterLoad {
  float now = 0, lowest = 0, mean = 0, highest = 0;
};

// The numbers face's texts: the now value and "lowest/mean/highest", each rounded; "--" and
// "--/--/--" before the stretch's first frame.
struct RasterTexts {
  std::string now, stretch;
};
RasterTexts raster_texts(std::optional<RasterLoad> lines);

// The refusal count the box last saw and when it first saw it.
struct FlashMemory {
  std::optional<uint64_t> count;
  double start = 0;
  // The refused song's pulse: the song count it began with and when (none without a refusal).
  std::optional<uint64_t> pulse_count;
  double pulse_start = 0;
};
// The flash strength of a refusal: 1 for 0.08 s from a new count, then (1 - (e - 0.08) / 0.4)
// squared down to 0 at 0.48 s; a refusal there before the box first looked does not flash.
float flash_strength(FlashMemory& memory, bool refused, uint64_t count, double now);

// "CANNOT PLAY" during a flash, else "ERR: " and the code with an error code, else "CANNOT
// PLAY" with a refusal; empty without a message.
std::string raster_message(bool refused, float flash, const std::optional<app::StatusMessage>& status);
bool has_error_code(const std::optional<app::StatusMessage>& status);

// The hover text of the box (without the bars face's tallest-bar line).
std::string raster_hover(bool refused, bool bars, const std::optional<app::StatusMessage>& status,
                         bool message_shown, std::optional<RasterLoad> cycles);

// What a click on the box does.
enum class RasterClick : uint8_t { OpenErrorHelp, FlipFace, OpenCapacity };
RasterClick raster_click(bool refused, const std::optional<app::StatusMessage>& status);

}  // namespace toolbar
