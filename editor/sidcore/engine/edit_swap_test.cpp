// A song edited while it stands, then played from its start: whichever buffers the edited image
// and the stop's rewind reach the callback in, the song starts as the edited image plays it
// from its start (its own tempo, its instrument's vibrato), not with the code bytes the player
// before it had changed while playing.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "sidcore/engine/callback.h"
#include "sidcore/engine/callback_rig_testing.h"
#include "sidcore/engine/callback_testing.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/engine/live_player.h"

namespace engine {
namespace {

// Voice 1 holds C-3 of instrument 0 through its one clip; the other voices are empty.
Song held_note_song(std::array<uint8_t, 3> vibrato) {
  Song s = testing::melody_song();
  s.arrangement[0].resize(1);
  s.arrangement[1].clear();
  s.arrangement[2].clear();
  std::vector<uint8_t>& p = s.pool[s.arrangement[0][0].seq];
  std::fill(p.begin(), p.end(), 0);
  p[0] = 37, p[2] = 0;
  s.instr_vibrato[0] = vibrato;
  return s;
}

class EditWhileStopped : public testing::CallbackRig {
 protected:
  void SetUp() override { open_rig(); }
  // Plays from the transport's start until `count` frames have sounded since voice 1's gate
  // rose; those frames' voice-1 frequencies, and the player's tick after them.
  std::pair<std::vector<int>, uint32_t> play_note(std::size_t count) {
    frames.clear();
    lib::TRANSPORT_SHARED.transport_state = 1;
    std::optional<std::size_t> gate;
    for (int i = 0; i < 2000 && !(gate && frames.size() > *gate + count); ++i) {
      buffer();
      for (std::size_t k = 0; !gate && k < frames.size(); ++k)
        if ((frames[k].regs[4] & 1) && (k == 0 || !(frames[k - 1].regs[4] & 1))) gate = k;
    }
    std::vector<int> out;
    if (!gate || frames.size() <= *gate + count) return {out, 0};
    for (std::size_t k = *gate + 1; k <= *gate + count; ++k) out.push_back(frames[k].regs[0] | frames[k].regs[1] << 8);
    return {out, st->player->tick()};
  }
  // What the transport's stop asks of the callback.
  void stop() {
    lib::TRANSPORT_SHARED.transport_state = 0;
    CALLBACK_REQUESTS.silence = 1;
    CALLBACK_REQUESTS.rewind = 1;
  }
};

// The frames before the frequency first moves, counted from the note's fourth frame; -1 for none.
int vibrato_onset(const std::vector<int>& f) {
  std::size_t k = 3;
  while (k < f.size() && f[k] == f[3]) ++k;
  return k < f.size() ? static_cast<int>(k) : -1;
}

// While it played, the player's tempo operand was changed (as a TMP does). The song is stopped
// and edited, and played again from its start: at its own tempo (6 frames a tick, so 120 frames
// are 20 ticks) and with the edited vibrato's longer delay. The edited image reaches the
// callback before the stop's rewind, in the same buffer, or after it.
TEST_F(EditWhileStopped, TheSongStartsAgainAtItsOwnTempoWithTheEditedVibrato) {
  const ImageRef first = testing::song_image(held_note_song({6, 80, 10}));
  const ImageRef edited = testing::song_image(held_note_song({6, 80, 30}));
  ASSERT_TRUE(first && edited);
  const auto swld = player_image(first.get())->symbols.get("play.swld");
  ASSERT_TRUE(swld) << "the player keeps its tick length in the reload's operand";
  for (int before : {0, 1, 4}) {
    SCOPED_TRACE(::testing::Message() << "the edited image " << before << " buffers after the stop");
    lib::PUBLISHED.pending_image.put(first);
    CALLBACK_REQUESTS.restart = 1;
    buffer();
    ASSERT_TRUE(st->has_player);
    const auto [heard, ticks] = play_note(120);
    ASSERT_EQ(heard.size(), 120u);
    EXPECT_NEAR(ticks, 20u, 1u) << "tempo 6 from the start";
    st->player->poke(static_cast<uint16_t>(*swld + 1), 2);  // a TMP to 3 frames a tick
    buffers(4);
    stop();
    buffers(before);
    lib::PUBLISHED.pending_image.put(edited);
    lib::TRANSPORT_SHARED.song_edited = 1;
    buffers(4);
    const auto [later, later_ticks] = play_note(120);
    ASSERT_EQ(later.size(), 120u);
    EXPECT_NEAR(later_ticks, 20u, 1u) << "the song's own tempo again";
    const int onset1 = vibrato_onset(heard), onset2 = vibrato_onset(later);
    ASSERT_GT(onset1, 0) << "the vibrato moves the frequency";
    ASSERT_GT(onset2, 0) << "the edited vibrato moves the frequency";
    // 20 frames more of delay, counted on the frames the vibrato steps on (five in six).
    EXPECT_NEAR(onset2 - onset1, 24, 1) << onset1 << " then " << onset2;
    stop();
    buffers(10);
  }
}

}  // namespace
}  // namespace engine
