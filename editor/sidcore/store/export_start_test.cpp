// An export cut at a later locator start point: the state the whole song has reached there
// (tempo, volume, and the filter routing its instruments set, read from the live player sought
// to the start point) is what the cut song starts with, so from there it plays what the whole
// song plays.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "sidcore/engine/callback_testing.h"
#include "sidcore/engine/live_player.h"
#include "sidcore/pack3/psid/layout.h"
#include "sidcore/pack3/psid/psid_writer.h"
#include "sidcore/store/image_backend.h"

namespace {

using SidRun = engine::testing::Run;

constexpr uint32_t kStart = 16, kEnd = 64;

// Voice 1 sounds one long note of an instrument that routes its voice through the filter (at
// tick 0, before the start point); voice 2 plays a note every four ticks on an instrument that
// does not route, after a tempo (or swing) and a volume command at tick 0. Locators on from
// tick 16 to 64.
Song routed_song(uint8_t kind = CMD_TMP, uint8_t p1 = 4, uint8_t p2 = 0) {
  Song s = Song::new_song();
  s.pool.assign(2, std::vector<uint8_t>(kEnd * STEP_BYTES, 0));
  s.cmds.assign(2, std::vector<uint8_t>(kEnd * CMD_BYTES, 0));
  for (auto& v : s.arrangement) v.clear();
  s.instruments[1] = s.instruments[0];
  s.instr_lanes[1] = s.instr_lanes[0];
  s.instruments[0][15] |= 0x80;  // routes its voice through the filter
  s.instruments[1][15] &= 0x7F;
  s.pool[0][0] = 48;
  s.pool[0][2] = 0;
  for (uint32_t k = 0; k < kEnd; k += 4) {
    s.pool[1][k * STEP_BYTES] = static_cast<uint8_t>(40 + (k / 4) % 7);
    s.pool[1][k * STEP_BYTES + 2] = 1;
  }
  s.cmds[1][0] = kind;
  s.cmds[1][1] = p1;
  s.cmds[1][2] = p2;
  s.cmds[1][3] = CMD_VOL;
  s.cmds[1][4] = 9;
  ClipInst a;
  a.seq = 0;
  s.arrangement[0].push_back(a);
  ClipInst b;
  b.seq = 1;
  s.arrangement[1].push_back(b);
  s.params.filter = 0;  // no resonance: the routing byte is the filter control operand
  s.loop_on = true;
  s.loop_a = kStart;
  s.loop_r = kStart;
  s.loop_b = kEnd;
  return s;
}

// The register file after each frame of a run.
std::vector<std::array<uint8_t, 25>> registers(const SidRun& run) {
  std::array<uint8_t, 25> regs{};
  for (const auto& [r, v] : run.init)
    if (r < 25) regs[r] = v;
  std::vector<std::array<uint8_t, 25>> out;
  for (const auto& f : run.frames) {
    for (const auto& [r, v] : f)
      if (r < 25) regs[r] = v;
    out.push_back(regs);
  }
  return out;
}

SidRun export_run(const Song& s, const pack3::export_::SeekMemory& seek, std::size_t frames) {
  auto sid = pack3::export_::build_sid(s, "cut", pack3::default_main_pass(), {}, seek);
  if (!sid) return SidRun{{}, {}, sid.error()};
  return engine::testing::run_psid(sid->sid, frames);
}

// Plays the cut song's export and the whole song's from the start point and compares them.
void expect_cut_plays_the_whole(const Song& cut) {
  Song whole = cut;
  whole.loop_on = false;
  auto image = engine::testing::song_image(whole);
  ASSERT_TRUE(image);
  ASSERT_TRUE(image->packed.axes.INS_ROUTE);
  auto player = engine::LivePlayer::for_image(image);
  ASSERT_TRUE(player) << player.error();
  const std::vector<uint32_t> starts = (*player)->tick_frames(kEnd);
  ASSERT_EQ(starts.size(), kEnd + 1);
  const uint32_t from = starts[kStart], frames = starts[kEnd] - from;

  const SidRun w = export_run(whole, {}, starts[kEnd]);
  ASSERT_TRUE(w.error.empty()) << w.error;
  const SidRun c = export_run(cut, &lib::seek_memory, frames);
  ASSERT_TRUE(c.error.empty()) << c.error;
  const auto wr = registers(w), cr = registers(c);
  // Filter routing and volume ($d417, $d418) on every frame; voice 2's pitch and waveform on
  // every frame after the first tick (the whole song's first note of the range had its hard
  // restart in the frames before the start point, which the cut song has not played).
  const uint32_t first_tick = starts[kStart + 1] - from;
  for (uint32_t f = 0; f < frames; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f) + " of the cut song");
    EXPECT_EQ(cr[f][0x17], wr[from + f][0x17]);
    EXPECT_EQ(cr[f][0x18], wr[from + f][0x18]);
    if (f < first_tick) continue;
    for (uint8_t r : {0x07, 0x08, 0x0B}) EXPECT_EQ(cr[f][r], wr[from + f][r]) << "register " << int(r);
  }
  EXPECT_EQ(wr[from][0x17] & 0x0F, 0x01) << "voice 1 stays routed through the filter";
  // Without the live player the routing cannot be read: the cut song then starts unrouted,
  // while tempo and volume still come from the song's own commands.
  const SidRun bare = export_run(cut, {}, frames);
  ASSERT_TRUE(bare.error.empty()) << bare.error;
  const auto br = registers(bare);
  EXPECT_EQ(br[0][0x17] & 0x0F, 0);
  EXPECT_EQ(br[0][0x18], cr[0][0x18]);
}

