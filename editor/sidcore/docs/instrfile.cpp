/*
 * Writes instruments as a fixed-layout JSON text and reads them back from three kinds of input.
 * read() picks the kind from the leading bytes or the top-level keys and passes the value to
 * from_instr_file or from_song_file, whose lists then go through checked(). Input beginning "GTI"
 * goes to the caller's reader instead, and its result is returned without that check. Failures
 * come back as one sentence.
 */
#include "sidcore/docs/instrfile.h"

#include <algorithm>

#include "sidcore/files/json_text.h"
#include "sidcore/files/json_write.h"
#include "sidcore/files/read_value.h"
#include "sidcore/files/writer.h"
#include "sidcore/files/version.h"
#include "sidcore/song/song.h"

namespace instrfile {

namespace {

constexpr const char* NEITHER = "neither an instrument file, a song nor a GoatTracker instrument";

// Writes the comma before each value except the first, so an empty collection gives [].
template <class C>
void numbers(std::string& out, const C& values) {
  out += '[';
  bool first = true;
  for (auto v : values) {
    if (!first) out += ',';
    first = false;
    json::write_uint(out, v);
  }
  out += ']';
}

// Ends with a comma, as key_number does, so another key must follow. write_one closes the object
// with "lanes", which is written without these helpers.
template <class C>
void key_array(std::string& out, const char* key, const C& values) {
  out += "      \"";
  out += key;
  out += "\": ";
  numbers(out, values);
  out += ",\n";
}

void key_number(std::string& out, const char* key, unsigned v) {
  out += "      \"";
  out += key;
  out += "\": ";
  json::write_uint(out, v);
  out += ",\n";
}

// An empty collection also counts as all zero, so its key would be left out.
template <class C>
bool all_zero(const C& values) {
  return std::all_of(values.begin(), values.end(), [](auto v) { return v == 0; });
}

void write_one(std::string& out, const InstrData& d) {
  out += "    {\n      \"name\": ";
  json::write_string(out, d.name);
  out += ",\n";
  key_array(out, "record", d.record);
  key_number(out, "glide", d.glide);
  key_array(out, "pw12", d.pw12);
  key_number(out, "gt", d.gt);
  key_number(out, "fw", d.fw);
  key_array(out, "vibrato", d.vibrato);
  key_array(out, "vibgen", d.vibgen);
  key_array(out, "sweepgen", d.sweepgen);
  // The lanes' own step rates and the percussive mark, written only where the instrument has them.
  if (!all_zero(d.rates)) key_array(out, "rates", d.rates);
  if (!all_zero(d.drum)) key_array(out, "drum", d.drum);
  out += "      \"lanes\": [\n";
  // A lane's position in the array is its slot, so an empty slot is written as null; dropping it
  // would move the later lanes down.
  for (std::size_t i = 0; i < d.lanes.size(); ++i) {
    out += "        ";
    if (d.lanes[i])
      json::write_record(out, *d.lanes[i]);
    else
      out += "null";
    out += i + 1 < d.lanes.size() ? ",\n" : "\n";
  }
  out += "      ]\n    }";
}

// Refuses formats above FORMAT rather than reading part of them. The value is taken by value
// because the reader consumes it.
morvane::Result<std::vector<InstrData>> from_instr_file(Json value) {
  auto file = read_instr_file_value(std::move(value));
  if (!file) return morvane::fail("a damaged instrument file: " + file.error());
  if (file->sidins > FORMAT)
    return morvane::fail("an instrument file from a newer build (format " +
                         std::to_string(file->sidins) + "; this one reads up to 2)");
  // The vibrato generator's bytes mean nothing before format 2.
  if (file->sidins < 2)
    for (InstrData& d : file->instruments) d.vibgen = {};
  return std::move(file->instruments);
}

// Accepts versions 1 to 4 and lets Song::from_save build the song, so the instruments are taken
// from a loaded song and not from the raw save.
morvane::Result<std::vector<InstrData>> from_song_file(Json value) {
  auto save = read_project_value(std::move(value));
  if (!save) return morvane::fail("a damaged song file: " + save.error());
  if (save->version == 0 || save->version > 4)
    return morvane::fail(files::version_refusal(save->version));
  Song song = Song::from_save(std::move(*save));
  std::vector<InstrData> out;
  // Slots that give no instrument data are skipped, so a position in the result can be lower than
  // the slot number.
  for (std::size_t i = 0; i < song.names.size(); ++i)
    if (auto d = song.instrument_data(i)) out.push_back(std::move(*d));
  return out;
}

// One bad instrument refuses the whole list. The sentence says which: nothing is added for a list
// of one, otherwise the name, and for an unnamed one its place counted from 1, such as "instrument
// 2 of the 3: ".
morvane::Result<std::vector<InstrData>> checked(std::vector<InstrData> list) {
  if (list.empty()) return morvane::fail("the file holds no instruments");
  for (std::size_t k = 0; k < list.size(); ++k) {
    auto ok = Song::check_lanes(list[k]);
    if (ok) continue;
    if (list.size() == 1) return morvane::fail(ok.error());
    if (!list[k].name.empty()) return morvane::fail(list[k].name + ": " + ok.error());
    return morvane::fail("instrument " + std::to_string(k + 1) + " of the " +
                         std::to_string(list.size()) + ": " + ok.error());
  }
  return list;
}

}  // namespace

// An empty list still gives a complete file, but read() refuses it because it holds no
// instruments.
std::string write(const std::vector<InstrData>& instruments) {
  std::string out = "{\n  \"sidins\": 2,\n  \"instruments\": [\n";
  for (std::size_t i = 0; i < instruments.size(); ++i) {
    write_one(out, instruments[i]);
    out += i + 1 < instruments.size() ? ",\n" : "\n";
  }
  out += "  ]\n}\n";
  return out;
}

morvane::Result<std::vector<InstrData>> read(std::string_view bytes, const GtReader& gt) {
  // Tested before the UTF-8 and JSON checks, which a binary instrument need not pass.
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "GTI") {
    // The reader is optional; with the default empty function, such input is refused like an
    // unknown one.
    if (!gt) return morvane::fail(NEITHER);
    auto one = gt(bytes);
    if (!one) return morvane::fail(one.error());
    return std::vector<InstrData>{std::move(*one)};
  }
  if (!json::valid_utf8(bytes)) return morvane::fail(NEITHER);
  auto value = json::parse_json_value(bytes);
  if (!value || !value->is_object()) return morvane::fail(NEITHER);
  morvane::Result<std::vector<InstrData>> list;
  // The order matters: an instrument file has both keys, so testing "instruments" first would send
  // it to the song reader.
  if (value->contains("sidins"))
    list = from_instr_file(std::move(*value));
  else if (value->contains("instruments"))
    list = from_song_file(std::move(*value));
  else
    return morvane::fail(NEITHER);
  if (!list) return list;
  return checked(std::move(*list));
}

}  // namespace instrfile
