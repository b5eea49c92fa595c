// The command lane's VBC gallery and RPT gallery open from the gutter, drawn by the real App in a
// real window under the X display, the mark and the buttons clicked with xdotool; shot to
// vbc_gallery.png and rpt_gallery.png in the test program's picture folder (under TMPDIR) for a
// person to look at.
#include "app/app_testing.h"
#include "app/hosts/clip_host.h"
#include "app/shell_app_testing.h"
#include "app/window_testing.h"
#include "sidcore/base/temp_dir.h"
#include "views/clip/clip_editor.h"

#include "deckwork/shell.h"
#include "deckwork/testing/gl_leaks.h"

#include "sidcore/store/lib.h"
#include "sidcore/store/lib_edits.h"

#include <gtest/gtest.h>

namespace app {
namespace {

std::optional<ImRect> shot_button(App& a, std::string_view name) {
  for (const auto& [n, r] : a.clip_editor->header_buttons)
    if (n == name) return r;
  return std::nullopt;
}

TEST(CommandLaneScreenshot, TheVbcAndRptGalleriesOpenFromTheGutter) {
  if (auto why = testing::ShellApp::unmet()) GTEST_SKIP() << *why;
  if (!morvane_testing::have_tool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  const std::string title = "Morvane - Command galleries";
  testing::ShellApp app(title, ImVec2(1400, 900));
  ASSERT_TRUE(app.error().empty()) << app.error();
  uint8_t first_curve = 0;
  lib::edit_song("Curves", [&](Song& s) {
    const ClipInst& c = s.arrangement[0][0];
    std::fill(s.cmds[c.seq].begin(), s.cmds[c.seq].end(), 0);
    for (auto& lane : s.automation) lane.clear();
    const std::vector<std::vector<CurveRow>> shapes = {
        {CurveRamp{60, 6}, CurveRamp{-60, 12}, CurveRamp{60, 6}},
        {CurveRamp{20, 4}, CurveRamp{-20, 8}, CurveRamp{20, 4}},
        {CurveSet{0}, CurveRamp{120, 4}, CurveRamp{-30, 16}},
        {CurveRamp{8, 10}, CurveRamp{-8, 20}, CurveRamp{8, 10}}};
    const char* names[] = {"Wide", "Narrow", "Rise", "Slow"};
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      Lane l;
      l.kind = 4;
      l.rows = shapes[i];
      l.repeat = 1;
      l.name = names[i];
      s.lanes.push_back(l);
      if (i == 0) first_curve = uint8_t(s.lanes.size() - 1);
    }
    Lane p;
    p.kind = 2;
    p.rows = {CurveSet{0x200}, CurveRamp{40, 30}, CurveRamp{-40, 30}};
    p.repeat = 1;
    p.name = "PWM";
    s.lanes.push_back(p);
    const uint32_t at = c.offset + 2;
    s.cmds[c.seq][at * 3] = CMD_VBC, s.cmds[c.seq][at * 3 + 1] = first_curve, s.cmds[c.seq][at * 3 + 2] = 1;
    s.cmds[c.seq][(at + 4) * 3] = CMD_RPT, s.cmds[c.seq][(at + 4) * 3 + 1] = 2;
    s.cmds[c.seq][(at + 4) * 3 + 2] = uint8_t(s.lanes.size() - 1);
  });
  app->settings.clip_rows = {true, true, false, false};
  app.frames(2);
  open_clip(app.app(), clip_ref(0, 0));
  app.frames(4);
  ASSERT_TRUE(app->clip_editor);
  const std::string win = window_testing::shell("xdotool search --name '^" + title + "$' | head -1");
  ASSERT_FALSE(win.empty());
  // Frames until `ready` holds, at most `ms` of wall time: the X server hands the window a
  // click in its own time, later still on a loaded machine.
  const auto frames_until = [&](auto ready, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do app.frames(1);
    while (!ready() && std::chrono::steady_clock::now() < end);
    return ready();
  };
  // The pointer rests on the point for a few frames, as a hand's does, then clicks; frames until
  // `done` holds, clicking once more (at most three times) when a busy machine lost the click.
  const auto click = [&](ImVec2 p, auto done) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      (void)window_testing::shell("xdotool mousemove --window " + win + " " + std::to_string(int(p.x)) + " " +
                                  std::to_string(int(p.y)));
      frames_until([] { return false; }, 250);
      (void)window_testing::shell("xdotool click 1");
      if (frames_until(done, 5000)) return true;
    }
    return false;
  };
  // The mark on the lane's CMD row at a clip step, from the roll's last frame.
  const auto mark_point = [&](double step) {
    const piano_roll::PianoRoll& roll = app->clip_editor->roll;
    const float row_h = roll.lane_rect.GetHeight() / float(std::max<uint64_t>(roll.lane_rows, 1));
    return ImVec2(roll.grid_rect.Min.x + float((step + 0.5 - roll.scroll_tick) * roll.px_per_tick),
                  roll.lane_rect.Min.y + row_h * 0.5f);
  };
  const auto has = [&](std::string name) { return [&app, name] { return shot_button(app.app(), name).has_value(); }; };
  ASSERT_TRUE(click(mark_point(2), has("gutter curve"))) << "the VBC's curve button in the gutter";
  const auto curve = shot_button(app.app(), "gutter curve");
  ASSERT_TRUE(curve);
  ASSERT_TRUE(click(curve->GetCenter(), has("vbc curve " + std::to_string(first_curve)))) << "the gallery is open";
  app.frames(2);
  EXPECT_TRUE(window_testing::screenshot(morvane_testing::picture_dir() / "vbc_gallery.png"));
  // A click beside the gallery closes it; the next picks the RPT's mark.
  ASSERT_TRUE(click(mark_point(6), has("gutter program"))) << "the RPT's program button in the gutter";
  const auto program = shot_button(app.app(), "gutter program");
  ASSERT_TRUE(program);
  ASSERT_TRUE(click(program->GetCenter(), has("rpt stop"))) << "the gallery is open";
  app.frames(2);
  EXPECT_TRUE(window_testing::screenshot(morvane_testing::picture_dir() / "rpt_gallery.png"));
}

}  // namespace
}  // namespace app
