// The Capacity and Import tabs in the real App: the page shows the report of the song the store
// packed, and a tab's X empties the slot that shows it.
#include "app/app_testing.h"

#include "views/pages/caps_page.h"
#include "views/pages/import_page.h"
#include "views/pages/settings_page.h"

#include "sidcore/store/republish.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using testing::Driver;

// A click, then one frame more for what it opens.
void click_at(Driver& d, ImVec2 at) {
  d.click_at(at);
  d.frame();
}

const ImRect* control(const pages::CapsPageState& st, std::string_view label) {
  for (const auto& [l, r] : st.controls)
    if (l == label) return &r;
  return nullptr;
}

TEST(AppCapacity, TheTabShowsEveryTableOfTheStoresReportInItsOrder) {
  Driver d;
  d.app().open_tab(kTabCapacity);
  ASSERT_TRUE(d.frames_until([&] { return pages::capacity_view().tables.has_value(); })) << "the song never packed";
  d.frames(2);
  ASSERT_NE(d.app().caps_page, nullptr);
  const std::vector<pack3::CapacityEntry> tables = *pages::capacity_view().tables;
  ASSERT_FALSE(tables.empty());
  ASSERT_NE(d.find("Capacity"), nullptr) << "the header's title";
  // Each table's name is a row of its own, top to bottom in the report's order.
  float last_y = -1;
  for (const pack3::CapacityEntry& e : tables) {
    const ImRect* r = control(*d.app().caps_page, e.name);
    ASSERT_NE(r, nullptr) << e.name;
    EXPECT_GT(r->Min.y, last_y) << e.name;
    last_y = r->Min.y;
  }
  // The default song packs: no refusal line; the records budget reads as a soft one.
  const auto& lines = d.app().caps_page->lines;
  auto drew = [&](std::string_view text) {
    return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.first.starts_with(text); });
  };
  EXPECT_FALSE(drew("This song does not pack"));
  EXPECT_FALSE(drew("The packer refused"));
  EXPECT_TRUE(drew("reported, never refused"));
}

TEST(AppCapacity, TheCommandRowsAtACostLinkOpensTheManualThere) {
  Driver d;
  d.app().open_tab(kTabCapacity);
  ASSERT_TRUE(d.frames_until([&] {
    return d.app().caps_page && control(*d.app().caps_page, "at a cost") != nullptr;
  })) << "the default song's commands table is within its budget";
  d.frames(3);  // the table's columns settle in its first frames
  click_at(d, control(*d.app().caps_page, "at a cost")->GetCenter());
  d.frames(3);
  ASSERT_NE(d.host().window("Morvane - Help"), nullptr) << "the help window opened";
  EXPECT_NE(d.find("Command rows past 64"), nullptr);
}

TEST(AppCapacity, TheXEmptiesOnlyTheSlotThatShowsTheTab) {
  Driver d;
  d.frame();
  d.app().tabs.side_by_side = true;
  d.app().tabs.left_tab = kTabSettings;
  d.app().tabs.right_tab = kTabCapacity;
  d.frames(3);
  ASSERT_NE(d.app().caps_page, nullptr);
  const ImRect* x = control(*d.app().caps_page, "close");
  ASSERT_NE(x, nullptr);
  EXPECT_GT(x->Min.x, d.app().tabs.side_rects[1].Min.x) << "the X stands in the second slot";
  click_at(d, x->GetCenter());
  EXPECT_EQ(d.app().tabs.right_tab, kNoTab);
  EXPECT_EQ(d.app().tabs.left_tab, kTabSettings);
  EXPECT_TRUE(d.app().tabs.side_by_side);
  // In the main slot the same X empties the main slot.
  d.app().tabs.side_by_side = false;
  d.app().tabs.left_tab = kTabImport;
  d.frames(3);
  ASSERT_NE(d.app().files.import_page, nullptr);
  const ImRect* ix = nullptr;
  for (const auto& [l, r] : d.app().files.import_page->controls)
    if (l == "close") ix = &r;
  ASSERT_NE(ix, nullptr);
  click_at(d, ix->GetCenter());
  EXPECT_EQ(d.app().tabs.left_tab, kNoTab);
}

TEST(AppCapacity, CleaningInstrumentsKeepsTheToolbarsInstrAndItsNumberFollows) {
  Driver d(std::nullopt, ImVec2(1600, 1400));  // room for the whole page above the output box
  d.frame();
  lib::edit_song("instruments", [](Song& s) {
    while (s.names.size() < 5) s.add_instrument();
    s.names[4] = "keep me";
  });
  d.app().transport.entry_instrument = 4;
  d.app().open_tab(kTabCapacity);
  d.frames(3);
  ASSERT_NE(d.app().caps_page, nullptr);
  const ImRect* clean = control(*d.app().caps_page, "Clean instruments");
  ASSERT_NE(clean, nullptr);
  click_at(d, clean->GetCenter());
  const auto names = lib::with_song([](const Song* s) { return s->names; });
  ASSERT_LT(names.size(), 5u) << "the unplayed instruments went";
  ASSERT_LT(d.app().transport.entry_instrument, names.size());
  EXPECT_EQ(names[d.app().transport.entry_instrument], "keep me");
}

TEST(AppExportTab, TheExportTabShowsTheExportPageAndItsXClosesIt) {
  Driver d;
  d.frame();
  d.app().tabs.left_tab = kTabExport;
  d.frames(3);
  ASSERT_NE(d.app().files.export_page, nullptr);
  std::vector<std::string> labels;
  for (const pages::SettingsRow& r : d.app().files.export_page->drawn_rows.rows) labels.push_back(r.label);
  for (const char* row : {"Title", "Load address", "Zero page", "Low rastertime"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), row), labels.end()) << row;
  EXPECT_EQ(d.app().song_settings, nullptr) << "the Song settings tab keeps a state of its own";
  const ImRect* x = nullptr;
  for (const auto& [l, r] : d.app().files.export_page->controls)
    if (l == "close") x = &r;
  ASSERT_NE(x, nullptr);
  click_at(d, x->GetCenter());
  EXPECT_EQ(d.app().tabs.left_tab, kNoTab);
}

}  // namespace
}  // namespace app
