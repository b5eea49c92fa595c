// The piano-keys bar along the foot of the main window while the instrument editor is open:
// the pitch-bend strip, the mod-wheel strip and the 94 notes a clip can hold (C-0 to A-7),
// the notes the voices sound lit in their colours, played by mouse through the held keys.
#pragma once

#include "app/app.h"

#include "deckwork/color.h"
#include "deckwork/theme.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace app {

inline constexpr uint8_t kPianoNotes = 94;
inline constexpr uint8_t kPianoWhiteKeys = 55;

// Note n (1 to 94) is pitch class (n - 1) mod 12 of octave (n - 1) div 12.
bool piano_black(uint8_t note);
// The white key's index (a black key carries the index of the white key to its left).
uint8_t piano_white_index(uint8_t note);
// The key's rectangle within the key area.
ImRect piano_key_rect(uint8_t note, const ImRect& keys);
// The note under the pointer (held inside the area), black keys before white ones.
uint8_t piano_note_at(ImVec2 pointer, const ImRect& keys);

// The band's height: 62 + 10 + 12 x the UI scale.
float piano_band_height();
// The bend (-8191 to 8191) for a pointer at y on the strip; the stick (0 to 127).
int16_t piano_bend_at(float y, const ImRect& strip);
uint8_t piano_stick_at(float y, const ImRect& strip);

// What lights each note (index 1 to 94): the voices' sounding notes, their gate bits (bit 0 of
// each voice's control register in `regs`) and envelope levels; none when `show` is off.
std::array<std::optional<deckwork::Color32>, kPianoNotes + 1> piano_lights(
    bool show, uint32_t voice_notes, const std::array<uint8_t, 25>& regs, uint32_t envelopes,
    const std::array<deckwork::Color32, 3>& colours);

// Draws the bar in `band` and handles its mouse (the held keys, the bend and the stick).
void draw_piano_bar(App& app, const ImRect& band, const deckwork::Theme& theme);

// The hover text beside the pointer, painted (so that it shows in the paint log as drawn) and
// broken at its spaces to the window's width.
void painted_tooltip(std::string_view text);

// The mouse lets go of its note, bend and stick (the bar went away while they were held).
void release_piano_mouse(App& app);

}  // namespace app
