// Through the audio callback on the real player, CPU and chip: the chase of held notes at a
// start, the live pitch bend and the heard log of live events, the output's peak pairs and the
// wall-clock timeline, and a chip rebuilt off the audio thread.
#include <gtest/gtest.h>

#include <atomic>
#include <utility>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "csrc/sidchip/sidchip.h"
#include "sidcore/engine/callback.h"
#include "sidcore/engine/callback_testing.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/device.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/engine/scope_replay.h"

namespace engine {
namespace {

using testing::melody_song;
using testing::reset_requests;
using testing::song_image;

// Runs buffers of 256 frames until the player has begun step `step` (or `limit` buffers).
void play_until_step(PlaybackState& st, uint32_t step, std::vector<float>& buf, int limit = 2000) {
  for (int i = 0; i < limit && st.has_player && st.player->steps_started() <= step; ++i)
    stream_callback(st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
}

std::unique_ptr<PlaybackState> started_state(const ImageRef& image) {
  reset_requests();
  auto st = make_playback_state(48'000, 2, 1);
  EXPECT_TRUE(st);
  lib::PUBLISHED.pending_image.put(image);
  CALLBACK_REQUESTS.restart = 1;
  std::vector<float> buf(256 * 2);
  stream_callback(**st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
  EXPECT_TRUE((*st)->has_player);
  return std::move(*st);
}

uint16_t freq(const PlaybackState& st, uint8_t voice) {
  return static_cast<uint16_t>(st.regs[7 * voice] | st.regs[7 * voice + 1] << 8);
}

// The melody's voice 1 strikes a note every other step (each lasts two steps) and gates off on
// steps 6, 14, 22, 30. Starting at a step inside a note sounds it from the start, as the song
// had sounded it there; starting on a note's own step, or after a gate-off, chases nothing.
TEST(Chase, StartingInsideAHeldNoteSoundsItAsThePlayedSongDoes) {
  const ImageRef image = song_image(melody_song());
  ASSERT_TRUE(image);
  struct Row {
    uint32_t start;
    bool chase;
    bool sounds;  // voice 1 gated at once, before the step begins
  } rows[] = {{5, true, true}, {3, true, true}, {9, true, true}, {4, true, false},
              {7, true, false}, {5, false, false}, {3, false, false}};
  std::vector<float> buf(256 * 2);
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "start " << row.start << " chase " << row.chase);
    // The run that played there.
    auto played = started_state(image);
    lib::TRANSPORT_SHARED.transport_state = 1;
    play_until_step(*played, row.start, buf);
    ASSERT_GT(played->player->steps_started(), row.start);
    const uint16_t played_freq = freq(*played, 0);
    const bool played_gate = (played->regs[4] & 1) != 0;
    if (row.sounds) {
      ASSERT_TRUE(played_gate) << "the melody sounds on voice 1 there";
    }
    lib::TRANSPORT_SHARED.transport_state = 0;
    // Stopped, the playhead moved, then Play: a buffer of no frames shows what the start did.
    auto st = started_state(image);
    lib::CONTROL.chase_notes = row.chase ? 1 : 0;
    lib::TRANSPORT_SHARED.resume_pos = row.start;
    lib::TRANSPORT_SHARED.seek_pending = 1;
    lib::TRANSPORT_SHARED.transport_state = 1;
    stream_callback(*st, SampleFormat::f32, buf.data(), 0, false, 0);
    ASSERT_EQ(st->player->steps_started(), row.start);
    EXPECT_EQ((st->regs[4] & 1) != 0, row.sounds) << "the gate as the start left it";
    if (row.sounds) {
      EXPECT_TRUE(st->started_voices & 1) << "the chased voice leads the next frame record";
    }
    // Once the step has begun a chased note sounds at the pitch the played run sounds. (A
    // voice not chased carries no pitch until its next note; the played run keeps the last
    // one, also behind a gate-off, and shows a new note's pitch a frame late.)
    play_until_step(*st, row.start, buf);
    EXPECT_EQ((st->regs[4] & 1) != 0, row.chase ? played_gate : false);
    if (row.sounds) {
      EXPECT_EQ(freq(*st, 0), played_freq);
    }
    lib::TRANSPORT_SHARED.transport_state = 0;
  }
  lib::CONTROL.chase_notes = 0;
  reset_requests();
}

// With a count-in the held notes are chased when the count-in ends and the song starts, not
// while it clicks.
TEST(Chase, AfterACountInTheHeldNoteSoundsWhenTheSongStarts) {
  auto st = started_state(song_image(melody_song()));
  std::vector<float> buf(256 * 2);
  lib::CONTROL.chase_notes = 1;
  lib::TRANSPORT_SHARED.resume_pos = 5;  // inside the note struck at step 4
  lib::TRANSPORT_SHARED.seek_pending = 1;
  stream_callback(*st, SampleFormat::f32, buf.data(), 0, false, 0);  // sought while stopped
  CountInPlan plan;
  plan.frames = 6;
  plan.clicks[0] = {0, 0, 1};
  plan.count = 1;
  COUNT_IN_STATE.plan.put(plan);
  COUNT_IN_STATE.running = 1;
  lib::TRANSPORT_SHARED.transport_state = 1;
  int buffers = 0;
  while (COUNT_IN_STATE.running.load() != 0 && buffers++ < 100) {
    stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
    if (COUNT_IN_STATE.running.load() != 0) {
      EXPECT_FALSE(st->regs[4] & 1) << "nothing chased during the count-in";
    }
  }
  ASSERT_EQ(COUNT_IN_STATE.running.load(), 0);
  EXPECT_EQ(st->player->steps_started(), 5u);
  stream_callback(*st, SampleFormat::f32, buf.data(), 0, false, 0);
  EXPECT_TRUE(st->regs[4] & 1) << "chased as the song starts";
  lib::CONTROL.chase_notes = 0;
  lib::TRANSPORT_SHARED.transport_state = 0;
  reset_requests();
}

// The bend on a frame's writes: each bent voice's frequency at the frame's start and at every
// frequency write, rounded and clamped; a voice returning to 1.0 gets its true frequency once.
TEST(LiveBend, ScalesFrequencyWritesAndRestoresTheTruePitchOnce) {
  std::array<uint8_t, 25> before{};
  before[0] = 0x01;  // voice 1: $1001
  before[1] = 0x10;
  before[7] = 0x00;  // voice 2: $C000
  before[8] = 0xC0;
  const std::vector<RegWrite> frame = {{100, 0, 0x34}, {110, 4, 0x41}, {120, 8, 0xC0}, {130, 21, 7}};
  std::vector<RegWrite> out;
  out.reserve(64);
  std::array<float, 3> ratios{1.0f, 1.0f, 1.0f};
  struct Row {
    float semitones;
    uint8_t voices;
    std::vector<RegWrite> want;
  } rows[] = {
      // An octave up on voices 1 and 2: $1001 x 2, $1034 x 2; $C000 x 2 clamps to $FFFF.
      {12, 3, {{50, 0, 0x02}, {50, 1, 0x20}, {50, 7, 0xFF}, {50, 8, 0xFF}, {100, 0, 0x68},
               {100, 1, 0x20}, {110, 4, 0x41}, {120, 7, 0xFF}, {120, 8, 0xFF}, {130, 21, 7}}},
      // An octave down on voice 1 only: $1001 / 2 = 2048.5 rounds away from zero to $0801;
      // voice 2 returns to its true frequency at the frame's start.
      {-12, 1, {{50, 0, 0x01}, {50, 1, 0x08}, {50, 7, 0x00}, {50, 8, 0xC0}, {100, 0, 0x1A},
                {100, 1, 0x08}, {110, 4, 0x41}, {120, 8, 0xC0}, {130, 21, 7}}},
      // Back to 0: voice 1's true frequency once, then the writes as they are.
      {0, 1, {{50, 0, 0x01}, {50, 1, 0x10}, {100, 0, 0x34}, {110, 4, 0x41}, {120, 8, 0xC0},
              {130, 21, 7}}},
      {0, 1, {{100, 0, 0x34}, {110, 4, 0x41}, {120, 8, 0xC0}, {130, 21, 7}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.semitones << " semitones on " << int(row.voices));
    lib::CONTROL.live_bend_semitones = row.semitones;
    lib::CONTROL.live_bend_voices = row.voices;
    apply_live_bend(ratios, before, frame, 50, out);
    EXPECT_EQ(out, row.want);
  }
  lib::CONTROL.live_bend_semitones = 0;
  lib::CONTROL.live_bend_voices = 0;
}

// Through the callback: the bent pitch reaches the registers and the bend is logged as heard
// at the frame it took effect in (flag 128, a whole frame of cycles).
TEST(LiveBend, TheCallbackBendsTheSongAndLogsTheBend) {
  auto st = started_state(song_image(melody_song()));
  std::vector<float> buf(256 * 2);
  lib::TRANSPORT_SHARED.transport_state = 1;
  play_until_step(*st, 2, buf);
  const uint32_t serial = lib::live_event_serial(4);
  lib::set_live_bend(1, 12);
  for (int i = 0; i < 8; ++i) stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
  const uint16_t song = static_cast<uint16_t>(st->player->regs()[0] | st->player->regs()[1] << 8);
  const uint16_t heard = static_cast<uint16_t>(CALLBACK_READOUTS.sid_now[0].load() | CALLBACK_READOUTS.sid_now[1].load() << 8);
  EXPECT_EQ(heard, std::min(65535u, unsigned(song) * 2));
  const lib::HeardEvent e = lib::heard_event(4, serial);
  EXPECT_TRUE(e.found);
  EXPECT_EQ(e.flags, 0x80);
  EXPECT_EQ(e.cycle, kFrameCycles);
  lib::set_live_bend(0, 0);
  for (int i = 0; i < 4; ++i) stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
  EXPECT_EQ(CALLBACK_READOUTS.sid_now[0].load(), st->player->regs()[0]);
  EXPECT_EQ(CALLBACK_READOUTS.sid_now[1].load(), st->player->regs()[1]);
  lib::TRANSPORT_SHARED.transport_state = 0;
  reset_requests();
}

// Every live event is logged with its serial and what it did: struck 1, legato 2, released 4,
// released with a new note held 8, 128 while the song is held.
TEST(HeardLog, LiveNotesAndReleasesAreLoggedWithTheirFlags) {
  for (lib::HeardChannel& c : lib::TIMELINE_READOUTS.heard_log) {  // a log of this test's events only
    c.count = 0;
    for (auto& rec : c.at) rec[0] = rec[1] = 0;
  }
  // The player with its tie routine, so that live notes can be tied.
  const Song song = melody_song();
  auto options = pack3::PackOptions::for_song(song, "");
  options.force_tie = 1;
  auto built = pack3::PlayerImage::build_quiet(song, options, 0x0800);
  ASSERT_TRUE(built) << built.error();
  const ImageRef image = std::make_shared<const pack3::PlayerImage>(std::move(*built));
  ASSERT_TRUE(player_image(image.get())->symbols.get("chan_tick.tie"));
  auto st = started_state(image);
  const uint8_t instrument = player_image(image.get())->packed.images.records.at(0).instrument;
  std::vector<float> buf(256 * 2);
  auto buffer = [&] { stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), false, 0); };
  CALLBACK_REQUESTS.keys_voices = 7;
  // A key while stopped.
  const uint32_t a = lib::publish_live_note(1, 50, instrument, false);
  buffer();
  lib::HeardEvent e = lib::heard_event(1, a);
  EXPECT_TRUE(e.found);
  EXPECT_EQ(e.flags, 1 | 0x80);
  // Released, and a new key on the voice in the same buffer: the release first, then the note.
  lib::silence_voice(1);
  const uint32_t b = lib::publish_live_note(1, 52, instrument, false);
  buffer();
  e = lib::heard_event(1, b);
  EXPECT_TRUE(e.found);
  EXPECT_EQ(e.flags, 1 | 4 | 8 | 0x80);
  // A legato note while playing: tied onto a gated voice (2); on a released one it is struck.
  lib::TRANSPORT_SHARED.transport_state = 1;
  buffer();
  const uint16_t gate = static_cast<uint16_t>(st->player->vars().v_gate + 7);
  for (const auto& [gate_byte, flags] : {std::pair<uint8_t, uint8_t>{0xFF, 2}, {0xFE, 1}}) {
    st->player->poke(gate, gate_byte);
    const uint32_t c = lib::publish_live_note(1, 55, instrument, true);
    buffer();
    e = lib::heard_event(1, c);
    EXPECT_TRUE(e.found);
    EXPECT_EQ(e.flags, flags) << "gate $" << std::hex << int(gate_byte);
    EXPECT_LE(e.cycle, kFrameCycles);
  }
  // The key goes up.
  lib::silence_voice(1);
  const uint32_t d = lib::live_event_serial(1) - 1;
  buffer();
  e = lib::heard_event(1, d);
  EXPECT_TRUE(e.found);
  EXPECT_EQ(e.flags, 4);
  CALLBACK_REQUESTS.keys_voices = 0;
  lib::TRANSPORT_SHARED.transport_state = 0;
  reset_requests();
}

// After an edited image, of the voices to cut: a voice that sounds exactly its held live note
// (the note, the song instrument, gate $FF) is spared; every other one is cut, and those whose
// key is still down are struck again.
TEST(VoiceCut, VoicesSoundingTheirHeldLiveNoteAreSparedTheOthersCut) {
  reset_requests();
  const struct {
    const char* what;
    bool held;
    VoiceSounding sounding;
    bool in_mask;
    bool cut, restrike;
  } cases[] = {
      {"its held note exactly", true, {50, 3, 0xFF}, true, false, false},
      {"another note", true, {51, 3, 0xFF}, true, true, true},
      {"another instrument", true, {50, 4, 0xFF}, true, true, true},
      {"gate off", true, {50, 3, 0xFE}, true, true, true},
      {"no key down", false, {50, 3, 0xFF}, true, true, false},
      {"outside the mask", true, {51, 3, 0xFF}, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint8_t v = 0; v < 3; ++v) {
      CALLBACK_REQUESTS.live_note[v].note_instr = 50 << 8 | 3;
      CALLBACK_REQUESTS.live_note[v].held = c.held ? 1 : 0;
    }
    const VoiceCut r = voices_to_cut({c.sounding, c.sounding, c.sounding}, c.in_mask ? 5 : 0);
    EXPECT_EQ(r.cut, c.cut ? 5 : 0);
    EXPECT_EQ(r.restrike, c.restrike ? 5 : 0);
  }
  reset_requests();
}

// Through the callback: held live notes sound on after an edited image. Stopped at the song's
// start, the image's re-sync runs init again and every held note is struck again; while
// playing, a cut voice whose key is down strikes its note again and one whose key is up is
// released.
TEST(VoiceCut, HeldLiveNotesSoundOnAfterAnEditedImage) {
  const Song song = melody_song();
  const ImageRef first = song_image(song);
  ASSERT_TRUE(first);
  const uint8_t instrument = player_image(first.get())->packed.images.records.at(0).instrument;
  std::vector<float> buf(256 * 2);
  for (bool playing : {false, true}) {
    SCOPED_TRACE(playing ? "playing" : "stopped at the start");
    auto st = started_state(first);
    auto buffer = [&] { stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), false, 0); };
    CALLBACK_REQUESTS.keys_voices = 7;
    if (playing) {
      lib::TRANSPORT_SHARED.transport_state = 1;
      play_until_step(*st, 5, buf);
    }
    lib::publish_live_note(0, 50, instrument, false);
    lib::publish_live_note(1, 53, instrument, false);
    buffer();
    if (playing) lib::silence_voice(1);  // the key goes up, the note rings on
    buffer();
    const PlayerVars& vars = st->player->vars();
    ASSERT_EQ(st->player->peek_voice(vars.v_gate, 0), 0xFF);
    lib::PUBLISHED.pending_image.put(song_image(song));
    lib::CONTROL.voice_cut = 3;
    lib::TRANSPORT_SHARED.song_edited = 1;
    buffer();
    EXPECT_EQ(lib::TRANSPORT_SHARED.song_edited.load(), 0) << "the image was taken";
    EXPECT_EQ(st->player->peek_voice(vars.v_note, 0), 50);
    EXPECT_EQ(st->player->peek_voice(vars.v_gate, 0), 0xFF) << "voice 1 sounds its live note";
    EXPECT_EQ(st->regs[4] & 1, 1) << "with its gate on";
    if (playing) {
      EXPECT_EQ(st->player->peek_voice(vars.v_gate, 1), 0xFE) << "voice 2's note was cut";
    } else {
      EXPECT_EQ(st->player->peek_voice(vars.v_note, 1), 53);
      EXPECT_EQ(st->player->peek_voice(vars.v_gate, 1), 0xFF) << "voice 2 sounds its live note";
    }
    CALLBACK_REQUESTS.keys_voices = 0;
    lib::TRANSPORT_SHARED.transport_state = 0;
    reset_requests();
  }
}

