/*
 * Exercises the packer's ordering, merging and bookkeeping rules on small hand-built inputs, with
 * no packing run and no player. The sort and count checks feed literal records and compare the
 * exact order that comes back, so a changed tie-break shows up as a swapped element. The placement
 * checks fill lanes at a single tick and let the placing function modify them, which is why each
 * case builds its own lanes. The boundary checks form a chain: common ticks feed the note-init
 * filter, and its result feeds the load counts and the summary line.
 */
#include "sidcore/pack3/pass/collect.h"

#include <gtest/gtest.h>

#include "sidcore/song/song_testing.h"

namespace {

using namespace pack3;

TEST(SortOrders, SpansCombinationsAndRecords) {
  // The clip field only labels each span's input position here. Start, step and length are equal,
  // so transpose decides first and pattern second: 2 on pattern 0, 2 on pattern 1, then 0xFF,
  // which is 255 unsigned.
  std::vector<SpanRecord> spans = {{0, 0, 4, 0xFF, 1, 0}, {0, 0, 4, 2, 1, 1}, {0, 0, 4, 2, 0, 2}};
  sort_spans(spans);
  EXPECT_EQ(spans[0].clip, 2u);  // +2 on pattern 0
  EXPECT_EQ(spans[1].clip, 1u);
  EXPECT_EQ(spans[2].clip, 0u);  // -1 sorts after every positive transpose

  const EnvChange ad5{"ad", uint32_t(5)}, ad12{"ad", std::make_pair(1u, 2u)}, ads{"ads", uint32_t(0)};
  // The kind of value outranks its size: the single 5 comes before the pair (1, 2) although 5 is
  // larger than 1. Names outrank both, so "ads" comes last even with value 0.
  EXPECT_LT(ad5, ad12);
  EXPECT_LT(ad12, ads);
  std::vector<std::pair<Combination, uint64_t>> combos = {
      {{4, {}}, 5}, {{3, {ad5, ads}}, 9}, {{3, {ad5}}, 9}, {{1, {ads}}, 9}};
  sort_combinations(combos);
  EXPECT_EQ(combos[0].first, (Combination{1, {ads}}));
  EXPECT_EQ(combos[1].first, (Combination{3, {ad5}}));  // a prefix first
  EXPECT_EQ(combos[2].first, (Combination{3, {ad5, ads}}));
  EXPECT_EQ(combos[3].second, 5u);

  std::vector<std::pair<Combination, uint64_t>> late = {{{1, {}}, 7}, {{2, {}}, 3}};
  // At 64 records the loop stops before calling add, so both counts are left over: 7 + 3 = 10.
  // Starting from 63, the first combination is still added and brings the total to 64, leaving
  // only the 3.
  EXPECT_EQ(uses_without_record(late, 64, [](const Combination&) { return std::size_t(65); }), 10u);
  EXPECT_EQ(uses_without_record(late, 63, [](const Combination&) { return std::size_t(64); }), 3u);

  std::vector<ImageRecord> recs = {{2, 1, 0, std::nullopt}, {2, 0, 0, EnvChanges{ad5}},
                                   {2, 0, 0, std::nullopt}, {1, 1, 9, std::nullopt}};
  // Fields compare in declaration order, so flag 1 puts a record of instrument 2 behind its flag 0
  // siblings. Absent changes sort before present ones.
  sort_records(recs);
  EXPECT_EQ(recs[0].instrument, 1);
  EXPECT_EQ(recs[1], (ImageRecord{2, 0, 0, std::nullopt}));
  EXPECT_EQ(recs[2], (ImageRecord{2, 0, 0, EnvChanges{ad5}}));
  EXPECT_EQ(recs[3].flag, 1);

  EXPECT_EQ(changes_by_name({{"vib", uint32_t(1)}, {"ad", uint32_t(2)}, {"vib", uint32_t(3)}})["vib"].value,
            (std::variant<uint32_t, std::pair<uint32_t, uint32_t>>(uint32_t(3))));
  EXPECT_EQ(command_kinds_in_use({7, 3, 7, 12}), (std::vector<uint8_t>{3, 7, 12}));
}

TEST(SortOrders, PackedOrderGroupsHardRestartNoHardRestartAndLegato) {
  Song s = Song::new_song();
  s.params.hard_restart = true;
  s.instruments[1][15] = 0x40;  // no hard restart
  s.instruments[2][15] = 0x02;  // legato
  const std::vector<ImageRecord> recs = {{2, 0, 0, {}}, {1, 0, 0, {}}, {3, 0, 0, {}}, {0, 0, 0, {}}};
  // The result lists input indices, not instrument numbers. Instruments 3 and 0 use hard restart
  // and keep their input order (2, 3), then comes instrument 1 without it (1), then the legato
  // instrument 2 (0).
  EXPECT_EQ(packed_order(recs, s, false, {}), (std::vector<std::size_t>{2, 3, 1, 0}));
  const std::vector<ImageRecord> plain = {{3, 0, 0, {}}, {4, 0, 0, {}}, {5, 0, 0, {}}};
  EXPECT_EQ(packed_order(plain, s, false, {}), (std::vector<std::size_t>{0, 1, 2}));
  // Instrument 3 has no entry in the use counts and lands behind instrument 4 with 2 uses.
  EXPECT_EQ(packed_order(plain, s, true, {{5, 9}, {4, 2}}), (std::vector<std::size_t>{2, 1, 0}));
  const std::vector<ImageRecord> zero = {{3, 0, 0, {}}, {0, 0, 0, {}}};
  // Instrument 0 leads without any use count, even against 9 uses.
  EXPECT_EQ(packed_order(zero, s, true, {{3, 9}}), (std::vector<std::size_t>{1, 0}));
  s.params.hard_restart = false;  // every record nohr: legato, then number
  EXPECT_EQ(packed_order(recs, s, false, {}), (std::vector<std::size_t>{1, 2, 3, 0}));
}

TEST(SortOrders, BusiestBoundaries) {
  std::vector<std::pair<uint64_t, uint32_t>> pairs = {{3, 100}, {5, 40}, {5, 90}};
  sort_boundary_loads(pairs);
  EXPECT_EQ(pairs, (std::vector<std::pair<uint64_t, uint32_t>>{{5, 90}, {5, 40}, {3, 100}}));
  EXPECT_EQ(busiest_boundary_lines(pairs)[0],
            "tick 90: three sequence boundaries and three note inits WITH 5 command(s) -- the frame "
            "shape that costs the most cycles; the clip-boundary stagger is the lever (off by default)");
  // Nine pairs are one more than the report prints, which pins the cap of eight lines.
  std::vector<std::pair<uint64_t, uint32_t>> nine(9, {1, 1});
  EXPECT_EQ(busiest_boundary_lines(nine).size(), 8u);
}

TEST(MergeRules, GlobalEventsFindAVoice) {
  auto lanes_with = [](std::array<std::size_t, 3> counts) {
    LaneCells l;
    // Skipping zero counts leaves the voice without an entry at tick 10, so an idle voice is
    // tested as a missing key rather than an empty list.
    for (std::size_t v = 0; v < 3; ++v)
      if (counts[v]) l[v][10].assign(counts[v], PatternCommand{CMD_FX, 0, 0});
    return l;
  };
  const ClipTicks none;
  {
    // Voices are 0-based in results: voice 1 is full with two commands, so the event goes to index
    // 2, which has none.
    LaneCells l = lanes_with({2, 1, 0});
    auto v = place_global_event({10, CMD_VOL, 5, 0}, l, none);
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, 2);
    EXPECT_EQ(l[2][10].front(), (PatternCommand{CMD_VOL, 5, 0}));
  }
  {
    // Voices 2 and 3 tie with one command each, and the tie goes to the lower index, 1.
    LaneCells l = lanes_with({2, 1, 1});
    EXPECT_EQ(*place_global_event({10, CMD_VOL, 5, 0}, l, none), 1);
    EXPECT_EQ(l[1][10].front().kind, CMD_VOL);  // in front of the voice's own cells
  }
  {
    LaneCells l = lanes_with({1, 0, 0});
    ClipTicks clip;
    clip[0].insert(10);  // the step's own cell counts once on top of the lane cells
    EXPECT_EQ(command_count(10, 0, l, clip), 2u);
    EXPECT_EQ(*place_global_event({10, CMD_TMP, 3, 0}, l, clip), 1);
  }
  {
    // One command still leaves room for a second, so voice 1 takes the event even though the other
    // voices are empty.
    LaneCells l = lanes_with({1, 0, 0});
    EXPECT_EQ(*place_global_event({10, CMD_MRK, 0, 0}, l, none), 0);
  }
}

