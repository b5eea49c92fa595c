// The file preview and the export audition on real parts: song files written to a temporary
// folder, read as opening reads them, packed by the real packer, played by the real player into
// the chip, and the samples taken by the real audio callback on a thread of its own.
#include "sidcore/store/file_preview.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "sidcore/engine/callback.h"
#include "sidcore/engine/device.h"
#include "sidcore/engine/export_audition.h"
#include "sidcore/files/default_song.h"
#include "sidcore/song/song_data.h"
#include "sidcore/store/engine_start.h"
#include "sidcore/store/image_backend.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_engine.h"

namespace fs = std::filesystem;

namespace {

// One frame of the PAL machine: 19,656 clock cycles (312 raster lines of 63) at about 985,249
// cycles a second gives some 0.01995 s, a little over 50 frames a second.
constexpr double kFrameSeconds = 19'656 / 985'248.6111111111;

// Waits for a condition another thread brings about; fails after a generous bound. Nothing is
// measured: the bound only keeps a broken build from hanging the run.
template <class F>
bool eventually(F&& done) {
  // Each round sleeps at least 1 ms, so the wait lasts 20 seconds or more before it gives up,
  // while a condition that already holds returns without sleeping.
  for (int i = 0; i < 20'000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last look, as the condition may have come true during the final sleep.
  return done();
}

// Runs each test against the process-wide store, engine requests and preview ring. These outlive a
// test, so both ends of the fixture put them back; otherwise a request or leftover samples would
// decide the next test's outcome.
class FilePreview : public ::testing::Test {
 protected:
  void SetUp() override {
    lib::reset_store();
    lib::reset_engine_side();
    lib::install_image_backend();
    lib::mark_ui_thread();
    // The process id keeps test runs going on at the same time out of each other's files.
    dir = fs::temp_directory_path() / ("morvane_preview_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // No device is opened here, so the output rate is set by hand. Tests that need another rate
    // overwrite it before their preview starts.
    engine::OUTPUT_STATE.output_rate = 48'000;
    engine::CALLBACK_REQUESTS.file_preview = 0;
    engine::AUDITION.export_audition = 0;
    engine::AUDITION.emu_image_load = 0;
    engine::AUDITION.emu_image.put(std::nullopt);
  }
  void TearDown() override {
    // Stopping only makes the serial stale and does not wait, hence the wait on the thread count.
    // The ring may be drained only after that: a thread still rendering would fill it again behind
    // the loop.
    lib::stop_file_preview();
    ASSERT_TRUE(eventually([] { return lib::file_preview_threads() == 0; }));
    engine::CALLBACK_REQUESTS.file_preview = 0;
    int16_t s = 0;
    while (engine::FILE_PREVIEW_QUEUE.pop(s)) {
    }
    engine::OUTPUT_STATE.output_rate = 0;
    engine::AUDITION.export_audition = 0;
    engine::AUDITION.emu_image_load = 0;
    engine::AUDITION.emu_image.put(std::nullopt);
    engine::CALLBACK_REQUESTS.rewind = 0;
    // Drops whatever builder the test installed, including the ones below that refuse each song,
    // so the next SetUp begins with the real one.
    lib::set_image_backend(nullptr);
    lib::reset_engine_side();
    lib::reset_store();
    lib::PUBLISHED.pending_image.put(std::nullopt);
    lib::drain_retired_images();
    // Comes after the preview threads have ended, so none of them can still be opening a song file
    // in this folder.
    fs::remove_all(dir);
  }
  std::string write(const std::string& name, const std::string& text) {
    const fs::path p = dir / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement; the
    // path returned below names a complete file.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  std::string song_file(const std::string& name, const Song& song) {
    return write(name, lib::song_json(song, std::nullopt, std::nullopt));
  }
  // The default song with notes on voice 1's clip (the default song itself is silent).
  static Song default_song() {
    Song s = lib::default_song();
    // Puts note 48 on every fourth step. The bound asks for a whole step to fit, so a pool entry
    // shorter than one step is left alone and the writes at i and i + 2 stay inside it.
    for (std::size_t i = 0; i + STEP_BYTES <= s.pool[0].size(); i += 4 * STEP_BYTES) {
      s.pool[0][i] = 48;
      s.pool[0][i + 2] = 0;
    }
    return s;
  }
  fs::path dir;
};

// A text with its "version" field replaced.
std::string with_version(std::string text, int version) {
  // Replaces the characters between the field's colon and the next comma or brace. In `"version":
  // 4,` the two characters " 4" become " 7" and the comma stays, so the text is still valid JSON.
  // The first "version" in the text is the one changed.
  const std::size_t at = text.find("\"version\"");
  EXPECT_NE(at, std::string::npos);
  const std::size_t colon = text.find(':', at);
  const std::size_t end = text.find_first_of(",}", colon);
  return text.replace(colon + 1, end - colon - 1, " " + std::to_string(version));
}

TEST_F(FilePreview, TheSummaryCarriesTheSongsTextsTempoAndLength) {
  Song s = default_song();
  s.export_.title = "Title";
  s.export_.author = "Author";
  s.export_.released = "1987";
  // One speed for every tick: each tick lasts `speed` frames, so the length is
  // end tick x speed frames.
  s.params.speed = 6;
  // Swing, multispeed and the speed list could each make ticks differ in length, so all are
  // neutralised; the length expected below holds only for even ticks.
  s.params.swing = 0;
  s.params.multispeed = 1;
  s.params.multispeed_mode = 0;
  s.speeds.clear();
  s.params.time_sig = {4, 4};
  s.params.beat_ticks = 4;
  const uint32_t end = s.end_tick();
  ASSERT_GT(end, 0u);
  auto summary = lib::song_file_summary(lib::song_json(s, std::nullopt, std::nullopt));
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(summary->title, "Title");
  EXPECT_EQ(summary->author, "Author");
  EXPECT_EQ(summary->released, "1987");
  EXPECT_EQ(summary->names, s.names);
  EXPECT_EQ(summary->sid_model, s.params.sid_model);
  EXPECT_EQ(summary->origin, s.params.origin);
  // 4 ticks a beat of 6 frames: 24 frames a beat.
  EXPECT_NEAR(summary->tempo_bpm, song::kFramesPerMinute / 24, 1e-9);
  ASSERT_TRUE(summary->length_known);
  // For example, an end tick of 64 would be 64 x 6 = 384 frames, or about 7.66 seconds.
  EXPECT_NEAR(summary->seconds, end * 6 * kFrameSeconds, 1e-9);
}

TEST_F(FilePreview, ASongThePackerRefusesIsSummarisedWithoutALength) {
  // Stands in for the packer and refuses each song, so the summary has to get its texts and tempo
  // from the song itself and only the length is lost.
  lib::install_image_backend([](const Song&, const pack3::PackOptions&, pack3::CapacitySlot*)
                                 -> morvane::Result<pack3::Packed> { return morvane::fail("too big"); });
  Song s = default_song();
  s.export_.title = "Kept";
  auto summary = lib::song_file_summary(lib::song_json(s, std::nullopt, std::nullopt));
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_FALSE(summary->length_known);
  EXPECT_EQ(summary->title, "Kept");
  EXPECT_EQ(summary->names, s.names);
  EXPECT_GT(summary->tempo_bpm, 0);
}

TEST_F(FilePreview, UnreadableFilesFailWithTheirSentence) {
  const std::string text = lib::song_json(default_song(), std::nullopt, std::nullopt);
  struct Case {
    std::string name;
    std::string path;
    std::string sentence;
  };
  const std::string missing = (dir / "missing.mvn").string();
  const Case cases[] = {
      {"newer", write("v7.mvn", with_version(text, 7)),
       "project file version 7 was written by a newer build (this one knows up to 4) -- it is "
       "refused rather than half-read"},
      {"five", write("v5.mvn", with_version(text, 5)),
       "project file version 5 was written by a newer build (this one knows up to 4) -- it is "
       "refused rather than half-read"},
      {"zero", write("v0.mvn", with_version(text, 0)),
       "project file version 0 predates this build and has no migration (known: [1, 2, 3, 4])"},
      {"missing", missing, std::strerror(ENOENT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The serial is read just before the run so that the run counts as current; with an older one
    // the failure would not be stored, as the stale-thread test shows.
    const uint32_t serial = lib::file_preview_serial();
    // Runs on the test's own thread: a file that cannot be read makes the body return at once, so
    // there is nothing to stop or join. The 9 is an arbitrary tag that must come back unchanged in
    // the status.
    lib::run_file_preview({c.path, 9}, serial);
    const lib::FilePreviewState st = lib::file_preview_state();
    ASSERT_TRUE(st.status);
    EXPECT_EQ(*st.status, (lib::PreviewStatus{c.path, 9, c.sentence}));
    // A preview that fails before playing must not ask the callback for the output, or the open
    // song would be silenced for nothing.
    EXPECT_EQ(engine::CALLBACK_REQUESTS.file_preview.load(), 0);
  }
  // Not JSON: the reader's own message, the same the summary gives.
  const std::string junk = write("junk.mvn", "this is not a song");
  lib::run_file_preview({junk, 1}, lib::file_preview_serial());
  auto summary = lib::song_file_summary("this is not a song");
  ASSERT_FALSE(summary);
  ASSERT_TRUE(lib::file_preview_state().status);
  EXPECT_EQ(lib::file_preview_state().status->sentence, summary.error());
}

TEST_F(FilePreview, AStaleThreadStoresNothingAndPlaysNothing) {
  const std::string good = song_file("good.mvn", default_song());
  const uint32_t first = lib::file_preview_serial();
  lib::stop_file_preview();  // the selection moved on before the thread read its file
  // Both outcomes are tried with the outdated serial: the missing file must not leave a status,
  // and the good one must neither fill the ring nor claim the output.
  lib::run_file_preview({(dir / "missing.mvn").string(), 0}, first);
  lib::run_file_preview({good, 0}, first);
  EXPECT_EQ(lib::file_preview_state(), lib::FilePreviewState{});
  EXPECT_EQ(engine::CALLBACK_REQUESTS.file_preview.load(), 0);
  EXPECT_EQ(engine::FILE_PREVIEW_QUEUE.size(), 0u);
}

TEST_F(FilePreview, ThePreviewKeepsAQuarterSecondAheadAtNoLessThan8000Hz) {
  const std::string good = song_file("good.mvn", default_song());
  struct Case {
    uint32_t output_rate, rate;
  };
  // The first case lies below the floor: an output of 4,000 Hz is rendered at 8,000 Hz, so a
  // quarter second is 2,000 samples. At 48,000 Hz it is 12,000.
  for (const Case c : {Case{4'000, 8'000}, Case{48'000, 48'000}}) {
    SCOPED_TRACE(c.output_rate);
    engine::OUTPUT_STATE.output_rate = c.output_rate;
    const uint32_t serial = lib::file_preview_serial();
    // The lambda borrows locals by reference, so the join below must come before they go. The
    // checks in between are EXPECTs for that reason: a failed ASSERT would return with the thread
    // unjoined, and destroying it then ends the program.
    std::thread t([&] { lib::run_file_preview({good, 0}, serial); });
    const std::size_t quarter = c.rate / 4;
    // One frame's samples, rounded up: 161 at 8,000 Hz and 961 at 48,000 Hz. The fill may pass the
    // quarter-second mark by at most this much, giving limits of 2,161 and 12,961.
    const std::size_t frame = c.rate / 50 + 1;
    // With no one taking samples the ring fills to a quarter second and stops there.
    EXPECT_TRUE(eventually([&] { return engine::FILE_PREVIEW_QUEUE.size() >= quarter; }));
    EXPECT_EQ(engine::CALLBACK_REQUESTS.file_preview.load(), 1);
    // Several of the render thread's 5 ms naps fit into this pause, so a thread that kept
    // rendering past the mark would show in the size.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_LE(engine::FILE_PREVIEW_QUEUE.size(), quarter + frame);
    lib::stop_file_preview();
    t.join();
    // 2 asks the callback to end the preview, where 1 asked it to play. No callback runs in this
    // test to bring it back to 0, so the loop's end does that by hand.
    EXPECT_EQ(engine::CALLBACK_REQUESTS.file_preview.load(), 2);
    int16_t s = 0, peak = 0;
    while (engine::FILE_PREVIEW_QUEUE.pop(s)) peak = std::max<int16_t>(peak, int16_t(std::abs(s)));
    EXPECT_GT(peak, 1000) << "the song sounds";
    engine::CALLBACK_REQUESTS.file_preview = 0;
  }
}

// The audio callback on a thread of its own, as a device's thread runs it.
struct CallbackThread {
  // The playback state is created before the thread starts and touched by that thread alone until
  // the join; the other threads see only the two atomics.
  std::unique_ptr<engine::PlaybackState> st;
  std::atomic<bool> done{false};
  std::atomic<float> loudest{0};
  std::thread t;
  CallbackThread() {
    auto made = engine::make_playback_state(48'000, 2, 2);
    EXPECT_TRUE(made);
    st = std::move(*made);
    t = std::thread([this] {
      std::vector<float> buf(256 * 2);
      while (!done.load()) {
        // A buffer of 256 stereo frames is about 5.3 ms of sound, but the loop pauses only some
        // 0.5 ms between calls, so it can take samples up to about ten times faster than a device
        // would.
        engine::stream_callback(*st, engine::SampleFormat::f32, buf.data(), buf.size(), false, 0);
        float peak = 0;
        for (float x : buf) peak = std::max(peak, std::fabs(x));
        // Counts a peak only while the preview holds the output, so sound from the open song is
        // left out. This thread is the sole writer, so a separate load and store are enough.
        if (engine::CALLBACK_REQUESTS.file_preview.load() == 1 && peak > loudest.load()) loudest = peak;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
  }
  ~CallbackThread() {
    // The flag must be set before the join, or the loop would never end; the join must finish
    // before the members the loop uses are destroyed.
    done = true;
    t.join();
  }
};

TEST_F(FilePreview, StartingPausesThePlayingSongAndASecondStartEndsTheFirst) {
  lib::start_with_default_song();
  const std::string a = song_file("a.mvn", default_song());
  Song other = default_song();
  other.names[0] = "other";
  const std::string b = song_file("b.mvn", other);
  // Declared inside the test, so its thread is joined before TearDown empties the ring; otherwise
  // two threads would be taking samples from it.
  CallbackThread audio;
  lib::TRANSPORT_SHARED.transport_state = 1;
  lib::start_file_preview({a, 1});
  EXPECT_EQ(lib::TRANSPORT_SHARED.transport_state.load(), 2) << "paused, not stopped";
  EXPECT_TRUE(eventually([] { return engine::CALLBACK_REQUESTS.file_preview.load() == 1; }));
  lib::start_file_preview({b, 2});
  // Right after the second start both threads may be counted, as the first leaves only when it
  // notices that its serial is outdated.
  EXPECT_TRUE(eventually([] { return lib::file_preview_threads() == 1; })) << "the first ended";
  const lib::FilePreviewState st = lib::file_preview_state();
  EXPECT_EQ(st.path, b);
  EXPECT_EQ(st.tag, 2);
  EXPECT_EQ(st.status, std::nullopt);
  EXPECT_TRUE(eventually([&] { return engine::CALLBACK_REQUESTS.file_preview.load() == 1 && audio.loudest.load() > 0.01f; }));
  lib::stop_file_preview();
  EXPECT_EQ(lib::file_preview_state().path, std::nullopt);
  EXPECT_TRUE(eventually([] { return lib::file_preview_threads() == 0; }));
  // The callback fades the preview out and gives the output back.
  EXPECT_TRUE(eventually([] { return engine::CALLBACK_REQUESTS.file_preview.load() == 0; }));
}

TEST_F(FilePreview, APreviewThatCannotPlayShowsItsStatusWithTheWindowsByte) {
  const std::string missing = (dir / "gone.mvn").string();
  lib::start_file_preview({missing, 5});
  ASSERT_TRUE(eventually([] { return lib::file_preview_threads() == 0; }));
  const lib::FilePreviewState st = lib::file_preview_state();
  // The path is cleared because no preview runs any more, while the status stays behind so that
  // the window can still show why.
  EXPECT_EQ(st.path, std::nullopt);
  ASSERT_TRUE(st.status);
  EXPECT_EQ(*st.status, (lib::PreviewStatus{missing, 5, std::strerror(ENOENT)}));
  EXPECT_EQ(lib::TRANSPORT_SHARED.transport_state.load(), 0) << "a stopped song is left alone";
}

// The program's end: no preview thread may still render while the program's statics go.
TEST_F(FilePreview, TheProgramsEndStopsThePreviewAndWaitsForItsThread) {
  const std::string good = song_file("good.mvn", default_song());
  lib::start_file_preview({good, 3});
  ASSERT_TRUE(eventually([] { return engine::FILE_PREVIEW_QUEUE.size() > 1000; }));
  // With no callback taking samples, the thread fills the ring to its limit and then naps, so it
  // is certain to be alive when the exit call comes.
  ASSERT_EQ(lib::file_preview_threads(), 1u);
  lib::stop_audio_for_exit();
  EXPECT_EQ(lib::file_preview_threads(), 0u) << "the thread has returned";
  EXPECT_EQ(lib::file_preview_state().path, std::nullopt);
  int16_t s = 0;
  while (engine::FILE_PREVIEW_QUEUE.pop(s)) {
  }
  // Longer than the thread's 5 ms nap, so a survivor would wake, find the ring empty and put
  // samples in it.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(engine::FILE_PREVIEW_QUEUE.size(), 0u) << "nobody fills the ring any more";
  // A preview started after that runs and ends as before (the callback has given the ring back).
  engine::CALLBACK_REQUESTS.file_preview = 0;
  lib::start_file_preview({good, 4});
  EXPECT_TRUE(eventually([] { return engine::FILE_PREVIEW_QUEUE.size() > 0; }));
  lib::end_file_preview_for_exit();
  EXPECT_EQ(lib::file_preview_threads(), 0u);
}

TEST_F(FilePreview, PlayingTheOpenSongEndsThePreview) {
  lib::start_with_default_song();
  // Pretends a preview is playing, without a thread or a file, to show that starting the open song
  // both withdraws the output request and outdates the serial.
  engine::CALLBACK_REQUESTS.file_preview = 1;
  const uint32_t serial = lib::file_preview_serial();
  lib::start_playback();
  EXPECT_EQ(engine::CALLBACK_REQUESTS.file_preview.load(), 2);
  EXPECT_EQ(lib::file_preview_serial(), serial + 1);
}

TEST_F(FilePreview, ALivePlayerForASongOrThePackersSentence) {
  auto made = lib::live_player_for(default_song());
  ASSERT_TRUE(made) << made.error();
  EXPECT_TRUE((*made)->loaded());
  lib::install_image_backend([](const Song&, const pack3::PackOptions&, pack3::CapacitySlot*)
                                 -> morvane::Result<pack3::Packed> { return morvane::fail("3 command rows > 2"); });
  auto refused = lib::live_player_for(default_song());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "3 command rows > 2");
}

// ---- The export audition -------------------------------------------------------------------

std::string psid_text(const std::vector<uint8_t>& f, std::size_t at) {
  // Reads up to the first zero byte, so it suits only texts shorter than their 32-byte field; a
  // full field would run on into the next one.
  return std::string(reinterpret_cast<const char*>(f.data() + at));
}

TEST_F(FilePreview, TheExportAuditionIsRefusedWithoutASongAndLeftOff) {
  engine::CALLBACK_REQUESTS.rewind = 0;
  EXPECT_EQ(lib::set_export_audition(true), "no song loaded");
  EXPECT_EQ(engine::AUDITION.export_audition.load(), 0);
  // A refusal happens before anything is changed: no switch, no rewind and no image, so the open
  // song plays on undisturbed.
  EXPECT_EQ(engine::CALLBACK_REQUESTS.rewind.load(), 0);
  EXPECT_EQ(engine::AUDITION.emu_image.get(), std::nullopt);
}

TEST_F(FilePreview, SwitchingOffBuildsNothingAndStillRewinds) {
  lib::start_with_default_song();
  // Set directly and not through the switch, so no image exists beforehand; finding none
  // afterwards shows that switching off did not build one.
  engine::AUDITION.export_audition = 1;
  engine::CALLBACK_REQUESTS.rewind = 0;
  EXPECT_EQ(lib::set_export_audition(false), std::nullopt);
  EXPECT_EQ(engine::AUDITION.export_audition.load(), 0);
  EXPECT_EQ(engine::CALLBACK_REQUESTS.rewind.load(), 1);
  EXPECT_EQ(engine::AUDITION.emu_image.get(), std::nullopt);
}

TEST_F(FilePreview, SwitchingOnPlaysThePsidTheExportWritesAndNewSongsRebuildIt) {
  lib::start_with_default_song();
  ASSERT_EQ(lib::set_export_audition(true), std::nullopt);
  EXPECT_EQ(engine::AUDITION.export_audition.load(), 1);
  EXPECT_EQ(engine::CALLBACK_REQUESTS.rewind.load(), 1);
  EXPECT_EQ(engine::AUDITION.emu_image_load.load(), 1);
  auto file = engine::AUDITION.emu_image.get();
  ASSERT_TRUE(file);
  // The released text, the last one read below, ends at $56 + $20 = $76, so this size keeps all
  // three reads inside the file.
  ASSERT_GT(file->size(), 0x7Cu);
  // The PSID header: magic, then name, author and released texts of 32 bytes at $16, $36, $56.
  EXPECT_EQ(std::string(file->begin(), file->begin() + 4), "PSID");
  EXPECT_EQ(psid_text(*file, 0x16), "preview");
  EXPECT_EQ(psid_text(*file, 0x36), "Morvane");
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  EXPECT_EQ(psid_text(*file, 0x56), std::to_string(local.tm_year + 1900)) << "the year now";
  // The real callback loads it and plays its init without a fault.
  auto st = engine::make_playback_state(48'000, 2, 2);
  ASSERT_TRUE(st);
  std::vector<float> buf(512 * 2);
  engine::stream_callback(**st, engine::SampleFormat::f32, buf.data(), buf.size(), false, 0);
  // The image's load request is 1 after building and goes back to 0 once the callback has picked
  // the file up, here within a single call.
  EXPECT_EQ(engine::AUDITION.emu_image_load.load(), 0);
  EXPECT_TRUE((*st)->audition.loaded) << (*st)->audition.fault();

  // Emptied while the audition is still on, so an image found after the new song can only come
  // from a rebuild.
  engine::AUDITION.emu_image.put(std::nullopt);
  lib::new_song(default_song());
  EXPECT_TRUE(engine::AUDITION.emu_image.get()) << "a new song's file replaces the old one";
}

}  // namespace
