// Number texts, note names and the readers of typed notes and numbers.
#include <gtest/gtest.h>

#include <cmath>

#include "mapping/mapping_testing.h"
#include "mapping/texts.h"

namespace {

using mapping_testing::HexData;

// A plain number is taken as the MIDI note itself, while a name goes through the song pitch: C-4
// is pitch 4*12 + 0 + 1 = 49, and MIDI lies 11 higher, at 60.
TEST(NoteEntry, TheMidiFieldReadsNumbersAndNoteNames) {
  for (const char* t : {"60", "+60", " 60 ", "C-4"}) EXPECT_EQ(app::midi_note_from_text(t), 60.0) << t;
  EXPECT_EQ(app::midi_note_from_text("127"), 127.0);
  EXPECT_EQ(app::midi_note_from_text("0"), 0.0);
  EXPECT_EQ(app::midi_note_from_text("9"), 9.0);
  // 128 to 255 are refused without being read as note names.
  EXPECT_EQ(app::midi_note_from_text("128"), std::nullopt);
  // parse_note_name accepts plain numbers up to 255, so the MIDI limit of 127 has to hold on its
  // own.
  EXPECT_EQ(app::midi_note_from_text("255"), std::nullopt);
  EXPECT_EQ(app::midi_note_from_text(""), std::nullopt);
  // A lone sign gives no value rather than 0, because 0 is a valid MIDI note.
  EXPECT_EQ(app::midi_note_from_text("-"), std::nullopt);
  // The highest name that fits: pitch 9*12 + 7 + 1 = 116, plus 11 is 127.
  EXPECT_EQ(app::midi_note_from_text("G-9"), 127.0);
  EXPECT_EQ(app::midi_note_from_text("G#9"), std::nullopt);  // note 117 and up is past MIDI
}

// This field counts from C-0 = 1 without the MIDI shift, so A#7 is 7*12 + 10 + 1 = 95.
TEST(NoteEntry, TheSettingsFieldReadsSongNotes) {
  EXPECT_EQ(app::song_note_from_text("A#7"), 95.0);
  EXPECT_EQ(app::song_note_from_text("C-0"), 1.0);
  EXPECT_EQ(app::song_note_from_text("nonsense"), std::nullopt);
}

TEST(NoteEntry, NoteNamesReadAsTheTrackerWritesThem) {
  // A name's pitch is octave * 12 + semitone + 1, held to a byte: D21 gives 252 + 2 + 1 = 255 and
  // D#21 is one too many. A hyphen after the letter is a separator, so C-1 is octave 1, not minus
  // one. Unicode spaces are trimmed at the ends, but a space inside a name is refused. The
  // literals are split after the escape bytes because a hex escape would otherwise swallow the
  // digits that follow it.
  const std::vector<std::pair<const char*, std::optional<uint8_t>>> cases{
      {"c#3", 38}, {"C-3", 37}, {"C3", 37}, {"  C--3 ", 37}, {"C-1", 13}, {"B20", 252}, {"D21", 255},
      {"D#21", std::nullopt}, {"60", 60}, {"+60", 60}, {"0", 0}, {"-5", std::nullopt}, {"++5", std::nullopt},
      {"256", std::nullopt}, {"300", std::nullopt}, {"Db3", std::nullopt}, {"H3", std::nullopt},
      {"E#3", std::nullopt}, {"C", std::nullopt}, {"3C", std::nullopt}, {"C3x", std::nullopt},
      {"C 3", std::nullopt}, {"\xE2\x80\x83" "E4\xE2\x80\x83", 53}, {"\xC2\xA0" "60\xE3\x80\x80", 60},
      {"0060", 60}, {"C0001", 13}, {"0000", 0}, {"00256", std::nullopt}, {"C0021", 253}, {"D#0021", std::nullopt}};
  for (const auto& [text, want] : cases) EXPECT_EQ(app::parse_note_name(text), want) << text;
}

TEST(NumberTexts, FieldTextsShowTheirValues) {
  EXPECT_EQ(app::note_field_text(0), "---");
  EXPECT_EQ(app::note_field_text(1), "C-0");
  EXPECT_EQ(app::note_field_text(12), "B-0");
  EXPECT_EQ(app::note_field_text(95), "A#7");
  // Values above a byte are held to 255, and 254 = 21*12 + 2 gives D-21.
  EXPECT_EQ(app::note_field_text(300), "D-21");
  EXPECT_EQ(app::midi_note_text(11), "11");
  // MIDI notes below 12 lie under C-0 and have no name, so they show as numbers.
  EXPECT_EQ(app::midi_note_text(12), "C-0");
  EXPECT_EQ(app::midi_note_text(127), "G-9");
  EXPECT_EQ(app::hex_byte_text(255), "FF");
  EXPECT_EQ(app::hex_byte_text(256), "100");
  // Negative input becomes zero, while a value above 255 just grows a digit.
  EXPECT_EQ(app::hex_byte_text(-3), "00");
  EXPECT_EQ(app::lane_rate_text(0, 2), "");
  EXPECT_EQ(app::lane_rate_text(1, 2), "2");
  // Zero is blank and other values show as v + base - 1, here 15 + 2 - 1 = 16. The value is
  // rounded first, so 0.6 counts as 1 and 0.4 as 0.
  EXPECT_EQ(app::lane_rate_text(15, 2), "16");
  EXPECT_EQ(app::lane_rate_text(0.6, 2), "2");
  EXPECT_EQ(app::lane_rate_text(0.4, 2), "");
  EXPECT_EQ(app::dashes_text(7), "--");
  EXPECT_EQ(app::mixed_text(7), "mixed");
  EXPECT_EQ(app::count_in_text(0), "");
  EXPECT_EQ(app::count_in_text(1), "1");
  {
    HexData hex(true);
    EXPECT_EQ(app::signed_hex_text(0), "+00");
    // The text is a sign and a magnitude, not two's complement, which would read FF.
    EXPECT_EQ(app::signed_hex_text(-1), "-01");
    EXPECT_EQ(app::signed_hex_text(300), "+12C");
    EXPECT_EQ(app::signed_hex_text(std::nan("")), "+00");
  }
  HexData hex(false);
  EXPECT_EQ(app::signed_hex_text(0), "+0");
  EXPECT_EQ(app::signed_text(10), "+10");
  EXPECT_EQ(app::signed_text(-12), "-12");
}

TEST(NumberTexts, CountInReadsNoneAndTheFirstWord) {
  for (const char* t : {"NONE", "None", "  none  "}) EXPECT_EQ(app::parse_none_or_number(t), 0.0) << t;
  EXPECT_EQ(app::parse_none_or_number("2 bars"), 2.0);
  EXPECT_EQ(app::parse_none_or_number("2"), 2.0);
  // Text without a number is refused, so it cannot be mistaken for "none", which reads as 0.
  EXPECT_EQ(app::parse_none_or_number("bars"), std::nullopt);
}

TEST(NumberTexts, TypedValuesFollowTheHexPreference) {
  {
    HexData hex(true);
    EXPECT_EQ(app::parse_typed_value("$1A"), 26.0);
    EXPECT_EQ(app::parse_typed_value("-$0C"), -12.0);
    EXPECT_EQ(app::parse_typed_value("++$$ff"), 255.0);
    EXPECT_EQ(app::parse_typed_value("zz"), std::nullopt);
    // A double cannot hold 2^63 - 1 exactly, so both sides are the same rounded value.
    EXPECT_EQ(app::parse_typed_value("7FFFFFFFFFFFFFFF"), double(INT64_MAX));
    EXPECT_EQ(app::parse_typed_value("8000000000000000"), std::nullopt);  // past a signed 64-bit
    // Seventeen digits overflow even an unsigned 64-bit value, unlike the case above, which only
    // passes the signed range.
    EXPECT_EQ(app::parse_typed_value("10000000000000000"), std::nullopt);
    EXPECT_EQ(app::parse_typed_value("\xE2\x80\x83$1A\xC2\xA0"), 26.0);
  }
  HexData hex(false);
  EXPECT_EQ(app::parse_typed_value(" 12.5 "), 12.5);
  // The whole text must be a number; the leading 1 is not read on its own.
  EXPECT_EQ(app::parse_typed_value("1A"), std::nullopt);
  EXPECT_EQ(app::parse_typed_value("0x10"), std::nullopt);
}

// The first parameter of CMD_FLT is split into nibbles: F prints as rF and 1 as the three bits
// 001.
TEST(CommandTexts, ValuesReadAsTheTrackerShowsThem) {
  HexData hex(false);
  EXPECT_EQ(app::command_value_text(CMD_FLT, 0xF1, 1), "rF 001 LP");
  EXPECT_EQ(app::command_value_text(CMD_FLT, 0xF1, 200), "rF 001 keep");
  EXPECT_EQ(app::command_value_text(CMD_SWG, 0xFF, 0x1F), "flat (set steps in p2 hi)");
  EXPECT_EQ(app::command_value_text(CMD_SWG, 0x12, 0x20), "+2,2");
  EXPECT_EQ(app::command_value_text(CMD_VIB, 0x88, 0x58), "16f 51c");
  EXPECT_EQ(app::command_value_text(CMD_VIB, 0x00, 0x58), "0f 0c@A4");
  // The two bytes form one signed 16-bit number in 256ths of a semitone: 0xFF80 is -128, and -128
  // / 256 is -0.50.
  EXPECT_EQ(app::command_value_text(CMD_BND, 0xFF, 0x80), "-0.50 semitones");
  EXPECT_EQ(app::command_value_text(CMD_TMP, 6, 0), "6");
  // This pair stays in hex even with the preference off.
  EXPECT_EQ(app::command_value_text(CMD_ADS, 0x0A, 0xF0), "0A/F0");
  HexData on(true);
  EXPECT_EQ(app::command_value_text(CMD_TMP, 6, 0), "06");
}

TEST(CommandTexts, OffsetsAndArpeggioLabels) {
  {
    HexData hex(false);
    EXPECT_EQ(app::offset_text(0), "0");
    EXPECT_EQ(app::offset_text(12), "+12");
    EXPECT_EQ(app::offset_text(-5), "-5");
  }
  {
    HexData hex(true);
    EXPECT_EQ(app::offset_text(12), "+0C");
    // The magnitude here is 128, which int8_t itself cannot hold.
    EXPECT_EQ(app::offset_text(-128), "-80");
  }
  EXPECT_EQ(app::arp_label("Maj", {0, 4, 7}), "Maj \u2191");
  // A repeated step breaks the strict rise, so no arrow is added.
  EXPECT_EQ(app::arp_label("Maj", {0, 0, 7}), "Maj");
  EXPECT_EQ(app::arp_label("Down", {7, 4, 0}), "Down \u2193");
  EXPECT_EQ(app::numbered_name_text({"", "", "", "", "", "", "", "", "", "", "Lead"}, 10), "0A Lead");
  // An index past the end still gives its number, without the separating space.
  EXPECT_EQ(app::numbered_name_text({}, 7), "07");
}

// Lane 26 exists but has neither a name nor a user, so its label falls back to its index, 1A in
// hex. Index 40 is past the 27 lanes and is reported as missing instead of being read.
TEST(CommandTexts, CurveLabelOfATableNoInstrumentPlays) {
  Song s = mapping_testing::empty_song();
  s.lanes.resize(27);
  s.lanes[26].data = {1, 2, 3};
  HexData hex(true);
  EXPECT_EQ(app::curve_label(s, 1, 26), "table 1A");
  EXPECT_EQ(app::curve_label(s, 1, 0), "stop");
  EXPECT_EQ(app::curve_label(s, 1, 40), "lane 28, which does not exist");
}

}  // namespace
