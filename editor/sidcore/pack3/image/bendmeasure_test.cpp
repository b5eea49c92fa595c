// The bend line measurement: the line timings read from a trace of the probe image, the packer's
// bend extras it reads the lines from, and when the image build measures at all.
#include "sidcore/pack3/image/bendmeasure.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sidcore/pack3/image/image_testing.h"
#include "sidcore/pack3/pass/pass.h"
#include "sidcore/song/song_testing.h"

namespace pack3 {
namespace {

constexpr uint8_t kBend = 9;  // the bend effect code of these traces

// A trace frame of voice 0 (voices 1 and 2 silent).
TraceFrame frame(uint32_t tick, uint16_t freq, uint8_t fx) {
  TraceFrame f;
  f.tick = tick;
  f.freq[0] = freq;
  f.fx[0] = fx;
  return f;
}

// Ticks 0 and 1 silent, then the note struck at 1000 on tick 2 with the bend running, crawling 1
// a frame, two frames a tick, up to tick 5.
std::vector<TraceFrame> crawl() {
  std::vector<TraceFrame> t = {frame(0, 0, 0), frame(0, 0, 0), frame(1, 0, 0), frame(1, 0, 0)};
  uint16_t f = 1000;
  for (uint32_t tick = 2; tick <= 5; ++tick)
    for (int k = 0; k < 2; ++k) t.push_back(frame(tick, f++, kBend));
  return t;
}

using Timing = std::pair<uint32_t, std::optional<uint16_t>>;

TEST(BendMeasure, LineTimingsFromTheTrace) {
  const struct {
    const char* what;
    std::vector<TraceFrame> trace;
    BendExtra line;
    uint32_t tolerance;
    std::optional<Timing> want;  // none: the line gets no timing
  } cases[] = {
      // Frames 4 to 9 (ticks 2 to 4): the jump onto 1000 lands on the start (adds 0), then five
      // crawl steps.
      {"crawl", crawl(), {0, 2, 5, 1000}, 1, Timing{5, 1000}},
      // The end tick 6 was never traced but tick 5 was: the end is the trace's length.
      {"ends at the limit", crawl(), {0, 2, 6, 1000}, 1, Timing{7, 1000}},
      // A line that ends where it starts.
      {"empty line", crawl(), {0, 3, 3, 1000}, 1, Timing{0, std::nullopt}},
      // A jump that does not land on the line's start adds nothing; the crawl's first step names
      // the start instead.
      {"jump elsewhere", crawl(), {0, 2, 5, 1500}, 1, Timing{5, 1000}},
      // Tolerance 2: the jump lands within 2 of the start 999, adds that 1 and names 999 the
      // start; the five crawl steps follow.
      {"a jump within the tolerance", crawl(), {0, 2, 5, 999}, 2, Timing{6, 999}},
      // Not traced: the start tick, or both the end tick and the tick before it.
      {"start not traced", crawl(), {0, 7, 9, 1000}, 1, std::nullopt},
      {"end not traced", crawl(), {0, 2, 9, 1000}, 1, std::nullopt},
      // Another voice's line reads that voice: voice 1 never runs the bend.
      {"other voice", crawl(), {1, 2, 5, 1000}, 1, Timing{0, std::nullopt}},
  };
  for (const auto& c : cases) {
    const LineTimings got = time_lines(c.trace, {c.line}, kBend, c.tolerance);
    const auto key = std::make_pair(static_cast<uint8_t>(c.line.voice), c.line.start_tick);
    if (!c.want) {
      EXPECT_FALSE(got.count(key)) << c.what;
      continue;
    }
    ASSERT_TRUE(got.count(key)) << c.what;
    EXPECT_EQ(got.at(key), *c.want) << c.what;
  }
  // A frame counts when the bend code stands after it or after the frame before: the crawl's
  // first frame after the bend stopped still counts, the next does not.
  std::vector<TraceFrame> t = crawl();
  t[8].fx[0] = 0;
  t[9].fx[0] = 0;
  EXPECT_EQ(time_lines(t, {{0, 2, 5, 1000}}, kBend, 1).at({0, 2}), (Timing{4, 1000}));
  EXPECT_TRUE(time_lines({}, {{0, 2, 5, 1000}}, kBend, 1).empty());
  EXPECT_EQ(first_frames(crawl()), (std::map<uint32_t, std::size_t>{{0, 0}, {1, 2}, {2, 4}, {3, 6}, {4, 8}, {5, 10}}));
}

void set_step(Song& s, std::size_t k, uint8_t note) { s.pool[0][k * 4] = note; }
void set_cell(Song& s, std::size_t k, uint8_t kind, uint8_t p1, uint8_t p2 = 0) {
  s.cmds[0][k * 3] = kind;
  s.cmds[0][k * 3 + 1] = p1;
  s.cmds[0][k * 3 + 2] = p2;
}

// One note on tick 2 and a dot two semitones up on tick 8: one moving line.
Song bend_song() {
  Song s = song_testing::song_with_patterns({12});
  s.params.origin = 2;
  s.arrangement[0] = {song_testing::clip(0, 0, 12)};
  set_step(s, 2, 49);
  set_cell(s, 8, CMD_BND, 2, 0);
  return s;
}

// The packer keeps the lines that are not layered as its bend extras.
TEST(BendMeasure, ThePackerKeepsItsLinesAsBendExtras) {
  Song s = bend_song();
  auto p = main_pass(s, PackOptions::for_song(s), nullptr);
  ASSERT_TRUE(p) << p.error();
  ASSERT_EQ(p->bend_extras.size(), 1u);
  const BendExtra& l = p->bend_extras[0];
  EXPECT_EQ(l.voice, 0u);
  EXPECT_EQ(l.start_tick, 2u);
  EXPECT_EQ(l.end_tick, 8u);
  EXPECT_EQ(l.start_freq, p->freq_lo[49] | p->freq_hi[49] << 8);  // from the note
  // A dot that holds the pitch makes no line.
  set_cell(s, 8, CMD_BND, 0, 0);
  p = main_pass(s, PackOptions::for_song(s), nullptr);
  ASSERT_TRUE(p) << p.error();
  EXPECT_TRUE(p->bend_extras.empty());
  // Layered lines ride on their own rows and are not measured.
  s = bend_song();
  s.params.pitch_layer = 1;
  p = main_pass(s, PackOptions::for_song(s), nullptr);
  ASSERT_TRUE(p) << p.error();
  EXPECT_TRUE(p->bend_extras.empty());
  EXPECT_EQ(p->bend_lines.size(), 1u);
}

// The build measures only a song with bend lines, with options that ask for it and a trace to
// run; the trace sees the probe packing (every line one crawl of 1 toward $8000) and runs up to
// the largest end tick. An empty trace times no line, so the song packs as without it.
TEST(BendMeasure, TheBuildMeasuresOnlyWhenAskedAndItHasLines) {
  struct Seen {
    int calls = 0;
    uint32_t limit = 0;
    bool probe_line = false;
  } seen;
  const FrameTrace spy = [&seen](const PlayerImage& probe, uint32_t limit)
      -> morvane::Result<std::vector<TraceFrame>> {
    ++seen.calls;
    seen.limit = limit;
    const Packed& p = probe.packed;
    auto speed = [&](uint32_t e) {
      return e >= 1 && e <= p.spd_l.size() ? (p.spd_l[e - 1] << 8 | p.spd_r[e - 1]) : -1;
    };
    for (const PlayerCommandRow& r : p.command_rows)
      seen.probe_line |= r.handler == 24 && speed(r.p1) == 1 && speed(r.p2) == 0x8000;
    return std::vector<TraceFrame>{};
  };
  const Song s = bend_song();
  const PackOptions base = PackOptions::for_song(s);
  auto plain = PlayerImage::build_quiet(s, base, 0x0800);
  ASSERT_TRUE(plain) << plain.error();

  auto measured = PlayerImage::build_quiet(s, base, 0x0800, default_main_pass(),
                                           SourceChoice::developer, spy);
  ASSERT_TRUE(measured) << measured.error();
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.limit, 8u);
  EXPECT_TRUE(seen.probe_line);
  EXPECT_EQ(measured->memory, plain->memory);

