// Whole-player multispeed: a song of multispeed N calls the whole player N times a frame, so a
// tick of `speed` calls lasts speed / N frames. The preview's image, the compact export and the
// live player on either all play it at that speed.
#include "player/check/song_run_testing.h"

#include <gtest/gtest.h>

#include "sidcore/engine/live_player.h"
#include "sidcore/pack3/psid/layout.h"

#include <memory>
#include <string>
#include <vector>

namespace player::testing {
namespace {

// A note every 4 steps on voice 1, at 8 calls a tick and `calls` calls a frame.
Song note_song(uint8_t calls) {
  Song s = Song::new_blank();
  std::vector<uint8_t> steps(16 * STEP_BYTES, 0);
  for (size_t i = 0; i < 16; i += 4) steps[i * STEP_BYTES] = static_cast<uint8_t>(40 + i);
  s.add_clip(0, 0, steps, std::vector<uint8_t>(16 * CMD_BYTES, 0), 0, "notes");
  s.loop_b = 16;
  s.params.speed = 8;
  s.params.multispeed_mode = 0;
  s.params.multispeed = calls;
  return s;
}

// The frames voice 1's gate rises on over `frames` frames, one frame a play_frame (or `calls`
// play calls).
template <class Frame>
std::vector<uint32_t> rises(uint32_t frames, Frame&& frame) {
  std::vector<uint32_t> out;
  bool gate = false;
  for (uint32_t f = 0; f < frames; ++f)
    for (const cpu6502::RegWrite& w : frame())
      if (w.reg == 4) {
        if ((w.value & 1) && !gate) out.push_back(f);
        gate = w.value & 1;
      }
  return out;
}

TEST(PlayerWholeSpeed, ASongOfNCallsAFramePlaysNTimesAsFast) {
  uint32_t sought_at_one = 0;  // the frames from a seek to tick 2 to the next note, at 1x
  for (uint8_t calls : {1, 2, 4}) {
    SCOPED_TRACE("multispeed " + std::to_string(calls));
    const Song s = note_song(calls);
    // 4 steps of 8 calls, `calls` calls a frame
    const uint32_t gap = 32 / calls;
    const auto spaced = [&](const std::vector<uint32_t>& r) {
      ASSERT_GE(r.size(), 4u);
      for (size_t i = 1; i < r.size(); ++i) EXPECT_EQ(r[i] - r[i - 1], gap) << "rise " << i;
    };
    auto preview = song_image(s);
    ASSERT_TRUE(preview) << preview.error();
    EXPECT_EQ(pack3::calls_per_frame(preview->packed), calls);
    pack3::export_::LayoutOptions compact;
    compact.compact = true;
    auto layout = pack3::export_::compact_layout(s, compact);
    ASSERT_TRUE(layout) << layout.error();
    EXPECT_EQ(layout->calls_per_frame, calls);
    for (const pack3::PlayerImage* image : {&*preview, &layout->image}) {
      const SongRun run = run_song(*image, 200);  // (calls_per_frame play calls a frame)
      ASSERT_TRUE(run.error.empty()) << run.error;
      size_t f = 0;
      spaced(rises(200, [&] { return run.frames[f++]; }));
    }
    auto live_preview = engine::LivePlayer::for_image(std::make_shared<const pack3::PlayerImage>(*preview));
    ASSERT_TRUE(live_preview) << live_preview.error();
    auto live_export = engine::LivePlayer::for_export_image(s);
    ASSERT_TRUE(live_export) << live_export.error();
    for (engine::LivePlayer* p : {live_preview->get(), live_export->get()}) {
      EXPECT_EQ(p->calls_per_frame(), calls);
      const auto frame = [&] {
        p->clear_writes();
        p->play_frame();
        return std::vector<cpu6502::RegWrite>(p->writes().begin(), p->writes().end());
      };
      p->restart();
      spaced(rises(200, frame));
      // sought to tick 2, the next note (tick 4) starts as many calls on as at one call a
      // frame, in frames rounded up (the seek starts its tick on a frame's first call)
      p->restart();
      p->seek(2);
      const std::vector<uint32_t> r = rises(200, frame);
      ASSERT_FALSE(r.empty());
      const size_t from = r[0] == 0 ? 1 : 0;  // (a chased note at the seek may sound at once)
      ASSERT_GT(r.size(), from + 3);
      if (calls == 1) sought_at_one = r[from];
      EXPECT_EQ(r[from], (sought_at_one + calls - 1) / calls) << "sought";
      spaced(std::vector<uint32_t>(r.begin() + static_cast<long>(from), r.end()));
    }
  }
}

}  // namespace
}  // namespace player::testing
