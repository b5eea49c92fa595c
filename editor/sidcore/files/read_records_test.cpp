// Record readers on the text road and the value road, with the refusals of each.
#include <gtest/gtest.h>

#include <string>

#include "sidcore/files/read_test_util.h"

using testutil::via_content;
using testutil::via_text;
using testutil::via_value;

namespace {

struct Case {
  std::string text;
  std::string from_text;   // "ok" or the refusal with its position
  std::string from_value;  // "ok" or the refusal
};

// Runs a table of texts for one record type T through both roads. A failed expectation prints the
// road and the text, which tells the rows of a table apart, and the remaining rows still run.
template <class T>
void run(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(via_text<T>(c.text), c.from_text) << "text road: " << c.text;
    EXPECT_EQ(via_value<T>(c.text), c.from_value) << "value road: " << c.text;
  }
}

// A Marker can be an object or an array in field order; tick is required and name may be left out.
// The columns count the bytes consumed when the refusal is placed: for "5" that is 1, for the
// quoted x it is 3.
TEST(RecordRules, MarkerFormsAndRefusals) {
  run<Marker>({
      {"5", "invalid type: integer `5`, expected struct Marker at line 1 column 1",
       "invalid type: integer `5`, expected struct Marker"},
      {"\"x\"", "invalid type: string \"x\", expected struct Marker at line 1 column 3",
       "invalid type: string \"x\", expected struct Marker"},
      {"true", "invalid type: boolean `true`, expected struct Marker at line 1 column 4",
       "invalid type: boolean `true`, expected struct Marker"},
      {"null", "invalid type: null, expected struct Marker at line 1 column 4",
       "invalid type: null, expected struct Marker"},
      {"{}", "missing field `tick` at line 1 column 2", "missing field `tick`"},
      {"[]", "invalid length 0, expected struct Marker with 2 elements at line 1 column 2",
       "invalid length 0, expected struct Marker with 2 elements"},
      {"[3]", "ok", "ok"},
      {"[3,\"a\",1]", "trailing characters at line 1 column 8",
       "invalid length 3, expected fewer elements in array"},
      {"[3,\"a\",]", "trailing comma at line 1 column 8", "parse: trailing comma at line 1 column 8"},
      {"{\"tick\":1,\"tick\":2}", "duplicate field `tick` at line 1 column 16", "ok"},
      {"{\"Tick\":1}", "missing field `tick` at line 1 column 10", "missing field `tick`"},
      {"{\"ti\\u0063k\":1}", "ok", "ok"},
      {"{\"tick\":1,\"name\":null}", "invalid type: null, expected a string at line 1 column 21",
       "invalid type: null, expected a string"},
      {"{\"name\":\"a\",\"colour\":[1,{\"x\":[]}]}", "missing field `tick` at line 1 column 34",
       "missing field `tick`"},
      {"{\"tick\":4294967296}",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 18",
       "invalid value: integer `4294967296`, expected u32"},
  });
}

