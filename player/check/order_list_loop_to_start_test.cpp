// OL_LOOP0: where every order list of the compact export loops to its start, each ends in $ff
// alone in place of the pair $ff, 0, and seqnext loads the target as an immediate. Both forms of
// one song on the real assembler, CPU and chip, in each of seqnext's list reads: the same writes,
// the notes from the list's start again after the jump, the host index at the player's
// positions; and the pair kept where a list loops elsewhere.
#include "player/check/order_list_testing.h"
#include "sidcore/pack3/bind/freq_reach.h"
#include "sidcore/pack3/bind/hostidx.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using pack3::Bytes;

// `p` with its jumps' operands dropped, as the compact export writes the lists.
pack3::Packed loop0_form(pack3::Packed p) {
  p.ol_loop0 = hostidx::drop_loop_operands(p.orderlists, p.ol_short);
  return p;
}

struct Form {
  const char* name;
  pack3::Packed song;
  std::vector<int> notes;  // voice 0's, from the song's data (frequency entry n's low byte is n)
  bool flat;               // seqnext reads the lists at ol0 plus the voice's offset
  size_t saved;            // the code bytes the immediate saves
};

// Voice 0 plays 30, 33 and loops to its start, or (with the transposes) 30, +5 33 and from the
// start again with +5 in force, 35, 38: in seqnext's three list reads (flat without transposes,
// also under the note delay, flat with them, in pairs and in one byte, and through the pointer
// where the lists pass a page).
std::vector<Form> forms() {
  std::vector<Form> out;
  out.push_back({"flat, no transpose", two_notes({0x00, 0x02, 0xFF, 0x00}), {30, 33, 30, 33, 30}, true, 2});
  // under the note delay the flat read stands above the jump
  pack3::Packed ndl = two_notes({0x00, 0x02, 0xFF, 0x00});
  ndl.axes.NDL = 1;
  out.push_back({"flat, no transpose, note delay", ndl, {30, 33, 30, 33, 30}, true, 2});
  pack3::Packed t = two_notes({0x00, 0xFE, 0x05, 0x02, 0xFF, 0x00});
  t.axes.TRANSPOSE = 1;
  out.push_back({"flat, transpose pairs", t, {30, 38, 35, 38, 35}, true, 1});
  pack3::Packed t1 = t;
  t1.ol_short = hostidx::shorten_transposes(t1.orderlists, t1.sequences.size());
  out.push_back({"flat, one-byte transposes", t1, {30, 38, 35, 38, 35}, true, 1});
  pack3::Packed far = two_notes({0x00, 0x02, 0xFF, 0x00});
  far.orderlists[1] = Bytes(160, 0x01);
  far.orderlists[2] = Bytes(160, 0x01);
  far.orderlists[1].insert(far.orderlists[1].end(), {0xFF, 0x00});
  far.orderlists[2].insert(far.orderlists[2].end(), {0x00, 0xFF, 0x00});  // not the other's tail
  out.push_back({"lists past a page", far, {30, 33, 30, 33, 30}, false, 2});
  return out;
}

