/*
 * Pins the exact wording and positions of read errors, the kind each number is stored as, and the
 * text that the message and writing helpers produce. Most cases are tables of an input and its
 * expected string, so a changed word or column fails a row. The reader is driven only through
 * `json::parse_json_value`, with no state shared between tests.
 */
#include "sidcore/files/json_text.h"

#include <gtest/gtest.h>

#include <string>

#include "sidcore/files/json_words.h"
#include "sidcore/files/json_write.h"

namespace {

// Folds both outcomes into one string, so a table can hold accepted texts ("ok") next to refused
// ones.
std::string parse_error(const std::string& text) {
  auto r = json::parse_json_value(text);
  if (r) return "ok";
  return r.error().text();
}

struct ErrCase {
  std::string text;
  std::string want;
};

TEST(JsonText, SyntaxErrorsCarryTheirPositions) {
  // Columns are 1-based for an offending byte, which is counted in: in `{"a":1,}` the brace after
  // the comma is byte 8. At the end of the text the column is the number of bytes on that line,
  // hence 0 for empty input. The row with C3 A9 shows that a two-byte letter counts twice, and the
  // "\r\n" row that only the LF starts a line.
  const ErrCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e309", "number out of range at line 1 column 5"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"[\r\n1 2]", "expected `,` or `]` at line 2 column 3"},
      {"[\"\xc3\xa9\" 2]", "expected `,` or `]` at line 1 column 7"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\ud800\\x\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"\"\\u12g4\"", "invalid escape at line 1 column 7"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":1 \"b\"", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
      {"[1]\n", "ok"},
      {"[1]\n\n]", "trailing characters at line 3 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.want) << c.text;
}

TEST(JsonText, NestingBudgetAcceptsOneHundredTwentySevenLevels) {
  std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_EQ(parse_error(ok), "ok");
  std::string deep = std::string(128, '[') + std::string(128, ']');
  EXPECT_EQ(parse_error(deep), "recursion limit exceeded at line 1 column 128");
  std::string objs;
  // Each level is 5 bytes, so 127 accepted levels take 635 and the 128th brace stands at column
  // 636. The objects are never closed, but the budget is refused before the end of the text is
  // reached.
  for (int k = 0; k < 128; ++k) objs += "{\"a\":";
  EXPECT_EQ(parse_error(objs), "recursion limit exceeded at line 1 column 636");
}

// Works at the edges of each kind: UINT64_MAX stays unsigned and one more becomes a double;
// INT64_MIN stays signed and one less becomes a double.
TEST(JsonText, NumbersKeepTheirKind) {
  auto u = json::parse_json_value("18446744073709551615");
  ASSERT_TRUE(u);
  EXPECT_TRUE(u->is_number_unsigned());
  EXPECT_EQ(u->get<uint64_t>(), UINT64_MAX);
  auto big = json::parse_json_value("18446744073709551616");
  ASSERT_TRUE(big);
  EXPECT_TRUE(big->is_number_float());
  auto imin = json::parse_json_value("-9223372036854775808");
  ASSERT_TRUE(imin);
  EXPECT_TRUE(imin->is_number_integer());
  EXPECT_EQ(imin->get<int64_t>(), INT64_MIN);
  auto below = json::parse_json_value("-9223372036854775809");
  ASSERT_TRUE(below);
  EXPECT_TRUE(below->is_number_float());
  // The sign can only be kept by a double, so `-0` must not be stored as an integer zero.
  auto mz = json::parse_json_value("-0");
  ASSERT_TRUE(mz);
  EXPECT_TRUE(mz->is_number_float());
  EXPECT_TRUE(std::signbit(mz->get<double>()));
  // An exponent far out of range does no harm when the digits are zero, while `1e-999` below is
  // too small for a double and rounds to zero without an error.
  auto z = json::parse_json_value("0e999");
  ASSERT_TRUE(z);
  EXPECT_EQ(z->get<double>(), 0.0);
  auto tiny = json::parse_json_value("1e-999");
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->get<double>(), 0.0);
  auto exact = json::parse_json_value("0.1");
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->get<double>(), 0.1);
}

TEST(JsonText, StringsDecodeEscapesAndSurrogatePairs) {
  // The pair D83C DFB5 joins to U+1F3B5, written as F0 9F 8E B5; decoding the halves separately
  // would give two invalid three-byte sequences.
  auto e = json::parse_json_value("\"\\u00e9\\ud83c\\udfb5\\n\\/\"");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->get<std::string>(), "\xc3\xa9\xf0\x9f\x8e\xb5\n/");
}

TEST(JsonText, ObjectsSortKeysAndKeepTheLastOfARepeatedKey) {
  auto v = json::parse_json_value("{\"b\":1,\"a\":2,\"a\":3}");
  ASSERT_TRUE(v);
  std::string out;
  // Writing the value back out shows the order and the surviving value in one comparison: `b` came
  // first in the text, and 3 replaced 2.
  json::write_compact(out, *v);
  EXPECT_EQ(out, "{\"a\":3,\"b\":1}");
}

