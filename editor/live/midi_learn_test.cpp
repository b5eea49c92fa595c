/*
 * Checks the learn functions on plain values, with no MIDI device. Actions are looked up by id and
 * events built by hand, then passed through the same steps a real learn needs: does the message
 * complete it, what binding does it make, what does the list hold afterwards. Later tests cover
 * voice sources and the range learn, where one settings value is changed step by step, so each
 * expectation depends on the calls before it.
 */
#include "live/midi_learn.h"

#include <gtest/gtest.h>

namespace live {
namespace {

// An unknown id fails the test but still returns an action, so the caller runs on instead of
// reading through a null pointer.
keys::Action learn_act(std::string_view id) {
  const keys::ActionDef* d = keys::action_def_by_id(id);
  EXPECT_NE(d, nullptr) << id;
  return d ? d->action : keys::Action::none();
}

MidiEvent learn_event(MidiEventKind k, uint8_t channel, uint8_t number) {
  MidiEvent e;
  e.kind = k;
  e.channel = channel;
  e.data1 = number;
  return e;
}

TEST(MidiLearn, WhichMessagesCompleteALearnAndWhatTheCalloutSays) {
  struct Case {
    const char* id;
    bool note_on_completes;
    std::string_view hint;
  };
  // Both arp ids are here because they part ways: the speed is a value, which a note-on must not
  // complete, while arp_v3 is a press.
  const Case cases[] = {{"env_attack", false, kMoveHint}, {"octave", false, kMoveHint}, {"instr", false, kMoveHint},
                        {"arp_speed_v2", false, kMoveHint}, {"oct_up", true, kPressHint}, {"legato_v1", true, kPressHint},
                        {"arp_v3", true, kPressHint}, {"rec_arm_v1", true, kPressHint}, {"loop", true, kPressHint}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const keys::Action a = learn_act(c.id);
    EXPECT_TRUE(completes_learn(a, MidiEventKind::Control)) << "a control change completes any learn";
    EXPECT_EQ(completes_learn(a, MidiEventKind::NoteOn), c.note_on_completes);
    EXPECT_FALSE(completes_learn(a, MidiEventKind::NoteOff));
    // For a real target both functions come down to "not a value kind", so one expected column
    // serves the two.
    EXPECT_EQ(learn_holds_keys(a), c.note_on_completes) << "the key learned onto a button does not sound";
    EXPECT_EQ(learn_hint(a), c.hint);
  }
  // A control change is the strongest probe here, as it completes a learn for every target but
  // none.
  EXPECT_FALSE(completes_learn(keys::Action::none(), MidiEventKind::Control)) << "nothing waits";
}

TEST(MidiLearn, OneKeyDrivesOneActionAndOneActionHasOneBindingOnAController) {
  ControllerSettings c1, c2;
  const keys::Action play = learn_act("play"), oct_up = learn_act("oct_up"), attack = learn_act("env_attack");
  c1.bindings = {{1, 0, 60, play}};
  c2.bindings = {{1, 0, 60, play}, {0, 0, 7, learn_act("loop")}};
  // Octave up learned from the key that plays Play / Pause on controller 2.
  bind_learned(c2.bindings, learned_binding(oct_up, learn_event(MidiEventKind::NoteOn, 0, 60)));
  // The comparison includes order: the untouched loop binding keeps its place and the learned one
  // comes last. Play went because its key, note 60 on channel 0, was taken.
  EXPECT_EQ(c2.bindings, (std::vector<keys::MidiBinding>{{0, 0, 7, learn_act("loop")}, {1, 0, 60, oct_up}}));
  EXPECT_EQ(c1.bindings, (std::vector<keys::MidiBinding>{{1, 0, 60, play}})) << "another controller keeps its own";
  // Attack learned twice with two knobs: the second knob alone drives it.
  bind_learned(c1.bindings, learned_binding(attack, learn_event(MidiEventKind::Control, 2, 20)));
  // Knob 21 is a different key from knob 20, so only the match on the action can remove the
  // earlier binding.
  bind_learned(c1.bindings, learned_binding(attack, learn_event(MidiEventKind::Control, 2, 21)));
  EXPECT_EQ(c1.bindings, (std::vector<keys::MidiBinding>{{1, 0, 60, play}, {0, 2, 21, attack}}));
  // The voice families are told apart by their voice; Loop's parameter plays no part.
  bind_learned(c1.bindings, {0, 0, 30, learn_act("legato_v1")});
  bind_learned(c1.bindings, {0, 0, 31, learn_act("legato_v2")});
  // Play, attack and one legato binding for each of two voices make four.
  EXPECT_EQ(c1.bindings.size(), 4u);
  bind_learned(c1.bindings, {0, 0, 40, {keys::kind::Loop, 0}});
  bind_learned(c1.bindings, {0, 0, 41, {keys::kind::Loop, 9}});
  // The first Loop binding makes five; the second replaces it despite parameter 9 against 0, so
  // the count stays.
  EXPECT_EQ(c1.bindings.size(), 5u);
  EXPECT_EQ(c1.bindings.back().number, 41);
}

TEST(MidiLearn, ForgetTakesEveryCopyOfOneActionsKeyAndRemoveOneBinding) {
  const keys::Action stop = learn_act("stop"), play = learn_act("play");
  std::vector<keys::MidiBinding> list = {{0, 0, 5, stop}, {0, 0, 5, play}, {0, 0, 5, stop}, {1, 0, 5, stop}};
  // Both copies of stop on controller number 5 go. Play stays for its action, and the last entry
  // stays because its type is 1, a note.
  forget_midi_binding(list, 0, 0, 5, stop);
  EXPECT_EQ(list, (std::vector<keys::MidiBinding>{{0, 0, 5, play}, {1, 0, 5, stop}}));
  remove_midi_binding(list, {1, 0, 5, stop});
  EXPECT_EQ(list, (std::vector<keys::MidiBinding>{{0, 0, 5, play}}));
}

TEST(MidiLearn, AVoiceTakesItsKeysFromOnePlace) {
  MidiSettings s;
  s.controllers.resize(2);
  EXPECT_EQ(keys_from(s, 0), (KeysFrom{KeysFrom::Any, 0}));
  give_voice_keys(s, 0, {KeysFrom::Computer, 0});
  EXPECT_EQ(keys_from(s, 0).kind, KeysFrom::Computer);
  give_voice_keys(s, 0, {KeysFrom::Controller, 1});
  EXPECT_EQ(s.computer_voices, 0) << "V1 only on controller 2";
  EXPECT_EQ(keys_from(s, 0), (KeysFrom{KeysFrom::Controller, 1}));
  give_voice_keys(s, 1, {KeysFrom::Controller, 1});
  // Voice 0 is bit 1 and voice 1 is bit 2, so the shared mask is 3.
  EXPECT_EQ(s.controllers[1].voices, 3) << "two voices share a controller";
  // A default KeysFrom is Any: it clears voice 0's bit and sets none, taking the mask from 3 to 2.
  give_voice_keys(s, 0, {});
  EXPECT_EQ(s.controllers[1].voices, 2);
  EXPECT_EQ(keys_from(s, 0).kind, KeysFrom::Any);
}

TEST(MidiLearn, ARangeLearnTakesTwoKeysOfOneController) {
  MidiSettings s;
  s.controllers.resize(2);
  s.computer_voices = 2;  // V2 took the computer's keys
  RangeLearn r;
  toggle_range_learn(r, 1);
  EXPECT_FALSE(range_learn_key(r, s, 0, 72));
  EXPECT_FALSE(range_learn_key(r, s, 1, 40)) << "another controller's key is the new first key";
  // The second key is the lower one, so the range is right only if the notes are sorted.
  EXPECT_TRUE(range_learn_key(r, s, 1, 36));
  EXPECT_TRUE(r.idle());
  EXPECT_EQ(s.controllers[1].keys[1], (std::pair<uint8_t, uint8_t>{36, 40}));
  EXPECT_EQ(s.computer_voices, 0);
  EXPECT_EQ(keys_from(s, 1), (KeysFrom{KeysFrom::Controller, 1}));
  // Learn on V1, then on V3 (moved there), then on V3 again (ended).
  toggle_range_learn(r, 0);
  (void)range_learn_key(r, s, 0, 50);
  // Key 50 is still held as the first key at this point, and moving to another voice has to drop
  // it.
  toggle_range_learn(r, 2);
  EXPECT_EQ(r.voice, 2);
  EXPECT_FALSE(r.first) << "waiting for the first key again";
  toggle_range_learn(r, 2);
  EXPECT_TRUE(r.idle());
  EXPECT_FALSE(range_learn_key(r, s, 0, 50)) << "idle takes no key";
}

}  // namespace
}  // namespace live
