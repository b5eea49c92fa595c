/*
 * Turns song records into JSON text in two ways and puts the result on disk. The generic way walks
 * a record's fields with each_field, drops those that omitted() names and recurses through
 * write_value; to_value parses that same text back into a Json. The fixed layout of a whole
 * project is spelled out key by key in write_save_file, which borrows the generic writers for
 * nested records and groups numbers itself. All writers append to a string the caller owns, so the
 * order of calls is the order of the text.
 */
#include "sidcore/files/writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <variant>

#include "sidcore/base/replace_file.h"
#include "sidcore/files/json_text.h"
#include "sidcore/files/json_write.h"
#include "sidcore/files/record_desc.h"

namespace json {
namespace {

// Fields the record writers leave out when they hold their default.
template <class R>
bool omitted(const R&, size_t) {
  return false;
}

// The index is the field's position as each_field counts it, so adding or moving a field of the
// record shifts the case numbers here and in the other specializations.
template <>
bool omitted(const Lane& r, size_t i) {
  switch (i) {
    case 6: return r.fixed.empty();
    case 7: return r.ctl.empty();
    case 8: return r.routing == 0;
    case 9: return r.routes.empty();
    case 10: return r.rows.empty();
    case 11: return r.name.empty();
    case 12: return r.kind == 0;
    default: return false;
  }
}

template <>
bool omitted(const Marker& r, size_t i) {
  return i == 1 && r.name.empty();
}

template <>
bool omitted(const Record& r, size_t i) {
  return (i == 5 && !r.file_changed) || (i == 6 && r.lost.empty()) ||
         (i == 7 && r.changed.empty());
}

// The nested settings are compared with a default-constructed value, so changing a default in
// those types also changes which files carry the key.
template <>
bool omitted(const ExportSettings& r, size_t i) {
  return (i == 7 && !r.manifest) || (i == 8 && r.audio == AudioExport{}) ||
         (i == 9 && r.midi == MidiExport{});
}

template <>
bool omitted(const InstrData& r, size_t i) {
  auto zero = [](const auto& a) { return std::all_of(a.begin(), a.end(), [](auto b) { return b == 0; }); };
  return (i == 9 && zero(r.rates)) || (i == 10 && zero(r.drum));
}

template <>
bool omitted(const SaveFile& r, size_t i) {
  return (i == 8 && r.instr_vib.empty()) || (i == 29 && !r.rec_range) || (i == 30 && r.markers.empty()) ||
         (i == 32 && !r.import);
}

// Declared ahead because write_fields_of and write_value call each other for nested records.
template <class T>
void write_value(std::string& out, const T& v);

template <class R>
void write_fields_of(std::string& out, const R& r, bool first) {
  each_field(r, [&](size_t i, const auto& m) {
    // The omission test comes before the comma, so a skipped field leaves no stray separator, even
    // when it is the first one.
    if (omitted(r, i)) return;
    if (!first) out += ',';
    first = false;
    out += '"';
    out += Desc<R>::keys[i];
    out += "\":";
    write_value(out, m);
  });
}

template <class T>
constexpr bool is_optional = false;
template <class T>
constexpr bool is_optional<std::optional<T>> = true;

// The order of the branches matters. bool is an integral type and would print as a number further
// down, int16_t needs the signed writer, and a string has begin() and size() and would become an
// array. What matches none of the branches is taken for a record and needs a Desc with keys.
template <class T>
void write_value(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_same_v<T, int16_t>) {
    write_int(out, v);
  } else if constexpr (std::is_integral_v<T>) {
    write_uint(out, v);
  } else if constexpr (std::is_same_v<T, float>) {
    write_f32(out, v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    write_string(out, v);
  } else if constexpr (std::is_same_v<T, Json>) {
    write_compact(out, v);
  } else if constexpr (std::is_same_v<T, CurveRow>) {
    // A variant has no field list, so it goes to its own overload instead of the record branch.
    write_record(out, v);
  } else if constexpr (is_optional<T>) {
    if (v) {
      write_value(out, *v);
    } else {
      out += "null";
    }
  } else if constexpr (requires { v.begin(); v.size(); }) {
    out += '[';
    bool first = true;
    for (const auto& e : v) {
      if (!first) out += ',';
      first = false;
      write_value(out, e);
    }
    out += ']';
  } else {
    out += '{';
    write_fields_of(out, v, true);
    out += '}';
  }
}

}  // namespace

// The alternative's name becomes the single key of an outer object: a set of 5 gives {"Set":5}, a
// ramp with d = -3 and n = 8 gives {"Ramp":{"d":-3,"n":8}}.
void write_record(std::string& out, const CurveRow& r) {
  if (const auto* s = std::get_if<CurveSet>(&r)) {
    out += "{\"Set\":";
    write_uint(out, s->value);
    out += '}';
    return;
  }
  const auto& ramp = std::get<CurveRamp>(r);
  out += "{\"Ramp\":{\"d\":";
  write_int(out, ramp.d);
  out += ",\"n\":";
  write_uint(out, ramp.n);
  out += "}}";
}

void write_record(std::string& out, const Marker& r) { write_value(out, r); }
void write_record(std::string& out, const Lane& r) { write_value(out, r); }
void write_record(std::string& out, const Note& r) { write_value(out, r); }
void write_record(std::string& out, const Record& r) { write_value(out, r); }
void write_record(std::string& out, const Params& r) { write_value(out, r); }
void write_record(std::string& out, const AudioExport& r) { write_value(out, r); }
void write_record(std::string& out, const MidiExport& r) { write_value(out, r); }
void write_record(std::string& out, const ExportSettings& r) { write_value(out, r); }
void write_record(std::string& out, const InstrData& r) { write_value(out, r); }
void write_record(std::string& out, const ClipInst& r) { write_value(out, r); }
// Going through the text keeps the omissions and number forms the same as in the compact writer,
// at the cost of a parse. If the text does not parse, the result is a default Json, with no error
// reported.
template <class T>
Json to_value(const T& r) {
  std::string text;
  write_value(text, r);
  auto v = parse_json_value(text);
  return v ? std::move(*v) : Json();
}

// The template's body is only in this source file, so a further record type used elsewhere needs
// its own line here or the program will not link.
template Json to_value(const SaveFile&);
template Json to_value(const Params&);
template Json to_value(const ExportSettings&);
template Json to_value(const AudioExport&);
template Json to_value(const MidiExport&);
template Json to_value(const InstrData&);
template Json to_value(const Lane&);
template Json to_value(const ClipInst&);
template Json to_value(const CurveRow&);
template Json to_value(const Record&);
template Json to_value(const Marker&);

// With `first` false, each written field brings its own leading comma, for an object that already
// holds something. Nothing tells the caller whether any field was written.
void write_fields(std::string& out, const Lane& r, bool first) { write_fields_of(out, r, first); }
void write_fields(std::string& out, const InstrData& r, bool first) { write_fields_of(out, r, first); }

}  // namespace json

