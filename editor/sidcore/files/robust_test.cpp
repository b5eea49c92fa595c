// Hand-edited values at the edges of what the readers take: what opens must save and reopen,
// and the text and value roads must read every form alike.
#include <gtest/gtest.h>

#include "sidcore/files/read_test_util.h"
#include "sidcore/files/writer.h"

namespace {

using testutil::via_text;
using testutil::via_value;

// A minimal project whose audio export holds `audio` (the inside of the object).
std::string with_audio(const std::string& audio) {
  std::string p = testutil::small_project("a");
  p.pop_back();
  return p + ",\"export\":{\"audio\":{" + audio + "}}}";
}

TEST(FloatRange, BeyondTheLargestFloatIsRefusedOnBothRoads) {
  struct Case {
    std::string audio, text_says, value_says;
  };
  const Case cases[] = {
      {"\"tail\":1e39", "invalid value: floating point `1e39`, expected f32 at line 1 column ",
       "invalid value: floating point `1e39`, expected f32"},
      {"\"fade\":-3.5e38", "invalid value: floating point `-3.5e38`, expected f32 at line 1 column ",
       "invalid value: floating point `-3.5e38`, expected f32"},
      {"\"bpm\":1e300", "invalid value: floating point `1e300`, expected f32 at line 1 column ",
       "invalid value: floating point `1e300`, expected f32"},
      // The shortest text of the largest float reads back above it, and must still open.
      {"\"tail\":3.4028235e38", "ok", "ok"},
      {"\"bpm\":-3.4028235e38", "ok", "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.audio);
    const std::string text = with_audio(c.audio);
    const std::string t = via_text<SaveFile>(text);
    EXPECT_EQ(t.substr(0, c.text_says.size()), c.text_says);
    EXPECT_EQ(via_value<SaveFile>(text), c.value_says);
  }
}

TEST(FloatRange, TheLargestFloatsAreWrittenSoTheyReopen) {
  auto save = read_project_text(with_audio("\"tail\":3.4028235e38,\"fade\":1e-45,\"bpm\":-3.4028235e38"));
  ASSERT_TRUE(save.has_value()) << save.error().text();
  EXPECT_EQ(save->export_.audio.tail, std::numeric_limits<float>::max());
  EXPECT_EQ(*save->export_.audio.bpm, -std::numeric_limits<float>::max());
  const std::string once = song::write_save_file(*save);
  auto back = read_project_text(once);
  ASSERT_TRUE(back.has_value()) << back.error().text() << "\n" << once;
  EXPECT_EQ(*back, *save);
  EXPECT_EQ(song::write_save_file(*back), once);
}

TEST(CurveRowForms, BothRoadsReadTheRampAsAnObjectOrAPair) {
  struct Case {
    const char* row;
    bool reads;
  };
  const Case cases[] = {
      {R"({"Ramp":[-2,4]})", true},
      {R"({"Ramp":{"n":4,"d":-2}})", true},
      {R"({"Ramp":[-2]})", false},
      {R"({"Ramp":5})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(via_text<CurveRow>(c.row) == "ok", c.reads);
    EXPECT_EQ(via_value<CurveRow>(c.row) == "ok", c.reads);
  }
  EXPECT_EQ(testutil::both<CurveRow>(R"({"Ramp":[-2,4]})"), (CurveRow{CurveRamp{-2, 4}}));
  // Inside a lane, as a hand-edited project holds it.
  const std::string lane =
      R"({"start":0,"end":0,"repeat":0,"speed":1,"data":[],"rows":[{"Ramp":[-4,30]}]})";
  EXPECT_EQ(via_text<Lane>(lane), "ok");
  EXPECT_EQ(via_value<Lane>(lane), "ok");
}

}  // namespace
