// The frame records the callback hands to the scope and replay threads, and the silent count-in
// it plays before the song starts.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "csrc/sidchip/sidchip.h"

#include "sidcore/engine/callback_testing.h"
#include "sidcore/engine/control.h"
#include "sidcore/pack3/pass/options.h"
#include "sidcore/pack3/psid/psid_writer.h"

namespace engine {
namespace {

using cpu6502::RegWrite;

TEST(FrameRecord, PreWritesFirstCyclesFromTheFrameStartAndAtMost64Entries) {
  std::vector<RegWrite> pre = {{10, 24, 0x0F}, {12, 4, 0x08}};
  std::vector<RegWrite> writes;
  for (uint32_t i = 0; i < 70; ++i)
    writes.push_back({1000 + i * 1000, static_cast<uint8_t>(i % 25), static_cast<uint8_t>(i)});
  std::array<uint8_t, 25> regs{};
  regs[24] = 0x1F;
  const std::vector<int16_t> samples = {0, 100, 50, 150};
  uint16_t last = 0;
  FrameRecord r;
  make_frame_record(pre, writes, 1000, regs, 5, samples, last, r);
  EXPECT_EQ(r.pre_count, 2);
  EXPECT_EQ(r.count, 64);
  EXPECT_EQ(r.left_out, 8);  // 2 + 70 writes, 64 kept
  EXPECT_EQ(r.reg(0), 24);
  EXPECT_EQ(r.value(0), 0x0F);
  EXPECT_EQ(r.cycle[0], 0);  // a pre-write before the frame's start counts as cycle 0
  EXPECT_EQ(r.reg(2), 0);
  EXPECT_EQ(r.cycle[2], 0);
  EXPECT_EQ(r.cycle[3], 1000);
  EXPECT_EQ(r.cycle[63], 61'000);
  EXPECT_EQ(r.regs[24], 0x1F);
  EXPECT_EQ(r.restart_mask, 5);
  // Steps 0, 100, 50, 100: the largest 100, three reach its half; the last sample carries on.
  EXPECT_EQ(r.largest_step, 100);
  EXPECT_EQ(r.half_steps, 3);
  EXPECT_EQ(last, 150);
  // A write far past the frame's start saturates at 65,535.
  std::vector<RegWrite> late = {{1000 + 70'000, 1, 2}};
  make_frame_record({}, late, 1000, regs, 0, {}, last, r);
  EXPECT_EQ(r.cycle[0], 65'535);
  EXPECT_EQ(r.largest_step, 0);
  EXPECT_EQ(r.half_steps, 0);
}

std::shared_ptr<const lib::BuiltImage> melody_image() { return testing::song_image(testing::melody_song()); }

// An image loaded into a fresh playback state (48 kHz stereo float), played through buffers of
// `frames` frames; `st` is empty when the image or the state could not be made. The requests the
// callback reads are cleared at the end, a failed test's too.
struct CallbackRun {
  std::shared_ptr<const lib::BuiltImage> image;
  std::vector<float> buf;
  std::unique_ptr<PlaybackState> st;

  CallbackRun(std::shared_ptr<const lib::BuiltImage> loaded, std::size_t frames)
      : image(std::move(loaded)), buf(frames * 2) {
    testing::reset_requests();
    if (!image) return;
    auto made = make_playback_state(48'000, 2, 1);
    EXPECT_TRUE(made) << made.error();
    if (!made) return;
    st = std::move(*made);
    lib::PUBLISHED.pending_image.put(image);
    CALLBACK_REQUESTS.restart = 1;
    play();
    EXPECT_TRUE(st->has_player) << status_line(*st);
  }
  // The melody song's image.
  explicit CallbackRun(std::size_t frames) : CallbackRun(melody_image(), frames) {}
  CallbackRun(const CallbackRun&) = delete;
  CallbackRun& operator=(const CallbackRun&) = delete;
  ~CallbackRun() { testing::reset_requests(); }

  void play() { stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), false, 0); }
  // Plays `n` buffers; gives the loudest output peak among them.
  float play(int n) {
    float loudest = 0;
    for (int i = 0; i < n; ++i) {
      play();
      loudest = std::max(loudest, CALLBACK_READOUTS.output_peak.load());
    }
    return loudest;
  }
};

TEST(FrameRecord, OnlyReadersThatAreOnGetFramesAndAFullRingNeverStallsTheCallback) {
  CallbackRun run(1024);
  ASSERT_TRUE(run.st);
  lib::TRANSPORT_SHARED.transport_state = 1;
  run.play(20);
  EXPECT_EQ(FRAME_FEED.scope_frames.size(), 0u);
  EXPECT_EQ(FRAME_FEED.replay_frames.size(), 0u);
  FRAME_FEED.scope_frames_on = 1;
  FRAME_FEED.signal_path_open = 1;
  FRAME_FEED.replay_paused = 1;
  const uint64_t drops = FRAME_FEED.scope_frames.drops();
  // 200 buffers of 1,024 frames are about 214 video frames: more than the scope ring holds.
  run.play(200);
  EXPECT_EQ(FRAME_FEED.scope_frames.size(), FRAME_FEED.scope_frames.kCapacity);
  EXPECT_GT(FRAME_FEED.scope_frames.drops(), drops + 150);
  EXPECT_EQ(FRAME_FEED.replay_frames.size(), 0u);  // paused
  FrameRecord r;
  ASSERT_TRUE(FRAME_FEED.scope_frames.pop(r));
  EXPECT_GT(r.count, 0);
  EXPECT_EQ(r.pre_count, 0);
  // The record's register file is the frame's last write to each register it wrote.
  std::array<int, 25> last{};
  last.fill(-1);
  for (std::size_t i = 0; i < r.count; ++i) last[r.reg(i)] = r.value(i);
  for (std::size_t k = 0; k < 25; ++k)
    if (last[k] >= 0) {
      EXPECT_EQ(r.regs[k], last[k]) << "register " << k;
    }
}

TEST(CountIn, ClicksItsPlanWhileTheSongHoldsThenTheSongStarts) {
  CallbackRun run(256);
  ASSERT_TRUE(run.st);
  CountInPlan plan;
  plan.frames = 12;
  plan.clicks[0] = {0, 0, 1};
  plan.clicks[1] = {4, 0, 0};
  plan.clicks[2] = {8, 0, 0};
  plan.count = 3;
  // The control side holds the plan's lock: the song waits rather than start without it.
  std::atomic<bool> held{false}, release{false};
  std::thread t([&] {
    COUNT_IN_STATE.plan.with([&](std::optional<CountInPlan>& v) {
      v = plan;
      held = true;
      while (!release) std::this_thread::yield();
    });
  });
  while (!held) std::this_thread::yield();
  COUNT_IN_STATE.left = 3;
  COUNT_IN_STATE.running = 1;
  lib::TRANSPORT_SHARED.transport_state = 1;
  run.play(8);
  EXPECT_EQ(run.st->player->steps_started(), 0u);
  EXPECT_EQ(COUNT_IN_STATE.left.load(), 3u);
  release = true;
  t.join();
  // 12 frames at 957.6 samples a frame: about 45 buffers of 256.
  std::vector<uint32_t> left;
  float loudest = 0;
  int buffers = 0;
  while (COUNT_IN_STATE.running.load() != 0 && buffers < 200) {
    loudest = std::max(loudest, run.play(1));
    EXPECT_EQ(run.st->player->steps_started(), 0u) << "the song advanced during the count-in";
    left.push_back(COUNT_IN_STATE.left.load());
    ++buffers;
  }
  EXPECT_EQ(COUNT_IN_STATE.running.load(), 0);
  EXPECT_NEAR(buffers, 12 * 957.6 / 256, 4);
  EXPECT_TRUE(COUNT_IN_STATE.plan.try_with([](std::optional<CountInPlan>& v) { EXPECT_FALSE(v); }));
  // The clicks still to come count down 2, 1, 0 with the frames, never back up.
  ASSERT_FALSE(left.empty());
  EXPECT_LE(left.front(), 3u);
  EXPECT_EQ(left.back(), 0u);
  EXPECT_NE(std::find(left.begin(), left.end(), 2u), left.end());
  for (std::size_t i = 1; i < left.size(); ++i) EXPECT_LE(left[i], left[i - 1]);
  EXPECT_NE(std::find(left.begin(), left.end(), 1u), left.end());
  EXPECT_GT(loudest, 0.1f);  // the clicks sound (0.6 at level 100, 0.3 at the default 50)
  // The next buffers play the song.
  run.play(40);
  EXPECT_GT(run.st->player->steps_started(), 0u);
}


// A song of two calls a frame: the second call's writes are moved to the middle of the frame
// (19,656 / 2 cycles in), and the whole PSID still matches frame for frame.
TEST(Multispeed, TheSecondCallSoundsHalfAFrameIn) {
  Song song = testing::melody_song();
  song.params.multispeed_mode = 1;  // the instruments' lanes step at the voices' rates
  song.params.voice_rates = {2, 2, 2};
  auto image = testing::song_image(song);
  ASSERT_TRUE(image);
  auto made = LivePlayer::for_image(image);
  ASSERT_TRUE(made) << made.error();
  LivePlayer& p = **made;
  ASSERT_EQ(p.calls_per_frame(), 2);
  int spread = 0;
  for (int f = 0; f < 200; ++f) {
    p.play_frame();
    bool early = false, late = false;
    for (const RegWrite& w : p.writes()) {
      const uint64_t at = w.cycle - p.frame_start();
      if (at < kFrameCycles / 2) early = true;
      if (at >= kFrameCycles / 2) late = true;
    }
    if (early && late) ++spread;
  }
  EXPECT_GT(spread, 150);
  auto sid = pack3::export_::build_sid(song, "two calls");
  ASSERT_TRUE(sid) << sid.error();
  auto live = testing::play_through_callback(image, song.end_tick(), 50, 20'000);
  ASSERT_TRUE(live.error.empty()) << live.error;
  auto exported = testing::run_psid(sid->sid, live.frames.size());
  ASSERT_TRUE(exported.error.empty()) << exported.error;
  ASSERT_EQ(live.frames.size(), exported.frames.size());
  for (std::size_t f = 0; f < live.frames.size(); ++f)
    ASSERT_EQ(live.frames[f], exported.frames[f]) << "frame " << f;
}

// Audition the export: the callback plays the PSID file itself, call for call as a SID player
// does, in place of the live player; two calls a frame sound half a frame apart.
TEST(ExportAudition, TheCallbackPlaysThePsidFileAsASidPlayerDoes) {
  for (bool two_calls : {false, true}) {
    SCOPED_TRACE(two_calls ? "two calls a frame" : "one call a frame");
    Song song = testing::melody_song();
    if (two_calls) {
      song.params.multispeed_mode = 1;
      song.params.voice_rates = {2, 2, 2};
    }
    auto sid = pack3::export_::build_sid(song, "audition");
    ASSERT_TRUE(sid) << sid.error();
    CallbackRun run(testing::song_image(song), 512);
    ASSERT_TRUE(run.st);
    AUDITION.emu_image.put(sid->sid);
    AUDITION.emu_image_load = 1;
    AUDITION.export_audition = 1;
    FRAME_FEED.signal_path_open = 1;
    lib::TRANSPORT_SHARED.transport_state = 1;
    std::vector<testing::Frame> heard;
    bool late = false;
    FrameRecord r;
    while (heard.size() < 300) {
      run.play();
      ASSERT_TRUE(status_line(*run.st).empty()) << status_line(*run.st);
      while (FRAME_FEED.replay_frames.pop(r)) {
        testing::Frame f;
        for (std::size_t i = 0; i < r.count; ++i) {
          f.emplace_back(r.reg(i), r.value(i));
          if (r.cycle[i] >= kFrameCycles / 2) late = true;
        }
        heard.push_back(std::move(f));
      }
    }
    EXPECT_EQ(AUDITION.emu_image_load.load(), 0);
    EXPECT_TRUE(AUDITION.emu_image.try_with([](auto& v) { EXPECT_TRUE(v); }));  // the bytes stay
    EXPECT_EQ(run.st->player->steps_started(), 0u);  // the live player stood still
    auto file = testing::run_psid(sid->sid, heard.size());
    ASSERT_TRUE(file.error.empty()) << file.error;
    for (std::size_t f = 0; f < heard.size(); ++f) ASSERT_EQ(heard[f], file.frames[f]) << "frame " << f;
    EXPECT_EQ(late, two_calls);
    AUDITION.export_audition = 0;
    AUDITION.emu_image.put(std::nullopt);
  }
}

// The hard stop gates every voice off with the fastest release and clocks four frames at once:
// the envelopes are down to 0 by the end of that buffer, and nothing plays until a new image.
TEST(HardStop, EveryEnvelopeIsReleasedToZeroWithinTheBuffer) {
  CallbackRun run(512);
  ASSERT_TRUE(run.st);
  PlaybackState& st = *run.st;
  lib::TRANSPORT_SHARED.transport_state = 1;
  int sounding = 0;
  for (int i = 0; i < 60 && sounding < 2; ++i) {
    run.play();
    sounding = 0;
    for (int v = 0; v < 3; ++v) sounding += sid_voice_env3(st.sid, v) > 100;
  }
  ASSERT_GE(sounding, 2) << "the tune's voices never sounded";
  CALLBACK_REQUESTS.hard_stop = 1;
  run.play();
  EXPECT_FALSE(st.has_player);
  for (int v = 0; v < 3; ++v) {
    EXPECT_EQ(sid_voice_env_state(st.sid, v), 2) << "voice " << v;  // releasing
    EXPECT_EQ(sid_voice_env3(st.sid, v), 0) << "voice " << v;
  }
  for (float x : run.buf) ASSERT_EQ(x, 0.0f);
}

// A live chord goes into the voice's slot of the arpeggio table, ending with a jump back to its
// first row; a chord that would run past the table is refused and writes nothing.
TEST(LiveChords, AChordFillsItsSlotAndOneTooLongForTheTableIsRefused) {
  Song song = testing::melody_song();
  pack3::PackOptions o = pack3::PackOptions::for_song(song, "");
  pack3::apply_build_fields(o, {}, true, false, {}, true, false);
  auto built = pack3::PlayerImage::build_quiet(song, o, 0x0800);
  ASSERT_TRUE(built) << built.error();
  auto image = std::make_shared<const pack3::PlayerImage>(std::move(*built));
  if (!image->packed.arp_rows) GTEST_SKIP() << "the image has no live chord slots";
  auto made = LivePlayer::for_image(image);
  ASSERT_TRUE(made) << made.error();
  LivePlayer& p = **made;
  auto atab = blob_address(*image, "atab");
  auto p2 = blob_address(*image, "cmd_p2");
  ASSERT_TRUE(atab && p2);
  const auto& slots = *image->packed.arp_rows;
  const uint8_t c = slots[2], d = slots[3];  // voice 1's command row and first row
  const std::size_t table = image->packed.atab.size();
  const std::array<uint8_t, 3> chord = {0, 4, 7};
  if (d != 0 && d + chord.size() < table) {
    auto row = p.set_arp_chord(1, chord, 2);
    ASSERT_TRUE(row);
    EXPECT_EQ(*row, c);
    for (std::size_t i = 0; i < chord.size(); ++i) EXPECT_EQ(p.peek(static_cast<uint16_t>(*atab + d - 1 + i)), chord[i]);
    EXPECT_EQ(p.peek(static_cast<uint16_t>(*atab + d - 1 + chord.size())), 0x7F);
    EXPECT_EQ(p.peek(static_cast<uint16_t>(*atab + d + chord.size())), d);
    EXPECT_EQ(p.peek(static_cast<uint16_t>(*p2 + c)), 2);
  }
  // 16 notes fit this table; in a table that ends 10 rows after the slot they are refused and
  // nothing is written.
  std::array<uint8_t, 16> sixteen{};
  sixteen.fill(12);
  EXPECT_EQ(d + 16u < table, p.set_arp_chord(1, sixteen, 2).has_value());
  auto cut = std::make_shared<pack3::PlayerImage>(*image);
  cut->packed.atab.resize(std::size_t{d} + 10);
  auto short_player = LivePlayer::for_image(cut);
  ASSERT_TRUE(short_player) << short_player.error();
  LivePlayer& q = **short_player;
  std::array<uint8_t, 512> around{};
  for (std::size_t i = 0; i < around.size(); ++i) around[i] = q.peek(static_cast<uint16_t>(*atab + i));
  EXPECT_FALSE(q.set_arp_chord(1, sixteen, 2));
  for (std::size_t i = 0; i < around.size(); ++i)
    ASSERT_EQ(q.peek(static_cast<uint16_t>(*atab + i)), around[i]) << "atab + " << i;
  EXPECT_TRUE(q.set_arp_chord(1, chord, 2));  // three notes still fit
}

// A note played on a key while the song is stopped: the callback strikes it on its voice (the
// frame record marks the voice restarted), it sounds, and the key's release gates it off.
TEST(LiveNotes, AKeyStrikesItsVoiceWhileStoppedAndItsReleaseGatesItOff) {
  CallbackRun run(512);
  ASSERT_TRUE(run.st);
  PlaybackState& st = *run.st;
  const auto* img = player_image(run.image.get());
  ASSERT_FALSE(img->packed.images.records.empty());
  const uint8_t song_instr = img->packed.images.records[0].instrument;
  FRAME_FEED.signal_path_open = 1;
  FRAME_FEED.replay_frames.clear();
  CALLBACK_REQUESTS.keys_voices = 2;
  CALLBACK_REQUESTS.live_note[1].legato = 0;
  CALLBACK_REQUESTS.live_note[1].note_instr = static_cast<uint16_t>(0x30 << 8 | song_instr);
  CALLBACK_REQUESTS.live_note[1].held = 1;
  CALLBACK_REQUESTS.live_note[1].new_event = 1;
  const float loudest = run.play(30);
  EXPECT_EQ(CALLBACK_REQUESTS.live_note[1].new_event.load(), 0);
  EXPECT_EQ(st.player->peek_voice(st.player->vars().v_note, 1), 0x30);
  EXPECT_EQ(st.player->peek_voice(st.player->vars().v_gate, 1), 0xFF);
  EXPECT_EQ(st.player->steps_started(), 0u);  // the song itself holds
  EXPECT_GT(loudest, 0.0f);
  bool restarted = false, gated = false;
  FrameRecord r;
  while (FRAME_FEED.replay_frames.pop(r)) {
    if (r.restart_mask & 2) restarted = true;
    if (r.regs[11] & 1) gated = true;
  }
  EXPECT_TRUE(restarted);
  EXPECT_TRUE(gated);
  // The voice's readout names the instrument and the note.
  EXPECT_EQ(PLAYBACK_READOUTS.voice_now.instrument[1].load(), song_instr);
  EXPECT_EQ(PLAYBACK_READOUTS.voice_notes[1].load(), 0x30);
  CALLBACK_REQUESTS.live_note[1].held = 0;
  CALLBACK_REQUESTS.live_note[1].release = 1;
  run.play(4);
  EXPECT_EQ(CALLBACK_REQUESTS.live_note[1].release.load(), 0);
  EXPECT_EQ(st.regs[11] & 1, 0);
}

// The store raises COUNT_IN_STATE.running as playback starts and its worker stores the plan later: the song
// holds until the plan has come and been clicked through.
TEST(CountIn, TheSongWaitsForAPlanStillBeingWorkedOut) {
  CallbackRun run(256);
  ASSERT_TRUE(run.st);
  COUNT_IN_STATE.plan.put(std::nullopt);
  COUNT_IN_STATE.running = 1;
  lib::TRANSPORT_SHARED.transport_state = 1;
  run.play(40);
  EXPECT_EQ(run.st->player->steps_started(), 0u) << "the song started before its count-in plan";
  EXPECT_EQ(COUNT_IN_STATE.running.load(), 1);
  CountInPlan plan;
  plan.frames = 6;
  EXPECT_TRUE(plan.add({0, 0, 1}));
  EXPECT_TRUE(plan.add({3, 0, 0}));
  COUNT_IN_STATE.left = plan.count;
  COUNT_IN_STATE.plan.put(plan);
  int buffers = 0;
  while (COUNT_IN_STATE.running.load() != 0 && buffers < 100) {
    run.play();
    EXPECT_EQ(run.st->player->steps_started(), 0u) << "the song advanced during the count-in";
    ++buffers;
  }
  EXPECT_EQ(COUNT_IN_STATE.running.load(), 0);
  EXPECT_NEAR(buffers, 6 * 957.6 / 256, 3);
  run.play(40);
  EXPECT_GT(run.st->player->steps_started(), 0u);
  // A full plan refuses a click beyond its room.
  CountInPlan full;
  for (uint32_t k = 0; k < CountInPlan::kClicks; ++k) EXPECT_TRUE(full.add({k, 0, 0}));
  EXPECT_FALSE(full.add({999, 0, 0}));
  EXPECT_EQ(full.count, CountInPlan::kClicks);
}

// Edit > Reset chip: the chip is reset and brought to rest (gated noise at the top frequency,
// then every register 0): a noise register that locked at zero runs again, every envelope has
// run down; then the song carries on sounding.
TEST(ChipReset, TheChipIsBroughtToRestAndTheSongCarriesOn) {
  CallbackRun run(256);
  ASSERT_TRUE(run.st);
  PlaybackState& st = *run.st;
  // Voice 1 gated on all four waveforms at once, full sustain: the combined wave writes zeros
  // back into its noise register.
  for (auto [reg, value] : {std::pair{0, 0xFF}, {1, 0xFF}, {5, 0x00}, {6, 0xF0}, {4, 0xF1}, {24, 0x0F}})
    sid_write(st.sid, reg, value);
  sid_clock_silent(st.sid, 200'000);
  run.play();
  ASSERT_GT(sid_voice_env3(st.sid, 0), 200);
  ASSERT_EQ(PLAYBACK_READOUTS.noise_stuck.load() & 1, 1) << "the noise register did not lock";
  lib::reset_chip();
  run.play();
  EXPECT_EQ(lib::CONTROL.chip_reset.load(), 0);
  EXPECT_EQ(PLAYBACK_READOUTS.noise_stuck.load(), 0);
  for (int v = 0; v < 3; ++v) {
    EXPECT_NE(sid_voice_noise_lfsr(st.sid, v), 0u) << "voice " << v;
    EXPECT_EQ(sid_voice_env_state(st.sid, v), 2) << "voice " << v;
    EXPECT_EQ(sid_voice_env3(st.sid, v), 0) << "voice " << v;
  }
  lib::TRANSPORT_SHARED.transport_state = 1;
  EXPECT_GT(run.play(80), 0.05f) << "the song went silent after the reset";
  // A reset while playing: the song sounds again within the next buffers.
  lib::reset_chip();
  EXPECT_GT(run.play(80), 0.05f);
}

// A voice an edited image leaves out is cut when the image arrives: released at once, while the
// same swap without the request leaves it sounding. A restart drops the request.
TEST(VoiceCut, TheCutVoicesReleaseWhenTheEditedImageArrives) {
  // Two states loaded with one image: `cut` gets the request, `kept` the same swap without it.
  CallbackRun cut(256);
  ASSERT_TRUE(cut.st);
  CallbackRun kept(cut.image, 256);
  ASSERT_TRUE(kept.st);
  const auto& image = cut.image;
  PlaybackState &a = *cut.st, &b = *kept.st;
  lib::TRANSPORT_SHARED.transport_state = 1;
  // Both play alike until voice 1 sounds in its attack or sustain.
  int i = 0;
  for (; i < 400; ++i) {
    cut.play();
    kept.play();
    if (sid_voice_env3(a.sid, 0) > 100 && sid_voice_env_state(a.sid, 0) != 2) break;
  }
  ASSERT_LT(i, 400) << "voice 1 never sounded";
  ASSERT_EQ(sid_voice_env_state(b.sid, 0), sid_voice_env_state(a.sid, 0));
  lib::CONTROL.voice_cut.fetch_or(1);
  lib::PUBLISHED.pending_image.put(image);
  lib::TRANSPORT_SHARED.song_edited = 1;
  cut.play();
  EXPECT_EQ(lib::CONTROL.voice_cut.load(), 0);
  lib::PUBLISHED.pending_image.put(image);
  lib::TRANSPORT_SHARED.song_edited = 1;
  kept.play();
  EXPECT_EQ(sid_voice_env_state(a.sid, 0), 2) << "the cut voice still sounds";
  EXPECT_NE(sid_voice_env_state(b.sid, 0), 2) << "the voice released without a cut";
  EXPECT_EQ(sid_voice_env_state(a.sid, 1), sid_voice_env_state(b.sid, 1));  // not cut
  lib::CONTROL.voice_cut = 2;
  lib::PUBLISHED.pending_image.put(image);
  CALLBACK_REQUESTS.restart = 1;
  cut.play();
  EXPECT_EQ(lib::CONTROL.voice_cut.load(), 0);
}

// The loop the store synchronised reaches the player at CONTROL.loop_changed: with the Loop button on
// the song turns back at the loop's end, with it off it stops there; without an active loop it
// plays on.
TEST(Loop, TheLoopTurnsBackOrStopsAtItsEndAsTheLoopButtonSays) {
  CallbackRun run(512);
  ASSERT_TRUE(run.st);
  const auto& player = run.st->player;
  lib::CONTROL.loop_repeat = 8;
  lib::CONTROL.loop_end = 16;
  lib::CONTROL.loop_active = 1;
  lib::CONTROL.loop_on = 1;
  lib::CONTROL.loop_changed = 1;
  lib::TRANSPORT_SHARED.transport_state = 1;
  uint32_t highest = 0, last = 0, wraps = 0;
  // 400 buffers of 512 are about 214 frames: 35 ticks at 6 frames a tick.
  for (int i = 0; i < 400; ++i) {
    run.play();
    if (i == 0) {
      EXPECT_EQ(lib::CONTROL.loop_changed.load(), 0);
      EXPECT_EQ(player->loop_range, std::make_pair(8u, 16u));
      EXPECT_FALSE(player->stop_at_end);
    }
    const uint32_t t = lib::TRANSPORT_SHARED.play_pos.load();
    highest = std::max(highest, t);
    if (t < last) {
      ++wraps;
      EXPECT_GE(t, 7u);
      EXPECT_LE(t, 8u) << "the loop came back elsewhere";
    }
    last = t;
  }
  EXPECT_LT(highest, 16u);
  EXPECT_GE(wraps, 2u);
  EXPECT_EQ(lib::TRANSPORT_SHARED.transport_state.load(), 1);
  // The Loop button off: the song stops at the loop's end.
  lib::CONTROL.loop_on = 0;
  lib::CONTROL.loop_changed = 1;
  for (int i = 0; i < 400 && lib::TRANSPORT_SHARED.transport_state.load() == 1; ++i) {
    run.play();
    highest = std::max(highest, lib::TRANSPORT_SHARED.play_pos.load());
  }
  EXPECT_TRUE(player->stop_at_end);
  EXPECT_EQ(lib::TRANSPORT_SHARED.transport_state.load(), 0) << "the song did not stop at the loop's end";
  EXPECT_LT(highest, 16u);
  // No active loop: the song plays past the old end.
  lib::CONTROL.loop_active = 0;
  lib::CONTROL.loop_on = 1;
  lib::CONTROL.loop_changed = 1;
  lib::TRANSPORT_SHARED.transport_state = 1;
  for (int i = 0; i < 400; ++i) {
    run.play();
    highest = std::max(highest, lib::TRANSPORT_SHARED.play_pos.load());
  }
  EXPECT_EQ(player->loop_range, std::nullopt);
  EXPECT_GT(highest, 16u) << "the song still loops after the loop was turned off";
}

// Loop off with the locators on and with them off. With a locator loop the song plays to the
// loop's end and stops there: the transport stopped, the end announced, the playhead back at the
// start point (tick 0 here) and every voice's gate down, the chip quiet. Without one nothing stops the
// song: it plays on past the locator end point and past its last clip, and its voices go round
// their clips again (the melody song is 64 ticks long; tick 64 + t plays what tick t played).
TEST(Loop, WithLoopOffTheSongEndsAtALocatorLoopsEndAndOtherwiseGoesRound) {
  struct Case {
    const char* what;
    uint8_t locators_on;
  };
  for (const Case& c : {Case{"locators on", 1}, Case{"locators off", 0}}) {
    SCOPED_TRACE(c.what);
    CallbackRun run(512);
    ASSERT_TRUE(run.st);
    PlaybackState& st = *run.st;
    lib::CONTROL.loop_start = 0;
    lib::CONTROL.loop_repeat = 0;
    lib::CONTROL.loop_end = 13;  // voice 1 holds the note struck on step 12
    lib::CONTROL.loop_active = c.locators_on;
    lib::CONTROL.loop_on = 0;
    lib::CONTROL.loop_changed = 1;
    lib::TRANSPORT_SHARED.transport_state = 1;
    // Voice 1's frequency while its gate is up, by the tick playing.
    std::map<uint32_t, uint16_t> freq_at;
    uint32_t highest = 0;
    int after_stop = 0;
    // At most 1,600 buffers of 512: about 140 ticks at 6 frames a tick.
    for (int i = 0; i < 1600 && after_stop < 40 && highest < 100; ++i) {
      run.play();
      const uint32_t t = lib::TRANSPORT_SHARED.play_pos.load();
      highest = std::max(highest, t);
      if (st.regs[4] & 1) freq_at[t] = static_cast<uint16_t>(st.regs[0] | st.regs[1] << 8);
      if (lib::TRANSPORT_SHARED.transport_state.load() != 1) ++after_stop;
    }
    if (c.locators_on) {
      EXPECT_EQ(lib::TRANSPORT_SHARED.transport_state.load(), 0) << "the song did not stop at the loop's end";
      EXPECT_EQ(CALLBACK_READOUTS.playback_ended.load(), 1);
      EXPECT_LT(highest, 13u) << "the song played past the loop's end";
      EXPECT_EQ(lib::TRANSPORT_SHARED.play_pos.load(), 0u) << "the playhead stands elsewhere";
      for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(st.regs[4 + 7 * v] & 1, 0) << "voice " << v + 1 << "'s gate is still up";
        EXPECT_EQ(sid_voice_env3(st.sid, v), 0) << "voice " << v + 1 << " still sounds";
      }
      EXPECT_EQ(CALLBACK_READOUTS.output_peak.load(), 0.0f);
      continue;
    }
    EXPECT_EQ(lib::TRANSPORT_SHARED.transport_state.load(), 1) << "the song stopped";
    EXPECT_EQ(CALLBACK_READOUTS.playback_ended.load(), 0);
    EXPECT_GE(highest, 100u);
    int same = 0, compared = 0;
    std::set<uint16_t> notes;
    for (uint32_t t = 68; t < 96; ++t) {
      const auto now = freq_at.find(t), before = freq_at.find(t - 64);
      if (now == freq_at.end() || before == freq_at.end()) continue;
      ++compared;
      same += now->second == before->second;
      notes.insert(now->second);
    }
    EXPECT_GE(compared, 10) << "voice 1 is silent past the song's end";
    EXPECT_GE(same, compared - 2) << "past its end the song does not play its start again";
    EXPECT_GE(notes.size(), 3u) << "a held note, not the melody";
  }
}

// A stopped, faded stream writes silence without clocking the chip; a note struck after ten
// seconds of that sounds from its first buffer, sample for sample as one struck after a moment.
TEST(IdleStream, ANoteStruckAfterALongRestSoundsFromItsFirstBufferAsAfterAShortOne) {
  auto strike_after = [](int rest_buffers, uint64_t& rendered_at_rest) {
    CallbackRun run(256);
    std::vector<float> first;
    if (!run.st) return first;
    PlaybackState& st = *run.st;
    run.play(20);  // the restart's init fades out
    const uint64_t before = st.samples_out;
    for (int i = 0; i < rest_buffers; ++i) {
      run.play();
      if (std::any_of(run.buf.begin(), run.buf.end(), [](float x) { return x != 0.0f; })) {
        ADD_FAILURE() << "a resting buffer is not silent";
        break;
      }
    }
    rendered_at_rest = st.samples_out - before;
    const auto* img = player_image(run.image.get());
    CALLBACK_REQUESTS.keys_voices = 1;
    CALLBACK_REQUESTS.live_note[0].note_instr = static_cast<uint16_t>(0x30 << 8 | img->packed.images.records[0].instrument);
    CALLBACK_REQUESTS.live_note[0].held = 1;
    CALLBACK_REQUESTS.live_note[0].new_event = 1;
    run.play();
    first = run.buf;
    return first;
  };
  uint64_t short_rest = 0, long_rest = 0;
  const std::vector<float> after_short = strike_after(2, short_rest);
  const std::vector<float> after_long = strike_after(10 * 48'000 / 256, long_rest);
  EXPECT_EQ(short_rest, 0u);
  EXPECT_EQ(long_rest, 0u);
  ASSERT_FALSE(after_long.empty());
  EXPECT_TRUE(std::any_of(after_long.begin(), after_long.end(), [](float x) { return x != 0.0f; }));
  EXPECT_EQ(after_long, after_short);
}

}  // namespace
}  // namespace engine
