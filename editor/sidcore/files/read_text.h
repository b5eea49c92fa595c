// Reading the saved song and the records nested in it straight from JSON text, in one pass,
// with the text reader's positions on every refusal.
#pragma once

#include <string_view>

#include "sidcore/base/result.h"
#include "sidcore/files/json_text.h"
#include "sidcore/files/records.h"

namespace json {

// One whole record from text, only blanks after it. Instantiated for SaveFile, Params,
// ExportSettings, AudioExport, MidiExport, Lane, CurveRow, ClipInst, Marker, Record, Note.
template <class T>
ReadResult<T> from_text(std::string_view text);

// The format versions this build opens, and the refusal of any other.
inline constexpr uint32_t kProjectVersion = 4;
morvane::Result<void> check_project_version(uint32_t version);

}  // namespace json

// The saved song straight from project text (the version is not judged here).
json::ReadResult<SaveFile> read_project_text(std::string_view text);

// What the text's `params` carried of the settings older files lack: `adsr_sf2` given at all
// (its key in the object form, an element at its place in the array form).
struct ParamsSeen {
  bool adsr_sf2 = false;
};

// The saved song from project text, noting what its `params` carried.
json::ReadResult<SaveFile> read_project_text(std::string_view text, ParamsSeen& seen);

// What the project loader does with a text: read it, then refuse a version it does not know.
// The refusal is the whole sentence shown to the user.
morvane::Result<SaveFile> open_project_text(std::string_view text);

using json::parse_json_value;
