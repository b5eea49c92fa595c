// The toolbar in the real App's window at small sizes and at large text: what does not fit on
// its line goes to the next one, whole and inside the window, the body moves down under it, and
// at 1920 wide the row stays on one line. At large text the Editor mode switch sits whole under
// its caption.
#include "app/app_testing.h"
#include "app/hosts/editor_prefs.h"

#include "views/timeline/timeline.h"
#include "views/toolbar/toolbar.h"

#include "deckwork/theme.h"

#include <gtest/gtest.h>

namespace app::toolbar_wrap_test {
namespace {

using app::testing::Driver;

ImRect control(Driver& d, const char* id) {
  const auto r = d.app().toolbar->control(id);
  return r ? *r : ImRect();
}

// A text painted with its centre inside `box`.
bool painted_in(Driver& d, const char* text, const ImRect& box) {
  for (const deckwork::PaintRecord* r : d.find_all(text))
    if (box.Contains(ImVec2((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2))) return true;
  return false;
}

class ToolbarWrap : public ::testing::Test {
 protected:
  void SetUp() override { install_shared_prefs(EditorPrefs{}); }
  void TearDown() override { install_shared_prefs(EditorPrefs{}); }
};

// The controls a musician needs at every width: the note-entry fields, the voice readout, the
// clock, the Raster box and the help lens.
constexpr const char* kControls[] = {"snap",    "editor_mode", "oct",     "instr",    "vib",   "transp",
                                     "voice_1", "voice_2",     "voice_3", "position", "raster"};

TEST_F(ToolbarWrap, WhatDoesNotFitGoesToTheNextLineInsideTheWindow) {
  struct Case {
    ImVec2 window;
    std::vector<const char*> wrapped;  // on a line below the first
  };
  for (const Case& c :
       {Case{ImVec2(800, 600), {"vib", "transp", "voice_1", "voice_2", "voice_3", "position", "raster"}},
        Case{ImVec2(1024, 600), {"position", "raster"}}, Case{ImVec2(1920, 1080), {}}}) {
    SCOPED_TRACE(std::to_string(int(c.window.x)) + " x " + std::to_string(int(c.window.y)));
    Driver d(std::nullopt, c.window);
    d.frames(4);
    const ImRect snap = control(d, "snap");
    ASSERT_GT(snap.GetArea(), 0);
    const float body_top = d.app().timeline->timeline_rect.Min.y;
    for (const char* id : kControls) {
      SCOPED_TRACE(id);
      const ImRect r = control(d, id);
      ASSERT_GT(r.GetArea(), 0) << "drawn";
      EXPECT_GE(r.Min.x, 0);
      EXPECT_LE(r.Max.x, c.window.x) << "inside the window";
      EXPECT_LE(r.Max.y, body_top) << "above the timeline";
      const bool wrapped = std::find_if(c.wrapped.begin(), c.wrapped.end(), [&](const char* w) {
                             return std::string_view(w) == id;
                           }) != c.wrapped.end();
      if (wrapped) {
        EXPECT_GT(r.Min.y, snap.Max.y) << "on a line below the first";
      } else {
        EXPECT_TRUE(r.Min.y < snap.Max.y && r.Max.y > snap.Min.y) << "on the first line";
      }
    }
    // The clock and the voice values are painted in their boxes.
    EXPECT_TRUE(painted_in(d, "00:00", control(d, "position")) ||
                painted_in(d, "1.1.1", control(d, "position")));
    for (const char* v : {"voice_1", "voice_2", "voice_3"})
      EXPECT_TRUE(painted_in(d, "--", control(d, v))) << v;
    // At full width the Raster box shows its word.
    if (c.window.x >= 1920) {
      EXPECT_TRUE(painted_in(d, "Raster", control(d, "raster")));
    }
  }
}

// The window narrowed while the App runs: the row breaks into lines, and widened again it
// comes back to one, with the timeline back where it was.
TEST_F(ToolbarWrap, TheLinesFollowTheWindowsWidth) {
  Driver d(std::nullopt, ImVec2(1920, 1080));
  d.frames(4);
  const float wide_top = d.app().timeline->timeline_rect.Min.y;
  d.resize(ImVec2(800, 600));
  d.frames(4);
  EXPECT_GT(d.app().timeline->timeline_rect.Min.y, wide_top) << "the body moves down under the lines";
  EXPECT_GT(control(d, "position").Min.y, control(d, "snap").Max.y);
  d.resize(ImVec2(1920, 1080));
  d.frames(4);
  EXPECT_FLOAT_EQ(d.app().timeline->timeline_rect.Min.y, wide_top);
  EXPECT_LT(control(d, "position").Min.y, control(d, "snap").Max.y) << "back on the first line";
}

// At every text size the switch lies under the "Editor mode" caption, within the row's height,
// clear of the Oct field after it, with both its words painted on it.
TEST_F(ToolbarWrap, TheEditorModeSwitchSitsWholeUnderItsCaption) {
  for (const float scale : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE("text " + std::to_string(scale));
    Driver d(std::nullopt, ImVec2(1920, 1080));
    d.frames(2);
    deckwork::set_ui_scale(scale);
    d.frames(3);
    const ImRect sw = control(d, "editor_mode"), snap = control(d, "snap"), oct = control(d, "oct");
    ASSERT_GT(sw.GetArea(), 0);
    const deckwork::PaintRecord* caption = d.find("Editor mode");
    ASSERT_TRUE(caption);
    EXPECT_LE(caption->b.y, sw.Min.y + 0.5f) << "the caption above the switch";
    const float row_h = d.app().toolbar->row_height;
    EXPECT_GE(row_h, std::max(d.app().transport.transport_height, 42.0f));
    EXPECT_LE(sw.Max.y, snap.GetCenter().y + row_h / 2 + 0.5f) << "within the row";
    EXPECT_LT(sw.Max.x, oct.Min.x) << "clear of the Oct field";
    EXPECT_TRUE(painted_in(d, "Tracker", control(d, "editor_mode_tracker")));
    EXPECT_TRUE(painted_in(d, "DAW", control(d, "editor_mode_daw")));
    install_shared_prefs(EditorPrefs{});
  }
}

// At every text size the Oct, Instr, Vib and Transp fields lie in the toolbar's row, under their
// captions and above the timeline, and the row is no taller than the fields need.
TEST_F(ToolbarWrap, TheNoteEntryFieldsFitTheRowAtEveryTextSize) {
  struct Field {
    const char* id;
    const char* caption;
  };
  constexpr Field kFields[] = {{"oct", "Oct"}, {"instr", "Instr"}, {"vib", "Vib"}, {"transp", "Transp"}};
  for (const float scale : {1.0f, 1.25f, 1.5f, 1.75f, 2.0f}) {
    SCOPED_TRACE("text " + std::to_string(scale));
    Driver d(std::nullopt, ImVec2(3200, 1200));  // wide enough for the row on one line
    d.frames(2);
    deckwork::set_ui_scale(scale);
    d.frames(3);
    const ImRect snap = control(d, "snap");
    const float row_h = d.app().toolbar->row_height;
    const float line_top = snap.GetCenter().y - row_h / 2, line_bottom = line_top + row_h;
    const float body_top = d.app().timeline->timeline_rect.Min.y;
    float lowest = 0;
    for (const Field& f : kFields) {
      SCOPED_TRACE(f.id);
      const ImRect r = control(d, f.id);
      ASSERT_GT(r.GetArea(), 0) << "drawn";
      const deckwork::PaintRecord* caption = nullptr;  // the one centred over the field
      for (const deckwork::PaintRecord* c : d.find_all(f.caption))
        if (std::abs((c->a.x + c->b.x) / 2 - r.GetCenter().x) < 1.0f) caption = c;
      ASSERT_TRUE(caption);
      EXPECT_GE(caption->a.y, line_top - 0.5f) << "the caption in the row";
      EXPECT_LE(caption->b.y, r.Min.y + 0.5f) << "the field under its caption";
      EXPECT_LE(r.Max.y, line_bottom + 0.5f) << "within the row";
      EXPECT_LE(r.Max.y, body_top) << "above the timeline";
      lowest = std::max(lowest, r.Max.y);
    }
    if (row_h > 42.0f) {
      EXPECT_GE(lowest, line_bottom - 4.0f) << "no taller than the fields need";
    }
    install_shared_prefs(EditorPrefs{});
  }
}

}  // namespace
}  // namespace app::toolbar_wrap_test
