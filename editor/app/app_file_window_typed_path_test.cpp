// The Open window on the real App: a full path to a song typed right after Ctrl+O (into nothing
// in particular, a key a frame or all at once), or into the name field, and Enter opens that song.
#include "app/app_testing.h"

#include "views/files/file_window.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <SDL_keycode.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::Driver;
using testing::TempFolder;

// One way of entering the path. `type` leaves out Enter, which the loop presses itself, so the
// cases differ only in how the text arrives.
struct TypedPathCase {
  const char* how;
  std::function<void(Driver&, const std::string&)> type;
};

TEST(AppFileWindowTypedPath, AFullPathTypedInTheOpenWindowOpensThatSong) {
  TempFolder tmp("typed-path");
  ASSERT_FALSE(tmp.path.empty());
  fs::create_directories(tmp.path / "songs");
  const fs::path song_path = tmp.path / "songs" / "tune.morvane";
  Song song = lib::default_song();
  // A title set just for this test lets the last check tell that the file's contents were loaded,
  // not only that its path was noted.
  song.export_.title = "Typed Tune";
  ASSERT_TRUE(lib::write_via_tmp(song_path, lib::song_json(song, std::nullopt, std::nullopt)));

  const TypedPathCase cases[] = {
      {"typed at once with nothing focused",
       [](Driver& d, const std::string& p) {
         d.type(p);
         d.frame();
       }},
      {"typed a key a frame with nothing focused",
       [](Driver& d, const std::string& p) {
         // A frame is drawn between characters, so whatever the first one opens has to go on
         // taking the rest without losing or reordering any.
         for (const char c : p) {
           d.type(std::string(1, c));
           d.frame();
         }
       }},
      {"typed two keys a frame with nothing focused",
       [](Driver& d, const std::string& p) {
         // `substr` stops at the end of the string, so an odd length works too: 7 characters go in
         // as 2, 2, 2 and 1.
         for (size_t i = 0; i < p.size(); i += 2) {
           d.type(p.substr(i, 2));
           d.frame();
         }
       }},
      {"typed into the name field",
       [](Driver& d, const std::string& p) {
         // The field's corners as left, top, right, bottom: {100, 40, 300, 60} is clicked at (200,
         // 50). The frames after the click come before the typing so that the field can take the
         // keyboard first.
         const std::array<float, 4> r = d.app().files.file_window->name_field;
         d.click_at(ImVec2((r[0] + r[2]) / 2, (r[1] + r[3]) / 2));
         d.frames(2);
         d.type(p);
         d.frame();
       }},
  };
  for (const TypedPathCase& c : cases) {
    SCOPED_TRACE(c.how);
    // Each case gets its own Driver, since a case that passes has closed its file window and
    // opened a song.
    Driver d;
    d.frames(2);
    d.key(SDLK_o, KMOD_LCTRL);
    ASSERT_NE(d.app().files.file_window, nullptr) << "Ctrl+O opens the file window";
    ASSERT_FALSE(d.app().files.file_window->request.save);
    c.type(d, song_path.string());
    d.key(SDLK_RETURN);
    // When the wait gives up, the window pointer is still set, so the message can read through it.
    // `ADD_FAILURE` doesn't leave the test, and `continue` lets the remaining ways of typing run.
    if (!d.frames_until([&] { return d.app().files.file_window == nullptr; }, 3000)) {
      ADD_FAILURE() << "the window stays open: folder " << d.app().files.file_window->folder << ", name \""
                    << d.app().files.file_window->name << "\", search \""
                    << d.app().files.file_window->search.value_or("(none)") << "\", path box \""
                    << d.app().files.file_window->typed_path.value_or("(none)") << "\", status \""
                    << d.app().files.file_window->status.value_or("(none)") << "\"";
      continue;
    }
    // The window closing doesn't mean the song is there yet, so the path, host title and song are
    // looked at only after this wait and one more frame.
    ASSERT_TRUE(d.frames_until_song_read()) << "the song file is read off the UI thread";
    d.frame();
    ASSERT_TRUE(d.app().files.song_path.has_value());
    EXPECT_TRUE(browser::same_path(*d.app().files.song_path, song_path));
    EXPECT_EQ(d.host().title, "Morvane - tune.morvane");
    // With no song the lambda gives an empty string, which fails the comparison instead of reading
    // through null.
    EXPECT_EQ(lib::with_song([](const Song* s) { return s ? s->export_.title : std::string(); }),
              "Typed Tune");
  }
}

