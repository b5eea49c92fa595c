#include "sidcore/pack3/bind/hostidx.h"

#include <gtest/gtest.h>

namespace {

using hostidx::decode_sequence;
using hostidx::SeqTick;
using B = std::vector<uint8_t>;

pack3::Packed packed_of(std::vector<B> seqs, std::array<B, 3> lists) {
  pack3::Packed p;
  p.sequences = std::move(seqs);
  p.orderlists = std::move(lists);
  return p;
}

TEST(DecodeSequence, EventsExpandToTickRecords) {
  // Two events of 4 ticks: row 2 with instrument 2 and note $30, then a gate off that inherits.
  auto two = decode_sequence({0xC1, 0xA2, 0x83, 0x30, 0x7F, 0x00});
  ASSERT_TRUE(two);
  ASSERT_EQ(two->size(), 8u);
  EXPECT_EQ((*two)[0], (SeqTick{1, 2, 1, 0, 0, 4, 3, 4, 0, 0x30, 2, 0, 0}));
  EXPECT_EQ((*two)[3].ticks_left, 0);
  EXPECT_EQ((*two)[3].next_event, 4);  // byte 5: the next event's offset
  EXPECT_EQ((*two)[4], (SeqTick{1, 2, 0, 0, 0, 0, 3, 4, 4, 0x7F, 0, 0, 0}));

  auto five = decode_sequence({0xC5, 0xA3, 0x84, 0x30, 0x00});
  ASSERT_TRUE(five);
  ASSERT_EQ(five->size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ((*five)[i].cmd1, 6);
    EXPECT_EQ((*five)[i].instr, 3);
    EXPECT_EQ((*five)[i].sets_instr, 1);
    EXPECT_EQ((*five)[i].duration, 5);
    EXPECT_EQ((*five)[i].note, 0x30);
    EXPECT_EQ((*five)[i].ticks_left, 4 - i);
    EXPECT_EQ((*five)[i].next_event, 0);
  }
  auto esc = decode_sequence({0xBF, 0x45, 0xA3, 0x84, 0x30, 0x00});
  ASSERT_TRUE(esc);
  EXPECT_EQ((*esc)[0].cmd1, 0x45);
  EXPECT_EQ((*esc)[0].cmd2, 0);
}

TEST(DecodeSequence, PrefixesSlotsAndTies) {
  // Two slots, instrument escape, glide, accent, key-on, fused glide, note delay, tied 2 ticks.
  auto r = decode_sequence({0xC0, 0xBF, 0x80, 0xB0, 0x21, 0xB2, 0x07, 0xB3, 0x09, 0xB4, 0xB5,
                            0x01, 0xB7, 0x03, 0x91, 0x7E, 0x00});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 2u);
  const SeqTick& t = (*r)[0];
  EXPECT_EQ(t.cmd1, 1);
  EXPECT_EQ(t.cmd2, 0x80);
  EXPECT_EQ(t.instr, 0x21);
  EXPECT_EQ(t.glide, 1);
  EXPECT_EQ(t.note_delay, 3);
  EXPECT_EQ(t.tie, 1);
  EXPECT_EQ(t.note, 0x7E);
  // A later event without a duration byte keeps the length but is never tied.
  auto inherit = decode_sequence({0x90, 0x10, 0x11, 0x00});
  ASSERT_TRUE(inherit);
  ASSERT_EQ(inherit->size(), 2u);
  EXPECT_EQ((*inherit)[0].tie, 1);
  EXPECT_EQ((*inherit)[1].tie, 0);
  EXPECT_EQ((*inherit)[1].has_instr, 0);
  EXPECT_TRUE(decode_sequence({0x00})->empty());
  // The player reads prefixes after the duration too: a gate on is written $86 $b4 $7e, one
  // event of 7 ticks holding its note, then the next event.
  auto gate_on = decode_sequence({0x81, 0x30, 0x86, 0xB4, 0x7E, 0xA1, 0x31, 0x00});
  ASSERT_TRUE(gate_on) << gate_on.error();
  ASSERT_EQ(gate_on->size(), 2u + 7u + 7u);
  EXPECT_EQ((*gate_on)[2].note, 0x7E);
  EXPECT_EQ((*gate_on)[2].duration, 7);
  EXPECT_EQ((*gate_on)[9].note, 0x31);
  EXPECT_EQ((*gate_on)[9].instr, 1);
}