TEST(MergeRules, OverfullTicks) {
  LaneCells l;
  l[1][96].assign(3, PatternCommand{CMD_FX, 0, 0});
  l[2][40].assign(3, PatternCommand{CMD_FX, 0, 0});
  // Two commands are within the limit, so tick 200 is not reported although it is the latest. Of
  // the overfull ticks 96 and 40, the later wins, and index 1 is printed as voice 2.
  l[0][200].assign(2, PatternCommand{CMD_FX, 0, 0});
  auto at = overfull_voice_tick(l, {});
  ASSERT_TRUE(at);
  EXPECT_EQ(overfull_refusal(*at),
            "voice 2 has 3 commands at tick 96, and a voice plays two a tick at most: move one to "
            "another tick.");
  EXPECT_FALSE(overfull_voice_tick({}, {}));
}

TEST(MergeRules, CellsFoldingTransposesAndBoundaries) {
  Song s = song_testing::song_with_patterns({2, 3});
  // Cells take 3 bytes a step, so byte 3 is the command kind of step 1 in pattern 1.
  s.cmds[1][3] = CMD_VOL;
  auto flags = step_flags(s);
  ASSERT_EQ(flags.size(), 2u);
  EXPECT_EQ(flags[1].size(), 3u);
  flags[1][1] = 1;
  flags[0][0] = 1;
  // The flags alone select the cells: the flagged but empty cell of pattern 0 is returned as
  // zeros, and the output follows pattern order.
  EXPECT_EQ(played_cells(s.cmds, flags),
            (std::vector<PatternCommand>{{0, 0, 0}, {CMD_VOL, 0, 0}}));

  auto [kept, dropped] = unfolded_cells({{CMD_ADS, 1, 2}, {CMD_FX, 3, 4}, {CMD_SR, 5, 6}});
  EXPECT_EQ(kept, (std::vector<PatternCommand>{{CMD_FX, 3, 4}}));
  EXPECT_EQ(dropped, 2u);

  PatternWindow off{{96, 0x40, 0, 0}, {0, 0, 0}, 0, 0, 5};
  PatternWindow flagged{{96, 0x40, 0, 0, 30, 0x40, 0, 0}, {0, 0, 0, 0, 0, 0}, 0, 0, 5};
  // Both windows carry the 0x40 flag. On note 96 it does not count, so the transpose 5 stays in
  // the orderlist; on note 30 it does, so the orderlist gets 0.
  EXPECT_EQ(orderlist_transposes({off, flagged}, true), (std::vector<uint8_t>{5, 0}));
  EXPECT_EQ(orderlist_transposes({off}, false), (std::vector<uint8_t>{0}));

  // Row 1 counts for its note 30 and row 2 for its command kind 4 alone; row 0 has neither.
  EXPECT_EQ(event_rows({0, 0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 4, 0, 0}, 0, 3),
            (std::vector<std::size_t>{1, 2}));

  BoundaryMaps maps;
  maps[0] = {{0, {1, 0}}, {64, {1, 0}}, {128, {1, 2}}};
  maps[1] = {{0, {1, 0}}, {128, {1, 1}}};
  maps[2] = {{0, {0, 0}}, {64, {1, 0}}, {128, {1, 0}}};
  const auto ticks = common_ticks(maps);
  // Tick 64 drops out because voice 2 has no boundary there.
  EXPECT_EQ(ticks, (std::vector<uint32_t>{0, 128}));
  const auto inits = three_init_ticks(ticks, maps);
  // Tick 0 is shared by all three voices, but voice 3 starts no note there, so only 128 remains,
  // with 2 + 1 + 0 = 3 commands.
  EXPECT_EQ(inits, (std::vector<uint32_t>{128}));
  EXPECT_EQ(boundary_loads(inits, maps), (std::vector<std::pair<uint64_t, uint32_t>>{{3, 128}}));
  // The busiest lines keep a tick without commands; the summary's count does not.
  EXPECT_EQ(three_note_loads(ticks, maps), (std::vector<std::pair<uint64_t, uint32_t>>{{0, 0}, {3, 128}}));
  EXPECT_EQ(boundary_loads(ticks, maps), (std::vector<std::pair<uint64_t, uint32_t>>{{3, 128}}));
  EXPECT_EQ(three_boundary_line(2, 1, 1, std::make_pair(uint64_t(3), 128u)),
            "  three-boundary ticks 2 (all three voices resolve a sequence boundary), of which three "
            "notes init 1, of which carrying commands 1 (worst 3 commands at tick 128) (the shape "
            "the clip-boundary stagger is for)");
}

