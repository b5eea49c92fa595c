/*
 * Reads JSON bytes in one forward pass, with the read position `i_` and the error `err_` shared by
 * every step. `parse_json_value` checks the encoding, then `parse_value` recurses through lists
 * and objects, and `end_of_text` refuses leftovers. Containers are walked in a fixed order: take a
 * depth unit, eat the bracket, loop on `seq_next` or `map_next_key`, give the unit back, then
 * close with `end_seq` or `end_map`. A step that returns false has already filled in the error, so
 * callers return at once and leave it untouched.
 */
#include "sidcore/files/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "sidcore/files/json_words.h"

namespace json {

std::string ReadError::text() const {
  if (line == 0) return msg;
  return msg + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// The test is on the wording, so the end-of-text messages in this file must keep this prefix.
bool ReadError::is_eof() const { return msg.starts_with("EOF while parsing"); }

static bool is_digit(int c) { return c >= '0' && c <= '9'; }

bool TextReader::fail_at(size_t point, std::string msg) {
  // `fail_peek` passes one past the position even at the end of the text; the clamp then makes the
  // column the length of the last line, as in "[" giving column 1.
  point = std::min(point, s_.size());
  uint32_t line = 1;
  size_t line_start = 0;
  for (size_t k = 0; k < point; ++k) {
    if (s_[k] == '\n') {
      ++line;
      line_start = k + 1;
    }
  }
  err_.msg = std::move(msg);
  err_.line = line;
  // Columns count bytes, not characters: a two-byte UTF-8 letter moves the column by two.
  err_.column = static_cast<uint32_t>(point - line_start);
  placed_ = true;
  return false;
}

bool TextReader::fail_peek(std::string msg) { return fail_at(i_ + 1, std::move(msg)); }
bool TextReader::fail_here(std::string msg) { return fail_at(i_, std::move(msg)); }

bool TextReader::fail_unplaced(std::string msg) {
  err_.msg = std::move(msg);
  err_.line = 0;
  err_.column = 0;
  placed_ = false;
  return false;
}

// An error that already has a position keeps it, so the innermost placement wins as the failure
// travels outwards. The message is moved into the by-value parameter of `fail_at` and from there
// back into `err_`.
void TextReader::place_here() {
  if (!placed_) fail_at(i_, std::move(err_.msg));
}

bool TextReader::take_depth() {
  // The budget starts at 128 and the step that would reach 0 is refused, so 127 containers can be
  // open at once. A refused step puts its unit back, which leaves the budget as it was before the
  // call.
  if (--depth_ == 0) {
    ++depth_;
    return fail_peek("recursion limit exceeded");
  }
  return true;
}

bool TextReader::ident(std::string_view rest) {
  for (char want : rest) {
    if (i_ >= s_.size()) return fail_here("EOF while parsing a value");
    // The byte is consumed before it is compared, so the column counts the wrong byte: "nulx"
    // fails at column 4, while "nul" ends at column 3.
    if (s_[i_++] != want) return fail_here("expected ident");
  }
  return true;
}

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool TextReader::hex4(uint16_t& out) {
  if (i_ + 4 > s_.size()) {
    // Fewer than four bytes are left, so the position jumps to the end and the column covers the
    // whole text. This comes before any digit is looked at: a short escape is an end-of-text error
    // even if its digits are bad.
    i_ = s_.size();
    return fail_here("EOF while parsing a string");
  }
  unsigned v = 0;
  bool ok = true;
  for (int k = 0; k < 4; ++k) {
    int h = hex_digit(s_[i_ + static_cast<size_t>(k)]);
    if (h < 0) ok = false;
    v = v * 16 + static_cast<unsigned>(h < 0 ? 0 : h);
  }
  i_ += 4;
  if (!ok) return fail_here("invalid escape");
  out = static_cast<uint16_t>(v);
  return true;
}

// Appends one code point in one to four bytes. U+00E9 takes the second branch: 0xc0 | 3 and 0x80 |
// 0x29 give C3 A9. `string_escape` refuses lone surrogates before it gets here, so none is
// encoded.
static void push_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

// One escape after its backslash; `out` null while skipping (surrogates are not tested then).
bool TextReader::string_escape(std::string* out) {
  if (i_ >= s_.size()) return fail_here("EOF while parsing a string");
  char e = s_[i_++];
  char plain = 0;
  switch (e) {
    case '"': plain = '"'; break;
    case '\\': plain = '\\'; break;
    case '/': plain = '/'; break;
    case 'b': plain = '\b'; break;
    case 'f': plain = '\f'; break;
    case 'n': plain = '\n'; break;
    case 'r': plain = '\r'; break;
    case 't': plain = '\t'; break;
    case 'u': break;
    default: return fail_here("invalid escape");
  }
  if (e != 'u') {
    if (out) *out += plain;
    return true;
  }
  uint16_t n = 0;
  if (!hex4(n)) return false;
  if (!out) return true;
  if (n >= 0xdc00 && n <= 0xdfff) return fail_here("lone leading surrogate in hex escape");
  if (n < 0xd800 || n > 0xdbff) {
    push_utf8(*out, n);
    return true;
  }
  for (char want : {'\\', 'u'}) {
    if (i_ >= s_.size()) return fail_here("EOF while parsing a string");
    if (s_[i_++] != want) return fail_here("unexpected end of hex escape");
  }
  uint16_t n2 = 0;
  if (!hex4(n2)) return false;
  if (n2 < 0xdc00 || n2 > 0xdfff) return fail_here("lone leading surrogate in hex escape");
  // Each half carries ten bits above 0x10000. For D83C DFB5: 0x3c << 10 is 0xf000, plus 0x3b5,
  // plus 0x10000, gives U+1F3B5.
  push_utf8(*out, 0x10000u + ((static_cast<uint32_t>(n) - 0xd800u) << 10) + (n2 - 0xdc00u));
  return true;
}

// Copies each run of plain bytes with a single append and stops only at a quote, a backslash or a
// control byte. It appends and never clears, so a caller that reuses a buffer has to empty it, as
// `map_next_key` does.
bool TextReader::read_string(std::string& out) {
  for (;;) {
    size_t start = i_;
    while (i_ < s_.size()) {
      // The unsigned cast matters: where `char` is signed, bytes from 0x80 up would be negative
      // and pass for control characters.
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++i_;
    }
    out.append(s_.data() + start, i_ - start);
    if (i_ >= s_.size()) return fail_here("EOF while parsing a string");
    unsigned char c = static_cast<unsigned char>(s_[i_++]);
    if (c == '"') return true;
    if (c < 0x20) return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
    if (!string_escape(&out)) return false;
  }
}

// Follows the same scan as `read_string` but stores nothing; passing null to `string_escape` also
// turns off the surrogate tests. A change to the stopping bytes has to be made in both.
bool TextReader::skip_string() {
  for (;;) {
    while (i_ < s_.size()) {
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++i_;
    }
    if (i_ >= s_.size()) return fail_here("EOF while parsing a string");
    unsigned char c = static_cast<unsigned char>(s_[i_++]);
    if (c == '"') return true;
    if (c < 0x20) return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
    if (!string_escape(nullptr)) return false;
  }
}

// Grammar first, then the kind: integers without fraction or exponent, the rest doubles.
bool TextReader::read_number(Num& out) {
  const size_t start = i_;
  // There is no bounds check here: the caller must have seen '-' or a digit at the read position.
  const bool neg = s_[i_] == '-';
  if (neg) ++i_;
  if (i_ >= s_.size()) return fail_here("EOF while parsing a value");
  char c = s_[i_++];
  uint64_t acc = 0;
  bool acc_ok = true;  // the digits fit 64 bits
  if (c == '0') {
    // Only the digit right after a leading zero is refused; "0", "0.5" and "0e1" go on to the
    // steps below.
    if (i_ < s_.size() && is_digit(s_[i_])) return fail_peek("invalid number");
  } else if (c >= '1' && c <= '9') {
    acc = static_cast<uint64_t>(c - '0');
    while (i_ < s_.size() && is_digit(s_[i_])) {
      uint64_t d = static_cast<uint64_t>(s_[i_] - '0');
      // Tested before the multiplication, since the product itself could wrap. With acc at
      // 1844674407370955161, a next digit 5 still fits (UINT64_MAX) and a 6 does not. Once
      // `acc_ok` is false, `acc` is no longer used, but the loop runs on to consume the digits.
      if (acc > (UINT64_MAX - d) / 10) acc_ok = false;
      acc = acc * 10 + d;
      ++i_;
    }
  } else {
    return fail_here("invalid number");
  }
  const size_t int_end = i_;
  bool is_float = false;
  int64_t exp_val = 0;
  if (i_ < s_.size() && s_[i_] == '.') {
    is_float = true;
    ++i_;
    if (i_ >= s_.size()) return fail_peek("EOF while parsing a value");
    if (!is_digit(s_[i_])) return fail_peek("invalid number");
    while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
  }
  if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
    is_float = true;
    ++i_;
    bool eneg = false;
    if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) eneg = s_[i_++] == '-';
    if (i_ >= s_.size()) return fail_here("EOF while parsing a value");
    if (!is_digit(s_[i_++])) return fail_here("invalid number");
    exp_val = s_[i_ - 1] - '0';
    while (i_ < s_.size() && is_digit(s_[i_])) {
      // The exponent stops growing once it reaches a thousand million, so endless digits can't
      // overflow it, and the value is still far beyond the range of a double. The remaining digits
      // are consumed all the same.
      if (exp_val < 1000000000) exp_val = exp_val * 10 + (s_[i_] - '0');
      ++i_;
    }
    if (eneg) exp_val = -exp_val;
  }
  const size_t digits_start = start + (neg ? 1 : 0);
  if (!is_float) {
    const uint64_t v = acc;
    if (acc_ok) {
      if (!neg) {
        out.kind = Num::U;
        out.u = v;
        return true;
      }
      // An integer can't hold the sign of "-0", so it becomes a double.
      if (v == 0) {
        out.kind = Num::F;
        out.f = -0.0;
        return true;
      }
      // 2^63 is allowed because it is the magnitude of INT64_MIN. The subtraction is done in
      // unsigned arithmetic, where it wraps with a defined result; negating a signed value would
      // overflow here. One more, and the number goes on to become a double.
      if (v <= (uint64_t{1} << 63)) {
        out.kind = Num::I;
        out.i = static_cast<int64_t>(0 - v);
        return true;
      }
    }
  }
  // A double with the value of the digits; too small is 0, too large is refused.
  bool all_zero = true;
  int64_t first_nz = -1;  // decimal exponent of the first significant digit
  int64_t int_digits = static_cast<int64_t>(int_end - digits_start);
  // Finds the power of ten of the first nonzero digit; the point is skipped and does not advance
  // `pos`. In "0.001" there is one integer digit and the 1 is at `pos` 3, so `first_nz` is 1 - 1 -
  // 3 = -3.
  for (size_t k = digits_start, pos = 0; k < i_ && s_[k] != 'e' && s_[k] != 'E'; ++k) {
    if (s_[k] == '.') continue;
    if (s_[k] != '0' && all_zero) {
      all_zero = false;
      first_nz = int_digits - 1 - static_cast<int64_t>(pos);
    }
    ++pos;
  }
  out.kind = Num::F;
  // Zero digits give zero whatever the exponent: "0e999" must not reach the range test below, and
  // the sign is kept.
  if (all_zero) {
    out.f = neg ? -0.0 : 0.0;
    return true;
  }
  double d = 0;
  auto r = std::from_chars(s_.data() + start, s_.data() + i_, d);
  // `from_chars` reports too large and too small with the same code, so the size of the number
  // decides. "1e309" has 0 + 309, above 0, and is refused; "1e-999" has 0 - 999 and becomes a zero
  // with its sign.
  if (r.ec == std::errc::result_out_of_range) {
    if (first_nz + exp_val > 0) return fail_here("number out of range");
    d = neg ? -0.0 : 0.0;
  } else if (r.ec != std::errc() || std::isinf(d)) {
    return fail_here("number out of range");
  }
  out.f = d;
  return true;
}

