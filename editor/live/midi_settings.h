// The editor's MIDI settings as midi.txt keeps them: one record per controller met, the bindings
// every controller turns, the bend range, take logs, the computer's voices and the stick's
// vibrato. The text is read once at start and written whole after every change.
//
// Threads: any (pure functions over values).
#pragma once

#include "ui/midi_texts.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace live {

struct ControllerSettings {
  std::string name;
  std::vector<keys::MidiBinding> bindings;
  std::array<std::pair<uint8_t, uint8_t>, 3> keys{{{0, 127}, {0, 127}, {0, 127}}};
  bool listen = true;
  bool notes = true;
  uint8_t voices = 0;  // bits 0-2
  // Listen on, notes on, no voices, no bindings, every range 0-127.
  bool at_defaults() const;
  bool operator==(const ControllerSettings&) const = default;
};

struct MidiSettings {
  std::vector<keys::MidiBinding> global;
  std::vector<ControllerSettings> controllers;
  uint8_t bend_range = 2;
  bool take_logs = false;
  uint8_t computer_voices = 0;
  std::array<uint8_t, 2> stick_vib{136, 88};
  bool operator==(const MidiSettings&) const = default;
};

// The text of midi.txt for the settings (LF line ends).
std::string midi_settings_text(const MidiSettings& s);
// Appends one line per binding ("cc CH NUM ID" or "note CH NUM ID").
void write_midi_bindings(const std::vector<keys::MidiBinding>& bindings, std::string& out);

// The settings a midi.txt text gives: lines it cannot read are skipped, the rest applies. The
// stick vibrato starts from `stick` and keeps it without a stick_vib line.
// A controller's name comes back byte for byte whatever it holds; a line that is not UTF-8 text
// is skipped, the other lines apply.
MidiSettings read_midi_settings(std::string_view text, std::array<uint8_t, 2> stick = {136, 88});

// The settings of the midi.txt at `path`: the defaults where there is no such file. A file there
// that cannot be read whole (past 64 MB, unreadable) gives the defaults too, and is first set
// aside as NAME.bad (a folder, pipe or device stays where it is), said in one line on standard
// error, so the next write of the settings puts nothing over the user's file.
MidiSettings read_midi_settings_file(const std::filesystem::path& path, std::array<uint8_t, 2> stick = {136, 88});

}  // namespace live
