// The pickers' pieces shared by their files: the hover report of a gallery's cells, the
// preview bookkeeping, the auditions and labelled edits.
#pragma once

#include "views/instrument/picker.h"

#include <functional>

namespace instrument {

// The pointer over a gallery's cells this frame: 0 none, 1 the own cell, 2 another (entry).
struct PreviewHover {
  uint8_t kind = 0;
  std::size_t entry = 0;
};
// The hover preview's step for a gallery drawn this frame: starts, keeps or ends the audition
// of the hovered entry, and notes the frame and the list's area.
void preview_step(GalleryPreview& p, const PreviewHover& hover, uint8_t instr, uint8_t slot, const ImRect& area,
                  const std::function<void(std::size_t)>& audition);

// Heard only, no undo step: the instrument's arpeggio slot on the lane; its waveform slot
// joining the lane (and its first-frame byte, when asked). The clicks' steps are the store's
// "Pick arpeggio" and "Join waveform program".
void audition_arpeggio(uint8_t instr, uint16_t lane);
void audition_wave_program(uint8_t instr, const WaveTake& take);
// A typed program name: "Rename curve" for a curve, else "Name arpeggio"; nothing when unchanged.
void name_program(uint16_t lane, const std::string& text);

}  // namespace instrument
