/*
 * Turns an already parsed JSON tree into the saved C++ records, or into one message saying why it
 * was refused. from_value and from_content set up a Ctx and hand the tree to vread, which picks a
 * reader by the target's type; the readers for records, lists, arrays and curve rows call vread
 * again for what they hold. Field order and required flags come from the Desc tables. The first
 * refusal fills the message, and false returns unwind the recursion. Strings and raw JSON are
 * moved out of the tree, so a tree can be read only once.
 */
#include "sidcore/files/read_value.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <variant>

#include "sidcore/files/float_range.h"
#include "sidcore/files/json_words.h"
#include "sidcore/files/record_desc.h"

namespace json {
namespace {

// One read's state: the refusal, and whether values come from buffered copies.
struct Ctx {
  std::string err;
  // Changes only the wording for an array that is too long: the refusal then names the expected
  // count, such as "4 elements in sequence". What is accepted stays the same.
  bool buffered = false;
};

// Returns false so a reader can refuse and leave in one statement. Callers stop at the first
// false, since a second call would overwrite the message.
bool fail(Ctx& c, std::string msg) {
  c.err = std::move(msg);
  return false;
}

// Declared ahead because vread and the container readers call each other.
template <class T>
bool vread(Ctx& c, Json& v, T& out);

template <Integer T>
bool read_int(Ctx& c, Json& v, T& out) {
  constexpr auto kind = kind_word<T>();
  // Asked before is_number_integer, which is true for unsigned numbers as well.
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    // Compared in 64 bits before narrowing: 256 for a uint8_t is above 255 and refused, where the
    // cast alone would give 0.
    if (u > static_cast<uint64_t>(std::numeric_limits<T>::max()))
      return fail(c, invalid_value(integer_word(u), kind));
    out = static_cast<T>(u);
    return true;
  }
  if (v.is_number_integer()) {
    int64_t i = v.get<int64_t>();
    // A negative number fits only a signed target, so -1 is refused for uint16_t, while int16_t
    // takes values down to -32768.
    bool fits = i >= 0 ? static_cast<uint64_t>(i) <= static_cast<uint64_t>(std::numeric_limits<T>::max())
                       : std::numeric_limits<T>::is_signed &&
                             i >= static_cast<int64_t>(std::numeric_limits<T>::min());
    if (!fits) return fail(c, invalid_value(integer_word(i), kind));
    out = static_cast<T>(i);
    return true;
  }
  // Floats land here even when whole: 3.0 is refused for an integer field.
  return fail(c, invalid_type(unexpected(v), kind));
}

template <Described R>
bool read_record(Ctx& c, Json& v, R& out) {
  constexpr size_t n = Desc<R>::keys.size();
  if (v.is_object()) {
    // One bit per table position, so a table can hold at most 64 fields.
    uint64_t seen = 0;
    for (auto& [key, val] : v.get_ref<Json::object_t&>()) {
      size_t idx = field_index<R>(key);
      // Unknown keys are skipped without a refusal, whatever their value.
      if (idx == n) continue;
      // Also catches a key given together with its alias, since both map to the same position.
      if (seen & (uint64_t{1} << idx)) return fail(c, duplicate_field(Desc<R>::keys[idx]));
      seen |= uint64_t{1} << idx;
      if (!visit_field(out, idx, [&](auto& m) { return vread(c, val, m); })) return false;
    }
    // Runs after all entries, because keys may come in any order. An absent optional field keeps
    // the value out came with.
    for (size_t i = 0; i < n; ++i)
      if (Desc<R>::required[i] && !(seen & (uint64_t{1} << i)))
        return fail(c, missing_field(Desc<R>::keys[i]));
    return true;
  }
  if (v.is_array()) {
    auto& a = v.get_ref<Json::array_t&>();
    for (size_t i = 0; i < n; ++i) {
      if (i >= a.size()) {
        // A short array is fine if only optional fields are cut off. Otherwise the length reported
        // is the position of the first required field missing, not the array's size: two elements
        // for Record give 4, the place of imported.
        for (size_t j = i; j < n; ++j)
          if (Desc<R>::required[j]) return fail(c, invalid_length(j, struct_elements_word<R>()));
        return true;
      }
      if (!visit_field(out, i, [&](auto& m) { return vread(c, a[i], m); })) return false;
    }
    // Judged after the fields, so a bad element is reported before a surplus one.
    if (a.size() > n)
      return fail(c, invalid_length(a.size(), c.buffered ? in_sequence_word(n) : "fewer elements in array"));
    return true;
  }
  return fail(c, invalid_type(unexpected(v), struct_word<R>()));
}

bool read_curve_row(Ctx& c, Json& v, CurveRow& out) {
  std::string name;
  Json* payload = nullptr;
  if (v.is_string()) {
    name = std::move(v.get_ref<std::string&>());
  } else if (v.is_object()) {
    auto& obj = v.get_ref<Json::object_t&>();
    // An empty object is refused here too, which makes the begin() below valid.
    if (obj.size() != 1) return fail(c, "invalid value: map, expected map with a single key");
    name = obj.begin()->first;
    // Points into the caller's tree, so the payload is read in place and may be emptied.
    payload = &obj.begin()->second;
  } else {
    return fail(c, invalid_type(unexpected(v), "string or map"));
  }
  if (name == "Set") {
    if (!payload) return fail(c, "invalid type: unit variant, expected newtype variant");
    CurveSet set;
    if (!vread(c, *payload, set.value)) return false;
    out = set;
    return true;
  }
  if (name == "Ramp") {
    if (!payload) return fail(c, "invalid type: unit variant, expected struct variant");
    // Checked before read_record so that the refusal says "struct variant" and not the record's
    // own name.
    if (!payload->is_object() && !payload->is_array())
      return fail(c, invalid_type(unexpected(*payload), "struct variant"));
    CurveRamp ramp;
    if (!read_record(c, *payload, ramp)) return false;
    out = ramp;
    return true;
  }
  return fail(c, unknown_variant(name));
}

// A copied instrument or lane: its own keys first, then the carried record from what is left.
template <class Own>
bool read_flattened(Ctx& c, Json& v, std::string_view word, Json& kept, Own&& own) {
  if (!v.is_object()) return fail(c, invalid_type(unexpected(v), word));
  // Must be made an object before the reference to its entries is taken. Keys that neither side
  // knows also end up here, and read_record skips them later.
  kept = Json::object();
  auto& rest = kept.get_ref<Json::object_t&>();
  for (auto& [key, val] : v.get_ref<Json::object_t&>()) {
    // own answers 1 for a key it has read, 0 for one to pass on, and -1 when it has already set
    // the refusal.
    int taken = own(key, val);
    if (taken < 0) return false;
    if (taken == 0) rest.emplace(key, std::move(val));
  }
  return true;
}

bool read_copied_instr(Ctx& c, Json& v, CopiedInstr& out) {
  bool have_number = false;
  Json kept;
  auto own = [&](const std::string& key, Json& val) -> int {
    if (key != "number") return 0;
    have_number = true;
    return vread(c, val, out.number) ? 1 : -1;
  };
  if (!read_flattened(c, v, "struct CopiedInstr", kept, own)) return false;
  if (!have_number) return fail(c, missing_field("number"));
  // A second context with buffered set, so the carried record uses the buffered wording at every
  // depth. Its message has to be moved to c by hand, as the caller looks only there.
  Ctx inner{{}, true};
  if (!read_record(inner, kept, out.instr)) return fail(c, std::move(inner.err));
  return true;
}

bool read_copied_lane(Ctx& c, Json& v, CopiedLane& out) {
  bool have_number = false, have_slot = false;
  Json kept;
  auto own = [&](const std::string& key, Json& val) -> int {
    if (key == "number") {
      have_number = true;
      return vread(c, val, out.number) ? 1 : -1;
    }
    if (key == "slot") {
      have_slot = true;
      return vread(c, val, out.slot) ? 1 : -1;
    }
    return 0;
  };
  if (!read_flattened(c, v, "struct CopiedLane", kept, own)) return false;
  // Both own keys are checked before the lane is read, so a missing number is reported ahead of
  // any fault in the lane.
  if (!have_number) return fail(c, missing_field("number"));
  if (!have_slot) return fail(c, missing_field("slot"));
  Ctx inner{{}, true};
  if (!read_record(inner, kept, out.lane)) return fail(c, std::move(inner.err));
  return true;
}


template <class T>
bool read_list(Ctx& c, Json& v, std::vector<T>& out) {
  if (!v.is_array()) return fail(c, invalid_type(unexpected(v), "a sequence"));
  auto& a = v.get_ref<Json::array_t&>();
  // Room up front, but never more than 1 MiB of elements before they arrive.
  out.reserve(std::min(a.size(), size_t{1 << 20} / sizeof(T)));
  // Elements are appended without clearing out first. The duplicate check in read_record keeps one
  // list field from being filled twice.
  for (Json& e : a) {
    out.emplace_back();
    if (!vread(c, e, out.back())) return false;
  }
  return true;
}

template <class T, size_t N>
bool read_fixed(Ctx& c, Json& v, std::array<T, N>& out) {
  if (!v.is_array()) return fail(c, invalid_type(unexpected(v), array_word(N)));
  auto& a = v.get_ref<Json::array_t&>();
  for (size_t i = 0; i < N; ++i) {
    // Unlike a record, a fixed array has no optional tail: two elements where three are expected
    // are refused with length 2.
    if (i >= a.size()) return fail(c, invalid_length(i, array_word(N)));
    if (!vread(c, a[i], out[i])) return false;
  }
  if (a.size() > N)
    return fail(c, invalid_length(a.size(), c.buffered ? in_sequence_word(N) : "fewer elements in array"));
  return true;
}

template <class T>
bool vread(Ctx& c, Json& v, T& out) {
  if constexpr (Integer<T>) {
    return read_int(c, v, out);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) return fail(c, invalid_type(unexpected(v), "a boolean"));
    out = v.get<bool>();
    return true;
  } else if constexpr (std::is_same_v<T, float>) {
    if (v.is_number_float()) {
      // The double is narrowed by f32_of_double; an empty result refuses the number.
      const auto f = f32_of_double(v.get<double>());
      if (!f) return fail(c, invalid_value(unexpected(v), "f32"));
      out = *f;
    } else if (v.is_number_unsigned()) {
      // Whole numbers are taken for float fields and may be rounded: 16777217 becomes 16777216, as
      // a float has 24 significant bits.
      out = static_cast<float>(v.get<uint64_t>());
    } else if (v.is_number_integer()) {
      out = static_cast<float>(v.get<int64_t>());
    } else {
      return fail(c, invalid_type(unexpected(v), "f32"));
    }
    return true;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return fail(c, invalid_type(unexpected(v), "a string"));
    out = std::move(v.get_ref<std::string&>());
    return true;
  } else if constexpr (std::is_same_v<T, Json>) {
    // Raw JSON is taken over unread, null included.
    out = std::move(v);
    return true;
  } else if constexpr (std::is_same_v<T, CurveRow>) {
    return read_curve_row(c, v, out);
  } else if constexpr (std::is_same_v<T, CopiedInstr>) {
    return read_copied_instr(c, v, out);
  } else if constexpr (std::is_same_v<T, CopiedLane>) {
    return read_copied_lane(c, v, out);
  } else if constexpr (is_optional<T>) {
    // Null empties the optional, while an absent key never gets here and leaves the field as it
    // was.
    if (v.is_null()) {
      out.reset();
      return true;
    }
    out.emplace();
    return vread(c, v, *out);
  } else if constexpr (is_vector<T>) {
    return read_list(c, v, out);
  } else if constexpr (is_array<T>) {
    return read_fixed(c, v, out);
  } else {
    // A type with no Desc table fails to compile here, because read_record demands Described.
    return read_record(c, v, out);
  }
}

}  // namespace