// A typed path to nothing keeps the window open, in the folder it showed, and says so.
TEST(AppFileWindowTypedPath, ATypedPathToNothingSaysSoAndKeepsTheFolder) {
  TempFolder tmp("typed-none");
  ASSERT_FALSE(tmp.path.empty());
  // The folder exists and only the file is absent, so just the last part of the path leads
  // nowhere.
  const std::string typed = (tmp.path / "no-such.morvane").string();
  Driver d;
  d.frames(2);
  d.key(SDLK_o, KMOD_LCTRL);
  ASSERT_NE(d.app().files.file_window, nullptr);
  // A copy taken before the typing, to compare with the window's folder after Enter.
  const fs::path folder = d.app().files.file_window->folder;
  for (const char c : typed) {
    d.type(std::string(1, c));
    d.frame();
  }
  d.key(SDLK_RETURN);
  d.frames(3);
  ASSERT_NE(d.app().files.file_window, nullptr) << "the window stays";
  // The message must hold the path exactly as typed. The next check looks for the same sentence
  // among the painted texts, so setting the status without drawing it would fail.
  EXPECT_EQ(d.app().files.file_window->status.value_or(""), "There is no folder or file " + typed + ".");
  EXPECT_NE(d.find("There is no folder or file " + typed + "."), nullptr) << "in the message row";
  EXPECT_TRUE(browser::same_path(d.app().files.file_window->folder, folder));
  EXPECT_FALSE(d.app().files.file_window->typed_path) << "the path box closed";
}

// A name typed with nothing focused, then Enter, opens the song it found: Enter typed before the
// type-to-find box holds the keyboard (in the same frame as the letters, or the next) counts,
// also when another song was selected before.
TEST(AppFileWindowTypedPath, ANameTypedThenEnterOpensTheSongItFound) {
  TempFolder tmp("typed-find");
  ASSERT_FALSE(tmp.path.empty());
  const fs::path folder = tmp.path / "songs";
  fs::create_directories(folder);
  // The names start with different letters, so "tu" fits the start of "tune" alone, and each title
  // equals its file's stem, so the title read at the end tells which song was opened.
  for (const char* name : {"alpha", "tune", "zeta"}) {
    Song song = lib::default_song();
    song.export_.title = name;
    ASSERT_TRUE(lib::write_via_tmp(folder / (std::string(name) + ".morvane"),
                                   lib::song_json(song, std::nullopt, std::nullopt)));
  }
  struct Case {
    const char* how;
    // When set, an Enter that acted on the old selection would open alpha, and the path check at
    // the end would catch it.
    bool alpha_selected;  // another song selected before the typing
    std::function<void(Driver&)> type_and_enter;
  };
  const Case cases[] = {
      {"letters and Enter in one frame", false,
       [](Driver& d) {
         d.type("tu");
         d.key(SDLK_RETURN);
       }},
      {"letters and Enter in one frame, another selected", true,
       [](Driver& d) {
         d.type("tu");
         d.key(SDLK_RETURN);
       }},
      {"Enter the frame after the letters", true,
       [](Driver& d) {
         d.type("tu");
         d.frame();
         d.key(SDLK_RETURN);
       }},
      {"a letter a frame, then Enter", true,
       [](Driver& d) {
         d.type("t");
         d.frame();
         d.type("u");
         d.frame();
         d.key(SDLK_RETURN);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Driver d;
    d.frames(2);
    d.key(SDLK_o, KMOD_LCTRL);
    ASSERT_NE(d.app().files.file_window, nullptr) << "Ctrl+O opens the file window";
    // This reference is good only while the window is open. The wait for closing therefore reads
    // the pointer afresh, and `w` is used after it only in the branch where the window stayed.
    browser::FileWindow& w = *d.app().files.file_window;
    w.navigate(folder);
    // The count is asked for as well as the finished listing, so the typing starts only once all
    // three songs are in the list.
    ASSERT_TRUE(d.frames_until([&] { return !w.listing_rx && w.entries.size() == 3; }));
    d.frames(2);
    if (c.alpha_selected) {
      for (const browser::FileEntry& e : w.entries)
        if (e.path.filename() == "alpha.morvane") w.select_entry(e);
      d.frames(2);
      // Catches a loop that matched no entry, which would otherwise run the case without the
      // earlier selection it is about.
      ASSERT_TRUE(w.selected);
    }
    c.type_and_enter(d);
    if (!d.frames_until([&] { return d.app().files.file_window == nullptr; }, 3000)) {
      ADD_FAILURE() << "the window stays open: search \"" << w.search.value_or("(none)") << "\", selected "
                    << (w.selected ? w.selected->string() : std::string("(none)"));
      continue;
    }
    ASSERT_TRUE(d.frames_until_song_read()) << "the song file is read off the UI thread";
    d.frame();
    ASSERT_TRUE(d.app().files.song_path.has_value());
    EXPECT_TRUE(browser::same_path(*d.app().files.song_path, folder / "tune.morvane"));
    EXPECT_EQ(lib::with_song([](const Song* s) { return s ? s->export_.title : std::string(); }), "tune");
  }
}

}  // namespace
}  // namespace app
