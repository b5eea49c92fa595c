// The real program under the test's display, driven with xdotool: a song whose instrument plays
// a pulse curve opened, the Instrument tab and its LANES panel's Pulse tab clicked, a dot drawn
// with a click on the curve plot, a key held for the shot (the voice's follow cursor on the
// plot), the song saved with Ctrl+S and the saved curve read back; then View > Signal Path opens
// the strip's window and the key held again fills its rows with the note the new curve plays.
#include "app/app_testing.h"
#include "app/window_testing.h"

#include "views/curve/curve_editor.h"
#include "views/instrument/instrument_page.h"

#include "sidcore/base/fixtures.h"
#include "sidcore/song/song_curve.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace window_testing;

TEST(WindowCurveEditor, ADotClickedOnThePulseCurveIsInTheSavedSong) {
  if (auto why = window_test_unmet(true)) GTEST_SKIP() << *why;
  testing::TempConfig cfg;
  set_window_size(cfg.dir(), 1600, 1000);
  const fs::path song = cfg.root() / "curve.morvane";
  // Instrument 0's pulse: a jump to $400, a climb of 32 a frame for 16 frames, held at $600.
  Song start = lib::default_song();
  start.add_slot_curve(0, 2);
  Lane& lane = start.lanes[start.instr_lanes[0][2]];
  lane.rows = {CurveSet{0x400}, CurveRamp{32, 16}, CurveRamp{0, 1}};
  lane.ctl.clear();
  song::normalize_curve(lane, 2);
  if (auto bad = write_song_file(song, start)) FAIL() << *bad;
  const auto saved_rows = [&] {
    return shell("python3 -c \"import json; j = json.load(open('" + song.string() +
                 "')); print(json.dumps(j['lanes'][j['instr_lanes'][0][2]]['rows'], separators=(',', ':')))\"");
  };
  ASSERT_EQ(saved_rows(), R"([{"Set":1024},{"Ramp":{"d":32,"n":16}},{"Ramp":{"d":0,"n":1}}])");

  // Where the window paints the Instrument tab, the LANES panel's Pulse tab and the point of
  // frame 8 on the plot, well above the line: the same App at the same size with the same song.
  ImVec2 tab, pulse_tab, on_plot, view_menu, signal_entry;
  {
    testing::Driver d(cfg.dir(), ImVec2(1600, 1000));
    lib::new_song(start);
    d.frames(3);
    const auto centre = [&](const char* label) {
      const deckwork::PaintRecord* r = d.find(label);
      return r ? ImVec2((r->a.x + r->b.x) / 2, (r->a.y + r->b.y) / 2) : ImVec2(-1, -1);
    };
    view_menu = centre("View");
    d.click("View");
    signal_entry = centre("Signal Path");
    d.key(SDLK_ESCAPE);
    d.frames(2);
    ASSERT_GT(signal_entry.y, view_menu.y) << "the View menu's Signal Path entry";
    const deckwork::PaintRecord* t = d.find("Instrument");
    ASSERT_NE(t, nullptr) << "the middle panel's Instrument tab";
    tab = ImVec2((t->a.x + t->b.x) / 2, (t->a.y + t->b.y) / 2);
    d.click_at(tab);
    d.frames(3);
    const std::optional<ImRect> p = named_rect(d.app().instrument_page->lanes.rects, "tab Pulse");
    ASSERT_TRUE(p) << "the LANES panel's Pulse tab";
    pulse_tab = p->GetCenter();
    d.click_at(pulse_tab);
    d.frames(3);
    const curve::CurveEditorState& st = d.app().instrument_page->lanes.curve;
    ASSERT_GT(st.graph.GetWidth(), 100.0f) << "the curve plot";
    on_plot = ImVec2(float(st.graph.Min.x + (8 - st.view_start) / st.view_frames * st.graph.GetWidth()),
                     float(st.graph.Max.y - (0x5C0 - st.lo) / double(st.hi - st.lo) * st.graph.GetHeight()));
    ASSERT_TRUE(st.graph.Contains(on_plot));
    lib::start_with_default_song();
  }

  Running program;
  ProgramWindow w(cfg.root());
  if (auto bad = start_and_find(cfg.root(), program, w)) FAIL() << *bad;
  if (auto bad = open_song(w, song)) FAIL() << *bad;

  // The Instrument tab, the Pulse tab, then a click on the plot above the ramp at frame 8.
  // The Instrument tab, the Pulse tab, then a click on the plot above the ramp at frame 8. Each
  // is clicked once the window has drawn what the click before it brought (a lost click is made
  // again): the page below the tabs, then the plot in the LANES panel.
  const auto opened = settled_shot([&] { return w.shot("curve-0-song"); });
  ASSERT_TRUE(opened);
  const auto page = w.click_until(int(tab.x), int(tab.y), "curve-1-page", [&](const deckwork::Image& i) {
    return changed_in(*opened, i, 0, int(tab.y) + 20, i.width, i.height) > 20000;
  });
  ASSERT_TRUE(page);
  const auto drawn = settled_shot([&] { return w.shot("curve-1-page"); });
  ASSERT_TRUE(drawn);
  const int gx0 = int(on_plot.x) - 60, gy0 = int(on_plot.y) - 60, gx1 = int(on_plot.x) + 60, gy1 = int(on_plot.y) + 60;
  ASSERT_TRUE(w.click_until(int(pulse_tab.x), int(pulse_tab.y), "curve-2-pulse", [&](const deckwork::Image& i) {
    return changed_in(*drawn, i, gx0, gy0, gx1, gy1) > 200;
  })) << "the Pulse tab's plot";
  (void)settled_shot([&] { return w.shot("curve-2-pulse"); });
  bool edited = false;
  for (int attempt = 0; attempt < 3 && !edited; ++attempt) {
    w.click(int(on_plot.x), int(std::lround(on_plot.y)));
    edited = wait_for([&] { return w.title() == "*Morvane - curve.morvane"; }, 5s);
  }
  ASSERT_TRUE(edited) << "the dot is an edit: " << w.title();
  // A key held while the shot is taken: voice 1's follow cursor stands on the curve.
  (void)shell("xdotool mousemove --window " + w.id() + " 300 700");
  (void)shell("xdotool keydown z");
  std::this_thread::sleep_for(150ms);
  const bool shot = w.shot("curve_editor").has_value();
  (void)shell("xdotool keyup z");
  ASSERT_TRUE(shot);
  if (const char* keep = std::getenv("MORVANE_KEEP_SHOT"))
    fs::copy_file(cfg.root() / "curve_editor.png", keep, fs::copy_options::overwrite_existing);

  w.key("ctrl+s");
  ASSERT_TRUE(wait_for([&] { return w.title() == "Morvane - curve.morvane"; }, 10s)) << w.title();
  // The title may name the song saved a moment before the file is in place.
  const std::string split = R"([{"Set":1024},{"Ramp":{"d":32,"n":8}},{"Ramp":{"d":32,"n":8}},{"Ramp":{"d":0,"n":1}}])";
  (void)wait_for([&] { return saved_rows() == split; }, 10s, 200ms);
  EXPECT_EQ(saved_rows(), split) << "the ramp split at frame 8 by the new dot";

  // The signal path in its own window: quiet, then with the note key held in the main window.
  w.click(int(view_menu.x), int(view_menu.y));
  w.click(int(signal_entry.x), int(signal_entry.y));
  ASSERT_TRUE(wait_for([&] { return windows_named("Morvane - Signal Path").size() == 1; }, 10s)) << "the window opens";
  const std::string sid = std::to_string(windows_named("Morvane - Signal Path")[0]);
  const auto shoot_signal = [&](const std::string& name) {
    const fs::path file = cfg.root() / (name + ".png");
    int st = 0;
    morvane_testing::run_command("import -window " + sid + " png:" + quoted(file.string()) + " 2>/dev/null", &st);
    return st == 0 ? read_png(file) : std::nullopt;
  };
  // Quiet once the new window has drawn and stands still; held once the rows have filled.
  const auto quiet = settled_shot([&] { return shoot_signal("curve-signal-quiet"); });
  ASSERT_TRUE(quiet);
  const int x0 = 120, y0 = quiet->height / 8, x1 = quiet->width - 8, y1 = quiet->height - 40;
  (void)shell("xdotool windowfocus --sync " + w.id() + " keydown z 2>&1");
  std::optional<deckwork::Image> held;
  (void)wait_for([&] {
    held = shoot_signal("curve-signal-held");
    return held && held->width == quiet->width && held->height == quiet->height &&
           changed_in(*quiet, *held, x0, y0, x1, y1) > (x1 - x0) * (y1 - y0) / 20;
  }, 15s, 250ms);
  (void)shell("xdotool windowfocus --sync " + w.id() + " keyup z 2>&1");
  ASSERT_TRUE(held);
  ASSERT_EQ(quiet->width, held->width);
  EXPECT_GT(changed_in(*quiet, *held, x0, y0, x1, y1), (x1 - x0) * (y1 - y0) / 20) << "the held note fills the rows";
  if (const char* keep = std::getenv("MORVANE_KEEP_SHOT"))
    fs::copy_file(cfg.root() / "curve-signal-held.png", std::string(keep) + ".signal.png",
                  fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace app
