// The strip's sentence on how late a note's attack and release start, and the frames whose
// step counter moves on.
#include "views/instrument/note_envelope.h"

#include <gtest/gtest.h>

namespace instrument {
namespace {

// An edge whose first step comes `early` to `late` cycles after its rate period (9 cycles).
StripEdge edge(uint32_t early, uint32_t late) { return StripEdge{0, 9 + early, 9 + late, 9}; }

TEST(NoteStripSentence, NamesEachEdgesLatenessAsTheTrialsSpreadAndWarnsFromOneMillisecond) {
  struct Case {
    std::optional<StripEdge> on, off;
    const char* sentence;
    bool warn;
  };
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, "This instrument raises no gate of its own.", false},
      {edge(0, 900), edge(0, 0), "The attack and the release start on time.", false},
      {edge(0, 900), std::nullopt, "The attack and the release start on time.", false},
      // 5,000 to 5,500 cycles: 5.07 and 5.58 ms, within a millisecond of each other.
      {edge(5000, 5500), edge(0, 0), "The attack starts 5 ms late.", true},
      // 2,000 to 32,767 cycles: 2 to 33 ms.
      {edge(2000, 32767), edge(0, 0), "The attack starts 2-33 ms late.", true},
      {edge(0, 32767), edge(0, 0), "The attack may start up to 33 ms late.", true},
      {edge(0, 0), edge(0, 32767), "At this hold, the release may start up to 33 ms late.", true},
      {edge(0, 32767), edge(5000, 5500), "The attack may start up to 33 ms late; at this hold, the release starts 5 ms late.", true},
  };
  for (const Case& c : cases) {
    const auto [sentence, warn] = lateness_sentence(c.on, c.off);
    EXPECT_EQ(sentence, c.sentence);
    EXPECT_EQ(warn, c.warn) << c.sentence;
  }
  // A first step sooner than the rate period is on time, not early.
  EXPECT_EQ(edge_lateness(StripEdge{0, 3, 5, 9}), (std::pair<double, double>{0.0, 0.0}));
}

TEST(NoteStripSteps, TheFirstTwoFramesWhoseStepCounterRisesAndTheLevelAtEachCycle) {
  still::StillRun r;
  for (uint32_t s : {0u, 0u, 1u, 1u, 1u, 2u, 2u, 3u}) {
    still::LaneSnapshot l;
    l.step = s;
    r.lanes.push_back(l);
  }
  EXPECT_EQ(step_frames(r, 0), (std::optional<std::pair<uint64_t, uint64_t>>{{2, 5}}));
  EXPECT_EQ(step_frames(r, 3), (std::optional<std::pair<uint64_t, uint64_t>>{{5, 7}}));
  EXPECT_EQ(step_frames(r, 6), std::nullopt) << "one rise left";
  r.voice = 1;
  r.chip.resize(2);
  for (uint32_t f = 0; f < 2; ++f)
    for (uint32_t j = 0; j < 128; ++j) r.chip[f][1][j].envelope = uint8_t(f * 128 + j);
  // A sample every 153.5625 cycles: cycle 154 is sample 1, a frame on is sample 128, past the
  // last sample is silence.
  const std::vector<uint64_t> cycles{0, 153, 154, 19'656, 19'656 + 19'655, 2 * 19'656};
  EXPECT_EQ(trace_levels(r, 0, cycles), (std::vector<uint8_t>{0, 0, 1, 128, 255, 0}));
  EXPECT_EQ(trace_levels(r, 1, std::vector<uint64_t>{154, 19'656}), (std::vector<uint8_t>{129, 0}));
}

}  // namespace
}  // namespace instrument