// Each round of the outer loop reads one value, the inner loop closes the containers that end
// after it, and the last part reads the next key if the open container is an object. Nesting lives
// in `stack`, so deep input uses heap memory and not call depth.
bool TextReader::skip_value() {
  std::vector<char> stack;
  for (;;) {
    int c = peek_ws();
    bool opened = false;
    switch (c) {
      case -1: return fail_peek("EOF while parsing a value");
      case 'n': eat(); if (!ident("ull")) return false; break;
      case 't': eat(); if (!ident("rue")) return false; break;
      case 'f': eat(); if (!ident("alse")) return false; break;
      case '"': eat(); if (!skip_string()) return false; break;
      case '[': case '{': stack.push_back(static_cast<char>(c)); eat(); opened = true; break;
      default: {
        if (c != '-' && !is_digit(c)) return fail_peek("expected value");
        Num n;
        // The grammar is all that matters here: a number too large for a double is fine.
        if (!read_number(n) && err_.msg != "number out of range") return false;
      }
    }
    // Right after an opening bracket a comma is not allowed, but a closing bracket or a first
    // element is; after a complete value it is the other way round for commas.
    bool accept_comma = !opened;
    if (stack.empty()) return true;
    char frame = stack.back();
    for (;;) {
      int p = peek_ws();
      if (p == ',' && accept_comma) {
        eat();
        break;
      }
      // A closed container is itself a finished value of its parent, so commas become legal and
      // the loop looks again. In "[[1],2]" the first `]` pops the inner list, then the comma leads
      // to the 2.
      if ((p == ']' && frame == '[') || (p == '}' && frame == '{')) {
        eat();
        stack.pop_back();
        if (stack.empty()) return true;
        frame = stack.back();
        accept_comma = true;
        continue;
      }
      if (p == -1) return fail_peek(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
      if (accept_comma) return fail_peek(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
      break;
    }
    // Reached after an opening brace as well as after a comma; both need a key and a colon before
    // the next value.
    if (frame == '{') {
      int p = peek_ws();
      if (p == -1) return fail_peek("EOF while parsing an object");
      if (p != '"') return fail_peek("key must be a string");
      eat();
      if (!skip_string()) return false;
      if (!colon()) return false;
    }
  }
}

// Leaves the closing bracket uneaten, so each loop over it must be followed by a closing step such
// as `end_seq`. `first` must start true and belongs to one list; it is what excuses the first
// element from needing a comma.
bool TextReader::seq_next(bool& first, bool& has) {
  int c = peek_ws();
  if (c == -1) return fail_peek("EOF while parsing a list");
  if (c == ']') {
    has = false;
    return true;
  }
  if (first) {
    first = false;
    has = true;
    return true;
  }
  if (c != ',') return fail_peek("expected `,` or `]`");
  eat();
  // Looking beyond the comma lets "[1,]" be refused as a trailing comma at the bracket, before the
  // caller tries to read a value there.
  int d = peek_ws();
  if (d == ']') return fail_peek("trailing comma");
  if (d == -1) return fail_peek("EOF while parsing a value");
  has = true;
  return true;
}

bool TextReader::map_next_key(bool& first, bool& has, std::string& key) {
  int c = peek_ws();
  if (c == -1) return fail_peek("EOF while parsing an object");
  if (c == '}') {
    has = false;
    return true;
  }
  if (!first) {
    if (c != ',') return fail_peek("expected `,` or `}`");
    eat();
    c = peek_ws();
  }
  first = false;
  // Can only be true after a comma, since a brace met at once has already returned above.
  if (c == '}') return fail_peek("trailing comma");
  if (c == -1) return fail_peek("EOF while parsing a value");
  if (c != '"') return fail_peek("key must be a string");
  eat();
  key.clear();
  if (!read_string(key)) return false;
  has = true;
  return true;
}

bool TextReader::colon() {
  int c = peek_ws();
  if (c == ':') {
    eat();
    return true;
  }
  if (c == -1) return fail_peek("EOF while parsing an object");
  return fail_peek("expected `:`");
}

// `parse_value` arrives here with `]` next, because `seq_next` stops only there. The other
// branches serve a caller that stops before the list does: one more comma is eaten to tell
// "trailing comma" from further elements.
bool TextReader::end_seq() {
  int c = peek_ws();
  if (c == ']') {
    eat();
    return true;
  }
  if (c == ',') {
    eat();
    return fail_peek(peek_ws() == ']' ? "trailing comma" : "trailing characters");
  }
  if (c == -1) return fail_peek("EOF while parsing a list");
  return fail_peek("trailing characters");
}

bool TextReader::end_map() {
  int c = peek_ws();
  if (c == '}') {
    eat();
    return true;
  }
  if (c == ',') return fail_peek("trailing comma");
  if (c == -1) return fail_peek("EOF while parsing an object");
  return fail_peek("trailing characters");
}

// No failure helper is called, so the error already in `err_` survives.
void TextReader::close_seq_quiet() {
  int c = peek_ws();
  if (c == ']') {
    eat();
  } else if (c == ',') {
    eat();
    // Called for its side effect of moving past the blanks; the byte it returns is not needed.
    peek_ws();
  }
}

void TextReader::close_map_quiet() {
  if (peek_ws() == '}') eat();
}

// `out` is written before a value is complete, so after a failure it holds a partial value that
// must be dropped, as `parse_json_value` does.
bool TextReader::parse_value(Json& out) {
  int c = peek_ws();
  switch (c) {
    case -1: return fail_peek("EOF while parsing a value");
    case 'n': eat(); out = nullptr; return ident("ull");
    case 't': eat(); out = true; return ident("rue");
    case 'f': eat(); out = false; return ident("alse");
    case '"': {
      eat();
      std::string str;
      if (!read_string(str)) return false;
      out = std::move(str);
      return true;
    }
    case '[': {
      // The unit is taken before the bracket is eaten, so the refusal points at the bracket that
      // goes too deep.
      if (!take_depth()) return false;
      eat();
      out = Json::array();
      auto& arr = out.get_ref<Json::array_t&>();
      bool first = true, has = false;
      for (;;) {
        if (!seq_next(first, has)) return false;
        if (!has) break;
        // The element is added as null and then filled in place. The recursion touches only that
        // element, so the reference from `back()` stays valid throughout.
        arr.emplace_back();
        if (!parse_value(arr.back())) return false;
      }
      // Given back only on success; a failed return above leaves the unit taken.
      give_depth();
      return end_seq();
    }
    case '{': {
      if (!take_depth()) return false;
      eat();
      out = Json::object();
      auto& obj = out.get_ref<Json::object_t&>();
      bool first = true, has = false;
      std::string key;
      for (;;) {
        if (!map_next_key(first, has, key)) return false;
        if (!has) break;
        if (!colon()) return false;
        Json v;
        if (!parse_value(v)) return false;
        // Assignment overwrites an earlier value under the same key, which is how the last one
        // wins. The key is copied on insertion, so the buffer can be reused for the next member.
        obj[key] = std::move(v);
      }
      give_depth();
      return end_map();
    }
    default: {
      if (c != '-' && !is_digit(c)) return fail_peek("expected value");
      Num n;
      if (!read_number(n)) return false;
      // The C++ type assigned selects the library's number kind, so the three branches must not be
      // merged through a common type.
      if (n.kind == Num::U) {
        out = n.u;
      } else if (n.kind == Num::I) {
        out = n.i;
      } else {
        out = n.f;
      }
      return true;
    }
  }
}

// Scalars are consumed, and a syntax error inside one replaces the type mismatch. A list or an
// object is only named: the position stays on its opening bracket.
bool TextReader::invalid_type(std::string_view expected) {
  int c = peek_ws();
  std::string found;
  switch (c) {
    case 'n': eat(); if (!ident("ull")) return false; found = "null"; break;
    case 't': eat(); if (!ident("rue")) return false; found = "boolean `true`"; break;
    case 'f': eat(); if (!ident("alse")) return false; found = "boolean `false`"; break;
    case '"': {
      eat();
      std::string str;
      if (!read_string(str)) return false;
      found = message_string(str);
      break;
    }
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    default: {
      if (c != '-' && !is_digit(c)) return fail_peek(c == -1 ? "EOF while parsing a value" : "expected value");
      Num n;
      if (!read_number(n)) return false;
      found = unexpected(n);
    }
  }
  // The qualifier is needed, since the member function of the same name hides the free one.
  return fail_here(json::invalid_type(found, expected));
}

bool TextReader::end_of_text() {
  if (peek_ws() != -1) return fail_peek("trailing characters");
  return true;
}

bool valid_utf8(std::string_view b) {
  size_t i = 0, n = b.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(b[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len = 0;
    uint32_t cp = 0;
    // C0 and C1 are left out because they could only spell values below 0x80 in two bytes.
    if (c >= 0xc2 && c <= 0xdf) {
      len = 2;
      cp = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
      len = 3;
      cp = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + static_cast<size_t>(len) > n) return false;
    for (int k = 1; k < len; ++k) {
      unsigned char t = static_cast<unsigned char>(b[i + static_cast<size_t>(k)]);
      if ((t & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3f);
    }
    // Refuses values written in more bytes than they need and those above U+10FFFF. The surrogate
    // test after it stops ED A0 80, which decodes to 0xd800.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10ffff))) return false;
    if (cp >= 0xd800 && cp <= 0xdfff) return false;
    i += static_cast<size_t>(len);
  }
  return true;
}

ReadResult<Json> parse_json_value(std::string_view text) {
  if (!valid_utf8(text)) return morvane::unexpected(ReadError{std::string(kNotUtf8), 0, 0});
  TextReader t(text);
  Json v;
  // The short circuit matters: after a failed parse, the leftover test would overwrite the real
  // error.
  if (!t.parse_value(v) || !t.end_of_text()) return morvane::unexpected(t.take_error());
  return v;
}

}  // namespace json
