// The editors' one test of a command's values: whether the song's player build plays a command of
// a kind with those values, and why not; and the values a new command of a kind starts with.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "sidcore/song/song.h"

namespace lib {

// Why the player build refuses a command of `kind` with (p1, p2) in this song, worded as the
// part of a sentence after "No VIB here: " ("a following depth of 128 (the Vibrato takes 0 to
// 127)"); none when it plays the command. The song's own acceptance (Song::command_valid) and
// the build's further rules for a value (a Vibrato's leg and following depth). The tempo rules
// over the whole song are timing_edits.h's. An FX. slide at entry 1 of an empty speed table passes
// (the song takes it, and the table may be given the entry after).
std::optional<std::string> command_value_refusal(const Song& song, uint8_t kind, uint8_t p1, uint8_t p2);

// A refusal of a command of `kind` at a place as every editor words it: "No " + mnemonic + " here: "
// + reason + "." ("No VIB here: a leg of 1 frame (the Vibrato takes 2 to 127)."). `reason` is
// the part after the colon, without the closing full stop.
std::string no_command_here(uint8_t kind, std::string_view reason);

// The same for a note's velocity: "No velocity here: " + reason + ".".
std::string no_velocity_here(std::string_view reason);

// The same refusal as the status line words it (code C02): "No VIB here: a leg of 1 frame (the
// Vibrato takes 2 to 127)."; none when the build plays the command.
std::optional<std::string> command_value_refusal_text(const Song& song, uint8_t kind, uint8_t p1, uint8_t p2);

// The (p1, p2) last given to a command of each kind in this run, kept by the App for every view
// that edits commands.
using LastCommandValues = std::map<uint8_t, std::pair<uint8_t, uint8_t>>;

// A new command's values: those last given to its kind where the song plays them, else the
// song's defaults (Song::command_defaults).
std::pair<uint8_t, uint8_t> new_command_values(const Song& song, const LastCommandValues* last, uint8_t kind);

}  // namespace lib
