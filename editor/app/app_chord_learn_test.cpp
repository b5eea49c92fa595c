// Learn chord on the real App: the Learn chord button of the Arp and Pitch lanes, chords played
// on the computer's note keys written into the lane (each finished chord one undo step "Learn
// chord"), the chord heard on the chip as the lane plays it, and learning stopped by a second
// click or by leaving the lane.
#include "app/hosts/chord_learn.h"
#include "app/instrument_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace app {
namespace {

using testing::Driver;
using testing::history;
using testing::last_step;

void learn_test_instruments(std::size_t n) {
  lib::edit_song("Test instruments", [&](Song& s) {
    while (s.names.size() < n) s.add_instrument();
    s.params.arp_lane = 2;  // the Arp lane shown while no instrument has an arpeggio
  });
}

std::optional<ImRect> lanes_part(Driver& d, std::string_view name) {
  for (const auto& [n, r] : d.app().instrument_page->lanes.rects)
    if (n == name) return r;
  return std::nullopt;
}

void open_lane_tab(Driver& d, const char* name) {
  const std::optional<ImRect> tab = lanes_part(d, std::string("tab ") + name);
  ASSERT_TRUE(tab) << name;
  d.click_at(*tab);
  d.frames(2);
}

void click_learn(Driver& d) {
  const std::optional<ImRect> b = lanes_part(d, "learn chord");
  ASSERT_TRUE(b) << "the lane's speed row carries Learn chord";
  d.click_at(*b);
  d.frames(2);
}

// The steps of the instrument's lane on the slot, from its start to its end.
std::vector<uint8_t> lane_steps(uint8_t instr, uint8_t slot) {
  return lib::with_song([&](const Song* s) -> std::vector<uint8_t> {
    const uint16_t x = s->instr_lanes[instr][slot];
    if (x == 0 || x >= s->lanes.size() || s->lanes[x].data.empty()) return {};
    const Lane& l = s->lanes[x];
    return std::vector<uint8_t>(l.data.begin() + l.start, l.data.begin() + l.end + 1);
  });
}

// Note keys pressed one after another and held (Z is C, C is E, B is G, X is D, V is F).
void press(Driver& d, std::initializer_list<SDL_Keycode> keys) {
  for (SDL_Keycode k : keys) {
    d.push_key_event(true, k);
    d.frames(2);
  }
}
void release(Driver& d, std::initializer_list<SDL_Keycode> keys) {
  for (SDL_Keycode k : keys) {
    d.push_key_event(false, k);
    d.frames(2);
  }
}

const instrument::ChordLearn& learn(Driver& d) { return d.app().instrument_page->lanes.learn; }

TEST(LearnChord, HeldKeysWriteTheArpeggioHeardOnTheChipAndEachChordIsOneStep) {
  Driver d(std::nullopt, {1920, 1440});
  learn_test_instruments(2);
  testing::open_page(d, 0);
  open_lane_tab(d, "Arp");
  ASSERT_TRUE(lane_steps(0, 5).empty()) << "instrument 0 starts without an arpeggio";
  click_learn(d);
  ASSERT_TRUE(chord_learning(d.app()));
  const std::size_t steps = history().size();

  // C, E, G held in that order: the lane reads 0 +4 +7 while they are down, with no step yet.
  press(d, {SDLK_z, SDLK_c, SDLK_b});
  EXPECT_EQ(lane_steps(0, 5), (std::vector<uint8_t>{0, 4, 7}));
  EXPECT_EQ(history().size(), steps) << "a chord in progress is a quiet edit";
  // The first note sounds with the arpeggio: the frequency steps over a fifth.
  {
    const testing::FrameTap tap;
    std::set<uint16_t> freqs;
    d.frames_for(200);
    // Only frames of the image with the whole chord count: an image of the chord so far may
    // still have played.
    d.frames_until_image_taken();
    const std::size_t from = tap.frames().size();
    d.frames_until([&] {
      freqs.clear();
      const auto fs = tap.frames();
      for (std::size_t i = std::max(from, fs.size() > 12 ? fs.size() - 12 : 0); i < fs.size(); ++i)
        if ((fs[i][4] & 1) && (fs[i][0] | fs[i][1]) != 0) freqs.insert(uint16_t(fs[i][0] | fs[i][1] << 8));
      return freqs.size() >= 3;
    }, 20000);
    ASSERT_EQ(freqs.size(), 3u) << "one voice steps through the three notes";
    EXPECT_NEAR(double(*freqs.rbegin()) / double(*freqs.begin()), std::pow(2.0, 7.0 / 12.0), 0.01);
  }
  // One key let go keeps the chord; all up finish it: one "Learn chord" step.
  release(d, {SDLK_c});
  EXPECT_EQ(lane_steps(0, 5), (std::vector<uint8_t>{0, 4, 7}));
  EXPECT_EQ(history().size(), steps);
  release(d, {SDLK_z, SDLK_b});
  EXPECT_EQ(history().size(), steps + 1);
  EXPECT_EQ(last_step(), "Learn chord");

  // The next keys start a new chord, D then F: 0 +3, its own step.
  press(d, {SDLK_x, SDLK_v});
  EXPECT_EQ(lane_steps(0, 5), (std::vector<uint8_t>{0, 3}));
  release(d, {SDLK_x, SDLK_v});
  EXPECT_EQ(history().size(), steps + 2);
  ASSERT_TRUE(lib::undo());
  d.frames(1);
  EXPECT_EQ(lane_steps(0, 5), (std::vector<uint8_t>{0, 4, 7})) << "undo takes back one chord";
  ASSERT_TRUE(lib::redo());
  d.frames(1);

  // A second click stops it; the keys play the instrument again and write nothing.
  click_learn(d);
  EXPECT_FALSE(chord_learning(d.app()));
  const std::size_t after = history().size();
  press(d, {SDLK_z, SDLK_b});
  release(d, {SDLK_z, SDLK_b});
  EXPECT_EQ(history().size(), after);
  EXPECT_EQ(lane_steps(0, 5), (std::vector<uint8_t>{0, 3}));
}

TEST(LearnChord, TwoClicksLeaveNoStepAndLeavingTheLaneFinishesThePitchChord) {
  Driver d(std::nullopt, {1920, 1440});
  learn_test_instruments(2);
  testing::open_page(d, 0);
  open_lane_tab(d, "Arp");
  const std::size_t steps = history().size();
  click_learn(d);
  EXPECT_TRUE(d.app().instrument_page->lanes.learn.here(0, 5));
  click_learn(d);
  EXPECT_FALSE(chord_learning(d.app()));
  EXPECT_EQ(history().size(), steps) << "no key was played";

  // On the Pitch lane: the chord turns Pitch accumulates off; another tab ends learning within
  // a frame and the chord in progress is its one step.
  open_lane_tab(d, "Pitch");
  click_learn(d);
  ASSERT_TRUE(learn(d).here(0, 0));
  press(d, {SDLK_z, SDLK_b});
  EXPECT_EQ(lane_steps(0, 0), (std::vector<uint8_t>{0, 7}));
  EXPECT_TRUE(lib::with_song([](const Song* s) { return (s->instruments[0][3] & 0x01) != 0; })) << "Pitch accumulates off";
  EXPECT_EQ(history().size(), steps);
  open_lane_tab(d, "Arp");
  EXPECT_FALSE(chord_learning(d.app()));
  EXPECT_EQ(history().size(), steps + 1);
  EXPECT_EQ(last_step(), "Learn chord");
  release(d, {SDLK_z, SDLK_b});
  EXPECT_EQ(history().size(), steps + 1);

  // Learning on the Arp lane, another instrument opened: it stops at once.
  click_learn(d);
  ASSERT_TRUE(learn(d).here(0, 5));
  open_instrument_page(d.app(), 1);
  d.frames(2);
  EXPECT_FALSE(chord_learning(d.app()));
  EXPECT_EQ(history().size(), steps + 1);
}

}  // namespace
}  // namespace app
