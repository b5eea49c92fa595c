// Field tables of the saved records: the record's name, its keys in declaration order, which
// are required, and the members they fill. Both readers (read_value.cpp, read_text.cpp) and
// the compact writers walk these tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <optional>
#include <vector>

#include "sidcore/files/records.h"

namespace json {

// What kind of container a field is, for the readers' dispatch.
template <class T>
constexpr bool is_vector = false;
template <class T>
constexpr bool is_vector<std::vector<T>> = true;
template <class T>
constexpr bool is_array = false;
// N travels with the type, which lets read_fixed insist on exactly that many elements.
template <class T, size_t N>
constexpr bool is_array<std::array<T, N>> = true;
template <class T>
constexpr bool is_optional = false;
// vread strips this one layer and sends the inner type through the same dispatch.
template <class T>
constexpr bool is_optional<std::optional<T>> = true;

// A table gives name, keys, required and members, and index i must mean the same field in the last
// three. A new field needs an entry in each and a higher count in both array types. If the count
// of required grows without a new entry, the last flag silently becomes false. The order is part
// of the format too, since the array form is read by position.
template <class R>
struct Desc;  // specialised for every record read by its field table

// Desc is only declared for types without a table, so naming its member is invalid there and the
// concept is false rather than an error.
template <class R>
concept Described = requires { Desc<R>::name; };

// Position of a key in the table, or the field count for a key to skip.
template <class R>
size_t field_index(std::string_view key) {
  constexpr auto& keys = Desc<R>::keys;
  // A plain scan in table order; keys must match exactly, including case.
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return i;
  // Compiled in only for tables that declare an alias. The alias returns the position of the
  // current key, so the readers need no special case, and refusals name the current key even if
  // the input used the old one.
  if constexpr (requires { Desc<R>::alias_key; })
    if (key == Desc<R>::alias_key) return Desc<R>::alias_index;
  return keys.size();
}

template <class R>
std::string struct_word() {
  // For Marker this gives "struct Marker", the expected part of a wrong-type refusal.
  return "struct " + std::string(Desc<R>::name);
}

template <class R>
std::string struct_elements_word() {
  // For Marker this gives "struct Marker with 2 elements", used when an array ends before a
  // required field.
  return "struct " + std::string(Desc<R>::name) + " with " + std::to_string(Desc<R>::keys.size()) +
         " elements";
}

// Calls f(member) for the field at position idx; false when f fails.
template <class R, class F, size_t... I>
bool visit_field_impl(R& r, size_t idx, F& f, std::index_sequence<I...>) {
  // Holds the result of f apart from the fold. The fold stops at the matching index because that
  // branch yields true whatever f returned. If no index matches, f is not called and true comes
  // back, so callers must rule out the field count first.
  bool ok = true;
  (void)((idx == I ? (ok = f(r.*std::get<I>(Desc<R>::members)), true) : false) || ...);
  return ok;
}

// Bridges a runtime index to a member of static type: f is instantiated for every member type in
// the table and called for one of them.
template <class R, class F>
bool visit_field(R& r, size_t idx, F&& f) {
  // Counted from members, whereas read_record counts keys. If members were shorter, the fields at
  // the end would be accepted without being read.
  constexpr size_t n = std::tuple_size_v<std::decay_t<decltype(Desc<R>::members)>>;
  return visit_field_impl(r, idx, f, std::make_index_sequence<n>{});
}

// Calls f(index, member) for every field in declaration order.
template <class R, class F, size_t... I>
void each_field_impl(const R& r, F& f, std::index_sequence<I...>) {
  (f(I, r.*std::get<I>(Desc<R>::members)), ...);
}

// The comma fold runs strictly left to right, so f sees position 0 first. Results of f are ignored
// and the walk cannot be cut short; the record is const, so f can only look.
template <class R, class F>
void each_field(const R& r, F&& f) {
  constexpr size_t n = std::tuple_size_v<std::decay_t<decltype(Desc<R>::members)>>;
  each_field_impl(r, f, std::make_index_sequence<n>{});
}

using K = std::string_view;

// Only the first field is required, so an array of one element reads and leaves name at its
// default, while an empty array is refused with length 0.
template <>
struct Desc<Marker> {
  static constexpr K name = "Marker";
  static constexpr std::array<K, 2> keys{"tick", "name"};
  static constexpr std::array<bool, 2> required{true, false};
  static constexpr auto members = std::make_tuple(&Marker::tick, &Marker::name);
};

template <>
struct Desc<ClipInst> {
  static constexpr K name = "ClipInst";
  static constexpr std::array<K, 6> keys{"start", "transpose", "seq", "name", "offset", "len"};
  // The optional fields form the tail, so arrays of three to six elements are accepted. To give
  // offset by position, name has to be given as well.
  static constexpr std::array<bool, 6> required{true, true, true, false, false, false};
  static constexpr auto members = std::make_tuple(&ClipInst::start, &ClipInst::transpose,
                                                  &ClipInst::seq, &ClipInst::name,
                                                  &ClipInst::offset, &ClipInst::len);
};

// With both fields required, the array form must have exactly two elements.
template <>
struct Desc<Note> {
  static constexpr K name = "Note";
  static constexpr std::array<K, 2> keys{"what", "count"};
  static constexpr std::array<bool, 2> required{true, true};
  static constexpr auto members = std::make_tuple(&Note::what, &Note::count);
};

template <>
struct Desc<Record> {
  static constexpr K name = "Record";
  static constexpr std::array<K, 8> keys{"file",         "format", "subtune", "multispeed",
                                         "imported",     "file_changed", "lost", "changed"};
  // imported is required but stands behind two optional fields. The object form may leave out
  // subtune and multispeed; the array form must fill their places and needs at least five
  // elements.
  static constexpr std::array<bool, 8> required{true, true, false, false, true, false, false, false};
  // An accepted second spelling of file_changed in the object form. An object holding both
  // spellings is refused as a duplicate field.
  static constexpr K alias_key = "module_changed";
  // Position of file_changed in keys, counted from 0. It must move along if a key is inserted
  // before it, or the alias would fill another member.
  static constexpr size_t alias_index = 5;
  static constexpr auto members =
      std::make_tuple(&Record::file, &Record::format, &Record::subtune, &Record::multispeed,
                      &Record::imported, &Record::file_changed, &Record::lost, &Record::changed);
};

// Read only as the payload of a Ramp row, so {"Ramp": {"d": 2, "n": 8}} and {"Ramp": [2, 8]} give
// the same result. The name is worded for refusals, where it follows "struct ".
template <>
struct Desc<CurveRamp> {
  static constexpr K name = "variant CurveRow::Ramp";
  static constexpr std::array<K, 2> keys{"d", "n"};
  static constexpr std::array<bool, 2> required{true, true};
  static constexpr auto members = std::make_tuple(&CurveRamp::d, &CurveRamp::n);
};

template <>
struct Desc<Lane> {
  static constexpr K name = "Lane";
  static constexpr std::array<K, 13> keys{"start", "end",     "repeat", "speed", "len",
                                          "data",  "fixed",   "ctl",    "routing", "routes",
                                          "rows",  "name",    "kind"};
  // len at position 4 is optional, but data right after it is required. An array therefore needs
  // six elements, and one with four is refused with length 5.
  static constexpr std::array<bool, 13> required{true,  true,  true,  true,  false, true, false,
                                                 false, false, false, false, false, false};
  static constexpr auto members =
      std::make_tuple(&Lane::start, &Lane::end, &Lane::repeat, &Lane::speed, &Lane::len,
                      &Lane::data, &Lane::fixed, &Lane::ctl, &Lane::routing, &Lane::routes,
                      &Lane::rows, &Lane::name, &Lane::kind);
};

template <>
struct Desc<InstrData> {
  static constexpr K name = "InstrData";
  static constexpr std::array<K, 12> keys{"name",    "record", "glide",    "pw12",
                                          "gt",      "fw",     "vibrato",  "vibgen",
                                          "sweepgen", "rates", "drum",     "lanes"};
  // Only record is required. An object may consist of that key alone, but an array must put a name
  // in front of it, so an empty array is refused with length 1.
  static constexpr std::array<bool, 12> required{false, true,  false, false, false, false,
                                                 false, false, false, false, false, false};
  static constexpr auto members = std::make_tuple(
      &InstrData::name, &InstrData::record, &InstrData::glide, &InstrData::pw12, &InstrData::gt,
      &InstrData::fw, &InstrData::vibrato, &InstrData::vibgen, &InstrData::sweepgen,
      &InstrData::rates, &InstrData::drum, &InstrData::lanes);
};

template <>
struct Desc<AudioExport> {
  static constexpr K name = "AudioExport";
  static constexpr std::array<K, 14> keys{"flac",       "rate",       "mix",     "voices",
                                          "instruments", "each",      "minus_chip", "noise_file",
                                          "passes",     "between_locators", "tail", "fade",
                                          "bpm",        "export_image"};
  // Empty braces set every flag to false, so both {} and [] are accepted and leave all defaults in
  // place. A key that is present still has to hold a value its field can take.
  static constexpr std::array<bool, 14> required{};
  static constexpr auto members = std::make_tuple(
      &AudioExport::flac, &AudioExport::rate, &AudioExport::mix, &AudioExport::voices,
      &AudioExport::instruments, &AudioExport::each, &AudioExport::minus_chip,
      &AudioExport::noise_file, &AudioExport::passes, &AudioExport::between_locators,
      &AudioExport::tail, &AudioExport::fade, &AudioExport::bpm, &AudioExport::export_image);
};

template <>
struct Desc<MidiExport> {
  static constexpr K name = "MidiExport";
  static constexpr std::array<K, 3> keys{"time_sig", "beat_ticks", "arps"};
  // All optional: an array may stop after any field, but a fourth element is refused.
  static constexpr std::array<bool, 3> required{};
  static constexpr auto members =
      std::make_tuple(&MidiExport::time_sig, &MidiExport::beat_ticks, &MidiExport::arps);
};

template <>
struct Desc<ExportSettings> {
  static constexpr K name = "ExportSettings";
  static constexpr std::array<K, 10> keys{"title", "author", "released", "compact", "search",
                                          "base",  "zp",     "manifest", "audio",   "midi"};
  // No field is required here either, so a new key can be added at the end without refusing inputs
  // that lack it.
  static constexpr std::array<bool, 10> required{};
  static constexpr auto members = std::make_tuple(
      &ExportSettings::title, &ExportSettings::author, &ExportSettings::released,
      &ExportSettings::compact, &ExportSettings::search, &ExportSettings::base,
      &ExportSettings::zp, &ExportSettings::manifest, &ExportSettings::audio,
      &ExportSettings::midi);
};

template <>
struct Desc<Params> {
  static constexpr K name = "Params";
  // New settings belong at the end: inserting one earlier would shift the meaning of every later
  // element in the array form. For instance, adsr_sf2 is found at position 13 there. The 51 keys
  // leave room for 13 more in the 64-bit mask of read_record.
  static constexpr std::array<K, 51> keys{
      "volume",        "filter",          "speed",          "barlength",       "filter_voice",
      "tunestart",     "tunelength",      "tunerestart",    "constant",        "swing",
      "hard_restart",  "hr_adsr",         "hr_window",      "adsr_sf2",        "write_order",
      "pulse_fetch",   "fx_tick0",        "arp_lane",       "vib_centre",      "arp_first",
      "arp_sticky",    "cutoff_bits",     "sid_model",      "origin",          "multispeed",
      "multispeed_mode", "voice_rates",   "filter_law",     "cutoff_seed",     "glide_law",
      "filt_last",     "cut_start",       "pack_freq_gen",  "pack_fold",       "pack_clipstagger",
      "pack_gstagger", "low_raster",      "freq_table",     "tuning",          "bend_rule",
      "pitch_layer",   "buffered_writes", "buffer_form",    "note_delay",      "time_sig",
      "beat_ticks",    "count_in",        "count_song",     "rec_click",       "loop_take",
      "last_clip_wins"};
  // Nine flags are written out and the other 42 default to false, so volume to constant are
  // required and everything from swing on may be absent. An array of nine elements is thus the
  // shortest accepted.
  static constexpr std::array<bool, 51> required{true, true, true, true, true,
                                                 true, true, true, true};
  using P = Params;
  // Must follow the order of keys exactly. Two swapped members of the same type still compile, and
  // each setting would then land in the other's place.
  static constexpr auto members = std::make_tuple(
      &P::volume, &P::filter, &P::speed, &P::barlength, &P::filter_voice, &P::tunestart,
      &P::tunelength, &P::tunerestart, &P::constant, &P::swing, &P::hard_restart, &P::hr_adsr,
      &P::hr_window, &P::adsr_sf2, &P::write_order, &P::pulse_fetch, &P::fx_tick0, &P::arp_lane,
      &P::vib_centre, &P::arp_first, &P::arp_sticky, &P::cutoff_bits, &P::sid_model, &P::origin,
      &P::multispeed, &P::multispeed_mode, &P::voice_rates, &P::filter_law, &P::cutoff_seed,
      &P::glide_law, &P::filt_last, &P::cut_start, &P::pack_freq_gen, &P::pack_fold,
      &P::pack_clipstagger, &P::pack_gstagger, &P::low_raster, &P::freq_table, &P::tuning,
      &P::bend_rule, &P::pitch_layer, &P::buffered_writes, &P::buffer_form, &P::note_delay,
      &P::time_sig, &P::beat_ticks, &P::count_in, &P::count_song, &P::rec_click, &P::loop_take,
      &P::last_clip_wins);
};

template <>
struct Desc<SaveFile> {
  static constexpr K name = "SaveFile";
  static constexpr std::array<K, 35> keys{
      "version",      "params",      "instruments",   "instr_glide", "instr_pw12",
      "instr_gt",     "instr_fw",    "instr_vibrato", "instr_vib",   "instr_vibgen",
      "instr_sweepgen", "instr_rates", "instr_drum",  "speeds",      "lanes",
      "instr_lanes",  "arp",         "wave",          "filt",        "pulse",
      "pool",         "cmds",        "arrangement",   "kept",        "names",
      "loop_a",       "loop_r",      "loop_b",        "loop_on",     "rec_range",
      "markers",      "ui",          "import",        "automation",  "export"};
  // The required fields are version, params and instruments at positions 0 to 2, and pool, cmds
  // and arrangement at 20 to 22. The array form therefore needs at least 23 elements; with only
  // three, the refusal reports length 20. The last twelve flags are left to default to false.
  static constexpr std::array<bool, 35> required{true,  true,  true,  false, false, false, false,
                                                 false, false, false, false, false, false, false,
                                                 false, false, false, false, false, false, true,
                                                 true,  true};
  using S = SaveFile;
  // The member export_ has an underscore because export is a C++ keyword; the key in the saved
  // data is plain "export".
  static constexpr auto members = std::make_tuple(
      &S::version, &S::params, &S::instruments, &S::instr_glide, &S::instr_pw12, &S::instr_gt,
      &S::instr_fw, &S::instr_vibrato, &S::instr_vib, &S::instr_vibgen, &S::instr_sweepgen,
      &S::instr_rates, &S::instr_drum, &S::speeds, &S::lanes, &S::instr_lanes, &S::arp, &S::wave,
      &S::filt, &S::pulse, &S::pool, &S::cmds, &S::arrangement, &S::kept, &S::names, &S::loop_a,
      &S::loop_r, &S::loop_b, &S::loop_on, &S::rec_range, &S::markers, &S::ui, &S::import,
      &S::automation, &S::export_);
};

// Neither field may be missing, and the table checks only presence and type, not which value
// sidins holds.
template <>
struct Desc<InstrFile> {
  static constexpr K name = "InstrFile";
  static constexpr std::array<K, 2> keys{"sidins", "instruments"};
  static constexpr std::array<bool, 2> required{true, true};
  static constexpr auto members = std::make_tuple(&InstrFile::sidins, &InstrFile::instruments);
};

template <>
struct Desc<CopiedClip> {
  static constexpr K name = "CopiedClip";
  static constexpr std::array<K, 6> keys{"voice", "start", "transpose", "name", "steps", "cmds"};
  // steps at position 4 is required behind the optional transpose and name, so an array needs five
  // elements, while an object may omit those two.
  static constexpr std::array<bool, 6> required{true, true, false, false, true, false};
  static constexpr auto members =
      std::make_tuple(&CopiedClip::voice, &CopiedClip::start, &CopiedClip::transpose,
                      &CopiedClip::name, &CopiedClip::steps, &CopiedClip::cmds);
};

// Here number is an ordinary table field, so an array of two elements works as well. CopiedInstr
// and CopiedLane are read by their own functions and accept only objects.
template <>
struct Desc<CopiedSpeed> {
  static constexpr K name = "CopiedSpeed";
  static constexpr std::array<K, 2> keys{"number", "speed"};
  static constexpr std::array<bool, 2> required{true, true};
  static constexpr auto members = std::make_tuple(&CopiedSpeed::number, &CopiedSpeed::speed);
};

template <>
struct Desc<Clips> {
  static constexpr K name = "Clips";
  static constexpr std::array<K, 6> keys{"sidclips", "version", "clips",
                                         "instruments", "lanes", "speeds"};
  // The first three are required, so data without instruments, lanes or speeds still reads. The
  // version is stored but not compared with anything at this level.
  static constexpr std::array<bool, 6> required{true, true, true, false, false, false};
  static constexpr auto members =
      std::make_tuple(&Clips::sidclips, &Clips::version, &Clips::clips, &Clips::instruments,
                      &Clips::lanes, &Clips::speeds);
};

// The kind words of the number shapes.
template <class T>
constexpr std::string_view kind_word();
// The primary template has no body, so using a number type without a line here as a constant stops
// the build. The words end up in refusals as the expected kind.
template <> constexpr std::string_view kind_word<uint8_t>() { return "u8"; }
template <> constexpr std::string_view kind_word<uint16_t>() { return "u16"; }
template <> constexpr std::string_view kind_word<int16_t>() { return "i16"; }
template <> constexpr std::string_view kind_word<uint32_t>() { return "u32"; }
template <> constexpr std::string_view kind_word<uint64_t>() { return "u64"; }
template <> constexpr std::string_view kind_word<count64>() { return "usize"; }
template <> constexpr std::string_view kind_word<float>() { return "f32"; }

// Lists exact types and leaves out bool and float, which have their own branches in vread. A new
// integer type needs an entry here and a kind_word; without the entry it would be treated as a
// record and fail to compile.
template <class T>
concept Integer = std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t> ||
                  std::is_same_v<T, int16_t> || std::is_same_v<T, uint32_t> ||
                  std::is_same_v<T, uint64_t> || std::is_same_v<T, count64>;

inline std::string array_word(size_t n) { return "an array of length " + std::to_string(n); }
// One takes the singular: 1 gives "1 element in sequence", 4 gives "4 elements in sequence".
inline std::string in_sequence_word(size_t n) {
  return n == 1 ? "1 element in sequence" : std::to_string(n) + " elements in sequence";
}

}  // namespace json