TEST(DecodeSequence, AGlideAtTheLastSpeedKeepsTheSpeedItsSequencesLastGlideStored) {
  // $b2 5 on the first note, $b8 on the next two, $b1 (the instrument's default) on the fourth:
  // each is a glide, and the speed fetch leaves for the next $b8 is 5 until the default's 0.
  auto r = decode_sequence({0x80, 0x30, 0xB2, 0x05, 0x31, 0xB8, 0x32, 0xB8, 0x33, 0xB1, 0x34, 0x00});
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 5u);
  const std::vector<std::pair<uint8_t, uint8_t>> want = {{0, 0}, {1, 5}, {1, 5}, {1, 5}, {1, 0}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ((*r)[i].glide, want[i].first) << i;
    EXPECT_EQ((*r)[i].glide_byte, want[i].second) << i;
    EXPECT_EQ((*r)[i].note, 0x30 + i) << "$b8 takes no operand";
  }
}

TEST(DecodeSequence, Refusals) {
  const std::pair<B, const char*> cases[] = {
      {{0x30, 0x00}, "the event at 0 inherits a duration no earlier event set"},
      {{0x80, 0x30}, "stream ran off its end at 2"},
      {{}, "stream ran off its end at 0"},
      {{0xBF}, "stream ran off its end at 1"},
      {{0x80, 0xB2}, "stream ran off its end at 2"},
  };
  for (const auto& [bytes, want] : cases) {
    auto r = decode_sequence(bytes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), want);
  }
  // A full page of notes never reaches a 0: the byte pointer wraps round and reads it again.
  B page(256, 0x30);
  page[0] = 0x80;
  auto r = decode_sequence(page);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "stream did not terminate within 256 events");
}

TEST(HostIndexBuild, OrderlistsEntriesAndLoops) {
  const B s0 = {0x80, 0x30, 0x00};              // 1 tick
  const B s1 = {0x81, 0x30, 0x00};              // 2 ticks
  const B s2 = {0x82, 0x30, 0x00};              // 3 ticks
  auto idx = hostidx::build(packed_of({s0, s1, s2}, {B{1, 2, 0xFF, 1}, B{0xFE, 0x0C, 0, 0xFF, 0}, B{}}));
  ASSERT_TRUE(idx);
  const auto& v0 = idx->voices[0];
  ASSERT_EQ(v0.size(), 2u);
  EXPECT_EQ(idx->loop_tick[0], 2u);  // the ticks of sequence 1
  EXPECT_EQ(idx->pass_ticks[0], 5u);
  EXPECT_EQ(v0[1].next_seq, 2);  // the loop lands on itself
  EXPECT_EQ(v0[0].next_seq, 2);
  EXPECT_EQ(v0[1].tick, 2u);
  const auto& v1 = idx->voices[1];
  ASSERT_EQ(v1.size(), 1u);
  EXPECT_EQ(v1[0].at, 2);
  EXPECT_EQ(v1[0].orderlist, 3);
  EXPECT_EQ(v1[0].transpose, 0x0C);
  EXPECT_TRUE(idx->voices[2].empty());
  EXPECT_EQ(idx->pass_ticks[2], 0u);
  EXPECT_FALSE(hostidx::position(*idx, 2, 0));

  // Reading positions: first pass, then the looping passes from tick 2.
  auto p = hostidx::position(*idx, 0, 1);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->entry, 0u);
  EXPECT_FALSE(p->looping);
  auto q = hostidx::position(*idx, 0, 5 + 3);  // 8 -> 2 + (6 mod 3) = 2
  ASSERT_TRUE(q);
  EXPECT_EQ(q->entry, 1u);
  EXPECT_TRUE(q->looping);
  EXPECT_EQ(q->record->ticks_left, 2);

  // No $ff: the list loops to entry 0.
  auto none = hostidx::build(packed_of({s0, s1}, {B{0, 1}, B{}, B{}}));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->loop_tick[0], 0u);
  // An empty sequence takes no room.
  auto empty = hostidx::build(packed_of({B{0}, s1}, {B{0, 1, 0xFF, 0}, B{}, B{}}));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->voices[0][0].ticks, 0u);
  EXPECT_EQ(empty->voices[0][1].tick, 0u);
}

