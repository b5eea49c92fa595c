// The words that read refusals are built from: how a value met is named, and the five
// record message templates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sidcore/files/json.h"
#include "sidcore/files/json_text.h"

namespace json {

// A double as messages show it: shortest round-trip digits, whole values keep ".0",
// magnitudes from 1e16 and below 1e-5 take an exponent (1e20, 1.5e-7).
std::string message_float(double v);
// The text in double quotes, escaped as messages show it: quote, backslash, \n, \r, \t and \0
// by a backslash, every other control character (U+0000-U+001F, U+007F, U+0080-U+009F) as
// \u{HEX}; the rest as it is. The one escaping of texts the program's messages quote.
std::string quoted_text(std::string_view s);
// "string \"...\"": the quoted text after the word "string".
std::string message_string(std::string_view s);
// The unexpected wording of a parsed value or of a number read from text.
std::string unexpected(const Json& v);
std::string unexpected(const Num& n);

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(uint64_t n, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string unknown_variant(std::string_view name);

// "integer `V`" for an integer of either sign.
std::string integer_word(uint64_t u);
std::string integer_word(int64_t i);

}  // namespace json
