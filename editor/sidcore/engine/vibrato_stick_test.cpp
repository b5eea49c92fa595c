// The vibrato stick through the audio callback on the real player, CPU and chip: an image packed
// with the stick's two command rows (a VIB and an FX. 0) gives every struck note the VIB while
// the stick is up, and a change of the stick reaches the play-along and take voices at once; an
// image without the rows lets the stick wait for one on its way, or drops it.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "sidcore/engine/callback.h"
#include "sidcore/engine/callback_rig_testing.h"
#include "sidcore/engine/callback_testing.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/engine_readouts.h"

namespace engine {
namespace {

using testing::melody_song;

// The stick's VIB: legs of 4 frames (the player's rate 2), 32 frequency units a frame.
constexpr uint8_t kLeg = 4;
constexpr int kDepth = 0x20;

ImageRef image_with_stick_rows(bool rows, bool chords = false) {
  const Song song = melody_song();
  auto options = pack3::PackOptions::for_song(song, "");
  if (rows) options.live_rows = std::make_pair(kLeg, uint8_t{kDepth});
  options.live_arp = chords;
  auto built = pack3::PlayerImage::build_quiet(song, options, 0x0800);
  if (!built) {
    ADD_FAILURE() << built.error();
    return nullptr;
  }
  return std::make_shared<const pack3::PlayerImage>(std::move(*built));
}

// A playback state that has taken `image`, with the replay ring recording every frame.
class Stick : public testing::CallbackRig {
 protected:
  void start(const ImageRef& image) {
    ASSERT_TRUE(image);
    open_rig();
    if (HasFatalFailure()) return;
    lib::PUBLISHED.pending_image.put(image);
    CALLBACK_REQUESTS.restart = 1;
    buffer();
    ASSERT_TRUE(st->has_player);
    instrument = player_image(image.get())->packed.images.records.at(0).instrument;
    vars_image = player_image(image.get());
    frames.clear();
  }
  // The voice's frequency after each recorded frame from `first` on.
  std::vector<int> freqs(uint8_t voice, std::size_t first) const {
    std::vector<int> out;
    for (std::size_t i = first; i < frames.size(); ++i)
      out.push_back(frames[i].regs[7 * voice] | frames[i].regs[7 * voice + 1] << 8);
    return out;
  }
  uint8_t var(const char* name, uint8_t voice) const {
    auto a = vars_image->symbols.get(name);
    EXPECT_TRUE(a) << name;
    return a ? st->player->peek(static_cast<uint16_t>(*a + 7 * voice)) : 0;
  }