namespace song {
namespace {

// Decimal texts of every byte, so rows of bytes append without conversions.
struct ByteTexts {
  // The longest text, "255", takes three characters and no terminator is stored, so a text must be
  // read together with its length.
  char text[256][4];
  uint8_t len[256];
  ByteTexts() {
    for (int b = 0; b < 256; ++b) {
      std::string s = std::to_string(b);
      len[b] = static_cast<uint8_t>(s.size());
      std::memcpy(text[b], s.data(), s.size());
    }
  }
};
const ByteTexts kBytes;

inline void put_num(std::string& out, uint64_t v) {
  // The table ends at 255; larger numbers take the general integer writer.
  if (v < 256) {
    out.append(kBytes.text[v], kBytes.len[v]);
  } else {
    json::write_uint(out, v);
  }
}

// "[a,b,c]" (tight) or "[a, b, c]" (spaced).
template <class Seq>
void group(std::string& out, const Seq& nums, bool spaced) {
  out += '[';
  bool first = true;
  for (auto n : nums) {
    if (!first) {
      if (spaced) {
        out.append(", ", 2);
      } else {
        out += ',';
      }
    }
    first = false;
    put_num(out, n);
  }
  out += ']';
}

// An inline list of tight groups joined by ",".
template <class T>
void tight_groups(std::string& out, const std::vector<T>& items) {
  out += '[';
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    group(out, items[i], false);
  }
  out += ']';
}

// The values carry no keys, so their order is the format: a reader can tell them apart only by
// position.
void clip_group(std::string& s, const ClipInst& c) {
  s += '[';
  put_num(s, c.start);
  s += ", ";
  put_num(s, c.transpose);
  s += ", ";
  put_num(s, c.seq);
  s += ", ";
  json::write_string(s, c.name);
  s += ", ";
  put_num(s, c.offset);
  s += ", ";
  put_num(s, c.len);
  s += ']';
}

void clip_list(std::string& s, const std::vector<ClipInst>& clips) {
  s += '[';
  for (size_t i = 0; i < clips.size(); ++i) {
    if (i) s += ", ";
    clip_group(s, clips[i]);
  }
  s += ']';
}

// Also false for an empty list, so a key guarded by this vanishes both when there are no groups
// and when all are zero. One nonzero number brings back the whole list, zero groups included,
// which keeps each group at its index.
template <class T>
bool any_nonzero(const std::vector<T>& items) {
  for (const auto& g : items)
    for (auto n : g)
      if (n != 0) return true;
  return false;
}

// The top-level lines: `open` starts a key's value, `close` ends its line.
struct Layout {
  std::string out;
  void open(std::string_view k) {
    out += "  \"";
    out += k;
    out += "\": ";
  }
  // Every line closed here ends in a comma, so some other key must follow it; the last key of the
  // file is opened but not closed through this.
  void close() { out += ",\n"; }
  template <class F>
  void key(std::string_view k, F&& value) {
    open(k);
    value(out);
    close();
  }
  // A row block: "[]" when empty, else one row a line, each written by `row(out, i)`.
  template <class F>
  void rows(std::string_view k, size_t n, F&& row) {
    open(k);
    if (n == 0) {
      out += "[]";
    } else {
      out += "[\n";
      for (size_t i = 0; i < n; ++i) {
        if (i) out += ",\n";
        out += "    ";
        row(out, i);
      }
      out += "\n  ]";
    }
    close();
  }
};

void byte_list(std::string& out, const std::vector<uint8_t>& bytes) { group(out, bytes, true); }

}  // namespace