// A live note and its release hand the voice back as they found it: the song played from its
// start afterwards writes for that voice, frame by frame, what a fresh start writes.
TEST(LiveHandBack, AfterALiveNoteAndItsReleaseTheSongWritesWhatAFreshStartWrites) {
  const ImageRef image = song_image(melody_song());
  ASSERT_TRUE(image);
  const uint8_t instrument = player_image(image.get())->packed.images.records.at(0).instrument;
  std::vector<float> buf(256 * 2);
  // The play routine's writes to voice 1's registers in each of the first 96 frames played.
  auto played = [&](bool live_first) {
    auto st = started_state(image);
    FRAME_FEED.signal_path_open = 1;
    auto buffer = [&] { stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), false, 0); };
    if (live_first) {
      CALLBACK_REQUESTS.keys_voices = 1;
      lib::publish_live_note(0, 50, instrument, false);
      for (int i = 0; i < 40; ++i) buffer();
      EXPECT_EQ(st->regs[4] & 1, 1) << "the live note sounds";
      lib::silence_voice(0);
      for (int i = 0; i < 400; ++i) buffer();  // two seconds: the release has run out
      EXPECT_EQ(sid_voice_env3(st->sid, 0), 0) << "the released note has died away";
      CALLBACK_REQUESTS.keys_voices = 0;
      buffer();
    }
    FrameRecord r;
    while (FRAME_FEED.replay_frames.pop(r)) {
    }
    // A frame the song held still being clocked ends first; the song's own frames follow it.
    bool held_frame = st->cycle < kFrameCycles;
    lib::TRANSPORT_SHARED.transport_state = 1;
    std::vector<testing::Frame> frames;
    for (int i = 0; i < 2000 && frames.size() < 96; ++i) {
      buffer();
      while (FRAME_FEED.replay_frames.pop(r)) {
        if (std::exchange(held_frame, false)) continue;
        testing::Frame f;
        for (std::size_t k = r.pre_count; k < r.count; ++k)
          if (r.reg(k) < 7) f.emplace_back(r.reg(k), r.value(k));
        frames.push_back(std::move(f));
      }
    }
    lib::TRANSPORT_SHARED.transport_state = 0;
    FRAME_FEED.signal_path_open = 0;
    reset_requests();
    if (frames.size() > 96) frames.resize(96);
    return frames;
  };
  const auto fresh = played(false);
  const auto after = played(true);
  ASSERT_EQ(fresh.size(), 96u);
  ASSERT_EQ(after.size(), fresh.size());
  for (std::size_t f = 0; f < fresh.size(); ++f) {
    EXPECT_EQ(after[f], fresh[f]) << "frame " << f;
  }
}

