// The project writer: a SaveFile as project text in its fixed layout, the records' compact
// one-line form, and writing a file under a temporary name renamed into place.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "sidcore/base/result.h"
#include "sidcore/files/records.h"

namespace song {

// The whole project text: LF line ends, top-level keys in the writer's order, "ui" last.
std::string write_save_file(const SaveFile& save);

// The project text of a saved song with the editor's ui value and import record put in.
std::string project_text(SaveFile save, std::optional<Json> ui, std::optional<Record> import);

// The bracketed row texts of song::format_byte_rows: bytes cut into whole groups of 2 or 3
// (tight) or 5 (spaced); a short group left at the end gives no row.
enum class RowForm { Pairs, Triples, SpacedFives };
std::vector<std::string> format_byte_rows(const std::vector<uint8_t>& bytes, RowForm form);

// A list of rows as a multi-line list value: "[]" when empty, else one row a line.
std::string rows_block(const std::vector<std::string>& rows);

}  // namespace song

namespace json {

// Compact text of a record: "{", its written fields in declaration order, "}", no blanks.
void write_record(std::string& out, const Marker& r);
void write_record(std::string& out, const Lane& r);
void write_record(std::string& out, const CurveRow& r);
void write_record(std::string& out, const Note& r);
void write_record(std::string& out, const Record& r);
void write_record(std::string& out, const Params& r);
void write_record(std::string& out, const AudioExport& r);
void write_record(std::string& out, const MidiExport& r);
void write_record(std::string& out, const ExportSettings& r);
void write_record(std::string& out, const InstrData& r);
void write_record(std::string& out, const ClipInst& r);

// The value form of a record: an object of its written fields (the same omissions as the
// compact form; a SaveFile leaves out an empty instr_vib and markers and an absent rec_range
// and import, and writes every other field). Instantiated for SaveFile, Params,
// ExportSettings, AudioExport, MidiExport, InstrData, Lane, ClipInst, CurveRow, Record, Marker.
template <class T>
Json to_value(const T& record);

// Only the written fields, each after a comma unless `first`, into an object the caller opened.
void write_fields(std::string& out, const Lane& r, bool first);
void write_fields(std::string& out, const InstrData& r, bool first);

}  // namespace json

namespace files {

// Writes the bytes to PATH.tmp and renames it over PATH, so the old file survives a failed
// write. The refusal is the system's text, with the path.
morvane::Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// The project text of `save` written to `path` the same way.
morvane::Result<void> write_project_file(const std::filesystem::path& path, const SaveFile& save);

}  // namespace files
