/*
 * Drives republishing through the fixture's recorder, which logs the builds, published names and
 * jobs, and can refuse a build by its options. Jobs are run by hand on the test's thread, so a
 * test decides whether a job finishes before or after a newer republish. The SongForPlayback tests
 * need no backend: they check the playback copy and the voice mask directly on small songs.
 */
#include "sidcore/store/republish.h"

#include <gtest/gtest.h>

#include "sidcore/publish/publish_testing.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_testing.h"

namespace {

using lib_testing::named_song;
using lib_testing::pending_name;
using lib_testing::StoreTest;

using RepublishTest = StoreTest;

// Each row fixes the exact sequence of builds, so an extra retry fails the test as surely as a
// missing one.
TEST_F(RepublishTest, LiveOptionsAreGivenUpOneByOneWhileThePlayerRefuses) {
  struct Case {
    const char* what;
    uint8_t play_state;
    std::function<std::optional<std::string>(const lib::BuildOptions&)> refuse;
    std::vector<std::pair<bool, bool>> builds;  // (live input, live extra) asked, in order
    bool good;
    // The expected first_build_ok; 9 means the republish must not write it.
    uint8_t first_ok;
  };
  auto refuse_live = [](const lib::BuildOptions& o) {
    return o.live_input ? std::optional<std::string>("no live") : std::nullopt;
  };
  // Giving up live input does not help here, so the second build is refused as well and only the
  // third, with neither option, goes through.
  auto refuse_extra = [](const lib::BuildOptions& o) {
    return o.live_extra ? std::optional<std::string>("no extra") : std::nullopt;
  };
  auto refuse_all = [](const lib::BuildOptions&) { return std::optional<std::string>("never"); };
  std::vector<Case> cases = {
      {"stopped, good at once", 0, nullptr, {{true, true}}, true, 1},
      {"live input refused", 0, refuse_live, {{true, true}, {false, true}}, true, 0},
      {"live extra refused", 0, refuse_extra, {{true, true}, {false, true}, {false, false}}, true, 0},
      {"refused whatever", 0, refuse_all, {{true, true}, {false, true}, {false, false}}, false, 0},
      {"playing, no mask: no live options", 1, refuse_all, {{false, false}}, false, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one recorder, so the builds of the row before must go.
    recorder->builds.clear();
    recorder->inputs.play_state = c.play_state;
    recorder->refuse = c.refuse;
    // The code writes only 0 or 1 here, so a 9 that survives shows that no build with live input
    // was tried.
    lib::PUBLISHED.first_build_ok = 9;
    lib::republish_song(named_song("s"));
    std::vector<std::pair<bool, bool>> asked;
    for (const auto& b : recorder->builds) {
      asked.emplace_back(b.options.live_input, b.options.live_extra);
      EXPECT_FALSE(b.options.data_pass);  // the inline build leaves out the slow pass
    }
    EXPECT_EQ(asked, c.builds);
    EXPECT_EQ(lib::pack_error().has_value(), !c.good);
    EXPECT_EQ(lib::PUBLISHED.first_build_ok, c.first_ok);
    // Tells what was asked, not what survived the retries: the refused rows expect 1 too.
    EXPECT_EQ(lib::PUBLISHED.live_options_built, c.play_state != 1 ? 1 : 0);
  }
}

TEST_F(RepublishTest, OptionsCarryTheNameThePairAndTheKeepList) {
  lib::PUBLISHED.song_name.put("my tune");
  lib::PUBLISHED.keep_instruments.put(std::vector<uint8_t>{7});
  // The option is a bool, so any mode but 0 must arrive as true.
  recorder->inputs.play_mode = 2;
  recorder->inputs.pair = {0x12, 0x34};
  lib::republish_song(named_song("s"));
  ASSERT_EQ(recorder->builds.size(), 1u);
  const lib::BuildOptions& o = recorder->builds[0].options;
  EXPECT_EQ(o.name, "my tune");
  EXPECT_EQ(o.keep, std::vector<uint8_t>{7});
  EXPECT_TRUE(o.play_mode);
  // The pair is copied only along with the live options, so this also relies on the recorder's
  // inputs asking for them.
  EXPECT_EQ(o.pair, (std::array<uint8_t, 2>{0x12, 0x34}));
}

// A refusal sets the error and leaves the pending image and its serial alone; the next good build
// clears the error and raises the serial by one.
TEST_F(RepublishTest, ARefusedBuildKeepsTheLastGoodImage) {
  lib::republish_song(named_song("good"));
  uint32_t serial = lib::PUBLISHED.image_serial;
  recorder->refuse = [](const lib::BuildOptions&) { return std::optional<std::string>("too big"); };
  lib::republish_song(named_song("bad"));
  EXPECT_EQ(lib::pack_error(), "too big");
  EXPECT_EQ(pending_name(), "good");
  EXPECT_EQ(lib::PUBLISHED.image_serial, serial);
  recorder->refuse = nullptr;
  lib::republish_song(named_song("good again"));
  EXPECT_FALSE(lib::pack_error());
  EXPECT_EQ(pending_name(), "good again");
  EXPECT_EQ(lib::PUBLISHED.image_serial, serial + 1);
  // The refused song is absent: the backend is told only of images that were built.
  EXPECT_EQ(recorder->published, (std::vector<std::string>{"good", "good again"}));
}

TEST_F(RepublishTest, TheBackgroundJobPublishesOnlyWhenNoNewerRepublishCame) {
  // Makes the built images report data-pass material, without which no job is started.
  recorder->material = true;
  lib::republish_song(named_song("first"));
  ASSERT_EQ(recorder->jobs.size(), 1u);
  EXPECT_EQ(lib::PUBLISHED.data_pass_pending, 1);
  EXPECT_EQ(lib::PUBLISHED.pack_job_deferred, 0);
  // A copy, since the next republish adds to jobs and may move its elements.
  auto stale_job = recorder->jobs[0];
  lib::republish_song(named_song("second"));
  ASSERT_EQ(recorder->jobs.size(), 2u);
  std::size_t builds = recorder->builds.size();
  stale_job();  // its generation is older: it builds and drops what it built
  EXPECT_EQ(recorder->builds.size(), builds + 1);
  EXPECT_TRUE(recorder->builds.back().options.data_pass);
  EXPECT_EQ(pending_name(), "second");
  // The inline republishes do not set image_ready; only a job that publishes does, so 0 shows the
  // stale one stopped early.
  EXPECT_EQ(lib::TRANSPORT_SHARED.image_ready, 0);
  recorder->jobs[1]();
  EXPECT_EQ(lib::TRANSPORT_SHARED.image_ready, 1);
  EXPECT_EQ(lib::PUBLISHED.data_pass_pending, 0);
  EXPECT_EQ(recorder->published.back(), "second");
}

// The refusal looks at data_pass, so it can hit only the job, after the inline image is already
// out.
TEST_F(RepublishTest, AFailedBackgroundBuildKeepsTheInlineImagesAndSetsTheError) {
  recorder->material = true;
  lib::republish_song(named_song("inline"));
  ASSERT_EQ(recorder->jobs.size(), 1u);
  const auto packed = lib::PUBLISHED.packed_image.get();
  lib::TRANSPORT_SHARED.image_ready = 0;
  recorder->refuse = [](const lib::BuildOptions& o) -> std::optional<std::string> {
    return o.data_pass ? std::optional<std::string>("data pass: 2 tables > 1") : std::nullopt;
  };
  testing::internal::CaptureStderr();
  recorder->jobs[0]();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "preview: data pass: 2 tables > 1\n");
  EXPECT_EQ(lib::pack_error(), "data pass: 2 tables > 1");
  // Compares the shared pointers, so even an equal image built anew would fail.
  EXPECT_EQ(lib::PUBLISHED.packed_image.get(), packed);
  EXPECT_EQ(pending_name(), "inline");
  EXPECT_EQ(lib::TRANSPORT_SHARED.image_ready, 0);
}

// The generation check comes before the report, the message and the error, so a stale refusal
// leaves no trace in any of them.
TEST_F(RepublishTest, AStaleBackgroundBuildPublishesNotEvenItsError) {
  recorder->material = true;
  lib::republish_song(named_song("first"));
  auto stale = recorder->jobs[0];
  lib::republish_song(named_song("second"));
  const auto report = lib::PUBLISHED.pack_report.get();
  // Set after both inline builds, so the job is the first build to meet it.
  recorder->refuse = [](const lib::BuildOptions& o) -> std::optional<std::string> {
    return o.data_pass ? std::optional<std::string>("refused") : std::nullopt;
  };
  testing::internal::CaptureStderr();
  stale();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(lib::pack_error(), std::nullopt);
  EXPECT_EQ(lib::PUBLISHED.pack_report.get(), report);
  EXPECT_EQ(pending_name(), "second");
}

TEST_F(RepublishTest, AQuietRepublishDefersTheJob) {
  recorder->material = true;
  // republish_quietly takes its song from SONG, while republish_song is given one directly.
  lib::SONG.put(named_song("s"));
  lib::republish_quietly();
  EXPECT_TRUE(recorder->jobs.empty());
  EXPECT_EQ(lib::PUBLISHED.pack_job_deferred, 1);
  // Quiet is the call's own: the next republish, given nothing, starts the job again.
  lib::republish_song(named_song("t"), lib::Republish::quiet);
  EXPECT_TRUE(recorder->jobs.empty());
  lib::republish_song(named_song("u"));
  EXPECT_EQ(recorder->jobs.size(), 1u);
  EXPECT_EQ(lib::PUBLISHED.pack_job_deferred, 0);
}

// Follows one image by a weak pointer to see when its last owner lets go. It expires only when the
// next republish drains the retired images.
TEST_F(RepublishTest, ARepublishDropsTheImagesTheAudioThreadRetired) {
  lib::republish_song(named_song("a"));
  std::shared_ptr<const lib::BuiltImage> playing;
  ASSERT_TRUE(publish_testing::take_and_play(playing));
  std::weak_ptr<const lib::BuiltImage> first = playing;
  lib::republish_song(named_song("b"));
  ASSERT_TRUE(publish_testing::take_and_play(playing));  // "a" is retired
  lib::PUBLISHED.packed_image.put(std::nullopt);             // the store lets go of its copies too
  // Still alive through the retired list alone, now that the player and the store have dropped it.
  EXPECT_FALSE(first.expired());
  EXPECT_EQ(lib::RETIRED_IMAGES.size(), 1u);
  lib::republish_song(named_song("c"));
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(lib::RETIRED_IMAGES.size(), 0u);
}

TEST_F(RepublishTest, WithoutABackendNothingIsPublished) {
  lib::set_image_backend(nullptr);
  uint32_t gen = lib::PUBLISHED.song_generation;
  lib::republish_song(named_song("s"));
  // The generation is counted before the backend is looked up, so it moves even though nothing is
  // built.
  EXPECT_EQ(lib::PUBLISHED.song_generation, gen + 1);
  EXPECT_EQ(pending_name(), "<none>");
  EXPECT_FALSE(lib::pack_error());
}

// Sets the length of each voice's first clip, so every voice must have one; the tests below count
// on it being the only one.
Song song_ending_at(uint32_t end) {
  Song s = Song::new_song();
  for (auto& voice : s.arrangement) voice[0].len = end;
  return s;
}

// The first case is the boundary: an end equal to the minimum is long enough.
TEST(SongForPlayback, NoMaskAndLongEnoughNeedsNoCopy) {
  EXPECT_FALSE(lib::song_for_playback(song_ending_at(100), 0, 100));
  EXPECT_FALSE(lib::song_for_playback(song_ending_at(100), 0, 0));
}

TEST(SongForPlayback, AMinimumLengthAddsSilentClipsAndOnePattern) {
  // 500 ticks are wanting and a silent clip covers 255, so each voice gets two, at 100 and at 100
  // + 255 = 355.
  auto r = lib::song_for_playback(song_ending_at(100), 0, 600);
  ASSERT_TRUE(r);
  const Song& s = r->first;
  // Three patterns of the new song and the silent one, which therefore has index 3.
  ASSERT_EQ(s.pool.size(), 4u);
  // A step takes 4 bytes in the pattern and 3 in the commands.
  EXPECT_EQ(s.pool[3].size(), 255u * 4);
  EXPECT_EQ(s.cmds[3].size(), 255u * 3);
  for (const auto& voice : s.arrangement) {
    ASSERT_EQ(voice.size(), 3u);
    EXPECT_EQ(voice[1].start, 100u);
    EXPECT_EQ(voice[2].start, 355u);
    EXPECT_EQ(voice[1].seq, 3);
  }
  EXPECT_TRUE(r->second.empty());
}

TEST(SongForPlayback, AMaskedVoiceIsSilencedAndItsInstrumentsListed) {
  Song song = song_ending_at(600);
  // Steps are 4 bytes: bytes 0 and 2 are the first step's note and instrument, 4 and 6 the
  // second's.
  song.pool[1][0] = 30;  // a note on instrument 5 in voice 2's pattern
  song.pool[1][2] = 5;
  song.pool[1][4] = PatternStep::NOTE_OFF;
  song.pool[1][6] = 9;  // gate off: its instrument does not count
  auto r = lib::song_for_playback(song, 0b010, 0);
  ASSERT_TRUE(r);
  const auto& voice = r->first.arrangement[1];
  ASSERT_EQ(voice.size(), 3u);  // 600 ticks take three silent clips
  EXPECT_EQ(voice[2].start, 510u);
  // The voice's own clip is gone; even its first clip now plays the silent pattern.
  EXPECT_EQ(voice[0].seq, 3);
  EXPECT_EQ(r->second, std::vector<uint8_t>{5});
  // With a minimum of 0 there is nothing to lengthen, so an unmasked voice keeps its single clip.
  EXPECT_EQ(r->first.arrangement[0].size(), 1u);
}

// A silent pattern would need index 256, which a clip's uint8_t cannot hold, so none is added and
// the pool stays at 256.
TEST(SongForPlayback, ASongOf256PatternsLeavesTheMaskedVoiceEmpty) {
  Song song = song_ending_at(16);
  // 64 and 48 bytes are both 16 steps, at 4 and 3 bytes a step.
  song.pool.resize(256, std::vector<uint8_t>(64, 0));
  song.cmds.resize(256, std::vector<uint8_t>(48, 0));
  auto r = lib::song_for_playback(song, 0b001, 0);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->first.arrangement[0].empty());
  EXPECT_EQ(r->first.pool.size(), 256u);
}

