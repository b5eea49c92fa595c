#include "deckwork/scope/scope.h"

#include "deckwork/headless.h"

#include <gtest/gtest.h>

namespace deckwork {
namespace {

TEST(ScopeSizes, PointsForWidthAndBarsPerPanel) {
  struct P { float w; uint32_t n; };
  for (const P c : {P{100, 64}, P{300, 150}, P{3000, 1024}, P{129, 65}, P{-5, 64}, P{NAN, 64}})
    EXPECT_EQ(scope::points_for_width(c.w), c.n) << c.w;
  EXPECT_EQ(scope::bars_per_panel(1000, 3), 15u);
  EXPECT_EQ(scope::bars_per_panel(100, 1), 8u);
  EXPECT_EQ(scope::bars_per_panel(3000, 1), 64u);
  EXPECT_EQ(scope::segments_for(50), 8);
  EXPECT_EQ(scope::segments_for(20), 4);
  EXPECT_EQ(WaveOptions::make(0).window, 1u);
}

TEST(ScopePeaks, FallHoldAndRebuild) {
  Scope s;
  EXPECT_FALSE(s.update_peaks({}, 0.016f));
  s.update_peaks({{1.0f}}, 0.016f);
  EXPECT_FLOAT_EQ(s.peaks[0][0].peak, 1.0f);
  EXPECT_FLOAT_EQ(s.peaks[0][0].hold, 0.45f);
  EXPECT_TRUE(s.update_peaks({{0.0f}}, 0.5f));  // dt capped at 0.1
  EXPECT_FLOAT_EQ(s.peaks[0][0].level, 0.84f);
  EXPECT_FLOAT_EQ(s.peaks[0][0].peak, 1.0f);  // still held
  // A new band count rebuilds the cells, zeroed.
  s.update_peaks({{0.0f, 0.0f}}, 0.016f);
  ASSERT_EQ(s.peaks[0].size(), 2u);
  EXPECT_FLOAT_EQ(s.peaks[0][0].peak, 0.0f);
  // After the hold a peak 0.5 above the level reaches it in about 0.56 s.
  Scope q;
  q.update_peaks({{0.5f}}, 0.0f);
  q.update_peaks({{1.0f}}, 0.0f);
  float tsec = 0;
  int frames = 0;
  while (q.peaks[0][0].peak > 0.5f + 1e-6f && frames < 1000) {
    // Keep the level at 0.5 by feeding it.
    q.update_peaks({{0.5f}}, 0.01f);
    q.peaks[0][0].level = 0.5f;
    tsec += 0.01f, ++frames;
  }
  EXPECT_NEAR(tsec - 0.45f, 0.5f / 0.9f, 0.03f);
}

TEST(ScopeDraw, TraceOfLowSamplesAndHatchedMute) {
  Headless h;
  const Theme& t = THEMES[0].theme;
  PaintLog log;
  h.frame([&] {
    scope::show_trace(TraceOptions{40, false, false}, t, std::vector<int16_t>(64, -32768),
                      Color32::rgb(0, 255, 0), 2.0f);
    scope::show_trace(TraceOptions{40, true, false}, t, {}, Color32::rgb(0, 255, 0), 1.0f);
  });
  const auto lines = log.of(PaintRecord::Kind::Polyline);
  ASSERT_EQ(lines.size(), 1u);
  // Clipped at full scale: the trace lies on mid + (H / 2 - 2) = 8 + 20 + 18.
  EXPECT_FLOAT_EQ(lines[0]->a.y, 46);
  EXPECT_FLOAT_EQ(lines[0]->b.y, 46);
  EXPECT_TRUE(log.drew(PaintRecord::Kind::Line, Color32::premultiplied(30, 31, 34, 42)));
}

TEST(ScopeDraw, BarsMixColoursAndLightPeaks) {
  Headless h;
  Scope s;
  s.height = 50;
  const Bands bands{{0.94f, 0.0f}, {0.94f, 0.0f}};
  PaintLog log;
  h.frame([&] {
    s.show_bars(THEMES[0].theme, bands, {Color32::rgb(200, 0, 0), Color32::rgb(0, 100, 0)}, {false, false}, 0);
  });
  // Two voices sharing a band: sums (200, 100, 0) scaled by 200 / 200.
  bool mixed = false;
  for (const PaintRecord* m : log.of(PaintRecord::Kind::Mesh)) mixed |= m->colour == Color32::rgb(200, 100, 0);
  EXPECT_TRUE(mixed);
}

}  // namespace
}  // namespace deckwork
