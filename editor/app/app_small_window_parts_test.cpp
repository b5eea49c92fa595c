// At large text in small windows, on the real App: every tab of the middle panel can be reached
// (those cut at a strip's end are listed by its button), the file window keeps its foot whole,
// its list giving up rows first, and the Keys page says where its manual went when there is no
// room for it beside the page.
#include "app/app_testing.h"
#include "app/hosts/editor_prefs.h"

#include "views/files/file_window.h"
#include "views/help/help_pages.h"
#include "views/help/help_window.h"
#include "views/pages/keys_page.h"

#include "sidcore/base/temp_dir.h"

#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace app::small_window_parts_test {
namespace {

using app::testing::Driver;
using deckwork::PaintRecord;

class SmallWindowParts : public ::testing::Test {
 protected:
  void SetUp() override { install_shared_prefs(EditorPrefs{}); }
  void TearDown() override { install_shared_prefs(EditorPrefs{}); }
};

struct Size {
  ImVec2 window;
  float text;
};

std::string name_of(const Size& c) {
  return std::to_string(int(c.window.x)) + " x " + std::to_string(int(c.window.y)) + " at " +
         std::to_string(int(c.text * 100)) + " %";
}

// A text painted whole inside what clips it.
bool whole(const PaintRecord& r) {
  return r.a.x >= r.clip_min.x - 0.5f && r.b.x <= r.clip_max.x + 0.5f && r.a.y >= r.clip_min.y - 0.5f &&
         r.b.y <= r.clip_max.y + 0.5f;
}

ImVec2 middle(const PaintRecord& r) { return ImVec2((r.a.x + r.b.x) / 2, (r.a.y + r.b.y) / 2); }

constexpr const char* kTabLabels[] = {"Clip editor",   "Instrument", "Live clips", "Clip list",
                                      "Song settings", "Capacity",   "Export",     "Import"};
constexpr const char* kMore = "\u00bb";

// The strip row of the middle panel, from the page's top (the row is 26 scaled above it).
struct StripRow {
  float top, bottom;
};
StripRow strip_row(Driver& d) {
  const float bottom = d.app().tabs.side_rects[0].Min.y;
  return {bottom - deckwork::scaled(26), bottom};
}

// The text painted in the strip row of a side (the left strip is drawn before the right one).
const PaintRecord* in_strip(Driver& d, std::string_view text, int side) {
  const StripRow row = strip_row(d);
  int n = 0;
  for (const PaintRecord* r : d.find_all(text)) {
    const ImVec2 m = middle(*r);
    if (m.y > row.top && m.y < row.bottom && n++ == side) return r;
  }
  return nullptr;
}

// The text painted whole inside the window, off the strip row and under the strip's button's
// right end (in the list it opened).
const PaintRecord* in_list(Driver& d, std::string_view text, const ImRect& button) {
  const StripRow row = strip_row(d);
  const ImVec2 window = d.ui().io().DisplaySize;
  for (const PaintRecord* r : d.find_all(text)) {
    const ImVec2 m = middle(*r);
    if ((m.y < row.top || m.y > row.bottom) && r->b.x <= button.Max.x + 0.5f &&
        r->b.x > button.Max.x - deckwork::scaled(300) && whole(*r) && r->a.y >= 0 && r->b.y <= window.y)
      return r;
  }
  return nullptr;
}

// Every tab reaches its side: its label painted whole in the side's strip, or, when the strip's
// end cuts it, listed by the strip's button, where picking it shows the tab on that side.
TEST_F(SmallWindowParts, EveryTabOfTheMiddlePanelCanBeReached) {
  struct Case {
    Size size;
    bool side_by_side;
    bool cut;  // some label does not fit in the strip
  };
  const Case cases[] = {
      {{{1000, 600}, 2.0f}, false, true},
      {{{1000, 600}, 2.0f}, true, true},
      {{{1280, 720}, 1.5f}, true, true},
      {{{1920, 1440}, 1.0f}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(name_of(c.size) + (c.side_by_side ? ", side by side" : ""));
    Driver d(std::nullopt, c.size.window);
    d.frames(2);
    deckwork::set_ui_scale(c.size.text);
    d.app().tabs.left_tab = kTabInstrument;
    d.app().tabs.side_by_side = c.side_by_side;
    d.app().tabs.right_tab = c.side_by_side ? uint8_t(kTabClip) : kNoTab;
    d.frames(3);
    const std::vector<int> sides = c.side_by_side ? std::vector<int>{0, 1} : std::vector<int>{0};
    bool any_cut = false;
    for (const int side : sides) {
      SCOPED_TRACE(side == 0 ? "left strip" : "right strip");
      const ImRect page = d.app().tabs.side_rects[size_t(side)];
      for (uint8_t tab = 0; tab < 8; ++tab) {
        SCOPED_TRACE(kTabLabels[tab]);
        d.frames(2);
        const PaintRecord* label = in_strip(d, kTabLabels[tab], side);
        ASSERT_TRUE(label) << "painted in the strip";
        if (whole(*label)) continue;
        any_cut = true;
        const PaintRecord* more = in_strip(d, kMore, side);
        ASSERT_TRUE(more) << "the strip ends in the button that lists the tabs it cuts";
        EXPECT_TRUE(whole(*more));
        EXPECT_LE(more->b.x, page.Max.x + 0.5f);
        const ImRect button(more->a, more->b);
        d.click_at(button.GetCenter());
        d.frames(2);
        const PaintRecord* entry = in_list(d, kTabLabels[tab], button);
        ASSERT_TRUE(entry) << "listed by the button";
        const ImVec2 at = entry->a;
        d.click_at(middle(*entry));
        d.frames(2);
        const uint8_t shown = side == 0 ? d.app().tabs.left_tab : d.app().tabs.right_tab;
        EXPECT_EQ(shown, tab) << "picked from the list, the side shows it ";
        entry = in_list(d, kTabLabels[tab], button);
        EXPECT_FALSE(entry && entry->a.x == at.x && entry->a.y == at.y) << "the list closed";
        // Back as the case began, for the next tab.
        d.app().tabs.left_tab = kTabInstrument;
        d.app().tabs.right_tab = c.side_by_side ? uint8_t(kTabClip) : kNoTab;
        d.app().tabs.side_by_side = c.side_by_side;
      }
      if (!c.cut) {
        EXPECT_FALSE(in_strip(d, kMore, side)) << "no button while every tab fits";
      }
    }
    EXPECT_EQ(any_cut, c.cut);
    deckwork::set_ui_scale(1.0f);
  }
}

// The file window's foot (the accept button, Cancel, Hidden files, the kind selector and the name
// field) stands whole inside the window at every size, the list above it keeping a row at least
// and its first file painted whole.
TEST_F(SmallWindowParts, TheFileWindowKeepsItsFootWholeAndTheListGivesWay) {
  const std::filesystem::path dir = morvane_testing::make_temp_dir("morvane-small-files-");
  ASSERT_FALSE(dir.empty());
  for (const char* n : {"a tune.morvane", "b tune.morvane", "c tune.morvane"}) std::ofstream(dir / n) << "{}";
  struct Case {
    Size size;
    FileRequest kind;
    std::vector<const char*> foot;
  };
  const Case cases[] = {
      {{{1000, 600}, 2.0f}, FileRequest::Open, {"Open", "Cancel", "Hidden files", "All files", "Name"}},
      {{{1000, 600}, 2.0f}, FileRequest::SaveAs, {"Save", "Cancel", "Hidden files", "Save as"}},
      {{{1000, 600}, 1.5f}, FileRequest::Open, {"Open", "Cancel", "Hidden files", "All files", "Name"}},
      {{{800, 480}, 1.5f}, FileRequest::Open, {"Open", "Cancel", "Hidden files", "All files", "Name"}},
      {{{1920, 1440}, 1.0f}, FileRequest::Open, {"Open", "Cancel", "Hidden files", "All files", "Name"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(name_of(c.size) + (c.kind == FileRequest::Open ? ", open" : ", save"));
    Driver d(std::nullopt, c.size.window);
    d.frames(2);
    deckwork::set_ui_scale(c.size.text);
    d.app().requests.open_file_window(c.kind);
    d.frames(2);
    ASSERT_NE(d.app().files.file_window, nullptr) << "the file window opened";
    browser::FileWindow& w = *d.app().files.file_window;
    w.navigate(dir);
    ASSERT_TRUE(d.frames_until([&] { return !w.listing_rx && !w.entries.empty(); }));
    d.frames(3);
    const PaintRecord* title = d.find(c.kind == FileRequest::Open ? "Open a song" : "Save the song as");
    ASSERT_TRUE(title) << "the window's title";
    const ImVec2 inner_min = title->clip_min, inner_max = title->clip_max;
    for (const char* text : c.foot) {
      SCOPED_TRACE(text);
      const PaintRecord* r = nullptr;
      for (const PaintRecord* p : d.find_all(text))
        if (p->a.y > title->b.y) r = p;
      ASSERT_TRUE(r) << "painted";
      EXPECT_TRUE(whole(*r)) << "whole: " << r->a.y << " to " << r->b.y << ", shown to " << r->clip_max.y;
      EXPECT_LE(r->b.y, inner_max.y + 0.5f) << "inside the window";
    }
    const ImRect field(ImVec2(w.name_field[0], w.name_field[1]), ImVec2(w.name_field[2], w.name_field[3]));
    EXPECT_GT(field.GetWidth(), deckwork::scaled(100)) << "room to type a name";
    EXPECT_GE(field.Min.x, inner_min.x - 0.5f);
    EXPECT_LE(field.Max.x, inner_max.x + 0.5f);
    EXPECT_LE(field.Max.y, inner_max.y + 0.5f) << "the name field inside the window";
    // The name whole, or its start with "..." where a narrow list's Name column cuts its end.
    const PaintRecord* first = nullptr;
    for (const PaintRecord& p : d.log().items)
      if (p.kind == PaintRecord::Kind::Text &&
          (p.text == "a tune.morvane" ||
           (p.text.size() > 3 && p.text.ends_with("...") &&
            std::string_view("a tune.morvane")
                .starts_with(std::string_view(p.text).substr(0, p.text.size() - 3)))))
        first = &p;
    ASSERT_TRUE(first) << "the list shows its first file";
    // Its row whole above the foot.
    EXPECT_GE(first->a.y, first->clip_min.y - 0.5f);
    EXPECT_LE(first->b.y, first->clip_max.y + 0.5f);
    EXPECT_LE(first->b.y, inner_max.y + 0.5f);
    d.key(SDLK_ESCAPE);
    d.frames(2);
    deckwork::set_ui_scale(1.0f);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// With the help on and the Keys page too narrow for the manual beside it, the page says so at
// the top of its rows, and its link opens the manual's Keys page in the help window. With room,
// or with the help off, no such line.
TEST_F(SmallWindowParts, TheKeysPageSaysWhereItsManualWentWhenNarrow) {
  constexpr const char* kLine = "The manual of this page stands beside it in a wider window.";
  struct Case {
    Size size;
    bool help;
    bool beside;  // the manual stands beside the page
  };
  const Case cases[] = {
      {{{1000, 600}, 2.0f}, true, false},
      {{{1000, 600}, 2.0f}, false, false},
      {{{1280, 720}, 1.5f}, true, false},
      {{{1920, 1440}, 1.0f}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(name_of(c.size) + (c.help ? ", help on" : ", help off"));
    Driver d(std::nullopt, c.size.window);
    d.frames(2);
    deckwork::set_ui_scale(c.size.text);
    d.app().settings.settings_help = c.help;
    d.key(SDLK_p, KMOD_LCTRL);
    d.frames(2);
    ASSERT_TRUE(d.click_leftmost("Keys"));
    d.frames(2);
    ASSERT_EQ(d.app().windows.prefs_page, 3) << "the Keys page";
    const pages::KeysPageState& st = d.app().keys_page;
    const bool line = d.find(kLine) != nullptr;
    const bool manual = d.find("The Keys page") != nullptr;  // a heading of the manual's page
    EXPECT_EQ(manual, c.help && c.beside) << "the manual beside the page";
    EXPECT_EQ(line, c.help && !c.beside) << "the line that says where it went";
    EXPECT_EQ(st.manual_link.GetWidth() > 0, line);
    if (!line) continue;
    EXPECT_TRUE(whole(*d.find(kLine)));
    // Its line stands above the first group, clear of the rows.
    ASSERT_FALSE(st.rows.empty());
    EXPECT_LE(st.manual_link.Max.y, st.rows.front().row.Min.y);
    ASSERT_FALSE(d.app().windows.help_shown);
    d.click_at(st.manual_link);
    d.frames(2);
    EXPECT_TRUE(d.app().windows.help_shown) << "the help window opened";
    ASSERT_TRUE(d.app().windows.help);
    EXPECT_EQ(d.app().windows.help->page, help::kKeysPage) << "on the manual's Keys page";
    deckwork::set_ui_scale(1.0f);
  }
}

}  // namespace
}  // namespace app::small_window_parts_test