std::vector<std::string> format_byte_rows(const std::vector<uint8_t>& bytes, RowForm form) {
  const size_t n = form == RowForm::Pairs ? 2 : form == RowForm::Triples ? 3 : 5;
  std::vector<std::string> rows;
  // Seven bytes as triples give rows from 0 and 3; at 6 the group would end at 9, past the size,
  // and the loop stops.
  for (size_t i = 0; i + n <= bytes.size(); i += n) {
    rows.emplace_back();
    group(rows.back(),
          std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                               bytes.begin() + static_cast<std::ptrdiff_t>(i + n)),
          form == RowForm::SpacedFives);
  }
  return rows;
}

// The same shape and indent as the value Layout::rows writes, but without the key or the closing
// comma.
std::string rows_block(const std::vector<std::string>& rows) {
  if (rows.empty()) return "[]";
  std::string s = "[\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i) s += ",\n";
    s += "    ";
    s += rows[i];
  }
  s += "\n  ]";
  return s;
}

// The optional keys are chosen here by hand and not through omitted(), so a change to one set of
// omissions does not reach the other.
std::string write_save_file(const SaveFile& f) {
  Layout w;
  // Only an estimate to save regrowth; a longer text still fits, since the string grows.
  w.out.reserve(64 * 1024 + f.instruments.size() * 4 + f.pool.size() * 1200 + f.lanes.size() * 300);
  w.out += "{\n";
  w.key("version", [&](std::string& o) { put_num(o, f.version); });
  w.key("params", [&](std::string& o) { json::write_record(o, f.params); });
  if (!(f.export_ == ExportSettings{})) w.key("export", [&](std::string& o) { json::write_record(o, f.export_); });
  if (f.import) w.key("import", [&](std::string& o) { json::write_record(o, *f.import); });
  // Rounds up to rows of 19: 40 instruments give 58 / 19 = 3 rows, the last with two numbers, and
  // none give 0, written as "[]". The rows are only line breaks in one flat list, so they get no
  // brackets of their own.
  const size_t instr_rows = (f.instruments.size() + 18) / 19;
  w.rows("instruments", instr_rows, [&](std::string& o, size_t r) {
    for (size_t k = r * 19; k < std::min(f.instruments.size(), r * 19 + 19); ++k) {
      if (k > r * 19) o += ", ";
      put_num(o, f.instruments[k]);
    }
  });
  w.key("instr_glide", [&](std::string& o) { byte_list(o, f.instr_glide); });
  if (any_nonzero(f.instr_pw12)) w.key("instr_pw12", [&](std::string& o) { tight_groups(o, f.instr_pw12); });
  w.key("instr_gt", [&](std::string& o) { byte_list(o, f.instr_gt); });
  w.key("instr_fw", [&](std::string& o) { byte_list(o, f.instr_fw); });
  w.key("instr_vibrato", [&](std::string& o) { tight_groups(o, f.instr_vibrato); });
  if (any_nonzero(f.instr_vibgen)) w.key("instr_vibgen", [&](std::string& o) { tight_groups(o, f.instr_vibgen); });
  if (any_nonzero(f.instr_sweepgen))
    w.key("instr_sweepgen", [&](std::string& o) { tight_groups(o, f.instr_sweepgen); });
  if (any_nonzero(f.instr_rates)) w.key("instr_rates", [&](std::string& o) { tight_groups(o, f.instr_rates); });
  if (any_nonzero(f.instr_drum)) w.key("instr_drum", [&](std::string& o) { tight_groups(o, f.instr_drum); });
  w.key("speeds", [&](std::string& o) { tight_groups(o, f.speeds); });
  w.key("names", [&](std::string& o) {
    o += '[';
    for (size_t i = 0; i < f.names.size(); ++i) {
      if (i) o += ',';
      json::write_string(o, f.names[i]);
    }
    o += ']';
  });
  w.rows("lanes", f.lanes.size(), [&](std::string& o, size_t i) { json::write_record(o, f.lanes[i]); });
  w.rows("instr_lanes", f.instr_lanes.size(), [&](std::string& o, size_t i) { group(o, f.instr_lanes[i], false); });
  w.rows("pool", f.pool.size(), [&](std::string& o, size_t i) { group(o, f.pool[i], true); });
  w.rows("cmds", f.cmds.size(), [&](std::string& o, size_t i) { group(o, f.cmds[i], true); });
  w.rows("arrangement", f.arrangement.size(), [&](std::string& o, size_t i) { clip_list(o, f.arrangement[i]); });
  if (!f.kept.empty()) w.key("kept", [&](std::string& o) { clip_list(o, f.kept); });
  w.key("loop_a", [&](std::string& o) { put_num(o, f.loop_a); });
  w.key("loop_r", [&](std::string& o) { put_num(o, f.loop_r); });
  w.key("loop_b", [&](std::string& o) { put_num(o, f.loop_b); });
  w.key("loop_on", [&](std::string& o) { o += f.loop_on ? "true" : "false"; });
  if (f.rec_range) w.key("rec_range", [&](std::string& o) { group(o, *f.rec_range, true); });
  if (!f.markers.empty()) {
    w.key("markers", [&](std::string& o) {
      o += '[';
      for (size_t i = 0; i < f.markers.size(); ++i) {
        if (i) o += ',';
        json::write_record(o, f.markers[i]);
      }
      o += ']';
    });
  }
  // One filled lane is enough to write them all, the empty ones as "[]", so a row's position still
  // tells its lane.
  if (std::any_of(f.automation.begin(), f.automation.end(), [](const auto& l) { return !l.empty(); })) {
    w.rows("automation", f.automation.size(), [&](std::string& o, size_t i) {
      const auto& lane = f.automation[i];
      o += '[';
      for (size_t e = 0; e < lane.size(); ++e) {
        if (e) o += ", ";
        group(o, lane[e], true);
      }
      o += ']';
    });
  }
  // Opened without close(), because a comma before the final brace would not be valid JSON. The
  // key is there even without a value, as null.
  w.open("ui");
  if (f.ui) {
    json::write_compact(w.out, *f.ui);
  } else {
    w.out += "null";
  }
  w.out += "\n}\n";
  // A member of a local is not moved on return by itself, so the move spares copying the whole
  // text.
  return std::move(w.out);
}

// Both arguments replace what the save held: an absent ui is written as null, and an absent import
// drops its key.
std::string project_text(SaveFile save, std::optional<Json> ui, std::optional<Record> import) {
  save.ui = std::move(ui);
  save.import = std::move(import);
  return write_save_file(save);
}

}  // namespace song

namespace files {

morvane::Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  // The error is flattened into one string, the file it names followed by the reason.
  if (auto written = morvane::write_file_replacing(path, bytes); !written)
    return morvane::fail(written.error().file.string() + ": " + written.error().reason());
  return {};
}

morvane::Result<void> write_project_file(const std::filesystem::path& path, const SaveFile& save) {
  // The whole text is built in memory before the file system is touched.
  return write_file_atomic(path, song::write_save_file(save));
}

}  // namespace files
