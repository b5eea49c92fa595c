// The filter commands on the real packer and player, run on the CPU: what FLT and a later FRT
// or a note of an instrument with filter routing leave in $D417.
#include "player/check/song_run_testing.h"

#include "sidcore/pack3/psid/layout.h"
#include "sidcore/song/song_testing.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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

// Voice 1 strikes a note of instrument `first` with an FLT (p1 `flt`, the low pass) on step 0;
// on step 8 voice `voice` (0 or 1) strikes a note of instrument `second`. Instrument 1 routes
// its voice through the filter, instrument 0 does not. The song's filter setting is `filter`.
Song flt_then_note(uint8_t first, uint8_t flt, std::size_t voice, uint8_t second, uint8_t filter) {
  Song s = Song::new_blank();
  s.add_instrument();
  s.instruments[1][15] |= 0x80;
  s.params.filter = filter;
  std::array<std::vector<uint8_t>, 2> steps;
  for (auto& v : steps) v.assign(16 * STEP_BYTES, 0);
  steps[0][0] = 40, steps[0][2] = first;
  steps[voice][8 * STEP_BYTES] = 44, steps[voice][8 * STEP_BYTES + 2] = second;
  std::vector<uint8_t> cells(16 * CMD_BYTES, 0);
  cells[0] = CMD_FLT, cells[1] = flt, cells[2] = 1;
  if (!s.add_clip(0, 0, steps[0], cells, 0, "flt")) throw std::runtime_error("no clip on voice 1");
  if (voice == 1 && !s.add_clip(1, 0, steps[1], std::vector<uint8_t>(16 * CMD_BYTES, 0), 0, "note"))
    throw std::runtime_error("no clip on voice 2");
  s.loop_b = 16;
  return s;
}

std::string byte_text(uint8_t v) {
  static const char* digits = "0123456789ABCDEF";
  return {'$', digits[v >> 4], digits[v & 15]};
}

// The song's image both ways: the preview's and the compact export's.
std::vector<pack3::PlayerImage> filter_song_images(const Song& song) {
  auto preview = song_image(song);
  pack3::export_::LayoutOptions compact;
  compact.compact = true;
  auto layout = pack3::export_::compact_layout(song, compact);
  if (!preview) throw std::runtime_error(preview.error());
  if (!layout) throw std::runtime_error(layout.error());
  std::vector<pack3::PlayerImage> out;
  out.push_back(std::move(*preview));
  out.push_back(std::move(layout->image));
  return out;
}

TEST(PlayerFilterCommands, ARoutingNoteKeepsTheResonanceAnFltSet) {
  struct Case {
    uint8_t first, flt;
    std::size_t voice;
    uint8_t second, filter, after;
  };
  // FLT's p1 is $D417 as it stands; a note of an instrument then sets or clears its own voice's
  // routing bit only, with the FLT's resonance kept over the song's own.
  for (const Case& k : {Case{0, 0x91, 1, 1, 0x00, 0x93}, Case{0, 0xF1, 0, 1, 0x00, 0xF1},
                        Case{1, 0x92, 1, 0, 0x00, 0x90}, Case{0, 0x03, 1, 1, 0xA0, 0x03}}) {
    SCOPED_TRACE("FLT " + byte_text(k.flt) + ", a note on voice " + std::to_string(k.voice + 1) +
                 " of instrument " + std::to_string(k.second) + ", song filter " + byte_text(k.filter));
    const Song s = flt_then_note(k.first, k.flt, k.voice, k.second, k.filter);
    const std::vector<pack3::PlayerImage> images = filter_song_images(s);
    for (const pack3::PlayerImage& img : images) {
      SCOPED_TRACE(&img == &images.front() ? "preview" : "compact export");
      ASSERT_TRUE(img.packed.axes.INS_ROUTE);
      const SongRun run = run_song(img, 200);
      ASSERT_TRUE(run.error.empty()) << run.error;
      ASSERT_GT(run.tick_frame.size(), 9u);
      const auto regs = d417(run);
      // (the filter's registers are written before the voices', so a tick's $D417 reaches the
      // chip on the frame after its first)
      const uint32_t note_frame = run.tick_frame[8];
      ASSERT_TRUE(regs[note_frame]) << "no $D417 write before the note";
      EXPECT_EQ(int(*regs[note_frame]), int(k.flt)) << "before the note";
      ASSERT_TRUE(regs[note_frame + 1]);
      EXPECT_EQ(int(*regs[note_frame + 1]), int(k.after)) << "after the note";
      EXPECT_EQ(int(*regs[note_frame + 20]), int(k.after)) << "the value holds";
    }
  }
}

}  // namespace
}  // namespace player::testing
