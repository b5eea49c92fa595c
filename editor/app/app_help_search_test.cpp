// The help window's search on the real App, after a hit was opened: the window closed with the
// query still in its field, a click on a status message's code opens the window on the code's
// entry, not on the old search's list.
#include "app/app_testing.h"
#include "app/hosts/help_host.h"

#include "views/help/help_pages.h"
#include "views/help/help_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace app {
namespace {

using testing::Driver;
using testing::TempConfig;
using testing::TempFolder;

constexpr const char* kQuery = "swing tempo";

TEST(AppHelpSearch, AStatusCodeOpensItsEntryAfterASearchHitWasOpened) {
  TempConfig cfg;
  TempFolder dir("help-search");
  ASSERT_FALSE(dir.path.empty());
  Driver d(cfg.dir());
  d.frame();
  d.key(SDLK_F12);
  d.frames(2);
  help::HelpState& s = *d.app().windows.help;
  const help::BodyLayout& drawn = help::last_body_layout(s);

  // The search, its list, and a hit opened: the page shows, the query stays in the field.
  d.type(kQuery, kHelpTitle);
  d.frames(2);
  ASSERT_TRUE(s.search.active);
  ASSERT_FALSE(drawn.hits.empty());
  d.window_click(kHelpTitle, drawn.hits[0].GetCenter());
  d.frames(2);
  EXPECT_FALSE(s.search.active) << "the hit's page shows";
  EXPECT_EQ(s.search.query, kQuery);
  EXPECT_TRUE(drawn.hits.empty());

  // Escape with no search shown closes the window; what it held stays.
  d.window_key(kHelpTitle, SDLK_ESCAPE);
  d.frames(2);
  EXPECT_FALSE(d.app().windows.help_shown);
  EXPECT_EQ(s.search.query, kQuery);

  // A damaged song dropped on the window: F06 on the status line, and a click on it.
  const std::filesystem::path bad = dir.path / "bad.morvane";
  std::ofstream(bad) << "not a song\n";
  d.drop(bad.string());
  d.frame();
  ASSERT_TRUE(d.app().status.message());
  ASSERT_EQ(d.app().status.message()->code, StatusCode::F06);
  const std::string text = d.app().status.message()->text;
  ASSERT_NE(d.find(text), nullptr);
  ASSERT_TRUE(d.click(text));
  d.frames(3);
  ASSERT_TRUE(d.app().windows.help_shown);
  EXPECT_FALSE(s.search.active) << "the entry, not the old search";
  EXPECT_TRUE(drawn.hits.empty()) << "no list of hits drawn";
  EXPECT_EQ(s.page, help::kErrorsPage);
  ASSERT_EQ(s.jump.page, help::kErrorsPage);
  const auto entry = help::resolve_help_link("errors.md#f06-song-not-opened");
  ASSERT_TRUE(entry && entry->section);
  EXPECT_EQ(s.jump.section, *entry->section);
  ASSERT_LT(*entry->section, drawn.blocks.size());
  const ImRect block = drawn.blocks[*entry->section];
  EXPECT_TRUE(drawn.content.Contains(block.GetCenter())) << "the entry in view";
  // The field still holds the query; a click into it brings the list back.
  EXPECT_EQ(s.search.query, kQuery);
  d.window_click(kHelpTitle, drawn.search_field.GetCenter());
  d.frames(2);
  EXPECT_TRUE(s.search.active);
  EXPECT_FALSE(drawn.hits.empty());
}

}  // namespace
}  // namespace app
