// OL_T1: the compact export's order lists write a transpose as one byte above the sequence
// numbers (its value plus one bias) in place of the pair $fe, value. Both forms of one song on
// the real assembler, CPU and chip: the same notes, the host index's positions the player's own,
// and the lists the packer leaves in pair form where one byte cannot hold every transpose.
#include "player/check/frames_testing.h"
#include "sidcore/pack3/bind/freq_reach.h"
#include "sidcore/pack3/bind/hostidx.h"

#include <gtest/gtest.h>

#include <vector>

namespace player::testing {
namespace {

using pack3::Bytes;

// Voice 0 plays sequence 0 (note 30 for two ticks) four times: transpose 0, +3, -5, 0, then
// loops to the +3 entry. Voices 1 and 2 rest on sequence 1.
pack3::Packed transposed_song() {
  pack3::Packed p = simple_song({0x81, 0xA0, 30, 0x00});
  p.compact = true;
  p.axes.TRANSPOSE = 1;
  p.orderlists[0] = {0x00, 0xFE, 0x03, 0x00, 0xFE, 0xFB, 0x00, 0xFE, 0x00, 0x00, 0xFF, 0x01};
  return p;
}

// The same song in the one-byte form: two sequences, so the transposes' bytes start at 2; 0, +3
// and -5 all land in 2..$fd under the first bias that lifts 0 there, 2.
pack3::Packed short_form(pack3::Packed p) {
  p.ol_short = hostidx::shorten_transposes(p.orderlists, p.sequences.size());
  return p;
}

TEST(OrderListShortTransposes, ThePackerRewritesEachPairAsOneByte) {
  const pack3::Packed s = short_form(transposed_song());
  ASSERT_TRUE(s.ol_short);
  EXPECT_EQ(*s.ol_short, (std::pair<uint8_t, uint8_t>{2, 2}));
  // 0 -> 2, +3 -> 5, -5 ($fb) -> $fd; the jump to the +3 entry moves with it, from 1 to 1
  EXPECT_EQ(s.orderlists[0], (Bytes{0x00, 0x05, 0x00, 0xFD, 0x00, 0x02, 0x00, 0xFF, 0x01}));
  EXPECT_EQ(s.orderlists[1], (Bytes{0x01, 0xFF, 0x00}));
  EXPECT_TRUE(bound(s, "OL_T1"));
  EXPECT_FALSE(bound(transposed_song(), "OL_T1"));
}

// Both forms play 30, then 33, 25, 30 round the loop (the frequency table's entry n is
// $1000 + n * $101, so the low byte names the note), in the flat lists' seqnext and in the
// pointer one (lists spanning more than a page).
TEST(OrderListShortTransposes, BothFormsPlayTheSongsNotes) {
  const std::vector<int> notes{30, 33, 25, 30, 33, 25, 30};
  for (bool flat : {true, false}) {
    SCOPED_TRACE(flat ? "flat lists" : "lists past a page");
    pack3::Packed pairs = transposed_song();
    if (!flat) {
      pairs.orderlists[1] = Bytes(131, 0x01);
      pairs.orderlists[2] = Bytes(132, 0x01);
      for (Bytes* ol : {&pairs.orderlists[1], &pairs.orderlists[2]}) ol->insert(ol->end(), {0xFF, 0x00});
      pairs.orderlists[2].back() = 0x01;  // no list the tail of another (the blob would share it)
    }
    const pack3::Packed one = short_form(pairs);
    ASSERT_TRUE(one.ol_short);
    std::vector<std::vector<std::vector<int>>> seen;
    for (const pack3::Packed* p : {const_cast<const pack3::Packed*>(&pairs), &one}) {
      Machine m = must_build_padded(*p);
      seen.push_back(calls_of(m, 100));
      // (init sets the list pointers only where seqnext reads the lists through them)
      EXPECT_EQ(m.peek("v_olhi") == 0, flat);
      EXPECT_EQ(reg_values(seen.back(), 0, notes.size()), notes);
    }
    EXPECT_TRUE(seen[0] == seen[1]) << "the two forms' writes differ";
    // The pitch reach, walked through the lists, is the same from both forms.
    auto a = pack3::freq_reach(pairs), b = pack3::freq_reach(one);
    ASSERT_TRUE(a) << a.error();
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(*a, *b);
    for (int n : {25, 30, 33}) EXPECT_TRUE(a->test(static_cast<size_t>(n))) << n;
  }
}

// The host index reads the same entries, ticks and transposes from both forms, each at its own
// position: the one past the entry, which is what the player's v_olpos holds.
TEST(OrderListShortTransposes, TheHostIndexReadsBothFormsAtThePlayersPositions) {
  const pack3::Packed pairs = transposed_song(), one = short_form(pairs);
  auto a = hostidx::build(pairs), b = hostidx::build(one);
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  ASSERT_EQ(a->voices[0].size(), 4u);
  ASSERT_EQ(b->voices[0].size(), 4u);
  const uint8_t transposes[] = {0, 3, 0xFB, 0};
  const uint8_t pair_pos[] = {1, 4, 7, 10}, one_pos[] = {1, 3, 5, 7};
  for (size_t j = 0; j < 4; ++j) {
    SCOPED_TRACE(j);
    const hostidx::OrderEntry &x = a->voices[0][j], &y = b->voices[0][j];
    EXPECT_EQ(x.tick, 2 * j);
    EXPECT_EQ(y.tick, x.tick);
    EXPECT_EQ(y.ticks, x.ticks);
    EXPECT_EQ(y.seq, 0);
    EXPECT_EQ(x.transpose, transposes[j]);
    EXPECT_EQ(y.transpose, transposes[j]);
    EXPECT_EQ(x.orderlist, pair_pos[j]);
    EXPECT_EQ(y.orderlist, one_pos[j]);
  }
  EXPECT_EQ(a->loop_tick, b->loop_tick);
  EXPECT_EQ(a->pass_ticks, b->pass_ticks);
  // The player's position after each play call runs through the index's, looping to the +3
  // entry: each sequence is one event, whose fetch before its tick moves the list on, so the
  // position is that of the entry after the one playing.
  for (const auto* p : {&pairs, &one}) {
    const auto& index = p == &pairs ? *a : *b;
    std::vector<int> want;
    for (size_t j : {0, 1, 2, 3, 1, 2, 3}) want.push_back(index.voices[0][j].next_orderlist);
    Machine m = must_build_padded(*p);
    const std::vector<int> got = olpos_values(m, 90);
    EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + std::min(got.size(), want.size())), want);
  }
}

