/*
 * These tests check the status code table, the rules for setting and clearing a message, the
 * cutoff wrap sentence and the painted status bar. The bar tests draw through a headless frame.
 * They run one frame first so that the fonts are baked, then draw again while a paint log exists
 * and read the recorded texts, colours and positions. Click tests feed mouse input over several
 * frames and read the result of the last one.
 */
#include "ui/requests.h"
#include "ui/status.h"

#include "deckwork/fonts.h"
#include "deckwork/headless.h"
#include "deckwork/painter.h"
#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace {

using app::Status;
using app::StatusCode;

// Codes are made from plain indices, so this relies on the enumerators running from 0 to 41
// without a gap. Joining them into one string makes a swapped, missing or added entry show up in a
// single comparison.
TEST(StatusCodes, FortyTwoCodesInTheirOrder) {
  const char* order =
      "C01 C02 C03 C04 L01 L02 L03 L04 L05 V01 B02 B03 B04 B05 I01 I02 P01 T01 T02 T03 M01 R01 "
      "R02 R03 K01 K02 F01 F02 F03 F04 F05 F06 F07 F08 F09 F10 A01 A02 A03 D01 D02 N01";
  std::string joined;
  for (std::size_t i = 0; i < app::kStatusCodes; ++i) {
    const auto code = StatusCode(i);
    if (i) joined += ' ';
    joined += app::status_code_text(code);
    EXPECT_EQ(app::status_code_from_text(app::status_code_text(code)), code);
    EXPECT_FALSE(app::status_code_title(code).empty());
  }
  EXPECT_EQ(joined, order);
  // The B codes start at B02, so B01 is no code, and the lookup is case-sensitive.
  EXPECT_EQ(app::status_code_from_text("B01"), std::nullopt);
  EXPECT_EQ(app::status_code_from_text("c01"), std::nullopt);
  EXPECT_EQ(app::status_code_title(StatusCode::K01), "Key moved");
  EXPECT_EQ(app::status_code_title(StatusCode::F04), "Not a file Morvane opens");
  EXPECT_EQ(app::status_code_title(StatusCode::N01), "New instance not started");
}

TEST(StatusCodes, ErrorMarksOnTheRasterBox) {
  std::string marked;
  for (std::size_t i = 0; i < app::kStatusCodes; ++i)
    if (app::is_error_code(StatusCode(i))) marked += std::string(app::status_code_text(StatusCode(i))) + " ";
  // Each marked code is followed by a space, so the expected string ends in one too.
  EXPECT_EQ(marked, "T02 T03 R02 R03 F01 F02 F03 F04 F05 F06 F07 F08 F09 F10 N01 ");
}

TEST(StatusMessage, TheLaterMessageWinsAndOnlyMatchingCodesClear) {
  Status s;
  EXPECT_FALSE(s);
  s.set(StatusCode::F07, "a.morvane: no room");
  // A second set replaces the first message without a clear in between.
  s.set(StatusCode::K01, std::string("Space moved"));
  ASSERT_TRUE(s.message());
  EXPECT_EQ(s.message()->code, StatusCode::K01);
  EXPECT_EQ(s.message()->text, "Space moved");
  s.clear_if(StatusCode::F07);
  EXPECT_TRUE(s.has(StatusCode::K01));
  // One match anywhere in the list is enough: K01 is the second entry here.
  s.clear_if({StatusCode::F01, StatusCode::K01});
  EXPECT_FALSE(s);
  s.set(StatusCode::F06, "x");
  // The named array goes to the span overload, the form callers use for a whole group of failures.
  s.clear_if(app::kOpenFailures);
  EXPECT_FALSE(s);
  s.set(StatusCode::F09, "y");
  s.clear();
  EXPECT_FALSE(s);
}

