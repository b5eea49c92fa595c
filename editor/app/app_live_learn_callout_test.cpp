// MIDI learn's callout on the real App in small windows and at large text: beside the toolbar's
// boxes, the transport's buttons or a voice header's switches, the callout that says what to move
// stays inside the window without covering the control, and its x ends the wait. It ran past the
// window's right edge beside the toolbar's Oct and Instr boxes, and past its left edge for a
// voice header's R, L and A.
#include "app/app_testing.h"
#include "app/hosts/learn_host.h"
#include "app/hosts/midi_host.h"

#include "ui/keys.h"

#include <gtest/gtest.h>

#include <string>

namespace app::learn_callout_test {
namespace {

using testing::box;
using testing::Driver;
using testing::ScreenSize;

class LearnCallout : public testing::ShippedPrefsTest {};

TEST_F(LearnCallout, TheCalloutStaysInsideTheWindowBesideItsControlAndItsXEndsTheWait) {
  const ScreenSize screens[] = {
      {{1920, 1440}, 1.0f}, {{1280, 720}, 1.5f}, {{1280, 720}, 2.0f}, {{800, 600}, 1.5f}, {{800, 600}, 2.0f}};
  struct Target {
    const char* what;
    uint8_t kind;
    uint8_t param;
  };
  const Target targets[] = {
      {"the transport's Play", keys::kind::Play, 0},
      {"the transport's Metronome", keys::kind::Metronome, 0},
      {"the toolbar's Oct", keys::kind::Octave, 0},
      {"the toolbar's Oct: octave up", keys::kind::OctUp, 0},
      {"the toolbar's Instr", keys::kind::Instr, 0},
      {"the toolbar's Instr: next", keys::kind::InstrUp, 0},
      {"V1's R", keys::kind::RecArm, 0},
      {"V2's L", keys::kind::Legato, 1},
      {"V3's A", keys::kind::Arp, 2},
  };
  for (const ScreenSize& s : screens) {
    SCOPED_TRACE(testing::size_name(s.window, s.text));
    deckwork::set_ui_scale(s.text);
    Driver d(std::nullopt, s.window);
    d.frames(3);
    const ImRect window(ImVec2(0, 0), s.window);
    for (const Target& t : targets) {
      SCOPED_TRACE(t.what);
      start_midi_learn(d.app(), {t.kind, t.param});
      d.frames(3);
      const auto& drawn = midi_state(d.app()).learn.drawn;
      ASSERT_TRUE(drawn.count("callout") && drawn.count("control") && drawn.count("x"))
          << "the callout is drawn";
      const ImRect callout = drawn.at("callout"), control = drawn.at("control");
      EXPECT_TRUE(window.Contains(callout))
          << "the callout at " << box(callout) << " in a window of " << box(window);
      EXPECT_FALSE(callout.Overlaps(control))
          << "the callout at " << box(callout) << " covers its control at " << box(control);
      const ImRect x = drawn.at("x");
      ASSERT_TRUE(window.Contains(x)) << "its x at " << box(x);
      d.click_at(x);
      d.frames(2);
      EXPECT_TRUE(d.app().listen.midi_learn_target.is_none()) << "the x ends the wait";
      if (!d.app().listen.midi_learn_target.is_none()) cancel_midi_learn(d.app());
      d.frames(2);
    }
  }
}

}  // namespace
}  // namespace app::learn_callout_test
