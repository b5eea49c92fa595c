// Small texts of music data that the views and the song mapping share: numbers in hex or
// decimal by the "Music data in hex" preference, note names, command values, curve and
// arpeggio labels, and the readers of typed note names and numbers.
//
// Thread contract: UI thread; the hex preference is a process-wide flag read at each call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sidcore/song/song.h"

namespace app {

// The `hex_data` preference ("Music data in hex"); the preferences set it, every text reads it.
bool hex_data();
void set_hex_data(bool on);

// The tracker's note names, "C-" to "B-", by semitone.
const char* note_letters(unsigned semitone);
// Note k counted from C-0 = 0: its letters and its octave ("C-0", "A#7").
std::string note_name_from_zero(unsigned k);
// A step's note byte as a name: 1 is C-0, 95 is A#7.
std::string song_note_name(uint8_t note);

// A byte as two upper-case hex digits with `hex_data` on, else decimal.
std::string number_text(uint64_t n);
// A value in upper-case hex without leading zeros with `hex_data` on, else decimal.
std::string nibble_text(uint8_t v);
// "0"; with `hex_data` a sign and two hex digits, else signed decimal ("+4", "-12").
std::string offset_text(int8_t offset);
// A command's value as short text, by kind.
std::string command_value_text(uint8_t kind, uint8_t p1, uint8_t p2);
// A lane reference: "stop", a curve's label, a table's name or the instruments that play it.
// `kind` 1 names the waveform program (its users are counted in the waveform slot).
std::string curve_label(const Song& song, uint8_t kind, uint16_t lane);
// The index as two hex digits, a space and the name; trailing white space removed.
std::string numbered_name_text(const std::vector<std::string>& names, std::size_t index);
// The name with " ↑" when the steps strictly rise, " ↓" when they strictly fall.
std::string arp_label(const std::string& name, const std::vector<int8_t>& steps);
// A VBC's value: "{curve}, from row {}" or "no curve".
std::string vibrato_curve_text(const Song& song, uint8_t p1, uint8_t p2);
// An RPT's value: "{program} program -> {curve}", "... program stopped" or none of the three.
std::string repoint_text(const Song& song, uint8_t p1, uint8_t p2);

// Signed two-decimal text with its sign: "+1.00", "-0.50".
std::string signed_two_decimals(double v);

// A typed note name ("C-4", "c#3", "C4") or a plain number up to 255 as a song pitch.
std::optional<uint8_t> parse_note_name(std::string_view text);
// A typed number: decimal with `hex_data` off, else signed hex with optional "$".
std::optional<double> parse_typed_value(std::string_view text);
// The same with the flag given: a decimal (sign, digits, fraction, exponent, or the words inf,
// infinity and nan in any case), or a signed 64-bit hexadecimal integer with optional signs and
// "$" before it. The one reader of typed numbers.
std::optional<double> parse_typed_value(std::string_view text, bool hex);
// "none" (any case) as 0, else the first word as a decimal number.
std::optional<double> parse_none_or_number(std::string_view text);

// ---- Note number text entry ----

// The settings field's note: 1 is C-0.
std::optional<double> song_note_from_text(std::string_view text);
// The MIDI field's note, 0 to 127; note names read as MIDI notes (C-4 is 60).
std::optional<double> midi_note_from_text(std::string_view text);

// ---- Number field texts ----

std::string note_field_text(double v);
std::string midi_note_text(double v);
std::string dashes_text(double v);
std::string hex_byte_text(double v);
std::string mixed_text(double v);
std::string lane_rate_text(double v, unsigned base);
std::string count_in_text(double v);
std::string signed_hex_text(double v);
std::string signed_text(double v);

}  // namespace app