// While the scopes are shown, every max(rate / 256, 1) output samples make one (min, max)
// pair of the samples played; the shared ring keeps the newest 1,280 and the total counts all.
TEST(PeakPairs, EachStretchOfSamplesGivesItsMinimumAndMaximum) {
  auto st = started_state(song_image(melody_song()));
  lib::CONTROL.scopes_shown = 1;
  lib::TRANSPORT_SHARED.transport_state = 1;
  CALLBACK_READOUTS.output_peaks.take();
  const uint64_t total_before = CALLBACK_READOUTS.peak_pairs_total.load();
  std::vector<float> buf(512 * 2);
  std::vector<int32_t> played;
  const uint64_t first_sample = st->samples_out;
  const uint64_t pair_offset = st->pair_counter;  // samples already in the pair being made
  for (int i = 0; i < 40; ++i) {
    stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
    for (std::size_t f = 0; f < 512; ++f) played.push_back(static_cast<int32_t>(std::lround(buf[2 * f] * 32768.0f)));
  }
  ASSERT_EQ(st->samples_per_pair, 187u);  // 48,000 / 256
  const uint64_t made = (pair_offset + played.size()) / 187;
  EXPECT_EQ(CALLBACK_READOUTS.peak_pairs_total.load() - total_before, made);
  auto ring = CALLBACK_READOUTS.output_peaks.take();
  ASSERT_TRUE(ring);
  ASSERT_EQ(ring->count, made);
  // Compare the pairs that lie wholly in the played samples, past the fade-in (there the
  // output is the chip's sample itself).
  std::size_t compared = 0;
  for (uint64_t k = 1; k < made; ++k) {
    const int64_t from = int64_t(k * 187) - int64_t(pair_offset);
    if (from < 600) continue;
    int32_t lo = 32767, hi = -32768;
    for (int64_t i = from; i < from + 187; ++i) lo = std::min(lo, played[size_t(i)]), hi = std::max(hi, played[size_t(i)]);
    const auto& pair = ring->at[k % PeakPairs::kSize];
    EXPECT_EQ(pair.first, lo) << "pair " << k;
    EXPECT_EQ(pair.second, hi) << "pair " << k;
    ++compared;
  }
  EXPECT_GT(compared, 100u);
  EXPECT_NE(ring->at[(made - 1) % PeakPairs::kSize].first, ring->at[(made - 1) % PeakPairs::kSize].second)
      << "the melody is not silent";
  (void)first_sample;
  // Hidden scopes collect nothing.
  lib::CONTROL.scopes_shown = 0;
  const uint64_t total = CALLBACK_READOUTS.peak_pairs_total.load();
  for (int i = 0; i < 5; ++i) stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
  EXPECT_EQ(CALLBACK_READOUTS.peak_pairs_total.load(), total);
  lib::TRANSPORT_SHARED.transport_state = 0;
  reset_requests();
}

