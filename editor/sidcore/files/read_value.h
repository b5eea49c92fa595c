// Reading the saved records from a parsed value (the value road), and from buffered copies
// of a copied instrument's or lane's own object (the buffered road). Messages carry no position.
#pragma once

#include "sidcore/base/result.h"
#include "sidcore/files/json.h"
#include "sidcore/files/records.h"

namespace json {

// Reads one record (object or array form, by its field table) from a value it takes over.
// Instantiated for every record: SaveFile, Params, ExportSettings, AudioExport, MidiExport,
// InstrData, Lane, CurveRow, ClipInst, Marker, Record, Note, InstrFile, Clips, CopiedClip,
// CopiedInstr, CopiedLane, CopiedSpeed.
template <class T>
morvane::Result<T> from_value(Json value);

// The buffered road of a copied instrument or lane: the record read from the kept entries
// (an object of the keys its copy did not take).
template <class T>
morvane::Result<T> from_content(Json kept);

}  // namespace json

// The saved song from a parsed value: an object by its keys, an array by position.
morvane::Result<SaveFile> read_project_value(Json value);
// The array form only (any other value is refused as a SaveFile of the wrong kind).
morvane::Result<SaveFile> save_file_from_value_array(Json value);
// The instrument file and the clip text records.
morvane::Result<InstrFile> read_instr_file_value(Json value);
morvane::Result<Clips> read_clips_value(Json value);
morvane::Result<Record> read_record_value(Json value);
