// OL_TSEQ and OL_SEQ0: where every one-byte transpose in the compact export's order lists is
// followed by a sequence, seqnext reads that sequence at once after the transpose; where every
// list loops to its start and starts with a sequence, the loop reads it at once too. Each list
// shape on the real assembler, CPU and chip: the forms bound only where the lists allow them,
// and the notes and list positions the lists say, the same as the player without the forms.
#include "player/check/order_list_testing.h"
#include "sidcore/pack3/bind/hostidx.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace player::testing {
namespace {

using pack3::Bytes;

// `two_notes` on `list` (transposes as $fe pairs, then written as one byte each, every list
// looping to its start with its operand dropped).
pack3::Packed listed(Bytes list) {
  pack3::Packed p = two_notes(std::move(list));
  p.axes.TRANSPOSE = 1;
  p.ol_short = hostidx::shorten_transposes(p.orderlists, p.sequences.size());
  p.ol_loop0 = hostidx::drop_loop_operands(p.orderlists, p.ol_short);
  return p;
}

TEST(OrderListTransposeRead, TheFormsPlayTheListsNotesWhereTheListsAllowThem) {
  struct Case {
    const char* name;
    Bytes list;
    bool tseq, seq0;
    std::vector<int> notes;  // voice 0's, from the list (frequency entry n's low byte is n), repeats left out
  };
  const Case cases[] = {
      {"a transpose before a sequence, the list from a sequence", {0x00, 0xFE, 0x05, 0x02, 0xFF, 0x00}, true, true,
       {30, 38, 35, 38, 35}},
      {"the list from a transpose", {0xFE, 0x05, 0x00, 0xFE, 0x00, 0x02, 0xFF, 0x00}, true, false,
       {35, 33, 35, 33, 35}},
      {"a transpose before a transpose", {0x00, 0xFE, 0x05, 0xFE, 0x07, 0x02, 0xFF, 0x00}, false, false,
       {30, 40, 37, 40, 37}},
      {"a transpose before the jump", {0x00, 0x02, 0xFE, 0x03, 0xFF, 0x00}, false, false,
       {30, 33, 36, 33, 36}},  // (30 +3 is 33 again: a repeat, left out)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pack3::Packed p = listed(c.list);
    ASSERT_TRUE(p.ol_short);
    ASSERT_TRUE(p.ol_loop0);
    EXPECT_EQ(bound(p, "OL_TSEQ"), c.tseq);
    EXPECT_EQ(bound(p, "OL_SEQ0"), c.seq0);
    Machine with = must_build_padded(p);
    Machine without = must_build_padded(p, {{"OL_TSEQ", 0}, {"OL_SEQ0", 0}});
    const auto calls = calls_of(with, 120);
    EXPECT_EQ(reg_values(calls, 0, c.notes.size()), c.notes);
    EXPECT_TRUE(calls == calls_of(without, 120)) << "the writes differ from the player's without the forms";
    Machine with2 = must_build_padded(p), without2 = must_build_padded(p, {{"OL_TSEQ", 0}, {"OL_SEQ0", 0}});
    EXPECT_EQ(olpos_values(with2, 120), olpos_values(without2, 120));
    // the forms cost 3 and 6 bytes of code, and only where bound
    EXPECT_EQ(code_bytes(with), code_bytes(without) + (c.tseq ? 3 : 0) + (c.seq0 ? 6 : 0));
  }
}

}  // namespace
}  // namespace player::testing
