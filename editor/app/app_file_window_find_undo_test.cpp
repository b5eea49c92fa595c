// The file window's fields on the real App after the program closed or rewrote them under the
// keyboard: the type-to-find box closed by Enter and opened again by a typed letter, or the typed
// path box closed by Enter and opened again by a typed "/", then Ctrl+Z or Ctrl+Y. The toolkit's
// undo steps of the earlier, longer text must not be replayed into the new one (that ended the
// program); the box keeps the letter that opened it, and the window goes on to pick a file.
#include "app/app_testing.h"

#include "views/files/file_window.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <SDL_keycode.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::ctrl_key;
using testing::Driver;
using testing::TempConfig;
using testing::TempFolder;
using testing::type_key;
using testing::type_keys;

struct Field {
  const char* what;
  // Types into the field, closes it with Enter, and opens it again with one character typed.
  std::function<void(Driver&)> type_enter_type;
  const char* reopened;  // the field's text after the reopening character
  std::function<std::optional<std::string>(const browser::FileWindow&)> text;
};

TEST(AppFileWindowFindUndo, UndoAndRedoInAFieldThatWasClosedAndOpenedAgainKeepTheWindowWorking) {
  TempFolder tmp("find-undo");
  ASSERT_FALSE(tmp.path.empty());
  const fs::path song_path = tmp.path / "tune.morvane";
  Song song = lib::default_song();
  song.export_.title = "Undo Tune";
  ASSERT_TRUE(lib::write_via_tmp(song_path, lib::song_json(song, std::nullopt, std::nullopt)));

  const Field fields[] = {
      {"the type-to-find box",
       [](Driver& d) {
         d.click_at({900, 300});
         type_keys(d, "aaa");  // the box opens; nothing matches
         d.key(SDLK_BACKSPACE);
         d.key(SDLK_RETURN);  // the box closes
         type_key(d, 'b');    // and opens again
       },
       "b", [](const browser::FileWindow& w) { return w.search; }},
      {"the typed path box",
       [](Driver& d) {
         d.click_at({900, 300});               // away from the name field
         type_keys(d, "/nowhere-to-be-found/xy");  // the path box opens and takes the rest
         d.key(SDLK_BACKSPACE);
         d.key(SDLK_RETURN);  // no such path: the box closes and says so
         type_key(d, '/');    // and opens again
       },
       "/", [](const browser::FileWindow& w) { return w.typed_path; }},
  };
  for (const Field& field : fields)
    for (const bool save : {true, false})
      for (const SDL_Keycode k : {SDLK_z, SDLK_y}) {
        SCOPED_TRACE(std::string(field.what) + (save ? ", Save" : ", Open") +
                     (k == SDLK_z ? ", Ctrl+Z" : ", Ctrl+Y"));
        const fs::path saved = tmp.path / "saved.morvane";
        fs::remove(saved);
        TempConfig config;
        Driver d(config.dir(), {1920, 1440});
        d.frames(3);
        d.key(save ? SDLK_s : SDLK_o, KMOD_LCTRL);
        d.frames(2);
        ASSERT_NE(d.app().files.file_window, nullptr);
        ASSERT_EQ(d.app().files.file_window->request.save, save);
        field.type_enter_type(d);
        d.frames(3);
        ASSERT_NE(d.app().files.file_window, nullptr);
        ASSERT_EQ(field.text(*d.app().files.file_window).value_or("(none)"), field.reopened);

        ctrl_key(d, k);
        ASSERT_NE(d.app().files.file_window, nullptr) << "the window stays";
        EXPECT_EQ(field.text(*d.app().files.file_window).value_or("(none)"), field.reopened)
            << "nothing was typed in the field since it opened again";

        // Escape closes the field; a path typed then picks a file.
        d.key(SDLK_ESCAPE);
        d.frames(2);
        ASSERT_NE(d.app().files.file_window, nullptr) << "Escape closed the field only";
        type_keys(d, (save ? saved : song_path).string());
        d.key(SDLK_RETURN);
        if (save) {
          ASSERT_TRUE(
              d.frames_until([&] { return d.app().files.file_window->name == "saved.morvane"; }, 3000));
          d.frames(3);
          ASSERT_TRUE(d.click("Save"));
        }
        ASSERT_TRUE(d.frames_until([&] { return d.app().files.file_window == nullptr; }, 3000))
            << "the pick closes the window";
        ASSERT_TRUE(d.frames_until_song_read());
        d.frames(2);
        ASSERT_TRUE(d.app().files.song_path.has_value());
        EXPECT_TRUE(browser::same_path(*d.app().files.song_path, save ? saved : song_path));
        if (save)
          EXPECT_TRUE(d.frames_until([&] { return fs::exists(saved); }, 3000)) << "the song was written";
        else
          EXPECT_EQ(lib::with_song([](const Song* s) { return s ? s->export_.title : std::string(); }),
                    "Undo Tune");
      }
}

}  // namespace
}  // namespace app
