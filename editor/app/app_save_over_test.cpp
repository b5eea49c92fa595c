// The real App saving over its song's file when someone else (another Morvane) saved the file
// after this song read or last wrote it: Save asks before it writes; Replace writes, Keep it
// writes nothing and the song stays unsaved. A file as this song left it, or one that is gone, is
// written at once. A song brought back from a crashed instance's recovery copy asks the same.
#include "app/app_testing.h"

#include "ui/keys.h"
#include "views/timeline/timeline.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_open.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::Driver;
using testing::file_text;
using testing::TempConfig;

// The default song with its first instrument named `mark`, as project text.
std::string save_over_song(const std::string& mark) {
  Song s = lib::default_song();
  EXPECT_FALSE(s.names.empty()) << "the default song has an instrument to name";
  if (!s.names.empty()) s.names[0] = mark;
  return lib::song_json(s, std::nullopt, std::nullopt);
}

// The first instrument's name in a project file's text: where the mark of save_over_song is.
bool save_over_holds(const fs::path& p, const std::string& mark) {
  return file_text(p).find("\"" + mark + "\"") != std::string::npos;
}

void save_over_rename(const std::string& name) {
  lib::edit_song("Rename instrument", [&](Song& s) {
    if (!s.names.empty()) s.names[0] = name;
  });
}

bool save_over_asks(Driver& d) {
  const std::string name = d.app().files.song_path ? d.app().files.song_path->filename().string() : "";
  return !d.find_all(name + " was saved by another program since you opened it. Replace it?").empty();
}

std::string save_over_status(Driver& d) {
  return d.app().status.message() ? d.app().status.message()->text : std::string();
}

// The real App's File > Open of `song`, waited on until the song is in.
::testing::AssertionResult open_song(Driver& d, const fs::path& song) {
  PendingRequest r;
  r.kind = SongRequest::OpenFile;
  r.path = song;
  d.app().run_or_ask_save(r);
  if (!d.frames_until_song_read()) return ::testing::AssertionFailure() << "the song was not read";
  if (d.app().files.song_path != song) return ::testing::AssertionFailure() << "another song is open";
  return ::testing::AssertionSuccess();
}

