// Clip text and instrument-file records, read from a parsed value, with the copied
// instruments' and lanes' flattened keys read from buffered copies.
#include <gtest/gtest.h>

#include <string>

#include "sidcore/files/read_test_util.h"

using testutil::via_content;
using testutil::via_value;

namespace {

// One row of a table: the JSON text to read, and either "ok" or the exact error message expected.
struct Case {
  std::string text;
  std::string want;
};

// T appears in no parameter, so each call has to name the record type it reads.
template <class T>
void run(const std::vector<Case>& cases) {
  // EXPECT rather than ASSERT lets the rest of the table run after a mismatch, and the streamed
  // text tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(via_value<T>(c.text), c.want) << c.text;
}

// Covers the clip list and the two copied records that can also be written as plain sequences.
TEST(ClipText, ClipsAndCopiedClips) {
  auto clips = read_clips_value(Json::parse(R"({"sidclips": 1, "version": 4, "clips": []})"));
  // Stops the test on a failed read, since the next line dereferences the result.
  ASSERT_TRUE(clips);
  EXPECT_TRUE(clips->instruments.empty() && clips->lanes.empty() && clips->speeds.empty());
  // Only the range of the numbers is checked here, so sidclips 9 with version 99 reads. The
  // trailing lists can be left out but not given as null or a map. In sequence form the first
  // three elements are required: [1,4] fails, [1,4,[]] reads, and a seventh element is one too
  // many.
  run<Clips>({
      {R"({"version": 4})", "missing field `sidclips`"},
      {R"({"sidclips": 1, "version": 4})", "missing field `clips`"},
      {R"({"sidclips": 9, "version": 99, "clips": []})", "ok"},
      {R"({"sidclips": -1, "version": 4, "clips": []})", "invalid value: integer `-1`, expected u32"},
      {R"({"sidclips": 1, "version": 4, "clips": [], "lanes": {}})", "invalid type: map, expected a sequence"},
      {R"({"sidclips": 1, "version": 4, "clips": [], "lanes": null})", "invalid type: null, expected a sequence"},
      {"[1,4]", "invalid length 2, expected struct Clips with 6 elements"},
      {"[1,4,[]]", "ok"},
      {"[1,4,[],[],[],[],1]", "invalid length 7, expected fewer elements in array"},
      {"7", "invalid type: integer `7`, expected struct Clips"},
  });
  // The length in a short-sequence error is the zero-based place of the first required element
  // that is missing, not the count given. [0, 96] reports 4 because the third and fourth elements
  // have defaults and steps, the fifth, does not; [0] reports 1 because start is required.
  run<CopiedClip>({
      {R"({"voice": 0, "start": 96, "steps": [60, 1, 0, 4]})", "ok"},
      {R"({"voice": 0, "start": 96})", "missing field `steps`"},
      {R"({"voice": -1, "start": 96, "steps": []})", "invalid value: integer `-1`, expected usize"},
      {R"({"voice": 0, "start": 96, "steps": [], "transpose": 256})", "invalid value: integer `256`, expected u8"},
      {R"({"voice": 0, "start": 96, "steps": [], "name": null})", "invalid type: null, expected a string"},
      {"[0, 96]", "invalid length 4, expected struct CopiedClip with 6 elements"},
      {"[0, 96, 0, \"A\"]", "invalid length 4, expected struct CopiedClip with 6 elements"},
      {"[0]", "invalid length 1, expected struct CopiedClip with 6 elements"},
      {"[0, 96, 0, \"A\", []]", "ok"},
  });
  // The speed is a fixed pair, so a single value in a list fails on length and a bare number fails
  // on type.
  run<CopiedSpeed>({
      {R"({"number": 3, "speed": [6]})", "invalid length 1, expected an array of length 2"},
      {R"({"number": 3, "speed": 6})", "invalid type: integer `6`, expected an array of length 2"},
      {R"({"speed": [6, 6]})", "missing field `number`"},
      {"[3, [6, 0]]", "ok"},
      {"[3, [6, 0], 1]", "invalid length 3, expected fewer elements in array"},
  });
}

// The instrument's keys sit beside number in one map, and a key known to neither, such as
// "comment", is ignored.
TEST(ClipText, CopiedInstrumentsKeepTheirOwnKeyApart) {
  auto ci = json::from_value<CopiedInstr>(Json::parse(R"({"number": 2, "record": [1, 2, 3], "comment": "x"})"));
  ASSERT_TRUE(ci) << ci.error();
  EXPECT_EQ(ci->number, 2);
  EXPECT_EQ(ci->instr.record, (std::vector<uint8_t>{1, 2, 3}));
  // The number is read before the instrument's keys, so with glide 999 out of range the error is
  // still about the number, whether it is missing or 300. A sequence is refused outright, unlike
  // for InstrData itself. Overlong lists are also worded differently: five pw12 values give
  // "expected 4 elements in sequence" here and "expected fewer elements in array" when InstrData
  // is read directly.
  run<CopiedInstr>({
      {R"({"record": [1, 2, 3]})", "missing field `number`"},
      {R"({"number": 2})", "missing field `record`"},
      {R"({"glide": 999, "name": "Lead"})", "missing field `number`"},
      {R"({"number": 300, "glide": 999})", "invalid value: integer `300`, expected u8"},
      {R"([2, "Lead", [1, 2, 3]])", "invalid type: sequence, expected struct CopiedInstr"},
      {R"({"number": 1, "record": [], "pw12": [1, 2, 3, 4, 5]})", "invalid length 5, expected 4 elements in sequence"},
      {R"({"number": 1, "record": [], "vibrato": [1, 2]})", "invalid length 2, expected an array of length 3"},
      {R"({"number": 1, "record": [], "rates": [1, 2, 3, 4, 300]})", "invalid value: integer `300`, expected u8"},
      {R"({"number": 1, "record": [1, -1]})", "invalid value: integer `-1`, expected u8"},
      {R"({"number": 1, "record": [1.0]})", "invalid type: floating point `1.0`, expected u8"},
      {R"({"number": 1, "record": [], "name": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"number": 1, "record": [], "lanes": {}})", "invalid type: map, expected a sequence"},
      {R"({"number": 1, "record": [], "lanes": [[0, 0, 0]]})", "invalid length 3, expected struct Lane with 13 elements"},
      {R"({"number": 1, "record": [], "lanes": [[0, 0, 0, 0, 0]]})", "invalid length 5, expected struct Lane with 13 elements"},
      {R"({"number": 1, "record": [], "lanes": [[0, 0, 0, 0, 0, [], [], [], 0, [], [], "", 0, 1]]})",
       "invalid length 14, expected 13 elements in sequence"},
  });
}

TEST(ClipText, CopiedLanes) {
  auto cl = json::from_value<CopiedLane>(Json::parse(
      R"({"number": 12, "slot": 1, "start": 0, "end": 0, "repeat": 0, "speed": 1, "data": [65], "rows": [{"Ramp": [-4, 30]}]})"));
  ASSERT_TRUE(cl) << cl.error();
  EXPECT_EQ(cl->number, 12);
  EXPECT_EQ(cl->lane.speed, 1);
  // A row is a map from its kind to its values, so {"Ramp": [-4, 30]} becomes CurveRamp{-4, 30}.
  EXPECT_EQ(cl->lane.rows, (std::vector<CurveRow>{CurveRamp{-4, 30}}));
  // The lane's keys without braces, so that a row can splice them in after number, slot, both or
  // neither.
  const std::string lane = R"("start": 0, "end": 0, "repeat": 0, "speed": 1, "data": [65])";
  // Missing keys are reported in the order number, slot, then the lane's own: with both number and
  // slot absent, number is named. The number stops at 65535, while slot 9 reads, so the slot is
  // not held to a small range at this stage.
  run<CopiedLane>({
      {"{\"number\": 12, " + lane + "}", "missing field `slot`"},
      {"{" + lane + "}", "missing field `number`"},
      {R"({"number": 12, "slot": 1, "start": 0, "end": 0, "repeat": 0, "speed": 1})", "missing field `data`"},
      {"{\"number\": 65535, \"slot\": 9, " + lane + "}", "ok"},
      {"{\"number\": 65536, \"slot\": 1, " + lane + "}", "invalid value: integer `65536`, expected u16"},
      {"[12, 1]", "invalid type: sequence, expected struct CopiedLane"},
      {"{\"number\": 1, \"slot\": 1, " + lane + ", \"rows\": [{\"Ramp\": [1, 2, 3]}]}",
       "invalid length 3, expected 2 elements in sequence"},
  });
  // The same row read straight from a lane's parsed value reads too, as it does from text.
  EXPECT_EQ(via_value<Lane>("{" + lane + ", \"rows\": [{\"Ramp\": [-4, 30]}]}"), "ok");
  EXPECT_EQ(via_content<Lane>("{" + lane + ", \"rows\": [{\"Ramp\": [-4, 30]}]}"), "ok");
}

// A null in the lanes list keeps its place as an empty slot, so the lane after it stays at index
// 1.
TEST(InstrumentFile, RecordsAndLaneSlots) {
  auto f = read_instr_file_value(Json::parse(
      R"({"sidins": 2, "instruments": [{"record": [1, 2, 3], "lanes": [null, {"start": 0, "end": 0, "repeat": 0, "speed": 1, "data": [65]}, null]}]})"));
  ASSERT_TRUE(f) << f.error();
  ASSERT_EQ(f->instruments.size(), 1u);
  const InstrData& d = f->instruments[0];
  // The size has to hold before the slots below are indexed, so a mismatch ends the test here.
  ASSERT_EQ(d.lanes.size(), 3u);
  EXPECT_FALSE(d.lanes[0]);
  EXPECT_EQ(d.lanes[1]->data, std::vector<uint8_t>{65});
  // A pw12 that is left out reads as four zeros.
  EXPECT_EQ(d.pw12, (std::array<uint16_t, 4>{0, 0, 0, 0}));
  // Both fields are required in either form, so [2] fails for want of its second element.
  run<InstrFile>({
      {R"({"sidins": 2, "instruments": []})", "ok"},
      {R"({"sidins": 2})", "missing field `instruments`"},
      {R"({"instruments": []})", "missing field `sidins`"},
      {"[2]", "invalid length 1, expected struct InstrFile with 2 elements"},
      {"[2, [], 3]", "invalid length 3, expected fewer elements in array"},
  });
  // The name has a default and record does not, so [] and ["Lead"] both report length 1, the place
  // of record, and ["Lead", []] is the shortest sequence that reads. Null is accepted for a single
  // lane but not for the name or the whole lanes list. The last row fills all 12 elements, so its
  // final 1 is the thirteenth and fails.
  run<InstrData>({
      {"{}", "missing field `record`"},
      {R"({"name": "Lead"})", "missing field `record`"},
      {"[]", "invalid length 1, expected struct InstrData with 12 elements"},
      {R"(["Lead"])", "invalid length 1, expected struct InstrData with 12 elements"},
      {R"(["Lead", []])", "ok"},
      {R"({"record": [], "pw12": [512, 3584, 0, 2048]})", "ok"},
      {R"({"record": [], "pw12": [1, 2, 3]})", "invalid length 3, expected an array of length 4"},
      {R"({"record": [], "pw12": [1, 2, 3, 4, 5]})", "invalid length 5, expected fewer elements in array"},
      {R"({"record": [], "pw12": [1, 2, 3, 70000]})", "invalid value: integer `70000`, expected u16"},
      {R"({"record": [], "vibrato": []})", "invalid length 0, expected an array of length 3"},
      {R"({"record": [], "rates": 0})", "invalid type: integer `0`, expected an array of length 5"},
      {R"({"record": [], "glide": 256})", "invalid value: integer `256`, expected u8"},
      {R"({"record": [], "name": null})", "invalid type: null, expected a string"},
      {R"({"record": [], "lanes": null})", "invalid type: null, expected a sequence"},
      {R"({"record": [], "lanes": [5]})", "invalid type: integer `5`, expected struct Lane"},
      {R"({"record": [], "lanes": [null]})", "ok"},
      {"[\"\",[],0,[0,0,0,0],0,0,[0,0,0],[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0],[0,0,0],[],1]",
       "invalid length 13, expected fewer elements in array"},
  });
}

}  // namespace
