// Every song import enters here: a file is recognised by its first bytes, summarised for the
// Import page and the file window, and handed to its importer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "sidcore/base/result.h"
#include "sidcore/import/midi.h"
#include "sidcore/import/report.h"

namespace import {

enum class ImportFormat : uint8_t {
  GoatTracker = 0,
  SidFactory2 = 1,
  SidWizard = 2,
  Midi = 3,
  Unknown = 255,
};

// The name the command-line import prints for a format.
const char* format_name(ImportFormat format);

struct ImportInfo {
  std::string title;
  std::string author;
  std::optional<uint32_t> multiplier;
  uint64_t subtunes = 1;
  ImportFormat format = ImportFormat::Unknown;
  std::optional<midi::MidiSummary> midi;  // a MIDI file's parts, tempo and time signature
};

inline constexpr const char* kNotImportable =
    "not a GoatTracker, SID Factory II, SID-Wizard or MIDI file (no GTS3/GTS4/GTS5, $1337, SWM1 "
    "or MThd magic)";

// The refusal of a Morvane project handed to the import: it is opened, not imported.
inline constexpr const char* kAlreadyMorvane = "it is already a Morvane song, so open it with File > Open";

// Recognition only; never fails.
ImportFormat sniff_format(std::span<const uint8_t> bytes);
// Whether the bytes are a Morvane project's text (a JSON object with the project's keys), even
// one too damaged to open; no importer reads one.
bool is_morvane_project(std::span<const uint8_t> bytes);
// The file's summary for the subtune that will be imported, or its reader's refusal.
morvane::Result<ImportInfo> probe_file(std::span<const uint8_t> bytes, uint64_t subtune = 0);
// The file converted by its importer, or its refusal.
morvane::Result<ImportResult> import_song(std::span<const uint8_t> bytes, const ImportOptions& options);

}  // namespace import
