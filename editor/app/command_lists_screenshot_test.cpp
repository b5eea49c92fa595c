// The clip editor's ARP and RPT lists open from the command lane's gutter, drawn by the real App
// in a real window under the X display, the lane marks and buttons clicked with xdotool; shot to
// arp-list-keys.png and rpt-list.png in the test program's picture folder for a person to look at.
#include "app/app_testing.h"
#include "app/hosts/clip_host.h"
#include "app/shell_app_testing.h"
#include "app/window_testing.h"

#include "mapping/clip_ref.h"
#include "sidcore/base/temp_dir.h"
#include "sidcore/store/lib.h"
#include "sidcore/store/lib_tracker.h"
#include "views/clip/clip_editor.h"

#include "deckwork/testing/gl_leaks.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(CommandListsScreenshot, TheArpListOnKeyboardsAndTheRptListOfPulseCurves) {
  if (const auto unmet = testing::ShellApp::unmet()) GTEST_SKIP() << *unmet;
  if (!morvane_testing::have_tool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  [[maybe_unused]] const deckwork::testing::WindowAllocations window_allocations;
  testing::ShellApp app("Morvane - Command lists", ImVec2(1260, 980));
  ASSERT_TRUE(app.error().empty()) << app.error();
  // D-3 on the first clip's step 0, an ARP on step 1 and an RPT of the pulse on step 2.
  uint8_t pattern = 0;
  uint32_t offset = 0;
  lib::edit_song("Setup", [&](Song& s) {
    const ClipInst& c = s.arrangement[0][0];
    pattern = c.seq, offset = c.offset;
    std::vector<uint8_t>& p = s.pool[c.seq];
    std::fill(p.begin(), p.end(), 0);
    std::fill(s.cmds[c.seq].begin(), s.cmds[c.seq].end(), 0);
    for (auto& lane : s.automation) lane.clear();
    p[4 * c.offset] = 39, p[4 * c.offset + 2] = 0;
    for (const auto& [name, notes] : std::vector<std::pair<std::string, std::vector<uint8_t>>>{
             {"Major", {0, 4, 7}}, {"Minor", {0, 3, 7}}, {"Sus", {0, 5, 7, 12}}})
      if (const auto a = s.arpeggio_for_chord(notes, 1)) s.name_arpeggio(*a, name);
    for (const auto& [name, rows] : std::vector<std::pair<std::string, std::vector<CurveRow>>>{
             {"Sweep", {CurveRamp{40, 16}, CurveRamp{-40, 16}}}, {"Rise", {CurveRamp{60, 24}}}}) {
      Lane l;
      l.kind = 2;
      l.rows = rows;
      l.name = name;
      s.lanes.push_back(l);
    }
  });
  lib::set_step_command(pattern, offset + 1, CMD_ARP, 0, 0);
  lib::set_step_command(pattern, offset + 2, CMD_RPT, 2, 0);
  lib::record_undo_step("Add commands");
  app->settings.clip_rows = {true, false, false, false};
  app->settings.arp_view = 1;
  open_clip(app.app(), clip_ref(0, 0));
  app.frames(6);
  const auto ids = window_testing::windows_named("Morvane - Command lists");
  ASSERT_FALSE(ids.empty());
  const std::string win = std::to_string(ids.front());
  const auto click = [&](ImVec2 at) {
    (void)window_testing::shell("xdotool mousemove --window " + win + " " + std::to_string(int(at.x)) + " " +
                                std::to_string(int(at.y)) + " click 1");
  };
  const auto part = [&](std::string_view prefix) -> std::optional<ImRect> {
    for (const auto& [n, r] : app->clip_editor->header_buttons)
      if (n.starts_with(prefix)) return r;
    return std::nullopt;
  };
  const auto wait_for = [&](std::string_view prefix) {
    for (int i = 0; i < 90 && !part(prefix); ++i) app.frames(1);
    return part(prefix);
  };
  const auto lane_point = [&](double step) {
    const auto& roll = app->clip_editor->roll;
    return ImVec2(roll.grid_rect.Min.x + float((step + 0.5 - roll.scroll_tick) * roll.px_per_tick), roll.lane_rect.GetCenter().y);
  };
  click(lane_point(1));
  const auto arp = wait_for("gutter arpeggio");
  ASSERT_TRUE(arp) << "the ARP's gutter shows its arpeggio";
  click(arp->GetCenter());
  ASSERT_TRUE(wait_for("arp view Keyboard")) << "the click opens the ARP list";
  app.frames(4);
  EXPECT_TRUE(window_testing::screenshot(morvane_testing::picture_dir() / "arp-list-keys.png"));
  // A click on the clip editor's title closes the list.
  click(ImVec2(app->clip_editor->header_rect.Min.x + 20, app->clip_editor->header_rect.Min.y + 8));
  app.frames(6);
  click(lane_point(2));
  if (!wait_for("gutter program")) click(lane_point(2));  // the first click closed the list
  const auto rpt = wait_for("gutter program");
  ASSERT_TRUE(rpt) << "the RPT's gutter shows its program";
  click(rpt->GetCenter());
  ASSERT_TRUE(wait_for("rpt kind Pulse")) << "the click opens the RPT list";
  app.frames(4);
  EXPECT_TRUE(window_testing::screenshot(morvane_testing::picture_dir() / "rpt-list.png"));
  app->settings.arp_view = 0;
}

}  // namespace
}  // namespace app