// The song opened from a file; the file then changed on disk behind it (another program's save,
// or the file gone); the song edited, and Ctrl+S. What happens to the file and the song.
TEST(SaveOverChangedFile, SaveAsksBeforeWritingOverAnotherProgramsSave) {
  enum class Disk { untouched, other_text, same_size_later, gone };
  enum class Answer { none, replace, keep, escape };
  struct Case {
    const char* what;
    Disk disk;
    Answer answer;
    bool written;  // the file holds this song's edit afterwards
  };
  const Case cases[] = {
      {"the file as this song read it: written at once", Disk::untouched, Answer::none, true},
      {"the file is gone: written as a new file", Disk::gone, Answer::none, true},
      {"another program saved other text, Replace", Disk::other_text, Answer::replace, true},
      {"another program saved other text, Keep it", Disk::other_text, Answer::keep, false},
      {"another program saved other text, Escape", Disk::other_text, Answer::escape, false},
      {"the same size, written later, Keep it", Disk::same_size_later, Answer::keep, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempConfig cfg;
    const fs::path song = cfg.root() / "shared.morvane";
    std::ofstream(song, std::ios::binary) << save_over_song("Bass A");
    Driver d;
    d.frames(2);
    ASSERT_TRUE(open_song(d, song));
    // Behind this song's back: another instance saves its own version of the file.
    const auto read_at = fs::last_write_time(song);
    std::string other;
    switch (c.disk) {
      case Disk::untouched:
        break;
      case Disk::gone:
        fs::remove(song);
        break;
      case Disk::other_text:
        other = save_over_song("Other save with a longer name");
        std::ofstream(song, std::ios::binary | std::ios::trunc) << other;
        fs::last_write_time(song, read_at + std::chrono::seconds(5));
        break;
      case Disk::same_size_later:
        other = save_over_song("Bass B");  // as long as "Bass A": only the time tells it changed
        std::ofstream(song, std::ios::binary | std::ios::trunc) << other;
        fs::last_write_time(song, read_at + std::chrono::seconds(5));
        ASSERT_EQ(fs::file_size(song), save_over_song("Bass A").size());
        break;
    }
    save_over_rename("Mine");
    ASSERT_TRUE(lib::has_unsaved_changes());
    d.key(SDLK_s, KMOD_LCTRL);
    d.frames(2);
    if (c.answer == Answer::none) {
      EXPECT_FALSE(save_over_asks(d)) << "nothing to ask";
    } else {
      ASSERT_TRUE(save_over_asks(d)) << "Save asks first";
      EXPECT_EQ(file_text(song), other) << "nothing written while it asks";
      EXPECT_TRUE(lib::has_unsaved_changes());
      // The question is modal: keys do not reach the song behind it.
      d.key(SDLK_s, KMOD_LCTRL);
      d.frame();
      EXPECT_EQ(file_text(song), other);
      switch (c.answer) {
        case Answer::replace:
          ASSERT_TRUE(d.click("Replace"));
          break;
        case Answer::keep:
          ASSERT_TRUE(d.click("Keep it"));
          break;
        case Answer::escape:
          d.key(SDLK_ESCAPE);
          break;
        case Answer::none:
          break;
      }
      d.frames(2);
      EXPECT_FALSE(save_over_asks(d)) << "the question goes with its answer";
    }
    if (c.written) {
      EXPECT_TRUE(save_over_holds(song, "Mine")) << file_text(song);
      EXPECT_FALSE(lib::has_unsaved_changes());
      EXPECT_EQ(save_over_status(d), "");
      // Written by this song now: the next Save does not ask.
      save_over_rename("Mine again");
      d.key(SDLK_s, KMOD_LCTRL);
      d.frames(2);
      EXPECT_FALSE(save_over_asks(d));
      EXPECT_TRUE(save_over_holds(song, "Mine again"));
    } else {
      EXPECT_EQ(file_text(song), other) << "the other program's save is kept";
      EXPECT_TRUE(lib::has_unsaved_changes()) << "the song keeps its changes, unsaved";
      EXPECT_EQ(
          save_over_status(d),
          "shared.morvane not saved: another program saved it since you opened it; your changes are kept");
      EXPECT_EQ(d.host().title, "*Morvane - shared.morvane");
    }
  }
}

// New or Open with unsaved changes, answered Save: over a file saved by someone else since, the
// same question comes first; Replace writes and the New goes on, Keep it writes nothing and the
// song stays, unsaved.
TEST(SaveOverChangedFile, TheUnsavedChangesPromptsSaveAsksTooAndTheRequestWaitsOnTheAnswer) {
  for (const bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "Replace" : "Keep it");
    TempConfig cfg;
    const fs::path song = cfg.root() / "prompt.morvane";
    std::ofstream(song, std::ios::binary) << save_over_song("Lead A");
    Driver d;
    d.frames(2);
    ASSERT_TRUE(open_song(d, song));
    const std::string other = save_over_song("Saved elsewhere");
    std::ofstream(song, std::ios::binary | std::ios::trunc) << other;
    fs::last_write_time(song, fs::last_write_time(song) + std::chrono::seconds(5));
    save_over_rename("Mine");
    PendingRequest fresh;
    fresh.kind = SongRequest::NewSong;
    d.app().run_or_ask_save(fresh);
    d.frames(2);
    ASSERT_TRUE(d.click("Save"));
    d.frames(2);
    ASSERT_TRUE(save_over_asks(d));
    EXPECT_EQ(file_text(song), other);
    ASSERT_TRUE(d.click(replace ? "Replace" : "Keep it"));
    d.frames(2);
    EXPECT_FALSE(d.app().files.pending_request);
    if (replace) {
      EXPECT_TRUE(save_over_holds(song, "Mine"));
      EXPECT_FALSE(d.app().files.song_path) << "the New went on";
    } else {
      EXPECT_EQ(file_text(song), other);
      EXPECT_EQ(d.app().files.song_path, song) << "the song stays";
      EXPECT_TRUE(lib::has_unsaved_changes());
      EXPECT_FALSE(d.app().files.after_save_request) << "the New is given up";
    }
  }
}

// The unsaved-changes prompt's Save writes the voice headers' state with the song, as Ctrl+S does.
TEST(SaveOverChangedFile, ThePromptsSaveKeepsTheVoiceHeadersMutes) {
  TempConfig cfg;
  const fs::path song = cfg.root() / "mutes.morvane";
  std::ofstream(song, std::ios::binary) << save_over_song("Lead A");
  Driver d;
  d.frames(2);
  ASSERT_TRUE(open_song(d, song));
  ASSERT_NE(d.app().timeline, nullptr);
  save_over_rename("Mine");
  run_action(d.app(), keys::kind::VoicesMute, 0, 0);  // the play-along voice, V1
  ASSERT_TRUE(d.app().timeline->headers.voice_mute[0]);
  d.frames(2);
  PendingRequest fresh;
  fresh.kind = SongRequest::NewSong;
  d.app().run_or_ask_save(fresh);
  d.frames(2);
  ASSERT_TRUE(d.click("Save"));
  d.frames(2);
  EXPECT_TRUE(save_over_holds(song, "Mine"));
  EXPECT_NE(file_text(song).find("\"voice_mute\""), std::string::npos) << file_text(song).substr(0, 400);
}

