// For the analysis test programs: the default song that small test songs are written into, and the
// writers of one pattern step, one step's note or one command.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "sidcore/files/default_song.h"
#include "sidcore/render/export_plan.h"
#include "sidcore/render/render.h"
#include "sidcore/song/song.h"

namespace analysis_testing {

// The default song as the editor opens it.
inline Song default_song() {
  auto save = files::default_save_file();
  EXPECT_TRUE(save) << (save ? "" : save.error());
  return Song::from_save(save ? std::move(*save) : SaveFile{});
}

// The default song, its instrument's pitch lane one relative row of 0 so that its notes set their
// frequency.
inline Song base_song() {
  Song s = default_song();
  Lane& pitch = s.lanes[s.instr_lanes[0][uint8_t(LaneSlot::pitch)]];
  pitch.data = {0x80};
  pitch.len = 1;
  return s;
}

// Writes step `step` of pattern `pattern`, lengthening the pattern to reach it.
inline void put_step(Song& s, std::size_t pattern, std::size_t step, PatternStep st) {
  auto& p = s.pool[pattern];
  if (p.size() < (step + 1) * STEP_BYTES) p.resize((step + 1) * STEP_BYTES, 0);
  uint8_t* at = p.data() + step * STEP_BYTES;
  at[0] = st.note, at[1] = st.flags, at[2] = st.instr, at[3] = st.vel;
}

// Writes only the note of a step: its flags, instrument and velocity stay as they were.
inline void put_note(Song& s, std::size_t pattern, std::size_t step, uint8_t note) {
  auto& p = s.pool[pattern];
  if (p.size() < (step + 1) * STEP_BYTES) p.resize((step + 1) * STEP_BYTES, 0);
  p[step * STEP_BYTES] = note;
}

// Writes the command of step `step` of pattern `pattern`, lengthening its command list to reach it.
inline void put_cmd(Song& s, std::size_t pattern, std::size_t step, PatternCommand c) {
  auto& p = s.cmds[pattern];
  if (p.size() < (step + 1) * CMD_BYTES) p.resize((step + 1) * CMD_BYTES, 0);
  uint8_t* at = p.data() + step * CMD_BYTES;
  at[0] = c.kind, at[1] = c.p1, at[2] = c.p2;
}

// The seconds the audio export plays ticks `start` to `end` of the song, without a tail.
inline double audio_seconds(const Song& s, uint32_t start, uint32_t end) {
  auto player = render::player_for_song(s);
  EXPECT_TRUE(player) << (player ? "" : player.error());
  if (!player) return -1;
  render::RenderPlan plan;
  plan.outputs = {{}};
  plan.start_tick = start;
  plan.end_tick = end;
  uint64_t samples = 0;
  auto r = render::run_render(
      **player, plan,
      [&](std::size_t k, std::span<const int16_t> b) {
        if (k == 0) samples += b.size();
        return morvane::Result<void>{};
      },
      nullptr);
  EXPECT_TRUE(r) << (r ? "" : r.error());
  return double(samples) / plan.rate;
}

}  // namespace analysis_testing