TEST(HostIndexBuild, StickyInstrumentAndRefusals) {
  const B sets1 = {0xA1, 0x80, 0x30, 0x00};
  const B sets2 = {0xA2, 0x80, 0x30, 0x00};
  const B plain = {0x80, 0x30, 0x00};
  // Entry 1 (the loop entry) starts on instrument 1 the first time and on 2 afterwards.
  const std::pair<pack3::Packed, const char*> cases[] = {
      {packed_of({sets1, plain, sets2}, {B{0, 1, 2, 0xFF, 1}, B{}, B{}}),
       "voice 1: the sticky instrument does not settle round the loop"},
      {packed_of({plain}, {B{}, B{0, 3}, B{}}), "voice 2: orderlist names sequence 3, of 1"},
      {packed_of({plain}, {B{}, B{}, B{0, 0xFE}}), "orderlist ends inside a $fe pair"},
      {packed_of({plain, B{0x30, 0}}, {B{}, B{}, B{}}),
       "sequence 1: the event at 0 inherits a duration no earlier event set"},
  };
  for (const auto& [packed, want] : cases) {
    auto r = hostidx::build(packed);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), want);
  }
  // A loop whose entry sets its own instrument on its first event settles, whatever the last
  // sequence leaves set (a GoatTracker song looping to its start is this case).
  auto settles = hostidx::build(packed_of({sets1, plain, sets2}, {B{0, 1, 2, 0xFF, 0}, B{}, B{}}));
  ASSERT_TRUE(settles) << settles.error();
  EXPECT_EQ(settles->voices[0][0].instr_in_loop, 2);
  // What counts is whether a note plays with the carried instrument: an entry that rests
  // before it sets its own settles; a rest-only entry passes the carried one on to the next.
  const B rest_sets2 = {0x80, 0x7F, 0xA2, 0x30, 0x00};
  const B rest = {0x80, 0x7F, 0x00};
  auto rested = hostidx::build(packed_of({sets1, rest_sets2, sets1, sets2},
                                         {B{0, 1, 3, 0xFF, 1}, B{}, B{}}));
  ASSERT_TRUE(rested) << rested.error();
  EXPECT_EQ(rested->voices[0][1].instr_in, 1);
  EXPECT_EQ(rested->voices[0][1].instr_in_loop, 2);
  auto passed_on = hostidx::build(packed_of({sets1, rest, plain, sets2},
                                            {B{0, 1, 2, 3, 0xFF, 1}, B{}, B{}}));
  ASSERT_FALSE(passed_on);
  EXPECT_EQ(passed_on.error(), "voice 1: the sticky instrument does not settle round the loop");
  auto ok = hostidx::build(packed_of({sets1, plain, sets1}, {B{0, 1, 2, 0xFF, 1}, B{}, B{}}));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->voices[0][1].instr_in, 1);
  auto pos = hostidx::position(*ok, 0, 1);
  ASSERT_TRUE(pos);
  EXPECT_EQ(pos->instrument, 1);  // from the entry: its own sequence sets none
  const auto sets = hostidx::entry_instruments(ok->voices[0], ok->sequences);
  EXPECT_EQ(sets, (std::vector<std::pair<uint8_t, uint8_t>>{{1, 1}, {0, 0}, {1, 1}}));
}

}  // namespace
