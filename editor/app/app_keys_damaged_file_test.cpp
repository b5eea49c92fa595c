// A keys.txt that the start cannot take whole, on the real App: the keys it gives, and what is
// on disk after the musician's next key change on the Keys page.
#include "app/app_testing.h"

#include "sidcore/store/lib.h"
#include "ui/keys.h"
#include "views/pages/keys_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace app {
namespace {

namespace fs = std::filesystem;
using keys::KeyChord;
using testing::Driver;
using testing::TempConfig;

std::vector<KeyChord> shown_keys(Driver& d, const char* id) {
  std::vector<KeyChord> out;
  if (const pages::KeysRowLayout* row = d.app().keys_page.row_of(id))
    for (const auto& [chord, rect] : row->caps) out.push_back(chord);
  return out;
}

TEST(AppKeysDamagedFile, TheNextKeyChangeSetsTheOldKeysTxtAsideAndWritesTheNewOne) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<KeyChord> stop_shown;  // Stop ships with no key
    std::string written;               // keys.txt after Rewind to start is given F10
  };
  const std::vector<Case> cases = {
      // Not UTF-8: the file is not read, the shipped keys stay.
      {"bad bytes on one line", "stop F9\nflash none\n\x01\xff\n", {}, "to_start F10\n"},
      // The line's one word is no key: Undo is left with none, as the line says.
      {"an unknown key word",
       "stop F9\nundo Ctrl+Banana\n",
       {{keys::key::F9, 0}},
       "stop F9\nto_start F10\nundo none\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempConfig config;
    std::ofstream(config.dir() / "keys.txt", std::ios::binary) << c.text;
    Driver d(config.dir(), {1920, 1440});
    d.frame();
    EXPECT_FALSE(d.app().status.message()) << "a keys.txt read in part says so on the log only";
    d.key(SDLK_p, KMOD_LCTRL);
    ASSERT_TRUE(d.click_leftmost("Keys")) << "the section column's Keys";
    d.frame();
    EXPECT_EQ(shown_keys(d, "stop"), c.stop_shown);
    const pages::KeysRowLayout* to_start = d.app().keys_page.row_of("to_start");
    ASSERT_NE(to_start, nullptr);
    d.click_at(to_start->dot.GetCenter());
    ASSERT_TRUE(d.app().listen.listening());
    d.frame();
    d.key(SDLK_F10);
    EXPECT_EQ(lib::history_labels().first.back(), "Key F10: Rewind to start");
    EXPECT_EQ(testing::file_text(config.dir() / "keys.txt"), c.written);
    EXPECT_EQ(testing::file_text(config.dir() / "keys.txt.bad"), c.text) << "the old file, byte for byte";
    d.app().windows.prefs_page = 255;
    d.frame();
  }
}

}  // namespace
}  // namespace app
