// The store's engine side on real parts: the default song packed by the real packer, its image
// built with the embedded player, and the audio callback called directly with buffers.
#include "sidcore/store/lib_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "sidcore/engine/callback.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_instr_edits.h"
#include "sidcore/store/republish.h"

namespace {

class EngineSide : public ::testing::Test {
 protected:
  void SetUp() override {
    lib::reset_store();
    lib::reset_engine_side();
    lib::install_image_backend();
    lib::mark_ui_thread();
    lib::start_with_default_song();
    ASSERT_EQ(lib::pack_error(), std::nullopt) << "the default song packs";
    lib::TRANSPORT_SHARED.song_edited = 0;
  }
  void TearDown() override {
    state.reset();
    lib::set_image_backend(nullptr);
    lib::reset_engine_side();
    lib::reset_store();
    lib::PUBLISHED.pending_image.put(std::nullopt);
    lib::drain_retired_images();
    engine::CALLBACK_REQUESTS.restart = 0;
  }
  // A playback state that has taken the published image.
  void open_callback() {
    auto st = engine::make_playback_state(48'000, 2, 2);
    ASSERT_TRUE(st) << st.error();
    state = std::move(*st);
    engine::CALLBACK_REQUESTS.restart = 1;
    buffer();
    ASSERT_TRUE(state->has_player);
  }
  void buffer(int n = 1) {
    for (int i = 0; i < n; ++i)
      engine::stream_callback(*state, engine::SampleFormat::f32, buf.data(), buf.size(), false, 0);
  }
  uint32_t generation() { return lib::PUBLISHED.song_generation.load(); }
  std::unique_ptr<engine::PlaybackState> state;
  std::vector<float> buf = std::vector<float>(512 * 2);
};

// A song of the other chip model makes its chip for the callback to swap in; the same model
// makes none.
TEST_F(EngineSide, ASongOfTheOtherChipModelRebuildsTheChip) {
  for (const bool other : {false, true}) {
    Song s = Song::new_song();
    s.params.sid_model = other ? (lib::chip_model() == 1 ? 2 : 1) : lib::chip_model();
    lib::CONTROL.chip_rebuild = 0;
    lib::new_song(s);
    EXPECT_EQ(lib::CONTROL.chip_rebuild.load(), other ? 1 : 0);
    EXPECT_EQ(lib::chip_model(), s.params.sid_model);
  }
  lib::poll_engine_jobs();
}

TEST_F(EngineSide, PlayPauseStopAndSeekMoveTheRealPlayhead) {
  open_callback();
  lib::start_playback();
  EXPECT_EQ(lib::transport_state(), lib::PlayState::playing);
  EXPECT_EQ(lib::playback_starts(), 1u);
  buffer(100);  // about a second
  const uint32_t played = lib::TRANSPORT_SHARED.play_pos.load();
  EXPECT_GT(played, 4u);

  lib::pause();
  EXPECT_EQ(lib::transport_state(), lib::PlayState::paused);
  buffer(5);
  EXPECT_EQ(engine::CALLBACK_REQUESTS.silence.load(), 0) << "the callback took the silence request";
  const uint32_t paused_at = lib::TRANSPORT_SHARED.play_pos.load();
  buffer(20);
  EXPECT_EQ(lib::TRANSPORT_SHARED.play_pos.load(), paused_at);

  lib::seek(2);
  buffer();
  EXPECT_EQ(lib::TRANSPORT_SHARED.play_pos.load(), 2u);
  lib::start_playback();
  buffer(30);
  EXPECT_GT(lib::TRANSPORT_SHARED.play_pos.load(), 2u);

  lib::stop();
  EXPECT_EQ(lib::transport_state(), lib::PlayState::stopped);
  buffer(5);
  EXPECT_EQ(lib::TRANSPORT_SHARED.play_pos.load(), 0u) << "stop rewinds";
  EXPECT_EQ(engine::CALLBACK_REQUESTS.rewind.load(), 0);
}

// A stop leaves its rewind for the callback once the song has faded out; a click on the ruler
// and Play made meanwhile (Space: the seek, then the play request) play from the clicked place,
// not from the rewound start, whether the callback ran between the stop and the click or not.
TEST_F(EngineSide, PlayFromAPlaceClickedRightAfterAStopStartsThere) {
  const uint32_t end = lib::with_song([](const Song* s) { return s ? s->end_tick() : 0u; });
  ASSERT_GE(end, 16u);
  const uint32_t to = end / 2;  // the song plays on past it within the buffers below
  open_callback();
  for (const int between : {0, 1, 3}) {
    SCOPED_TRACE(between);
    lib::start_playback();
    buffer(60);
    ASSERT_GT(lib::TRANSPORT_SHARED.play_pos.load(), 2u);
    lib::stop();
    buffer(between);
    lib::seek(to);
    lib::start_playback();
    uint32_t lowest = UINT32_MAX;
    for (int i = 0; i < 40; ++i) {
      buffer();
      lowest = std::min({lowest, lib::TRANSPORT_SHARED.play_pos.load(), engine::CALLBACK_READOUTS.play_tick.load(),
                         lib::heard_playhead_tick(std::chrono::steady_clock::now())});
    }
    // The sought player reads the tick before the clicked one until it plays the clicked row.
    EXPECT_GE(lowest + 1, to) << "played from " << lowest << ", not from the clicked " << to;
    EXPECT_GT(lib::TRANSPORT_SHARED.play_pos.load(), to) << "the song plays on from there";
    lib::stop();
    buffer(40);
  }
}

// Stop, a seek and Play, then an edit whose image is still to be built (a take arming its
// voice, a song edit, an undo), all before the callback's next buffer: the edit holds the
// sought place for the readers, and the song plays from there, not from where the earlier run
// stood when the edit came.
TEST_F(EngineSide, AnEditRightAfterASeekAndPlayLeavesTheSeekItsPlace) {
  const uint32_t end = lib::with_song([](const Song* s) { return s ? s->end_tick() : 0u; });
  ASSERT_GE(end, 16u);
  struct Edit {
    const char* what;
    void (*make)();
  };
  const Edit edits[] = {
      {"the take's voice", [] { lib::set_take_voices(1); }},
      {"a song edit", [] { lib::edit_song("Volume", [](Song& s) { s.params.volume = s.params.volume == 15 ? 14 : 15; }); }},
      {"an undo", [] { ASSERT_TRUE(lib::undo()); }},
  };
  open_callback();
  for (const Edit& e : edits) {
    for (const uint32_t to : {0u, end * 3 / 4}) {
      SCOPED_TRACE(std::string(e.what) + " after a seek to " + std::to_string(to));
      lib::edit_song("Volume", [](Song& s) { s.params.volume = s.params.volume == 15 ? 14 : 15; });  // for the undo
      lib::seek(to == 0 ? end / 4 : 0);  // the earlier run stands far from the seek's place
      lib::start_playback();
      buffer(50);
      const uint32_t earlier = lib::TRANSPORT_SHARED.play_pos.load();
      ASSERT_GE(std::max(earlier, to) - std::min(earlier, to), 4u) << "the earlier run stands at " << earlier;
      lib::stop();
      lib::seek(to);
      lib::start_playback();
      e.make();
      EXPECT_EQ(lib::position_readout_tick(), to) << "the readout holds the sought place";
      uint32_t lowest = UINT32_MAX, highest = 0;
      for (int i = 0; i < 20; ++i) {
        buffer();
        const uint32_t heard = lib::heard_playhead_tick(std::chrono::steady_clock::now());
        lowest = std::min(lowest, heard);
        highest = std::max(highest, heard);
      }
      // The sought player reads the tick before the sought one until it plays that row.
      EXPECT_GE(lowest + 1, to) << "the playhead showed " << lowest;
      EXPECT_LE(highest, to + 3) << "the playhead showed " << highest << " (the earlier run stood at " << earlier << ")";
      const uint32_t at = lib::TRANSPORT_SHARED.play_pos.load();
      EXPECT_GE(at + 1, to);
      EXPECT_LE(at, to + 3) << "the song plays from " << at << ", not from the sought " << to;
      lib::stop();
      lib::set_take_voices(0);
      buffer(40);
    }
  }
}

// The song ends in the callback while an edit holds the position for its image (the UI thread
// found no seek waiting, then wrote the song's place as the callback ended the song): the song
// still stops rewound, not at the place the edit held.
TEST_F(EngineSide, AnEditHoldingThePlaceAsTheSongEndsLeavesItRewound) {
  // The song stops at its loop's end while the loop button is off.
  const uint32_t end = 24;
  lib::set_locators(0, 0, end, true);
  lib::sync_locators();
  open_callback();
  lib::seek(end - 4);
  lib::start_playback();
  lib::set_loop(false);
  int buffers = 0;
  for (; buffers < 400 && lib::transport_state() == lib::PlayState::playing; ++buffers) buffer();
  ASSERT_EQ(lib::transport_state(), lib::PlayState::stopped) << "the song ended within " << buffers << " buffers";
  const uint32_t ended_at = lib::TRANSPORT_SHARED.play_pos.load();
  ASSERT_GE(ended_at, end - 4);
  // The edit's late write of the place it held, as it lands right after the song's end.
  lib::TRANSPORT_SHARED.resume_pos = ended_at;
  lib::TRANSPORT_SHARED.image_stale = 1;
  lib::republish_current();
  lib::TRANSPORT_SHARED.song_edited = 1;
  buffer(60);
  EXPECT_EQ(lib::transport_state(), lib::PlayState::stopped);
  EXPECT_EQ(lib::TRANSPORT_SHARED.play_pos.load(), 0u) << "the song stopped at " << ended_at << " and stays there";
  EXPECT_EQ(lib::position_readout_tick(), 0u);
  EXPECT_EQ(engine::CALLBACK_REQUESTS.rewind.load(), 0);
  // A hold made after the end holds the rewind's place.
  lib::seek(end - 4);
  lib::start_playback();
  lib::set_loop(false);
  for (buffers = 0; buffers < 400 && lib::transport_state() == lib::PlayState::playing; ++buffers) buffer();
  ASSERT_EQ(lib::transport_state(), lib::PlayState::stopped);
  lib::hold_play_position();
  EXPECT_EQ(lib::TRANSPORT_SHARED.resume_pos.load(), 0u);
  buffer(60);
  EXPECT_EQ(lib::TRANSPORT_SHARED.play_pos.load(), 0u);
}

TEST_F(EngineSide, PlayWhileTheSongCannotPackIsRefusedAndEndsTheClipLoop) {
  lib::install_image_backend([](const Song&, const pack3::PackOptions&, pack3::CapacitySlot*)
                                 -> morvane::Result<pack3::Packed> {
    return morvane::fail("3 command rows > 2");
  });
  lib::republish_current();
  ASSERT_EQ(lib::pack_error(), "3 command rows > 2");
  lib::CONTROL.clip_loop = 1;
  lib::CONTROL.loop_changed = 0;
  lib::start_playback();
  EXPECT_EQ(lib::transport_state(), lib::PlayState::stopped);
  EXPECT_EQ(lib::refused_plays(), 1u);
  EXPECT_EQ(lib::CONTROL.clip_loop.load(), 0);
  EXPECT_EQ(lib::CONTROL.loop_changed.load(), 1);
}

// A new song gets a player built afresh from its own image, standing at its start; one that
// cannot be packed leaves no player (the old song is never heard in its place).
TEST_F(EngineSide, ANewSongTakesAFreshPlayerAtItsStartAndOneThatCannotPackNone) {
  open_callback();
  lib::start_playback();
  buffer(100);
  ASSERT_GT(lib::TRANSPORT_SHARED.play_pos.load(), 4u);
  // Paused with a seek past the new song's end still waiting, and a clip loop on.
  lib::pause();
  buffer(5);
  lib::seek(40);
  lib::set_clip_loop(32, 48);

  lib::new_song(lib::default_song());
  EXPECT_EQ(lib::CONTROL.clip_loop.load(), 0);
  buffer();
  EXPECT_EQ(engine::CALLBACK_REQUESTS.restart.load(), 0) << "the callback took the restart";
  EXPECT_EQ(lib::TRANSPORT_SHARED.play_pos.load(), 0u) << "not the old song's position carried over";
  EXPECT_EQ(state->player->steps_started(), 0u);
  lib::start_playback();
  buffer(100);
  EXPECT_GT(lib::TRANSPORT_SHARED.play_pos.load(), 4u) << "the new song plays on from its start";
  EXPECT_LE(lib::TRANSPORT_SHARED.play_pos.load(), 16u) << "not from the old song's seek";
  lib::stop();
  buffer(5);

  // Voice 1's clip so far on that its orderlist outgrows what the player holds.
  Song far = lib::default_song();
  far.arrangement[0][0].start = 64960;
  lib::new_song(far);
  ASSERT_TRUE(lib::pack_error());
  buffer();
  EXPECT_FALSE(state->has_player);
  lib::start_playback();
  EXPECT_EQ(lib::transport_state(), lib::PlayState::stopped);
}

// A player built afresh (a new song, the output reopened) or rewound (a stop) runs the song's
// init, which ends the live notes: a key still held is struck again, one let go is not.
TEST_F(EngineSide, AKeyHeldOverAFreshOrRewoundPlayerSoundsOnIt) {
  open_callback();
  lib::set_keys_voices(1);
  buffer();
  struct Case {
    const char* what;
    std::atomic<uint8_t>* request;
  };
  for (const Case& c : {Case{"built afresh", &engine::CALLBACK_REQUESTS.restart}, Case{"rewound", &engine::CALLBACK_REQUESTS.rewind}})
    for (const bool held : {true, false}) {
      lib::live_note_strike(0, 50, 0);
      buffer(4);
      ASSERT_EQ(lib::sid_registers_now()[4] & 1, 1) << "voice 1 sounds the live note";
      if (!held) {
        lib::live_note_off(0);
        buffer(4);
      }
      *c.request = 1;
      buffer();
      EXPECT_EQ(c.request->load(), 0) << c.what << ": the callback took the request";
      buffer(4);
      EXPECT_EQ(lib::sid_registers_now()[4] & 1, held ? 1 : 0)
          << c.what << (held ? ": the held key sounds on" : ": a key let go stays silent");
      lib::live_note_off(0);
      buffer(4);
    }
  lib::set_keys_voices(0);
}

// A stop silences the song: a key held through it, and a key struck before the callback has
// taken the stop, sound on.
TEST_F(EngineSide, AStopLeavesTheHeldKeysSounding) {
  open_callback();
  lib::set_keys_voices(1);
  buffer();
  for (const bool struck_first : {true, false}) {
    if (struck_first) {
      lib::live_note_strike(0, 50, 0);
      buffer(4);
      ASSERT_EQ(lib::sid_registers_now()[4] & 1, 1) << "voice 1 sounds the live note";
      lib::stop();
    } else {
      lib::stop();
      lib::live_note_strike(0, 50, 0);
    }
    buffer(4);
    EXPECT_EQ(lib::sid_registers_now()[4] & 1, 1)
        << (struck_first ? "held through the stop" : "struck before the callback took the stop");
    lib::live_note_off(0);
    buffer(4);
    EXPECT_EQ(lib::sid_registers_now()[4] & 1, 0) << "let go";
  }
  lib::set_keys_voices(0);
}

TEST_F(EngineSide, PlayPressedWhilePlayingOnlyRepublishesForLegato) {
  lib::start_playback();
  const uint32_t g = generation();
  lib::start_playback();
  EXPECT_EQ(generation(), g);
  lib::CONTROL.legato_voices = 1;
  lib::start_playback();
  EXPECT_EQ(generation(), g + 1);
  EXPECT_EQ(lib::TRANSPORT_SHARED.song_edited.load(), 1);
  EXPECT_EQ(lib::transport_state(), lib::PlayState::playing);
}

// A song whose second instrument no clip plays.
void add_unplayed_instrument() {
  const auto data = lib::with_song([](const Song* s) { return s->instrument_data(0); });
  ASSERT_TRUE(data);
  lib::edit_song("Add", [&](Song& s) { ASSERT_TRUE(s.put_instrument(1, *data)); });
}

TEST_F(EngineSide, ALiveNoteFromAnotherThreadNeverRepublishesThere) {
  add_unplayed_instrument();
  ASSERT_FALSE(lib::image_holds_instrument(1));
  lib::set_keys_voices(1);  // the keys play voice 1 while the song stands
  open_callback();
  const uint32_t g = generation();
  uint32_t serial = 0, g_on_thread = 0;
  std::thread midi([&] {
    serial = lib::live_note_strike(0, 50, 1);
    g_on_thread = generation();
  });
  midi.join();
  EXPECT_EQ(g_on_thread, g) << "the MIDI thread published nothing";
  EXPECT_EQ(generation(), g);
  EXPECT_NE(serial, 0u);
  buffer();  // the image lacks the instrument: the callback lets the event go

  EXPECT_EQ(lib::poll_engine_jobs(), 1u);
  EXPECT_GT(generation(), g);
  EXPECT_TRUE(lib::image_holds_instrument(1));
  EXPECT_EQ(engine::CALLBACK_REQUESTS.live_note[0].new_event.load(), 1) << "the note is posted again";
  buffer();  // the callback takes the new image and then the note
  EXPECT_EQ(engine::CALLBACK_REQUESTS.live_note[0].new_event.load(), 0);
  EXPECT_EQ(lib::sid_registers_now()[4] & 1, 1) << "voice 1 sounds the live note";
  EXPECT_EQ(lib::poll_engine_jobs(), 0u);
}

TEST_F(EngineSide, ALiveNoteOnTheUiThreadPreparesItsInstrumentAtOnce) {
  add_unplayed_instrument();
  const uint32_t g = generation();
  lib::live_note_legato(2, 50, 1);
  EXPECT_GT(generation(), g);
  EXPECT_TRUE(lib::image_holds_instrument(1));
  EXPECT_EQ(engine::CALLBACK_REQUESTS.live_note[2].legato.load(), 1);
  // An instrument the image already holds republishes nothing.
  const uint32_t g2 = generation();
  lib::live_note_strike(2, 52, 1);
  lib::prepare_instrument(1);
  EXPECT_EQ(generation(), g2);
}

TEST_F(EngineSide, APreparedNoteIsPostedOnlyForAnInstrumentPreparedForTheKeys) {
  add_unplayed_instrument();
  const uint32_t g = generation();
  const uint32_t serial = lib::CONTROL.live_note_serial[1].load();
  EXPECT_FALSE(lib::post_prepared_note(1, 50, 1, false)) << "not prepared: nothing posted";
  EXPECT_EQ(lib::CONTROL.live_note_serial[1].load(), serial);
  EXPECT_EQ(engine::CALLBACK_REQUESTS.live_note[1].new_event.load(), 0);
  EXPECT_EQ(generation(), g) << "and nothing prepared";
  ASSERT_TRUE(lib::prepare_key_instrument(1));
  EXPECT_TRUE(lib::post_prepared_note(1, 50, 1, true));
  EXPECT_GT(lib::CONTROL.live_note_serial[1].load(), serial);
  EXPECT_EQ(engine::CALLBACK_REQUESTS.live_note[1].note_instr.load(), 50 << 8 | 1);
  EXPECT_EQ(engine::CALLBACK_REQUESTS.live_note[1].legato.load(), 1);
  EXPECT_EQ(engine::CALLBACK_REQUESTS.live_note[1].new_event.load(), 1);
  EXPECT_FALSE(lib::post_prepared_note(3, 50, 1, false)) << "voices above 2 are ignored";
}

TEST_F(EngineSide, TheSilentCountInIsPlannedOffTheUiThread) {
  lib::edit_song("Count-in", [](Song& s) { s.params.count_in = 1; });
  lib::set_record(true);
  lib::start_playback();
  EXPECT_EQ(lib::transport_state(), lib::PlayState::playing);
  EXPECT_TRUE(lib::count_in_running()) << "the song waits while the plan is worked out";
  // The plan arrives through the once-a-frame poll.
  for (int i = 0; i < 20'000 && lib::count_in_planning(); ++i) {
    lib::poll_engine_jobs();
    if (lib::count_in_planning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(lib::count_in_planning());
  const auto plan = engine::COUNT_IN_STATE.plan.get();
  ASSERT_TRUE(plan);
  // One bar of 4 beats of 4 ticks at 6 frames a tick: clicks 24 frames apart, the first accented.
  ASSERT_EQ(plan->count, 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(plan->clicks[k].accent, k == 0 ? 1 : 0);
    if (k > 0) {
      EXPECT_EQ(plan->clicks[k].frame - plan->clicks[k - 1].frame, 24u);
    }
  }
  EXPECT_EQ(lib::count_in_beats_left(), 4u);
  lib::pause();
  EXPECT_FALSE(lib::count_in_running());
  EXPECT_EQ(engine::COUNT_IN_STATE.plan.get(), std::nullopt);
}

TEST_F(EngineSide, ACountInThatPlaysTheSongStartsItsLengthEarlier) {
  lib::edit_song("Count-in", [](Song& s) {
    s.params.count_in = 1;
    s.params.count_song = 1;
  });
  lib::set_record(true);
  lib::seek(40);  // one bar (16 ticks) and more into the song
  lib::start_playback();
  EXPECT_EQ(lib::TRANSPORT_SHARED.resume_pos.load(), 24u);
  EXPECT_EQ(engine::METRO.count_in_end.load(), 40u);
  EXPECT_FALSE(lib::count_in_running());
  // From tick 24 the Record button counts down ceil(17 / 4) = 5, at most a bar: 4.
  EXPECT_EQ(lib::count_in_beats_left(), 4u);
  lib::TRANSPORT_SHARED.seek_pending = 0;
  engine::CALLBACK_READOUTS.play_tick = 36;
  EXPECT_EQ(lib::count_in_beats_left(), 2u);  // ceil(5 / 4)
}

TEST_F(EngineSide, ArmingAVoiceRepublishesWithItsClipsSilenced) {
  const uint32_t g = generation();
  lib::set_keys_voices(2);  // voice 2 has clips: keys alone change nothing
  EXPECT_EQ(generation(), g);
  lib::set_record_voices(2);
  EXPECT_EQ(generation(), g + 1);
  EXPECT_EQ(lib::CONTROL.voice_cut.load(), 2);
  EXPECT_EQ(lib::TRANSPORT_SHARED.song_edited.load(), 1);
  EXPECT_EQ(lib::voice_positions_at(0)[1].clip, -1) << "the armed voice plays a silent clip";
  EXPECT_EQ(lib::voice_positions_at(0)[0].clip, 0);
  lib::set_record_voices(0);
  lib::set_keys_voices(0);
}

TEST_F(EngineSide, TheLoopSyncPadsThePlaybackCopyInStepsOf255Ticks) {
  const uint32_t e = lib::with_song([](const Song* s) { return s->end_tick(); });
  auto expect_length = [&](uint32_t target) {
    return target <= e ? 0u : e + (target - e + 254) / 255 * 255;
  };
  lib::set_locators(e / 2, e / 2, e + 300, true);
  uint32_t g = generation();
  lib::sync_locators();
  EXPECT_EQ(lib::PUBLISHED.play_min_len.load(), expect_length(e + 300));
  EXPECT_EQ(generation(), g + 1);
  EXPECT_EQ(lib::CONTROL.loop_end.load(), e + 300);
  EXPECT_EQ(lib::CONTROL.loop_active.load(), 1);
  g = generation();
  lib::sync_locators();
  EXPECT_EQ(generation(), g) << "nothing changed, no republish";

  lib::set_locators(0, 0, 16, false);
  lib::sync_locators();
  EXPECT_EQ(lib::PUBLISHED.play_min_len.load(), 0u);

  lib::CONTROL.record_on = 1;
  lib::TRANSPORT_SHARED.play_pos = e + 10;
  lib::sync_locators();
  EXPECT_EQ(lib::PUBLISHED.play_min_len.load(), expect_length(e + 138));
  lib::CONTROL.record_on = 0;
}

TEST_F(EngineSide, PlayRangeLoopsTheClipUntilASeek) {
  lib::play_range(8, 24);
  EXPECT_EQ(lib::CONTROL.clip_loop.load(), 1);
  EXPECT_EQ(lib::CONTROL.loop_start.load(), 8u);
  EXPECT_EQ(lib::CONTROL.loop_end.load(), 24u);
  EXPECT_EQ(lib::TRANSPORT_SHARED.resume_pos.load(), 8u);
  EXPECT_EQ(lib::transport_state(), lib::PlayState::playing);
  EXPECT_TRUE(lib::seek(0));
  EXPECT_EQ(lib::CONTROL.clip_loop.load(), 0);
  lib::play_range(30, 30);  // no range: plays from 30 without a loop
  EXPECT_EQ(lib::CONTROL.clip_loop.load(), 0);
  EXPECT_EQ(lib::TRANSPORT_SHARED.resume_pos.load(), 30u);
}

TEST_F(EngineSide, ThePlayheadFollowsAWaitingSeekAndNeverRunsPastAStaleImage) {
  lib::TRANSPORT_SHARED.resume_pos = 20;
  lib::TRANSPORT_SHARED.seek_pending = 1;
  EXPECT_EQ(lib::heard_playhead_tick(lib::Instant{}), 20u);
  lib::TRANSPORT_SHARED.seek_pending = 0;
  lib::TRANSPORT_SHARED.play_pos = 33;
  EXPECT_EQ(lib::heard_playhead_tick(lib::Instant{}), 33u) << "no tick mark yet: TRANSPORT_SHARED.play_pos";
  lib::TIMELINE_READOUTS.timeline.with([](std::optional<lib::Timeline>& t) {
    t.emplace();
    t->anchor = std::chrono::steady_clock::now();
    t->hi = 100'000;
    t->base = 100'000;
    t->latency_known = true;
    t->ticks.push({90'000, 31});
  });
  EXPECT_EQ(lib::heard_playhead_tick(std::chrono::steady_clock::now()), 31u);
  lib::TRANSPORT_SHARED.image_stale = 1;
  EXPECT_EQ(lib::heard_playhead_tick(std::chrono::steady_clock::now()), 20u);
  lib::TRANSPORT_SHARED.image_stale = 0;
  // The callback took a seek to 5 (its request cleared) but has not reset the marks yet: the
  // seek's step, not the earlier run's 31, until the marks are the seek's.
  const uint32_t serial = lib::announce_timeline_restart(5);
  EXPECT_EQ(lib::heard_playhead_tick(std::chrono::steady_clock::now()), 5u);
  lib::TIMELINE_READOUTS.timeline.with([&](std::optional<lib::Timeline>& t) {
    t->restart = serial;
    t->ticks.push({99'000, 6});
  });
  EXPECT_EQ(lib::heard_playhead_tick(std::chrono::steady_clock::now()), 6u);
  lib::TIMELINE_READOUTS.timeline.put(std::nullopt);
  lib::announce_timeline_restart(7);
  EXPECT_EQ(lib::heard_playhead_tick(std::chrono::steady_clock::now()), 7u) << "no timeline yet: the restart's step";
  lib::TIMELINE_READOUTS.reset();
}

TEST(VoicePositions, WithoutASongEveryVoiceRests) {
  lib::reset_store();
  for (const lib::VoicePosition& p : lib::voice_positions_at(100))
    EXPECT_EQ(p, (lib::VoicePosition{-1, 0, 0}));
}

TEST_F(EngineSide, TheTickTableIsTheRealPlayersTicksCachedPerSong) {
  // Speed 6, no swing, one call a frame: tick t starts after 6t play calls.
  const auto view = lib::packed_image_view(0, 8, false);
  ASSERT_TRUE(view);
  ASSERT_EQ(view->size(), 9u);
  for (uint32_t t = 0; t <= 8; ++t) EXPECT_EQ((*view)[t], 6 * t);
  EXPECT_EQ(lib::tick_frames_at(3), 6.0);
  EXPECT_DOUBLE_EQ(*lib::tick_time(1, false), 6 * 19'656 / 985'248.6111111111);

  // After an edit the old table serves unless freshness is asked for.
  lib::edit_song("Speed", [](Song& s) { s.params.speed = 3; });
  EXPECT_EQ((*lib::packed_image_view(0, 2, false))[2], 12u);
  EXPECT_EQ((*lib::packed_image_view(0, 2, true))[2], 6u);
  EXPECT_EQ(lib::tick_frames_at(0), 3.0);
  EXPECT_EQ(lib::packed_image_view(5, UINT32_MAX, false), std::nullopt);
}

TEST_F(EngineSide, AKeyPressMeasuresTheTickByTheTableAlreadyBuilt) {
  lib::install_tick_lengths();
  const lib::TickFramesAt lookup = lib::TIMELINE_READOUTS.tick_frames_at.load();
  ASSERT_NE(lookup, nullptr);
  // Nothing built yet: the lookup builds nothing and knows nothing.
  EXPECT_EQ(lookup(3), std::nullopt);
  ASSERT_TRUE(lib::packed_image_view(0, 8, false));
  EXPECT_EQ(lookup(3), 6.0);  // speed 6, one call a frame
  EXPECT_EQ(lookup(1'000'000), std::nullopt);  // past the song and the table
  // An edit makes the table stale until the views ask for a fresh one.
  lib::edit_song("Speed", [](Song& s) { s.params.speed = 3; });
  EXPECT_EQ(lookup(3), std::nullopt);
  ASSERT_TRUE(lib::packed_image_view(0, 8, true));
  EXPECT_EQ(lookup(3), 3.0);

  // The heard position of a moment in the newest tick stretches over that tick's whole length,
  // not only over the samples played so far: a tick begun at sample 0, one frame of it played,
  // heard two frames in, is a third of its way at speed 3.
  lib::Timeline t;
  t.rate = 48'000;
  const double X = t.rate * 19'656 / 985'248.6111111111;
  t.ticks.push({0, 4});
  t.buffer_end = static_cast<uint64_t>(X);
  EXPECT_NEAR(lib::heard_tick_at(t, X, lookup).tick, 4.0 + 1.0 / 3.0, 1e-9);
  // Without the lookup the tick seems to end where the played samples do: almost at tick 5.
  EXPECT_GT(lib::heard_tick_at(t, X, nullptr).tick, 4.99);
  lib::TIMELINE_READOUTS.tick_frames_at = nullptr;
}

TEST_F(EngineSide, SmallReadsSeeTheSongWithoutTheAudition) {
  const auto before = lib::instrument_before_audition(0);
  ASSERT_TRUE(before);
  lib::audition_song([](Song& s) { s.names[0] = "auditioned"; });
  EXPECT_EQ(lib::instrument_before_audition(0)->name, before->name);
  EXPECT_EQ(lib::instrument_before_audition(64), std::nullopt);
  lib::end_audition();
  EXPECT_EQ(lib::check_export_layout(*lib::export_settings()), std::nullopt);
  lib::reset_store();
  EXPECT_EQ(lib::check_export_layout(ExportSettings{}), "no song loaded");
  EXPECT_EQ(lib::psid_layout(ExportSettings{}), std::nullopt);
}

TEST_F(EngineSide, OutputSettingsReopenOnlyWhenTheyChangeWhatIsOpened) {
  static int wakes = 0;
  wakes = 0;
  lib::SUPERVISOR_WAKE = +[] { ++wakes; };
  lib::SUPERVISOR.open_output.put(lib::OpenOutput{lib::OpenOutput::Kind::open, "system", {}, 48'000, 2, {}});
  const uint32_t reopens = lib::SUPERVISOR.output_reopens.load();
  lib::set_output_device(std::nullopt);  // the stored name: nothing
  EXPECT_EQ(wakes, 0);
  lib::start_playback();
  lib::set_output_device(std::string("USB"));
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(lib::SUPERVISOR.output_reopens.load(), reopens + 1);
  EXPECT_EQ(lib::transport_state(), lib::PlayState::stopped) << "switching it stops the song";
  lib::SUPERVISOR.open_output.put(lib::OpenOutput{lib::OpenOutput::Kind::failed, {}, {}, 0, 0, "gone"});
  lib::set_output_device(std::string("USB"));  // the same name, but the output failed: reopen
  EXPECT_EQ(wakes, 2);
  lib::set_interface_name(std::string("ASIO4ALL"));  // Windows audio in use: only stored
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(lib::interface_name(), "ASIO4ALL");
  lib::set_low_latency(true);
  EXPECT_EQ(wakes, 3);
  EXPECT_EQ(lib::SUPERVISOR.output_reopens.load(), reopens + 2) << "low latency counts no reopen";
  lib::set_low_latency(false);
  lib::SUPERVISOR_WAKE = nullptr;
  lib::SUPERVISOR.open_output.put(std::nullopt);
  lib::SUPERVISOR.output_device_name.put(std::nullopt);
  lib::SUPERVISOR.interface_name.put(std::nullopt);
}

// ---- The instrument editor's edits ----------------------------------------------------------

std::string last_label() {
  auto labels = lib::history_labels();
  return labels.first.empty() ? std::string() : labels.first[labels.second];
}

TEST_F(EngineSide, EditsRecordTheirLabelAlsoWhenTheGuardRefusesTheArguments) {
  struct Case {
    const char* label;
    std::function<void()> edit;
  };
  const Case cases[] = {
      {"Pick arpeggio", [] { lib::pick_arpeggio(0, 0); }},
      {"Pick arpeggio", [] { lib::pick_arpeggio(0, 60'000); }},
      {"Add filter control", [] { lib::set_filter_control(0, 1, true); }},
      {"Remove filter control", [] { lib::set_filter_control(0, 1, false); }},
      {"Set lane speed", [] { lib::set_lane_speed(64, 0, 1); }},
      {"Join waveform program", [] { lib::join_waveform_program(0, 0, true, 9); }},
  };
  for (const Case& c : cases) {
    const Song before = *lib::SONG.get();
    c.edit();
    EXPECT_EQ(last_label(), c.label);
    EXPECT_EQ(lib::SONG.get()->instr_lanes, before.instr_lanes) << c.label;
    EXPECT_EQ(lib::SONG.get()->instr_fw, before.instr_fw) << c.label;
  }
}

TEST_F(EngineSide, LaneEditsWriteTheFieldsTheyName) {
  lib::add_lane_program(0, 1, 3);
  const uint16_t wave = lib::SONG.get()->instr_lanes[0][1];
  ASSERT_NE(wave, 0);
  lib::set_lane_speed(0, 1, 0x1F);
  EXPECT_EQ(lib::SONG.get()->lanes[wave].speed, 0xF0);

  lib::edit_song("Routing", [&](Song& s) { s.lanes[wave].routing = 0x0D; });
  lib::set_filter_routing(0, 1, 0x02);
  EXPECT_EQ(lib::SONG.get()->lanes[wave].routing, 0x0A) << "bit 3 stays";
  EXPECT_EQ(last_label(), "Filter routing");

  lib::edit_song("Name", [&](Song& s) { s.lanes[wave].name = "lead"; });
  const std::size_t pool = lib::SONG.get()->lanes.size();
  EXPECT_EQ(lib::clone_lane(0, 1), pool);
  EXPECT_EQ(lib::SONG.get()->lanes.back().name, "lead");
  lib::new_arpeggio(0);
  const uint16_t arp = lib::SONG.get()->instr_lanes[0][5];
  ASSERT_NE(arp, 0);
  lib::name_arpeggio(arp, "major");
  EXPECT_EQ(lib::SONG.get()->lanes[arp].kind, 5);
  EXPECT_EQ(lib::clone_lane(0, 5), pool + 2);
  EXPECT_EQ(lib::SONG.get()->lanes.back().name, "") << "a cloned arpeggio has no name";
  EXPECT_EQ(lib::clone_lane(64, 0), 0u);
}

TEST_F(EngineSide, RemovingNothingRemovableRecordsNoStep) {
  const auto before = lib::history_labels();
  EXPECT_EQ(lib::remove_curve_rows(0, 2, {0}, false), (std::pair<bool, unsigned>{false, 0}));
  EXPECT_EQ(lib::history_labels(), before);
  lib::add_curve_program(0, 2);
  EXPECT_EQ(last_label(), "Add curve program");
  EXPECT_NE(lib::SONG.get()->instr_lanes[0][2], 0);

  add_unplayed_instrument();
  EXPECT_EQ(lib::remove_instrument(1), std::nullopt);
  EXPECT_EQ(last_label(), "Remove instrument");
  EXPECT_EQ(lib::SONG.get()->names.size(), 1u);
}

}  // namespace

// The vibrato stick through the store: its VIB bytes reach the live image as the stick's two
// command rows (the VIB as packed, then an FX. 0), a change of them republishes a live image,
// an image that simply plays carries none, and a note struck on the keys with the stick up
// wobbles by the VIB's depth.
TEST_F(EngineSide, TheStickVibIsPackedIntoLiveImagesAndPlayedOnTheKeys) {
  auto published = [] {
    const auto image = lib::PUBLISHED.packed_image.get();
    return image && *image ? engine::player_image(image->get()) : nullptr;
  };
  ASSERT_TRUE(published());
  // The toolbar's default Vib ($88 $58) is in the live image from the start.
  EXPECT_EQ(lib::stick_vibrato(), (std::array<uint8_t, 2>{0x88, 0x58}));
  EXPECT_TRUE(published()->packed.live_rows) << "the default stick VIB";
  const uint32_t g = generation();
  lib::set_stick_vibrato(0x04, 0x20);
  EXPECT_EQ(generation(), g + 1);
  EXPECT_EQ(lib::TRANSPORT_SHARED.song_edited.load(), 1);
  EXPECT_EQ(lib::stick_vibrato(), (std::array<uint8_t, 2>{0x04, 0x20}));
  const pack3::PlayerImage* live = published();
  ASSERT_TRUE(live && live->packed.live_rows);
  const auto [up, down] = *live->packed.live_rows;
  const auto& rows = live->packed.command_rows;
  ASSERT_LE(std::size_t{down}, rows.size());
  EXPECT_EQ(rows[up - 1u], (pack3::PlayerCommandRow{2, 0x20, 23})) << "VIB: leg 4 less 2, depth";
  EXPECT_EQ(rows[down - 1u], (pack3::PlayerCommandRow{0, 0, 20})) << "FX. 0";
  lib::set_stick_vibrato(0x04, 0x20);
  EXPECT_EQ(generation(), g + 1) << "the same bytes republish nothing";

  // The keys with the stick up: voice 1's pitch wobbles 2 x 32 units round the note.
  open_callback();
  lib::set_keys_voices(1);
  lib::set_stick_on(true);
  buffer();
  lib::live_note_strike(0, 48, 0);
  buffer(4);
  std::vector<int> seen;
  for (int i = 0; i < 60; ++i) {
    buffer();
    const auto r = lib::sid_registers_now();
    seen.push_back(r[0] | r[1] << 8);
  }
  const int lo = *std::min_element(seen.begin(), seen.end());
  const int hi = *std::max_element(seen.begin(), seen.end());
  EXPECT_EQ(hi - lo, 4 * 0x20);
  for (int f : seen) EXPECT_EQ((f - lo) % 0x20, 0) << f;
  lib::set_stick_on(false);
  lib::set_keys_voices(0);

  // Playing with no voice silenced: the image is no live one and carries no stick rows.
  lib::start_playback();
  lib::republish_current();
  EXPECT_EQ(lib::PUBLISHED.live_options_built.load(), 0);
  ASSERT_TRUE(published());
  EXPECT_FALSE(published()->packed.live_rows);
  const uint32_t g2 = generation();
  lib::set_stick_vibrato(0x08, 0x10);
  EXPECT_EQ(generation(), g2) << "nothing to republish while the image is no live one";
  lib::stop();
}