// An integer field refuses in two ways: an integer token out of range is an invalid value, any
// other token an invalid type. The token's spelling decides, so 1.0, 1e2 and -0 are floating point
// even though their values are whole.
TEST(RecordRules, IntegerShapes) {
  // 255 is the top of u8 and 256 the first value refused. A nested list is refused at column 3
  // because its bracket is looked at but not consumed, whereas null is consumed first and gives
  // column 7. The array form may stop after the three required fields, so two elements fail with
  // length 2, and a seventh goes past the six fields.
  run<ClipInst>({
      {"[255,255,255]", "ok", "ok"},
      {"[0,256,0]", "invalid value: integer `256`, expected u8 at line 1 column 6",
       "invalid value: integer `256`, expected u8"},
      {"[0,-1,0]", "invalid value: integer `-1`, expected u8 at line 1 column 5",
       "invalid value: integer `-1`, expected u8"},
      {"[0,1.0,0]", "invalid type: floating point `1.0`, expected u8 at line 1 column 6",
       "invalid type: floating point `1.0`, expected u8"},
      {"[0,-0,0]", "invalid type: floating point `-0.0`, expected u8 at line 1 column 5",
       "invalid type: floating point `-0.0`, expected u8"},
      {"[0,1e2,0]", "invalid type: floating point `100.0`, expected u8 at line 1 column 6",
       "invalid type: floating point `100.0`, expected u8"},
      {"[0,\"7\",0]", "invalid type: string \"7\", expected u8 at line 1 column 6",
       "invalid type: string \"7\", expected u8"},
      {"[0,null,0]", "invalid type: null, expected u8 at line 1 column 7",
       "invalid type: null, expected u8"},
      {"[0,[1],0]", "invalid type: sequence, expected u8 at line 1 column 3",
       "invalid type: sequence, expected u8"},
      {"[0,0]", "invalid length 2, expected struct ClipInst with 6 elements at line 1 column 5",
       "invalid length 2, expected struct ClipInst with 6 elements"},
      {"[1]", "invalid length 1, expected struct ClipInst with 6 elements at line 1 column 3",
       "invalid length 1, expected struct ClipInst with 6 elements"},
      {"[0,0,0,\"\",0,0,0]", "trailing characters at line 1 column 15",
       "invalid length 7, expected fewer elements in array"},
      {"{\"start\":0,\"seq\":1}", "missing field `transpose` at line 1 column 19",
       "missing field `transpose`"},
      {"{\"seq\":1,\"start\":0,\"transpose\":1,\"seq\":2}",
       "duplicate field `seq` at line 1 column 38", "ok"},
      {"{\"start\":-0.5,\"transpose\":-1}",
       "invalid type: floating point `-0.5`, expected u32 at line 1 column 13",
       "invalid type: floating point `-0.5`, expected u32"},
  });
  // Positions are start, transpose, seq; the three fields after them keep their defaults. The
  // spaces show that whitespace between elements is skipped.
  EXPECT_EQ(testutil::both<ClipInst>("[0, 0, 1]"), (ClipInst{0, 0, 1, "", 0, 0}));
  // Keys may come in any order and the unknown colour is skipped. The expected record differs from
  // a default one, which is what both returns when a road refuses or the two disagree.
  EXPECT_EQ(testutil::both<ClipInst>("{\"start\":7,\"transpose\":254,\"seq\":3,\"colour\":1}"),
            (ClipInst{7, 254, 3, "", 0, 0}));
}

TEST(RecordRules, ValueRoadVisitsKeysInByteOrder) {
  // Text reports the value written first; a parsed value the key that sorts first.
  const std::string lane = "{\"start\":300,\"end\":0,\"repeat\":0,\"speed\":0,\"data\":5}";
  // The 300 ends at column 12, and reading stops there, before data is reached.
  EXPECT_EQ(via_text<Lane>(lane), "invalid value: integer `300`, expected u8 at line 1 column 12");
  // Byte order puts data ahead of end, repeat, speed and start, so its 5 is met before the 300.
  EXPECT_EQ(via_value<Lane>(lane), "invalid type: integer `5`, expected a sequence");
}