TEST(MergeRules, CutoffAndProgramBookkeeping) {
  // Only set rows contribute, each giving the upper 8 of its 12 bits: 0x123 becomes 0x12. Ramps
  // are skipped.
  EXPECT_EQ(cutoff_set_bytes({CurveSet{0x123}, CurveRamp{4, 4}, CurveSet{0xFF0}}),
            (std::vector<uint8_t>{0x12, 0xFF}));
  EXPECT_TRUE(cutoff_set_bytes({CurveRamp{1, 1}}).empty());
  std::unordered_map<uint32_t, std::vector<PatternCommand>> cells = {
      {10, {{CMD_CTO, 1, 0}}}, {20, {{CMD_VOL, 1, 0}}}, {30, {{CMD_CTO, 1, 0}}}};
  const std::unordered_map<uint32_t, CutoffStart> starts = {{10, {}}, {20, {}}};
  // A clash needs a start and a CTO on the same tick: tick 20 has a start but a VOL, and tick 30 a
  // CTO but no start.
  EXPECT_EQ(cutoff_clash_ticks(cells, starts), (std::vector<uint32_t>{10}));
  // Row numbers keep their low 16 bits, so 0x10005 becomes 5, while the no-row marker becomes an
  // empty optional.
  EXPECT_EQ(source_rows_of({kNoSourceRow, 3, 0x10005}),
            (std::vector<std::optional<uint16_t>>{std::nullopt, 3, 5}));
  std::array<std::array<uint16_t, 6>, MAX_INSTRUMENTS> lanes{};
  lanes[4][3] = 9;
  lanes[1][3] = 7;
  lanes[2][3] = 9;
  // Zero lanes are left out, but duplicates stay: instruments 2 and 4 each contribute a 9.
  EXPECT_EQ(filter_lane_programs(lanes), (std::vector<uint16_t>{7, 9, 9}));
  // The first parameter of RPT names the lane, the second the program. Program 2 joins through
  // lane 3, the cell on lane 2 is ignored, and program 0 adds nothing.
  EXPECT_EQ(filter_programs(lanes, {{CMD_RPT, 3, 2}, {CMD_RPT, 2, 5}, {CMD_RPT, 3, 0}}),
            (std::set<uint16_t>{2, 7, 9}));
}

}  // namespace