TEST(StatusMessage, RequestsCarryAStatusToTheApp) {
  app::Requests r;
  Status s;
  s.set(StatusCode::F07, "old");
  r.apply_status(s);
  EXPECT_TRUE(s.has(StatusCode::F07));  // no request: the message stays
  r.set_status(StatusCode::P01, "No page on key 4");
  r.apply_status(s);
  EXPECT_EQ(s.message(), (app::StatusMessage{StatusCode::P01, "No page on key 4"}));
  // Applying a request also empties it, so one request reaches the status once and cannot
  // overwrite a later message on the next call.
  EXPECT_FALSE(r.status);
  r.open_file_window(app::FileRequest::LoadKeys);
  EXPECT_EQ(r.file, (app::FileRequestField{app::FileRequest::LoadKeys, 0}));
  // Pins the enumerator's number, so an entry inserted ahead of it fails here.
  EXPECT_EQ(int(app::FileRequest::SaveKeys), 8);
}

TEST(CutoffWraps, TheSentenceTellsTheFirstWrap) {
  // The voice is stored from 0 and told from 1, so 0 reads "Voice 1". The instrument prints as
  // upper-case hex (10 gives 0A), while the CTO, jump and landing values print as lower-case hex
  // after a dollar sign.
  std::vector<app::CutoffWrap> w = {{96, 0, 10, 10, 0, 0x10, 0x02}};
  EXPECT_EQ(app::cutoff_wrap_text(w), "Voice 1, tick 96: CTO $0a takes instrument 0A's jump at $10 to $02.");
  w.push_back({100, 2, 1, 1, 0, 1, 1});
  w.push_back({120, 2, 1, 1, 0, 1, 1});
  // The count in brackets leaves out the entry already told: three entries give "2 more".
  EXPECT_EQ(app::cutoff_wrap_text(w),
            "Voice 1, tick 96: CTO $0a takes instrument 0A's jump at $10 to $02 (2 more).");
  EXPECT_EQ(app::cutoff_wrap_text({}), "");
}

TEST(CutoffWraps, RaisedOnceForEachNewList) {
  Status s;
  std::vector<app::CutoffWrap> last;
  const std::vector<app::CutoffWrap> list = {{1, 1, 0xAB, 0xCD, 0, 0xEF, 0x01}};
  EXPECT_TRUE(app::note_cutoff_wraps(s, last, list));
  EXPECT_EQ(s.message()->text, "Voice 2, tick 1: CTO $cd takes instrument AB's jump at $ef to $01.");
  s.clear();
  EXPECT_FALSE(app::note_cutoff_wraps(s, last, list));  // the same list: nothing again
  EXPECT_FALSE(s);
  s.set(StatusCode::C03, "shown");
  EXPECT_FALSE(app::note_cutoff_wraps(s, last, {}));  // emptied: the shown C03 stays
  EXPECT_TRUE(s.has(StatusCode::C03));
  EXPECT_TRUE(last.empty());
  // The empty list replaced the remembered one, so the same wraps count as new when they come back
  // and are raised again.
  EXPECT_TRUE(app::note_cutoff_wraps(s, last, list));
}

// ---- The bar ---------------------------------------------------------------------------------------

struct Bar {
  deckwork::Headless h;
  Status status;
  // Each frame overwrites this, so a test must read it directly after the frame that handled its
  // input.
  app::StatusBarResult result;
  const deckwork::Theme& theme = deckwork::THEMES[0].theme;
  float width = 800;

  void frame(deckwork::PaintLog* log = nullptr) {
    (void)log;
    h.frame([&] {
      result = app::draw_status_bar(ImRect(ImVec2(0, 0), ImVec2(width, 600)), status, theme);
    });
  }
  // Moving, pressing and releasing each get a frame of their own, so the bar sees the pointer
  // arrive first and then the button go down and up as separate changes.
  void click(ImVec2 at) {
    h.move(at.x, at.y);
    frame();
    h.button(true, at.x, at.y);
    frame();
    h.button(false, at.x, at.y);
    frame();
  }
};