// The timeline: each buffer's sample span, the smoothed latency, a mark per played frame and
// per begun step at its output sample, and a fresh start of the marks at a seek, where the
// played frames begin their newest run.
TEST(Timeline, MarksFramesAndStepsAtTheirSamplesAndRestartsAtASeek) {
  lib::TIMELINE_READOUTS.timeline.put(std::nullopt);
  auto st = started_state(song_image(melody_song()));
  lib::TRANSPORT_SHARED.transport_state = 1;
  std::vector<float> buf(512 * 2);
  for (int i = 0; i < 30; ++i) stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), true, 0.032);
  auto t = lib::TIMELINE_READOUTS.timeline.take();
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->anchor);
  EXPECT_EQ(t->hi, st->samples_out);
  EXPECT_EQ(t->base, st->samples_out - 512);
  EXPECT_EQ(t->buffer_end, st->samples_out);
  EXPECT_LE(t->lo, t->base);
  EXPECT_TRUE(t->latency_known);
  EXPECT_DOUBLE_EQ(t->latency, 0.032 * 48'000);
  EXPECT_DOUBLE_EQ(t->rate, 48'000);
  EXPECT_DOUBLE_EQ(t->samples_per_pair, 187);
  // One mark a frame: 30 buffers of 512 samples are 16 frames of 957.6 samples.
  const double spf = 48'000.0 * kFrameCycles / kClockHz;
  ASSERT_GE(t->frames.held(), 15u);
  for (std::size_t k = 0; k + 1 < t->frames.held(); ++k)
    EXPECT_NEAR(double(t->frames.newest(k).sample - t->frames.newest(k + 1).sample), spf, 1.0);
  // The melody's steps last the default speed's frames; marks of following steps.
  ASSERT_GE(t->ticks.held(), 2u);
  for (std::size_t k = 0; k + 1 < t->ticks.held(); ++k) {
    EXPECT_EQ(t->ticks.newest(k).tick, t->ticks.newest(k + 1).tick + 1);
    const double frames = double(t->ticks.newest(k).sample - t->ticks.newest(k + 1).sample) / spf;
    EXPECT_NEAR(frames, std::round(frames), 0.01) << "a step starts with a frame";
  }
  lib::TIMELINE_READOUTS.timeline.put(std::move(*t));
  // A seek: the first marks start again from its tick.
  lib::TRANSPORT_SHARED.resume_pos = 20;
  lib::TRANSPORT_SHARED.seek_pending = 1;
  stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), true, 0.032);
  lib::TIMELINE_READOUTS.timeline.with([](std::optional<lib::Timeline>& tl) {
    ASSERT_TRUE(tl);
    EXPECT_EQ(tl->start_tick, 20u);
    EXPECT_LE(tl->frames.held(), 1u);
  });
  play_until_step(*st, 22, buf);
  const auto run = lib::last_play_jump();
  ASSERT_TRUE(run);
  EXPECT_EQ(run->step, 20u) << "the played steps' newest run begins at the seek";
  lib::TRANSPORT_SHARED.transport_state = 0;
  lib::TIMELINE_READOUTS.timeline.put(std::nullopt);
  reset_requests();
}

