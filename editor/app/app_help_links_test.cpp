// The help window in the real App: a followed link shows its section whole, lit, and text glued
// to a link (brackets, punctuation) wraps with it.
#include "app/app_testing.h"
#include "app/hosts/help_host.h"

#include "views/help/help_window.h"

#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace app {
namespace {

using deckwork::PaintRecord;
using testing::Driver;

constexpr deckwork::Color32 kLit = deckwork::Color32::premultiplied(7, 16, 25, 36);

ImVec2 text_middle(const PaintRecord& r) { return ImVec2((r.a.x + r.b.x) / 2, (r.a.y + r.b.y) / 2); }

// Opens the help window (its key) and clicks the page in its page list.
help::HelpState& open_help_on(Driver& d, unsigned page) {
  if (!d.app().windows.help_shown) d.key(SDLK_F12);
  d.frames(2);
  help::HelpState& s = *d.app().windows.help;
  d.window_click(kHelpTitle, help::last_body_layout(s).page_rows[page].GetCenter());
  d.frames(2);
  return s;
}

// The page's link painted with this text (or its first row, where it wraps), in the page's view.
const PaintRecord* link_named(Driver& d, std::string_view text) {
  const help::BodyLayout& drawn = help::last_body_layout(*d.app().windows.help);
  for (const PaintRecord& r : d.log().items)
    if (r.kind == PaintRecord::Kind::Text && !r.text.empty() && text.starts_with(r.text) &&
        drawn.content.Contains(text_middle(r)) && r.colour == deckwork::THEMES[0].theme.accent_hi)
      return &r;
  return nullptr;
}

TEST(AppHelpLinks, ALinkScrollsItsSectionIntoViewWholeWithItsLitFrame) {
  struct Case {
    unsigned from;
    const char* link;
    const char* target;
  } cases[] = {
      {help::kDawPage, "Picking and moving", "daw.md#picking-and-moving"},
      {help::kDawPage, "A01", "errors.md#a01-clip-not-on-the-timeline"},
      {help::kGlossaryPage, "DAW view", "daw.md#the-markers-row"},
  };
  Driver d;
  d.frame();
  d.key(SDLK_F12);
  // A help window narrow enough that each section lies below the view when its link is clicked.
  d.host().window_sizes[kHelpTitle] = ImVec2(700, 760);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    help::HelpState& s = open_help_on(d, c.from);
    const PaintRecord* link = link_named(d, c.link);
    ASSERT_NE(link, nullptr);
    const auto target = help::resolve_help_link(c.target);
    ASSERT_TRUE(target && target->section);
    if (target->page == s.page) {
      const help::BodyLayout& before = help::last_body_layout(s);
      ASSERT_GT(before.blocks[*target->section].Max.y, before.content.Max.y)
          << "the section ends below the view";
    }
    d.window_click(kHelpTitle, text_middle(*link));
    d.frames(2);
    EXPECT_EQ(s.page, target->page);
    EXPECT_EQ(s.jump.section, *target->section);
    const ImRect block = help::last_body_layout(s).blocks[*target->section];
    // The lit frame stands whole inside the page's view, not cut by its bottom edge.
    const PaintRecord* lit = nullptr;
    for (const PaintRecord& r : d.log().items)
      if (r.kind == PaintRecord::Kind::Fill && r.colour == kLit) lit = &r;
    ASSERT_NE(lit, nullptr) << "the section is lit";
    EXPECT_FLOAT_EQ(lit->b.y - lit->a.y, block.GetHeight() + 12) << "6 points around the section";
    EXPECT_GE(lit->a.y, lit->clip_min.y);
    EXPECT_LE(lit->b.y, lit->clip_max.y) << "the frame's bottom is in view";
    // The smallest scroll that shows it: the section, below the view before, now stands at the
    // view's bottom, with what comes before it still in view.
    EXPECT_GT(lit->b.y, lit->clip_max.y - 12);
    EXPECT_GT(lit->a.y, lit->clip_min.y + 20);
  }
}

// The text rows the help page painted in its view, each from left to right.
// (The main window paints into the same log: the page's texts are those clipped to its view.)
std::vector<std::vector<const PaintRecord*>> rows_in(const Driver& d, const ImRect& view) {
  const auto in_page = [&](const PaintRecord& r) {
    return std::fabs(r.clip_min.x - view.Min.x) < 2 && std::fabs(r.clip_min.y - view.Min.y) < 2 &&
           r.clip_max.x <= view.Max.x + 1 && r.clip_max.y <= view.Max.y + 1;
  };
  std::map<int, std::vector<const PaintRecord*>> by_bottom;
  for (const PaintRecord& r : d.log().items)
    if (r.kind == PaintRecord::Kind::Text && in_page(r) && !r.text.empty())
      by_bottom[int(std::lround(r.b.y))].push_back(&r);
  // A code span sits on the row's bottom as the text does, within a point of rounding.
  std::vector<std::vector<const PaintRecord*>> out;
  int last = -100;
  for (auto& [bottom, texts] : by_bottom) {
    if (bottom - last > 1 || out.empty()) out.emplace_back();
    out.back().insert(out.back().end(), texts.begin(), texts.end());
    last = bottom;
  }
  for (auto& row : out)
    std::sort(row.begin(), row.end(),
              [](const PaintRecord* a, const PaintRecord* b) { return a->a.x < b->a.x; });
  return out;
}

// Every page, at widths that wrap it differently: no row ends in an opening bracket whose word
// went on to the next row, and no row starts with the closing bracket of the row before.
TEST(AppHelpLinks, BracketsAndPunctuationWrapWithTheLinkTheyHold) {
  Driver d;
  d.frame();
  help::HelpState& s = open_help_on(d, help::kGlossaryPage);
  int checked_links = 0;
  for (const float width : {1000.0f, 880.0f, 760.0f, 640.0f}) {
    // Tall enough that the whole page is painted at once.
    d.host().window_sizes[kHelpTitle] = ImVec2(width, 16000);
    for (unsigned page = 0; page < help::kPageCount; ++page) {
      SCOPED_TRACE(::testing::Message() << help::pages()[page].title << " at " << width);
      s.page = page;
      d.frames(2);
      const help::BodyLayout& drawn = help::last_body_layout(s);
      for (const auto& row : rows_in(d, drawn.content)) {
        const std::string& first = row.front()->text;
        const std::string& last = row.back()->text;
        EXPECT_NE(last.back(), '(') << "a row ends with \"" << last << "\"";
        EXPECT_NE(first.front(), ')') << "a row starts with \"" << first << "\"";
        for (const PaintRecord* r : row) checked_links += r->colour == deckwork::THEMES[0].theme.accent_hi;
      }
    }
  }
  EXPECT_GT(checked_links, 100) << "the links were painted";
}

}  // namespace
}  // namespace app