  uint8_t instrument = 0;
  const pack3::PlayerImage* vars_image = nullptr;
};

// The frame-to-frame moves of a frequency run, from the first move on (the frames before it
// are the note's start and its pitch, where no effect steps).
std::vector<int> moves_from_first(const std::vector<int>& f, std::size_t count) {
  std::vector<int> out;
  std::size_t i = 1;
  while (i < f.size() && f[i] == f[i - 1]) ++i;
  for (; i < f.size() && out.size() < count; ++i) out.push_back(f[i] - f[i - 1]);
  return out;
}

// A running vibrato of the player's rate 2 from phase 0: up 2 frames, then legs of 4 down and
// up, each move the depth.
const std::vector<int> kWobble = {kDepth, kDepth, -kDepth, -kDepth, -kDepth, -kDepth,
                                  kDepth, kDepth, kDepth, kDepth, -kDepth, -kDepth};

TEST_F(Stick, WithTheStickUpEveryStruckNoteTakesTheStickVib) {
  start(image_with_stick_rows(true));
  const auto& rows = vars_image->packed.live_rows;
  ASSERT_TRUE(rows) << "the image carries the stick's rows";
  EXPECT_EQ(vars_image->packed.command_rows.size(), std::size_t{rows->second});
  CALLBACK_REQUESTS.keys_voices = 1;
  for (const bool up : {false, true}) {
    SCOPED_TRACE(up ? "stick up" : "stick down");
    lib::set_stick_on(up);
    buffer();
    const uint32_t serial = lib::publish_live_note(0, 48, instrument, false);
    const std::size_t first = frames.size();
    play_frames(24);
    EXPECT_TRUE(lib::heard_event(0, serial).found);
    const std::vector<int> f = freqs(0, first);
    if (up) {
      // The first move comes within a few frames of the note's start (its pitch frame skips
      // the effect), and then the wobble runs as the VIB's rate and depth say.
      std::size_t still = 1;
      while (still < f.size() && f[still] == f[still - 1]) ++still;
      EXPECT_LE(still, 4u);
      EXPECT_EQ(moves_from_first(f, kWobble.size()), kWobble);
    } else {
      for (std::size_t i = 3; i < f.size(); ++i) EXPECT_EQ(f[i], f[2]) << "frame " << i << ": a plain note holds its pitch";
    }
    lib::silence_voice(0);
    play_frames(4);
  }
  CALLBACK_REQUESTS.keys_voices = 0;
}

TEST_F(Stick, RaisingAndLoweringTheStickAppliesItToThePlayAlongAndTakeVoicesAtOnce) {
  start(image_with_stick_rows(true));
  CALLBACK_REQUESTS.keys_voices = 1;
  lib::CONTROL.take_voices = 4;
  lib::publish_live_note(0, 48, instrument, false);
  play_frames(8);
  const std::size_t plain = frames.size();
  play_frames(4);
  for (int x : freqs(0, plain)) EXPECT_EQ(x, freqs(0, plain)[0]) << "no vibrato before the stick";
  const uint8_t param1 = var("v_param", 1), depth1 = var("v_vdepth", 1), fx1 = var("v_fx", 1);

  // Up: the VIB on voices 1 and 3 (rate 2, depth 32) in this buffer; voice 2 is neither.
  const uint32_t up = lib::live_event_serial(3);
  ASSERT_TRUE(lib::set_stick_on(true));
  const std::size_t raised = frames.size();
  buffer();
  for (uint8_t v : {0, 2}) {
    EXPECT_EQ(var("v_param", v), kLeg - 2) << "voice " << int(v);
    EXPECT_EQ(var("v_vdepth", v), kDepth) << "voice " << int(v);
  }
  EXPECT_EQ(var("v_param", 1), param1);
  EXPECT_EQ(var("v_vdepth", 1), depth1);
  EXPECT_EQ(var("v_fx", 1), fx1);
  lib::HeardEvent e = lib::heard_event(3, up);
  EXPECT_TRUE(e.found);
  EXPECT_EQ(e.flags, 1 | 0x80) << "stick up, the song held";
  play_frames(16);
  EXPECT_EQ(moves_from_first(freqs(0, raised), kWobble.size()), kWobble);

  // Down: the instruments' own effect again (the melody's instrument has none), so the pitch
  // stops moving from the next frame on.
  const uint32_t down = lib::live_event_serial(3);
  ASSERT_TRUE(lib::set_stick_on(false));
  buffer();
  const std::size_t lowered = frames.size();
  EXPECT_EQ(var("v_fx", 0), vars_image->packed.instrument_columns.ins_fx.at(0));
  EXPECT_EQ(var("v_fx", 2), vars_image->packed.instrument_columns.ins_fx.at(0));
  e = lib::heard_event(3, down);
  EXPECT_TRUE(e.found);
  EXPECT_EQ(e.flags, 2 | 0x80);
  play_frames(8);
  const std::vector<int> after = freqs(0, lowered + 1);
  for (int x : after) EXPECT_EQ(x, after.at(0));

  // While the song plays the stick's entry carries no held flag.
  lib::TRANSPORT_SHARED.transport_state = 1;
  buffer();
  const uint32_t playing = lib::live_event_serial(3);
  lib::set_stick_on(true);
  buffer();
  e = lib::heard_event(3, playing);
  EXPECT_TRUE(e.found);
  EXPECT_EQ(e.flags, 1);
  EXPECT_LE(e.cycle, kFrameCycles);
  lib::TRANSPORT_SHARED.transport_state = 0;
  CALLBACK_REQUESTS.keys_voices = 0;
  lib::CONTROL.take_voices = 0;
}

TEST_F(Stick, AnImageWithoutTheRowsLetsTheStickWaitForOneOnItsWayOrDropsIt) {
  const ImageRef with = image_with_stick_rows(true);
  start(image_with_stick_rows(false));
  ASSERT_FALSE(vars_image->packed.live_rows);
  CALLBACK_REQUESTS.keys_voices = 1;
  // No image on its way: dropped, nothing logged, and a struck note plays plain.
  const uint32_t dropped = lib::live_event_serial(3);
  lib::set_stick_on(true);
  buffer();
  EXPECT_EQ(lib::CONTROL.stick_request.load(), 0);
  EXPECT_FALSE(lib::heard_event(3, dropped).found);
  lib::publish_live_note(0, 48, instrument, false);
  const std::size_t first = frames.size();
  play_frames(16);
  const std::vector<int> f = freqs(0, first);
  for (std::size_t i = 3; i < f.size(); ++i) EXPECT_EQ(f[i], f[2]);
  lib::silence_voice(0);
  play_frames(2);

  // An edited image on its way (the store still holds its slot): the stick waits for it and
  // is applied by the buffer that takes it.
  lib::set_stick_on(false);
  buffer();
  const uint32_t waiting = lib::live_event_serial(3);
  std::atomic<bool> holding{false}, release{false};
  std::thread store([&] {
    lib::PUBLISHED.pending_image.with([&](std::optional<ImageRef>& slot) {
      holding = true;
      while (!release) std::this_thread::yield();
      slot = with;
    });
  });
  while (!holding) std::this_thread::yield();
  lib::TRANSPORT_SHARED.song_edited = 1;
  lib::set_stick_on(true);
  buffer();
  buffer();
  EXPECT_EQ(lib::CONTROL.stick_request.load(), 1) << "put back while the image is on its way";
  EXPECT_FALSE(lib::heard_event(3, waiting).found);
  release = true;
  store.join();
  buffer();
  vars_image = player_image(with.get());
  EXPECT_EQ(lib::CONTROL.stick_request.load(), 0);
  ASSERT_TRUE(player_image(st->player->image())->packed.live_rows);
  EXPECT_TRUE(lib::heard_event(3, waiting).found);
  EXPECT_EQ(var("v_vdepth", 0), kDepth);
  CALLBACK_REQUESTS.keys_voices = 0;
}

// A note struck with a live chord starts with the chord's own command; with the stick up the
// stick's VIB follows it on the voice, and the chord still plays.
TEST_F(Stick, AChordNoteWithTheStickUpTakesTheChordAndThenTheVib) {
  start(image_with_stick_rows(true, true));
  const auto& slots = vars_image->packed.arp_rows;
  ASSERT_TRUE(slots) << "the image has live chord slots";
  const uint8_t first_row = (*slots)[1];  // voice 1's chord program
  CALLBACK_REQUESTS.keys_voices = 1;
  const std::array<uint8_t, 3> chord = {0, 4, 7};
  for (const bool up : {false, true}) {
    SCOPED_TRACE(up ? "stick up" : "stick down");
    lib::set_stick_on(up);
    post_arp_chord(0, chord, 1, true, false);
    buffer();
    lib::publish_live_note(0, 48, instrument, false);
    buffer();
    const uint8_t ptr = var("v_arpptr", 0);
    EXPECT_GE(ptr, first_row) << "the chord's program runs";
    EXPECT_LT(ptr, first_row + chord.size());
    EXPECT_EQ(var("v_vdepth", 0), up ? kDepth : vars_image->packed.instrument_columns.ins_vdepth->at(0));
    EXPECT_EQ(var("v_param", 0), up ? kLeg - 2 : vars_image->packed.instrument_columns.ins_vparam.at(0));
    lib::silence_voice(0);
    play_frames(2);
  }
  CALLBACK_REQUESTS.keys_voices = 0;
}

// A live note struck while the song plays sends the chip only what the note wrote: the frame
// record after it leads with the note's own writes, none of another voice's.
TEST_F(Stick, ALiveNoteSendsOnlyItsOwnWritesAhead) {
  start(image_with_stick_rows(true));
  lib::TRANSPORT_SHARED.transport_state = 1;
  CALLBACK_REQUESTS.keys_voices = 1;
  play_frames(10);
  for (const bool stick : {false, true}) {
    SCOPED_TRACE(stick ? "stick up" : "stick down");
    lib::set_stick_on(stick);
    buffer();
    lib::publish_live_note(0, 50, instrument, false);
    const std::size_t first = frames.size();
    play_frames(3);
    bool led = false;
    for (std::size_t i = first; i < frames.size(); ++i) {
      const FrameRecord& r = frames[i];
      if (r.pre_count == 0) continue;
      led = true;
      for (std::size_t k = 0; k < r.pre_count; ++k)
        EXPECT_LT(r.reg(k), 7) << "frame " << i << ": a write ahead of the frame to $D4"
                               << std::hex << int(r.reg(k));
    }
    EXPECT_TRUE(led) << "the note's writes lead a frame";
    play_frames(6);
  }
  lib::TRANSPORT_SHARED.transport_state = 0;
  CALLBACK_REQUESTS.keys_voices = 0;
}

}  // namespace
}  // namespace engine
