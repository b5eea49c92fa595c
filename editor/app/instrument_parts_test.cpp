// The instrument's read-outs on the real App, checked against what the song and the chip make
// of them: the LANES panel's shading of the steps no note reaches, the ENVELOPE panel's attack,
// decay and release times against the SID's documented envelope times, and the signal path's
// envelope delay spans against the chip's rate counter.
#include "app/instrument_testing.h"
#include "app/signal_path_testing.h"
#include "app/windows/signal_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace app {
namespace {

using testing::Driver;

// One instrument, "lead", whose waveform program has 16 steps of 3 frames each (the speed's
// high nibble 2), looping over them all; voice 1 plays one 16-step clip with notes of it at
// step 0 and at step `second`; 6 frames a tick, no swing, no other clip or command.
void parts_reach_song(uint32_t second) {
  lib::edit_song("Test reach", [&](Song& s) {
    while (s.names.size() < 1) s.add_instrument();
    while (s.names.size() > 1) s.delete_instrument(s.names.size() - 1);
    s.names[0] = "lead";
    s.params.speed = 6;
    s.params.swing = 0;
    Lane wave;
    wave.data.assign(16, 0x41);
    wave.start = 0, wave.repeat = 0, wave.end = 15, wave.len = 16, wave.speed = 0x20;
    s.lanes.push_back(wave);
    s.instr_lanes[0][1] = uint16_t(s.lanes.size() - 1);
    std::vector<uint8_t> steps(16 * 4, 0);
    for (const uint32_t at : {0u, second}) steps[at * 4] = 49, steps[at * 4 + 2] = 0;
    s.pool.push_back(steps);
    s.cmds.push_back(std::vector<uint8_t>(16 * 3, 0));
    for (auto& v : s.arrangement) v.clear();
    s.kept.clear();
    for (auto& a : s.automation) a.clear();
    s.arrangement[0].push_back(ClipInst{0, 0, uint8_t(s.pool.size() - 1), "", 0, 16});
  });
}

std::optional<ImRect> parts_lane_rect(Driver& d, std::string_view name) {
  for (const auto& [n, r] : d.app().instrument_page->lanes.rects)
    if (n == name) return r;
  return std::nullopt;
}

// The reach a musician reads off the notes: the first note lasts until the second starts
// (`second` ticks of 6 frames), the last one tick; a step lasts 3 frames.
TEST(LanesReach, TheStepsNoNoteReachesAreShadedFromTheFirstUnreachedColumn) {
  Driver d(std::nullopt, {1920, 1440});
  struct Case {
    uint32_t second;  // the second note's step
    int64_t shaded;   // the first shaded column; 16 for none
  };
  // 3 ticks: 18 frames, 6 steps; 1 tick: 6 frames, 2 steps; 8 ticks: 48 frames, all 16.
  for (const Case c : {Case{3, 6}, Case{1, 2}, Case{8, 16}, Case{5, 10}}) {
    SCOPED_TRACE(c.second);
    parts_reach_song(c.second);
    testing::open_page(d, 0);
    const std::optional<ImRect> tab = parts_lane_rect(d, "tab Waveform");
    ASSERT_TRUE(tab);
    d.click_at(*tab);
    d.frames(3);
    // The columns as the typed step boxes stand (each box 1.5 points in from its column).
    const std::optional<ImRect> b0 = parts_lane_rect(d, "box 0"), b1 = parts_lane_rect(d, "box 1"), b15 = parts_lane_rect(d, "box 15");
    ASSERT_TRUE(b0 && b1 && b15);
    ASSERT_FALSE(parts_lane_rect(d, "box 16"));
    const float left = b0->Min.x - 1.5f, W = b1->Min.x - b0->Min.x, right = b15->Max.x + 1.5f;
    const std::optional<ImRect> shade = parts_lane_rect(d, "unreached");
    const deckwork::Color32 black = deckwork::Color32::premultiplied(0, 0, 0, 120);
    const deckwork::Color32 edge = deckwork::Color32::premultiplied(90, 90, 90, 90);
    std::vector<const deckwork::PaintRecord*> fills;
    for (const deckwork::PaintRecord* r : d.log().of(deckwork::PaintRecord::Kind::Fill))
      if (r->colour == black && shade && std::abs(r->a.y - shade->Min.y) < 0.5f) fills.push_back(r);
    if (c.shaded >= 16) {
      EXPECT_FALSE(shade) << "every step is reached";
      continue;
    }
    ASSERT_TRUE(shade);
    EXPECT_NEAR(shade->Min.x, left + float(c.shaded) * W, 0.5f);
    EXPECT_NEAR(shade->Max.x, right, 0.5f);
    // Drawn: the black fill over the unreached columns and the grey line at its left edge.
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_NEAR(fills[0]->a.x, shade->Min.x, 0.5f);
    EXPECT_NEAR(fills[0]->b.x, shade->Max.x, 0.5f);
    EXPECT_NEAR(fills[0]->b.y, shade->Max.y, 0.5f);
    bool line = false;
    for (const deckwork::PaintRecord* r : d.log().of(deckwork::PaintRecord::Kind::Line))
      line = line || (r->colour == edge && std::abs(r->a.x - shade->Min.x) < 0.5f && std::abs(r->b.x - shade->Min.x) < 0.5f);
    EXPECT_TRUE(line);
  }
}

// The SID's datasheet times (attack; decay and release from the top to silence) per rate, in
// seconds.
constexpr std::array<double, 16> kPartsAttack{0.002, 0.008, 0.016, 0.024, 0.038, 0.056, 0.068, 0.080,
                                         0.100, 0.250, 0.500, 0.800, 1.0,   3.0,   5.0,   8.0};
double parts_datasheet_fall(uint8_t rate) { return kPartsAttack[rate] * 3; }

// A readout's text as seconds: "N ms" or "N s"; NaN when it is neither.
double parts_seconds_of(const std::string& t) {
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (end == t.c_str()) return NAN;
  const std::string unit(end);
  return unit == " ms" ? v / 1000 : unit == " s" ? v : NAN;
}

TEST(EnvelopeReadouts, TheTimesUnderTheKnobsAreTheChipsEnvelopeTimes) {
  Driver d(std::nullopt, {1920, 1440});
  struct Case {
    uint8_t a, d, s, r;
    const char* attack;   // attack 255 x rate period / clock
    const char* decay;    // steps to the sustain level x rate period / clock
    const char* release;  // steps from the sustain level to silence
  };
  for (const Case c : {
           Case{0, 0, 0, 15, "2.3 ms", "6.9 ms", "-"},        // 756 x 9; nothing to release from 0
           Case{2, 9, 0, 0, "16 ms", "750 ms", "-"},          // 756 x 977 = 0.7497 s
           Case{12, 15, 0, 4, "1.01 s", "23.98 s", "-"},      // 756 x 31251
           Case{15, 4, 15, 11, "8.09 s", "-", "2.40 s"},      // 756 x 3126 from the top
           Case{1, 5, 15, 10, "8.3 ms", "-", "1.50 s"},       // 756 x 1954
       }) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>{c.a, c.d, c.s, c.r}));
    lib::edit_song("Test envelope", [&](Song& s) {
      while (s.names.size() < 1) s.add_instrument();
      s.instruments[0][4] = uint8_t(c.a << 4 | c.d), s.instruments[0][5] = uint8_t(c.s << 4 | c.r);
    });
    testing::open_page(d, 0);
    d.frames(2);
    // Each under its knob: attack, decay, release from left to right.
    float last = -1;
    for (const char* t : {c.attack, c.decay, c.release}) {
      if (std::string_view(t) == "-") continue;
      const deckwork::PaintRecord* r = d.find(t);
      ASSERT_TRUE(r) << t;
      EXPECT_GT(r->a.x, last) << t;
      last = r->a.x;
    }
    // Against the datasheet: within a fifth of its time (its times are rounded).
    const auto near_sheet = [](const char* text, double sheet) {
      const double v = parts_seconds_of(text);
      EXPECT_NEAR(v, sheet, sheet * 0.2) << text;
    };
    near_sheet(c.attack, kPartsAttack[c.a]);
    if (c.s == 0) near_sheet(c.decay, parts_datasheet_fall(c.d));
    if (c.s == 15) near_sheet(c.release, parts_datasheet_fall(c.r));
  }
}