template <class T>
morvane::Result<T> from_value(Json value) {
  Ctx c;
  // Value-initialised, so optional fields that the input lacks have a defined value. On a refusal
  // the half-filled record is dropped.
  T out{};
  if (!vread(c, value, out)) return morvane::fail(std::move(c.err));
  return out;
}

template <class T>
morvane::Result<T> from_content(Json kept) {
  Ctx c{{}, true};
  T out{};
  if (!vread(c, kept, out)) return morvane::fail(std::move(c.err));
  return out;
}

// The template bodies live in this source file, so a type used from elsewhere needs its own line
// here or the program will not link.
template morvane::Result<SaveFile> from_value(Json);
template morvane::Result<Params> from_value(Json);
template morvane::Result<ExportSettings> from_value(Json);
template morvane::Result<AudioExport> from_value(Json);
template morvane::Result<MidiExport> from_value(Json);
template morvane::Result<InstrData> from_value(Json);
template morvane::Result<Lane> from_value(Json);
template morvane::Result<CurveRow> from_value(Json);
template morvane::Result<ClipInst> from_value(Json);
template morvane::Result<Marker> from_value(Json);
template morvane::Result<Record> from_value(Json);
template morvane::Result<Note> from_value(Json);
template morvane::Result<InstrFile> from_value(Json);
template morvane::Result<Clips> from_value(Json);
template morvane::Result<CopiedClip> from_value(Json);
template morvane::Result<CopiedInstr> from_value(Json);
template morvane::Result<CopiedLane> from_value(Json);
template morvane::Result<CopiedSpeed> from_value(Json);
template morvane::Result<InstrData> from_content(Json);
template morvane::Result<Lane> from_content(Json);
template morvane::Result<CurveRow> from_content(Json);

}  // namespace json

morvane::Result<SaveFile> read_project_value(Json value) {
  return json::from_value<SaveFile>(std::move(value));
}

morvane::Result<SaveFile> save_file_from_value_array(Json value) {
  // Needed because from_value would also accept an object. The word matches what struct_word gives
  // for SaveFile.
  if (!value.is_array())
    return morvane::fail(json::invalid_type(json::unexpected(value), "struct SaveFile"));
  return json::from_value<SaveFile>(std::move(value));
}

// The sidins field must be present, but its value is not judged here.
morvane::Result<InstrFile> read_instr_file_value(Json value) {
  return json::from_value<InstrFile>(std::move(value));
}

morvane::Result<Clips> read_clips_value(Json value) {
  return json::from_value<Clips>(std::move(value));
}

morvane::Result<Record> read_record_value(Json value) {
  return json::from_value<Record>(std::move(value));
}
