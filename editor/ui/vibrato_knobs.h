// The compact Vibrato editor over the two bytes of a VIB command: the Rate (one leg, frames) and
// the Depth number fields with the "follows the note" switch and the period and swing readout. The
// toolbar's Vib popup shows it for the vibrato the mod wheel plays, and an automation lane's event
// popup for a VIB event. UI thread.
#pragma once

#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <string>

namespace instrument {

// The relative frequency change a frame of a Vibrato depth (following the note, or fixed).
float vibrato_step(uint8_t depth, bool follows);
// Peak-to-peak swing in cents of a Rate (one leg, frames) and a step.
float swing_cents(uint8_t rate, float step);

}  // namespace instrument

namespace app {

// What a frame of the editor did: whether it changed the bytes, whether the Vibrato followed the
// note before, and where its fields and switch were drawn.
struct VibratoKnobsResponse {
  bool changed = false;
  bool followed_before = false;
  ImRect rate, depth, follows;
};

// "period {} frames, swing {} cents" for the bytes (" at A-4" after it when the depth is fixed).
std::string vibrato_knobs_readout(uint8_t byte0, uint8_t depth);

// Draws the editor and changes `byte0` (Rate | follows << 7) and `depth` in place. Inside a table
// of two columns each row puts its label in the first and its control in the second; outside one
// the rows stack. `hex` shows and takes the numbers as two hex digits.
VibratoKnobsResponse vibrato_knobs(uint8_t& byte0, uint8_t& depth, bool hex, const deckwork::Theme& theme);

}  // namespace app