// Covers a record nested in a list, one field that answers to two keys, and arrays that stop
// before a required field.
TEST(RecordRules, NoteAndRecord) {
  // Both fields of a Note are required, so an array of one element fails with length 1. 4294967295
  // is the largest count u32 holds.
  run<Note>({
      {"{\"what\":\"x\",\"count\":2.0}",
       "invalid type: floating point `2.0`, expected u32 at line 1 column 23",
       "invalid type: floating point `2.0`, expected u32"},
      {"{\"what\":\"x\",\"count\":-1}", "invalid value: integer `-1`, expected u32 at line 1 column 22",
       "invalid value: integer `-1`, expected u32"},
      {"{\"what\":\"x\",\"count\":4294967295}", "ok", "ok"},
      {"{\"count\":1}", "missing field `what` at line 1 column 11", "missing field `what`"},
      {"[\"x\"]", "invalid length 1, expected struct Note with 2 elements at line 1 column 5",
       "invalid length 1, expected struct Note with 2 elements"},
  });
  // The three fields a Record requires; a row that starts from this text fails only for what it
  // adds. It is 54 characters long, so an added member's comma stands at column 56.
  const std::string base = "\"file\":\"a.sng\",\"format\":\"GoatTracker\",\"imported\":\"now\"";
  // module_changed is a second key for file_changed. Giving both is a duplicate on the value road
  // too, since a parsed object keeps two different keys. The column is 91 in either order because
  // the two members before the clash differ in length by just as much as the clashing keys. An
  // array of three elements is refused with length 4, not 3: position 3 may be left out, position
  // 4 (imported) is the first required one missing, and its index is the number reported.
  run<Record>({
      {"{" + base + "}", "ok", "ok"},
      {"{" + base + ",\"file_changed\":\"t\",\"module_changed\":\"u\"}",
       "duplicate field `file_changed` at line 1 column 91", "duplicate field `file_changed`"},
      {"{" + base + ",\"module_changed\":\"u\",\"file_changed\":\"t\"}",
       "duplicate field `file_changed` at line 1 column 91", "duplicate field `file_changed`"},
      {"{\"lost\":5}", "invalid type: integer `5`, expected a sequence at line 1 column 9",
       "invalid type: integer `5`, expected a sequence"},
      {"{\"file\":\"f\",\"imported\":\"i\"}", "missing field `format` at line 1 column 27",
       "missing field `format`"},
      {"[]", "invalid length 0, expected struct Record with 8 elements at line 1 column 2",
       "invalid length 0, expected struct Record with 8 elements"},
      {"[\"f\",\"g\",1]", "invalid length 4, expected struct Record with 8 elements at line 1 column 11",
       "invalid length 4, expected struct Record with 8 elements"},
      {"[\"f\",\"g\",1,2,\"i\",null,[],[],1]", "trailing characters at line 1 column 29",
       "invalid length 9, expected fewer elements in array"},
      {"{" + base + ",\"subtune\":-1}", "invalid value: integer `-1`, expected usize at line 1 column 68",
       "invalid value: integer `-1`, expected usize"},
      {"{" + base + ",\"lost\":[{\"what\":\"a\",\"count\":1},{\"what\":\"b\"}]}",
       "missing field `count` at line 1 column 99", "missing field `count`"},
  });
  // The second key alone fills file_changed.
  Record r = testutil::both<Record>("{" + base + ",\"module_changed\":\"u\"}");
  EXPECT_EQ(r.file_changed, std::optional<std::string>("u"));
  // subtune is the third array position, and the three fields after imported may be left out.
  EXPECT_EQ(testutil::both<Record>("[\"f\",\"g\",2,3,\"i\"]").subtune, 2u);
}

