// The control setters and the readouts against the real callback, player, CPU and chip: a small
// song packed by hand, its image built as the store builds one, the callback called with buffers.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <deque>
#include <filesystem>
#include <thread>

#include "csrc/sidchip/sidchip.h"
#include "sidcore/engine/callback.h"
#include "sidcore/engine/control.h"
#include "sidcore/engine/device.h"
#include "sidcore/engine/engine_readouts.h"
#include "sidcore/engine/scope_replay.h"
#include "sidcore/engine/supervisor.h"
#include "sidcore/pack3/image/image_testing.h"

namespace lib {
namespace {

std::shared_ptr<const pack3::PlayerImage> make_image(pack3::Packed p) {
  auto img = pack3::PlayerImage::from_packed(std::move(p), 0x0800, pack3::SourceChoice::embedded);
  EXPECT_TRUE(img) << (img ? "" : img.error());
  return std::make_shared<const pack3::PlayerImage>(std::move(*img));
}

// Every owned engine struct back to its start (no image waiting), and the images let go dropped.
void reset_engine() {
  reset_requests();
  drain_retired_images();
}

class ControlOnCallback : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine();
    auto st = engine::make_playback_state(48'000, 2, 2);
    ASSERT_TRUE(st) << st.error();
    state = std::move(*st);
    pack3::Packed song =
        player::testing::simple_song({0xA0, 0x81, 0x30, 0xA0, 0x81, 0x34, 0xA0, 0x81, 0x37, 0x00}, 3);
    song.images.records = {pack3::RecordImage{0, {}}};  // song instrument 0, for live notes
    PUBLISHED.pending_image.put(engine::ImageRef(make_image(std::move(song))));
    engine::CALLBACK_REQUESTS.restart = 1;
    buffer();
    ASSERT_TRUE(state->has_player);
  }
  void TearDown() override {
    state.reset();
    reset_engine();
  }
  void buffer() {
    engine::stream_callback(*state, engine::SampleFormat::f32, buf.data(), buf.size(), false, 0);
  }
  std::unique_ptr<engine::PlaybackState> state;
  std::vector<float> buf = std::vector<float>(512 * 2);
};

TEST_F(ControlOnCallback, PlaySeekPauseAndTheClipLoopGoThroughTheCallbacksFlags) {
  TRANSPORT_SHARED.transport_state = 1;
  for (int i = 0; i < 40; ++i) buffer();
  const uint32_t played = TRANSPORT_SHARED.play_pos.load();
  EXPECT_GT(played, 0u);

  CONTROL.clip_loop = 1;
  EXPECT_TRUE(seek(2));  // a seek ends the clip loop and says so
  EXPECT_EQ(CONTROL.clip_loop.load(), 0);
  EXPECT_EQ(CONTROL.loop_changed.load(), 1);
  EXPECT_EQ(TRANSPORT_SHARED.resume_pos.load(), 2u);
  EXPECT_FALSE(seek(2));
  buffer();
  EXPECT_EQ(TRANSPORT_SHARED.seek_pending.load(), 0);  // taken by the callback
  EXPECT_LT(TRANSPORT_SHARED.play_pos.load(), played);
  EXPECT_EQ(transport_state(), PlayState::playing);

  TRANSPORT_SHARED.transport_state = 2;  // paused: the playhead stands where the seek put it
  buffer();
  seek(5);
  buffer();
  EXPECT_EQ(TRANSPORT_SHARED.play_pos.load(), 5u);
  EXPECT_EQ(transport_state(), PlayState::paused);
}

TEST_F(ControlOnCallback, LiveNotesAndReleasesAreTakenByTheNextBuffer) {
  engine::CALLBACK_REQUESTS.keys_voices = 2;  // the keys play voice 2 while the song stands
  const uint32_t before = live_event_serial(1);
  EXPECT_EQ(publish_live_note(1, 48, 0, false), before);  // the serial it said the next one carries
  EXPECT_EQ(live_event_serial(1), before + 1);
  EXPECT_EQ(engine::CALLBACK_REQUESTS.live_note[1].note_instr.load(), 48u << 8);
  EXPECT_EQ(engine::CALLBACK_REQUESTS.live_note[1].held.load(), 1);
  buffer();
  EXPECT_EQ(engine::CALLBACK_REQUESTS.live_note[1].new_event.load(), 0);
  const auto regs = sid_registers_now();
  EXPECT_EQ(regs[7 + 4] & 1, 1) << "voice 2's gate is on after the strike";

  silence_voice(1);
  EXPECT_EQ(CONTROL.release_serial[1].load(), before + 1);
  EXPECT_EQ(engine::CALLBACK_REQUESTS.live_note[1].held.load(), 0);
  buffer();
  EXPECT_EQ(engine::CALLBACK_REQUESTS.live_note[1].release.load(), 0);
  EXPECT_EQ(sid_registers_now()[7 + 4] & 1, 0) << "the release took the gate off";

  // Voices above 2 are ignored; channels above 4 read the bend's counter.
  const uint32_t bends = live_event_serial(4);
  EXPECT_EQ(publish_live_note(3, 48, 0, false), 0u);
  set_live_bend(0xFF, 1.5f);
  EXPECT_EQ(CONTROL.live_bend_voices.load(), 7);
  EXPECT_EQ(live_event_serial(9), bends + 1);
  engine::CALLBACK_REQUESTS.keys_voices = 0;
}

TEST(Control, SettersStoreWhatTheCallbackReads) {
  reset_engine();
  set_output_pair(false, 4);
  EXPECT_EQ(engine::CALLBACK_REQUESTS.output_pair.load(), 0xFFFFFFFFu);
  EXPECT_EQ(output_pair(), std::nullopt);
  set_output_pair(true, 2);
  EXPECT_EQ(output_pair(), 2);
  set_output_pair(false, 0);

  set_voice_mutes(0xFE);
  EXPECT_EQ(voice_mutes(), 6);
  set_voice_mutes(0);
  set_instrument_solos(1ull << 63);
  EXPECT_EQ(engine::CALLBACK_REQUESTS.instrument_solos.load(), 1ull << 63);
  set_instrument_solos(0);

  CONTROL.chip_rebuild = 0;
  SCOPE_READOUTS.chip_settled = 0;
  const uint8_t model = chip_model();
  EXPECT_EQ(set_chip_model(model), model);
  EXPECT_EQ(CONTROL.chip_rebuild.load() | SCOPE_READOUTS.chip_settled.load(), 0);  // the same model raises nothing
  set_chip_model(model == 1 ? 2 : 1);
  EXPECT_EQ(CONTROL.chip_rebuild.load() & SCOPE_READOUTS.chip_settled.load(), 1);
  set_chip_model(model);

  // The vibrato stick: each change numbers itself and leaves 1 (up) or 2 (down); the same
  // position again changes nothing.
  const uint32_t stick = CONTROL.stick_serial.load();
  EXPECT_TRUE(set_stick_on(true));
  EXPECT_EQ(CONTROL.stick_request.load(), 1);
  EXPECT_EQ(CONTROL.stick_serial.load(), stick + 1);
  CONTROL.stick_request = 0;
  EXPECT_FALSE(set_stick_on(true));
  EXPECT_EQ(CONTROL.stick_request.load(), 0);
  EXPECT_EQ(CONTROL.stick_serial.load(), stick + 1);
  EXPECT_TRUE(set_stick_on(false));
  EXPECT_EQ(CONTROL.stick_request.load(), 2);
  EXPECT_EQ(CONTROL.stick_serial.load(), stick + 2);

  // A change of the signal path empties the replay thread's trace as well (a new generation);
  // no change empties nothing.
  const uint64_t generation = engine::REPLAY_GENERATION.load();
  set_signal_path_open(true);
  set_signal_path_open(true);
  set_signal_path_open(false);
  EXPECT_EQ(engine::REPLAY_GENERATION.load(), generation + 2);

  // The frame tap: on raises the scope thread's restart, off does not.
  SCOPE_READOUTS.chip_settled = 0;
  set_scope_frames(true);
  EXPECT_EQ(engine::FRAME_FEED.scope_frames_on.load(), 1);
  EXPECT_EQ(SCOPE_READOUTS.chip_settled.exchange(0), 1);
  set_scope_frames(false);
  EXPECT_EQ(engine::FRAME_FEED.scope_frames_on.load(), 0);
  EXPECT_EQ(SCOPE_READOUTS.chip_settled.load(), 0);

  set_loop(true);
  EXPECT_TRUE(loop_on());
  EXPECT_EQ(CONTROL.loop_changed.exchange(0), 1);
  set_loop(false);
  CONTROL.loop_changed = 0;
  reset_engine();
}

// What one test leaves set does not reach the next: the reset puts the requests, the live input
// (bend, vibrato stick, held notes, chords), the transport, the callback's and the scope thread's
// read-outs, the published image's results, the output's state and the supervisor's settings
// back to their starts, the non-zero ones included.
TEST(Control, ResetRequestsLeavesNothingForTheNextTest) {
  set_live_bend(5, 2.0f);
  set_stick_on(true);
  publish_live_note(1, 60, 3, true);
  post_arp_chord(2, std::vector<uint8_t>{0, 4, 7}, 1, true, true);
  set_output_pair(true, 2);
  set_scope_mode(3);
  CONTROL.stick_vibrato = 0x1234;
  TRANSPORT_SHARED.transport_state = 1;
  TRANSPORT_SHARED.chip_model = 1;
  engine::CALLBACK_REQUESTS.keys_voices = 7;
  engine::COUNT_IN_STATE.running = 1;
  engine::METRO.count_in_end = 40;
  engine::set_click(70, 90);
  engine::CALLBACK_READOUTS.play_tick = 99;
  engine::CALLBACK_READOUTS.sid_now[4] = 0x41;
  engine::PLAYBACK_READOUTS.raster_peak = 5000;
  engine::PLAYBACK_READOUTS.voice_now.instrument[0] = 2;
  engine::PLAYBACK_READOUTS.lane_positions.at[2][1] = 7;
  TIMELINE_READOUTS.heard_log[1].count = 3;
  TIMELINE_READOUTS.image_glide_flag = 1;
  engine::SCOPE_READOUTS.chip_settled = 1;
  engine::SCOPE_READOUTS.envelope_states.put(std::array<uint8_t, 3>{1, 2, 3});
  PUBLISHED.first_build_ok = 1;
  PUBLISHED.click_bar_beats = 3;
  PUBLISHED.pack_error.put("a song that did not build");
  PUBLISHED.song_name.put("earlier");
  const uint32_t serial = PUBLISHED.image_serial.fetch_add(1) + 1;
  engine::OUTPUT_STATE.output_rate = 44'100;
  engine::OUTPUT_STATE.output_lost = 1;
  engine::SUPERVISOR.low_latency = 1;
  engine::SUPERVISOR.output_device_name.put("USB Audio");
  engine::SUPERVISOR.open_output_count = 2;
  reset_requests();
  EXPECT_EQ(CONTROL.live_bend_voices.load(), 0);
  EXPECT_EQ(CONTROL.live_bend_semitones.load(), 0.0f);
  EXPECT_EQ(CONTROL.stick_on.load(), 0);
  EXPECT_EQ(CONTROL.stick_request.load(), 0);
  EXPECT_EQ(CONTROL.stick_serial.load(), 0u);
  for (uint8_t v = 0; v < 3; ++v) {
    EXPECT_EQ(engine::CALLBACK_REQUESTS.live_note[v].held.load(), 0) << int(v);
    EXPECT_EQ(engine::CALLBACK_REQUESTS.live_note[v].new_event.load(), 0) << int(v);
    EXPECT_EQ(engine::CALLBACK_REQUESTS.live_note[v].arp_request.load(), 0) << int(v);
    EXPECT_EQ(CONTROL.live_serial[v].load(), 0u) << int(v);
  }
  EXPECT_FALSE(engine::CALLBACK_REQUESTS.arp_chords.get().has_value());
  EXPECT_EQ(output_pair(), std::nullopt);
  EXPECT_EQ(CONTROL.scope_mode.load(), 1);
  EXPECT_EQ(CONTROL.stick_vibrato.load(), kDefaultStickVibrato);
  EXPECT_EQ(TRANSPORT_SHARED.transport_state.load(), 0);
  EXPECT_EQ(TRANSPORT_SHARED.chip_model.load(), 2);
  EXPECT_EQ(engine::CALLBACK_REQUESTS.keys_voices.load(), 0);
  EXPECT_EQ(engine::COUNT_IN_STATE.running.load(), 0);
  EXPECT_EQ(engine::METRO.count_in_end.load(), 0u);
  EXPECT_EQ(engine::METRO.click_note.load(), 58);
  EXPECT_EQ(engine::METRO.click_level.load(), 50);
  EXPECT_EQ(engine::CALLBACK_READOUTS.play_tick.load(), 0u);
  EXPECT_EQ(engine::CALLBACK_READOUTS.sid_now[4].load(), 0);
  EXPECT_EQ(engine::PLAYBACK_READOUTS.raster_peak.load(), 0u);
  EXPECT_EQ(engine::PLAYBACK_READOUTS.voice_now.instrument[0].load(), 255);
  EXPECT_EQ(engine::PLAYBACK_READOUTS.lane_positions.at[2][1].load(), 0xFFFF);
  EXPECT_EQ(TIMELINE_READOUTS.heard_log[1].count.load(), 0u);
  EXPECT_EQ(TIMELINE_READOUTS.image_glide_flag.load(), 0);
  EXPECT_EQ(engine::SCOPE_READOUTS.chip_settled.load(), 0);
  EXPECT_FALSE(engine::SCOPE_READOUTS.envelope_states.get().has_value());
  EXPECT_EQ(PUBLISHED.first_build_ok.load(), 0);
  EXPECT_EQ(PUBLISHED.click_bar_beats.load(), 4);
  EXPECT_FALSE(PUBLISHED.pack_error.get().has_value());
  EXPECT_FALSE(PUBLISHED.song_name.get().has_value());
  EXPECT_EQ(PUBLISHED.image_serial.load(), serial) << "a serial never comes back";
  EXPECT_EQ(engine::OUTPUT_STATE.output_rate.load(), 0u);
  EXPECT_EQ(engine::OUTPUT_STATE.output_lost.load(), 0);
  EXPECT_EQ(engine::SUPERVISOR.low_latency.load(), 0);
  EXPECT_FALSE(engine::SUPERVISOR.output_device_name.get().has_value());
  EXPECT_EQ(engine::SUPERVISOR.open_output_count.load(), 0u);
}

TEST(Readouts, LaneStatesAndPositionsUnpackPerVoice) {
  engine::PLAYBACK_READOUTS.lane_states[2] = 0b11'10'01;  // voice 1 taken, voice 2 held over, voice 3 code 3
  EXPECT_EQ(lane_states(2), 1u | 2u << 8 | 0u << 16);
  EXPECT_EQ(lane_states(6), 0u);
  engine::PLAYBACK_READOUTS.lane_states[2] = 0;
  engine::PLAYBACK_READOUTS.lane_positions.at[4][1] = 17;
  const auto p = lane_positions(4);
  EXPECT_EQ(p[0], std::nullopt);
  EXPECT_EQ(p[1], 17);
  engine::PLAYBACK_READOUTS.lane_positions.at[4][1] = 0xFFFF;
  engine::PLAYBACK_READOUTS.voice_notes[0] = 40;
  engine::PLAYBACK_READOUTS.voice_notes[1] = 0;  // the callback's own slots: earlier runs may have left notes
  engine::PLAYBACK_READOUTS.voice_notes[2] = 95;
  EXPECT_EQ(voice_notes(), 40u | 95u << 16);
  engine::PLAYBACK_READOUTS.voice_notes[0] = 0;
  engine::PLAYBACK_READOUTS.voice_notes[2] = 0;
}

TEST(Readouts, EnvelopeHoldTimeCountsTheNewestEqualReadings) {
  engine::SCOPE_READOUTS.envelope_history.with([](std::optional<std::array<std::deque<uint8_t>, 3>>& h) {
    h.emplace();
    (*h)[0].assign(1600, 9);  // a whole history unchanged
    (*h)[1] = {1, 2, 3, 7, 7, 7};
  });
  const std::array<float, 3> t = envelope_hold_times();
  EXPECT_FLOAT_EQ(t[0], float(1600 / 400.99658));
  EXPECT_FLOAT_EQ(t[1], float(3 / 400.99658));
  EXPECT_EQ(t[2], 0.0f);  // no readings
  engine::SCOPE_READOUTS.envelope_history.with([](std::optional<std::array<std::deque<uint8_t>, 3>>& h) { h.reset(); });
  EXPECT_EQ(envelope_hold_times(), (std::array<float, 3>{}));
}

TEST(Readouts, PlayerLoadKeepsItsHistoryOfTheLastFrames) {
  engine::zero_raster_stats(true);
  EXPECT_EQ(player_load(), std::nullopt);
  EXPECT_TRUE(player_load_history(600).empty());
  for (uint32_t i = 1; i <= 1000; ++i) engine::raster_update(i);
  const auto h = player_load_history(600);
  ASSERT_EQ(h.size(), 511u);
  EXPECT_EQ(h.front(), 490u);
  EXPECT_EQ(h.back(), 1000u);
  const auto l = player_load();
  ASSERT_TRUE(l);
  EXPECT_EQ(l->min, 1.0f);
  EXPECT_EQ(l->max, 1000.0f);
  EXPECT_FLOAT_EQ(l->mean, 500.5f);
  EXPECT_FLOAT_EQ(player_load_lines()->max, 1000.0f / 63);
  engine::PLAYBACK_READOUTS.raster_reset = 1;  // a rewind or seek: the statistics start again, the peak stays
  engine::raster_update(7);
  EXPECT_EQ(player_load()->max, 7.0f);
  EXPECT_EQ(player_peak(), 1000u);  // the peak outlives the reset
  engine::zero_raster_stats(false);
  EXPECT_EQ(player_load(), std::nullopt);
  EXPECT_EQ(player_peak(), 1000u);
  engine::zero_raster_stats(true);
  EXPECT_EQ(player_peak(), 0u);
}

// A timeline at 48 kHz: X = 957.6 samples a frame.
Timeline timeline_with_ticks(std::initializer_list<Mark> ticks) {
  Timeline t;
  t.rate = 48'000;
  for (Mark m : ticks) t.ticks.push(m);
  return t;
}

TEST(HeardTick, PlacesASampleOnTheTickAndFrameHeardThen) {
  const double X = 48'000 * 19'656 / 985'248.6111111111;
  struct Case {
    const char* what;
    double sample;
    Heard want;
  };
  // Ticks of 6 frames at 0 and 6X, then 12X.
  Timeline t = timeline_with_ticks({{0, 10}, {uint64_t(6 * X), 11}, {uint64_t(12 * X), 12}});
  t.buffer_end = uint64_t(13 * X);
  const Case cases[] = {
      {"two frames into tick 10", 2 * X, {2, 10 + 2 * X / uint64_t(6 * X)}},
      {"nearer to tick 11 than to its last frame", 6 * X - 10, {0, 11}},
      {"before every mark", -5, {0, 10}},
  };
  for (const Case& c : cases) {
    const Heard h = heard_tick_at(t, c.sample, nullptr);
    EXPECT_EQ(h.frame, c.want.frame) << c.what;
    EXPECT_NEAR(h.tick, c.want.tick, 1e-9) << c.what;
  }
  EXPECT_EQ(heard_tick_at(Timeline{}, 100, nullptr), (Heard{0, 0}));
}

TEST(HeardTick, TheNewestTickIsMeasuredAgainstItsKnownLength) {
  const double X = 48'000 * 19'656 / 985'248.6111111111;
  Timeline t = timeline_with_ticks({{0, 4}});
  t.buffer_end = uint64_t(2 * X);  // only two frames of tick 4 played so far
  // Three frames in: without the tick's length that is past the buffer's end, so the next tick.
  EXPECT_EQ(heard_tick_at(t, 3 * X, nullptr), (Heard{0, 5}));
  // The published image says tick 4 lasts 6 frames: three frames in, half way through it.
  const Heard h = heard_tick_at(t, 3 * X, [](uint32_t) -> std::optional<double> { return 6.0; });
  EXPECT_EQ(h.frame, 3);
  EXPECT_NEAR(h.tick, 4.5, 1e-9);
}

TEST(HeardTick, ByFramesCountsTheFramesOfTheTick) {
  Timeline t;
  // Position 7 for three frames, then position 8 for two: 8's tick is 3 frames long.
  for (uint64_t f = 0; f < 5; ++f) t.frames.push({f * 1000, f < 3 ? 7u : 8u});
  const Heard h = heard_tick_by_frames_at(t, 4500);
  EXPECT_EQ(h.frame, 1);
  EXPECT_NEAR(h.tick, 7 + 1.0 / 3, 1e-9);
}

TEST(Timeline, TheAudibleClockClampsToItsKnownRange) {
  Timeline t;
  const Instant now = std::chrono::steady_clock::now();
  EXPECT_EQ(timeline_sample(t, now), std::nullopt);
  t.anchor = now;
  t.base = 10'000;
  t.lo = 9'500;
  t.hi = 12'000;
  t.rate = 1'000;
  t.latency_known = true;
  t.latency = 100;
  EXPECT_NEAR(*timeline_sample(t, now + std::chrono::seconds(1)), 10'900, 1e-6);
  EXPECT_NEAR(*timeline_sample(t, now - std::chrono::milliseconds(200)), 9'700, 1e-6);
  EXPECT_EQ(*timeline_sample(t, now - std::chrono::seconds(5)), 9'500);  // never below lo
  EXPECT_NEAR(*timeline_sample(t, now - std::chrono::seconds(5), false), 9'900, 1e-6);
}

// The sample whose song position is heard at an instant: the audible clock's sample less the
// click delay (at 1,000 samples a second, 1 s after an anchor at 10,000 with 100 of latency:
// 10,900; with a 50 ms click delay 10,850), and the heard position is that sample's.
TEST(Timeline, TheHeardSampleIsTheAudibleClockLessTheClickDelay) {
  const Instant now = std::chrono::steady_clock::now();
  TIMELINE_READOUTS.timeline.put(std::nullopt);
  EXPECT_EQ(heard_sample_at(now), std::nullopt);
  Timeline t;
  t.anchor = now;
  t.base = 10'000;
  t.lo = 0;
  t.hi = 20'000;
  t.rate = 1'000;
  t.latency_known = true;
  t.latency = 100;
  for (uint32_t k = 0; k < 8; ++k) t.ticks.push({10'000 + 200ull * k, 40 + k});
  t.restart = timeline_restart().serial;  // the newest restart's marks
  TIMELINE_READOUTS.timeline.put(t);
  const Instant later = now + std::chrono::seconds(1);
  EXPECT_NEAR(*heard_sample_at(later), 10'900, 1e-6);
  engine::METRO.click_delay_us = 50'000;
  EXPECT_NEAR(*heard_sample_at(later), 10'850, 1e-6);
  // 10,850 lies 50 samples into the tick that began at 10,800 (tick 44, 200 samples long).
  EXPECT_NEAR(heard_tick(later).tick, 44.25, 1e-9);
  EXPECT_EQ(heard_tick(later), heard_tick_at(t, *heard_sample_at(later), nullptr));
  engine::METRO.click_delay_us = 0;
  TIMELINE_READOUTS.timeline.put(std::nullopt);
}

// The output wave: the held pairs oldest first, and the pair heard now: the pair position at
// the timeline's last buffer less the samples from the heard one to that buffer's end.
TEST(OutputWave, PairsOldestFirstAndThePositionHeardNow) {
  engine::CALLBACK_READOUTS.output_peaks.with([](std::optional<engine::PeakPairs>& r) {
    r.emplace();
    for (int16_t k = 0; k < 1300; ++k) r->push({static_cast<int16_t>(-k), k});
  });
  engine::CALLBACK_READOUTS.peak_pairs_total = 1300;
  TIMELINE_READOUTS.timeline.put(std::nullopt);
  OutputWave w = output_wave(Instant{});
  ASSERT_EQ(w.values.size(), 2u * engine::PeakPairs::kSize);
  EXPECT_EQ(w.values[0], -20);  // the oldest 20 were overwritten
  EXPECT_EQ(w.values[1], 20);
  EXPECT_EQ(w.values.back(), 1299);
  EXPECT_EQ(w.total, 1300u);
  EXPECT_EQ(w.position, 1300.0) << "no timeline: the total";
  const Instant at = std::chrono::steady_clock::now();
  TIMELINE_READOUTS.timeline.with([&](std::optional<Timeline>& t) {
    t.emplace();
    t->anchor = at;
    t->base = 10'000;
    t->lo = 0;
    t->hi = 10'512;
    t->rate = 48'000;
    t->latency_known = true;
    t->latency = 1'000;
    t->pair_position = 1'290;
    t->samples_per_pair = 187;
  });
  // Heard at the anchor: sample 10,000 - 1,000; the buffer ends 1,512 samples later.
  w = output_wave(at);
  EXPECT_NEAR(w.position, 1290.0 - 1512.0 / 187.0, 1e-9);
  TIMELINE_READOUTS.timeline.put(std::nullopt);
  engine::CALLBACK_READOUTS.output_peaks.take();
}

TEST(FrameRecords, OnlyHeldFramesAreRead) {
  engine::FRAME_FEED.signal_path_open = 1;
  engine::FRAME_FEED.replay_paused = 0;
  clear_signal_rings();
  for (uint64_t f = 0; f < 3005; ++f) {
    engine::FrameRecord r;
    r.regs[24] = static_cast<uint8_t>(f);
    r.count = f == 3004 ? 2 : 0;
    r.regval[0] = 24 | 15 << 8;
    r.cycle[0] = 5;
    r.regval[1] = 4 | 0x41 << 8;
    r.cycle[1] = 19'000;
    engine::publish_frame_record(r);
  }
  EXPECT_EQ(frame_registers(4), std::nullopt);  // dropped
  EXPECT_EQ(frame_registers(5).value()[24], 5);
  EXPECT_EQ(frame_registers(3005), std::nullopt);  // not played yet
  EXPECT_TRUE(frame_writes(4, 10).empty());
  const auto w = frame_writes(3003, 5);  // frame 3003 has no writes; the window stops at 3004
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0], (uint64_t{24 + 256 * 15} << 32) | (19'656 + 5));
  EXPECT_EQ(w[1], (uint64_t{4 + 256 * 0x41} << 32) | (19'656 + 19'000));

  set_signal_hold(true);
  set_signal_hold(true);
  engine::FrameRecord held;
  held.regs[24] = 99;
  engine::publish_frame_record(held);  // not recorded while held
  EXPECT_EQ(frame_registers(3005), std::nullopt);
  EXPECT_TRUE(frame_registers(5).has_value());  // holding keeps what was recorded
  set_signal_hold(false);
  EXPECT_EQ(frame_registers(5), std::nullopt);  // releasing starts afresh
  engine::publish_frame_record(held);
  EXPECT_EQ(frame_registers(0).value()[24], 99);  // numbered from 0 again
  engine::FRAME_FEED.signal_path_open = 0;
  clear_signal_rings();
}

TEST(HeardEvents, TheOldestEventAtOrAfterTheSerialUnlessItWasOverwritten) {
  for (HeardChannel& c : TIMELINE_READOUTS.heard_log) {  // other tests log events too
    c.count = 0;
    for (auto& rec : c.at) rec[0] = rec[1] = 0;
  }
  auto log = [](uint8_t ch, uint32_t serial, uint64_t sample) {
    log_heard_event(ch, serial, sample, uint16_t(serial * 10), serial == 7 ? 0x80 : 0);
  };
  for (uint32_t s = 5; s < 10; ++s) log(1, s, 1000 * s);
  EXPECT_EQ(heard_event(1, 6), (HeardEvent{true, 6000, 60, 0}));
  EXPECT_EQ(heard_event(1, 7).flags, 0x80);
  EXPECT_FALSE(heard_event(1, 10).found) << "not played yet";
  // A record whose two words disagree is skipped.
  TIMELINE_READOUTS.heard_log[1].at[3][1] = uint64_t{99} << 40;  // serial 8's record, half rewritten
  EXPECT_EQ(heard_event(1, 8).sample, 9000u);
  // Forty events all at or after the serial asked for: the oldest were overwritten.
  for (uint32_t s = 100; s < 140; ++s) log(9, s, s);  // channel 9 counts as 4
  EXPECT_FALSE(heard_event(4, 100).found);
  EXPECT_EQ(heard_event(4, 120), (HeardEvent{true, 120, 1200, 0}));
  // Serials wrap at 24 bits: 0x000002 lies after 0xFFFFFE.
  log(2, 0xFFFFFE, 1);
  log(2, 0x000002, 2);
  EXPECT_EQ(heard_event(2, 0xFFFFFF).sample, 2u);
}

// ---- The switch to the other chip model, in a process of its own (no model's tables built yet) ----

// The threads this process runs.
std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Waits up to 30 s for `done`, calling `poll` between looks.
template <class Done, class Poll>
bool wait_for(Done done, Poll poll) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// This thread plays the UI thread and the audio callback; the stream's 8580 chip is made here
// first, as the supervisor makes it. Exits 0 when the switch to the 6581 built no table on this
// thread, the callback took the new chip, a 6581, and no thread was left running; else a code
// naming the fault.
[[noreturn]] void switch_before_the_tables_and_exit(bool preloaded) {
  TRANSPORT_SHARED.chip_model = 2;
  auto made = engine::make_playback_state(48'000, 2, 2);
  if (!made) std::exit(2);
  engine::PlaybackState& st = **made;
  std::vector<float> buf(512 * 2);
  auto buffer = [&] { engine::stream_callback(st, engine::SampleFormat::f32, buf.data(), buf.size(), false, 0); };
  buffer();
  const std::size_t threads_at_rest = thread_count();
  if (preloaded) {
    // A chip rebuild of the same model (as a song of the 8580 opened, or the DAC set) starts the
    // 6581's build in the background; it ends, and leaves no thread behind.
    rebuild_chips();
    if (!wait_for([] { return sid_model_ready(1) != 0; }, [] {})) std::exit(3);
    if (!wait_for([&] { return thread_count() == threads_at_rest; }, [] {})) std::exit(4);
    buffer();
  }
  const unsigned builds = sid_model_builds_on_this_thread();
  sid_chip* const before = st.sid;
  set_chip_model(1);
  if (sid_model_builds_on_this_thread() != builds) std::exit(5);
  if (preloaded) {
    // The tables were there: the chip is made at once, the next buffer takes it.
    buffer();
    if (st.sid == before) std::exit(6);
  } else if (!wait_for([&] { return st.sid != before; }, buffer)) {
    std::exit(7);
  }
  if (sid_model_builds_on_this_thread() != builds) std::exit(8);
  if (!wait_for([&] { return thread_count() == threads_at_rest; }, [] {})) std::exit(9);
  // The callback's chip is of the new model, and its filter's tables are there.
  if (sid_chip_model(st.sid) != 1 || !sid_model_ready(1)) std::exit(10);
  std::exit(0);
}

TEST(ChipModelSwitchDeathTest, TheOtherModelsTablesAreBuiltOffThisThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(switch_before_the_tables_and_exit(false), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(switch_before_the_tables_and_exit(true), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lib
