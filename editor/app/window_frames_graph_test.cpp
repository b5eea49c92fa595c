// The real program under the test's display, driven with xdotool: the toolbar's Frames switch
// opens the frames view, its Graph switch plots the held-frame run's lanes, and pointing at a
// frame names it under the rows.
#include "app/app_testing.h"
#include "app/window_testing.h"
#include "app/windows/signal_host.h"
#include "views/toolbar/toolbar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace window_testing;

struct GraphPlaces {
  ImVec2 tab{-1, -1}, frames{-1, -1}, graph{-1, -1}, hover{-1, -1};
  ImRect view;  // the frames view's rows band
};

// Where a program at this size draws the instrument tab, the Frames switch, the Graph switch and
// the Graph's rows.
GraphPlaces graph_window_places(const fs::path& config) {
  GraphPlaces p;
  testing::Driver d(config, ImVec2(1400, 900));
  d.frames(2);
  const auto centre = [&](const char* label) {
    const deckwork::PaintRecord* r = d.find(label);
    return r ? ImVec2((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2) : ImVec2(-1, -1);
  };
  p.tab = centre("Instrument");
  d.click("Instrument");
  d.frames(2);
  if (!d.app().toolbar || !d.app().toolbar->control("tb_frames")) return p;
  p.frames = d.app().toolbar->control("tb_frames")->GetCenter();
  d.click_at(p.frames);
  SignalHost& h = signal_host(d.app());
  // The run's frames listed, and the Graph switch where it stood at the check before (the page
  // settled). A run the note strip began may be in before the view opens, listed in that very frame.
  ImVec2 was(-1, -1);
  if (!d.frames_until([&] {
        const ImVec2 now = centre("Graph");
        const bool kept = now.x == was.x && now.y == was.y;
        was = now;
        return kept && h.frames_last.has_value();
      }))
    return p;
  p.graph = centre("Graph");
  d.click("Graph");
  if (!d.frames_until([&] { return h.graph_last.has_value(); })) return p;
  const signal_view::GraphResult& r = *h.graph_last;
  p.view = ImRect(r.plot_left, r.rows_top, r.plot_right, r.rows_bottom);
  p.hover = ImVec2(r.plot_left + r.frame_width * 4.5f, (r.rows_top + r.rows_bottom) / 2);
  return p;
}

TEST(WindowFramesGraph, TheGraphSwitchPlotsTheRunsLanesInTheFramesView) {
  if (auto why = window_test_unmet(false)) GTEST_SKIP() << *why;
  testing::TempConfig cfg;
  std::ofstream(cfg.dir() / "editor.txt") << "window 1400 900\n";
  const GraphPlaces at = graph_window_places(cfg.dir());
  ASSERT_GT(at.tab.x, 0);
  ASSERT_GT(at.frames.x, 0);
  ASSERT_GT(at.graph.x, 0);
  ASSERT_GT(at.hover.x, 0);

  Running program;
  ProgramWindow w(cfg.root());
  if (auto why = start_and_find(cfg.root(), program, w)) FAIL() << *why;
  w.click(int(at.tab.x), int(at.tab.y));
  w.click(int(at.frames.x), int(at.frames.y));
  std::this_thread::sleep_for(1500ms);  // the run computes off the UI thread
  const auto list = w.shot("frames-0-list");
  w.click(int(at.graph.x), int(at.graph.y));
  // The pointer over frame 4: the ruler marks it and the line under the rows names it.
  (void)shell("xdotool mousemove --window " + w.id() + " " + std::to_string(int(at.hover.x)) + " " +
              std::to_string(int(at.hover.y)) + " 2>&1");
  std::this_thread::sleep_for(1000ms);
  const auto graph = w.shot("frames-1-graph");
  ASSERT_TRUE(list && graph);
  const int x0 = int(at.view.Min.x), y0 = int(at.view.Min.y), x1 = int(at.view.Max.x), y1 = int(at.view.Max.y);
  EXPECT_GT(changed_in(*list, *graph, x0, y0, x1, y1), (x1 - x0) * (y1 - y0) / 20) << "the Graph replaces the List";
  if (const char* keep = std::getenv("MORVANE_KEEP_SHOT"))
    fs::copy_file(cfg.root() / "frames-1-graph.png", keep, fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace app