TEST(StatusBar, PaintsTheBarAndTheMessage) {
  Bar b;
  b.frame();  // fonts baked
  {
    // The log is not handed to the frame: it records what is painted while it exists, so it has to
    // be made before the frame and after the warm-up one.
    deckwork::PaintLog log;
    b.frame();
    EXPECT_TRUE(log.drew(deckwork::PaintRecord::Kind::Fill, deckwork::Color32::hex(0x1D1D1D)));
    // Without a message the bar's background is still painted, but no text at all.
    EXPECT_EQ(log.of(deckwork::PaintRecord::Kind::Text).size(), 0u);
  }
  b.status.set(StatusCode::F07, "song.morvane: the disk is full");
  deckwork::PaintLog log;
  b.frame();
  const deckwork::PaintRecord* code = log.find_text("F07");
  const deckwork::PaintRecord* text = log.find_text("song.morvane: the disk is full");
  ASSERT_NE(code, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(code->colour, deckwork::Color32::hex(0x141414));
  EXPECT_EQ(text->colour, deckwork::Color32::hex(0xCDCDCD));
  EXPECT_GE(code->a.y, 580.0f);  // in the bottom 20 points
  EXPECT_GT(text->a.x, code->b.x);
  EXPECT_TRUE(log.drew(deckwork::PaintRecord::Kind::Fill, deckwork::Color32::hex(0xCC4646)));
  EXPECT_EQ(log.find_text("..."), nullptr);
}

TEST(StatusBar, ALongTextIsCutWithDots) {
  Bar b;
  b.width = 300;
  b.status.set(StatusCode::F06,
               "a very long explanation of why the song could not be opened, far wider than the bar");
  b.frame();
  deckwork::PaintLog log;
  b.frame();
  ASSERT_NE(log.find_text("..."), nullptr);
  // The dots are a text record too, so this also proves that room was kept for them inside the
  // bar.
  for (const auto* t : log.of(deckwork::PaintRecord::Kind::Text)) EXPECT_LE(t->b.x, 300.0f) << t->text;
}

// A failure's text names its file first: where the line is too wide, the path loses its middle
// and the reason stays whole; other texts, and a reason too wide by itself, are cut at their end.
TEST(StatusBar, AFailuresReasonStaysInViewWhenItsPathIsTooWide) {
  // The path is 204 characters long, far wider than the 500 point bar, so each case below forces a
  // cut.
  const std::string path =
      "/home/musician/" + std::string(120, 'd') + "/" + std::string(60, 'n') + ".morvane";
  struct Case {
    StatusCode code;
    std::string text;
    bool reason_kept;
  };
  const Case cases[] = {
      {StatusCode::F07, path + ": File name too long", true},
      {StatusCode::F06, path + ": line 3: it is not a Morvane project", true},
      {StatusCode::F01, path + ": " + std::string(200, 'r'), false},  // the reason alone is too wide
      {StatusCode::C02, path + ": commands compete", false},          // not a failure of a file
  };
  for (const Case& c : cases) {
    // The trace names a case by what follows the path, since the path is the same in all of them.
    SCOPED_TRACE(c.text.substr(path.size()));
    Bar b;
    b.width = 500;
    b.status.set(c.code, c.text);
    b.frame();
    deckwork::PaintLog log;
    b.frame();
    const deckwork::PaintRecord* line = nullptr;
    for (const auto* t : log.of(deckwork::PaintRecord::Kind::Text)) {
      // The text must stop 8 points before the bar's right end; the half point allows for
      // rounding.
      EXPECT_LE(t->b.x, 500.0f - 8 + 0.5f) << t->text;
      if (t->text.starts_with("/home/")) line = t;
    }
    ASSERT_NE(line, nullptr);
    const std::string reason = c.text.substr(path.size());
    if (c.reason_kept) {
      EXPECT_TRUE(line->text.ends_with("nnn.morvane" + reason)) << line->text;
      EXPECT_TRUE(line->text.starts_with("/home/mus")) << line->text;
      EXPECT_NE(line->text.find("..."), std::string::npos) << line->text;
      // Dots in the middle of a path belong to the line's own string, while dots at a cut end are
      // painted as a separate text. Finding no text that is just "..." therefore proves that the
      // end was left whole.
      EXPECT_EQ(log.find_text("..."), nullptr) << "nothing cut at the end";
      EXPECT_GT(line->b.x, 500.0f - 8 - 40) << "the path takes the room there is";
    } else {
      // The path alone overfills the bar, so a line cut at its end must be a plain start of the
      // path, with no dots inside it.
      EXPECT_TRUE(path.starts_with(line->text)) << "cut at its end: " << line->text;
      EXPECT_NE(log.find_text("..."), nullptr);
    }
  }
}

// The cut of a line: its longest start and its longest end no wider than a width, each of whole
// UTF-8 characters, in the bar's font; one more character would be too wide.
TEST(StatusBar, TheCutKeepsTheMostWholeCharactersThatFit) {
  struct Case {
    const char* what;
    std::string text;
    float width;
    // Spaces at a cut are kept: the first case's start ends in one.
    std::string start, end;
  };
  const Case cases[] = {
      {"ASCII", "The song could not be opened: line 3 column 14: expected a value", 120,
       "The song could not be ", "n 14: expected a value"},
      {"multi-byte UTF-8",
       "Gr\u00f6\u00dfe f\u00fcr \u00bd Takt \u2014 \u201czitiert\u201d \u2713 \U0001F3B5 \u00e9t\u00e9 "
       "\u00c4\u00d6\u00dc",
       90, "Gr\u00f6\u00dfe f\u00fcr \u00bd Takt",
       "tiert\u201d \u2713 \U0001F3B5 \u00e9t\u00e9 \u00c4\u00d6\u00dc"},
      {"a line that fits", "Saved.", 300, "Saved.", "Saved."},
      {"a width that fits nothing", "Wide", 0, "", ""},
      {"no text", "", 10, "", ""},
  };
  deckwork::Headless h;
  h.frame([] {});  // fonts baked
  h.frame([&] {
    const deckwork::FontId font = deckwork::prop_font(11.5f);
    const auto width = [&](std::string_view v) { return deckwork::measure_text(v, font).x; };
    const auto lead = [](unsigned char c) { return (c & 0xC0) != 0x80; };
    // Measured here: both cuts fall between characters, fit, and one more character would not.
    const auto check = [&](std::string_view t, float w) {
      const std::size_t start = app::fitting_prefix(t, font, w);
      const std::size_t from = app::fitting_suffix(t, font, w);
      EXPECT_TRUE(start == t.size() || lead(t[start])) << w;
      EXPECT_TRUE(from == t.size() || lead(t[from])) << w;
      EXPECT_LE(width(t.substr(0, start)), w);
      EXPECT_LE(width(t.substr(from)), w);
      // Steps over the continuation bytes to take in one whole further character, which must
      // overshoot the width. Without this, a cut that stops too early would pass.
      if (start < t.size()) {
        std::size_t next = start + 1;
        while (next < t.size() && !lead(t[next])) ++next;
        EXPECT_GT(width(t.substr(0, next)), w);
      }
      // The same check at the other end: walks back to the lead byte of the character before the
      // cut.
      if (from > 0) {
        std::size_t before = from - 1;
        while (before > 0 && !lead(t[before])) --before;
        EXPECT_GT(width(t.substr(before)), w);
      }
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const std::string_view t = c.text;
      EXPECT_EQ(t.substr(0, app::fitting_prefix(t, font, c.width)), c.start);
      // When nothing fits, the suffix starts at the text's length, which gives an empty end and
      // not the whole text.
      EXPECT_EQ(t.substr(app::fitting_suffix(t, font, c.width)), c.end);
      check(t, c.width);
      // Every width up to the whole line's.
      for (float w = 0; w <= width(t) + 2; w += 0.75f) check(t, w);
    }
  });
}

TEST(StatusBar, AVeryNarrowBarKeepsFortyPointsOfText) {
  Bar b;
  b.width = 60;
  b.status.set(StatusCode::F06, "some text that cannot fit");
  b.frame();
  deckwork::PaintLog log;
  b.frame();
  const deckwork::PaintRecord* dots = log.find_text("...");
  ASSERT_NE(dots, nullptr);
  const deckwork::PaintRecord* code = log.find_text("F06");
  ASSERT_NE(code, nullptr);
  // The text is taken to begin 12 points (4 + 8) after the code's right edge, and the dots must
  // come at least 30 points later, though the bar is just 60 wide.
  EXPECT_GE(dots->a.x - (code->b.x + 4 + 8), 30.0f);  // the text ran on past the bar's end
}

// A file name's underscores show: each underscore's glyph, as the frame's vertices place it,
// covers at least one row of pixel centres (a quad that covers none is not drawn at all), at the
// text sizes the Editor page offers.
TEST(StatusBar, EveryUnderscoreOfAFileNameCoversARowOfPixels) {
  for (const float scale : {1.0f, 1.25f, 1.5f, 2.0f}) {
    deckwork::set_ui_scale(scale);
    Bar b;
    b.status.set(StatusCode::F06, "/tmp/bad/sng_as.morvane: it is not a Morvane project");
    b.frame();  // the sizes asked for are baked before the next frame
    // Begins and ends the frame by hand, because the check needs the draw data that the end call
    // returns.
    b.h.begin();
    app::draw_status_bar(ImRect(ImVec2(0, 0), ImVec2(b.width, 600)), b.status, b.theme);
    const ImDrawData* drawn = b.h.end();
    // The underscore's place in the atlas, in each face baked.
    std::vector<ImVec4> uvs;
    for (ImFont* f : b.h.fonts().atlas()->Fonts)
      if (const ImFontGlyph* g = f->FindGlyphNoFallback('_'))
        uvs.push_back(ImVec4(g->U0, g->V0, g->U1, g->V1));
    int underscores = 0;
    for (int l = 0; l < drawn->CmdListsCount; ++l) {
      const ImDrawList* list = drawn->CmdLists[l];
      // Tries every vertex as a possible first corner, as other shapes in the same list may put
      // glyph quads at any offset. The bound keeps the whole quad inside the buffer.
      for (int i = 0; i + 3 < list->VtxBuffer.Size; ++i) {
        const ImDrawVert& top = list->VtxBuffer[i];
        const ImDrawVert& bottom =
            list->VtxBuffer[i + 2];  // a glyph's quad: top-left first, bottom-right third
        const bool is_underscore = std::any_of(uvs.begin(), uvs.end(), [&](const ImVec4& uv) {
          // Exact float comparison works here because the vertices carry the glyph's own atlas
          // coordinates unchanged.
          return top.uv.x == uv.x && top.uv.y == uv.y && bottom.uv.x == uv.z && bottom.uv.y == uv.w;
        });
        if (!is_underscore) continue;
        ++underscores;
        // The first row centre below the top edge; one on an edge is the rasteriser's to take or leave.
        const float centre = std::floor(top.pos.y - 0.5f) + 1.5f;
        // With the top edge at 588.7 the first centre below it is 589.5, so the bottom edge must
        // lie past 589.5. A top edge at exactly 588.5 also gives 589.5, as the centre on the edge
        // is not counted.
        EXPECT_LT(centre, bottom.pos.y)
            << "scale " << scale << ": the underscore spans " << top.pos.y << " to " << bottom.pos.y;
      }
    }
    // The message holds one underscore. Without this count, a frame in which no quad matched would
    // pass unnoticed.
    EXPECT_EQ(underscores, 1) << "scale " << scale;
  }
  // The scale outlives this test, so it goes back to 1 for the tests that measure in unscaled
  // points.
  deckwork::set_ui_scale(1.0f);
}

TEST(StatusBar, TheXDismissesAndTheLineAsksForHelp) {
  Bar b;
  b.status.set(StatusCode::F07, "x");
  b.frame();
  // The bar is 20 points high at the bottom of a 600 point area, so its middle lies at 590.
  const float cy = 600 - 10;
  b.click(ImVec2(8 + 8, cy));  // the dismiss box
  EXPECT_FALSE(b.status);
  b.status.set(StatusCode::F07, "a message");
  b.frame();
  bool asked = false;
  // At x = 40 the pointer is past the dismiss box and on the line itself.
  b.h.move(40, cy);
  b.frame();
  b.h.button(true, 40, cy);
  b.frame();
  b.h.button(false, 40, cy);
  b.frame();
  // The help request appears in the frame that sees the button released, and the message is
  // cleared in that same frame.
  asked = b.result.open_help == StatusCode::F07;
  EXPECT_TRUE(asked);
  EXPECT_FALSE(b.status);
}

}  // namespace
