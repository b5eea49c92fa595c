// The filter commands on the real packer and player, run on the CPU: what FLT and a later FRT
// leave in $D417.
#include "player/check/song_run_testing.h"

#include "sidcore/song/song_testing.h"

#include <gtest/gtest.h>

#include <optional>

namespace player::testing {
namespace {

// The last value written to $D417 by the end of each frame; none before the first write.
std::vector<std::optional<uint8_t>> d417(const SongRun& run) {
  std::vector<std::optional<uint8_t>> out;
  std::optional<uint8_t> r;
  for (const auto& frame : run.frames) {
    for (const cpu6502::RegWrite& w : frame)
      if (w.reg == 0x17) r = w.value;
    out.push_back(r);
  }
  return out;
}

// Voice 1 holds one note from step 0; FLT on step 0 and FRT on step 8 (each with their p1).
Song flt_then_frt(uint8_t flt_p1, uint8_t frt_p1) {
  Song s = *default_song();
  s.pool.assign(1, std::vector<uint8_t>(32 * STEP_BYTES, 0));
  s.cmds.assign(1, std::vector<uint8_t>(32 * CMD_BYTES, 0));
  s.pool[0][0] = 37;
  uint8_t* c = s.cmds[0].data();
  c[0] = CMD_FLT, c[1] = flt_p1, c[2] = 1;  // the low pass
  c = s.cmds[0].data() + 8 * CMD_BYTES;
  c[0] = CMD_FRT, c[1] = frt_p1, c[2] = 0;
  for (auto& v : s.arrangement) v.clear();
  for (auto& l : s.automation) l.clear();
  s.arrangement[0] = {song_testing::clip(0, 0)};
  return s;
}

TEST(PlayerFilterCommands, FrtChangesTheRoutingAndKeepsTheResonanceAnFltSet) {
  struct Case {
    uint8_t flt, frt, before, after;
  };
  // FLT's p1 is $D417 as it stands; FRT then replaces its low four bits only.
  for (const Case& k :
       {Case{0x91, 0x02, 0x91, 0x92}, Case{0xF1, 0x05, 0xF1, 0xF5}, Case{0x03, 0x01, 0x03, 0x01}}) {
    const Song s = flt_then_frt(k.flt, k.frt);
    auto img = song_image(s);
    ASSERT_TRUE(img) << img.error();
    const SongRun run = run_song(*img, 400);
    ASSERT_TRUE(run.error.empty()) << run.error;
    ASSERT_GT(run.tick_frame.size(), 9u);
    const auto regs = d417(run);
    // Tick 8's frame runs the FRT; the player writes $D417 before its commands, so the frame
    // after shows it, and the frame before still shows the FLT's byte.
    const uint32_t frt_frame = run.tick_frame[8];
    ASSERT_TRUE(regs[frt_frame - 1]) << "no $D417 write before the FRT";
    EXPECT_EQ(*regs[frt_frame - 1], k.before) << "FLT " << int(k.flt);
    ASSERT_TRUE(regs[frt_frame + 1]);
    EXPECT_EQ(*regs[frt_frame + 1], k.after) << "FLT " << int(k.flt) << " then FRT " << int(k.frt);
    EXPECT_EQ(*regs[frt_frame + 20], k.after) << "the value holds";
  }
}

}  // namespace
}  // namespace player::testing