// A seek or rewind taken while another thread holds the timeline: the marks stay the earlier
// run's until a later buffer finds the lock free, and meanwhile every reader of them takes the
// restart's step for the position (the heard step, the frames' step), never the earlier run's,
// and the played frames, kept without that lock, begin their newest run there already; once the
// marks catch up they run on from the restart.
TEST(Timeline, ARestartTheMarksHaveNotCaughtUpWithReadsAsItsStep) {
  struct Case {
    const char* what;
    uint32_t to;
  };
  for (const Case c : {Case{"a seek ahead", 30}, Case{"a seek back", 3}, Case{"a seek to the start (a rewind)", 0}}) {
    SCOPED_TRACE(c.what);
    lib::TIMELINE_READOUTS.timeline.put(std::nullopt);
    auto st = started_state(song_image(melody_song()));
    lib::TRANSPORT_SHARED.transport_state = 1;
    std::vector<float> buf(512 * 2);
    play_until_step(*st, 12, buf);
    ASSERT_GE(lib::heard_tick(std::chrono::steady_clock::now()).tick, 11.0) << "the earlier run is heard";
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
      lib::TIMELINE_READOUTS.timeline.with([&](auto&) {
        held = true;
        while (!release) std::this_thread::yield();
      });
    });
    while (!held) std::this_thread::yield();
    lib::TRANSPORT_SHARED.resume_pos = c.to;
    lib::TRANSPORT_SHARED.seek_pending = 1;
    // A rewind waits for the song to fade out: buffers until the player is back at the start.
    for (int i = 0; i < 50 && (i == 0 || lib::TRANSPORT_SHARED.seek_pending.load() || CALLBACK_REQUESTS.rewind.load()); ++i)
      stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
    ASSERT_EQ(CALLBACK_REQUESTS.rewind.load(), 0);
    release = true;
    holder.join();
    EXPECT_TRUE(st->timeline_reset) << "the reset waits for a later buffer";
    lib::TIMELINE_READOUTS.timeline.with([](std::optional<lib::Timeline>& t) {
      ASSERT_TRUE(t);
      EXPECT_GT(t->ticks.count, 0u) << "the shared marks are still the earlier run's";
    });
    const auto now = std::chrono::steady_clock::now();
    for (const lib::Heard h : {lib::heard_tick(now), lib::heard_tick_by_frames(now)}) {
      EXPECT_EQ(h.tick, double(c.to));
      EXPECT_EQ(h.frame, 0);
    }
    // The played frames, kept without the timeline's lock, have the restart's run already.
    const auto jump = lib::last_play_jump();
    ASSERT_TRUE(jump);
    EXPECT_EQ(jump->step, c.to);
    // The next buffers publish the restart's own marks.
    play_until_step(*st, c.to + 2, buf);
    lib::TIMELINE_READOUTS.timeline.with([&](std::optional<lib::Timeline>& t) {
      ASSERT_TRUE(t);
      EXPECT_EQ(t->start_tick, c.to);
      ASSERT_GT(t->ticks.held(), 0u);
      EXPECT_EQ(t->ticks.newest(t->ticks.held() - 1).tick, c.to) << "the first mark is the restart's step";
    });
    const auto run = lib::last_play_jump();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->step, c.to);
    const double heard = lib::heard_tick(std::chrono::steady_clock::now()).tick;
    EXPECT_GE(heard, double(c.to));
    EXPECT_LE(heard, double(c.to) + 3);
    lib::TRANSPORT_SHARED.transport_state = 0;
  }
  lib::TIMELINE_READOUTS.timeline.put(std::nullopt);
  reset_requests();
}

