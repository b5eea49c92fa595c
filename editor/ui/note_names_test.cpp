/*
 * Runs tables of typed texts through the readers of notes, numbers and counts, where an empty
 * expected value means the text must be refused. Hexadecimal reading follows a process-wide flag,
 * so each test that turns it on turns it off again at its end; left on, it would change what later
 * tests in the same process read.
 */
#include "ui/note_names.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct NoteCase {
  const char* text;
  std::optional<int> pitch;
};

TEST(NoteNames, ParseNoteName) {
  // A name's pitch is octave times 12, plus the semitone, plus 1: "C-3" is 36 + 0 + 1 = 37. "D21"
  // reaches 255, the last that fits a byte, and "D#21" would be 256. The first dash after the
  // letter is a separator and no minus sign, so "C-1" is 13.
  const NoteCase cases[] = {
      {"c#3", 38},     {"C-3", 37},   {"C3", 37},    {"  C--3 \t", 37}, {"C-1", 13},
      {"B20", 252},    {"D21", 255},  {"D#21", {}},  {"60", 60},        {"+60", 60},
      {"0", 0},        {"255", 255},  {"-5", {}},    {"++5", {}},       {"256", {}},
      {"300", {}},     {"Db3", {}},   {"H3", {}},    {"E#3", {}},       {"C", {}},
      {"3C", {}},      {"C3x", {}},   {"C 3", {}},   {"", {}},          {"+", {}},
      {"-", {}},       {"a#0", 11},   {"C-99999999999", {}}, {"C0", 1}, {"b7", 96},
  };
  for (const NoteCase& c : cases) {
    const auto got = app::parse_note_name(c.text);
    if (c.pitch) {
      // ASSERT ends the test here, so the empty optional is never dereferenced below.
      ASSERT_TRUE(got) << c.text;
      EXPECT_EQ(int(*got), *c.pitch) << c.text;
    } else {
      EXPECT_FALSE(got) << c.text << " gave " << int(got.value_or(0));
    }
  }
}

// The shared reader trims Unicode white space, takes leading zeros and refuses hex numbers past a
// signed 64-bit integer.
TEST(NoteNames, UnicodeSpacesAndLeadingZeros) {
  // The literal is split because a hex escape takes in every hex digit that follows it, and "E4"
  // would be swallowed by the one before.
  EXPECT_EQ(app::parse_note_name("\xE2\x80\x83" "E4\xE2\x80\x83"), 53);  // em spaces around
  EXPECT_EQ(app::parse_note_name("0060"), 60);
  EXPECT_EQ(app::parse_note_name("C0001"), 13);
  app::set_hex_data(true);
  EXPECT_EQ(app::parse_typed_value("8000000000000000"), std::nullopt);  // past a signed 64-bit
  EXPECT_EQ(app::parse_typed_value("10000000000000000"), std::nullopt);
  app::set_hex_data(false);
}

TEST(NoteNames, NoteLabel) {
  // Labels go on past the MIDI range: 255 less 12 is 243, which is 20 octaves and 3 semitones,
  // "D#20".
  const std::pair<int, const char*> cases[] = {
      {0, "0"}, {11, "11"}, {12, "C-0"}, {13, "C#0"}, {60, "C-4"}, {61, "C#4"}, {127, "G-9"},
      {255, "D#20"}};
  for (auto [v, text] : cases) EXPECT_EQ(app::note_label(uint8_t(v)), text) << v;
}

TEST(NoteNames, MidiNoteFieldsTakeNumbersAndNames) {
  EXPECT_EQ(app::parse_midi_note("C-4"), 60);
  EXPECT_EQ(app::note_label(*app::parse_midi_note("C-4")), "C-4");
  EXPECT_EQ(app::parse_midi_note("127"), 127);
  EXPECT_EQ(app::parse_midi_note("128"), std::nullopt);
  EXPECT_EQ(app::parse_midi_note("G#9"), std::nullopt);  // song pitch 117
  EXPECT_EQ(app::parse_midi_note("G-9"), 127);
}

struct ValueCase {
  const char* text;
  std::optional<double> value;
};

// An ASSERT that fails here leaves only this helper, so the caller's loop still runs its remaining
// cases.
void check(const ValueCase& c, std::optional<double> got, const char* mode) {
  if (!c.value) {
    EXPECT_FALSE(got) << mode << " " << c.text;
    return;
  }
  ASSERT_TRUE(got) << mode << " " << c.text;
  // NaN compares unequal even to itself, so it needs its own test.
  if (std::isnan(*c.value)) EXPECT_TRUE(std::isnan(*got)) << c.text;
  else EXPECT_EQ(*got, *c.value) << mode << " " << c.text;
}

TEST(TypedValues, DecimalWhileHexDataIsOff) {
  // A number too large for a double becomes infinity and is not refused, while a bare exponent
  // such as "1e" is.
  const ValueCase cases[] = {
      {"1.5", 1.5},   {" -2e3 ", -2000}, {"$10", {}},   {"10", 10},     {"+4", 4},
      {".5", 0.5},    {"5.", 5},         {"inf", INFINITY}, {"-Infinity", -INFINITY},
      {"NaN", NAN},   {"1e", {}},        {"", {}},      {"0x10", {}},   {"1,5", {}},
      {"ff", {}},     {"1e400", INFINITY}, {"nan(1)", {}}, {"infinit", {}}, {"0x1p3", {}},
  };
  for (const ValueCase& c : cases) check(c, app::parse_typed_value(c.text, false), "dec");
  app::set_hex_data(false);
  for (const ValueCase& c : cases) check(c, app::parse_typed_value(c.text), "dec by the flag");
  EXPECT_EQ(app::parse_typed_value("12"), 12);
}

TEST(TypedValues, HexadecimalWhileHexDataIsOn) {
  // Signs may stand on either side of the "$" and cancel in pairs, so "--10" is 16. The range is
  // that of a signed 64-bit integer, which is why 8000000000000000 passes only with a minus.
  const ValueCase cases[] = {
      {"$1F", 31},  {"ff", 255},  {"-$10", -16}, {"$-10", -16}, {"--10", 16}, {"+$+5", 5},
      {"1.5", {}},  {"$", {}},    {"-", {}},     {"", {}},      {" 10 ", 16}, {"$$a", 10},
      {"7fffffffffffffff", 9223372036854775807.0}, {"8000000000000000", {}},
      {"$-8000000000000000", -9223372036854775808.0}, {"10000000000000000", {}}, {"g", {}},
  };
  for (const ValueCase& c : cases) check(c, app::parse_typed_value(c.text, true), "hex");
  app::set_hex_data(true);
  for (const ValueCase& c : cases) check(c, app::parse_typed_value(c.text), "hex by the flag");
  EXPECT_EQ(app::parse_typed_value("10"), 16);
  app::set_hex_data(false);
}

TEST(TypedValues, Counts) {
  // "none" counts only when it is the whole text: in "none at all" the first word is no number. A
  // tab ends the first word as a space does.
  const ValueCase cases[] = {
      {"NONE", 0}, {"none", 0}, {"2 bars", 2}, {" 3 ", 3}, {"none at all", {}}, {"", {}},
      {"   ", {}}, {"bars 2", {}}, {"1.5\tbeats", 1.5},
  };
  for (const ValueCase& c : cases) check(c, app::parse_count(c.text), "count");
  for (const ValueCase& c : cases) check(c, app::parse_none_or_number(c.text), "none or number");
  check({"nan(1) bars", {}}, app::parse_none_or_number("nan(1) bars"), "none or number");
}

}  // namespace