TEST(SongForPlayback, TheVoiceMaskCountsOnlyForVoicesWithoutClips) {
  Song song = Song::new_song();
  lib::EngineInputs in;
  in.voice_mask = 0b011;
  // Both named voices have clips, so neither bit counts. Once voice 1 is emptied its bit does,
  // while option_mask silences voice 2 despite its clips.
  EXPECT_EQ(lib::effective_mask(song, in), 0);
  song.arrangement[1].clear();
  EXPECT_EQ(lib::effective_mask(song, in), 0b010);
  in.option_mask = 0b100;
  EXPECT_EQ(lib::effective_mask(song, in), 0b110);
}

TEST_F(RepublishTest, MaskedVoicesInstrumentsJoinTheKeepList) {
  Song song = song_ending_at(16);
  song.pool[0][0] = 30;
  song.pool[0][2] = 3;
  lib::PUBLISHED.keep_instruments.put(std::vector<uint8_t>{1});
  // Silences voice 0, whose only use of instrument 3 is the note set above; the copy loses that
  // note, so the keep list must carry the instrument.
  recorder->inputs.option_mask = 0b001;
  lib::republish_song(song);
  ASSERT_FALSE(recorder->builds.empty());
  // The user's own entries come first and the masked voices' instruments follow.
  EXPECT_EQ(recorder->builds[0].options.keep, (std::vector<uint8_t>{1, 3}));
  EXPECT_EQ(recorder->builds[0].patterns, 4u);  // the playback copy was packed
  EXPECT_TRUE(lib::PUBLISHED.playback_map.get().has_value());
}

}  // namespace
