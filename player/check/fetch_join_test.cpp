// FETCH_LR: in the compact export, where the register writes stand after the pulse step, the
// fetch ends in the first of their loads and a jump into loadregs in place of its own copy of
// them, and the hard restart keeps no copy of its own. Each GoatTracker fixture song's compact
// packing on the real assembler, CPU and chip, with the form and without it: the same writes call
// for call, and the code shorter by the copies.
#include "player/check/compact_build_testing.h"
#include "player/check/frames_testing.h"
#include "player/check/song_run_testing.h"

#include <gtest/gtest.h>

#include "sidcore/base/fixtures.h"
#include "sidcore/pack3/psid/layout.h"

#include <vector>

namespace player::testing {
namespace {

TEST(FetchJoinsTheRegisterWrites, TheCompactExportPlaysTheSameWritesInFewerBytes) {
  MORVANE_NEED_FIXTURE_PATH(gt_fixture_dir(MORVANE_FIXTURES), "no GoatTracker fixtures");
  int joined = 0, tails = 0;
  for (const char* name : gt_fixture_names()) {
    SCOPED_TRACE(name);
    auto song = gt_song(gt_fixture_dir(MORVANE_FIXTURES) / name);
    ASSERT_TRUE(song) << song.error();
    pack3::export_::LayoutOptions compact;
    compact.compact = true;
    auto layout = pack3::export_::compact_layout(*song, compact);
    ASSERT_TRUE(layout) << layout.error();
    pack3::Packed p = layout->image.packed;
    EXPECT_TRUE(bound(p, "FETCH_LR"));
    EXPECT_EQ(bound(p, false, "FETCH_LR"), "") << "the preview keeps the fetch's own copy";
    // (a page down, the player leaves room for the longer code; the blob keeps its place)
    const uint16_t at = static_cast<uint16_t>(layout->image.player_addr - 0x100);
    Machine with = build_at(p, at, {}), without = build_at(p, at, {{"FETCH_LR", 0}});
    const auto writes = calls_of(with, 3000);
    EXPECT_EQ(writes.size(), 3000u);
    EXPECT_TRUE(writes == calls_of(without, 3000)) << "the writes differ";
    const size_t saved = code_bytes(without) - code_bytes(with);
    if (saved == 0) continue;  // the register writes stand where the fetch falls into them
    ++joined;
    // the copy's seven loads, masks and stores and its rts (22 bytes) are one load and a jump
    // (6); where do_cmds.y returned through the copy's rts it takes an rts of its own. Where the
    // hard restart ended in a copy of its own (no effect routines), that copy goes too: the
    // hard restart joins the gate-off's store and the position step (34 bytes more).
    const bool tail = saved > 16;
    tails += tail;
    EXPECT_TRUE(saved == 16 + (tail ? 34u : 0u) || saved == 15 + (tail ? 34u : 0u)) << saved;
  }
  EXPECT_GE(joined, 1);
  EXPECT_GE(tails, 1);
}

}  // namespace
}  // namespace player::testing
