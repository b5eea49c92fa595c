/*
 * Reads project text straight into records, without building a value tree first. from_text checks
 * the encoding, then tread picks a reader by the C++ type of the target, and lists, arrays and
 * records call tread again for their parts. A reader returns false to stop the whole read, with
 * the refusal held by the TextReader; one raised without a position gets it from the nearest
 * enclosing container, or from from_text at the top. The project functions at the end strip a
 * byte-order mark, note which settings were given and check the version.
 */
#include "sidcore/files/read_text.h"

#include <limits>
#include <optional>
#include <variant>

#include "sidcore/files/float_range.h"
#include "sidcore/files/json_words.h"
#include "sidcore/files/record_desc.h"

namespace json {
namespace {

// Declared ahead because the container readers call tread and tread calls them.
template <class T>
bool tread(TextReader& t, T& out);


bool eof_value(TextReader& t) { return t.fail_peek("EOF while parsing a value"); }

// A number where a number shape is due; anything else is a type mismatch.
bool text_number(TextReader& t, Num& n, std::string_view kind) {
  int c = t.peek_ws();
  if (c == -1) return eof_value(t);
  if (c != '-' && (c < '0' || c > '9')) return t.invalid_type(kind);
  return t.read_number(n);
}

// Plain digits take a quick path; signs, fractions, exponents and refusals go through read_number.
// For u8, 255 is stored at once, while 256 is read a second time to be refused.
template <Integer T>
bool read_int(TextReader& t, T& out) {
  constexpr auto kind = kind_word<T>();
  // This test only keeps out the end of text, a minus, quotes and the like; plain_uint decides
  // whether a number stands here. If it says no, the full read below goes on without a seek, so
  // plain_uint must leave the position at the number.
  if (uint64_t v = 0; t.peek_ws() >= '0') {
    const size_t at = t.pos();
    if (t.plain_uint(v)) {
      if (v <= std::numeric_limits<T>::max()) {
        out = static_cast<T>(v);
        return true;
      }
      t.seek(at);  // out of range: the full reader words the refusal
    }
  }
  Num n;
  if (!text_number(t, n, kind)) return false;
  if (n.kind == Num::U) {
    if (n.u > static_cast<uint64_t>(std::numeric_limits<T>::max()))
      return t.fail_here(invalid_value(integer_word(n.u), kind));
    out = static_cast<T>(n.u);
    return true;
  }
  if (n.kind == Num::I) {
    if (!std::numeric_limits<T>::is_signed || n.i < static_cast<int64_t>(std::numeric_limits<T>::min()))
      return t.fail_here(invalid_value(integer_word(n.i), kind));
    out = static_cast<T>(n.i);
    return true;
  }
  // A floating-point token is a type mismatch even when its value is whole, such as 1.0.
  return t.fail_here(invalid_type(unexpected(n), kind));
}

bool read_f32(TextReader& t, float& out) {
  Num n;
  if (!text_number(t, n, "f32")) return false;
  if (n.kind == Num::U) {
    out = static_cast<float>(n.u);
  } else if (n.kind == Num::I) {
    out = static_cast<float>(n.i);
  } else if (auto f = f32_of_double(n.f)) {
    out = *f;
  } else {
    return t.fail_here(invalid_value(unexpected(n), "f32"));
  }
  return true;
}

bool read_bool(TextReader& t, bool& out) {
  int c = t.peek_ws();
  if (c == -1) return eof_value(t);
  if (c == 't') {
    t.eat();
    // Set before the rest of the word is checked, so out means nothing when this returns false.
    out = true;
    return t.ident("rue");
  }
  if (c == 'f') {
    t.eat();
    out = false;
    return t.ident("alse");
  }
  return t.invalid_type("a boolean");
}

bool read_str(TextReader& t, std::string& out) {
  int c = t.peek_ws();
  if (c == -1) return eof_value(t);
  if (c != '"') return t.invalid_type("a string");
  t.eat();
  out.clear();
  return t.read_string(out);
}

// A bracketed container: one unit of budget while open; a refusal raised inside without a
// position is placed where the reader gives up, after trying to close the container.
template <class Body>
bool container(TextReader& t, char open, Body&& body) {
  if (!t.take_depth()) return false;
  t.eat();
  bool ok = body();
  t.give_depth();
  // The body leaves the closing bracket unread. When a fixed array or a record has filled its last
  // position, an extra element is therefore refused here.
  if (ok) return open == '[' ? t.end_seq() : t.end_map();
  // A refusal already placed by an inner reader keeps its position. For the ClipInst text [0,0]
  // the missing field is raised unplaced, the list is closed, and the column becomes 5.
  if (!t.placed()) {
    if (open == '[') {
      t.close_seq_quiet();
    } else {
      t.close_map_quiet();
    }
    t.place_here();
  }
  return false;
}

template <class T>
bool read_list(TextReader& t, std::vector<T>& out) {
  int c = t.peek_ws();
  if (c == -1) return eof_value(t);
  if (c != '[') return t.invalid_type("a sequence");
  out.clear();
  return container(t, '[', [&] {
    bool first = true, has = false;
    for (;;) {
      if (!t.seq_next(first, has)) return false;
      if (!has) return true;
      // The element is built in the list and read in place, so after a failure the list ends with
      // a partly read element.
      out.emplace_back();
      if (!tread(t, out.back())) return false;
    }
  });
}

template <class T, size_t N>
bool read_fixed(TextReader& t, std::array<T, N>& out) {
  int c = t.peek_ws();
  if (c == -1) return eof_value(t);
  if (c != '[') return t.invalid_type(array_word(N));
  return container(t, '[', [&] {
    bool first = true, has = false;
    for (size_t i = 0; i < N; ++i) {
      if (!t.seq_next(first, has)) return false;
      // The index equals the number of elements read: [3] for two elements stops at i = 1 and
      // reports length 1.
      if (!has) return t.fail_unplaced(invalid_length(i, array_word(N)));
      if (!tread(t, out[i])) return false;
    }
    return true;
  });
}

// Where the reader of one project text notes what its `params` carried; none while no one asks.
thread_local ParamsSeen* params_seen = nullptr;

// Bit i of seen marks field i as given, which limits a record to 64 fields. It serves both the
// duplicate and the missing-field check.
template <Described R>
bool record_object(TextReader& t, R& out, uint64_t* seen_out = nullptr) {
  constexpr size_t n = Desc<R>::keys.size();
  uint64_t seen = 0;
  bool first = true, has = false;
  std::string key;
  for (;;) {
    if (!t.map_next_key(first, has, key)) return false;
    if (!has) break;
    size_t idx = field_index<R>(key);
    // An index equal to the field count means an unknown key; its value must still be skipped to
    // reach the next key.
    if (idx == n) {
      if (!t.colon() || !t.skip_value()) return false;
      continue;
    }
    // Tested before the value is read, so a duplicate is refused at its key even if its value is
    // faulty too.
    if (seen & (uint64_t{1} << idx)) return t.fail_unplaced(duplicate_field(Desc<R>::keys[idx]));
    seen |= uint64_t{1} << idx;
    if (!t.colon()) return false;
    if (!visit_field(out, idx, [&](auto& m) { return tread(t, m); })) return false;
  }
  for (size_t i = 0; i < n; ++i)
    if (Desc<R>::required[i] && !(seen & (uint64_t{1} << i)))
      return t.fail_unplaced(missing_field(Desc<R>::keys[i]));
  if (seen_out) *seen_out = seen;
  return true;
}

// Fields are filled by position. Bits are added to seen_out as elements come, so the caller must
// start it at zero.
template <Described R>
bool record_array(TextReader& t, R& out, uint64_t* seen_out = nullptr) {
  constexpr size_t n = Desc<R>::keys.size();
  bool first = true, has = false;
  for (size_t i = 0; i < n; ++i) {
    if (!t.seq_next(first, has)) return false;
    if (has && seen_out) *seen_out |= uint64_t{1} << i;
    if (!has) {
      // The length reported is the index of the first required field missing, not the number of
      // elements. A Record of three elements passes over optional position 3 and reports 4.
      for (size_t j = i; j < n; ++j)
        if (Desc<R>::required[j]) return t.fail_unplaced(invalid_length(j, struct_elements_word<R>()));
      return true;
    }
    if (!visit_field(out, i, [&](auto& m) { return tread(t, m); })) return false;
  }
  return true;
}

template <Described R>
bool read_record(TextReader& t, R& out) {
  int c = t.peek_ws();
  if (c == -1) return eof_value(t);
  if (c == '{') return container(t, '{', [&] { return record_object(t, out); });
  if (c == '[') return container(t, '[', [&] { return record_array(t, out); });
  return t.invalid_type(struct_word<R>());
}

// The song settings, noting for the project loader whether `adsr_sf2` was given.
bool read_params(TextReader& t, Params& out) {
  uint64_t seen = 0;
  int c = t.peek_ws();
  bool ok;
  if (c == -1) return eof_value(t);
  if (c == '{') {
    ok = container(t, '{', [&] { return record_object(t, out, &seen); });
  } else if (c == '[') {
    ok = container(t, '[', [&] { return record_array(t, out, &seen); });
  } else {
    return t.invalid_type(struct_word<Params>());
  }
  // Noted only after a successful read, and only while a caller of read_project_text has asked for
  // it.
  if (ok && params_seen)
    params_seen->adsr_sf2 = (seen & (uint64_t{1} << field_index<Params>("adsr_sf2"))) != 0;
  return ok;
}

// A curve row: {"Set": u16} or {"Ramp": {d, n} or [d, n]}; a bare name lacks its data.
bool read_curve_row(TextReader& t, CurveRow& out) {
  int c = t.peek_ws();
  if (c == -1) return eof_value(t);
  std::string name;
  if (c == '"') {
    t.eat();
    if (!t.read_string(name)) return false;
    // Left unplaced so that a surrounding row list sets the position; a row read on its own gets
    // it in from_text.
    if (name == "Set") return t.fail_unplaced("invalid type: unit variant, expected newtype variant");
    if (name == "Ramp") return t.fail_unplaced("invalid type: unit variant, expected struct variant");
    return t.fail_here(unknown_variant(name));
  }
  if (c != '{') return t.fail_peek("expected value");
  // The row's object takes a unit of depth by hand, as container does. It is given back once the
  // value is read; the failing returns before that skip it, since callers give up the whole read
  // on false.
  if (!t.take_depth()) return false;
  t.eat();
  int k = t.peek_ws();
  if (k == -1) return t.fail_peek("EOF while parsing an object");
  if (k == '}') return t.fail_peek("expected value");
  if (k != '"') return t.fail_peek("key must be a string");
  t.eat();
  if (!t.read_string(name)) return false;
  const bool is_set = name == "Set";
  if (!is_set && name != "Ramp") return t.fail_here(unknown_variant(name));
  if (!t.colon()) return false;
  if (is_set) {
    CurveSet set;
    if (!read_int(t, set.value)) return false;
    out = set;
  } else {
    CurveRamp ramp;
    int p = t.peek_ws();
    if (p == -1) return eof_value(t);
    // Checked before read_record, whose own mismatch would name the record type and not the
    // variant.
    if (p != '{' && p != '[') return t.invalid_type("struct variant CurveRow::Ramp");
    if (!read_record(t, ramp)) return false;
    out = ramp;
  }
  t.give_depth();
  int e = t.peek_ws();
  if (e == '}') {
    t.eat();
    return true;
  }
  // A second key ends up here too, because its comma is not the closing brace.
  return t.fail_peek(e == -1 ? "EOF while parsing an object" : "expected value");
}

template <class T>
bool tread(TextReader& t, T& out) {
  if constexpr (Integer<T>) {
    return read_int(t, out);
  } else if constexpr (std::is_same_v<T, bool>) {
    return read_bool(t, out);
  } else if constexpr (std::is_same_v<T, float>) {
    return read_f32(t, out);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return read_str(t, out);
  } else if constexpr (std::is_same_v<T, Json>) {
    return t.parse_value(out);
  } else if constexpr (std::is_same_v<T, CurveRow>) {
    return read_curve_row(t, out);
  } else if constexpr (is_optional<T>) {
    // null is the one JSON value that starts with n, so a single byte decides whether the optional
    // stays empty.
    if (t.peek_ws() == 'n') {
      t.eat();
      out.reset();
      return t.ident("ull");
    }
    out.emplace();
    return tread(t, *out);
  } else if constexpr (is_vector<T>) {
    return read_list(t, out);
  } else if constexpr (is_array<T>) {
    return read_fixed(t, out);
  } else if constexpr (std::is_same_v<T, Params>) {
    return read_params(t, out);
  } else {
    return read_record(t, out);
  }
}

}  // namespace

template <class T>
ReadResult<T> from_text(std::string_view text) {
  // The encoding is checked before any parsing; this refusal carries no real position, just 0, 0.
  if (!valid_utf8(text)) return morvane::unexpected(ReadError{std::string(kNotUtf8), 0, 0});
  TextReader t(text);
  // Starts from the type's defaults, which is what fields left out of the text keep.
  T out{};
  if (!tread(t, out) || !t.end_of_text()) {
    // Places a refusal that no container has placed, such as a bare "Set" at the top, which gets
    // column 5.
    t.place_here();
    return morvane::unexpected(t.take_error());
  }
  return out;
}

// The template's body is in this source file, so a type read from elsewhere must be instantiated
// here or linking fails.
template ReadResult<SaveFile> from_text(std::string_view);
template ReadResult<Params> from_text(std::string_view);
template ReadResult<ExportSettings> from_text(std::string_view);
template ReadResult<AudioExport> from_text(std::string_view);
template ReadResult<MidiExport> from_text(std::string_view);
template ReadResult<Lane> from_text(std::string_view);
template ReadResult<CurveRow> from_text(std::string_view);
template ReadResult<ClipInst> from_text(std::string_view);
template ReadResult<Marker> from_text(std::string_view);
template ReadResult<Record> from_text(std::string_view);
template ReadResult<Note> from_text(std::string_view);

// Accepts 1 up to kProjectVersion; 0 and anything newer get messages of their own.
morvane::Result<void> check_project_version(uint32_t version) {
  if (version == 0)
    return morvane::fail("project file version 0 predates this build and has no migration (known: [1, 2, 3, 4])");
  if (version > kProjectVersion)
    return morvane::fail("project file version " + std::to_string(version) +
                         " was written by a newer build (this one knows up to 4) -- it is refused "
                         "rather than half-read");
  return {};
}

}  // namespace json

namespace {

// A UTF-8 byte-order mark, which some editors put before a text they save, is no part of the
// project: the text is read from after it (and its positions counted from there, as the editor
// shows them).
std::string_view without_bom(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

}  // namespace

json::ReadResult<SaveFile> read_project_text(std::string_view text) {
  return json::from_text<SaveFile>(without_bom(text));
}

json::ReadResult<SaveFile> read_project_text(std::string_view text, ParamsSeen& seen) {
  seen = {};
  // The pointer is set around this one read and is per thread, so reads on other threads don't
  // write to the caller's seen.
  json::params_seen = &seen;
  auto out = json::from_text<SaveFile>(without_bom(text));
  json::params_seen = nullptr;
  return out;
}

morvane::Result<SaveFile> open_project_text(std::string_view text) {
  auto save = read_project_text(text);
  if (!save) return morvane::fail(save.error().text());
  // The version is checked after the whole text has been read, so a newer file that doesn't fit
  // these records is refused by the reader, without mention of its version.
  if (auto ok = json::check_project_version(save->version); !ok) return morvane::fail(ok.error());
  return std::move(*save);
}