  const struct {
    const char* what;
    bool measure_lines, probe, timings;
  } skipped[] = {{"measure_lines off", false, false, false},
                 {"probe set", true, true, false},
                 {"timings present", true, false, true}};
  for (const auto& c : skipped) {
    PackOptions o = base;
    o.measure_lines = c.measure_lines;
    o.probe = c.probe;
    if (c.timings) o.line_timings = std::make_shared<const LineTimings>();
    seen = {};
    auto img = PlayerImage::build_quiet(s, o, 0x0800, default_main_pass(), SourceChoice::developer, spy);
    ASSERT_TRUE(img) << img.error();
    EXPECT_EQ(seen.calls, 0) << c.what;
  }
  // A song without bend lines is packed once and never measured.
  seen = {};
  const Song none = song_testing::song_with_patterns({4});
  int packs = 0;
  const MainPass counting = [&packs](const Song& song, const PackOptions& o, CapacitySlot* cap) {
    ++packs;
    return main_pass(song, o, cap);
  };
  auto img = PlayerImage::build_quiet(none, PackOptions::for_song(none), 0x0800, counting,
                                      SourceChoice::developer, spy);
  ASSERT_TRUE(img) << img.error();
  EXPECT_EQ(seen.calls, 0);
  EXPECT_EQ(packs, 1);
}

// A probe image whose player has no bend command cannot be measured; the export's preparation
// on options that already hold timings changes nothing and packs nothing.
TEST(BendMeasure, RefusalsAndTheExportsPreparation) {
  Packed p = testing::looping_song();
  p.bend_extras = {{0, 0, 4, 1000}};
  const Song s = song_testing::song_with_patterns({4});
  const FrameTrace empty = [](const PlayerImage&, uint32_t) -> morvane::Result<std::vector<TraceFrame>> {
    return std::vector<TraceFrame>{};
  };
  auto img = PlayerImage::build_quiet(s, PackOptions::for_song(s), 0x0800, testing::fixed_pass(p),
                                      SourceChoice::developer, empty);
  ASSERT_FALSE(img);
  EXPECT_EQ(img.error(), "the probe image has no bend line");

  int packs = 0;
  const MainPass counting = [&packs](const Song& song, const PackOptions& o, CapacitySlot* cap) {
    ++packs;
    return main_pass(song, o, cap);
  };
  const Song b = bend_song();
  PackOptions o = PackOptions::for_song(b);
  auto timings = std::make_shared<const LineTimings>(LineTimings{{{0, 2}, {7, std::nullopt}}});
  o.line_timings = timings;
  ASSERT_TRUE(PlayerImage::prepare_export(b, o, 0x0800, counting, empty));
  EXPECT_EQ(packs, 0);
  EXPECT_EQ(o.line_timings, timings);
  EXPECT_TRUE(o.measure_lines);
  // Without a trace the export takes the bend packer's own lengths.
  o = PackOptions::for_song(b);
  ASSERT_TRUE(PlayerImage::prepare_export(b, o, 0x0800, counting));
  EXPECT_FALSE(o.measure_lines);
  EXPECT_FALSE(o.line_timings);
  // With an empty trace the timings map is empty, and the export keeps it for all its builds.
  o = PackOptions::for_song(b);
  ASSERT_TRUE(PlayerImage::prepare_export(b, o, 0x0800, counting, empty));
  ASSERT_TRUE(o.line_timings);
  EXPECT_TRUE(o.line_timings->empty());
}

}  // namespace
}  // namespace pack3
