// What a user types into a value and what a field shows: note names, typed numbers, counts.
// No state beyond the process-wide hex_data flag (editor.txt's "hex_data", read at start).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// Typed music data in hexadecimal ("$1F", "ff") rather than decimal. UI thread.
bool hex_data();
void set_hex_data(bool on);

// A song pitch (C-0 is 1) from a note name ("C#3", "c-3", "C--3") or a plain number 0 to 255
// ("60", "+60"); none for text it cannot read.
std::optional<uint8_t> parse_note_name(std::string_view text);
// What a note field shows for a MIDI note number: 0 to 11 as numbers, then "C-0" (12) upwards.
std::string note_label(uint8_t value);
// A MIDI note number from a number below 128 or a note name whose pitch is below 117 (plus 11,
// so "C-4" gives 60).
std::optional<uint8_t> parse_midi_note(std::string_view text);
// A typed number: decimal (with fraction, exponent, inf, nan), or with hex_data on a
// hexadecimal integer with optional signs and "$".
std::optional<double> parse_typed_value(std::string_view text);
// The same as parse_typed_value with the flag given.
std::optional<double> parse_typed_value(std::string_view text, bool hex);
// A count: "none" (any case) is 0, else the first word as a decimal number ("2 bars" is 2).
std::optional<double> parse_count(std::string_view text);

}  // namespace app