TEST(JsonText, InvalidUtf8IsRefused) {
  // In turn: a byte that is never a lead, a lead byte followed by the quote, an encoded surrogate,
  // a slash spelt in two bytes, and a lead byte beyond U+10FFFF. The last stands outside a string,
  // so the check has to cover the whole text.
  for (std::string bad : {"\"\xff\"", "\"\xc3\"", "\"\xed\xa0\x80\"", "\"\xc0\xaf\"", "[1,\xf5]"}) {
    auto r = json::parse_json_value(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "stream did not contain valid UTF-8");
  }
}

TEST(JsonText, EofKindsAreTold) {
  // One text for each ending: inside a list, an object, a string, and where a value was due.
  for (const char* t : {"[1", "{\"a\":1", "\"ab", "[1,"}) {
    auto r = json::parse_json_value(t);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is_eof()) << t;
  }
  // This text is refused at a byte that is present, so more input could not complete it.
  EXPECT_FALSE(json::parse_json_value("[1 2]").error().is_eof());
}

// The rows 1e15 and 1e16 straddle the switch to an exponent at the large end; 0.00001 and 1.5e-7
// lie on either side of it at the small end. Whole numbers keep ".0", so a float can't be mistaken
// for an integer in a message.
TEST(JsonWords, MessageFloatsAreShortestWithAFraction) {
  const std::pair<double, const char*> cases[] = {
      {2.0, "2.0"}, {1.5, "1.5"}, {-0.0, "-0.0"}, {0.0, "0.0"}, {1e20, "1e20"},
      {1.5e-7, "1.5e-7"}, {1e15, "1000000000000000.0"}, {1e16, "1e16"}, {0.00001, "0.00001"},
      {0.1, "0.1"}, {123.456, "123.456"}};
  for (auto [v, want] : cases) EXPECT_EQ(json::message_float(v), want);
}

TEST(JsonWords, StringsAreShownEscaped) {
  // The zero byte is appended as a separate string, because a string built from a literal would
  // end at it.
  EXPECT_EQ(json::message_string("a\"b\\c\nd\r\t\x01\x7f" + std::string(1, '\0')),
            "string \"a\\\"b\\\\c\\nd\\r\\t\\u{1}\\u{7f}\\0\"");
  EXPECT_EQ(json::message_string("\xc3\xa9"), "string \"\xc3\xa9\"");
}

TEST(JsonWords, QuotedTextEscapesEveryControlCharacter) {
  struct Case { std::string in, want; };
  // The literal "\xc2" "AB" is split because A and B are hex digits and would otherwise be read as
  // part of the escape.
  const Case cases[] = {
      {"GTS9", "\"GTS9\""},
      {"", "\"\""},
      {"\x1f ~", "\"\\u{1f} ~\""},
      {"a\xc2\x85z", "\"a\\u{85}z\""},       // U+0085, a C1 control
      {"\xc2\x9f\xc2\xa0", "\"\\u{9f}\xc2\xa0\""},  // U+00A0 is not a control
      {"\xc2" "AB", "\"\xc2" "AB\""},          // a lone lead byte keeps what follows
      {std::string("x\0y", 3), "\"x\\0y\""},
  };
  for (const Case& c : cases) EXPECT_EQ(json::quoted_text(c.in), c.want) << c.in;
  // Ties the two helpers together: the message form is the quoted form behind a fixed word.
  EXPECT_EQ(json::message_string("a\nb"), "string " + json::quoted_text("a\nb"));
}

// The two widths switch to exponents at different points: 0.000001 is plain as a float but "1e-6"
// as a double, and 1e13 already has an exponent as a float while 1e15 is plain as a double. Large
// exponents carry a plus sign, unlike those of `message_float`.
TEST(JsonWrite, FloatsFollowTheirPlainRanges) {
  const std::pair<float, const char*> f32[] = {
      {2.0f, "2.0"}, {2.5f, "2.5"}, {0.0f, "0.0"}, {0.000001f, "0.000001"},
      {0.0000001f, "1e-7"}, {1.5e-7f, "1.5e-7"}, {1e13f, "1e+13"}, {1e12f, "1000000000000.0"},
      {-3.25f, "-3.25"}, {0.1f, "0.1"}, {120.0f, "120.0"}};
  for (auto [v, want] : f32) {
    std::string out;
    json::write_f32(out, v);
    EXPECT_EQ(out, want);
  }
  std::string nan;
  json::write_f32(nan, std::numeric_limits<float>::quiet_NaN());
  // JSON has no spelling for NaN, so the writer puts null in its place.
  EXPECT_EQ(nan, "null");
  const std::pair<double, const char*> f64[] = {
      {0.00001, "0.00001"}, {0.000001, "1e-6"}, {1e15, "1000000000000000.0"}, {1e16, "1e+16"},
      {-2.5, "-2.5"}, {0.1, "0.1"}};
  for (auto [v, want] : f64) {
    std::string out;
    json::write_f64(out, v);
    EXPECT_EQ(out, want);
  }
}

TEST(JsonWrite, StringsEscapeOnlyQuotesBackslashesAndControls) {
  std::string out;
  // The input has a backslash before a letter t and then a real tab, so the two must come out
  // differently. Slash, 0x7f and bytes of UTF-8 letters pass through unchanged.
  json::write_string(out, "q\"b\\t\t\x01\x1f/\x7f\xc3\xa9\b\f\n\r");
  EXPECT_EQ(out, "\"q\\\"b\\\\t\\t\\u0001\\u001f/\x7f\xc3\xa9\\b\\f\\n\\r\"");
}

}  // namespace