// Of the 51 fields the first nine are required; the rest take defaults when left out, in the
// object and the array form alike.
TEST(RecordRules, ParamsDefaultsAndRequiredFields) {
  // The required fields in declaration order, with values equal to their one-based positions, so
  // that a field read into the wrong place shows up in the comparison with the array form.
  const std::string nine =
      "\"volume\":1,\"filter\":2,\"speed\":3,\"barlength\":4,\"filter_voice\":5,\"tunestart\":6,"
      "\"tunelength\":7,\"tunerestart\":8,\"constant\":9";
  Params p = testutil::both<Params>("{" + nine + "}");
  EXPECT_EQ(p.constant, 9);
  // Compares whole records, so the defaults of the 42 fields left out must agree between the two
  // forms as well.
  EXPECT_EQ(p, testutil::both<Params>("[1,2,3,4,5,6,7,8,9]"));
  // From here to rec_click the expected values are defaults, as the text gives none of these keys.
  EXPECT_TRUE(p.hard_restart);
  EXPECT_EQ(p.hr_adsr, 3840);
  EXPECT_EQ(p.sid_model, 2);
  EXPECT_EQ(p.voice_rates, (std::array<uint8_t, 3>{1, 1, 1}));
  EXPECT_EQ(p.time_sig, (std::array<uint8_t, 2>{4, 4}));
  EXPECT_EQ(p.rec_click, 1);
  // Missing fields are looked for in declaration order and the first one found is reported: the
  // row without speed and tunestart names speed alone. Eight elements fail with length 8, the
  // index of constant. A fixed array must have its exact length; one element too few is a length
  // refusal on both roads, while one too many is trailing text on the text road and a length of 3
  // on the value road. -32768 and 65535 are the ends of i16 and u16, and the rows beside them go
  // one step past.
  run<Params>({
      {"{}", "missing field `volume` at line 1 column 2", "missing field `volume`"},
      {"[]", "invalid length 0, expected struct Params with 51 elements at line 1 column 2",
       "invalid length 0, expected struct Params with 51 elements"},
      {"[1,2,3,4,5,6,7,8]", "invalid length 8, expected struct Params with 51 elements at line 1 column 17",
       "invalid length 8, expected struct Params with 51 elements"},
      {"{\"volume\":1,\"filter\":2,\"barlength\":4,\"filter_voice\":5,\"tunelength\":7,\"tunerestart\":8,\"constant\":9}",
       "missing field `speed` at line 1 column 98", "missing field `speed`"},
      {"{" + nine + ",\"hard_restart\":1}",
       "invalid type: integer `1`, expected a boolean at line 1 column 138",
       "invalid type: integer `1`, expected a boolean"},
      {"{" + nine + ",\"time_sig\":[3]}",
       "invalid length 1, expected an array of length 2 at line 1 column 136",
       "invalid length 1, expected an array of length 2"},
      {"{" + nine + ",\"time_sig\":[3,4,5]}", "trailing characters at line 1 column 139",
       "invalid length 3, expected fewer elements in array"},
      {"{" + nine + ",\"time_sig\":4}",
       "invalid type: integer `4`, expected an array of length 2 at line 1 column 134",
       "invalid type: integer `4`, expected an array of length 2"},
      {"{" + nine + ",\"tuning\":-32769}",
       "invalid value: integer `-32769`, expected i16 at line 1 column 137",
       "invalid value: integer `-32769`, expected i16"},
      {"{" + nine + ",\"tuning\":-32768,\"swing\":65535}", "ok", "ok"},
      {"{" + nine + ",\"swing\":65536}",
       "invalid value: integer `65536`, expected u16 at line 1 column 135",
       "invalid value: integer `65536`, expected u16"},
  });
}

