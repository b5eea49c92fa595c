// What a user types into a value and what a field shows: note names, typed numbers, counts.
// No state beyond the process-wide hex_data flag (editor.txt's "hex_data", read at start).
// The flag, parse_note_name and the one-argument parse_typed_value live with the song mapping's
// texts (which read them too) and come with this header.
#pragma once

#include "mapping/texts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// From mapping/texts.h: hex_data() and set_hex_data() (typed music data in hexadecimal),
// parse_note_name (a song pitch, C-0 is 1, from "C#3", "c-3", "C--3" or a number 0 to 255) and
// parse_typed_value(text) (by the hex_data flag) and parse_typed_value(text, hex), the one reader
// of typed numbers.

// What a note field shows for a MIDI note number: 0 to 11 as numbers, then "C-0" (12) upwards.
std::string note_label(uint8_t value);
// A MIDI note number from a number below 128 or a note name whose pitch is below 117 (plus 11,
// so "C-4" gives 60).
std::optional<uint8_t> parse_midi_note(std::string_view text);
// A count: "none" (any case) is 0, else the first word as a decimal number ("2 bars" is 2).
std::optional<double> parse_count(std::string_view text);

}  // namespace app
