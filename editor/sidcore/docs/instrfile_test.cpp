/*
 * Checks the exact text of instrument files, the round trip, older and newer formats, and the
 * wording of refusals. Most tests start from sample(), whose fields hold values other than their
 * defaults so that a lost one shows up. Song files come from testutil::small_project, and
 * GoatTracker input from small lambdas standing in for the reader.
 */
#include "sidcore/docs/instrfile.h"

#include <gtest/gtest.h>

#include "sidcore/files/read_test_util.h"
#include "sidcore/song/song.h"

namespace {

// The record has the full 19 bytes, which the lane check needs, and rates and drum are not zero,
// so their keys are written. Of the six lanes only slot 1 is filled, which makes the nulls around
// it visible.
InstrData sample(const std::string& name) {
  InstrData d;
  d.name = name;
  d.record = std::vector<uint8_t>(19, 0);
  d.record[5] = 0xF8;
  d.glide = 3;
  d.pw12 = {512, 3584, 0, 2048};
  d.gt = 1;
  d.fw = 2;
  d.vibrato = {2, 4, 6};
  d.vibgen = {1, 2, 3, 4, 5};
  d.sweepgen = {5, 4, 3, 2, 1};
  d.rates = {1, 4, 1, 1, 1};
  d.drum = {7, 7, 7};
  Lane wave;
  wave.len = 1;
  wave.data = {0x41};
  d.lanes = {std::nullopt, wave, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  return d;
}

TEST(InstrFile, WritesTheFixedLayout) {
  // The quotes and the tab make the name go through JSON escaping. Further down, 0xF8 appears as
  // 248 and 0x41 as 65.
  InstrData d = sample("Lead \"1\"\t");
  std::string text = instrfile::write({d});
  EXPECT_EQ(text,
            "{\n  \"sidins\": 2,\n  \"instruments\": [\n    {\n"
            "      \"name\": \"Lead \\\"1\\\"\\t\",\n"
            "      \"record\": [0,0,0,0,0,248,0,0,0,0,0,0,0,0,0,0,0,0,0],\n"
            "      \"glide\": 3,\n      \"pw12\": [512,3584,0,2048],\n      \"gt\": 1,\n"
            "      \"fw\": 2,\n      \"vibrato\": [2,4,6],\n      \"vibgen\": [1,2,3,4,5],\n"
            "      \"sweepgen\": [5,4,3,2,1],\n      \"rates\": [1,4,1,1,1],\n"
            "      \"drum\": [7,7,7],\n      \"lanes\": [\n        null,\n"
            "        {\"start\":0,\"end\":0,\"repeat\":0,\"speed\":0,\"len\":1,\"data\":[65]},\n"
            "        null,\n        null,\n        null,\n        null\n      ]\n    }\n  ]\n}\n");
  EXPECT_EQ(instrfile::write({}), "{\n  \"sidins\": 2,\n  \"instruments\": [\n  ]\n}\n");
  // An instrument with no lane rates of its own and no percussive mark has no such keys.
  d.rates = {};
  // With both arrays zero the keys vanish, and "lanes" must follow "sweepgen" directly, with the
  // comma still right.
  d.drum = {};
  text = instrfile::write({d});
  EXPECT_EQ(text.find("rates"), std::string::npos);
  EXPECT_EQ(text.find("drum"), std::string::npos);
  EXPECT_NE(text.find("\"sweepgen\": [5,4,3,2,1],\n      \"lanes\""), std::string::npos) << text;
}

// Compares whole records, so a field that write() or read() dropped would make the lists differ.
TEST(InstrFile, ReadsBackWhatItWrote) {
  std::vector<InstrData> list = {sample("a"), sample("b")};
  auto back = instrfile::read(instrfile::write(list));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, list);
}

TEST(InstrFile, OlderFormatsLoseTheVibratoGenerator) {
  std::string text = instrfile::write({sample("a")});
  std::string v1 = text;
  // The replaced piece is 11 characters long, so just the format number changes. The text still
  // holds vibgen 1 to 5, which proves that the reader clears it.
  v1.replace(v1.find("\"sidins\": 2"), 11, "\"sidins\": 1");
  EXPECT_EQ((*instrfile::read(v1))[0].vibgen, (std::array<uint8_t, 5>{}));
  EXPECT_EQ((*instrfile::read(text))[0].vibgen, (std::array<uint8_t, 5>{1, 2, 3, 4, 5}));
  std::string v3 = text;
  v3.replace(v3.find("\"sidins\": 2"), 11, "\"sidins\": 3");
  EXPECT_EQ(instrfile::read(v3).error(),
            "an instrument file from a newer build (format 3; this one reads up to 2)");
}

TEST(InstrFile, ReadsASongsInstrumentsInSlotOrder) {
  auto one = instrfile::read(testutil::small_project("Bass"));
  ASSERT_TRUE(one) << one.error();
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ((*one)[0].name, "Bass");
  // Version 5 is one above the highest accepted, and the sentence is the one for project files,
  // not the one for instrument files.
  EXPECT_EQ(instrfile::read(testutil::small_project("x", 5)).error(),
            "project file version 5 was written by a newer build (this one knows up to 4) -- it "
            "is refused rather than half-read");
}

TEST(InstrFile, Refusals) {
  struct Case {
    std::string text;
    std::string sentence;
  };
  const std::string neither = "neither an instrument file, a song nor a GoatTracker instrument";
  // The first four fail to be recognised: JSON that is no object, two bytes that fall short of the
  // "GTI" tag, plain text, and an object with neither key. The others are recognised and fail
  // later. The last has no "sidins" key, so it is read as a song.
  std::vector<Case> cases = {
      {"[1, 2]", neither},
      {"GT", neither},
      {"not json", neither},
      {"{\"other\": 1}", neither},
      {"{\"sidins\": 2, \"instruments\": []}", "the file holds no instruments"},
      {"{\"sidins\": 2}", "a damaged instrument file: missing field `instruments`"},
      {"{\"instruments\": [], \"version\": 4}", ""},  // a damaged song: its sentence starts so
  };
  for (const Case& c : cases) {
    auto r = instrfile::read(c.text);
    ASSERT_FALSE(r) << c.text;
    // An empty expected sentence stands for a prefix check, since the rest of the message comes
    // from the project reader.
    if (c.sentence.empty())
      EXPECT_EQ(r.error().rfind("a damaged song file: ", 0), 0u) << r.error();
    else
      EXPECT_EQ(r.error(), c.sentence) << c.text;
  }
}

TEST(InstrFile, TheLaneCheckNamesTheInstrumentThatFails) {
  InstrData bad = sample("Bass");
  bad.record.resize(18);
  // Takes the check's own sentence, so the test pins just the words put before it.
  std::string why = Song::check_lanes(bad).error();
  InstrData unnamed = bad;
  unnamed.name.clear();
  // A list of one gets no prefix, even though this instrument has a name.
  EXPECT_EQ(instrfile::read(instrfile::write({bad})).error(), why);
  EXPECT_EQ(instrfile::read(instrfile::write({sample("a"), bad, sample("c")})).error(),
            "Bass: " + why);
  EXPECT_EQ(instrfile::read(instrfile::write({sample("a"), unnamed, sample("c")})).error(),
            "instrument 2 of the 3: " + why);
}

TEST(InstrFile, AGoatTrackerInstrumentGoesToItsReaderUnchecked) {
  InstrData odd = sample("gt");
  // Three record bytes instead of 19. The read succeeding shows that the reader's result skips the
  // lane check.
  odd.record.resize(3);  // would fail the lane check
  auto r = instrfile::read("GTI5....", [&](std::string_view) -> morvane::Result<InstrData> {
    return odd;
  });
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[0].name, "gt");
  // The reader's own sentence comes through unchanged, with nothing put before it.
  auto refused = instrfile::read("GTI5", [](std::string_view) -> morvane::Result<InstrData> {
    return morvane::fail("not a GoatTracker instrument");
  });
  EXPECT_EQ(refused.error(), "not a GoatTracker instrument");
}

}  // namespace
