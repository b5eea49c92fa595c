// The real App opening song files: the file's bytes are read on a thread of their own and the
// song arrives on a later frame; a newer open or New drops the older read, and an App closed
// while a read runs ends cleanly.
#include "app/app_testing.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_open.h"

#include <gtest/gtest.h>

#include <fstream>

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::Driver;
using testing::TempConfig;

// The default song with its first instrument named `mark`, written as a project file.
fs::path write_marked_song(const fs::path& dir, const std::string& file, const std::string& mark) {
  Song s = lib::default_song();
  EXPECT_FALSE(s.names.empty()) << "the default song has an instrument to name";
  if (!s.names.empty()) s.names[0] = mark;
  const fs::path p = dir / file;
  std::ofstream(p, std::ios::binary) << lib::song_json(s, std::nullopt, std::nullopt);
  return p;
}

// The name of the first instrument of the song the store holds.
std::string first_instrument_name() {
  return lib::with_song([](const Song* s) {
    return s && !s->names.empty() ? s->names[0] : std::string();
  });
}

void request_open(Driver& d, const fs::path& p) {
  PendingRequest r;
  r.kind = SongRequest::OpenFile;
  r.path = p;
  d.app().run_or_ask_save(r);
}

bool no_reader_left() { return browser::readers_running().load() == 0; }

TEST(AppOpenAsync, TheSongArrivesOnALaterFrameWithTheStatusLineSayingItIsOpening) {
  TempConfig cfg;
  Driver d;
  d.frames(2);
  const fs::path song = write_marked_song(cfg.root(), "night.morvane", "Night bass");
  ASSERT_NE(first_instrument_name(), "Night bass");
  request_open(d, song);
  // The request returns before the bytes are read: nothing of the file is installed yet.
  EXPECT_NE(first_instrument_name(), "Night bass");
  EXPECT_EQ(d.app().files.song_path, std::nullopt);
  ASSERT_TRUE(d.app().status.message());
  EXPECT_EQ(d.app().status.message()->text, "Opening night.morvane...");
  ASSERT_TRUE(d.frames_until_song_read());
  EXPECT_EQ(first_instrument_name(), "Night bass");
  EXPECT_EQ(d.app().files.song_path, song);
  EXPECT_FALSE(d.app().status.message()) << "the opening line goes when the song is in";
  EXPECT_FALSE(lib::has_unsaved_changes());
  d.frame();
  EXPECT_EQ(d.host().title, "Morvane - night.morvane");
}

// An edit made while the file is read is kept: the open is dropped with its sentence, and the
// file opens when asked again.
TEST(AppOpenAsync, AnEditMadeWhileTheFileIsReadIsKeptAndTheOpenDropped) {
  TempConfig cfg;
  Driver d;
  d.frames(2);
  const fs::path song = write_marked_song(cfg.root(), "late.morvane", "Late pad");
  request_open(d, song);
  lib::edit_song("Rename instrument", [](Song& s) {
    if (!s.names.empty()) s.names[0] = "Kept edit";
  });
  ASSERT_TRUE(d.frames_until_song_read());
  EXPECT_EQ(first_instrument_name(), "Kept edit");
  EXPECT_EQ(d.app().files.song_path, std::nullopt);
  ASSERT_TRUE(d.app().status.message());
  EXPECT_EQ(d.app().status.message()->text,
            song.string() + ": not opened, the song was edited while the file was read");
  lib::undo();
  request_open(d, song);
  ASSERT_TRUE(d.frames_until_song_read());
  EXPECT_EQ(first_instrument_name(), "Late pad");
  ASSERT_TRUE(d.frames_until([] { return no_reader_left(); }));
}

// Each open replaces the read before it, and New drops the read still running: the last request
// wins, however late the older bytes come.
TEST(AppOpenAsync, TheLastRequestWinsOverAnOlderReadStillRunning) {
  TempConfig cfg;
  const fs::path first = write_marked_song(cfg.root(), "first.morvane", "First lead");
  const fs::path second = write_marked_song(cfg.root(), "second.morvane", "Second lead");
  struct Case {
    const char* what;
    bool then_new;
  } cases[] = {{"two opens in a row", false}, {"an open, then New at once", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver d;
    d.frames(2);
    request_open(d, first);
    if (c.then_new) {
      PendingRequest fresh;
      fresh.kind = SongRequest::NewSong;
      d.app().run_or_ask_save(fresh);
    } else {
      request_open(d, second);
    }
    ASSERT_TRUE(d.frames_until_song_read());
    // Every reader ends and its bytes, had they come, would be taken by now.
    ASSERT_TRUE(d.frames_until(no_reader_left));
    d.frames(3);
    if (c.then_new) {
      EXPECT_NE(first_instrument_name(), "First lead");
      EXPECT_EQ(d.app().files.song_path, std::nullopt);
      EXPECT_FALSE(d.app().status.message()) << "no opening line is left behind";
      EXPECT_EQ(d.host().title, "Morvane");
    } else {
      EXPECT_EQ(first_instrument_name(), "Second lead");
      EXPECT_EQ(d.app().files.song_path, second);
      EXPECT_EQ(d.host().title, "Morvane - second.morvane");
    }
  }
}

// An App closed while its song file is read: the reader's bytes find no one and are lost; the
// next App starts with its own song and nothing hangs.
TEST(AppOpenAsync, AnAppClosedWhileReadingEndsCleanly) {
  TempConfig cfg;
  const fs::path song = write_marked_song(cfg.root(), "late.morvane", "Late pad");
  for (const bool closed_by_exit : {true, false}) {
    SCOPED_TRACE(closed_by_exit ? "closed the program's way" : "destroyed without the exit step");
    {
      Driver d;
      d.frames(2);
      request_open(d, song);
      if (closed_by_exit) d.app().on_exit();
    }
    EXPECT_TRUE(browser::wait_for_readers(15000));
  }
  Driver d;
  d.frames(3);
  EXPECT_EQ(d.app().files.song_path, std::nullopt);
  EXPECT_FALSE(d.app().files.song_read);
}

}  // namespace
}  // namespace app
