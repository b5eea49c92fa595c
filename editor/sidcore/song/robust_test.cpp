// What a hand-edited or hostile file can put into the song: opening mends what the copy paths
// would refuse, and nothing a tick or a clip count can reach costs more than n log n.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

#include "sidcore/song/song.h"
#include "sidcore/song/song_limits.h"

namespace {

// ---- The visible spans, against the straightforward quadratic reading ----

uint32_t sat_add(uint32_t a, uint32_t b) {
  constexpr uint32_t MAX = std::numeric_limits<uint32_t>::max();
  return b > MAX - a ? MAX : a + b;
}

// The clips of the voice from the last to the first; each shows what the later ones leave
// uncovered, the covered list rebuilt and merged after every clip.
std::vector<VisibleSpan> spans_oracle(const Song& s, std::size_t voice) {
  std::vector<VisibleSpan> out;
  const auto& clips = s.arrangement[voice];
  CoveredTicks covered;
  for (std::size_t ci = clips.size(); ci-- > 0;) {
    const ClipInst& c = clips[ci];
    std::optional<uint32_t> len;
    if (c.len != 0) {
      len = c.len;
    } else if (c.seq < s.pool.size()) {
      const uint32_t steps = s.pattern_step_count(c.seq);
      if (c.offset < steps) len = steps - c.offset;
    }
    if (!len) continue;
    const uint32_t d = sat_add(c.start, *len);
    if (d <= c.start) continue;
    auto emit = [&](uint32_t from, uint32_t to) {
      out.push_back({ci, from, sat_add(c.offset, from - c.start), to - from});
    };
    uint32_t e = c.start;
    for (const auto& [first, last] : covered) {
      if (last <= e) continue;
      if (first >= d) break;
      if (first > e) emit(e, first);
      e = std::min(last, d);
      if (e >= d) break;
    }
    if (e < d) emit(e, d);
    covered.push_back({c.start, d});
    std::stable_sort(covered.begin(), covered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    CoveredTicks merged;
    for (const auto& iv : covered) {
      if (!merged.empty() && iv.first <= merged.back().second)
        merged.back().second = std::max(merged.back().second, iv.second);
      else
        merged.push_back(iv);
    }
    covered = std::move(merged);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const VisibleSpan& a, const VisibleSpan& b) { return a.tick < b.tick; });
  return out;
}

TEST(VisibleSpansFast, MatchesTheQuadraticReadingOnRandomClips) {
  std::mt19937 rng(29);
  for (int round = 0; round < 300; ++round) {
    Song s = Song::new_blank();
    s.pool.clear();
    for (int p = 0; p < 4; ++p) s.pool.push_back(std::vector<uint8_t>(STEP_BYTES * (p * 5u), 0));
    const uint32_t spread = round % 3 == 0 ? 40 : round % 3 == 1 ? 400 : 0xFFFFFFF0u;
    const int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) {
      ClipInst c;
      c.start = spread > 1000 && rng() % 4 == 0 ? 0xFFFFFFFFu - rng() % 20 : rng() % spread;
      c.seq = static_cast<uint8_t>(rng() % 5);  // 4: a pattern the song lacks
      c.offset = rng() % 4 == 0 ? rng() % 25 : 0;
      c.len = rng() % 3 == 0 ? 0 : rng() % 30;
      s.arrangement[0].push_back(c);
    }
    SCOPED_TRACE(round);
    EXPECT_EQ(s.visible_spans(0), spans_oracle(s, 0));
  }
}

TEST(VisibleSpansFast, TouchingAndNestedClips) {
  Song s = Song::new_blank();
  auto clip = [](uint32_t start, uint32_t len) {
    ClipInst c;
    c.start = start;
    c.len = len;
    return c;
  };
  // Later clips win: [0,10) under [2,4) and [4,6), which touch, and [9,20) over the end.
  s.arrangement[1] = {clip(0, 10), clip(2, 2), clip(4, 2), clip(9, 11)};
  const std::vector<VisibleSpan> want = {
      {0, 0, 0, 2}, {1, 2, 0, 2}, {2, 4, 0, 2}, {0, 6, 6, 3}, {3, 9, 0, 11}};
  EXPECT_EQ(s.visible_spans(1), want);
  EXPECT_EQ(spans_oracle(s, 1), want);
}

// ---- Opening mends what the copy paths refuse ----

SaveFile one_instrument_song() {
  Song s = Song::new_blank();
  s.add_instrument();
  return s.to_save();
}

TEST(OpenMends, LanesThatDoNotFitTheirSlotAreDroppedWithALine) {
  SaveFile f = one_instrument_song();
  Lane loop_outside;
  loop_outside.data = {1, 2};
  loop_outside.start = 0;
  loop_outside.repeat = 3;
  loop_outside.end = 1;
  Lane curve;
  curve.rows = {CurveSet{5}};
  f.lanes.push_back(loop_outside);
  f.lanes.push_back(curve);
  const auto a = static_cast<uint16_t>(f.lanes.size() - 2), b = static_cast<uint16_t>(a + 1);
  f.instr_lanes[0][1] = a;  // waveform: a table whose loop lies past its steps
  f.instr_lanes[0][0] = b;  // pitch: a curve where a table is due
  f.instr_rates[0] = {20, 1, 1, 1, 1};
  std::vector<std::string> mended;
  Song s = Song::from_save(f, mended);
  EXPECT_EQ(s.instr_lanes[0][1], 0);
  EXPECT_EQ(s.instr_lanes[0][0], 0);
  EXPECT_EQ(s.instr_rates[0][0], 16);
  ASSERT_EQ(mended.size(), 3u);
  EXPECT_EQ(mended[0], "instrument 00 stepped a program 20 times a frame; held at 16, the most the player takes");
  EXPECT_EQ(mended[1], "instrument 00's pitch program is a curve; that slot takes a table; the slot now holds no program");
  EXPECT_EQ(mended[2], "instrument 00's waveform program has a loop outside its steps; the slot now holds no program");
  // What opened now copies as an instrument.
  auto d = s.instrument_data(0);
  ASSERT_TRUE(d.has_value());
  EXPECT_TRUE(Song::check_lanes(*d).has_value());
}

