// The help window drawn frame by frame in a headless toolkit context, driven through the input
// queue, checked through what it painted (the paint log) and its shared state.
#include "help_window.h"
#include "linked_text.h"

#include "deckwork/headless.h"
#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace help {
namespace {

using deckwork::PaintRecord;

// The same theme is used for drawing and for the expected colours, so the tests can tell a
// heading, a link and plain text apart by colour.
const deckwork::Theme& grey() { return deckwork::THEMES[0].theme; }

// Holds one toolkit context and one HelpState per test. Input helpers push events into the queue,
// frame() runs the help window on them, and the checks then look at `painted`, drawn() or the
// state. No main window runs beside it, so a test that needs its rules calls main_window_rules
// itself.
class HelpWindow : public ::testing::Test {
 protected:
  deckwork::Headless h;
  HelpState s;
  // Read at the start of each frame, so a test resizes the window by assigning to it.
  ImVec2 size{1000, 760};
  std::vector<PaintRecord> painted;  // the last frame's paint log

  void frame(ViewportInput in = {}) {
    // Fonts are rebuilt between frames, before begin_frame, while nothing is being drawn with
    // them.
    if (h.fonts().needs_rebuild()) h.fonts().rebuild();
    // The log lives across the whole frame and is copied out after end_frame, so `painted` holds
    // one frame and not a sum of several.
    deckwork::PaintLog log;
    h.ui().begin_frame(size, 1.0f, 1.0f / 60.0f);
    viewport_body(h.ui(), s, grey(), in);
    h.ui().end_frame();
    painted = log.items;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Move, press and release each get a frame, since the widgets see a click only over several
  // frames. A page change made by the last frame may not be painted yet, which is why many tests
  // draw one more.
  void click(ImVec2 p) {
    h.move(p.x, p.y);
    frame();
    h.button(true, p.x, p.y);
    frame();
    h.button(false, p.x, p.y);
    frame();
  }
  // Only queues the text; it reaches the field in the next frame, and only if the field has the
  // focus.
  void type(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event is zeroed and one byte is left over, so the copy stays zero-terminated even when
    // the text is cut.
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    h.ui().queue().push(e);
  }
  // The key is released in a frame of its own, so that calling this twice gives two presses and
  // not a held key.
  void escape() {
    h.key(true, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    frame();
    h.key(false, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    frame();
  }
  // The painted texts equal to `text`, optionally of one colour.
  std::vector<const PaintRecord*> texts(std::string_view text, std::optional<deckwork::Color32> c = {}) const {
    // The pointers lead into `painted` and are valid only until the next frame() replaces it.
    std::vector<const PaintRecord*> out;
    for (const PaintRecord& r : painted)
      if (r.kind == PaintRecord::Kind::Text && r.text == text && (!c || r.colour == *c)) out.push_back(&r);
    return out;
  }
  static ImVec2 centre(const PaintRecord& r) { return ImVec2((r.a.x + r.b.x) / 2, (r.a.y + r.b.y) / 2); }
  const BodyLayout& drawn() const { return last_body_layout(s); }
  // Looks for the exact tint draw_page_column fills behind a lit section; the two colours must be
  // changed together.
  bool highlight_drawn() const {
    for (const PaintRecord& r : painted)
      if (r.kind == PaintRecord::Kind::Fill && r.colour == deckwork::Color32::premultiplied(7, 16, 25, 36)) return true;
    return false;
  }
};

TEST_F(HelpWindow, ListsTheTwentyOnePagesAndShowsTheOverview) {
  frames(3);
  const ImRect nav = drawn().nav;
  for (const HelpPage& p : pages()) {
    bool in_list = false;
    // A title may also be painted in the page itself, so only a text centred inside the navigation
    // column counts.
    for (const PaintRecord* r : texts(p.title))
      in_list |= nav.Contains(centre(*r));
    EXPECT_TRUE(in_list) << p.title;
  }
  EXPECT_EQ(s.page, 0u);
  // The page's own heading and the search field's hint.
  EXPECT_FALSE(texts("Morvane", grey().text_strong).empty());
  EXPECT_GE(drawn().content_width, 240.0f);
  EXPECT_GT(drawn().content.Min.x, nav.Max.x);
  // The layout has one block per section, which is what lets a section number from a link index
  // the blocks directly.
  EXPECT_EQ(drawn().blocks.size(), help_sections(pages()[0].markdown).size());
}

TEST_F(HelpWindow, AShortWindowWidensTheListByItsScrollBar) {
  frames(2);
  const float tall = drawn().nav_width;
  // Of the 400 points, 372 remain inside the margins, while 21 rows of at least 24 points need 564
  // or more, so the list has to scroll.
  size = ImVec2(700, 400);
  frames(2);
  EXPECT_FLOAT_EQ(drawn().nav_width, tall + 10) << "room for the 6-point bar and its 4-point margin";
  // First to last row is 20 steps of row height plus 3, so 540 at the minimum height of 24. The
  // bound of 568 fails if the rows grow much beyond that.
  EXPECT_LT(drawn().page_rows[20].Min.y - drawn().page_rows[0].Min.y, 21 * 27.0f + 1);
}

TEST_F(HelpWindow, PickingAPageInTheListShowsIt) {
  frames(2);
  // Copied before clicking, because each frame writes the row rectangles anew.
  const ImRect row = drawn().page_rows[kCapsPage];
  click(row.GetCenter());
  EXPECT_EQ(s.page, kCapsPage);
  frame();
  EXPECT_FALSE(texts("Command rows past 64", grey().text_strong).empty());
}

TEST_F(HelpWindow, ClickingALinkFollowsIt) {
  frames(2);
  // The overview's link to the Import page, painted in the link colour.
  const auto links = texts("Import", grey().accent_hi);
  ASSERT_FALSE(links.empty());
  EXPECT_TRUE(drawn().content.Contains(centre(*links[0])));
  click(centre(*links[0]));
  EXPECT_EQ(s.page, kImportPage);
  EXPECT_EQ(s.jump.state, 2) << "a whole page: nothing lit";
  // The link was followed after the old page had been painted, so the new page is seen from this
  // frame on.
  frame();
  EXPECT_FALSE(highlight_drawn());
  // A link to a section opens its page there, scrolled into view and lit.
  s.page = kDawPage;
  frames(2);
  const auto to_section = texts("Last clip wins", grey().accent_hi);
  ASSERT_FALSE(to_section.empty());
  click(centre(*to_section[0]));
  EXPECT_EQ(s.page, kSettingsPage);
  // The click left the jump pending; the first of these frames scrolls to the section and lights
  // it, the second shows that it stays lit.
  frames(2);
  const auto target = resolve_help_link("settings.md#last-clip-wins");
  EXPECT_EQ(s.jump.page, kSettingsPage);
  EXPECT_EQ(s.jump.section, *target->section);
  EXPECT_EQ(s.jump.state, 0) << "scrolled once, still lit";
  EXPECT_TRUE(highlight_drawn());
  const ImRect block = drawn().blocks[*target->section];
  // Half a point of slack absorbs rounding in the scroll offset.
  EXPECT_GE(block.Min.y, drawn().content.Min.y - 0.5f);
  EXPECT_LE(block.Max.y, drawn().content.Max.y + 0.5f);
  // Another page from the list ends the highlight.
  click(drawn().page_rows[kGlossaryPage].GetCenter());
  // The click only changed s.page. It is the start of the next frame that finds the jump meant for
  // another page and drops it.
  frame();
  EXPECT_EQ(s.jump.state, 2);
  EXPECT_FALSE(highlight_drawn());
}

TEST_F(HelpWindow, SearchListsThePageOfAWordAndOpensItAtTheHit) {
  // Gives the field the focus as an opening would, so that typed text arrives without a click,
  // which could itself activate a search.
  s.focus_search = true;
  frames(2);
  type("rasterlines");
  frame();
  EXPECT_TRUE(s.search.active);
  frame();
  EXPECT_FALSE(texts("Search", grey().text_strong).empty());
  EXPECT_FALSE(texts("One place has \"rasterlines\".").empty());
  ASSERT_EQ(drawn().hits.size(), 1u);
  // The hit stands under its page's title.
  bool title = false;
  for (const PaintRecord* r : texts("Toolbar")) title |= drawn().content.Contains(centre(*r));
  EXPECT_TRUE(title);
  click(drawn().hits[0].GetCenter());
  EXPECT_EQ(s.page, kToolbarPage);
  EXPECT_FALSE(s.search.active);
  EXPECT_EQ(s.search.query, "rasterlines") << "the query stays";
  // The hit's jump is pending after the click; this frame scrolls to it and paints the highlight.
  frame();
  EXPECT_EQ(s.jump.page, kToolbarPage);
  // The jump stores a plain index, so it is checked against the heading at that index of the
  // page's sections.
  EXPECT_EQ(help_sections(pages()[kToolbarPage].markdown)[s.jump.section].heading, "Raster box");
  EXPECT_TRUE(highlight_drawn());
}

// A hit's heading and snippet wrap within the column: every word is painted, in order, and none
// runs past the row or the column's edge, in a wide window and in one whose column is cut.
TEST_F(HelpWindow, SearchSnippetsWrapWithinTheColumn) {
  s.focus_search = true;
  frames(2);
  type("arpeggio");
  // The search stays active across both widths, since the query lives in the state and not in the
  // window.
  for (const float width : {1000.0f, 520.0f}) {
    SCOPED_TRACE(width);
    size = ImVec2(width, 760);
    frames(3);
    ASSERT_TRUE(s.search.active);
    const std::vector<SearchHit>& hits = s.search.hits;
    // Each hit has a row rectangle, also when it lies below the visible part.
    ASSERT_EQ(drawn().hits.size(), hits.size());
    ASSERT_GE(hits.size(), 2u);
    const float edge = drawn().content.Max.x;
    bool wrapped = false;
    for (std::size_t k = 0; k < hits.size(); ++k) {
      const ImRect row = drawn().hits[k];
      if (row.Min.y > float(size.y)) break;  // below the view: not drawn
      std::string joined;
      float first_y = -1;
      // Gathers the texts that start inside this hit's row, in the order they were painted.
      for (const PaintRecord& r : painted) {
        if (r.kind != PaintRecord::Kind::Text || r.a.x < row.Min.x - 0.5f || r.a.y < row.Min.y - 0.5f ||
            r.a.y >= row.Max.y)
          continue;
        joined += r.text;
        EXPECT_LE(r.b.x, std::min(row.Max.x, edge) + 0.5f) << "\"" << r.text << "\" of " << hits[k].title;
        if (first_y < 0) first_y = r.a.y;
        // The heading and the first snippet line lie within 30 points of each other, so a text
        // further down is taken as a wrapped line.
        wrapped |= !hits[k].snippet.empty() && r.a.y > first_y + 30;
      }
      // Wrapping drops or moves blanks at the line ends, so both sides are compared without them;
      // a missing or swapped word still shows.
      const auto words = [](std::string t) {
        std::erase(t, ' ');
        return t;
      };
      EXPECT_EQ(words(joined), words(hits[k].title + hits[k].snippet));
    }
    EXPECT_TRUE(wrapped) << "some snippet takes more than one line";
  }
}

TEST_F(HelpWindow, EscapeClearsTheSearchThenClosesTheWindow) {
  s.focus_search = true;
  frames(2);
  type("filter");
  frames(2);
  ASSERT_TRUE(s.search.active);
  // The first Escape is spent on the search, so the window is not asked to close until the second
  // one.
  escape();
  EXPECT_FALSE(s.search.active);
  EXPECT_TRUE(s.search.query.empty());
  EXPECT_FALSE(s.close_requested);
  escape();
  EXPECT_TRUE(s.close_requested);
  // Back into a filled field: more typed, then Escape empties it all the same.
  s.close_requested = false;
  // The query is set while the search is inactive, the state a picked hit or page leaves behind.
  s.search.query = "hard";
  click(drawn().search_field.GetCenter());
  EXPECT_TRUE(s.search.active) << "clicking back into a filled field brings the results back";
  // The short text ends left of the field's centre, so the click put the caret behind it and the
  // typing is appended.
  type(" restart");
  frames(2);
  EXPECT_EQ(s.search.query, "hard restart");
  escape();
  EXPECT_TRUE(s.search.query.empty());
  EXPECT_FALSE(s.search.active);
  // Reset by hand, since no main window takes up the request here.
  s.close_requested = false;
  frame(ViewportInput{.close_button = false, .help_key = true});
  EXPECT_TRUE(s.close_requested) << "the help key closes it from within";
}

TEST_F(HelpWindow, FollowContextTurnsToThePageInFront) {
  bool open = false;
  // Differs from the settings page on purpose: opening first takes page 0 from `last`, then the
  // change of context in the same call turns it to the settings page.
  unsigned last = 0;
  const unsigned settings = context_page({.middle = MiddlePage::SongSettings});
  EXPECT_EQ(settings, kSettingsPage);
  // The help key opens the window; the context page of the Song settings is followed.
  EXPECT_TRUE(main_window_rules(s, open, last, true, settings));
  EXPECT_TRUE(open);
  EXPECT_TRUE(s.focus_search);
  EXPECT_EQ(s.page, kSettingsPage);
  frames(2);
  EXPECT_FALSE(texts("Song settings", grey().text_strong).empty());
  // Export to Import with Follow context on: page 13 at once.
  main_window_rules(s, open, last, false, context_page({.middle = MiddlePage::Export}));
  EXPECT_EQ(s.page, kExportPage);
  main_window_rules(s, open, last, false, context_page({.middle = MiddlePage::Import}));
  EXPECT_EQ(s.page, kImportPage);
  // Off: the page stays.
  s.follow = false;
  // Follow context is off, so the page stays, but the context is still stored. That is what the
  // switch turns to further down.
  main_window_rules(s, open, last, false, context_page({.middle = MiddlePage::Capacity}));
  EXPECT_EQ(s.page, kImportPage);
  // The switch turned on turns the window to the context page.
  frames(2);
  click(drawn().follow_switch.GetCenter());
  EXPECT_TRUE(s.follow);
  EXPECT_EQ(s.page, kCapsPage);
  // The label flips it as the switch does.
  const auto label = texts("Follow context");
  ASSERT_FALSE(label.empty());
  click(centre(*label[0]));
  EXPECT_FALSE(s.follow);
  // The help key again closes it.
  EXPECT_FALSE(main_window_rules(s, open, last, true, context_page({.middle = MiddlePage::Capacity})));
  EXPECT_FALSE(open);
}

TEST_F(HelpWindow, ContextPagesOfWhatIsInFront) {
  // The tracker is active too, which shows that the Preferences page takes precedence.
  EXPECT_EQ(context_page({.prefs = PrefsPage::Audio, .tracker = true}), kPreferencesPage);
  EXPECT_EQ(context_page({.prefs = PrefsPage::Midi}), kMidiPage);
  EXPECT_EQ(context_page({.prefs = PrefsPage::Keys}), kKeysPage);
  EXPECT_EQ(context_page({.middle = MiddlePage::ClipList}), kClipsPage);
  EXPECT_EQ(context_page({.middle = MiddlePage::Instrument}), kInstrumentPage);
  EXPECT_EQ(context_page({.middle = MiddlePage::Instrument, .signal_path = true}), kSignalPage);
  EXPECT_EQ(context_page({.middle = MiddlePage::LiveClips}), kFollowPage);
  EXPECT_EQ(context_page({}), kDawPage);
  // Kinds 1 and 2 stand on either side of the limit between the Tracker and the Commands page.
  EXPECT_EQ(context_page({.tracker = true, .tracker_column_kind = 1}), kTrackerPage);
  EXPECT_EQ(context_page({.tracker = true, .tracker_column_kind = 2}), kCommandsPage);
  EXPECT_TRUE(follow_from_setting(std::nullopt));
  EXPECT_TRUE(follow_from_setting("1"));
  // Only the exact text "0" turns following off, so a word such as "off" leaves it on.
  EXPECT_TRUE(follow_from_setting("off"));
  EXPECT_FALSE(follow_from_setting("0"));
  EXPECT_EQ(follow_setting_line(false), "help_follow 0\n");
  EXPECT_EQ(follow_setting_line(true), "");
}

TEST_F(HelpWindow, AStatusCodeOpensItsEntryAndStaysThere) {
  bool open = false;
  unsigned last = 0;
  const unsigned ctx = context_page({.middle = MiddlePage::Export});
  // The window is still closed, so this only records the export context as the last one seen.
  main_window_rules(s, open, last, false, ctx);
  open_error_help(s, open, last, "F04", ctx);
  EXPECT_TRUE(open);
  EXPECT_TRUE(s.focus_search);
  // Repeats the App's order of rules first and drawing second. With an unchanged context no round
  // may turn the page or drop the highlight.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(main_window_rules(s, open, last, false, ctx));
    frame();
  }
  EXPECT_EQ(s.page, kErrorsPage) << "the context page does not turn it away";
  const unsigned f04 = *error_entry_section("F04");
  EXPECT_EQ(s.jump.section, f04);
  EXPECT_TRUE(highlight_drawn());
  const ImRect block = drawn().blocks[f04];
  EXPECT_TRUE(drawn().content.Contains(block.GetCenter()));
  EXPECT_FALSE(texts("F04 Not a file Morvane opens", grey().text_strong).empty());
  // An unknown code opens the page at its top.
  open_error_help(s, open, last, "Z99", ctx);
  EXPECT_EQ(s.jump.state, 2);
  EXPECT_TRUE(open_help_link(s, open, last, "caps.md#command-rows-past-64", ctx));
  EXPECT_EQ(s.page, kCapsPage);
  // Page names are matched with their case, so this link does not resolve and the page stays.
  EXPECT_FALSE(open_help_link(s, open, last, "Caps.md", ctx));
  EXPECT_EQ(s.page, kCapsPage);
  // A view's request: a code on the error page, an anchor elsewhere, or the page alone.
  EXPECT_TRUE(open_help_request(s, open, last, "errors.md", "F07", ctx));
  EXPECT_EQ(s.page, kErrorsPage);
  EXPECT_EQ(s.jump.section, *error_entry_section("F07"));
  EXPECT_TRUE(open_help_request(s, open, last, "settings.md", "swing", ctx));
  EXPECT_EQ(s.page, kSettingsPage);
  EXPECT_EQ(help_sections(pages()[kSettingsPage].markdown)[s.jump.section].heading, "Swing");
  // The anchor does not resolve, so the request falls back to the page alone with nothing to
  // scroll to.
  EXPECT_TRUE(open_help_request(s, open, last, "export.md", "no-such-anchor", ctx));
  EXPECT_EQ(s.page, kExportPage);
  EXPECT_EQ(s.jump.state, 2);
  EXPECT_FALSE(open_help_request(s, open, last, "nowhere.md", "", ctx));
}

TEST_F(HelpWindow, ReadingPositionSurvivesAWidthChange) {
  s.page = kErrorsPage;
  frames(3);
  // The wheel goes to the window under the pointer, so the pointer has to be over the page first.
  h.move(drawn().content.GetCenter().x, drawn().content.GetCenter().y);
  for (int i = 0; i < 12; ++i) {
    h.wheel(-1);
    frame();
  }
  frames(2);
  // Makes sure the page really moved; near the top the later checks would say little.
  ASSERT_GT(s.scroll[kErrorsPage], 200.0f);
  ASSERT_TRUE(s.anchors[kErrorsPage]);
  // A copy, as each drawn frame overwrites the anchor in the state.
  const ReadingAnchor before = *s.anchors[kErrorsPage];
  const float scroll_before = s.scroll[kErrorsPage];
  size = ImVec2(640, 760);
  // One frame only: the new width must be laid out and the scroll corrected before anything is
  // painted.
  frame();
  const float w = drawn().content_width;
  ASSERT_NE(w, before.width);
  // In this very frame the row holding the anchor's character stands where it stood.
  const PageLayout& pl = s.page_cache.laid_out;
  bool found = false;
  for (const TextPiece& p : pl.layout.pieces) {
    if (p.text != before.text) continue;
    unsigned total = 0;
    for (const PieceRow& r : p.rows) {
      // Counts the characters up to the end of each row, a line break as one. Rows of 40 and 30
      // with a break after the first give 41 and 71, so an offset of 50 lies in the second row.
      total += r.chars + (r.line_break ? 1 : 0);
      if (total > before.char_offset) {
        // The row's place on the page less the scroll offset is its distance from the top of the
        // view, the same measure as row_offset.
        const float offset = p.pos.y + r.top - s.scroll[kErrorsPage];
        if (std::fabs(offset - before.row_offset) < 1.0f) found = true;
        break;
      }
    }
  }
  EXPECT_TRUE(found) << "the anchor row keeps its distance from the top";
  EXPECT_NE(s.scroll[kErrorsPage], scroll_before) << "the narrower page wraps to other offsets";
  ASSERT_TRUE(s.anchors[kErrorsPage]);
  EXPECT_EQ(s.anchors[kErrorsPage]->width, w) << "a fresh anchor at the new width";
}

TEST_F(HelpWindow, SettingsHelpMarksTheEntryOfTheSettingInFront) {
  // "Swing" occurs twice on purpose, to show that a mark applies to every entry with that heading.
  const std::string md = "# P\n\nintro\n\n## Song\n\n### Swing\n\nSwing text.\n\n### Tempo\n\nTempo [link](caps.md).\n\n### Swing\n\nAgain.\n";
  std::optional<std::string> link;
  const auto draw = [&](std::optional<std::string_view> mark) {
    if (h.fonts().needs_rebuild()) h.fonts().rebuild();
    deckwork::PaintLog log;
    h.begin();
    ImGui::BeginChild("settings_help", ImVec2(400, 500));
    draw_settings_help(grey(), SettingsHelp{md, mark, true}, s.viewer_cache, link);
    ImGui::EndChild();
    h.end();
    painted = log.items;
  };
  // Counts the fills in the accent colour, of which a marked entry paints one and an unmarked one
  // none.
  const auto marks = [&] {
    int n = 0;
    for (const PaintRecord& r : painted) n += r.kind == PaintRecord::Kind::Fill && r.colour == grey().accent;
    return n;
  };
  draw(std::nullopt);
  draw(std::nullopt);
  EXPECT_EQ(marks(), 0);
  EXPECT_EQ(texts("Swing", grey().text).size(), 2u);
  draw("Swing");
  EXPECT_EQ(marks(), 2) << "both entries of that heading";
  EXPECT_EQ(texts("Swing", grey().accent_hi).size(), 2u);
  draw("Nothing");
  EXPECT_EQ(marks(), 0);
  // A click on a link is reported, not followed.
  draw(std::nullopt);
  const auto l = texts("link", grey().accent_hi);
  ASSERT_FALSE(l.empty());
  const ImVec2 c = centre(*l[0]);
  // The same three steps as click(), which cannot be used here because it draws the help window.
  h.move(c.x, c.y);
  draw(std::nullopt);
  h.button(true, c.x, c.y);
  draw(std::nullopt);
  h.button(false, c.x, c.y);
  draw(std::nullopt);
  EXPECT_EQ(link, "caps.md");
}

TEST_F(HelpWindow, LinkedTextRowsReportTheClickedWord) {
  // Two rows in one block: the first is painted in the normal colour and the second dimmed, with
  // one link in each.
  const LinkedBlock block{{{"Row ", std::nullopt}, {"clip 03", LinkTarget32{3, 1, 2}}, {" is long.", std::nullopt}},
                          {{"Second ", std::nullopt}, {"lane", LinkTarget32{7, 0, 0}}}};
  std::optional<LinkTarget32> out;
  const auto draw = [&](const LinkedBlock& b) {
    if (h.fonts().needs_rebuild()) h.fonts().rebuild();
    deckwork::PaintLog log;
    h.begin();
    linked_text_block(b, grey().text, grey(), out);
    h.end();
    painted = log.items;
  };
  draw(block);
  draw(block);
  EXPECT_FALSE(texts("Row ", grey().text).empty());
  EXPECT_FALSE(texts("Second ", grey().text_dim).empty());
  // The link "clip 03" is painted word by word, so its second word is found, and clicked, on its
  // own.
  const auto word = texts("03", grey().accent);
  ASSERT_FALSE(word.empty());
  const ImVec2 c = centre(*word[0]);
  h.move(c.x, c.y);
  draw(block);
  h.button(true, c.x, c.y);
  draw(block);
  h.button(false, c.x, c.y);
  draw(block);
  EXPECT_EQ(out, (LinkTarget32{3, 1, 2}));
  // A plain sentence never changes the slot; an empty block draws nothing.
  out.reset();
  // No part has a target and the second row is empty, so the clicks below have nothing to report.
  const LinkedBlock plain{{{"All ", std::nullopt}, {"plain", std::nullopt}}, {}};
  draw(plain);
  const auto pl = texts("plain", grey().text);
  ASSERT_FALSE(pl.empty());
  const ImVec2 q = centre(*pl[0]);
  h.move(q.x, q.y);
  draw(plain);
  h.button(true, q.x, q.y);
  draw(plain);
  h.button(false, q.x, q.y);
  draw(plain);
  EXPECT_FALSE(out);
  draw(LinkedBlock{});
  EXPECT_TRUE(std::none_of(painted.begin(), painted.end(), [](const PaintRecord& r) { return r.kind == PaintRecord::Kind::Text; }));
}

}  // namespace
}  // namespace help