// The signal path's envelope row on the still source: the held-frame run of instrument 0.
constexpr const char* kPartsSignalTitle = "Morvane - Signal Path";

// The "delay N fr" texts of the envelope row once the still run of an instrument with these
// envelope bytes is drawn.
std::vector<std::string> parts_still_delays(Driver& d, uint8_t ad, uint8_t sr) {
  lib::edit_song("Test envelope", [&](Song& s) {
    while (s.names.size() < 1) s.add_instrument();
    s.instruments[0][4] = ad, s.instruments[0][5] = sr;
  });
  SignalHost& h = *d.app().signal_host;
  const unsigned started = unsigned(h.runs_started);
  d.frame();
  EXPECT_TRUE(d.frames_until([&] { return h.runs_started > started && !h.still_rx && (h.still_run || h.still_error); }));
  d.frames(3);
  std::vector<std::string> out;
  for (const deckwork::PaintRecord& r : d.log().items)
    if (r.kind == deckwork::PaintRecord::Kind::Text && r.text.rfind("delay ", 0) == 0) out.push_back(r.text);
  return out;
}

// The chip's rate counter runs up to the rate period of the envelope's stage and starts again;
// a gate that brings in a period the counter already stands past waits for its 15-bit lap
// (32768 clocks, 1.67 frames of 19656) less where it stood. A release of 0 (period 9) before a
// note with attack 0 (period 9) leaves nothing to wait for; a release of 9 (period 977) leaves
// the counter below 977, so the attack waits between 1.62 and 1.67 frames.
TEST(SignalEnvelopeDelay, TheDelaySpanIsTheRateCountersLapWhenTheAttackRateIsBehindIt) {
  Driver d;
  testing::SignalPathReset reset;
  d.host().own_windows = true;
  d.frame();
  ASSERT_TRUE(d.click("View"));
  ASSERT_TRUE(d.click("Signal Path"));
  d.frame();
  SignalHost& h = *d.app().signal_host;
  const deckwork::PaintRecord* still = d.find("still");
  ASSERT_NE(still, nullptr);
  d.window_click(kPartsSignalTitle, ImVec2((still->a.x + still->b.x) / 2, (still->a.y + still->b.y) / 2));
  ASSERT_TRUE(h.view.still);
  struct Case {
    uint8_t ad, sr;
    bool delayed;
  };
  for (const Case c : {Case{0x00, 0xF0, false}, Case{0x00, 0x00, false}, Case{0x09, 0xA9, true}, Case{0x00, 0x89, true}}) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>{c.ad, c.sr}));
    const std::vector<std::string> delays = parts_still_delays(d, c.ad, c.sr);
    ASSERT_TRUE(h.still_run) << h.still_error.value_or("");
    if (!c.delayed) {
      EXPECT_TRUE(delays.empty()) << delays.front();
      continue;
    }
    ASSERT_FALSE(delays.empty());
    for (const std::string& t : delays) {
      double frames = 0;
      ASSERT_EQ(std::sscanf(t.c_str(), "delay %lf fr", &frames), 1) << t;
      // The lap less at most 977 clocks, a sample (153.6 clocks) either way, to one decimal.
      EXPECT_GE(frames, 1.6) << t;
      EXPECT_LE(frames, 1.7) << t;
    }
  }
}

}  // namespace
}  // namespace app