// A new chip model or DAC leakage: the chip is made off the audio thread and the callback swaps
// it in at its next buffer, leaving its old one to be freed there; one made for another rate is
// not taken.
TEST(ChipRebuild, APreparedChipIsSwappedInAndTheOldOneHandedBack) {
  auto st = started_state(song_image(melody_song()));
  std::vector<float> buf(256 * 2);
  lib::TRANSPORT_SHARED.transport_state = 1;
  play_until_step(*st, 3, buf);
  sid_chip* const before = st->sid;
  ASSERT_TRUE(prepare_chip(2, 2, 44'100));
  EXPECT_EQ(lib::CONTROL.chip_rebuild.load(), 1);
  stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
  EXPECT_EQ(st->sid, before) << "a chip for 44.1 kHz does not fit a 48 kHz stream";
  EXPECT_EQ(lib::CONTROL.chip_rebuild.load(), 0);
  SCOPE_READOUTS.chip_settled = 0;
  ASSERT_TRUE(prepare_chip(2, 2, 48'000));
  stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
  EXPECT_NE(st->sid, before);
  EXPECT_EQ(SCOPE_READOUTS.chip_settled.load(), 1);
  PREPARED_CHIP.with([&](std::optional<ChipSwap>& v) {
    ASSERT_TRUE(v);
    EXPECT_EQ(v->old, before);
    EXPECT_EQ(v->fresh, nullptr);
  });
  // The song goes on on the new chip: the voices sound again within a few buffers.
  float peak = 0;
  for (int i = 0; i < 20; ++i) {
    stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
    for (float x : buf) peak = std::max(peak, std::fabs(x));
  }
  EXPECT_GT(peak, 0.01f);
  // A second chip waits while the first swapped-out one is not freed yet.
  sid_chip* const second = st->sid;
  PREPARED_CHIP.with([&](std::optional<ChipSwap>& v) {
    v->fresh = make_engine_chip(48'000);
    v->rate = 48'000;
  });
  lib::CONTROL.chip_rebuild = 1;
  stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
  EXPECT_EQ(st->sid, second);
  EXPECT_EQ(lib::CONTROL.chip_rebuild.load(), 1);
  collect_old_chip();
  stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
  EXPECT_NE(st->sid, second);
  collect_old_chip();
  lib::TRANSPORT_SHARED.transport_state = 0;
  reset_requests();
}

// The timeline, the peak pairs and the prepared chip each held by another thread: the buffer
// still plays; the marks and pairs wait (the newest 64 marks of each kind) and go out with
// the first buffer that finds the lock free; the chip waits with its request raised.
TEST(NonBlocking, BusyTimelinePeaksAndChipSlotsAreLeftForALaterBuffer) {
  lib::TIMELINE_READOUTS.timeline.put(std::nullopt);
  CALLBACK_READOUTS.output_peaks.take();
  auto st = started_state(song_image(melody_song()));
  lib::TRANSPORT_SHARED.transport_state = 1;
  lib::CONTROL.scopes_shown = 1;
  std::vector<float> buf(1024 * 2);
  ASSERT_TRUE(prepare_chip(1, 0, 48'000));
  sid_chip* const chip = st->sid;
  std::atomic<bool> held{false}, release{false};
  std::thread t([&] {
    lib::TIMELINE_READOUTS.timeline.with([&](auto&) {
      CALLBACK_READOUTS.output_peaks.with([&](auto&) {
        PREPARED_CHIP.with([&](auto&) {
          held = true;
          while (!release) std::this_thread::yield();
        });
      });
    });
  });
  while (!held) std::this_thread::yield();
  const uint64_t pairs = CALLBACK_READOUTS.peak_pairs_total.load();
  for (int i = 0; i < 100; ++i) stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
  EXPECT_EQ(st->sid, chip);
  EXPECT_EQ(lib::CONTROL.chip_rebuild.load(), 1);
  EXPECT_EQ(CALLBACK_READOUTS.peak_pairs_total.load(), pairs);
  EXPECT_LE(st->tick_marks.size, 64u);
  EXPECT_LE(st->step_marks.size, 64u);
  EXPECT_GT(st->tick_marks.size, 0u);
  release = true;
  t.join();
  stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
  EXPECT_NE(st->sid, chip);
  EXPECT_EQ(CALLBACK_READOUTS.peak_pairs_total.load() - pairs, std::min<uint64_t>(st->pairs_published - pairs, PeakPairs::kSize));
  lib::TIMELINE_READOUTS.timeline.with([](std::optional<lib::Timeline>& tl) {
    ASSERT_TRUE(tl);
    EXPECT_GE(tl->frames.count, 64u);
    EXPECT_LE(tl->frames.count, 66u);
  });
  collect_old_chip();
  lib::CONTROL.scopes_shown = 0;
  lib::TRANSPORT_SHARED.transport_state = 0;
  lib::TIMELINE_READOUTS.timeline.put(std::nullopt);
  reset_requests();
}

// A play routine that never returns does not end the process: its call stops at the cap,
// playback stops with the status line "preview: run_call(0x....) did not return", the buffer
// is silence and the next good image plays again.
TEST(Faults, APlayRoutinePastItsCapStopsPlaybackWithAStatusLine) {
  const ImageRef good = song_image(melody_song());
  ASSERT_TRUE(good);
  auto st = started_state(good);
  // The play routine jumps into a loop of its own at $C000.
  const uint16_t play = st->player->routines().play;
  for (auto [at, byte] : {std::pair<uint16_t, uint8_t>{play, 0x4C}, {uint16_t(play + 1), 0x00},
                          {uint16_t(play + 2), 0xC0}, {0xC000, 0x4C}, {0xC001, 0x00}, {0xC002, 0xC0}})
    st->player->poke(at, byte);
  std::vector<float> buf(256 * 2);
  lib::TRANSPORT_SHARED.transport_state = 1;
  stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
  EXPECT_FALSE(st->has_player);
  char want[64];
  std::snprintf(want, sizeof want, "preview: run_call(0x%04x) did not return", unsigned(play));
  EXPECT_EQ(status_line(*st), want);
  for (float x : buf) ASSERT_EQ(x, 0.0f);
  lib::PUBLISHED.pending_image.put(good);
  CALLBACK_REQUESTS.restart = 1;
  float peak = 0;
  for (int i = 0; i < 40; ++i) {
    stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
    for (float x : buf) peak = std::max(peak, std::fabs(x));
  }
  EXPECT_TRUE(st->has_player);
  EXPECT_GT(peak, 0.01f);
  lib::TRANSPORT_SHARED.transport_state = 0;
  reset_requests();
}

// The file preview owns the buffer: its samples fade in over 6 ms while CALLBACK_REQUESTS.file_preview is 1 and
// out while it is 2, after which the callback sets it to 0 and empties the ring; an empty ring
// plays silence without waiting.
TEST(FilePreview, FadesInPlaysTheRingAndFadesOutToOff) {
  auto st = started_state(song_image(melody_song()));
  FILE_PREVIEW_QUEUE.clear();
  std::vector<int16_t> samples(4000, 16384);  // half scale
  ASSERT_EQ(FILE_PREVIEW_QUEUE.push(samples.data(), samples.size()), samples.size());
  CALLBACK_REQUESTS.file_preview = 1;
  std::vector<float> buf(1024);  // 512 stereo frames
  stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
  // Frame n at gain min((n + 1) / 288, 1), on both channels.
  EXPECT_NEAR(buf[0], 0.5f / 288, 1e-6);
  EXPECT_NEAR(buf[2 * 143], 0.5f * 144 / 288, 1e-4);
  EXPECT_EQ(buf[2 * 143], buf[2 * 143 + 1]);
  EXPECT_FLOAT_EQ(buf[2 * 400], 0.5f);
  EXPECT_EQ(FILE_PREVIEW_QUEUE.size(), 4000u - 512u);
  CALLBACK_REQUESTS.file_preview = 2;
  stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
  EXPECT_NEAR(buf[0], 0.5f * 287 / 288, 1e-4);
  EXPECT_EQ(buf[2 * 300], 0.0f);
  EXPECT_EQ(CALLBACK_REQUESTS.file_preview.load(), 0);
  EXPECT_EQ(FILE_PREVIEW_QUEUE.size(), 0u);
  // Nothing queued: silence.
  CALLBACK_REQUESTS.file_preview = 1;
  stream_callback(*st, SampleFormat::f32, buf.data(), buf.size(), false, 0);
  for (float x : buf) ASSERT_EQ(x, 0.0f);
  CALLBACK_REQUESTS.file_preview = 0;
  reset_requests();
}

// The chip takes sample rates below its clock (985,248.6 Hz) with fewer than 2,000 cycles a
// sample; a stream or a prepared chip at another rate is refused with one line, never used.
TEST(Faults, ARateTheChipRefusesIsReportedNotUsed) {
  for (uint64_t rate : {400ull, 1'000'000ull, 500ull, 96'000ull}) {
    SCOPED_TRACE(rate);
    const bool refused = rate == 400 || rate == 1'000'000;
    const std::string text = "the SID emulation refuses the sample rate " + std::to_string(rate);
    auto st = make_playback_state(rate, 2, 1);
    EXPECT_EQ(!st, refused);
    if (!st) {
      EXPECT_EQ(st.error(), text);
    }
    lib::CONTROL.chip_rebuild = 0;
    auto chip = prepare_chip(1, 0, rate);
    EXPECT_EQ(!chip, refused);
    if (!chip) {
      EXPECT_EQ(chip.error(), text);
      EXPECT_EQ(lib::CONTROL.chip_rebuild.load(), 0) << "nothing to take";
    }
  }
  PREPARED_CHIP.take();
  lib::CONTROL.chip_rebuild = 0;
  STREAM_RATE = 48'000;
}

}  // namespace
}  // namespace engine
