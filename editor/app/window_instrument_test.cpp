// The real program under the test's display, driven with xdotool: the Instrument tab opened,
// the Attack knob dragged up with the pointer, a key auditioned, the song saved with Ctrl+S and
// the saved file's instrument read back.
#include "app/app_testing.h"
#include "app/window_testing.h"

#include "deckwork/controls/knob.h"

#include "sidcore/base/fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace window_testing;

TEST(WindowInstrument, TheAttackKnobDraggedWithThePointerIsTheSavedInstrumentsAttack) {
  if (auto why = window_test_unmet(true)) GTEST_SKIP() << *why;
  testing::TempConfig cfg;
  set_window_size(cfg.dir(), 1600, 1000);
  const fs::path song = cfg.root() / "instr.morvane";
  Song start = lib::default_song();
  start.instruments[0][4] = 0x2A;  // attack 2, decay 10
  if (auto bad = write_song_file(song, start)) FAIL() << *bad;
  const auto attack_decay = [&] {
    return shell("python3 -c \"import json; print(json.load(open('" + song.string() + "'))['instruments'][4])\"");
  };
  ASSERT_EQ(attack_decay(), "42");

  // Where the window paints the Instrument tab and the Attack knob: the same App at the same size.
  ImVec2 tab, knob;
  {
    testing::Driver d(cfg.dir(), ImVec2(1600, 1000));
    d.frames(3);
    const deckwork::PaintRecord* t = d.find("Instrument");
    ASSERT_NE(t, nullptr) << "the middle panel's Instrument tab";
    tab = ImVec2((t->a.x + t->b.x) / 2, (t->a.y + t->b.y) / 2);
    d.click_at(tab);
    d.frames(3);
    const auto attack = d.find_all("Attack");
    ASSERT_FALSE(attack.empty()) << "the ENVELOPE panel on the instrument page";
    const float hl = 5 + deckwork::knob::label_size(46);
    knob = ImVec2((attack[0]->a.x + attack[0]->b.x) / 2, (attack[0]->a.y + attack[0]->b.y) / 2 - hl / 2 - 23);
  }

  Running program;
  ProgramWindow w(cfg.root());
  if (auto bad = start_and_find(cfg.root(), program, w)) FAIL() << *bad;
  const auto pointer = [&](const std::string& what, ImVec2 p) {
    (void)shell("xdotool mousemove --window " + w.id() + " " + std::to_string(int(p.x)) + " " +
                std::to_string(int(std::lround(p.y))) + (what.empty() ? "" : " " + what));
    std::this_thread::sleep_for(150ms);
  };

  if (auto bad = open_song(w, song)) FAIL() << *bad;

  // The Instrument tab, then the Attack knob pressed and moved 80 points up: 6 of its 15 steps.
  w.click(int(tab.x), int(tab.y));
  pointer("mousedown 1", knob);
  for (int k = 1; k <= 8; ++k) pointer("", ImVec2(knob.x, knob.y - 10.0f * float(k)));
  pointer("mouseup 1", ImVec2(knob.x, knob.y - 80));
  ASSERT_TRUE(wait_for([&] { return w.title() == "*Morvane - instr.morvane"; }, 5s)) << "the drag is an edit: " << w.title();
  // A key auditioned on the instrument while the shot is taken.
  pointer("", ImVec2(knob.x + 400, knob.y + 300));
  (void)shell("xdotool keydown z");
  std::this_thread::sleep_for(400ms);
  ASSERT_TRUE(w.shot("instrument"));
  if (const char* keep = std::getenv("MORVANE_KEEP_SHOT"))
    fs::copy_file(cfg.root() / "instrument.png", keep, fs::copy_options::overwrite_existing);
  (void)shell("xdotool keyup z");

  w.key("ctrl+s");
  ASSERT_TRUE(wait_for([&] { return w.title() == "Morvane - instr.morvane"; }, 10s)) << w.title();
  EXPECT_EQ(attack_decay(), std::to_string(0x8A)) << "attack 2 + 6, the decay kept";
}

}  // namespace
}  // namespace app
