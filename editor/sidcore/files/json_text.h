// The JSON text reader: one forward pass over bytes with a nesting budget, the reader's own
// messages and the line and column every error read from text carries. It builds a parsed
// value (`parse_json_value`) or feeds the record readers of read_text.cpp directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sidcore/base/result.h"
#include "sidcore/files/json.h"

namespace json {

// A read refusal: the message, and its line and column (line 0: read from a parsed value).
struct ReadError {
  std::string msg;
  uint32_t line = 0;
  uint32_t column = 0;

  // The message alone at line 0, else "MSG at line L column C".
  std::string text() const;
  // True for the four kinds that mean the text ended before the value did.
  bool is_eof() const;
};

template <class T>
using ReadResult = morvane::Expected<T, ReadError>;

// One JSON number as the text spelt it: unsigned, negative integer, or float.
struct Num {
  enum Kind : uint8_t { U, I, F } kind = U;
  uint64_t u = 0;
  int64_t i = 0;
  double f = 0.0;
};

// The text reader's state. Every step returns false on failure with `err` set; an error that
// a record reader raises has no position yet (`placed` false) until the innermost container
// around it places it at the read position where it gives up.
class TextReader {
 public:
  explicit TextReader(std::string_view text) : s_(text) {}

  // Skips blanks (space, tab, LF, CR); gives the next byte, or -1 at the end of the text.
  int peek_ws() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return static_cast<unsigned char>(c);
      ++i_;
    }
    return -1;
  }
  // Fast path of a plain unsigned integer of at most 18 digits at the read position: taken
  // only when nothing (no fraction, exponent or leading zero) would make it otherwise.
  bool plain_uint(uint64_t& v) {
    size_t k = i_;
    if (k >= s_.size() || s_[k] < '0' || s_[k] > '9') return false;
    uint64_t acc = 0;
    while (k < s_.size() && s_[k] >= '0' && s_[k] <= '9' && k - i_ < 18) acc = acc * 10 + uint64_t(s_[k++] - '0');
    if (k < s_.size() && (s_[k] == '.' || s_[k] == 'e' || s_[k] == 'E' || (s_[k] >= '0' && s_[k] <= '9'))) return false;
    if (s_[i_] == '0' && k - i_ > 1) return false;
    i_ = k;
    v = acc;
    return true;
  }
  size_t pos() const { return i_; }
  void seek(size_t p) { i_ = p; }
  void eat() { ++i_; }
  bool at_end() const { return i_ >= s_.size(); }

  // Errors. `fail_peek` places just after the byte at the read position (or at the end);
  // `fail_here` places at the read position; `fail_unplaced` leaves placing to a container.
  bool fail_peek(std::string msg);
  bool fail_here(std::string msg);
  bool fail_unplaced(std::string msg);
  void place_here();
  bool placed() const { return placed_; }
  const ReadError& error() const { return err_; }
  ReadError take_error() { return std::move(err_); }

  // Nesting budget: takes one unit before a bracket is eaten ("recursion limit exceeded").
  bool take_depth();
  void give_depth() { ++depth_; }

  // Literal rest after its first byte was eaten ("ull", "rue", "alse").
  bool ident(std::string_view rest);
  // A string after its opening quote was eaten, escapes decoded and appended to `out`.
  bool read_string(std::string& out);
  // A number at the read position ('-' or a digit).
  bool read_number(Num& out);
  // Skips one whole value with a stack of its own: syntax only, no budget, no conversion.
  bool skip_value();

  // Array step: false on error; `has` tells whether an element starts at the read position.
  bool seq_next(bool& first, bool& has);
  // Object step: reads the next key into `key` (cleared first) when `has`.
  bool map_next_key(bool& first, bool& has, std::string& key);
  // The colon after a key.
  bool colon();
  // Closing a list or an object after its reader took what it wanted.
  bool end_seq();
  bool end_map();
  // The same closes for a failed reader: they move the position and report nothing.
  void close_seq_quiet();
  void close_map_quiet();

  // Reads any value into a parsed value (objects sorted, a repeated key keeps its last value).
  bool parse_value(Json& out);
  // The record readers' type mismatch: reads the value met, for the message only, and fails
  // with "invalid type: FOUND, expected EXPECTED" placed where that value ends.
  bool invalid_type(std::string_view expected);
  // The trailing blanks test of both entry points ("trailing characters").
  bool end_of_text();

 private:
  bool fail_at(size_t point, std::string msg);
  bool hex4(uint16_t& out);
  bool string_escape(std::string* out);
  bool skip_string();

  std::string_view s_;
  size_t i_ = 0;
  int depth_ = 128;
  ReadError err_;
  bool placed_ = true;
};

// The system text for bytes that are not UTF-8.
inline constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";
bool valid_utf8(std::string_view bytes);

// JSON text to a parsed value; only blanks may follow the value.
ReadResult<Json> parse_json_value(std::string_view text);

}  // namespace json
