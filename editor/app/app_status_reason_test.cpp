// The real App's status bar after a save that fails on a path wider than the bar: the line keeps
// the reason in view (the path gives way in its middle, its start and the file's name kept), and
// the whole text is still the message.
#include "app/app_testing.h"

#include "ui/status.h"

#include "sidcore/store/lib.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::Driver;
using testing::TempConfig;

struct WidePathCase {
  const char* what;
  std::string folder;  // under the temporary root; created when `make_folder`
  bool make_folder;
  std::string name;
  std::string reason;  // the system's text for this failure
};

TEST(AppStatusReason, AFailedSaveOnAWidePathKeepsItsReasonInView) {
  const std::vector<WidePathCase> cases = {
      // A name past the file system's limit of 255 bytes.
      {"a 300-character name", "songs", true, std::string(292, 'n') + ".morvane", "File name too long"},
      // Folder names each within the limit, none of them there, the whole path wider than the bar.
      {"a deep missing folder", std::string(200, 'a') + "/" + std::string(200, 'b'), false, "tune.morvane",
       "No such file or directory"},
  };
  for (const WidePathCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempConfig cfg;
    Driver d(std::nullopt, ImVec2(1920, 1440));
    d.frame();
    lib::edit_song("Draw note", [](Song& s) { s.params.swing = uint16_t(s.params.swing + 1); });
    const fs::path folder = cfg.root() / c.folder;
    if (c.make_folder) fs::create_directories(folder);
    const fs::path path = folder / c.name;
    d.app().save_as(path);
    ASSERT_TRUE(d.app().status.has(StatusCode::F07));
    const std::string whole = path.string() + ": " + c.reason;
    EXPECT_EQ(d.app().status.message()->text, whole) << "the message itself is whole";
    d.frame();
    d.frame();
    // The status bar's line: the text painted in the bottom 20 points, right of the badge.
    const float bar_top = 1440 - status_bar_height();
    const deckwork::PaintRecord* line = nullptr;
    for (const deckwork::PaintRecord& r : d.log().items)
      if (r.kind == deckwork::PaintRecord::Kind::Text && r.a.y >= bar_top && r.text != "F07" &&
          r.text.find(".morvane") != std::string::npos)
        line = &r;
    ASSERT_NE(line, nullptr) << "the status line was painted";
    EXPECT_TRUE(line->text.ends_with(c.name.substr(c.name.size() - 12) + ": " + c.reason)) << line->text;
    EXPECT_TRUE(line->text.starts_with(cfg.root().string().substr(0, 4))) << line->text;
    EXPECT_NE(line->text.find("..."), std::string::npos) << line->text;
    EXPECT_LE(line->b.x, 1920 - 8 + 0.5f) << "within the bar";
    EXPECT_TRUE(d.find_all("...").empty()) << "no dots after the reason";
  }
}

}  // namespace
}  // namespace app
