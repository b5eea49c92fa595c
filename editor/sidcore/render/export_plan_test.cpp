// Re-basing a render plan on the exported image, which plays from the locator start point.
#include <gtest/gtest.h>

#include "sidcore/render/export_plan.h"

namespace render {
namespace {

// Sets the locator fields alone and checks nothing, so a test can also ask for ranges that are
// empty or back to front.
Song with_locators(bool on, uint32_t a, uint32_t r, uint32_t b) {
  Song s;
  s.loop_on = on;
  s.loop_a = a;
  s.loop_r = r;
  s.loop_b = b;
  return s;
}

// A plan in song ticks for a range of 4 to 20, whatever locators the song has; a test has to pair
// it with a song that fits.
RenderPlan song_plan(bool loop, uint32_t loop_tick, uint32_t laps) {
  RenderPlan p;
  p.outputs = {{}};
  p.start_tick = 4;
  p.end_tick = 20;
  p.loop_on = loop;
  p.loop_tick = loop_tick;
  p.laps = laps;
  // The markers sit around the edges of the range: 4 is its first tick, 19 its last and 20 just
  // outside, while 3 counts only when the loop point lies before the start.
  p.markers = {{1, "before"}, {3, "between"}, {4, "a"}, {10, "b"}, {19, "c"}, {20, "end"}};
  std::vector<double> pace(41);
  // Each pace value names its own tick, so a value of 1007 in a re-based pace shows that it came
  // from song tick 7.
  for (std::size_t t = 0; t < pace.size(); ++t) pace[t] = 1000.0 + double(t);
  p.pace = pace;
  return p;
}

// Plain pairs, so that a whole marker list can be compared with one EXPECT_EQ.
std::vector<std::pair<uint32_t, std::string>> markers(const RenderPlan& p) {
  std::vector<std::pair<uint32_t, std::string>> m;
  for (const Marker& x : p.markers) m.emplace_back(x.tick, x.name);
  return m;
}

TEST(PlanForExportImage, RebasesTicksLoopPaceAndMarkersOnTheLocatorStart) {
  using M = std::vector<std::pair<uint32_t, std::string>>;
  struct Case {
    const char* what;
    Song song;
    RenderPlan plan;
    uint32_t start, end;
    bool loop;
    uint32_t loop_tick, laps;
    M marks;
  };
  const M inside = {{0, "a"}, {6, "b"}, {15, "c"}};
  // The order is that of the plan's markers, each with its place in the first stretch before its
  // place in the added one, not sorted by tick. For "c" at 19 these are 19 - 4 = 15 and 19 - 2 +
  // 16 = 33.
  const M laid_out = {{17, "between"}, {0, "a"}, {18, "a"}, {6, "b"}, {24, "b"}, {15, "c"}, {33, "c"}};
  // The range is 20 - 4 = 16 ticks long; a loop point at 2 adds 20 - 2 = 18 more, which gives the
  // end of 34.
  const std::vector<Case> cases = {
      {"no loop in the plan", with_locators(true, 4, 8, 20), song_plan(false, 0, 0), 0, 16, false, 0, 0, inside},
      {"loop point after the start", with_locators(true, 4, 8, 20), song_plan(true, 8, 3), 0, 16, true, 4, 3, inside},
      {"loop point before the start, one lap", with_locators(true, 4, 2, 20), song_plan(true, 2, 1), 0, 34, false, 2, 1, laid_out},
      {"loop point before the start, three laps", with_locators(true, 4, 2, 20), song_plan(true, 2, 3), 0, 34, true, 16, 2, laid_out},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RenderPlan p = plan_for_export_image(c.song, c.plan);
    EXPECT_EQ(p.start_tick, c.start);
    EXPECT_EQ(p.end_tick, c.end);
    EXPECT_EQ(p.loop_on, c.loop);
    // With the loop off, loop_tick may still hold the song's value, 2 in the one-lap case, so it
    // is not compared.
    if (c.loop) {
      EXPECT_EQ(p.loop_tick, c.loop_tick);
    }
    EXPECT_EQ(p.laps, c.laps);
    EXPECT_EQ(markers(p), c.marks);
    ASSERT_TRUE(p.pace);
    ASSERT_EQ(p.pace->size(), std::size_t{c.end} + 1);
    const uint32_t A = c.song.loop_a, R = c.song.loop_r, B = c.song.loop_b, S = B - A;
    for (uint32_t t = 0; t <= c.end; ++t) {
      // The song tick that image tick t plays: with A 4, R 2 and B 20, t 0 is 4, t 15 is 19, t 16
      // goes back to 2 and t 34 is 20.
      const uint32_t from = t < S ? A + t : t < c.end ? R + (t - S) : B;
      EXPECT_EQ((*p.pace)[t], 1000.0 + from) << t;
    }
  }
}

TEST(PlanForExportImage, LeavesThePlanAloneUnlessTheLocatorsMakeARange) {
  // One song for each way the range fails: locators off, loop point on the end, start on the end.
  // The untouched plan keeps all six markers and 41 pace entries, which a re-based one would not.
  for (const Song& s : {with_locators(false, 4, 8, 20), with_locators(true, 4, 20, 20),
                        with_locators(true, 20, 8, 20)}) {
    const RenderPlan p = plan_for_export_image(s, song_plan(true, 8, 2));
    EXPECT_EQ(p.start_tick, 4u);
    EXPECT_EQ(p.end_tick, 20u);
    EXPECT_EQ(p.loop_tick, 8u);
    EXPECT_EQ(p.pace->size(), 41u);
    EXPECT_EQ(p.markers.size(), 6u);
  }
}

TEST(PlanForSong, TakesTheSongsExportSettingsAndLocators) {
  Song s = with_locators(true, 4, 8, 20);
  s.markers = {{5, "verse"}};
  s.params.sid_model = 1;
  s.export_.audio.rate = 96'000;
  // 1.5 and 0.25 are exact in binary, so they compare equal as doubles after being set as floats.
  s.export_.audio.tail = 1.5f;
  s.export_.audio.fade = 0.25f;
  s.export_.audio.passes = 2;
  RenderPlan whole = plan_for_song(s, {{}, {}});
  EXPECT_EQ(whole.outputs.size(), 2u);
  EXPECT_EQ(whole.start_tick, 0u);
  EXPECT_EQ(whole.end_tick, s.end_tick());
  EXPECT_FALSE(whole.loop_on);
  EXPECT_EQ(whole.rate, 96'000u);
  EXPECT_EQ(whole.chip_model, 1);
  EXPECT_DOUBLE_EQ(whole.tail_seconds, 1.5);
  EXPECT_DOUBLE_EQ(whole.fade_seconds, 0.25);
  ASSERT_EQ(whole.markers.size(), 1u);
  EXPECT_EQ(whole.markers[0].name, "verse");
  // The same song with just this flag changed: the locators were on for the first plan too, and it
  // still took the whole song.
  s.export_.audio.between_locators = true;
  RenderPlan span = plan_for_song(s, {{}});
  EXPECT_EQ(span.start_tick, 4u);
  EXPECT_EQ(span.end_tick, 20u);
  EXPECT_TRUE(span.loop_on);
  EXPECT_EQ(span.loop_tick, 8u);
  EXPECT_EQ(span.laps, 2u);
}

}  // namespace
}  // namespace render

namespace render {
namespace {

// The export's song: the store's playback copy asked with no voice masked and the export's length;
// its copy when it gives one, else the song as it is.
TEST(SongForExport, PlaybackCopyWithNoVoiceMaskedElseTheSong) {
  Song song = with_locators(false, 0, 0, 0);
  song.names = {"lead"};
  std::vector<std::pair<uint8_t, uint32_t>> asked;
  // Stands in for the store: it records what it was asked and gives a copy only above 100 ticks,
  // so 300 takes the changed song and 50 falls back to the original.
  const PlaybackCopy lengthen = [&](const Song& s, uint8_t mask, uint32_t min_len)
      -> std::optional<std::pair<Song, std::vector<uint8_t>>> {
    asked.emplace_back(mask, min_len);
    if (min_len <= 100) return std::nullopt;
    Song copy = s;
    copy.names.push_back("silent");
    return std::make_pair(copy, std::vector<uint8_t>{});
  };
  const Song longer = song_for_export(song, 300, lengthen);
  EXPECT_EQ(longer.names, (std::vector<std::string>{"lead", "silent"}));
  EXPECT_EQ(song_for_export(song, 50, lengthen), song);
  EXPECT_EQ(asked, (std::vector<std::pair<uint8_t, uint32_t>>{{0, 300}, {0, 50}}));
  // A null pointer makes an empty std::function, which would throw if called, so this passes only
  // because it is tested first.
  EXPECT_EQ(song_for_export(song, 300, nullptr), song);
}

}  // namespace
}  // namespace render