// These records have no required field, so an empty object or an empty array reads as the default
// record.
TEST(RecordRules, ExportRecordsDefaultEverything) {
  EXPECT_EQ(testutil::both<ExportSettings>("{}"), ExportSettings{});
  EXPECT_EQ(testutil::both<ExportSettings>("[]"), ExportSettings{});
  EXPECT_EQ(testutil::both<AudioExport>("[]"), AudioExport{});
  EXPECT_EQ(testutil::both<MidiExport>("{}"), MidiExport{});
  // Whole numbers are accepted where a float is due: 3 reads as 3.0 and 128 fills the optional
  // bpm. rate is not given and stays at 44100.
  AudioExport a = testutil::both<AudioExport>("{\"flac\":true,\"tail\":3,\"bpm\":128}");
  EXPECT_TRUE(a.flac);
  EXPECT_EQ(a.rate, 44100u);
  EXPECT_EQ(a.tail, 3.0f);
  EXPECT_EQ(a.bpm, std::optional<float>(128.0f));
  // The largest 64-bit count must arrive exactly; a detour through double would round it to 2^64.
  EXPECT_EQ(testutil::both<AudioExport>("{\"instruments\":18446744073709551615}").instruments, UINT64_MAX);
  // An array may stop early: the two strings fill title and author, and compact keeps its default
  // of true.
  ExportSettings two = testutil::both<ExportSettings>("[\"T\",\"A\"]");
  EXPECT_EQ(two.title, "T");
  EXPECT_EQ(two.author, "A");
  EXPECT_TRUE(two.compact);
  // null is accepted for zp, which is optional, but refused for audio, midi and arps, which may be
  // left out yet not be null. A refusal inside a nested record is worded by the inner field's kind
  // and placed by its column in the whole text. The array form has ten positions, so the eleventh
  // element is refused at column 41. Title with a capital is an unknown key, so its 5 is skipped
  // without a type check.
  run<ExportSettings>({
      {"{\"zp\":256}", "invalid value: integer `256`, expected u8 at line 1 column 9",
       "invalid value: integer `256`, expected u8"},
      {"{\"base\":65536}", "invalid value: integer `65536`, expected u16 at line 1 column 13",
       "invalid value: integer `65536`, expected u16"},
      {"{\"zp\":null,\"base\":65535}", "ok", "ok"},
      {"{\"compact\":1}", "invalid type: integer `1`, expected a boolean at line 1 column 12",
       "invalid type: integer `1`, expected a boolean"},
      {"{\"audio\":null}", "invalid type: null, expected struct AudioExport at line 1 column 13",
       "invalid type: null, expected struct AudioExport"},
      {"{\"midi\":null}", "invalid type: null, expected struct MidiExport at line 1 column 12",
       "invalid type: null, expected struct MidiExport"},
      {"{\"audio\":{\"fade\":true}}",
       "invalid type: boolean `true`, expected f32 at line 1 column 21",
       "invalid type: boolean `true`, expected f32"},
      {"{\"midi\":{\"arps\":null}}", "invalid type: null, expected u8 at line 1 column 20",
       "invalid type: null, expected u8"},
      // A plain 64-bit number keeps its own kind word; the 64-bit counts say "usize".
      {"{\"audio\":{\"instruments\":-1}}",
       "invalid value: integer `-1`, expected u64 at line 1 column 26",
       "invalid value: integer `-1`, expected u64"},
      {"{\"midi\":{\"time_sig\":[3]}}",
       "invalid length 1, expected an array of length 2 at line 1 column 23",
       "invalid length 1, expected an array of length 2"},
      {"[\"\",\"\",\"\",true,16,null,null,false,{},{},1]", "trailing characters at line 1 column 41",
       "invalid length 11, expected fewer elements in array"},
      {"{\"title\":\"a\",\"title\":\"b\"}", "duplicate field `title` at line 1 column 20", "ok"},
      {"{\"Title\":5}", "ok", "ok"},
  });
}