TEST(OrderListLoopToStart, ThePackerDropsTheOperandWhereEveryListLoopsToItsStart) {
  struct Case {
    const char* name;
    std::array<Bytes, 3> lists;
    std::optional<std::pair<uint8_t, uint8_t>> ol_short;
    bool loop0;
    Bytes after0;
  };
  const Bytes rest{0x01, 0xFF, 0x00};
  const Case cases[] = {
      {"every list to 0", {Bytes{0x00, 0x02, 0xFF, 0x00}, rest, rest}, std::nullopt, true, {0x00, 0x02, 0xFF}},
      // a transpose of -1 is the pair $fe $ff: its value is no jump
      {"a transpose of $ff", {Bytes{0xFE, 0xFF, 0x00, 0xFF, 0x00}, rest, rest}, std::nullopt, true,
       {0xFE, 0xFF, 0x00, 0xFF}},
      // under OL_T1 (sequences below 3) $fe is a transpose's one byte, and 0 follows it
      {"a one-byte transpose of $fe", {Bytes{0xFE, 0x00, 0xFF, 0x00}, rest, rest},
       std::pair<uint8_t, uint8_t>{3, 3}, true, {0xFE, 0x00, 0xFF}},
      {"the first list loops to 1", {Bytes{0x00, 0x02, 0xFF, 0x01}, rest, rest}, std::nullopt, false,
       {0x00, 0x02, 0xFF, 0x01}},
      {"the last list loops to 1", {Bytes{0x00, 0x02, 0xFF, 0x00}, rest, Bytes{0x01, 0x01, 0xFF, 0x01}},
       std::nullopt, false, {0x00, 0x02, 0xFF, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<Bytes, 3> lists = c.lists;
    EXPECT_EQ(hostidx::drop_loop_operands(lists, c.ol_short), c.loop0);
    EXPECT_EQ(lists[0], c.after0);
    EXPECT_EQ(lists[1], c.loop0 ? (Bytes{0x01, 0xFF}) : rest);
  }
  // only the dropped form binds the immediate
  const pack3::Packed pairs = two_notes({0x00, 0x02, 0xFF, 0x00});
  EXPECT_FALSE(bound(pairs, "OL_LOOP0"));
  EXPECT_TRUE(bound(loop0_form(pairs), "OL_LOOP0"));
}

TEST(OrderListLoopToStart, BothFormsPlayTheSongsNotesFromTheListsStartAgain) {
  for (const Form& f : forms()) {
    SCOPED_TRACE(f.name);
    const pack3::Packed one = loop0_form(f.song);
    ASSERT_TRUE(one.ol_loop0);
    std::vector<std::vector<std::vector<int>>> seen;
    std::vector<size_t> code;
    for (const pack3::Packed* p : {&f.song, &one}) {
      Machine m = must_build_padded(*p);
      seen.push_back(calls_of(m, 100));
      code.push_back(code_bytes(m));
      EXPECT_EQ(m.peek("v_olhi") == 0, f.flat);
      EXPECT_EQ(reg_values(seen.back(), 0, f.notes.size()), f.notes);
    }
    EXPECT_TRUE(seen[0] == seen[1]) << "the two forms' writes differ";
    // (where every list starts with a sequence the loop reads it at once, in 6 bytes more)
    EXPECT_EQ(code[0] + (bound(one, "OL_SEQ0") ? 6 : 0), code[1] + f.saved);
    // The pitch reach walks round both forms' loops alike.
    auto a = pack3::freq_reach(f.song), b = pack3::freq_reach(one);
    ASSERT_TRUE(a) << a.error();
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(*a, *b);
  }
}

// The host index reads the same entries, ticks and loop from both forms, and the player's
// position after each play call runs through the index's round the loop: each sequence is one
// event, whose fetch before its tick moves the list on, so the position is that of the entry
// after the one playing.
TEST(OrderListLoopToStart, TheHostIndexReadsBothFormsAtThePlayersPositions) {
  for (const Form& f : forms()) {
    SCOPED_TRACE(f.name);
    const pack3::Packed one = loop0_form(f.song);
    auto a = hostidx::build(f.song), b = hostidx::build(one);
    ASSERT_TRUE(a) << a.error();
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(a->voices, b->voices);
    EXPECT_EQ(a->loop_tick, b->loop_tick);
    EXPECT_EQ(a->pass_ticks, b->pass_ticks);
    ASSERT_EQ(b->voices[0].size(), 2u);
    EXPECT_EQ(b->loop_tick[0], 0u);
    std::vector<int> want;
    for (size_t j : {0, 1, 0, 1, 0, 1}) want.push_back(b->voices[0][j].next_orderlist);
    for (const pack3::Packed* p : {&f.song, &one}) {
      Machine m = must_build_padded(*p);
      const std::vector<int> got = olpos_values(m, 90);
      EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + std::min(got.size(), want.size())), want);
    }
  }
}

// With the transposes, seqnext reads an entry at ol0-1 plus one past its position: a list's $ff
// alone at ol0+255 (lists of 256 bytes) is out of the flat read's reach, and the lists are read
// through the pointer; one byte fewer and they are read flat. Voice 2's list is the last and
// plays 30, +5 33, then 35 from its start.
TEST(OrderListLoopToStart, AJumpAloneInTheFlatListsLastByteIsReadThroughThePointer) {
  for (size_t span : {255u, 256u}) {
    SCOPED_TRACE(span);
    pack3::Packed p = two_notes(Bytes(124, 0x01));
    p.axes.TRANSPOSE = 1;
    p.orderlists[0].insert(p.orderlists[0].end(), {0xFF, 0x00});
    p.orderlists[1] = Bytes(span - 132, 0x01);  // 125 + (span - 130) + 5 bytes
    p.orderlists[1].insert(p.orderlists[1].end(), {0x00, 0xFF, 0x00});  // not voice 0's tail
    p.orderlists[2] = {0x00, 0xFE, 0x05, 0x02, 0xFF, 0x00};
    const pack3::Packed one = loop0_form(p);
    ASSERT_TRUE(one.ol_loop0);
    ASSERT_EQ(one.orderlists[0].size() + one.orderlists[1].size() + one.orderlists[2].size(), span);
    Machine m = must_build_padded(one);
    const auto calls = calls_of(m, 60);
    EXPECT_EQ(m.peek("v_olhi") == 0, span == 255);
    auto tables = pack3::blob_layout(one);
    ASSERT_TRUE(tables) << tables.error();
    std::map<std::string, uint32_t> at;
    for (const pack3::BlobTable& t : *tables) at[t.name] = t.offset;
    EXPECT_EQ(at["ol2"] + 4 - at["ol0"], span - 1);  // voice 2's $ff the lists' last byte
    EXPECT_EQ(reg_values(calls, 14, 4), (std::vector<int>{30, 38, 35, 38}));
  }
}

}  // namespace
}  // namespace player::testing
