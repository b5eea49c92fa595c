// The glide timing flag a republish leaves for the clip editor, checked against the published
// player's own frequency writes: with the flag set a glide moves on its note's first frame, with
// it clear on the frame after.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "sidcore/engine/engine_readouts.h"
#include "sidcore/engine/live_player.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"
#include "sidcore/store/republish.h"

namespace {

constexpr uint32_t kGlideStep = 8;

// Voice 1 holds C-4 for eight steps, then glides up an octave at 24 units a frame.
Song glide_song(uint8_t origin, uint8_t fx_tick0) {
  Song s = Song::new_blank();
  s.pool.clear();
  s.cmds.clear();
  for (auto& v : s.arrangement) v.clear();
  std::vector<uint8_t> steps(16 * STEP_BYTES, 0), cmds(16 * CMD_BYTES, 0);
  steps[0] = 48;
  steps[kGlideStep * STEP_BYTES] = 60;
  steps[kGlideStep * STEP_BYTES + 1] = PatternStep::GLIDE;
  steps[kGlideStep * STEP_BYTES + 3] = 24;
  s.pool.push_back(steps);
  s.cmds.push_back(cmds);
  s.arrangement[0].push_back(ClipInst{});
  s.params.origin = origin;
  s.params.fx_tick0 = fx_tick0;
  return s;
}

struct FirstMove {
  int frame = 0;  // counted from the glide step's first frame
  int by = 0;     // the frequency's change on that frame
  bool operator==(const FirstMove&) const = default;
};

// Plays the image on the live player: the first frame on which voice 1's frequency moves away
// from the held note once the glide's step has begun, or none.
std::optional<FirstMove> first_move(const engine::ImageRef& image) {
  auto made = engine::LivePlayer::for_image(image);
  if (!made) {
    ADD_FAILURE() << made.error();
    return std::nullopt;
  }
  engine::LivePlayer& p = **made;
  p.restart();
  std::optional<int> glide_frame;
  uint16_t held = 0;
  for (int frame = 0; frame < 200; ++frame) {
    p.play_frame();
    if (!p.fault().empty()) {
      ADD_FAILURE() << p.fault();
      return std::nullopt;
    }
    const uint16_t f = static_cast<uint16_t>(p.regs()[0] | p.regs()[1] << 8);
    for (const auto& [call, step] : p.step_marks())
      if (step == kGlideStep) glide_frame = frame;
    if (!glide_frame) {
      held = f;
    } else if (f != held) {
      return FirstMove{frame - *glide_frame, int{f} - int{held}};
    }
  }
  return std::nullopt;
}

class GlideFlag : public ::testing::Test {
 protected:
  void SetUp() override {
    lib::reset_store();
    lib::reset_engine_side();
    lib::install_image_backend();
    lib::mark_ui_thread();
  }
  void TearDown() override {
    lib::set_image_backend(nullptr);
    lib::reset_engine_side();
    lib::reset_store();
    lib::PUBLISHED.pending_image.put(std::nullopt);
    lib::drain_retired_images();
  }
};

TEST_F(GlideFlag, TheFlagTellsTheFrameOnWhichThePlayersGlideFirstMoves) {
  struct Case {
    const char* what;
    uint8_t origin, fx_tick0;
    bool flag;
  } cases[] = {
      {"GoatTracker rules: effects skip the tick frame", 2, 0, false},
      {"Quillbox rules: the vibrato offset runs effects on every frame", 1, 0, true},
      {"SID Factory II rules: effects on tick frames", 3, 0, true},
      {"GoatTracker rules with the effect on tick 0", 2, 2, true},
      {"SID Factory II rules without it", 3, 1, false},
      // Twice the same, after the other: the flag follows each image.
      {"GoatTracker rules again", 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lib::TIMELINE_READOUTS.image_glide_flag = c.flag ? 0 : 1;
    lib::republish_song(glide_song(c.origin, c.fx_tick0));
    ASSERT_EQ(lib::pack_error(), std::nullopt);
    EXPECT_EQ(lib::image_glide_flag(), c.flag);
    const auto image = lib::PUBLISHED.packed_image.get();
    ASSERT_TRUE(image && *image);
    // The glide's first move is one step of its rate, on the step's first frame or the next.
    EXPECT_EQ(first_move(*image), (FirstMove{c.flag ? 0 : 1, 24}));
  }
}

// A refused pack leaves the flag of the image still published.
TEST_F(GlideFlag, ARefusedPackKeepsTheFlagOfTheLastImage) {
  lib::republish_song(glide_song(3, 0));
  ASSERT_TRUE(lib::image_glide_flag());
  lib::install_image_backend([](const Song&, const pack3::PackOptions&, pack3::CapacitySlot*)
                                 -> morvane::Result<pack3::Packed> {
    return morvane::fail("3 command rows > 2");
  });
  lib::republish_song(glide_song(2, 0));
  ASSERT_EQ(lib::pack_error(), "3 command rows > 2");
  EXPECT_TRUE(lib::image_glide_flag());
}

}  // namespace