// A Lane needs start, end, repeat, speed and data; len sits between speed and data in the array
// form and may be left out of an object.
TEST(LaneAndCurveRows, LaneForms) {
  // Four elements are refused with length 5: position 4 is len, which has a default, and position
  // 5 is data, the first required field missing. Five elements give the same number. Reading
  // checks kinds and ranges but not how fields relate, so start 5 with end 1 is accepted, as is
  // len 5 with one data byte. A text that ends after an element lacks the rest of the list; one
  // that ends after a comma lacks a value, and the wording follows that.
  run<Lane>({
      {"{}", "missing field `start` at line 1 column 2", "missing field `start`"},
      {"{\"start\":0}", "missing field `end` at line 1 column 11", "missing field `end`"},
      {"{\"start\":0,\"end\":0,\"repeat\":0}", "missing field `speed` at line 1 column 30",
       "missing field `speed`"},
      {"[0,0,0]", "invalid length 3, expected struct Lane with 13 elements at line 1 column 7",
       "invalid length 3, expected struct Lane with 13 elements"},
      {"[0,0,0,0]", "invalid length 5, expected struct Lane with 13 elements at line 1 column 9",
       "invalid length 5, expected struct Lane with 13 elements"},
      {"[0,0,0,0,7]", "invalid length 5, expected struct Lane with 13 elements at line 1 column 11",
       "invalid length 5, expected struct Lane with 13 elements"},
      {"[1,2,3,4,5,[9]]", "ok", "ok"},
      {"[1, 2, 3, 4, 0, [], [], [], 7]", "ok", "ok"},
      {"[1, 2, 3, 4, 0, [], [], [], 7,]", "trailing comma at line 1 column 31",
       "parse: trailing comma at line 1 column 31"},
      {"[1, 2, 3, 4, 0, [] [] ]", "expected `,` or `]` at line 1 column 20",
       "parse: expected `,` or `]` at line 1 column 20"},
      {"[0,0,0,0,0,[],[],[],0,[],[],\"\",0,1]", "trailing characters at line 1 column 34",
       "invalid length 14, expected fewer elements in array"},
      {"{\"start\":0,\"end\":0,\"repeat\":0,\"speed\":0,\"data\":null}",
       "invalid type: null, expected a sequence at line 1 column 51",
       "invalid type: null, expected a sequence"},
      {"{\"start\":5,\"end\":1,\"repeat\":9,\"speed\":0,\"data\":[]}", "ok", "ok"},
      {"[0,0,0,0,0", "EOF while parsing a list at line 1 column 10",
       "parse: EOF while parsing a list at line 1 column 10"},
      {"[0,0,0,0,0,", "EOF while parsing a value at line 1 column 11",
       "parse: EOF while parsing a value at line 1 column 11"},
  });
  // len keeps the 5 as written although data holds a single byte.
  Lane l = testutil::both<Lane>("[1,2,3,4,5,[9]]");
  EXPECT_EQ(l.start, 1);
  EXPECT_EQ(l.len, 5);
  EXPECT_EQ(l.data, std::vector<uint8_t>{9});
  // The ninth position is routing; the empty lists before it only hold their places.
  EXPECT_EQ(testutil::both<Lane>("[1, 2, 3, 4, 0, [], [], [], 7]").routing, 7);
}