// The start point falls inside the swing's three-tick cycle (16 = 5 x 3 + 1), so the cycle's
// phase is carried too.
TEST(ExportStart, TheCutSongPlaysWhatTheWholeSongPlaysFromTheStartPoint) {
  struct Case {
    const char* what;
    uint8_t kind, p1, p2;
  };
  // Swing $3042: a cycle of 3 ticks adding 2, 0 and 1 frames.
  const Case cases[] = {{"a tempo change before the start point", CMD_TMP, 4, 0},
                        {"a swing before the start point", CMD_SWG, 0x42, 0x30}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    expect_cut_plays_the_whole(routed_song(k.kind, k.p1, k.p2));
  }
}

TEST(ExportStart, TheLivePlayerRunsOnlyForALaterStartPointAndARoutingPlayer) {
  struct Case {
    const char* what;
    uint32_t start;
    bool routes;
    int seeks;
    bool frt;
  };
  const Case cases[] = {
      {"a later start point on a player that routes by instrument", kStart, true, 1, true},
      {"the start point at tick 0", 0, true, 0, false},
      {"no instrument routes the filter", kStart, false, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Song s = routed_song();
    s.loop_a = k.start;
    s.loop_r = k.start;
    if (!k.routes) s.instruments[0][15] &= 0x7F;
    int seeks = 0;
    uint32_t sought = 0;
    pack3::export_::SeekMemory seek = [&](const pack3::PlayerImage& img, uint32_t tick) {
      ++seeks;
      sought = tick;
      return lib::seek_memory(img, tick);
    };
    pack3::PackOptions o = pack3::PackOptions::for_song(s);
    auto got = pack3::export_::export_song(s, o, seek);
    ASSERT_TRUE(got) << got.error();
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ(seeks, k.seeks);
    if (k.seeks) {
      EXPECT_EQ(sought, k.start);
    }
    bool frt = false;
    for (const auto& e : o.extra_commands)
      if (e == std::array<uint8_t, 4>{0, CMD_FRT, 0x01, 0}) frt = true;
    EXPECT_EQ(frt, k.frt);
  }
  // Resonance in the song's filter byte makes the control operand differ from the routing byte:
  // nothing is carried then.
  Song s = routed_song();
  s.params.filter = 0xF0;
  pack3::PackOptions o = pack3::PackOptions::for_song(s);
  ASSERT_TRUE(pack3::export_::export_song(s, o, &lib::seek_memory));
  for (const auto& e : o.extra_commands) EXPECT_NE(e[1], CMD_FRT);
}

}  // namespace