TEST(OpenMends, CommandsNamingProgramsThatCannotServeThemAreDropped) {
  SaveFile f = one_instrument_song();
  Lane table;
  table.data = {1};
  f.lanes.push_back(table);
  const auto t = static_cast<uint8_t>(f.lanes.size() - 1);
  f.pool = {std::vector<uint8_t>(STEP_BYTES * 4, 0)};
  f.arrangement = {{}, {}, {}};
  // A vibrato that names a table, an arpeggio that names an empty lane, an RPT that re-points
  // the waveform slot at the table, which serves it, and a VBC past the pool, which a copy
  // leaves behind and a paste drops.
  Lane empty;
  f.lanes.push_back(empty);
  const auto e = static_cast<uint8_t>(t + 1);
  f.cmds = {{CMD_VBC, t, 0, CMD_ARP, e, 0, CMD_RPT, 1, t, CMD_VBC, 200, 0}};
  std::vector<std::string> mended;
  Song s = Song::from_save(f, mended);
  const std::vector<uint8_t> want = {0, 0, 0, 0, 0, 0, CMD_RPT, 1, t, CMD_VBC, 200, 0};
  EXPECT_EQ(s.cmds[0], want);
  ASSERT_EQ(mended.size(), 2u) << ::testing::PrintToString(mended);
  EXPECT_EQ(mended[0],
            "pattern 0 step 0: a command names a program that cannot serve it: vibrato program is a "
            "table; that slot takes a curve; dropped");
  EXPECT_EQ(mended[1],
            "pattern 0 step 1: a command names a program that cannot serve it: arp program has a "
            "loop outside its steps; dropped");
}

TEST(OpenMends, ClipsThatPlayNoStepAreDropped) {
  SaveFile f = one_instrument_song();
  f.pool = {std::vector<uint8_t>(STEP_BYTES * 4, 0), {}};
  f.cmds = {std::vector<uint8_t>(CMD_BYTES * 4, 0), {}};
  auto clip = [](uint32_t start, uint8_t seq, uint32_t offset, std::string name = {}) {
    ClipInst c;
    c.start = start;
    c.seq = seq;
    c.offset = offset;
    c.name = std::move(name);
    return c;
  };
  f.arrangement = {{clip(0, 0, 0), clip(8, 7, 0, "gone")}, {clip(4, 1, 0)}, {clip(2, 0, 4)}};
  f.kept = {clip(0, 9, 0)};
  std::vector<std::string> mended;
  Song s = Song::from_save(f, mended);
  EXPECT_EQ(s.arrangement[0].size(), 1u);
  EXPECT_TRUE(s.arrangement[1].empty());
  EXPECT_TRUE(s.arrangement[2].empty());
  EXPECT_TRUE(s.kept.empty());
  const std::vector<std::string> want = {
      "voice 1's clip \"gone\" at tick 8 names pattern 7, which the song lacks; dropped",
      "voice 2's clip at tick 4 plays an empty pattern; dropped",
      "voice 3's clip at tick 2 starts at step 4 of a pattern of 4; dropped",
      "voice 1's clip at tick 0 (kept aside) names pattern 9, which the song lacks; dropped"};
  EXPECT_EQ(mended, want);
}

// ---- Ticks from a file never make work in proportion to their size ----

TEST(OpenMends, TicksPastTheLongestSongAreCutOrDropped) {
  // The hostile file of the report: clips at 3e9, 4e9 and 2^32 - 1 on one voice.
  SaveFile f = one_instrument_song();
  f.pool = {std::vector<uint8_t>(STEP_BYTES * 16, 0)};
  f.cmds = {std::vector<uint8_t>(CMD_BYTES * 16, 0)};
  auto clip = [](uint32_t start, uint32_t len) {
    ClipInst c;
    c.start = start;
    c.len = len;
    return c;
  };
  f.arrangement = {{clip(3000000000u, 0), clip(4000000000u, 0), clip(0xFFFFFFFFu, 0)},
                   {clip(65000, 100)},
                   {clip(0, 0)}};
  f.params.last_clip_wins = true;
  std::vector<std::string> mended;
  Song s = Song::from_save(f, mended);
  EXPECT_TRUE(s.arrangement[0].empty());
  ASSERT_EQ(s.arrangement[1].size(), 1u);
  EXPECT_EQ(s.clip_end(s.arrangement[1][0]), song::MAX_SONG_TICKS);
  ASSERT_EQ(mended.size(), 4u);
  EXPECT_EQ(mended[0],
            "voice 1's clip at tick 3000000000 starts past tick 65025, the longest song the player holds; dropped");
  EXPECT_EQ(mended[3],
            "voice 2's clip at tick 65000 ran to tick 65100; cut at tick 65025, the longest song the player holds");
  const OrderLists lists = s.order_lists();
  for (const OrderList& l : lists) EXPECT_LE(l.pieces.size(), 2u * 255u);
}

}  // namespace