// A row is an object with a single key, Set or Ramp, that names the form of its value. Variant
// names match by exact case, so set is unknown.
TEST(LaneAndCurveRows, CurveRowForms) {
  // The text road stops at the first byte that doesn't fit and says "expected value": the closing
  // brace of an empty object at column 2, or the comma before a second key at column 9. The value
  // road has the whole object and reports that it needs a single key. A bare name is a variant
  // without its data, and the wording tells which kind was due. A Ramp of the wrong type is named
  // in full, CurveRow::Ramp, from text but only as "struct variant" from a value. Inside a Ramp
  // the usual record rules hold, including unknown keys being skipped and duplicates refused from
  // text.
  run<CurveRow>({
      {"{\"Set\":0}", "ok", "ok"},
      {"{\"Set\": 65535}", "ok", "ok"},
      {"{\"Set\":65536}", "invalid value: integer `65536`, expected u16 at line 1 column 12",
       "invalid value: integer `65536`, expected u16"},
      {"{\"Set\":-1}", "invalid value: integer `-1`, expected u16 at line 1 column 9",
       "invalid value: integer `-1`, expected u16"},
      {"{\"Ramp\":{\"d\":-32768,\"n\":255}}", "ok", "ok"},
      {"{\"Ramp\":{\"d\":32768,\"n\":1}}", "invalid value: integer `32768`, expected i16 at line 1 column 18",
       "invalid value: integer `32768`, expected i16"},
      {"{\"Ramp\":{\"n\":3}}", "missing field `d` at line 1 column 15", "missing field `d`"},
      {"{\"Ramp\":{\"d\":3}}", "missing field `n` at line 1 column 15", "missing field `n`"},
      {"{\"Ramp\":{\"d\":1,\"n\":2,\"x\":[1,2]}}", "ok", "ok"},
      {"{\"Ramp\":{\"d\":1,\"d\":2,\"n\":3}}", "duplicate field `d` at line 1 column 18", "ok"},
      {"\"Set\"", "invalid type: unit variant, expected newtype variant at line 1 column 5",
       "invalid type: unit variant, expected newtype variant"},
      {"\"Ramp\"", "invalid type: unit variant, expected struct variant at line 1 column 6",
       "invalid type: unit variant, expected struct variant"},
      {"\"Hold\"", "unknown variant `Hold`, expected `Set` or `Ramp` at line 1 column 6",
       "unknown variant `Hold`, expected `Set` or `Ramp`"},
      {"{\"set\":1}", "unknown variant `set`, expected `Set` or `Ramp` at line 1 column 6",
       "unknown variant `set`, expected `Set` or `Ramp`"},
      {"{}", "expected value at line 1 column 2",
       "invalid value: map, expected map with a single key"},
      {"{\"Set\":1,\"Ramp\":{\"d\":1,\"n\":1}}", "expected value at line 1 column 9",
       "invalid value: map, expected map with a single key"},
      {"5", "expected value at line 1 column 1", "invalid type: integer `5`, expected string or map"},
      {"null", "expected value at line 1 column 1", "invalid type: null, expected string or map"},
      // The pair form reads on both roads, as the object form does.
      {"{\"Ramp\":[-4,30]}", "ok", "ok"},
      {"{\"Ramp\":[1]}",
       "invalid length 1, expected struct variant CurveRow::Ramp with 2 elements at line 1 column 11",
       "invalid length 1, expected struct variant CurveRow::Ramp with 2 elements"},
      {"{\"Ramp\":[1,2,3]}", "trailing characters at line 1 column 14",
       "invalid length 3, expected fewer elements in array"},
      {"{\"Ramp\":5}",
       "invalid type: integer `5`, expected struct variant CurveRow::Ramp at line 1 column 9",
       "invalid type: integer `5`, expected struct variant"},
      {"{\"Ramp\":null}", "invalid type: null, expected struct variant CurveRow::Ramp at line 1 column 12",
       "invalid type: null, expected struct variant"},
      {"{\"Set\":1", "EOF while parsing an object at line 1 column 8",
       "parse: EOF while parsing an object at line 1 column 8"},
      {"{1}", "key must be a string at line 1 column 2", "parse: key must be a string at line 1 column 2"},
  });
  // The keys come in reverse order, so this shows that they are matched by name: d is -2 and n is
  // 4.
  EXPECT_EQ(testutil::both<CurveRow>("{\"Ramp\":{\"n\":4,\"d\":-2}}"), CurveRow(CurveRamp{-2, 4}));
  EXPECT_EQ(via_content<CurveRow>("{\"Ramp\":[-4,30]}"), "ok");
  // from_content words a list that is too long in its own way, giving the 2 elements due, where
  // from_value says "expected fewer elements in array". A list that is too short is worded alike
  // on both.
  EXPECT_EQ(via_content<CurveRow>("{\"Ramp\":[1,2,3]}"), "invalid length 3, expected 2 elements in sequence");
  EXPECT_EQ(via_content<CurveRow>("{\"Ramp\":[1]}"),
            "invalid length 1, expected struct variant CurveRow::Ramp with 2 elements");
  EXPECT_EQ(via_content<CurveRow>("{\"Ramp\":5}"), "invalid type: integer `5`, expected struct variant");
}

// A bare variant name is refused without a position, and the list that holds it supplies one.
TEST(LaneAndCurveRows, UnitVariantInARowListIsPlacedByTheList) {
  const std::string lane = "{\"start\":0,\"end\":0,\"repeat\":0,\"speed\":0,\"data\":[],\"rows\":[\"Set\" , {\"Set\":1}]}";
  // The name ends at column 63 and the comma is at 65. Before placing the refusal the list tries
  // to close itself and gets past the comma and the space, which gives column 66, just before the
  // next row.
  EXPECT_EQ(via_text<Lane>(lane),
            "invalid type: unit variant, expected newtype variant at line 1 column 66");
}

}  // namespace
