// The window's zoom on the windows of their own (History, Signal Path, Transport, Help) in the
// real App: at 150 % they open half as large again on the screen with the same points inside, their
// text is painted half as large again in window pixels on fonts baked for those pixels, and a click
// in window pixels reaches the row under it; at once, and again after a restart.
#include "app/app_testing.h"
#include "app/hosts/editor_prefs.h"
#include "app/hosts/help_host.h"

#include "deckwork/theme.h"

#include <gtest/gtest.h>

#include <fstream>

namespace app::detached_zoom_test {
namespace {

using app::testing::Driver;
using app::testing::file_text;
using app::testing::TempConfig;

constexpr const char* kHistory = "Morvane - History";
constexpr const char* kSignal = "Morvane - Signal Path";
constexpr const char* kTransport = "Morvane - Transport";
constexpr const char* kStep = "Zoom check";

// Window units a point of a window of its own: its size on the screen over the points its last
// frame laid out across it.
float units_a_point(Driver& d, const char* title) {
  deckwork::Ui* w = d.host().window(title);
  if (!w) {
    ADD_FAILURE() << title << " is not open";
    return 0;
  }
  return d.host().window_sizes[title].x / w->io().DisplaySize.x;
}

// The history window's row of the labelled step, in that window's points (the history's rows are
// drawn there only).
ImRect step_row(Driver& d) {
  const deckwork::PaintRecord* r = d.find(kStep);
  return r ? ImRect(r->a, r->b) : ImRect();
}

void edit_step(Driver& d) {
  // The first note of voice 1's first clip a semitone up.
  lib::edit_song(kStep, [](Song& s) {
    const uint8_t p = s.arrangement[0][0].seq;
    for (std::size_t at = 0; at < s.pool[p].size(); at += STEP_BYTES)
      if (s.pool[p][at] >= 1 && s.pool[p][at] < PatternStep::NOTE_MAX) {
        ++s.pool[p][at];
        return;
      }
  });
  d.frame();
}

void open_editor_page(Driver& d) {
  d.key(SDLK_p, KMOD_LCTRL);
  d.frames(2);
  ASSERT_TRUE(d.click_leftmost("Editor"));
  d.frames(2);
}

class DetachedZoom : public ::testing::Test {
 protected:
  void SetUp() override { install_shared_prefs(EditorPrefs{}); }
  void TearDown() override { install_shared_prefs(EditorPrefs{}); }
};

// At 100 % the History, Signal Path and Transport windows are open; the zoom goes to 150 % on the
// Preferences' Editor page.
TEST_F(DetachedZoom, WindowsOfTheirOwnFollowTheZoomAtOnceAndAfterARestart) {
  TempConfig cfg;
  float text_h = 0;  // the step's label in window pixels at 100 %
  ImVec2 transport_points;
  {
    Driver d(cfg.dir());
    d.host().own_windows = true;
    d.frames(2);
    edit_step(d);
    d.app().windows.history_shown = true;
    d.app().windows.signal_window = true;
    d.app().windows.transport_detached = true;
    d.frames(3);
    ASSERT_NEAR(units_a_point(d, kHistory), 1.0f, 1e-5);
    text_h = step_row(d).GetHeight();
    ASSERT_GT(text_h, 0) << "the history shows the step";
    transport_points = d.app().windows.detached.transport.size;
    ASSERT_GT(transport_points.x, 0);
    EXPECT_FLOAT_EQ(d.host().asked[kTransport].size.x, transport_points.x);

    open_editor_page(d);
    for (int i = 0; i < 5; ++i) {
      d.click_at(d.app().editor_page.drawn.at("zoom_up"));
      d.frames(2);
    }
    ASSERT_NEAR(d.app().editor_txt.prefs.zoom, 1.5f, 1e-5);
    d.key(SDLK_ESCAPE);
    d.frames(2);
    // At once: the open windows draw a point as 1.5 units, on text baked for 1.5 pixels a point,
    // and grow on the screen to hold the points they held.
    for (const char* w : {kHistory, kSignal, kTransport}) {
      SCOPED_TRACE(w);
      EXPECT_NEAR(units_a_point(d, w), 1.5f, 1e-4);
      EXPECT_NEAR(d.host().window(w)->kit().pixels_per_point, 1.5f, 1e-5);
    }
    EXPECT_NEAR(d.host().fonts->pixel_density(), 1.5f, 1e-5) << "the shared fonts are baked for it";
    EXPECT_NEAR(step_row(d).GetHeight() * units_a_point(d, kHistory), text_h * 1.5f, 1.0f)
        << "the history's text is half as large again on the screen";
    for (const auto& [w, points] :
         {std::pair(kHistory, ImVec2(380, 560)), std::pair(kSignal, ImVec2(760, 300))}) {
      SCOPED_TRACE(w);
      EXPECT_NEAR(d.host().window_sizes[w].x, points.x * 1.5f, 1e-3);
      EXPECT_NEAR(d.host().window_sizes[w].y, points.y * 1.5f, 1e-3);
      EXPECT_NEAR(d.host().window(w)->io().DisplaySize.x, points.x, 1e-3);
      EXPECT_NEAR(d.host().window(w)->io().DisplaySize.y, points.y, 1e-3);
    }
    // The transport follows its row, which keeps its points: its window grows.
    EXPECT_FLOAT_EQ(d.app().windows.detached.transport.size.x, transport_points.x);
    EXPECT_NEAR(d.host().asked[kTransport].size.x, transport_points.x * 1.5f, 1e-3);
    EXPECT_NEAR(d.host().asked[kTransport].size.y, transport_points.y * 1.5f, 1e-3);

    // Closed and opened again, the signal path opens as large, holding its points.
    d.host().close_buttons.insert(kSignal);
    d.frames(2);
    ASSERT_EQ(d.host().window(kSignal), nullptr);
    d.app().windows.signal_window = true;
    d.frames(2);
    EXPECT_NEAR(d.host().asked[kSignal].size.x, 760 * 1.5f, 1e-3);
    EXPECT_NEAR(d.host().asked[kSignal].size.y, 300 * 1.5f, 1e-3);
    ASSERT_TRUE(d.host().asked[kSignal].min_size);
    EXPECT_NEAR(d.host().asked[kSignal].min_size->x, 560 * 1.5f, 1e-3);
    EXPECT_NEAR(d.host().window(kSignal)->io().DisplaySize.x, 760, 1e-3);
    EXPECT_NEAR(d.host().window(kSignal)->io().DisplaySize.y, 300, 1e-3);
    d.app().on_exit();
  }
  EXPECT_NE(file_text(cfg.dir() / "editor.txt").find("zoom 1.5\n"), std::string::npos);

  Driver d(cfg.dir());
  d.host().own_windows = true;
  d.frames(2);
  edit_step(d);
  d.app().windows.history_shown = true;
  d.frames(3);
  EXPECT_NEAR(d.host().asked[kHistory].size.x, 380 * 1.5f, 1e-3) << "after a restart it opens at the zoom";
  EXPECT_NEAR(d.host().asked[kHistory].size.y, 560 * 1.5f, 1e-3);
  EXPECT_NEAR(units_a_point(d, kHistory), 1.5f, 1e-4);
  EXPECT_NEAR(d.host().window(kHistory)->io().DisplaySize.y, 560, 1e-3)
      << "holding the points it is laid out for";
  const ImRect row = step_row(d);
  EXPECT_NEAR(row.GetHeight() * 1.5f, text_h * 1.5f, 1.0f);
  // A click in window units on the "Open" row above the step's goes back to the first step.
  const deckwork::PaintRecord* open = d.find("Open");
  ASSERT_NE(open, nullptr);
  ASSERT_EQ(lib::history_labels().second, 1u);
  d.window_click(kHistory, ImVec2((open->a.x + open->b.x) / 2 * 1.5f, (open->a.y + open->b.y) / 2 * 1.5f));
  d.frames(2);
  EXPECT_EQ(lib::history_labels().second, 0u) << "the click reached the row it is over";
  // The help window too opens half as large again.
  d.key(SDLK_F12);
  d.frames(2);
  ASSERT_NE(d.host().window(kHelpTitle), nullptr);
  EXPECT_NEAR(d.host().window_sizes[kHelpTitle].x, 1000 * 1.5f, 1e-3);
  EXPECT_NEAR(units_a_point(d, kHelpTitle), 1.5f, 1e-4);
  EXPECT_NEAR(d.host().window(kHelpTitle)->io().DisplaySize.x, 1000, 1e-3);
}

}  // namespace
}  // namespace app::detached_zoom_test
