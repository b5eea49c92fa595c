/*
 * Draws each painter into a headless frame and checks the result by colour: a probe on the
 * window's draw list reports whether a colour was drawn, its bounds and its count. Expected
 * colours are therefore derived with the same theme and colour calls the painters use. The pure
 * helpers are checked directly first, since the glow test relies on them to find its rings. Every
 * drawing goes through the paint helper, which sets up its own frame, so cases do not share a draw
 * list.
 */
#include "deckwork/lane/lane_paint.h"

#include "deckwork/lane/clip_lane.h"

#include "deckwork/headless.h"
#include "deckwork/testing/draw_probe.h"

#include <gtest/gtest.h>

namespace deckwork {
namespace {

using testing::DrawProbe;

// The colours of this theme serve as search keys for the probe, so both the painter and the
// expectation must take them from here.
const Theme& grey() { return THEMES[0].theme; }

// Runs `body` with a painter over the whole window, antialiasing off.
template <class F>
void paint(F body) {
  // A new Headless per call keeps one case's shapes out of the next. The probe is started before
  // the body draws, so a body can paint first and ask afterwards.
  Headless h;
  testing::exact_shapes(h);
  h.frame([&] {
    const Painter p = Painter::window(ImVec2(0, 0), ImVec2(800, 600));
    body(p, DrawProbe::start(ImGui::GetWindowDrawList()));
  });
}

TEST(LanePaint, PulseStrengthAndRingColours) {
  // At time 0 the sine is 0, halfway through the range: 0.35 + 0.35 * 0.5 = 0.525.
  EXPECT_NEAR(pulse_strength(0.0), 0.525f, 1e-6);
  EXPECT_NEAR(pulse_strength(0.4), 0.70f, 1e-6);
  EXPECT_NEAR(pulse_strength(1.2), 0.35f, 1e-6);
  // 255 * 0.5833 + 0.5 is about 149.25, cut to 149. Alpha is scaled too, hence four equal
  // channels.
  EXPECT_EQ(scale_channels(Color32::hex(0xFFFFFF), 0.70f * 5 / 6), Color32::premultiplied(149, 149, 149, 149));
  EXPECT_EQ(scale_channels(Color32::hex(0xFFFFFF), 0.70f / 6), Color32::premultiplied(30, 30, 30, 30));
  paint([](const Painter& p, DrawProbe probe) {
    // Time 0.4 is the peak of the pulse, so the strength is 0.70 and the ring colours below can be
    // written out.
    paint_pulse(p, ImRect(100, 100, 200, 150), 4, Color32::hex(0xFFFFFF), 6, 0.4);
    const ImRect inner = probe.bounds(scale_channels(Color32::hex(0xFFFFFF), 0.70f * 5 / 6));
    const ImRect outer = probe.bounds(scale_channels(Color32::hex(0xFFFFFF), 0.70f / 6));
    EXPECT_NEAR(inner.Min.x, 100 - 1 - 1, 0.01);  // grown by w/6, stroke w/3 on its middle
    // The outer ring is offset by 6 * 5 / 6 = 5 points, and half of its 2 point stroke adds 1.
    EXPECT_NEAR(outer.Max.x, 200 + 5 + 1, 0.01);
  });
}

TEST(LanePaint, FilterMarkLevels) {
  using L = std::array<int, 5>;
  EXPECT_EQ(filter_mark_levels(1), (L{2, 2, 1, 0, 0}));
  EXPECT_EQ(filter_mark_levels(2), (L{0, 1, 2, 1, 0}));
  EXPECT_EQ(filter_mark_levels(4), (L{0, 0, 1, 2, 2}));
  EXPECT_EQ(filter_mark_levels(5), (L{2, 2, 1, 2, 2}));  // the notch
  EXPECT_EQ(filter_mark_levels(8), (L{0, 0, 0, 0, 0}));
  // Bit 3 lies outside the three filter bits, so mode 8 must look the same as mode 0.
  for (uint8_t mode : {uint8_t(0), uint8_t(8)})
    paint([&](const Painter& p, DrawProbe probe) {
      paint_filter_mark(p, ImRect(10, 10, 28, 23), mode, grey());
      const ImRect line = probe.bounds(grey().warn);  // silent: a red line at the foot
      // The foot is 3 points above the rect's bottom: 23 - 3 = 20.
      EXPECT_NEAR(line.GetCenter().y, 20, 0.01);
      // The line runs from 10 + 3.5 to 28 - 3.5; the tolerance leaves room for half of the 1.2
      // point stroke at its ends.
      EXPECT_NEAR(line.Min.x, 13.5f, 0.7);
      EXPECT_NEAR(line.Max.x, 24.5f, 0.7);
    });
  paint([&](const Painter& p, DrawProbe probe) {
    paint_filter_mark(p, ImRect(10, 10, 28, 23), 2, grey());
    EXPECT_FALSE(probe.drew(grey().warn));
    EXPECT_NEAR(probe.bounds(grey().accent).Min.y, 10, 0.01);  // the outline's top
  });
}

TEST(LanePaint, LevelMeterBarAndPeak) {
  // The bar's end colours are found separately, so its top edge and its foot can be checked on
  // their own.
  const Color32 top = grey().accent.lightened(0.22f), bottom = grey().accent.darkened(0.32f);
  const Color32 peak = grey().text.lightened(0.4f);
  struct Case { float level, peak; bool bar; float bar_top, peak_y; };
  // The well is 100 points high, from 50 to 150, so a level or peak of 0.01 is one point. The
  // first level equals the threshold, which is strict, so it draws no bar.
  const Case cases[] = {
      {0.001f, -1, false, 0, 150},  // no bar; a peak below 0 lies on the foot
      {0.5f, 2, true, 100, 50},     // peak above 1 on the top
      {1.5f, 0.25f, true, 50, 125}, // a level above 1 fills the well
  };
  for (const Case& c : cases)
    paint([&](const Painter& p, DrawProbe probe) {
      paint_level_meter(p, ImRect(10, 50, 18, 150), grey(), c.level, true, c.peak);
      EXPECT_EQ(probe.drew(top), c.bar);
      if (c.bar) {
        EXPECT_FLOAT_EQ(probe.bounds(top).Min.y, c.bar_top);
        EXPECT_FLOAT_EQ(probe.bounds(bottom).Max.y, 150);
      }
      EXPECT_NEAR(probe.bounds(peak).GetCenter().y, c.peak_y + 0.5f, 0.01);  // lines sit on pixel centres
    });
  paint([&](const Painter& p, DrawProbe probe) {
    // Just over the threshold the bar is 100 * 0.0011 = 0.11 points high. With show_peak off, no
    // peak line may appear.
    paint_level_meter(p, ImRect(10, 50, 18, 150), grey(), 0.0011f, false, 0);
    EXPECT_NEAR(probe.bounds(top).Min.y, 150 - 0.11f, 1e-3);
    EXPECT_FALSE(probe.drew(peak));
  });
}

TEST(LanePaint, LocatorBand) {
  const Theme& t = grey();
  const Color32 ok_dim = Color32::unmultiplied(t.ok.r, t.ok.g, t.ok.b, 34);
  const Color32 ok_bright = Color32::unmultiplied(t.ok.r, t.ok.g, t.ok.b, 80);
  const ImRect r(0, 10, 0, 30);
  paint([&](const Painter& p, DrawProbe probe) {
    // The view is 100..500 with start 150, loop 200 and end 300: dim from 150 to 200, bright from
    // 200 to 300.
    paint_locators(p, t, r, 100, 500, 150, 200, 300, true);
    EXPECT_FLOAT_EQ(probe.bounds(ok_dim).Min.x, 150);
    EXPECT_FLOAT_EQ(probe.bounds(ok_dim).Max.x, 200);
    EXPECT_FLOAT_EQ(probe.bounds(ok_bright).Max.x, 300);
    EXPECT_TRUE(probe.drew(t.ok));  // flags
    EXPECT_TRUE(probe.drew(t.ok.lightened(0.35f)));  // loop line
  });
  paint([&](const Painter& p, DrawProbe probe) {
    // The start must lie strictly left of the right edge, so 500 against 500 draws nothing at all.
    paint_locators(p, t, r, 100, 500, 500, 500, 600, true);  // start on the right edge
    EXPECT_EQ(probe.vertices(), 0);
  });
  // The end at 600 is out of view and raises no flag, so the mark colour can only come from the
  // start flag.
  for (float start : {99.0f, 98.5f})
    paint([&](const Painter& p, DrawProbe probe) {
      paint_locators(p, t, r, 100, 500, start, start, 600, true);
      EXPECT_EQ(probe.drew(t.ok), start == 99.0f);  // 1 point left still flags, 1.5 does not
      EXPECT_FALSE(probe.drew(t.ok.lightened(0.35f)));  // loop = start: no loop line
    });
  paint([&](const Painter& p, DrawProbe probe) {
    paint_locators(p, t, r, 100, 500, 150, 200, 300, false);
    // When off, the flags use the darkened warn colour while both bands use the plain one at alpha
    // 12 and 30.
    const Color32 mark = t.warn.linear_times(0.6f);
    EXPECT_TRUE(probe.drew(mark));
    EXPECT_TRUE(probe.drew(Color32::unmultiplied(t.warn.r, t.warn.g, t.warn.b, 12)));
    EXPECT_TRUE(probe.drew(Color32::unmultiplied(t.warn.r, t.warn.g, t.warn.b, 30)));
    EXPECT_FALSE(probe.drew(t.ok));
  });
}

TEST(LanePaint, GradientCorners) {
  paint([](const Painter& p, DrawProbe probe) {
    // 0xFF0000 is red and 0xFF is blue. Red vertices must all lie on y 0 and blue ones on y 20,
    // which shows the colours are not swapped.
    paint_gradient_rect(p, ImRect(0, 0, 10, 20), Color32::hex(0xFF0000), Color32::hex(0xFF));
    EXPECT_EQ(probe.vertices(), 4);
    EXPECT_FLOAT_EQ(probe.bounds(Color32::hex(0xFF0000)).Max.y, 0);
    EXPECT_FLOAT_EQ(probe.bounds(Color32::hex(0xFF)).Min.y, 20);
  });
}

// The time bar under the lanes and the tracks' bar beside them share one painter: the track, the
// thumb lit or dimmed, and grip lines on a lit thumb only where the bar lies across and the thumb
// is 15 points wide or more.
TEST(LanePaint, ScrollBarThumbLitDimmedAndItsGrips) {
  // The grips field is what to expect, not an input; the painter is only told whether the thumb is
  // lit.
  struct Case {
    const char* name;
    ImRect track, thumb;
    bool lit, grips;
  };
  const Case cases[] = {
      {"across, lit", ImRect(100, 300, 500, 308), ImRect(150, 300, 200, 308), true, true},
      {"across, at rest", ImRect(100, 300, 500, 308), ImRect(150, 300, 200, 308), false, false},
      {"across, lit, 14 wide", ImRect(100, 300, 500, 308), ImRect(150, 300, 164, 308), true, false},
      {"down, lit", ImRect(600, 100, 608, 500), ImRect(600, 150, 608, 250), true, false},
      {"down, at rest", ImRect(600, 100, 608, 500), ImRect(600, 150, 608, 250), false, false},
  };
  const Theme& t = grey();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int header = 0, header_at_rest = 0;
    paint([&](const Painter& p, DrawProbe probe) {
      ClipLane::paint_scroll_bar(p, t, c.track, c.thumb, false);
      // The grips share the track's colour, so they can't be found by colour alone. The count at
      // rest gives the baseline that a lit bar is compared with.
      header_at_rest = probe.count(t.header);
      EXPECT_FALSE(probe.drew(t.text_dim)) << "a thumb at rest is dimmed";
    });
    paint([&](const Painter& p, DrawProbe probe) {
      ClipLane::paint_scroll_bar(p, t, c.track, c.thumb, c.lit);
      header = probe.count(t.header);
      // Only the left and bottom edges are compared, as the bounds of this colour take in the
      // grips too.
      const ImRect track = probe.bounds(t.header);
      EXPECT_FLOAT_EQ(track.Min.x, c.track.Min.x);
      EXPECT_FLOAT_EQ(track.Max.y, c.track.Max.y);
      EXPECT_EQ(probe.drew(t.text_dim), c.lit);
      if (c.lit) {
        const ImRect thumb = probe.bounds(t.text_dim);
        EXPECT_FLOAT_EQ(thumb.Min.y, c.thumb.Min.y);
        EXPECT_FLOAT_EQ(thumb.Max.x, c.thumb.Max.x);
      }
    });
    // More shapes than at rest means grips were drawn; for the cases at rest both counts come from
    // the same drawing and must match.
    EXPECT_EQ(header > header_at_rest, c.grips) << "grip lines in the track's colour over the thumb";
  }
}

}  // namespace
}  // namespace deckwork
