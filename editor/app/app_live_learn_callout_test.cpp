// MIDI learn's callout on the real App in small windows and at large text: beside the toolbar's
// boxes, the transport's buttons or a voice header's switches, the callout that says what to move
// stays inside the window without covering the control, and its x ends the wait. It ran past the
// window's right edge beside the toolbar's Oct and Instr boxes, and past its left edge for a
// voice header's R, L and A. A toolbar box scrolled out of sight in a short window is not outlined.
#include "app/app_testing.h"
#include "app/hosts/learn_host.h"
#include "app/hosts/midi_host.h"

#include "ui/keys.h"
#include "views/timeline/timeline.h"
#include "views/toolbar/toolbar.h"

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
    const char* toolbar_box = nullptr;  // the toolbar's box it is, which a short window may scroll out of sight
  };
  const Target targets[] = {
      {"the transport's Play", keys::kind::Play, 0},
      {"the transport's Metronome", keys::kind::Metronome, 0},
      {"the toolbar's Oct", keys::kind::Octave, 0, "oct"},
      {"the toolbar's Oct: octave up", keys::kind::OctUp, 0, "oct"},
      {"the toolbar's Instr", keys::kind::Instr, 0, "instr"},
      {"the toolbar's Instr: next", keys::kind::InstrUp, 0, "instr"},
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
      // Where the toolbar's wrapped lines scroll out of sight, a toolbar box on them has no
      // callout, nor has a control out of sight whose callout would go to the toolbar's learn
      // note on those lines.
      const float toolbar_foot = d.app().timeline->timeline_rect.Min.y;
      const auto out_of_sight = [&](const char* id) {
        const std::optional<ImRect> at = d.app().toolbar->control(id);
        return at && at->Max.y > toolbar_foot;
      };
      if (out_of_sight("oct") && !drawn.count("callout")) {
        if (t.toolbar_box) EXPECT_TRUE(out_of_sight(t.toolbar_box)) << "no callout beside a box in sight";
        else EXPECT_FALSE(midi_state(d.app()).learn.seen_last) << "no callout beside a control in sight";
        EXPECT_FALSE(d.app().toolbar->learn_prompt_rect) << "the learn note is out of sight";
        cancel_midi_learn(d.app());
        d.frames(2);
        continue;
      }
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

// In a window so short that the toolbar's wrapped lines scroll out of sight under its first one,
// the hidden Oct and Instr boxes and the toolbar's learn note report no rectangle: the learn
// outline and its callout never land on the timeline's ruler under the toolbar. Scrolled into
// sight with the wheel, the box is outlined where it shows.
TEST_F(LearnCallout, AToolbarBoxScrolledOutOfSightIsNotOutlinedOverTheRuler) {
  deckwork::set_ui_scale(2.0f);
  Driver d(std::nullopt, ImVec2(800, 600));
  d.frames(3);
  const ImRect oct = d.app().toolbar->control("oct").value_or(ImRect());
  const float toolbar_foot = d.app().timeline->timeline_rect.Min.y;
  ASSERT_GT(oct.Max.y, toolbar_foot) << "the Oct box " << box(oct) << " lies on a line out of sight";
  for (const uint8_t kind : {keys::kind::Octave, keys::kind::Instr, keys::kind::InstrUp}) {
    SCOPED_TRACE(int(kind));
    start_midi_learn(d.app(), {kind, 0});
    d.frames(3);
    const MidiLearnView& l = midi_state(d.app()).learn;
    EXPECT_FALSE(l.seen_last) << "the control is out of sight";
    if (const auto r = d.app().toolbar->learn_prompt_rect) {
      EXPECT_LE(r->Max.y, toolbar_foot) << "the learn note " << box(*r);
    }
    if (l.drawn.count("control")) {
      EXPECT_LE(l.drawn.at("control").Max.y, toolbar_foot) << "the outline " << box(l.drawn.at("control"));
    }
    cancel_midi_learn(d.app());
    d.frames(2);
  }
  // The wheel over the toolbar brings the Oct box into sight, where the learn finds it.
  for (int turn = 0; turn < 6 && d.app().toolbar->control("oct")->Min.y > toolbar_foot - 4; ++turn) {
    d.move(ImVec2(400, toolbar_foot - 10));
    d.frame();
    d.wheel(-1);
    d.frames(2);
  }
  start_midi_learn(d.app(), {keys::kind::Octave, 0});
  d.frames(3);
  const MidiLearnView& l = midi_state(d.app()).learn;
  ASSERT_TRUE(l.drawn.count("control")) << "the Oct box " << box(*d.app().toolbar->control("oct"));
  EXPECT_LE(l.drawn.at("control").Max.y, toolbar_foot) << "outlined where it shows";
  cancel_midi_learn(d.app());
}

}  // namespace
}  // namespace app::learn_callout_test