// A song open in an instance that then crashed, reopened from its recovery copy at the next start,
// and saved with Ctrl+S. Another program's save of the file since the crashed instance read it
// (before the crash or after it) makes Save ask; a file as that instance left it is written at
// once. A copy written without the song file's stamp (an older program's) is judged by its own
// time: a file written after the copy makes Save ask.
TEST(SaveOverChangedFile, ARecoveredSongAsksWhenItsFileWasSavedSinceItsWorkBegan) {
  enum class Copy { this_program, older_program };
  enum class Other { none, before_the_copy, after_the_crash };
  struct Case {
    const char* what;
    Copy copy;
    Other other;
    bool asks;
  };
  const Case cases[] = {
      {"the file as the crashed instance read it: written at once", Copy::this_program, Other::none, false},
      {"saved by another program after the crash: asks", Copy::this_program, Other::after_the_crash, true},
      {"saved by another program before the copy was written: asks", Copy::this_program,
       Other::before_the_copy, true},
      {"an older program's copy, the file older than it: written at once", Copy::older_program, Other::none,
       false},
      {"an older program's copy, the file saved after it: asks", Copy::older_program, Other::after_the_crash,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempConfig cfg;
    const fs::path rec = cfg.dir() / "recover";
    const fs::path song = cfg.root() / "shared.morvane";
    std::ofstream(song, std::ios::binary) << save_over_song("Bass A");
    const auto start = fs::file_time_type::clock::now();
    fs::last_write_time(song, start - std::chrono::minutes(10));  // saved some time before
    const std::string other = save_over_song("Other save with a longer name");
    const auto other_save = [&](fs::file_time_type when) {
      std::ofstream(song, std::ios::binary | std::ios::trunc) << other;
      fs::last_write_time(song, when);
    };
    // The left-over of the crashed instance: its stem's copy and path, its lock free.
    const fs::path dead = rec / "100-4000000";
    if (c.copy == Copy::this_program) {
      Driver d(cfg.dir());
      d.frames(2);
      ASSERT_TRUE(open_song(d, song));
      if (c.other == Other::before_the_copy) other_save(start - std::chrono::minutes(5));
      save_over_rename("Mine");
      ASSERT_NE(d.app().files.recovery, nullptr);
      const fs::path own = d.app().files.recovery->stem();
      fs::path copy = own;
      copy += ".morvane";
      d.frame();
      for (int i = 0; i < 500 && !fs::exists(copy); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(fs::exists(copy)) << "the frame sent the copy";
      for (const char* ext : {".morvane", ".path"}) {
        fs::path from = own, to = dead;
        from += ext;
        to += ext;
        fs::copy_file(from, to);
        fs::last_write_time(to, fs::last_write_time(from));
      }
      d.app().on_exit();  // its own files go; the copies stand for the crashed instance's
    } else {
      fs::create_directories(rec);
      std::ofstream(fs::path(dead) += ".morvane", std::ios::binary) << save_over_song("Mine");
      std::ofstream(fs::path(dead) += ".path", std::ios::binary) << song.string();
      fs::last_write_time(fs::path(dead) += ".morvane", start - std::chrono::minutes(1));
    }
    if (c.other == Other::after_the_crash)
      other_save(fs::file_time_type::clock::now() + std::chrono::seconds(5));
    const std::string on_disk = file_text(song);

    // The next start reopens the copy.
    Driver d(cfg.dir());
    d.frames(2);
    ASSERT_TRUE(d.app().status.has(StatusCode::R01)) << save_over_status(d);
    ASSERT_EQ(d.app().files.song_path, song);
    ASSERT_TRUE(lib::has_unsaved_changes());
    d.key(SDLK_s, KMOD_LCTRL);
    d.frames(2);
    if (c.asks) {
      EXPECT_TRUE(save_over_asks(d)) << "Save asks first";
      EXPECT_EQ(file_text(song), on_disk) << "nothing written while it asks";
      if (save_over_asks(d)) {
        EXPECT_TRUE(d.click("Keep it"));
        d.frames(2);
        EXPECT_EQ(file_text(song), on_disk) << "the other program's save is kept";
        EXPECT_TRUE(lib::has_unsaved_changes());
      }
    } else {
      EXPECT_FALSE(save_over_asks(d)) << "nothing to ask";
      EXPECT_TRUE(save_over_holds(song, "Mine")) << file_text(song).substr(0, 400);
      EXPECT_FALSE(lib::has_unsaved_changes());
    }
    d.app().on_exit();
  }
}

}  // namespace
}  // namespace app
