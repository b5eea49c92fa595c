// Mouse gesture collisions and lookups, the MIDI binding texts and the per-frame pressed lists.
#include "ui/key_queries.h"
#include "ui/midi_texts.h"

#include <gtest/gtest.h>

namespace {

using deckwork::MouseMods;
using keys::Action;

// Checks the lookups against the shipped tables, changing one or a few mouse gestures at a time in
// a copy of the shipped keys and comparing which gestures then collide. The MIDI part works on a
// bindings view filled by hand, so it needs no device. The last test goes through the process-wide
// store and held list, which it resets before and clears after.
Action id(std::string_view s) { return keys::action_def_by_id(s)->action; }
std::size_t gesture(std::string_view gid) {
  const auto g = keys::mouse_gestures();
  for (std::size_t i = 0; i < g.size(); ++i)
    if (g[i].id == gid) return i;
  return 99;
}
// The fields are ctrl, alt, shift in that order, so {false, false, true} is Shift.
constexpr MouseMods kShift{false, false, true}, kCtrl{true, false, false}, kAlt{false, true, false},
    kAltShift{false, true, true};

TEST(MouseGestures, WordsCollideOnOneObjectWithTheSameVerbOrAPress) {
  using W = std::vector<std::string_view>;
  EXPECT_TRUE(keys::words_collide(W{"press clip"}, W{"drag clip"}));
  EXPECT_TRUE(keys::words_collide(W{"press clip"}, W{"click clip"}));
  EXPECT_FALSE(keys::words_collide(W{"click clip"}, W{"drag clip"}));
  EXPECT_TRUE(keys::words_collide(W{"click grid"}, W{"click grid"}));
  // The same verb isn't enough: ruler and rows are different objects.
  EXPECT_FALSE(keys::words_collide(W{"drag ruler"}, W{"drag rows"}));
  EXPECT_FALSE(keys::words_collide(W{"click grid"}, W{"drag item"}));
}

TEST(MouseGestures, CollisionsOfTheUsersKeys) {
  keys::MouseKeys m = keys::shipped_mouse_keys();
  for (const auto& c : keys::mouse_conflicts(m)) EXPECT_FALSE(c) << "the shipped keys collide nowhere";
  struct Case {
    const char* gesture;
    MouseMods mods;
    std::vector<std::pair<const char*, const char*>> red;  // gesture, the one it collides with
  };
  // A collision shows on both rows, so each clash lists two entries. tl_copy ships Alt+Shift, for
  // example, so giving tl_link the same keys marks both, each naming the other.
  const Case cases[] = {
      {"tl_zoom", kShift, {{"tl_zoom", "tl_range"}, {"tl_range", "tl_zoom"}}},
      {"tl_link", kAltShift, {{"tl_link", "tl_copy"}, {"tl_copy", "tl_link"}}},
      {"clip_copy", kCtrl, {}},
      {"tl_split", kShift, {{"tl_split", "tl_pick"}, {"tl_pick", "tl_split"}}},
  };
  for (const Case& c : cases) {
    keys::MouseKeys k = keys::shipped_mouse_keys();
    k[gesture(c.gesture)] = c.mods;
    const auto got = keys::mouse_conflicts(k);
    std::size_t reds = 0;
    for (const auto& x : got) reds += x.has_value();
    // The count catches gestures marked beyond those listed, which the loop below wouldn't notice.
    EXPECT_EQ(reds, c.red.size()) << c.gesture;
    for (auto [g, other] : c.red) {
      // Stops the test when there is no conflict, as the next line dereferences the optional.
      ASSERT_TRUE(got[gesture(g)]) << c.gesture << ": " << g;
      EXPECT_EQ(*got[gesture(g)], gesture(other)) << c.gesture << ": " << g;
    }
  }
  // Three on one view with the same keys each name the lowest-numbered of the others.
  keys::MouseKeys k = keys::shipped_mouse_keys();
  k[gesture("tl_link")] = k[gesture("tl_copy")] = k[gesture("tl_split")] = kAlt;
  const auto got = keys::mouse_conflicts(k);
  // tl_link is the lowest of the three, so the other two name it; it can't name itself and gets
  // the next one, tl_copy.
  EXPECT_EQ(*got[gesture("tl_link")], gesture("tl_copy"));
  EXPECT_EQ(*got[gesture("tl_copy")], gesture("tl_link"));
  EXPECT_EQ(*got[gesture("tl_split")], gesture("tl_link"));
  // A clip editor row and a timeline row with the same keys never collide.
  keys::MouseKeys v = keys::shipped_mouse_keys();
  // Equal modifiers on purpose, so that only the differing views keep the two apart.
  v[gesture("clip_copy")] = v[gesture("tl_link")];
  EXPECT_FALSE(keys::mouse_conflicts(v)[gesture("clip_copy")]);
}

TEST(MouseGestures, MouseLinesAndTheListsEntries) {
  keys::MouseKeys k = keys::shipped_mouse_keys();
  EXPECT_EQ(keys::mouse_lines(k), "");
  k[gesture("tl_copy")] = {true, true, false};
  EXPECT_EQ(keys::mouse_lines(k), "mouse tl_copy Ctrl+Alt\n");
  EXPECT_EQ(keys::mouse_keys_menu(gesture("tl_copy")),
            (std::vector<std::string>{"Shift", "Ctrl", "Alt", "Ctrl+Shift", "Alt+Shift (as it ships)", "Ctrl+Alt"}));
}

TEST(FixedKeys, OnlyRowsWithARealFixedKeyHaveOne) {
  EXPECT_EQ(keys::fixed_key_of(id("copy")), (keys::KeyChord{keys::key::C, keys::kCtrl}));
  EXPECT_EQ(keys::fixed_key_of(id("close")), (keys::KeyChord{keys::key::Escape, 0}));
  // Play has keys, but they are shipped bindings the user can change, not a fixed key of its row.
  EXPECT_FALSE(keys::fixed_key_of(id("play"))) << "shipped keys are no fixed key";
  EXPECT_FALSE(keys::fixed_key_of(id("octave")));
}

TEST(MidiTexts, BindingTexts) {
  // Number 60 reads C-4, so 12 would be C-0 and 0 an octave lower still; names stop at C-0 below
  // and A#7 above, which is where 0 and 127 end up. Channels are held from 0 and shown from 1, so
  // 9 reads channel 10.
  EXPECT_EQ(app::midi_binding_text(1, 0, 0), "key C-0, channel 1");
  EXPECT_EQ(app::midi_binding_text(1, 0, 127), "key A#7, channel 1");
  EXPECT_EQ(app::midi_binding_text(1, 9, 63), "key D#4, channel 10");
  EXPECT_EQ(app::midi_binding_text(1, 0, 60), "key C-4, channel 1");
  EXPECT_EQ(app::midi_binding_text(0, 15, 7), "CC 7, channel 16");
}

TEST(MidiTexts, TheBindingsOfAnActionControllersFirst) {
  keys::MidiBindingsView midi;
  // A binding is kind (0 a CC, 1 a key), channel, number and action: {1, 1, 60} reads "key C-4,
  // channel 2".
  midi.controllers.push_back({"KK S49", {{0, 0, 21, id("play")}}});
  midi.controllers.push_back({"nanoKONTROL2 MIDI 1", {{1, 1, 60, id("play")}, {0, 0, 22, id("stop")}}});
  midi.any.push_back({0, 0, 7, id("play")});
  const auto bs = keys::midi_bindings_of(midi, id("play"));
  ASSERT_EQ(bs.size(), 3u);
  // Controllers are numbered from 1 in the order of the view, and bindings for any controller come
  // last.
  EXPECT_EQ(app::binding_labels(midi, bs),
            (std::vector<std::string>{"CC 21, channel 1, on controller 1 (KK S49)",
                                      "key C-4, channel 2, on controller 2 (nanoKONTROL2 MIDI 1)",
                                      "CC 7, channel 1, on any controller"}));
  EXPECT_EQ(app::midi_short_text(bs[0].binding), "CC 21");
  // The short text gives the raw key number, not the note name.
  EXPECT_EQ(app::midi_short_text(bs[1].binding), "Key 60");
  EXPECT_TRUE(keys::midi_bindings_of(midi, id("loop")).empty());
}

TEST(PressedActions, HeldOrPressedThisFrameInListOrderThenMarkers) {
  keys::reset_store();
  deckwork::FrameInput in;
  deckwork::KeyPress ctrl_i;  // the Inspector ships Ctrl+I
  ctrl_i.key = SDLK_i;
  ctrl_i.scancode = SDL_SCANCODE_I;
  ctrl_i.mods.ctrl = true;
  in.presses.push_back(ctrl_i);
  keys::push_held(id("stop"));
  keys::push_held(Action{keys::kind::Marker, 4});
  keys::push_held(Action{keys::kind::Arm, 2});
  const auto got = app::pressed_actions(in, app::main_window_actions());
  // Stop is found as held and the Inspector through its key press. The order is that of the list,
  // not of the pushes, and the held arm action is missing because this list doesn't contain it.
  EXPECT_EQ(got, (std::vector<Action>{id("stop"), id("inspector"), Action{keys::kind::Marker, 4}}));
  EXPECT_EQ(app::pressed_arm_voices(in), (std::vector<uint8_t>{2}));
  // The upper bound is exclusive, so 4 leaves out marker index 4 and only stop and the Inspector
  // remain.
  EXPECT_EQ(app::pressed_actions(in, app::main_window_actions(), 0, 4).size(), 2u)
      << "marker 5 lies past the last marker asked for";
  // With the press turned into a repeat, only the held stop counts.
  in.presses[0].repeat = true;
  EXPECT_EQ(app::pressed_actions(in, app::main_window_actions(), 0, 0).size(), 1u) << "a repeat does not count";
  // The held list is shared by the whole process and would leak into later tests.
  keys::clear_held();
}

}  // namespace