// Where one byte cannot hold every transpose the lists keep their pairs: no transpose at all,
// transposes spanning more than the bytes above the sequences, no byte above them.
TEST(OrderListShortTransposes, ThePairsStayWhereNoBiasFits) {
  struct Case {
    const char* name;
    std::size_t sequences;
    Bytes list;
    std::optional<std::pair<uint8_t, uint8_t>> form;
    Bytes after;
  };
  const Bytes many = {0xFE, 0x00, 0x00, 0xFE, 0x64, 0x00, 0xFF, 0x00};  // 0 and +100
  const Case cases[] = {
      {"no transpose", 2, {0x00, 0x01, 0xFF, 0x00}, std::nullopt, {0x00, 0x01, 0xFF, 0x00}},
      // 200 sequences leave 200..$fd, 54 bytes: 0 and 100 are 101 apart one way, 156 the other
      {"too wide", 200, many, std::nullopt, many},
      // 180 sequences leave 74 bytes: still not 101
      {"too wide still", 180, many, std::nullopt, many},
      // 150 leave 104: 0 -> 150 under bias 150, 100 -> 250
      {"wide enough", 150, many, std::pair<uint8_t, uint8_t>{150, 150}, {150, 0x00, 250, 0x00, 0xFF, 0x00}},
      // 254 sequences: $fd is the last one's number, no byte is free
      {"every byte a sequence", 254, {0xFE, 0x07, 0x00, 0xFF, 0x00}, std::nullopt, {0xFE, 0x07, 0x00, 0xFF, 0x00}},
      // 253: $fd alone is free, and +7 takes it under the bias $f6
      {"one byte free", 253, {0xFE, 0x07, 0x00, 0xFF, 0x00}, std::pair<uint8_t, uint8_t>{253, 0xF6},
       {0xFD, 0x00, 0xFF, 0x00}},
      {"one byte free, two transposes", 253, many, std::nullopt, many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<Bytes, 3> lists{c.list, Bytes{0x00, 0xFF, 0x00}, Bytes{0x00, 0xFF, 0x00}};
    EXPECT_EQ(hostidx::shorten_transposes(lists, c.sequences), c.form);
    EXPECT_EQ(lists[0], c.after);
  }
}

}  // namespace
}  // namespace player::testing
